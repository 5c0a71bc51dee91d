// Unicode character classes for code that must not include ICU itself.
#pragma once

namespace kuvo {

// A letter or a decimal digit of any script (ICU's u_isalnum).
bool IsUnicodeLetterOrDigit(char32_t ch);

}  // namespace kuvo
