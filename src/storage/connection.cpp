#include "storage/connection.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/strings.h"
#include "storage/connection_engine.h"
#include "storage/connection_options.h"
#include "storage/query.h"
#include "storage/sqlite_provider.h"

namespace kuvo {

namespace {

// SQLite's primary result code of a statement that cannot be compiled.
constexpr int kSqliteError = 1;

}  // namespace

// ---------------------------------------------------------------- engine helpers

void BindVariant(sql::Statement& statement, int index, const Variant& value, bool as_blob) {
  switch (value.VarType()) {
    case TVarType::varEmpty:
    case TVarType::varNull: statement.BindNull(index); break;
    case TVarType::varBoolean: statement.BindInt64(index, value.AsBoolean() ? 1 : 0); break;
    case TVarType::varInteger: statement.BindInt64(index, value.AsInteger()); break;
    case TVarType::varFloat: statement.BindDouble(index, value.AsFloat()); break;
    case TVarType::varCurrency: statement.BindDouble(index, value.AsCurrency()); break;
    case TVarType::varDateTime:
      statement.BindText(index, DateTimeToStorageText(value.AsDateTime()));
      break;
    case TVarType::varString:
      if (as_blob) {
        statement.BindBlob(index, value.AsString().data(), value.AsString().size());
      } else {
        statement.BindText(index, value.AsString());
      }
      break;
  }
}

void BindParams(sql::Statement& statement, const TSqlParams& params) {
  const size_t count = std::min(params.Count(), static_cast<size_t>(statement.ParameterCount()));
  for (size_t i = 0; i < count; ++i) BindVariant(statement, static_cast<int>(i) + 1, params[i]);
}

Variant ReadVariant(const sql::Statement& statement, int column) {
  switch (statement.ColumnType(column)) {
    case sql::ValueType::Integer: return Variant(statement.ColumnInt64(column));
    case sql::ValueType::Float: return Variant(statement.ColumnDouble(column));
    case sql::ValueType::Text: return Variant(statement.ColumnText(column));
    case sql::ValueType::Blob: {
      std::vector<uint8_t> bytes = statement.ColumnBlob(column);
      return Variant(std::string(bytes.begin(), bytes.end()));
    }
    case sql::ValueType::Null: break;
  }
  return Variant::Null();
}

void RaiseDatabaseError(const sql::Error& error) {
  throw EDatabaseError(error.ExtendedCode(), error.what());
}

// ---------------------------------------------------------------- connection

TDbConnection::TDbConnection() = default;

TDbConnection::~TDbConnection() {
  try {
    Disconnect();
  } catch (const std::exception& error) {
    DebugLogObject(error);
  }
  for (TDbQuery* query : queries_) query->Detach();
}

bool TDbConnection::ConnectTo(std::string_view address, int flags) {
  TDbOptions options(address);
  return ConnectTo(options, flags);
}

bool TDbConnection::ConnectTo(TDbOptions& options, int flags) {
  if (Connected()) CloseConnection();
  SetProviderData(options.GetProvider());
  provider_name_ = provider_data_->ProviderName();

  options_.clear();
  options.GetQueryList().ForEach(
      [this](const std::string& name, const std::string& value) { SetSpecificOption(name, value); });

  server_ = options.Host();
  port_ = options.Port();
  database_.clear();
  const std::string path = options.GetDatabasePath();
  if (provider_data_->UsesDatabase() || (flags & (kConnectOpen | kConnectCreate)) == 0) database_ = path;
  username_ = options.UserName();
  password_ = options.Password();
  Connect();

  if ((flags & kConnectCreate) != 0 && !SameText(database_, path)) {
    if (!DatabaseExists(path)) ExecScript(provider_data_->Statements().CreateDatabaseSQL(path));
    ChangeDatabase(path);
  }
  return true;
}

void TDbConnection::CloseConnection() {
  Disconnect();
  ClearTableNames();
}

std::string TDbConnection::SpecificOption(std::string_view name) const {
  for (const auto& option : options_)
    if (SameText(option.first, name)) return option.second;
  return std::string();
}

bool TDbConnection::SetSpecificOption(std::string_view name, std::string_view value) {
  if (provider_data_ == nullptr || !provider_data_->AcceptsOption(name)) return false;
  for (auto& option : options_) {
    if (SameText(option.first, name)) {
      option.second = value;
      return true;
    }
  }
  options_.emplace_back(std::string(name), std::string(value));
  return true;
}

void TDbConnection::Connect() {
  if (Connected()) return;
  if (!SameText(provider_name_, TSQLiteData::kProviderName))
    throw EInvalidOperation("Unknown provider name: " + provider_name_);
  const std::string key = SpecificOption(TSQLiteData::kEncryptionKey);
  const bool create = StrToBoolDefault(SpecificOption(TSQLiteData::kForceCreateDatabase), false);
  const std::string path = ToNativePath(database_);
  engine_ = EngineCall([&] { return sql::Database::Open(path, key, create); });
}

void TDbConnection::Disconnect() {
  if (!Connected()) return;
  // Open queries write their pending rows first, while the file is still open.
  std::exception_ptr first_error;
  const std::set<TDbQuery*> queries = queries_;
  for (TDbQuery* query : queries) {
    try {
      query->Close();
    } catch (...) {
      if (!first_error) first_error = std::current_exception();
    }
  }
  engine_.reset();
  if (first_error) std::rethrow_exception(first_error);
}

void TDbConnection::SetProviderData(std::string_view provider_name) {
  provider_data_.reset();
  provider_data_ = CreateProviderData(provider_name, this);
}

TDbProviderData& TDbConnection::GetProviderData() {
  if (provider_data_ == nullptr)
    throw Exception("Invalid Provider Data Query. Please connect before quering data.");
  return *provider_data_;
}

void TDbConnection::ChangeDatabase(std::string_view name) {
  ClearTableNames();
  if (database_ == name) return;
  const bool reopen = Connected();
  if (reopen) Disconnect();
  database_ = std::string(name);
  if (reopen) Connect();
}

bool TDbConnection::DatabaseExists(std::string_view name) {
  if (!GetProviderData().ServerEnabled()) return FileExistsLong(name);
  for (const std::string& database : GetDatabaseNames())
    if (SameText(database, name)) return true;
  return false;
}

const std::vector<std::string>& TDbConnection::GetDatabaseNames() {
  if (database_names_.empty() && provider_data_ != nullptr && provider_data_->ServerEnabled())
    database_names_ = provider_data_->Servers().GetDatabases(server_);
  return database_names_;
}

const std::vector<std::string>& TDbConnection::GetTableNames() {
  if (table_names_.empty()) {
    sql::Database& engine = Engine();
    table_names_ = EngineCall([&] { return engine.TableNames(); });
  }
  return table_names_;
}

bool TDbConnection::TableExists(std::string_view name) {
  for (const std::string& table : GetTableNames())
    if (SameText(table, name)) return true;
  return false;
}

bool TDbConnection::ColumnsExist(std::string_view table, std::string_view columns) {
  sql::Database& engine = Engine();
  try {
    sql::Statement statement =
        engine.Prepare("SELECT " + std::string(columns) + " FROM " + std::string(table) + " WHERE (1=0)");
    statement.Run();
    return true;
  } catch (const sql::Error& error) {
    // Only the engine's own answer that a name is unknown means "missing"; a
    // locked, damaged or unreadable database must not look like a missing
    // column (an upgrade would then try to add it).
    const std::string_view message = error.what();
    if (error.Code() == kSqliteError &&
        (message.starts_with("no such column") || message.starts_with("no such table")))
      return false;
    RaiseDatabaseError(error);
  }
}

void TDbConnection::ExecScript(std::string_view script, const TSqlParams& params) {
  size_t start = 0;
  while (start < script.size()) {
    size_t end = script.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = script.size();
    std::string_view line = script.substr(start, end - start);
    if (!IsBlank(line)) ExecuteSQL(line, params);
    start = end + 1;
  }
}

void TDbConnection::ExecuteSQL(std::string_view sql, const TSqlParams& params) {
  sql::Database& engine = Engine();
  EngineCall([&] {
    if (params.Empty()) {
      engine.Execute(sql);
      return;
    }
    sql::Statement statement = engine.Prepare(sql);
    BindParams(statement, params);
    statement.Run();
  });
}

Variant TDbConnection::ExecuteScalar(std::string_view sql, const TSqlParams& params) {
  std::unique_ptr<TDbQuery> query = CreateQuery(*this);
  query->SetSQL(std::string(sql));
  query->SetParams(params);
  query->Open();
  Variant value;
  if (query->FieldCount() > 0)
    value = query->RecordCount() > 0 ? query->Fields(0).AsVariant() : Variant::Null();
  query->Close();
  return value;
}

int32_t TDbConnection::ExecuteScalarInt(std::string_view sql, const TSqlParams& params) {
  const Variant value = ExecuteScalar(sql, params);
  if (value.VarType() == TVarType::varBoolean) return value.AsBoolean() ? 1 : 0;
  if (value.VarType() != TVarType::varInteger) return 0;
  const int64_t number = value.AsInteger();
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
    return 0;
  return static_cast<int32_t>(number);
}

void TDbConnection::StartTransaction() { ExecuteSQL("BEGIN"); }

void TDbConnection::Commit() { ExecuteSQL("COMMIT"); }

void TDbConnection::Rollback() { ExecuteSQL("ROLLBACK"); }

bool TDbConnection::InTransaction() const { return engine_ != nullptr && engine_->InTransaction(); }

sql::Database& TDbConnection::Engine() const {
  if (engine_ == nullptr) throw EDatabaseError(0, "The database connection is not open");
  return *engine_;
}

}  // namespace kuvo
