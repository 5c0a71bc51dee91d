#include "foundation/char_classes.h"

#include <unicode/uchar.h>

namespace kuvo {

bool IsUnicodeLetterOrDigit(char32_t ch) { return u_isalnum(static_cast<UChar32>(ch)) != 0; }

}  // namespace kuvo
