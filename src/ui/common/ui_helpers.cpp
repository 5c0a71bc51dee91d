#include "ui/common/ui_helpers.h"

#include "foundation/date_text.h"
#include "foundation/file_utils.h"
#include "foundation/program_settings.h"
#include "foundation/strings.h"
#include "foundation/translation.h"

namespace kuvo {

namespace {

std::string Format1(std::string_view pattern, const std::string& value) {
  std::string text(pattern);
  const size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

// The folder of the file name when it names one that exists.
std::string ExistingFolderOf(const std::string& file_name) {
  const std::string folder = GetFileDir(file_name);
  return !folder.empty() && DirectoryExistsLong(folder) ? folder : std::string();
}

// The checks of a confirmed save choice.
bool UsableSaveFile(const std::string& file_name, bool ask_overwrite) {
  if (FileExistsLong(file_name)) {
    if (IsFileReadOnly(file_name)) {
      ShowWarningMessage(Format1("File %s is read only", file_name));
      return false;
    }
    if (IsFileLocked(file_name)) {
      ShowWarningMessage(Format1("File %s is allready in use", file_name));
      return false;
    }
    if (!ask_overwrite) return true;
    return AskConfirmation(Format1("The file \"%s\" already exists.", file_name) + " " +
                               "Do you really want to overwrite?",
                           MB_ICONQUESTION, MB_DEFBUTTON1) == IDYES;
  }
  if (!CanCreateFile(file_name)) {
    ShowWarningMessage(Format1("File %s can not be created", file_name));
    return false;
  }
  return true;
}

}  // namespace

int ConfirmSaveChanges(const std::string& name) {
  return AskQuestion(Format1("Save changes in %s?", name), MB_ICONQUESTION, MB_DEFBUTTON1);
}

TServiceSlot<IFileDialogs>& FileDialogsSlot() {
  static TServiceSlot<IFileDialogs> slot;
  return slot;
}

std::string AddDateStampToFileName(const std::string& file_name, const std::string& stamp) {
  const std::string folder = GetFilePath(file_name);
  const std::string name = file_name.substr(folder.size());
  const std::string ext = GetFileExt(name);
  const std::string base = name.substr(0, name.size() - ext.size());
  return folder + (base.empty() ? stamp : base + " " + stamp) + ext;
}

bool ExecuteSaveDialog(std::string& file_name, const std::string& default_ext, const std::string& filter,
                       TWindowHandle owner, const std::string& title, bool add_date_stamp,
                       const std::string& initial_dir, uint32_t extra_options, bool ask_overwrite,
                       int32_t filter_index) {
  TFileDialogRequest request;
  request.Owner = owner;
  request.InitialDir = initial_dir;
  if (request.InitialDir.empty()) request.InitialDir = ExistingFolderOf(file_name);
  if (request.InitialDir.empty()) request.InitialDir = TKuvoSettings::Instance().DirDefaultOther();
  request.DefaultExt = default_ext;
  request.Filter = filter;
  request.FilterIndex = filter_index;
  request.Title = title.empty() ? StripHotkeyText("&Save") : title;
  request.FileName = add_date_stamp ? AddDateStampToFileName(file_name, TodayFileStamp()) : file_name;
  request.Options = extra_options;
  IFileDialogs* dialogs = FileDialogsSlot().Get();
  if (dialogs == nullptr || !dialogs->RunSaveDialog(request)) return false;
  file_name = request.FileName;
  return UsableSaveFile(file_name, ask_overwrite);
}

bool ExecuteOpenDialog(std::string& file_name, const std::string& default_ext, const std::string& filter,
                       TWindowHandle owner, const std::string& title, const std::string& initial_dir,
                       uint32_t extra_options) {
  TFileDialogRequest request;
  request.Owner = owner;
  request.InitialDir = initial_dir.empty() ? ExistingFolderOf(file_name) : initial_dir;
  request.DefaultExt = default_ext;
  request.Filter = filter;
  request.Title = title.empty() ? StripHotkeyText("&Open") : title;
  request.FileName = file_name;
  request.Options = extra_options;
  IFileDialogs* dialogs = FileDialogsSlot().Get();
  if (dialogs == nullptr || !dialogs->RunOpenDialog(request)) return false;
  if (extra_options & OFN_ALLOWMULTISELECT) {
    std::string joined;
    for (size_t i = 0; i < request.FileNames.size(); ++i) joined += (i > 0 ? "\r\n" : "") + request.FileNames[i];
    file_name = joined;
  } else {
    file_name = request.FileName;
  }
  return true;
}

}  // namespace kuvo
