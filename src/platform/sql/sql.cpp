#include "platform/sql/sql.h"

#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace kuvo::sql {

namespace {

// Name under which the target of a key change is attached to the source.
constexpr const char* kExportSchema = "kuvo_export";

std::string QuoteIdentifier(std::string_view name) {
  std::string quoted = "\"";
  for (char ch : name) {
    quoted += ch;
    if (ch == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

std::string IntText(int64_t value) {
  char buffer[24];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

[[noreturn]] void FailOs(const std::string& what, int error_number) {
  throw Error(SQLITE_IOERR, what + ": " + std::strerror(error_number));
}

// Flushes a file or folder to disk; errors are not fatal for a folder (some
// file systems do not support it) but are for a file.
void SyncPath(const std::string& path, bool is_folder) {
  int fd = ::open(path.c_str(), (is_folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) {
    if (is_folder) return;
    FailOs("cannot open " + path, errno);
  }
  int rc = ::fsync(fd);
  int error_number = errno;
  ::close(fd);
  if (rc != 0 && !is_folder) FailOs("cannot flush " + path, error_number);
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

void RemoveQuietly(const std::string& path) {
  ::unlink(path.c_str());
  ::unlink((path + "-journal").c_str());
  ::unlink((path + "-wal").c_str());
  ::unlink((path + "-shm").c_str());
}

}  // namespace

// ---------------------------------------------------------------- Statement

Statement::~Statement() { Finalize(); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) {
  other.db_ = nullptr;
  other.stmt_ = nullptr;
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    Finalize();
    db_ = other.db_;
    stmt_ = other.stmt_;
    other.db_ = nullptr;
    other.stmt_ = nullptr;
  }
  return *this;
}

void Statement::Finalize() {
  if (stmt_ != nullptr) sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  db_ = nullptr;
}

void Statement::Fail(int rc) const {
  const char* message = stmt_ != nullptr ? sqlite3_errmsg(sqlite3_db_handle(stmt_)) : nullptr;
  int code = stmt_ != nullptr ? sqlite3_extended_errcode(sqlite3_db_handle(stmt_)) : rc;
  if ((code & 0xFF) != (rc & 0xFF)) code = rc;
  throw Error(code, message != nullptr ? message : sqlite3_errstr(rc));
}

void Statement::Check(int rc) const {
  if (rc != SQLITE_OK) Fail(rc);
}

int Statement::ParameterCount() const {
  return stmt_ != nullptr ? sqlite3_bind_parameter_count(stmt_) : 0;
}

int Statement::ParameterIndex(const std::string& name) const {
  return stmt_ != nullptr ? sqlite3_bind_parameter_index(stmt_, name.c_str()) : 0;
}

void Statement::BindNull(int index) { Check(sqlite3_bind_null(stmt_, index)); }

void Statement::BindInt64(int index, int64_t value) {
  Check(sqlite3_bind_int64(stmt_, index, value));
}

void Statement::BindDouble(int index, double value) {
  Check(sqlite3_bind_double(stmt_, index, value));
}

void Statement::BindText(int index, std::string_view value) {
  // A null data pointer would bind NULL; an empty text stays an empty text.
  const char* data = value.data() != nullptr ? value.data() : "";
  Check(sqlite3_bind_text64(stmt_, index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8));
}

void Statement::BindBlob(int index, const void* data, size_t size) {
  if (size == 0) {
    Check(sqlite3_bind_zeroblob(stmt_, index, 0));
    return;
  }
  Check(sqlite3_bind_blob64(stmt_, index, data, size, SQLITE_TRANSIENT));
}

void Statement::ClearBindings() {
  if (stmt_ != nullptr) sqlite3_clear_bindings(stmt_);
}

bool Statement::Step() {
  if (stmt_ == nullptr) throw Error(SQLITE_MISUSE, "The statement is not prepared");
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Leave the statement ready to run again before reporting.
  std::string message = sqlite3_errmsg(sqlite3_db_handle(stmt_));
  int code = sqlite3_extended_errcode(sqlite3_db_handle(stmt_));
  if ((code & 0xFF) != (rc & 0xFF)) code = rc;
  sqlite3_reset(stmt_);
  throw Error(code, message);
}

void Statement::Run() {
  while (Step()) {
  }
}

void Statement::Reset() {
  if (stmt_ != nullptr) sqlite3_reset(stmt_);
}

int Statement::ColumnCount() const { return stmt_ != nullptr ? sqlite3_column_count(stmt_) : 0; }

std::string Statement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name != nullptr ? name : "";
}

std::string Statement::ColumnDeclaredType(int column) const {
  const char* type = sqlite3_column_decltype(stmt_, column);
  return type != nullptr ? type : "";
}

std::string Statement::ColumnTableName(int column) const {
  const char* table = sqlite3_column_table_name(stmt_, column);
  return table != nullptr ? table : "";
}

std::string Statement::ColumnOriginName(int column) const {
  const char* name = sqlite3_column_origin_name(stmt_, column);
  return name != nullptr ? name : "";
}

ValueType Statement::ColumnType(int column) const {
  switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER: return ValueType::Integer;
    case SQLITE_FLOAT: return ValueType::Float;
    case SQLITE_TEXT: return ValueType::Text;
    case SQLITE_BLOB: return ValueType::Blob;
    default: return ValueType::Null;
  }
}

int64_t Statement::ColumnInt64(int column) const { return sqlite3_column_int64(stmt_, column); }

double Statement::ColumnDouble(int column) const { return sqlite3_column_double(stmt_, column); }

std::string Statement::ColumnText(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (text == nullptr) return std::string();
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(size));
}

std::vector<uint8_t> Statement::ColumnBlob(int column) const {
  const void* data = sqlite3_column_blob(stmt_, column);
  int size = sqlite3_column_bytes(stmt_, column);
  if (data == nullptr || size <= 0) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  return std::vector<uint8_t>(bytes, bytes + size);
}

// ---------------------------------------------------------------- Database

std::unique_ptr<Database> Database::Open(const std::string& path, std::string_view key,
                                         bool create) {
  if (path.empty() || path.find('\0') != std::string::npos)
    throw Error(SQLITE_CANTOPEN, "unable to open database file");
  sqlite3* handle = nullptr;
  int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
  int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = handle != nullptr ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
    sqlite3_close_v2(handle);
    throw Error(rc, message);
  }
  std::unique_ptr<Database> db(new Database(handle, path));
  sqlite3_extended_result_codes(handle, 1);
  if (!key.empty()) {
    rc = sqlite3_key_v2(handle, "main", key.data(), static_cast<int>(key.size()));
    if (rc != SQLITE_OK) db->Fail(rc);
  }
  // The engine reads the file only on first use: read the schema now, so that a
  // wrong key or a foreign file fails here and not at some later statement.
  db->Execute("SELECT count(*) FROM sqlite_master");
  if (create) {
    Statement pages = db->Prepare("PRAGMA page_count");
    bool empty = pages.Step() && pages.ColumnInt64(0) == 0;
    pages.Finalize();
    // Writing the header page makes a new file a real (encrypted) database at once.
    if (empty) db->Execute("PRAGMA user_version = 0");
  }
  return db;
}

Database::~Database() {
  // close_v2 defers the close until forgotten statements are finalised, so a
  // leak of a statement never keeps the handle half open.
  sqlite3_close_v2(db_);
}

void Database::Fail(int rc) const {
  int code = sqlite3_extended_errcode(db_);
  if ((code & 0xFF) != (rc & 0xFF)) code = rc;
  throw Error(code, sqlite3_errmsg(db_));
}

void Database::Execute(std::string_view sql) {
  const char* rest = sql.data() != nullptr ? sql.data() : "";
  const char* end = rest + sql.size();
  while (rest < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db_, rest, static_cast<int>(end - rest), &raw, &tail);
    if (rc != SQLITE_OK) {
      sqlite3_finalize(raw);
      Fail(rc);
    }
    if (raw == nullptr) break;  // only blanks or comments were left
    Statement statement(this, raw);
    statement.Run();
    if (tail == nullptr || tail <= rest) break;
    rest = tail;
  }
}

Statement Database::Prepare(std::string_view sql) {
  const char* text = sql.data() != nullptr ? sql.data() : "";
  const char* end = text + sql.size();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  int rc = sqlite3_prepare_v2(db_, text, static_cast<int>(sql.size()), &raw, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(raw);
    Fail(rc);
  }
  if (raw == nullptr) throw Error(SQLITE_MISUSE, "The statement text is empty");
  Statement statement(this, raw);
  if (tail != nullptr && tail < end) {
    sqlite3_stmt* next = nullptr;
    rc = sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &next, nullptr);
    sqlite3_finalize(next);
    if (rc != SQLITE_OK || next != nullptr)
      throw Error(SQLITE_MISUSE, "The statement text holds more than one statement");
  }
  return statement;
}

int64_t Database::LastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

int Database::Changes() const { return sqlite3_changes(db_); }

bool Database::InTransaction() const { return sqlite3_get_autocommit(db_) == 0; }

std::vector<std::string> Database::TableNames() {
  Statement statement = Prepare(
      "SELECT name FROM sqlite_master WHERE type = 'table' "
      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  std::vector<std::string> names;
  while (statement.Step()) names.push_back(statement.ColumnText(0));
  return names;
}

std::vector<ColumnInfo> Database::TableColumns(const std::string& table) {
  // PRAGMA takes no parameters: the name goes in as a quoted identifier, which
  // can only ever name a table.
  if (table.empty() || table.find('\0') != std::string::npos) return {};
  Statement statement = Prepare("PRAGMA table_info(" + QuoteIdentifier(table) + ")");
  std::vector<ColumnInfo> columns;
  while (statement.Step()) {
    ColumnInfo column;
    column.name = statement.ColumnText(1);
    column.declared_type = statement.ColumnText(2);
    column.not_null = statement.ColumnInt64(3) != 0;
    column.primary_key_index = static_cast<int>(statement.ColumnInt64(5));
    columns.push_back(std::move(column));
  }
  return columns;
}

std::vector<std::string> Database::IntegrityCheck() {
  Statement statement = Prepare("PRAGMA integrity_check");
  std::vector<std::string> lines;
  while (statement.Step()) lines.push_back(statement.ColumnText(0));
  return lines;
}

void Database::Vacuum() { Execute("VACUUM"); }

// ---------------------------------------------------------------- files

void ChangeFileKey(const std::string& given_path, std::string_view old_key, std::string_view new_key) {
  // Through a link, the file it points to is replaced, not the link.
  std::string path = given_path;
  if (char* resolved = ::realpath(given_path.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  struct stat original {};
  if (::stat(path.c_str(), &original) != 0) FailOs("cannot read " + path, errno);

  // Checks the old key before anything is written.
  std::unique_ptr<Database> source = Database::Open(path, old_key, false);

  std::string temp_template = path + ".rekey-XXXXXX";
  std::vector<char> temp_name(temp_template.begin(), temp_template.end());
  temp_name.push_back('\0');
  int fd = ::mkstemp(temp_name.data());
  if (fd < 0) FailOs("cannot create a temporary file beside " + path, errno);
  ::fchmod(fd, original.st_mode & 07777);
  ::close(fd);
  std::string temp_path(temp_name.data());

  try {
    Statement attach =
        source->Prepare(std::string("ATTACH DATABASE ?1 AS ") + kExportSchema + " KEY ?2");
    attach.BindText(1, temp_path);
    // An empty text (not NULL) makes the attached file plain; NULL would give it
    // the key of the source.
    attach.BindText(2, new_key);
    attach.Run();
    attach.Finalize();

    Statement version = source->Prepare("PRAGMA main.user_version");
    int64_t user_version = version.Step() ? version.ColumnInt64(0) : 0;
    version.Finalize();

    Statement exporter = source->Prepare(std::string("SELECT sqlcipher_export('") +
                                         kExportSchema + "')");
    exporter.Run();
    exporter.Finalize();
    source->Execute(std::string("PRAGMA ") + kExportSchema +
                    ".user_version = " + IntText(user_version));
    source->Execute(std::string("DETACH DATABASE ") + kExportSchema);
    source.reset();

    // The export must read back with the new key before it replaces anything.
    std::vector<std::string> check = Database::Open(temp_path, new_key, false)->IntegrityCheck();
    if (check.size() != 1 || check[0] != "ok")
      throw Error(SQLITE_CORRUPT, "the re-written database failed its integrity check");

    SyncPath(temp_path, false);
    if (::rename(temp_path.c_str(), path.c_str()) != 0)
      FailOs("cannot replace " + path, errno);
    SyncPath(FolderOf(path), true);
  } catch (...) {
    source.reset();
    RemoveQuietly(temp_path);
    throw;
  }
}

std::string EngineVersion() { return sqlite3_libversion(); }

std::string CipherVersion() {
  try {
    std::unique_ptr<Database> db = Database::Open(":memory:", {}, true);
    Statement statement = db->Prepare("PRAGMA cipher_version");
    return statement.Step() ? statement.ColumnText(0) : std::string();
  } catch (const Error&) {
    return std::string();
  }
}

}  // namespace kuvo::sql
