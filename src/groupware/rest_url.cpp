#include "groupware/rest_url.h"

#include <cassert>

#include "foundation/strings.h"
#include "foundation/uri.h"

namespace kuvo {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, unsigned char byte) {
  out += '%';
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The host part of an address: after "scheme://" and any "user@", up to the
// port, path, query or fragment; "[...]" kept whole.
std::string_view HostOf(std::string_view url) {
  const size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (!rest.empty() && rest.front() == '[') return rest.substr(0, rest.find(']') + 1);
  return rest.substr(0, rest.find(':'));
}

}  // namespace

std::string EncodeUrlComponent(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c))
      out += ch;
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string EncodeBaseUrl(std::string_view url) {
  constexpr std::string_view kUnsafe = "\"<>\\^`{|}";
  std::string out;
  out.reserve(url.size());
  for (const char ch : url) {
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c >= 0x7F || kUnsafe.find(ch) != std::string_view::npos)
      AppendEscaped(out, c);
    else
      out += ch;
  }
  return out;
}

std::string FormatUrl(std::string_view format, std::string_view base, std::initializer_list<TUrlValue> values) {
  std::string out;
  bool base_done = false;
  auto next = values.begin();
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    const char kind = format[++i];
    if (kind == '%') {
      out += '%';
    } else if (kind == 's' && !base_done) {
      out += EncodeBaseUrl(base);
      base_done = true;
    } else {
      assert(next != values.end() && "FormatUrl: fewer values than places");
      if (next == values.end()) break;
      if (kind == 'd') {
        assert(std::holds_alternative<int64_t>(*next) && "FormatUrl: %d needs a number");
        out += std::to_string(std::get<int64_t>(*next));
      } else {
        assert(std::holds_alternative<std::string_view>(*next) && "FormatUrl: %s needs a text");
        out += EncodeUrlComponent(std::get<std::string_view>(*next));
      }
      ++next;
    }
  }
  assert(next == values.end() && "FormatUrl: more values than places");
  return out;
}

std::string MaskSessionId(std::string_view url) {
  const size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, query + 1));
  std::string_view rest = url.substr(query + 1);
  bool first = true;
  while (true) {
    const size_t amp = rest.find('&');
    const std::string_view item = rest.substr(0, amp);
    if (!first) out += '&';
    first = false;
    const size_t eq = item.find('=');
    if (eq != std::string_view::npos && !NotSameStr(item.substr(0, eq), "JSESSIONID", true))
      out += std::string(item.substr(0, eq + 1)) + "***";
    else
      out += item;
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

std::string ShownUrl(std::string_view url) { return TUri::MaskPassword(MaskSessionId(url)); }

bool IsPlainHttpUrl(std::string_view url) { return StartsWithStr("http://", url, true); }

bool IsLoopbackUrl(std::string_view url) {
  const std::string_view host = HostOf(url);
  if (!NotSameStr(host, "localhost", true) || host == "[::1]") return true;
  // 127.0.0.0/8 in dotted form: four numbers, the first 127.
  if (host.rfind("127.", 0) != 0) return false;
  int parts = 0;
  size_t pos = 0;
  while (pos <= host.size()) {
    const size_t dot = host.find('.', pos);
    const std::string_view part = host.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (const char c : part) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  return parts == 4;
}

}  // namespace kuvo
