// The SQL engine of the system: SQLite with encrypted database files, on
// SQLCipher. This is the only place that includes the engine's header; the rest
// of the system reaches SQLite through these classes.
//
// What it promises
//   - A `Database` is one open connection on one database file, plain or
//     encrypted with a key. Opening with a key checks the key at once: a wrong
//     key, a plain file opened with a key, an encrypted file opened without one
//     and a file that is no database all fail in `Open` with `Error`.
//   - Statements take their values only as bound parameters; the statement text
//     itself comes from the caller's own constants and schema.
//   - Every failure of the engine raises `Error` with SQLite's message and
//     result code. No message ever holds a key or a bound value.
//   - `ChangeFileKey` encrypts, decrypts or re-keys a closed file in place: the
//     content is exported into a temporary file in the same folder, which then
//     replaces the original by an atomic rename. When anything fails the
//     original file is left exactly as it was and the temporary file removed.
//   - Cipher settings are the engine's defaults (SQLCipher 3.4: AES-256-CBC,
//     PBKDF2-HMAC-SHA1 with 64000 iterations, HMAC-SHA1 per page, 1024-byte
//     pages, 16-byte random salt at the start of the file). They are never
//     changed, so every file written here opens with the same key elsewhere.
//
// Who owns what
//   - `Database::Open` returns the only owner of the connection; destroying it
//     closes the file. A `Statement` borrows its `Database` and must be
//     destroyed (or finalised) before the database is closed.
//   - Texts and blobs read from a row are copies; they stay valid after the
//     statement moves on.
//
// Threads
//   - A `Database` and its statements are used by one thread at a time.
//     Different `Database` objects, even on the same file, may be used on
//     different threads. The free functions may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kuvo::sql {

// A failure of the engine: SQLite's own message and its result code.
class Error : public std::runtime_error {
 public:
  Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  // The primary result code (SQLITE_ERROR 1, SQLITE_CANTOPEN 14,
  // SQLITE_NOTADB 26, ...).
  int Code() const noexcept { return code_ & 0xFF; }
  // The extended result code when the engine gave one, else the primary code.
  int ExtendedCode() const noexcept { return code_; }

 private:
  int code_;
};

// The storage class of a column value in the current row.
enum class ValueType { Integer = 1, Float = 2, Text = 3, Blob = 4, Null = 5 };

// One column of a table as the engine declares it.
struct ColumnInfo {
  std::string name;
  std::string declared_type;  // as written in CREATE TABLE, may be empty
  bool not_null = false;
  int primary_key_index = 0;  // 1-based position in the primary key; 0 when not part of it
};

class Database;

// A prepared statement. Parameters are numbered from 1, columns from 0.
// Movable, not copyable; finalises itself when destroyed.
class Statement {
 public:
  Statement() = default;
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool IsPrepared() const noexcept { return stmt_ != nullptr; }
  int ParameterCount() const;
  // 1-based index of a named parameter (":name", "@name", "?NNN"); 0 when absent.
  int ParameterIndex(const std::string& name) const;

  void BindNull(int index);
  void BindInt64(int index, int64_t value);
  void BindDouble(int index, double value);
  // Texts are UTF-8 and may hold any character; they are copied.
  void BindText(int index, std::string_view value);
  void BindBlob(int index, const void* data, size_t size);
  void BindBlob(int index, const std::vector<uint8_t>& value) {
    BindBlob(index, value.data(), value.size());
  }
  void ClearBindings();

  // Runs the statement up to the next row. True when a row is available,
  // false when the statement has finished.
  bool Step();
  // Steps until the statement has finished, ignoring any rows.
  void Run();
  // Makes the statement ready to run again; the bindings stay.
  void Reset();
  // Frees the statement now; the object becomes empty.
  void Finalize();

  // Columns of the result; available after preparing.
  int ColumnCount() const;
  std::string ColumnName(int column) const;
  // The declared type of a result column that comes straight from a table
  // column, else the empty text.
  std::string ColumnDeclaredType(int column) const;
  // The table a result column comes from, empty for expressions.
  std::string ColumnTableName(int column) const;
  // The name of the table column a result column comes from (whatever alias
  // the statement gives it), empty for expressions.
  std::string ColumnOriginName(int column) const;

  // Values of the current row (only after Step returned true).
  ValueType ColumnType(int column) const;
  bool IsNull(int column) const { return ColumnType(column) == ValueType::Null; }
  int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;
  std::string ColumnText(int column) const;
  std::vector<uint8_t> ColumnBlob(int column) const;

 private:
  friend class Database;
  Statement(Database* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  [[noreturn]] void Fail(int rc) const;
  void Check(int rc) const;

  Database* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

class Database {
 public:
  // Opens the database file at `path`. An empty key opens a plain file; a
  // non-empty key opens an encrypted one. With `create` a missing file is made
  // (encrypted when a key is given); without it a missing file is an error
  // (SQLITE_CANTOPEN). A new file gets its first page written at once, so that
  // even an empty encrypted database starts with cipher text.
  static std::unique_ptr<Database> Open(const std::string& path, std::string_view key,
                                        bool create);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  const std::string& Path() const noexcept { return path_; }

  // Runs every statement of the text in order (no parameters).
  void Execute(std::string_view sql);
  // Prepares the first statement of the text; the rest of the text must be
  // empty or blank.
  Statement Prepare(std::string_view sql);

  int64_t LastInsertRowId() const;
  // Rows changed by the last INSERT, UPDATE or DELETE.
  int Changes() const;
  // True between BEGIN and COMMIT or ROLLBACK.
  bool InTransaction() const;

  // The names of the tables of the main database, without the engine's own
  // tables ("sqlite_..."), in the order of their names.
  std::vector<std::string> TableNames();
  // The columns of a table in their order; empty when there is no such table.
  std::vector<ColumnInfo> TableColumns(const std::string& table);

  // The lines of "PRAGMA integrity_check" ("ok" alone for a sound file).
  std::vector<std::string> IntegrityCheck();
  // Rewrites the file compactly. Not inside a transaction.
  void Vacuum();

  // The raw handle, for the statement class only.
  sqlite3* Handle() const noexcept { return db_; }

 private:
  Database(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
  [[noreturn]] void Fail(int rc) const;

  sqlite3* db_ = nullptr;
  std::string path_;
};

// Writes the content of the closed database file at `path` (for a link: the
// file it points to), now readable with `old_key` (empty: plain), back to the
// same file readable with `new_key` (empty: plain), keeping its permissions. Tables, indexes, triggers, views, data and the user version
// are kept. The file is replaced only after the new content is complete and
// flushed; on any failure (wrong key, no database, full disk) the original is
// untouched and `Error` is raised. No other connection may have the file open.
void ChangeFileKey(const std::string& path, std::string_view old_key, std::string_view new_key);

// The engine's version text ("3.15.2").
std::string EngineVersion();
// The cipher library's version text, empty when the engine cannot encrypt.
std::string CipherVersion();

}  // namespace kuvo::sql
