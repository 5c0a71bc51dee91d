// The query class through which every SQL statement with a result runs, and
// the dataset that the dataset layer (IDataSet) wraps.
//
// A query holds a statement text and its parameter values (TSqlParams: value
// i binds to placeholder "?i+1"). Open runs the statement and fetches every
// row into memory ("FetchAll"); the rows are then walked with First, Next and
// Eof and read through field objects (query_field.h). A query whose result
// columns all come from one table can also change that table: Append or Edit,
// set fields, Post. Posting writes an INSERT, UPDATE or DELETE with bound
// values, finding the row by the table's primary key (or, without one, by all
// of the row's former values). With StrictUpdate (on by default) an update or
// delete that does not hit exactly one row is an error and changes nothing.
// An edit writes only the columns whose value changed; an edit that changes
// nothing writes no statement.
//
// Moving the cursor, appending and closing first write a row that is being
// edited or inserted (or drop it when no field was set), as datasets of the
// class library do.
//
// Fetched rows are kept packed (a few hundred bytes for a wide row rather
// than a Variant per column), and a column of the current row is unpacked
// when it is first read; the statements that posts run are prepared once per
// open and reused.
//
// Ownership and threads: a query is bound to a connection and must not
// outlive it; when the connection is destroyed first, the query is detached
// and further use raises. When the connection disconnects, its open queries
// are closed. Destroying an open query closes it, notifications included.
// A query and its fields are used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <string_view>
#include <utility>
#include <vector>

#include "storage/query_field.h"
#include "storage/sql_params.h"
#include "storage/variant.h"

namespace kuvo {

class TDbConnection;
struct TDbBoundValue;

enum class TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey };

class TDbQuery {
 public:
  // FetchAll is on and StrictUpdate is on from the start.
  explicit TDbQuery(TDbConnection& connection);
  ~TDbQuery();
  TDbQuery(const TDbQuery&) = delete;
  TDbQuery& operator=(const TDbQuery&) = delete;

  // The connection; nullptr once the connection was destroyed.
  TDbConnection* Connection() const { return connection_; }

  // The statement text; changing it closes the query.
  const std::string& SQL() const { return sql_; }
  void SetSQL(std::string sql);
  // The values bound to the placeholders when the query opens or runs.
  TSqlParams& Params() { return params_; }
  void SetParams(TSqlParams params) { params_ = std::move(params); }

  // Driver options by name ("FetchAll"); names compare without regard to case.
  void SetSpecificOption(const std::string& name, const std::string& value);
  std::string SpecificOption(const std::string& name) const;
  bool StrictUpdate() const { return strict_update_; }
  void SetStrictUpdate(bool on) { strict_update_ = on; }

  // Runs the statement and fetches all rows; the cursor stands on the first.
  void Open();
  // Writes a pending row, then closes (the fields go away).
  void Close();
  bool Active() const { return state_ != TDataSetState::dsInactive; }
  TDataSetState State() const { return state_; }
  // Runs a statement that returns no rows.
  void ExecSQL();
  // Re-reads the rows, keeping the cursor at the same row number where possible.
  void Refresh();

  void First();
  void Next();
  void Prior();
  void Last();
  // True after Next went past the last row, and for an empty result.
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecordCount() const;
  // The 1-based number of the current row; 0 without one (empty, or inserting).
  int RecNo() const;

  void Append();
  void Edit();
  void Post();
  void Cancel();
  // Deletes the current row; the cursor moves to the following row (Eof when
  // it was the last).
  void Delete();
  // Moves to the first row whose columns (names separated by ";") equal the
  // values, exactly and with regard to case; false (cursor unmoved) when none.
  bool Locate(const std::string& key_fields, const std::vector<Variant>& values);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TDbField& Fields(int index);
  // The field of a column name (without regard to case); nullptr when none.
  TDbField* FindField(std::string_view name);
  // As FindField, raising EDatabaseError "Field '%s' not found" when none.
  TDbField& FieldByName(std::string_view name);
  std::vector<TDbFieldDef> FieldDefs() const;

  // Notifications, each replacing the one before.
  std::function<void(TDbQuery&)> BeforeClose;
  std::function<void(TDbQuery&)> AfterClose;
  std::function<void(TDbQuery&)> AfterPost;
  std::function<void(TDbQuery&)> AfterCancel;

 private:
  friend class TDbField;
  friend class TDbConnection;

  // A fetched row packed into bytes: each column's kind and value in turn
  // (query.cpp). A row being edited or inserted is a plain list of values.
  using TPackedRow = std::string;
  using TRow = std::vector<Variant>;
  struct TStatementCache;

  TDbConnection& RequireConnection() const;
  void RequireActive() const;
  const Variant& CurrentValue(int index) const;
  void SetCurrentValue(int index, Variant value);
  // Posts a changed row being edited or inserted, cancels an unchanged one.
  void CheckBrowseMode();
  void FetchRows();
  void ResolveUpdateTarget();
  std::string KeyCondition(const TRow& row, std::vector<TDbBoundValue>& values) const;
  // The current row's values, all unpacked.
  TRow CurrentRow() const;
  // Replaces an appended row not read back yet by its stored form (see
  // unread_rows_); nothing for any other row.
  void ReadBackRow(int index) const;
  void ReadBackAllRows() const;
  // Rows were added, replaced or removed: unpacked columns are stale.
  void RowsChanged() { ++rows_version_; }
  // Runs a generated statement through the statement cache.
  void RunStatement(const std::string& text, const std::vector<TDbBoundValue>& values);
  // Runs a keyed write: inside a savepoint only when the statement may
  // touch more than one row (no primary key in the result) and a strict
  // check may have to undo it; SQLite undoes a failed single statement
  // itself.
  template <class F>
  void InSavepoint(F&& write);
  void PostInsert();
  void PostUpdate();
  void CheckOneRow(int changed, const char* action) const;
  void Detach();

  TDbConnection* connection_;
  std::string sql_;
  TSqlParams params_;
  std::vector<std::pair<std::string, std::string>> options_;
  bool strict_update_ = true;

  TDataSetState state_ = TDataSetState::dsInactive;
  std::vector<std::unique_ptr<TDbField>> fields_;
  // Mutable for the read-back of appended rows (ReadBackRow).
  mutable std::vector<TPackedRow> rows_;
  int current_ = -1;  // index into rows_; -1 when empty
  bool eof_ = true;
  bool bof_ = true;
  TRow buffer_;                  // the row being edited or inserted
  std::vector<bool> modified_;   // fields set since Edit or Append

  // The columns of the current row unpacked so far: a column's value is valid
  // while its stamp equals unpack_stamp_, which changes with the current row.
  mutable std::vector<Variant> unpacked_;
  mutable std::vector<uint64_t> unpacked_stamp_;
  mutable std::vector<uint32_t> column_offsets_;  // where each column of the current row starts
  mutable uint64_t unpack_stamp_ = 0;
  mutable int unpacked_row_ = -1;
  mutable uint64_t unpacked_version_ = 0;
  uint64_t rows_version_ = 1;

  // Prepared post statements; emptied when the query closes or is detached.
  std::unique_ptr<TStatementCache> statements_;

  // Where posted rows go: the one table all columns come from, its column
  // names per field, and the fields forming its primary key.
  bool target_resolved_ = false;
  std::string target_table_;
  std::vector<std::string> target_columns_;
  std::vector<int> key_fields_;
  // Generated texts that depend only on the target: the re-read of an
  // inserted row, and the inserts by the set of columns they write.
  mutable std::string reread_text_;
  std::unordered_map<std::vector<bool>, std::string> insert_texts_;
  // Rows appended here whose stored form (defaults, generated keys, the
  // columns' conversions) is read back only when the row is first looked
  // at: (index into rows_, the row id it was stored under), ascending by
  // index. A loop that only appends runs one statement per row instead of
  // two.
  mutable std::vector<std::pair<int, int64_t>> unread_rows_;
};

// A new query bound to the connection, with the driver option "FetchAll" set
// to "True". The caller owns it; it must be freed before the connection.
std::unique_ptr<TDbQuery> CreateQuery(TDbConnection& connection);

}  // namespace kuvo
