#include "model/core/path_macros.h"

#include <optional>
#include <vector>

#include "foundation/ascii.h"
#include "foundation/file_utils.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "foundation/uri.h"

namespace kuvo {

namespace {

constexpr std::string_view kDBDirectoryMacroName = "<DB-directory>";

bool StartsWithDrive(std::string_view path) { return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':'; }

// The code range 'A' to 'z', as the stored UNC test has it.
bool InServerNameRange(char c) { return c >= 'A' && c <= 'z'; }

[[noreturn]] void RaiseOutside(std::string_view shown) {
  throw EPathOutsideFolder("The path \"" + std::string(shown) + "\" leads outside its folder");
}

// ConfineToFolder, naming `shown` in its error.
std::string Confine(std::string_view folder, std::string_view relative, std::string_view shown) {
  std::vector<std::string_view> segments;
  size_t start = 0;
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = relative.size();
    const std::string_view segment = relative.substr(start, end - start);
    if (segment == "..") {
      if (segments.empty()) RaiseOutside(shown);
      segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    start = end + 1;
  }
  std::string result = ToNativePath(folder);
  for (std::string_view segment : segments) {
    if (result.empty() || result.back() != '/') result += '/';
    result += segment;
  }
  return result;
}

// The text after a leading macro (and the separator right after it).
std::string_view AfterMacro(std::string_view text, std::string_view macro_name) {
  std::string_view rest = text.substr(macro_name.size());
  if (!rest.empty() && (rest.front() == '\\' || rest.front() == '/')) rest.remove_prefix(1);
  return rest;
}

}  // namespace

std::string UriToMacroPath(std::string_view text) {
  // A relative path or a name has no scheme (a drive letter is none either).
  if (TUri::ExtractUriScheme(text).size() < 2) return std::string(text);
  const bool file_reference =
      TUri::UriHasScheme(text, "dbfile") || TUri::UriHasScheme(text, "kuvofile") || TUri::UriHasScheme(text, "file");
  std::optional<TUri> parsed;
  try {
    parsed.emplace(text);
  } catch (const EUriParserError&) {
    // A reference to a file must be readable; any other text that merely
    // begins like a URI is kept as it is.
    if (file_reference) throw;
    return std::string(text);
  }
  const TUri& uri = *parsed;
  if (uri.HasScheme("dbfile")) return std::string(kDBDirectoryMacro) + uri.GetLocalPath();
  if (uri.HasScheme("kuvofile")) return std::string(kKuvoDirectoryMacro) + uri.GetLocalPath();
  if (uri.IsLocalFile()) {
    const std::string local = uri.GetLocalPath();
    // A drive path loses its slash ("C:\x"); a native path keeps it ("/home/x").
    return StartsWithDrive(local) ? local : uri.GetPath();
  }
  return std::string(text);
}

std::string MacroPathToUri(std::string_view text) {
  std::string r(text);
  const size_t name_length = kKuvoDirectoryMacroName.size();
  if (r.find(kKuvoDirectoryMacroName) != std::string::npos && r.size() > name_length && r[name_length] != '\\')
    r = InsertAfterPos(r, "\\", static_cast<int32_t>(name_length));
  r = ReplaceAllText(r, kDBDirectoryMacro, "dbfile:");
  r = ReplaceAllText(r, kKuvoDirectoryMacro, "kuvofile:");
  r = ReplaceAllText(r, GetSpecialFolder(sfProgram), "kuvofile:");
  if (IsBlank(r)) return r;
  if (HasUncServerPrefix(text)) return TUri::FilePathToUri("\\\\\\" + std::string(text));
  // An absolute native path is no database-relative one.
  if (!TUri::IsUriText(r) && !IsAbsolutePath(r)) r = "dbfile:" + r;
  if (TUri::IsFileUriOrPath(r)) return TUri::FilePathToUri(r);
  return TUri::NormalizeUriText(r);
}

bool HasUncServerPrefix(std::string_view text) {
  if (text.size() < 4 || text[0] != '\\' || text[1] != '\\') return false;
  // One or more characters of the range, then a backslash; the backslash is
  // itself in the range, so any later backslash reached through the range
  // ends a match.
  for (size_t k = 3; k < text.size() && InServerNameRange(text[k - 1]); ++k)
    if (text[k] == '\\') return true;
  return false;
}

std::string ResolveMacroPath(std::string_view text, std::string_view db_directory,
                             std::string_view program_directory) {
  std::string path(text);
  if (TUri::UriHasScheme(path, "dbfile") || TUri::UriHasScheme(path, "kuvofile")) path = UriToMacroPath(path);
  std::string_view folder;
  std::string_view rest;
  if (StartsWithStr(kDBDirectoryMacroName, path, true)) {
    folder = db_directory;
    rest = AfterMacro(path, kDBDirectoryMacroName);
  } else if (StartsWithStr(kKuvoDirectoryMacroName, path, true)) {
    folder = program_directory;
    rest = AfterMacro(path, kKuvoDirectoryMacroName);
  } else {
    return path;
  }
  if (IsBlank(folder))
    throw EPathOutsideFolder("The path \"" + std::string(text) + "\" has no folder to be resolved in");
  return Confine(folder, rest, text);
}

std::string ResolveMacroPath(std::string_view text, std::string_view db_directory) {
  return ResolveMacroPath(text, db_directory, GetSpecialFolder(sfProgram));
}

std::string ConfineToFolder(std::string_view folder, std::string_view relative) {
  return Confine(folder, relative, relative);
}

}  // namespace kuvo
