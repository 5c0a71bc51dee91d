// Helper routines that several windows share: the save-changes question and
// the file save and open dialogs with the program's checks. The file dialogs
// themselves belong to the user interface, which registers an IFileDialogs
// (the Qt adapters use QFileDialog); headless no dialog is ever confirmed.
//
// File names are stored path texts (file_utils.h maps them to native paths).
// Messages go through the message routines (messages.h): questions answer
// Yes in silent mode, warnings are not forced.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/service_slot.h"

namespace kuvo {

// "Save changes in %s?" with Yes, No and Cancel (question icon); the answer
// IDYES, IDNO or IDCANCEL; IDYES in silent mode.
int ConfirmSaveChanges(const std::string& name);

// Options of the file dialogs that callers add (the platform's values).
inline constexpr uint32_t OFN_ALLOWMULTISELECT = 0x200;
inline constexpr uint32_t OFN_PATHMUSTEXIST = 0x800;
inline constexpr uint32_t OFN_FILEMUSTEXIST = 0x1000;

// What a file dialog is asked to show, and what the user chose.
struct TFileDialogRequest {
  TWindowHandle Owner = 0;
  std::string Title;
  std::string InitialDir;
  std::string DefaultExt;
  // "Text (*.txt)|*.txt|All files (*.*)|*.*": caption and mask pairs.
  std::string Filter;
  int32_t FilterIndex = 1;
  uint32_t Options = 0;
  // In: the proposed name; out: the chosen file.
  std::string FileName;
  // Out, with OFN_ALLOWMULTISELECT: every chosen file.
  std::vector<std::string> FileNames;
};

class IFileDialogs {
 public:
  // Runs the dialog; true when the user confirmed a choice.
  virtual bool RunSaveDialog(TFileDialogRequest& request) = 0;
  virtual bool RunOpenDialog(TFileDialogRequest& request) = 0;

 protected:
  virtual ~IFileDialogs() = default;
};

TServiceSlot<IFileDialogs>& FileDialogsSlot();

// 'report.txt' gives 'report 2024_03_05.txt' (today's stamp, a blank before
// it), '.txt' gives '2024_03_05.txt'; the folder part stays.
std::string AddDateStampToFileName(const std::string& file_name, const std::string& stamp);

// The save dialog: starts in `initial_dir`, else the folder of `file_name`
// when it exists, else the settings' folder for other files; the title
// "Save" when none is given. On a confirmed choice `file_name` takes it and
// it is checked: an existing file that is read-only ("File %s is read only")
// or in use ("File %s is allready in use") is refused with a warning; with
// `ask_overwrite` an existing file needs a Yes to "The file "%s" already
// exists. Do you really want to overwrite?"; a new file that cannot be
// created is refused ("File %s can not be created"). True when a usable file
// was chosen.
bool ExecuteSaveDialog(std::string& file_name, const std::string& default_ext, const std::string& filter,
                       TWindowHandle owner, const std::string& title, bool add_date_stamp,
                       const std::string& initial_dir, uint32_t extra_options, bool ask_overwrite,
                       int32_t filter_index);

// The open dialog: starts in `initial_dir`, else the folder of `file_name`
// when it exists; the title "Open" when none is given. On a confirmed choice
// `file_name` becomes the chosen file, or with OFN_ALLOWMULTISELECT every
// chosen file, one per line. True when the dialog was confirmed.
bool ExecuteOpenDialog(std::string& file_name, const std::string& default_ext, const std::string& filter,
                       TWindowHandle owner, const std::string& title, const std::string& initial_dir,
                       uint32_t extra_options);

}  // namespace kuvo
