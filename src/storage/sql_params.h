// Values travel beside SQL text, never inside it.
//
// A constraint renders its condition with numbered placeholders "?1", "?2" ...
// and appends the compared values to a TSqlParams collector in the same
// step. The collector belongs to one statement: render every constraint of
// that statement into the same collector, then bind.
//
// Binding contract for the query layer: Values()[i] binds to parameter index
// i + 1 (the N of "?N"; SQLite's sqlite3_bind_* indexes). Value kinds bind as
//   empty, Null      -> NULL
//   Boolean          -> integer 0 or 1
//   integer          -> 64-bit integer
//   float, currency  -> double (currency in units, not ten-thousandths)
//   date-time        -> text "YYYY-MM-DD HH:MM:SS.zzz" (DateTimeToStorageText),
//                       the stored form; the caller passes UTC
//   text             -> text
// Numbered placeholders keep a value tied to its index even when a statement
// places its parts in another order than they were rendered.
//
// TSqlText is the only way to put a condition text into SQL unchanged: it can
// be made from a string literal only (consteval), so it is always a constant
// of the program and never text that came from a user, a file or a database.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "storage/variant.h"

namespace kuvo {

class TSqlParams {
 public:
  // Appends the value and answers its placeholder, "?" and its 1-based index.
  std::string Add(Variant value);

  size_t Count() const { return values_.size(); }
  bool Empty() const { return values_.empty(); }
  const Variant& operator[](size_t index) const { return values_[index]; }
  const std::vector<Variant>& Values() const { return values_; }

 private:
  std::vector<Variant> values_;
};

// A fragment of SQL written into the program's source, e.g. TSqlText("1=0").
class TSqlText {
 public:
  // Reading every character in a constant expression refuses arrays whose
  // content is only known at run time, not just their addresses.
  template <size_t N>
  consteval TSqlText(const char (&text)[N]) : text_(text, ConstantLength(text, N)) {}

  std::string_view Text() const { return text_; }

 private:
  static consteval size_t ConstantLength(const char* text, size_t size) {
    size_t length = 0;
    while (length < size && text[length] != '\0') ++length;
    return length;
  }

  std::string_view text_;
};

}  // namespace kuvo
