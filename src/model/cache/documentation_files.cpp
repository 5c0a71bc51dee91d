#include "model/cache/documentation_files.h"

#include <string>

#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/options_store.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "foundation/text_setting.h"
#include "model/cache/object_iterator.h"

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

}  // namespace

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
