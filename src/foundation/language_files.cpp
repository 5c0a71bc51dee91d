#include "foundation/language_files.h"

#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"

namespace kuvo {

namespace {

std::string& ProgramFolderOverride() {
  static std::string folder;
  return folder;
}

std::string ProgramFolderOrOverride() {
  const std::string& folder = ProgramFolderOverride();
  return folder.empty() ? GetSpecialFolder(sfProgram) : folder;
}

std::string ReplaceEvery(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  size_t start = 0;
  for (size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, start)) {
    result.append(text.substr(start, p - start));
    result.append(to);
    start = p + from.size();
  }
  result.append(text.substr(start));
  return result;
}

}  // namespace

void SetSystemFilesProgramFolder(std::string folder) { ProgramFolderOverride() = std::move(folder); }

std::string FindSystemFile(std::string_view name) {
  if (name.empty()) return {};
  const std::string program = ProgramFolderOrOverride();
  if (program.empty()) return {};
  std::string path = CombinePath(CombinePath(program, "SysData"), name);
  if (FileExistsLong(path)) return path;
  path = CombinePath(program, name);
  if (FileExistsLong(path)) return path;
  return {};
}

std::string FindLanguageFile(std::string_view pattern, std::string_view language_code) {
  if (pattern.find("%s") != std::string_view::npos) {
    for (std::string_view code : {language_code, std::string_view("US"), std::string_view("EN")}) {
      std::string found = FindSystemFile(ReplaceEvery(pattern, "%s", code));
      if (!found.empty()) return found;
    }
    return {};
  }
  std::string found = FindSystemFile(InsertFileNameSuffix(pattern, "." + ProgramLanguageCode()));
  return found.empty() ? FindSystemFile(pattern) : found;
}

std::string FindLanguageFile(std::string_view pattern) { return FindLanguageFile(pattern, ProgramLanguageCode()); }

std::string LanguageNameToCode(std::string_view name) {
  if (SameText(name, "English") || SameText(name, "US")) return "EN";
  if (SameText(name, "Deutsch")) return "DE";
  if (SameText(name, "Danish")) return "DK";
  if (SameText(name, "Japanese")) return "JP";
  return std::string(name);
}

}  // namespace kuvo
