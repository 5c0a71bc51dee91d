// The connection through which all SQL of the system runs.
//
// A connection is opened from a database address (connection_options.h):
// ConnectTo takes the provider from the address, makes the provider's data
// (capabilities, dialect, server lister; provider.h), takes the address's
// query pairs as driver options (skipping those the driver does not accept),
// and connects. The SQLite driver opens the database file with the
// "EncryptionKey" option as key and creates a missing file only with
// "ForceCreateDatabase" set to true.
//
// Besides queries (query.h) it runs scripts (one statement per line), single
// statements and scalar queries, each with optional bound values, keeps the
// table names of the database (filled on first use, forgotten when the
// connection closes or the database changes) and runs transactions.
//
// Errors: failures of the database engine raise EDatabaseError with the
// engine's message and result code; they never hold a key or a bound value.
//
// Ownership and threads: the connection owns its provider data and its name
// lists; queries are bound to it and must be freed before it (a query left
// over is detached). A connection and its queries are used by one thread at a
// time.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
#include "storage/provider.h"
#include "storage/sql_params.h"
#include "storage/variant.h"

namespace kuvo {

namespace sql {
class Database;
}

class TDbOptions;
class TDbQuery;

// A failure of the database engine (or of the driver layer on top of it):
// the engine's message and its result code (SQLite's SQLITE_* values; 0 for
// failures of the driver layer itself).
class EDatabaseError : public Exception {
 public:
  EDatabaseError(int error_code, std::string message)
      : Exception(std::move(message)), error_code_(error_code) {}
  int ErrorCode() const noexcept { return error_code_; }

 private:
  int error_code_;
};

// Connect flags of ConnectTo.
constexpr int kConnectOpen = 1;    // open an existing database
constexpr int kConnectCreate = 4;  // the database is to be created

class TDbConnection {
 public:
  // Without provider data; the driver never asks for a login.
  TDbConnection();
  // Closes the database; queries still bound to it are detached.
  ~TDbConnection();
  TDbConnection(const TDbConnection&) = delete;
  TDbConnection& operator=(const TDbConnection&) = delete;

  // ---- Connecting ----

  // Connects as the address text says (see the top of the file); true.
  // Raises EInvalidOperation "Unknown provider name: %s" for a provider that is
  // not registered, and the driver's error when the database cannot be opened
  // (missing file without ForceCreateDatabase, wrong key, no database).
  bool ConnectTo(std::string_view address, int flags);
  // The same with an address already parsed (keys never pass through text).
  bool ConnectTo(TDbOptions& options, int flags);
  // Disconnects (closing the open queries first) and forgets the table names.
  void CloseConnection();

  // The driver-level parts, as ConnectTo sets them.
  const std::string& ProviderName() const { return provider_name_; }
  void SetProviderName(std::string name) { provider_name_ = std::move(name); }
  const std::string& Server() const { return server_; }
  void SetServer(std::string server) { server_ = std::move(server); }
  int32_t Port() const { return port_; }
  void SetPort(int32_t port) { port_ = port; }
  const std::string& Username() const { return username_; }
  void SetUsername(std::string name) { username_ = std::move(name); }
  void SetPassword(std::string password) { password_ = std::move(password); }
  // The database (for SQLite the native file path).
  const std::string& Database() const { return database_; }
  void SetDatabase(std::string database) { database_ = std::move(database); }
  // Driver options by name (without regard to case); "" when not set.
  std::string SpecificOption(std::string_view name) const;
  // False (and nothing set) for an option the provider's driver does not accept.
  bool SetSpecificOption(std::string_view name, std::string_view value);
  void ClearSpecificOptions() { options_.clear(); }

  // Opens the database named by Database with the current options.
  void Connect();
  void Disconnect();
  bool Connected() const { return engine_ != nullptr; }

  // ---- Provider data ----

  // Frees the previous provider data and makes new data for the name
  // (EInvalidOperation "Unknown provider name: %s" when not registered).
  void SetProviderData(std::string_view provider_name);
  // Raises Exception "Invalid Provider Data Query. Please connect before
  // quering data." before any provider data was made.
  TDbProviderData& GetProviderData();

  // ---- Databases and tables ----

  std::string GetDatabaseName() const { return database_; }
  // Sets the database (reopening the connection on it when connected) and
  // forgets the table names.
  void ChangeDatabase(std::string_view name);
  // Without servers (SQLite): the file exists; else the name is listed.
  bool DatabaseExists(std::string_view name);
  // Filled once from the driver when the provider has servers; SQLite: empty.
  const std::vector<std::string>& GetDatabaseNames();
  // The tables of the database, read on first use while the list is empty.
  const std::vector<std::string>& GetTableNames();
  void ClearTableNames() { table_names_.clear(); }
  // The name is among the table names (without regard to case).
  bool TableExists(std::string_view name);
  // Whether "SELECT <columns> FROM <table> WHERE (1=0)" runs: the table has
  // those columns. False only when the engine answers that the table or a
  // column does not exist; any other failure (not connected, database locked
  // or damaged) raises EDatabaseError.
  bool ColumnsExist(std::string_view table, std::string_view columns);

  // ---- Statements ----

  // Splits the text into lines (CR LF, LF or CR) and runs every non-empty line
  // as one statement, in order. Each line binds those of the values that its
  // placeholders name. The first failing line raises; later lines do not run.
  void ExecScript(std::string_view script, const TSqlParams& params = TSqlParams());
  // Runs one statement with the values bound to its placeholders.
  void ExecuteSQL(std::string_view sql, const TSqlParams& params = TSqlParams());
  // The first column of the first row: Empty when the result has no columns,
  // Null when it has no row.
  Variant ExecuteScalar(std::string_view sql, const TSqlParams& params = TSqlParams());
  // ExecuteScalar as a 32-bit integer: an integer or Boolean value, else 0
  // (Empty, Null, floats, texts and integers outside 32 bits).
  int32_t ExecuteScalarInt(std::string_view sql, const TSqlParams& params = TSqlParams());

  // ---- Transactions ----

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const;

  // The open engine; EDatabaseError when not connected. For the query class
  // and the file utilities of this layer.
  sql::Database& Engine() const;

 private:
  friend class TDbQuery;
  void AddQuery(TDbQuery* query) { queries_.insert(query); }
  void RemoveQuery(TDbQuery* query) { queries_.erase(query); }

  std::unique_ptr<TDbProviderData> provider_data_;
  std::vector<std::string> database_names_;
  std::vector<std::string> table_names_;

  std::string provider_name_;
  std::string server_;
  int32_t port_ = 0;
  std::string username_;
  std::string password_;
  std::string database_;
  std::vector<std::pair<std::string, std::string>> options_;

  std::unique_ptr<sql::Database> engine_;
  std::set<TDbQuery*> queries_;
};

}  // namespace kuvo
