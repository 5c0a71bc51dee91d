// Small text helpers (module Vx.Strings). Positions are 1-based byte positions
// in the UTF-8 text; "white" means white space or a control character by its
// Unicode category.
#pragma once

#include <string>
#include <string_view>

namespace kuvo {

bool IsWhiteOrControl(char32_t ch);
// White characters removed at the left and/or right end.
std::string TrimWhite(std::string_view text, bool left = true, bool right = true);
bool IsBlank(std::string_view text);

}  // namespace kuvo
