#include "foundation/uri.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "foundation/ascii.h"
#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/utf.h"

namespace kuvo {

namespace {

constexpr std::string_view kAuthorityEnd = "#/?";
constexpr std::string_view kPathEnd = "#?";
constexpr std::string_view kMask = "***";

// URI parts compare ignoring the case of ASCII letters only: a URI's scheme
// and host are ASCII, and its path bytes are compared as they stand.
bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

std::string_view WithoutTrailingColons(std::string_view name) {
  while (!name.empty() && name.back() == ':') name.remove_suffix(1);
  return name;
}

bool IsUnreserved(char16_t u) {
  return u < 128 && (IsAsciiLetter(static_cast<char>(u)) || IsAsciiDigit(static_cast<char>(u)) || u == u'-' ||
                     u == u'.' || u == u'_' || u == u'~');
}

bool IsPasswordKey(std::string_view name) {
  std::string folded = FoldCase(name);
  // Store URLs may carry a database's encryption key as a query option.
  return folded.find("password") != std::string::npos || folded.find("passwd") != std::string::npos ||
         folded == "pwd" || folded == "pass" || folded.find("encryptionkey") != std::string::npos;
}

// The byte ranges [begin, end) of `text` that may hold a secret, found
// without trusting the text to be a well-formed URI, so that what error texts
// quote of a malformed one hides every secret too:
// - the authority's password: from the first ":" after the first "//" up to
//   the last "@" of the whole text (a password may hold "/", "?", "#" or "@",
//   each of which ends the authority or the query early for the parser);
// - the value of every password-like option ("name=value", the name running
//   back to the previous "&" or "?"), up to the next "&" or the end of the
//   text: a value ends only at "&", also when it holds "#" or "@".
// Ranges may overlap; masking more than the parser would read is harmless.
std::vector<std::pair<size_t, size_t>> SecretRanges(std::string_view text) {
  std::vector<std::pair<size_t, size_t>> ranges;
  const size_t slashes = text.find("//");
  if (slashes != std::string_view::npos) {
    const size_t colon = text.find(':', slashes + 2);
    const size_t at = text.rfind('@');
    if (colon != std::string_view::npos && at != std::string_view::npos && colon + 1 < at)
      ranges.emplace_back(colon + 1, at);
  }
  for (size_t eq = text.find('='); eq != std::string_view::npos; eq = text.find('=', eq + 1)) {
    const size_t before = text.find_last_of("&?", eq);
    const size_t name_start = before == std::string_view::npos ? 0 : before + 1;
    if (!IsPasswordKey(text.substr(name_start, eq - name_start))) continue;
    size_t value_end = text.find('&', eq + 1);
    if (value_end == std::string_view::npos) value_end = text.size();
    if (eq + 1 < value_end) ranges.emplace_back(eq + 1, value_end);
  }
  return ranges;
}

// text[begin, end) with every piece that lies in a secret range of the whole
// text replaced by one "***" per range.
std::string MaskedPiece(std::string_view text, size_t begin, size_t end) {
  const std::vector<std::pair<size_t, size_t>> ranges = SecretRanges(text);
  std::string out;
  size_t i = begin;
  while (i < end) {
    size_t secret_end = i;
    for (const auto& [from, to] : ranges)
      if (from <= i && i < to) secret_end = std::max(secret_end, to);
    if (secret_end > i) {
      out += kMask;
      i = std::min(secret_end, end);
      continue;
    }
    out += text[i++];
  }
  return out;
}

// A 32-bit port number; blanks and a sign as the number reader allows.
bool TryParsePort(std::string_view text, int32_t& port) {
  auto v = TryTextToInt(text);
  if (!v) return false;
  port = *v;
  return true;
}

}  // namespace

// ---- TUriQueryList -------------------------------------------------------------

void TUriQueryList::SetText(std::string_view text) {
  std::vector<std::string> lines;
  if (!text.empty()) {
    size_t pos = 0;
    while (true) {
      size_t amp = text.find('&', pos);
      if (amp == std::string_view::npos) {
        lines.emplace_back(text.substr(pos));
        break;
      }
      lines.emplace_back(text.substr(pos, amp - pos));
      pos = amp + 1;
    }
  }
  Assign(lines);
}

void TUriQueryList::Assign(const std::vector<std::string>& lines) {
  pairs_.clear();
  for (const auto& line : lines) {
    size_t eq = line.find('=');
    if (eq == std::string::npos)
      SetValue("", "");
    else
      SetValue(std::string_view(line).substr(0, eq), std::string_view(line).substr(eq + 1));
  }
}

void TUriQueryList::Add(std::string_view name, std::string_view value) {
  for (const auto& p : pairs_)
    if (SameText(p.first, name)) return;
  pairs_.emplace_back(std::string(name), std::string(value));
}

void TUriQueryList::SetValue(std::string_view name, std::string_view value) {
  for (auto& p : pairs_) {
    if (SameText(p.first, name)) {
      p.second = value;
      return;
    }
  }
  pairs_.emplace_back(std::string(name), std::string(value));
}

bool TUriQueryList::TryGetValue(std::string_view name, std::string& value) const {
  for (const auto& p : pairs_) {
    if (SameText(p.first, name)) {
      value = p.second;
      return true;
    }
  }
  value.clear();
  return false;
}

bool TUriQueryList::GetBool(std::string_view name, bool def) const {
  std::string value;
  if (!TryGetValue(name, value) || value.empty()) return def;
  if (SameText(value, "True")) return true;
  if (SameText(value, "False")) return false;
  auto number = TryTextToFloat(value);
  return number ? *number != 0.0 : def;
}

void TUriQueryList::ForEach(const std::function<void(const std::string&, const std::string&)>& proc) const {
  if (!proc) return;
  for (const auto& p : pairs_) proc(p.first, p.second);
}

std::string TUriQueryList::ToString() const {
  std::string out;
  for (const auto& [name, value] : pairs_) {
    if (value.empty() && !KeepEmptyValues) continue;
    if (!out.empty()) out += '&';
    out += name;
    out += '=';
    out += value;
  }
  return out;
}

// ---- TUri ----------------------------------------------------------------------

TUri::TUri(std::string_view text) : text_(text) {
  if (!text_.empty()) Parse();
}

TUri::~TUri() = default;

void TUri::SetUri(std::string_view text) {
  text_ = text;
  Parse();
}

void TUri::Parse() {
  if (text_.empty()) {
    Clear();
    return;
  }
  std::string buf = text_;
  std::string scheme = ExtractUriScheme(buf);
  if (scheme.empty()) throw EUriParserError("URI Schema may be missing or invalid (" + MaskPassword(buf) + ")");
  scheme_ = scheme;
  buf.erase(0, scheme.size() + 1);

  if (buf.compare(0, 2, "//") == 0) {
    buf.erase(0, 2);
    user_name_.clear();
    password_.clear();
    size_t at = IndexOfDelimiter(buf, "@");
    size_t end = IndexOfDelimiter(buf, kAuthorityEnd);
    if (at < end) {
      std::string user_info = buf.substr(0, at - 1);
      buf.erase(0, at);
      size_t colon = user_info.find(':');
      if (colon != std::string::npos) {
        password_ = user_info.substr(colon + 1);
        user_name_ = user_info.substr(0, colon);
      } else {
        user_name_ = user_info;
      }
    }
    if (!buf.empty() && buf[0] == '[') {
      size_t close = buf.find(']');
      if (close == std::string::npos) {
        host_.clear();
      } else {
        host_ = buf.substr(0, close + 1);
        buf.erase(0, close + 1);
      }
    } else {
      size_t colon = IndexOfDelimiter(buf, ":");
      size_t host_end = IndexOfDelimiter(buf, kAuthorityEnd);
      size_t stop = colon < host_end ? colon : host_end;
      host_ = buf.substr(0, stop - 1);
      buf.erase(0, stop - 1);
    }
    port_ = 0;
    if (!buf.empty() && buf[0] == ':') {
      size_t port_end = IndexOfDelimiter(buf, kAuthorityEnd);
      std::string port_text = buf.substr(1, port_end - 2);
      if (!port_text.empty() && !TryParsePort(port_text, port_)) {
        // A password holding "/", "?" or "#" ends the authority early and
        // lands here ("user:pa/ss@host"): both pieces are masked against the
        // whole text, where the password and the options can still be seen.
        const size_t rest_start = text_.size() - buf.size();
        port_ = 0;
        throw EUriParserError("URI Port (" + MaskedPiece(text_, rest_start + 1, rest_start + 1 + port_text.size()) +
                              ") is not valid (" + MaskedPiece(text_, rest_start, text_.size()) + ")");
      }
      buf.erase(0, port_end - 1);
    }
  } else {
    user_name_.clear();
    password_.clear();
    host_.clear();
    port_ = 0;
  }

  size_t path_end = IndexOfDelimiter(buf, kPathEnd);
  path_ = buf.substr(0, path_end - 1);
  buf.erase(0, path_end - 1);

  query_.clear();
  if (!buf.empty() && buf[0] == '?') {
    size_t hash = buf.find('#');
    query_ = buf.substr(1, hash == std::string::npos ? std::string::npos : hash - 1);
    buf.erase(0, hash == std::string::npos ? buf.size() : hash);
  }

  fragment_.clear();
  if (buf.empty()) return;
  if (buf[0] != '#')
    throw EUriParserError("URI fragment rest is not valid (" + MaskedPiece(text_, text_.size() - buf.size(), text_.size()) +
                          ")");
  fragment_ = buf.substr(1);
}

std::string TUri::GetText() const { return text_.empty() ? ToString() : text_; }

std::string TUri::Build(bool encode_path) const {
  std::string path = GetPath();
  if (encode_path) {
    std::string encoded;
    size_t pos = 0;
    while (true) {
      size_t slash = path.find('/', pos);
      encoded += EncodePathSegment(
          std::string_view(path).substr(pos, slash == std::string::npos ? std::string::npos : slash - pos));
      if (slash == std::string::npos) break;
      encoded += '/';
      pos = slash + 1;
    }
    path = std::move(encoded);
  }
  std::string s = scheme_ + ":" + GetAuthority() + path;
  std::string query = GetQuery();
  if (!query.empty()) s += "?" + query;
  if (!fragment_.empty()) s += "#" + fragment_;
  if (scheme_.empty()) {
    if (s == ":") return {};
    throw EUriSchemaInvalid("URI Schema may not be empty");
  }
  return s;
}

std::string TUri::ToString() const { return Build(false); }

std::string TUri::ToEncodedString() const { return Build(true); }

std::string TUri::ToDisplayString() const {
  if (!text_.empty()) return MaskPassword(text_);
  try {
    return MaskPassword(ToString());
  } catch (const EUriException&) {
    // No scheme: show the rest, still masked.
    std::string s = GetAuthority() + GetPath();
    std::string query = GetQuery();
    if (!query.empty()) s += "?" + query;
    if (!fragment_.empty()) s += "#" + fragment_;
    return MaskPassword(s);
  }
}

void TUri::SetScheme(std::string_view value) {
  if (value.empty()) throw EUriSchemaInvalid("URI Schema may not be empty");
  scheme_ = value;
  text_.clear();
}

void TUri::SetHost(std::string_view value) {
  if (host_ == value) return;
  host_ = value;
  text_.clear();
}

void TUri::SetPath(std::string_view value) {
  if (path_ == value) return;
  path_ = value;
  text_.clear();
}

void TUri::SetRootedPath(std::string_view value) {
  if (!value.empty() && value[0] == '/')
    SetPath(value);
  else
    SetPath("/" + std::string(value));
}

void TUri::SetUserName(std::string_view value) {
  user_name_ = value;
  text_.clear();
}

void TUri::SetPassword(std::string_view value) {
  password_ = value;
  text_.clear();
}

void TUri::SetPort(int32_t value) {
  port_ = value;
  text_.clear();
}

void TUri::SetFragment(std::string_view value) {
  fragment_ = value;
  text_.clear();
}

void TUri::SetQuery(std::string_view value) {
  query_ = value;
  text_.clear();
  if (query_list_) query_list_->SetText(query_);
}

std::string TUri::GetQuery() const { return query_list_ ? query_list_->ToString() : query_; }

TUriQueryList& TUri::GetQueryList() {
  if (!query_list_) query_list_ = std::make_unique<TUriQueryList>(query_);
  return *query_list_;
}

std::string TUri::GetPath() const {
  if (!IsLocalFile()) return path_;
  std::string p = path_;
  for (auto& c : p)
    if (c == '|') c = ':';
  return p;
}

std::string TUri::GetPathWithoutLeadingSlash() const {
  std::string p = GetPath();
  if (!path_.empty() && path_[0] == '/') p.erase(0, 1);
  return p;
}

std::string TUri::GetLocalPath() const {
  std::string p = GetPathWithoutLeadingSlash();
  for (auto& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::string TUri::GetAuthority() const {
  if (IsLocalFile()) return "//";
  if (host_.empty()) return {};
  std::string s = "//";
  std::string user_info = user_name_;
  if (!password_.empty()) user_info += ":" + password_;
  if (!user_name_.empty() || !password_.empty()) user_info += "@";
  s += user_info;
  s += host_;
  if (port_ != 0) s += ":" + IntToText(port_);
  return s;
}

bool TUri::HasScheme(std::string_view name) const { return SameText(scheme_, WithoutTrailingColons(name)); }

bool TUri::IsFileScheme() const { return SameText(scheme_, "file"); }

bool TUri::IsLocalFile() const { return IsFileScheme() && (host_.empty() || SameText(host_, "localhost")); }

bool TUri::HasRootedPath() const { return !path_.empty() && path_[0] == '/'; }

void TUri::Normalize() {
  scheme_ = LowerCaseStr(scheme_);
  host_ = LowerCaseStr(host_);
  for (auto& c : path_)
    if (c == '\\') c = '/';
}

void TUri::Clear() {
  text_.clear();
  scheme_.clear();
  user_name_.clear();
  password_.clear();
  host_.clear();
  port_ = 0;
  path_.clear();
  query_.clear();
  fragment_.clear();
  if (query_list_) query_list_->Clear();
}

size_t TUri::IndexOfDelimiter(std::string_view text, std::string_view set) {
  size_t i = text.find_first_of(set);
  return (i == std::string_view::npos ? text.size() : i) + 1;
}

// ---- Class-level helpers -------------------------------------------------------

std::string TUri::BuildUri(std::string_view scheme, std::string_view host, std::string_view path,
                           std::string_view query) {
  TUri uri;
  uri.SetScheme(scheme);
  uri.SetHost(host);
  if (!path.empty()) uri.SetRootedPath(path);
  uri.SetQuery(query);
  return uri.ToString();
}

std::string TUri::FilePathToUri(std::string_view text) {
  if (!IsAbsolutePath(text) && IsUriText(text)) return std::string(text);
  if (IsUncPath(text)) return UncPathToFileUri(text);
  TUri uri;
  uri.SetScheme("file");
  uri.SetRootedPath(text);
  uri.Normalize();
  return uri.ToString();
}

std::string TUri::UncPathToFileUri(std::string_view path) {
  if (!IsUncPath(path)) throw EUriException("Invalid UNC Path argument: " + std::string(path));
  std::string s = "file:" + std::string(path);
  for (auto& c : s)
    if (c == '\\') c = '/';
  return s;
}

std::string TUri::EncodeUri(std::string_view text) { return TUri(text).ToEncodedString(); }

std::string TUri::EncodePathSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char16_t u : Utf8ToUtf16(text)) {
    if (IsUnreserved(u)) {
      out += static_cast<char>(u);
      continue;
    }
    char digits[4];
    int n = 0;
    unsigned v = u;
    do {
      digits[n++] = kHex[v & 0xF];
      v >>= 4;
    } while (v != 0);
    if (n < 2) digits[n++] = '0';
    out += '%';
    while (n > 0) out += digits[--n];
  }
  return out;
}

std::string TUri::ExtractUriScheme(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !IsAsciiLetter(text[0])) return {};
  for (size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != '+' && c != '-' && c != '.') return {};
  }
  return std::string(text.substr(0, colon));
}

bool TUri::IsUriText(std::string_view text) { return !ExtractUriScheme(text).empty(); }

bool TUri::UriHasScheme(std::string_view text, std::string_view name) {
  return SameText(ExtractUriScheme(text), WithoutTrailingColons(name));
}

bool TUri::IsFileUriOrPath(std::string_view text) { return UriHasScheme(text, "file") || IsAbsolutePath(text); }

std::string TUri::NormalizeUriText(std::string_view text) {
  TUri uri(text);
  uri.Normalize();
  return uri.ToString();
}

bool TUri::SameUri(std::string_view a, std::string_view b, TUriParts parts) {
  if (parts.IsAll()) return SameAsciiText(NormalizeUriText(a), NormalizeUriText(b));
  TUri ua(a), ub(b);
  ua.Normalize();
  ub.Normalize();
  if (parts.Contains(upScheme) && !SameAsciiText(ua.scheme_, ub.scheme_)) return false;
  if (parts.Contains(upHost) && !SameAsciiText(ua.host_, ub.host_)) return false;
  if (parts.Contains(upPort) && ua.port_ != ub.port_) return false;
  if (parts.Contains(upPath) && !SameAsciiText(ua.GetPath(), ub.GetPath())) return false;
  if (parts.Contains(upQuery) && !SameAsciiText(ua.GetQuery(), ub.GetQuery())) return false;
  if (parts.Contains(upFragment) && !SameAsciiText(ua.fragment_, ub.fragment_)) return false;
  return true;
}

std::string TUri::MaskPassword(std::string_view text) { return MaskedPiece(text, 0, text.size()); }

}  // namespace kuvo
