// What the connection layer's own files share about the database engine:
// binding values, reading them back, and turning engine failures into
// EDatabaseError. Not for use outside the connection, query and SQLite file
// code of this layer.
#pragma once

#include <string>
#include <utility>

#include "platform/sql/sql.h"
#include "storage/connection.h"
#include "storage/variant.h"

namespace kuvo {

// A value of a generated statement and how it binds: texts of blob columns
// go in as blobs.
struct TDbBoundValue {
  Variant value;
  bool as_blob = false;
};

// Binds a value to a 1-based placeholder by the kinds of sql_params.h: Empty
// and Null as NULL, Booleans as 0 or 1, integers, floats and currency (in
// units) as numbers, date-times as their storage text, texts as texts. With
// `as_blob` a text value is bound as a blob (blob columns).
void BindVariant(sql::Statement& statement, int index, const Variant& value, bool as_blob = false);
// Binds every value of the collector whose index the statement has a
// placeholder for.
void BindParams(sql::Statement& statement, const TSqlParams& params);
// The value of a column of the current row by its storage class: Null, an
// integer, a float, a text, or a blob's bytes as text.
Variant ReadVariant(const sql::Statement& statement, int column);

// EDatabaseError with the engine's message and code.
[[noreturn]] void RaiseDatabaseError(const sql::Error& error);

// Runs `action`, turning an engine failure into EDatabaseError.
template <class F>
auto EngineCall(F&& action) -> decltype(action()) {
  try {
    return action();
  } catch (const sql::Error& error) {
    RaiseDatabaseError(error);
  }
}

}  // namespace kuvo
