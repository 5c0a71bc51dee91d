#include "storage/connection_options.h"

#include "foundation/collation.h"
#include "foundation/file_utils.h"

namespace kuvo {

namespace {

constexpr std::string_view kProviderKey = "provider";
constexpr std::string_view kKeyOption = "EncryptionKey";

}  // namespace

std::string TDbOptions::MaskEncryptionKey(const std::string& text) {
  size_t query = text.find('?');
  if (query == std::string::npos) return text;
  size_t fragment = text.find('#', query);
  if (fragment == std::string::npos) fragment = text.size();
  std::string masked = text.substr(0, query + 1);
  size_t pos = query + 1;
  while (pos <= fragment) {
    size_t amp = text.find('&', pos);
    if (amp == std::string::npos || amp > fragment) amp = fragment;
    std::string item = text.substr(pos, amp - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos && SameText(std::string_view(item).substr(0, eq), kKeyOption) &&
        eq + 1 < item.size())
      item = item.substr(0, eq + 1) + "***";
    masked += item;
    if (amp < fragment) masked += '&';
    pos = amp + 1;
  }
  masked += text.substr(fragment);
  return masked;
}

TDbOptions::TDbOptions() { SetScheme("DB"); }

TDbOptions::TDbOptions(std::string_view text) {
  try {
    SetUri(text);
  } catch (const EUriParserError& error) {
    // Parser messages quote the rest of the text, which may hold the key.
    throw EUriParserError(MaskEncryptionKey(error.Message()));
  }
}

std::string TDbOptions::GetProvider() {
  std::string provider;
  if (GetQueryList().TryGetValue(kProviderKey, provider)) return provider;
  return "unknown";
}

void TDbOptions::SetProvider(std::string_view name) { GetQueryList().SetValue(kProviderKey, name); }

std::string TDbOptions::GetDatabasePath() const { return ToNativePath(GetLocalPath()); }

void TDbOptions::SetDatabaseName(std::string_view name) { SetPath("/" + std::string(name)); }

std::string TDbOptions::ToString() const {
  std::string text = TUri::ToString();
  // A path that starts with "//" needs an (empty) authority in front of it,
  // or it would read back as a host.
  if (Host().empty() && !IsLocalFile() && Path().compare(0, 2, "//") == 0 && !Scheme().empty())
    text.insert(Scheme().size() + 1, "//");
  return text;
}

std::string TDbOptions::ToDisplayString() const { return MaskEncryptionKey(TUri::ToDisplayString()); }

}  // namespace kuvo
