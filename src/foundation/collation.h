// Comparisons "without regard to case" and locale ordering, on ICU.
// Equality ignoring case uses Unicode full case folding; ordering uses the
// root collator (secondary strength ignoring case, tertiary otherwise).
// Never compare case-insensitively with strcasecmp or std::tolower on bytes.
// Thread-safe: each thread keeps its own collators.
#pragma once

#include <string>
#include <string_view>

namespace kuvo {

// Negative, 0 or positive, by the root collation.
int CompareText(std::string_view a, std::string_view b);  // ignoring case
int CompareStr(std::string_view a, std::string_view b);   // with case
int CompareStrings(std::string_view a, std::string_view b, bool ignore_case);

// Equality ignoring case (case folding), and exact equality.
bool SameText(std::string_view a, std::string_view b);
bool SameStr(std::string_view a, std::string_view b, bool ignore_case);

std::string FoldCase(std::string_view text);
std::string LowerCaseStr(std::string_view text);
std::string UpperCaseStr(std::string_view text);

// Case-insensitive hashing and equality for unordered containers keyed by text.
struct TextIgnoreCaseHash {
  size_t operator()(std::string_view text) const;
};
struct TextIgnoreCaseEqual {
  bool operator()(std::string_view a, std::string_view b) const { return SameText(a, b); }
};
// Ordering ignoring case for std::map and sorted lists.
struct TextIgnoreCaseLess {
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};

}  // namespace kuvo
