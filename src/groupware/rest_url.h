// Building the request addresses of the collaboration server.
//
// Every value put into an address is percent-encoded as a URL component:
// only ASCII letters, digits and "-", ".", "_", "~" stay; every other byte of
// its UTF-8 form becomes "%" and two upper-case hexadecimal digits. So a key
// or tag name holding "/", "?", "&" or "=" cannot change the resource or add
// parameters, and the braces of a group key travel as %7B and %7D.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace kuvo {

std::string EncodeUrlComponent(std::string_view value);

// The server's base address made safe to send: blanks, control characters,
// bytes beyond ASCII and the characters no URL may hold ('"', '<', '>', '\',
// '^', '`', '{', '|', '}') are percent-encoded; everything else, "%"
// included, stays as the user wrote it.
std::string EncodeBaseUrl(std::string_view url);

// A value of FormatUrl: a text for "%s" or a number for "%d".
using TUrlValue = std::variant<std::string_view, int64_t>;

// `format` with "%s" filled by encoded texts and "%d" by decimal numbers, in
// order; the first "%s" takes `base` (EncodeBaseUrl, not a component).
// "%%" stands for "%".
std::string FormatUrl(std::string_view format, std::string_view base, std::initializer_list<TUrlValue> values);

// The address for log lines: the value of a "JSESSIONID" query parameter
// replaced by "***".
std::string MaskSessionId(std::string_view url);
// The address as log lines and messages show it: MaskSessionId, and the
// password of the authority and of password-like options masked too.
std::string ShownUrl(std::string_view url);

// True when the address's scheme is "http" (any case).
bool IsPlainHttpUrl(std::string_view url);
// True when the address's host is this computer: "localhost", an address of
// 127.0.0.0/8 or "[::1]".
bool IsLoopbackUrl(std::string_view url);

}  // namespace kuvo
