#include "foundation/strings.h"

#include <unicode/uchar.h>

#include "foundation/utf.h"

namespace kuvo {

bool IsWhiteOrControl(char32_t ch) {
  if (ch < 0x80) return ch <= 0x20 || ch == 0x7F;
  return u_isUWhiteSpace(static_cast<UChar32>(ch)) || u_iscntrl(static_cast<UChar32>(ch));
}

std::string TrimWhite(std::string_view text, bool left, bool right) {
  size_t begin = 0;
  size_t end = text.size();
  if (left) {
    while (begin < end) {
      size_t next = begin;
      if (!IsWhiteOrControl(NextCodePoint(text, next))) break;
      begin = next;
    }
  }
  if (right) {
    while (end > begin) {
      // Step back to the start of the last code point.
      size_t start = end - 1;
      while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
      size_t probe = start;
      if (!IsWhiteOrControl(NextCodePoint(text, probe))) break;
      end = start;
    }
  }
  return std::string(text.substr(begin, end - begin));
}

bool IsBlank(std::string_view text) { return TrimWhite(text).empty(); }

}  // namespace kuvo
