#include "model/cache/documentation_files.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/options_store.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "foundation/text_setting.h"
#include "foundation/uri.h"
#include "model/cache/object_iterator.h"
#include "model/core/path_macros.h"

namespace kuvo {

namespace {

// The text key of the documentation folder's name by language.
constexpr int32_t kDocumentationFolderTextKey = 2517;
// A placeholder until the address of the shipped documentation is configured.
constexpr const char* kDefaultDocumentationServer = "https://documentation.invalid/";

TTextSetting& ServerSetting() {
  static TTextSetting setting;
  return setting;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c)) {
      encoded.push_back(ch);
    } else {
      encoded.push_back('%');
      encoded.push_back(kHex[c >> 4]);
      encoded.push_back(kHex[c & 0x0F]);
    }
  }
  return encoded;
}

// The path with "." and ".." resolved and every symbolic link of the part
// that exists followed; trailing separators dropped.
std::filesystem::path RealPath(std::string_view native) {
  std::error_code error;
  std::filesystem::path path = std::filesystem::weakly_canonical(std::filesystem::path(std::string(native)), error);
  if (error) path = std::filesystem::path(std::string(native)).lexically_normal();
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return path;
}

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return true;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsWebAddress(std::string_view link) {
  link = TrimBlanks(link);
  return StartsWithStr("http://", link, true) || StartsWithStr("https://", link, true);
}

std::vector<std::string> GetDocumentationFileFolders() {
  return {GetSpecialFolder(sfProgram), CombinePath(GetSpecialFolder(sfUserData), kDocuDownloadFolder)};
}

std::string ConfineDocumentationLink(std::string_view link, const std::vector<std::string>& folders) {
  if (link.empty()) return {};
  if (IsWebAddress(link)) return std::string(link);
  // A drive letter is one character and no scheme.
  if (TUri::ExtractUriScheme(TrimBlanks(link)).size() >= 2)
    throw EDocumentationLinkRefused("The address \"" + std::string(link) +
                                    "\" is neither an http nor an https address");
  if (!IsAbsolutePath(link))
    throw EPathOutsideFolder("The path \"" + std::string(link) + "\" has no folder to be resolved in");
  const std::filesystem::path real = RealPath(ToNativePath(link));
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    if (IsInside(real, RealPath(ToNativePath(folder)))) return real.string();
  }
  throw EPathOutsideFolder("The path \"" + std::string(link) + "\" leads outside its folder");
}

std::string GetDocumentationServer() {
  return ServerSetting().GetOr(kDefaultDocumentationServer);
}

void SetDocumentationServer(std::string_view address) {
  ServerSetting().Set(address);
}

std::string GetDocuUrlFormat() {
  std::string server = GetDocumentationServer();
  if (!server.empty() && server.back() != '/') server.push_back('/');
  const TVariantValue value = TOptionsStore::Instance().GetValueDef(kDocuUrlSetting, server + kDocuUrlPath);
  return value.AsString();
}

std::string BuildDocumentationUrl(std::string_view format, std::string_view file_name) {
  if (!StartsWithStr("http://", format, true) && !StartsWithStr("https://", format, true)) return {};
  const size_t at = format.find("%s");
  if (at == std::string_view::npos || format.find('%', at + 2) != std::string_view::npos ||
      format.substr(0, at).find('%') != std::string_view::npos)
    return {};
  return std::string(format.substr(0, at)) + PercentEncode(file_name) + std::string(format.substr(at + 2));
}

std::string GetDocumentationFolder(std::string_view language_code) {
  return CombinePath(GetSpecialFolder(sfProgram), LookupTextByKey(kDocumentationFolderTextKey, language_code));
}

TServiceSlot<IDocumentationDownloader>& DocumentationDownloaderSlot() {
  static TServiceSlot<IDocumentationDownloader> slot;
  return slot;
}

}  // namespace kuvo
