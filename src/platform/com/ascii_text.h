// ASCII case rules of the protocol's own texts (header names, identifiers in
// braces); never used on user text.
#pragma once

#include <string>
#include <string_view>

namespace kuvo::com {

inline char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline bool SameAsciiText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  return true;
}

inline std::string AsciiUpperText(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

}  // namespace kuvo::com
