#include "foundation/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <functional>
#include <memory>

#include "foundation/ascii.h"
#include "foundation/utf.h"

namespace kuvo {

namespace {

std::unique_ptr<icu::Collator> MakeCollator(icu::Collator::ECollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !c) return nullptr;
  c->setStrength(strength);
  return c;
}

icu::Collator* Collator(bool ignore_case) {
  thread_local std::unique_ptr<icu::Collator> secondary = MakeCollator(icu::Collator::SECONDARY);
  thread_local std::unique_ptr<icu::Collator> tertiary = MakeCollator(icu::Collator::TERTIARY);
  return ignore_case ? secondary.get() : tertiary.get();
}

icu::UnicodeString ToIcu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string FromIcu(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

int CompareStrings(std::string_view a, std::string_view b, bool ignore_case) {
  icu::Collator* c = Collator(ignore_case);
  UErrorCode status = U_ZERO_ERROR;
  if (c) {
    UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())),
                                        status);
    if (U_SUCCESS(status)) {
      if (r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
      if (ignore_case) return 0;
      // Texts the collator calls equal but that differ in their code points
      // (ignorable characters) still need a stable order.
      return Sign(a.compare(b));
    }
  }
  return ignore_case ? Sign(FoldCase(a).compare(FoldCase(b))) : Sign(a.compare(b));
}

int CompareText(std::string_view a, std::string_view b) { return CompareStrings(a, b, true); }
int CompareStr(std::string_view a, std::string_view b) { return CompareStrings(a, b, false); }

std::string FoldCase(std::string_view text) {
  if (IsAsciiText(text)) {
    std::string out(text);
    for (char& ch : out)
      if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return out;
  }
  icu::UnicodeString s = ToIcu(text);
  s.foldCase(U_FOLD_CASE_DEFAULT);
  return FromIcu(s);
}

bool SameText(std::string_view a, std::string_view b) {
  // Plain ASCII on both sides compares letter by letter without folding
  // copies: folding maps each ASCII character to one ASCII character, and a
  // difference before the first non-ASCII character stays a difference in
  // the folded texts, since folding works character by character.
  auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
  if (a.size() == b.size()) {
    size_t i = 0;
    for (; i < a.size(); ++i) {
      const auto x = static_cast<unsigned char>(a[i]);
      const auto y = static_cast<unsigned char>(b[i]);
      if (((x | y) & 0x80) != 0) break;
      if (x != y && lower(x) != lower(y)) return false;
    }
    if (i == a.size()) return true;
  } else if (IsAsciiText(a) && IsAsciiText(b)) {
    return false;
  }
  return FoldCase(a) == FoldCase(b);
}

bool SameStr(std::string_view a, std::string_view b, bool ignore_case) {
  return ignore_case ? SameText(a, b) : a == b;
}

std::string LowerCaseStr(std::string_view text) {
  icu::UnicodeString s = ToIcu(text);
  s.toLower(icu::Locale::getRoot());
  return FromIcu(s);
}

std::string UpperCaseStr(std::string_view text) {
  icu::UnicodeString s = ToIcu(text);
  s.toUpper(icu::Locale::getRoot());
  return FromIcu(s);
}

size_t TextIgnoreCaseHash::operator()(std::string_view text) const {
  return std::hash<std::string>()(FoldCase(text));
}

}  // namespace kuvo
