#include "storage/sqlite_store.h"

#include <unistd.h>

#include <limits>
#include <mutex>
#include <set>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/query.h"
#include "storage/sqlite_file_utils.h"
#include "storage/sqlite_provider.h"
#include "storage/sqlite_structure.h"

namespace kuvo {

namespace {

// A database of this version or below has no xTransaction table to record in.
constexpr int32_t kLastVersionWithoutTransactionTable = 5044;

constexpr std::string_view kUnEncryptedOption = "UnEncrypted";
constexpr std::string_view kProviderOption = "Provider";

// The dialect of every statement the store writes.
const TAnsiSQLStatements& Dialect() {
  static const TSQLiteStatements dialect;
  return dialect;
}

// The temporary database files of this process, deleted when it ends.
class TTempStoreFiles {
 public:
  ~TTempStoreFiles() {
    for (const std::string& file : files_) {
      try {
        DeleteFileIfExists(file);
      } catch (const std::exception& error) {
        DebugLogObject(error);
      }
    }
  }

  // A new, not yet existing file name in the temporary data folder.
  std::string NewFileName() {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string folder = GetSpecialFolder(sfTempData);
    ForceDirectoriesLong(folder);
    std::string name;
    do {
      name = CombinePath(folder,
                         "temp" + IntToText(::getpid()) + "_" + IntToText(++counter_) + kKuvoDBExtension);
    } while (FileExistsLong(name));
    files_.insert(name);
    return name;
  }

 private:
  std::mutex mutex_;
  int64_t counter_ = 0;
  std::set<std::string> files_;
};

TTempStoreFiles& TempStoreFiles() {
  static TTempStoreFiles files;
  return files;
}

std::string StoreUrlOf(std::string_view url) {
  if (SameText(url, kTempStoreUrl)) return BuildSqliteStoreUrl(TempStoreFiles().NewFileName());
  return std::string(url);
}

void LogAndDrop(const std::exception& error) { DebugLogObject(error); }

}  // namespace

std::string BuildSqliteStoreUrl(std::string_view file_name) {
  TDbOptions options;
  options.SetScheme(kStoreUrlScheme);
  options.SetDatabaseName(file_name);
  options.GetQueryList().SetValue(kProviderOption, kKuvoDBProviderName);
  return options.ToString();
}

TServiceSlot<ISchemaUpgrade>& GetSchemaUpgradeSlot() {
  static TServiceSlot<ISchemaUpgrade> slot;
  return slot;
}

// ---------------------------------------------------------------- construction

TSqLiteDatabaseInfo::TSqLiteDatabaseInfo(std::string_view url) : TDatabaseInfoBase(StoreUrlOf(url)) {}

TSqLiteDatabaseInfo::~TSqLiteDatabaseInfo() {
  // Shared datasets go first: their queries must not outlive the connection.
  data_set_cache_.reset();
  if (connection_ == nullptr) return;
  try {
    connection_->CloseConnection();
  } catch (const std::exception& error) {
    LogAndDrop(error);
  }
}

std::unique_ptr<TDatabaseInfoBase> TSqLiteDatabaseInfo::CreateFromUrl(std::string_view url) {
  return std::make_unique<TSqLiteDatabaseInfo>(url);
}

// ---------------------------------------------------------------- description

std::string TSqLiteDatabaseInfo::GetShortName() { return GetFileNameWithoutExt(GetFileName()); }

std::unique_ptr<TDatabaseInfoBase> TSqLiteDatabaseInfo::Clone() {
  auto clone = std::make_unique<TSqLiteDatabaseInfo>(GetOptions().GetText());
  clone->ShareDatabaseHandle(*this);
  return clone;
}

std::string TSqLiteDatabaseInfo::GetFileName() const { return GetOptions().GetDatabasePath(); }

// ---------------------------------------------------------------- tables and datasets

std::string TSqLiteDatabaseInfo::GetTableName(TKuvoDBTables table) { return GetDBTableName(table); }

std::string TSqLiteDatabaseInfo::GetHistoryTableName(TKuvoDBTables table) {
  return GetTableName(table) + "_history";
}

std::vector<std::string> TSqLiteDatabaseInfo::GetTableNames() { return GetConnection().GetTableNames(); }

IDataSetStructurePtr TSqLiteDatabaseInfo::GetStructure() {
  if (structure_ == nullptr) structure_ = std::make_shared<TSqLiteDatabaseStructure>();
  return structure_;
}

const TSqLiteDatabaseStructure& TSqLiteDatabaseInfo::GetSqliteStructure() {
  GetStructure();
  return *structure_;
}

bool TSqLiteDatabaseInfo::TableExists(std::string_view table_name) {
  return GetConnection().TableExists(table_name);
}

IDataSetPtr TSqLiteDatabaseInfo::OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                                  IDataFieldOrderPtr order) {
  if (!HasTable(table)) return nullptr;
  return OpenOrderedDataSet(GetTableName(table), std::move(constraint), std::move(order));
}

IDataSetPtr TSqLiteDatabaseInfo::OpenOrderedDataSet(std::string_view table_name,
                                                    IDataFieldConstraintPtr constraint,
                                                    IDataFieldOrderPtr order) {
  return CreateDataSet(table_name, std::move(constraint), std::move(order), {});
}

std::string TSqLiteDatabaseInfo::ConditionText(const IDataFieldConstraint* constraint,
                                               const IDataFieldList& fields, TSqlParams& params) {
  if (constraint == nullptr) return std::string();
  return constraint->ToSQL(*GetStructure(), fields, params);
}

std::string TSqLiteDatabaseInfo::OrderText(const IDataFieldOrder* order, const IDataFieldList& fields) {
  if (order == nullptr) return std::string();
  return order->ToSQL(*GetStructure(), fields);
}

std::unique_ptr<TDbQuery> TSqLiteDatabaseInfo::BuildSelectQuery(std::string_view table_name,
                                                                const IDataFieldList& fields,
                                                                const IDataFieldConstraint* constraint,
                                                                std::string_view order_text,
                                                                const std::vector<int32_t>& field_ids) {
  std::unique_ptr<TDbQuery> query = CreateQuery(GetConnection());
  TSqlParams params;
  const std::string condition = ConditionText(constraint, fields, params);
  std::string columns;
  for (int32_t field_id : field_ids) {
    if (!columns.empty()) columns += ",";
    columns += GetFieldSQLName(*GetStructure(), fields, field_id);
  }
  if (columns.empty()) columns = " * ";
  query->SetSQL(Dialect().SelectColumnsSQL(table_name, columns, condition, order_text));
  query->SetParams(std::move(params));
  return query;
}

IDataSetPtr TSqLiteDatabaseInfo::CreateDataSet(std::string_view table_name,
                                               IDataFieldConstraintPtr constraint, IDataFieldOrderPtr order,
                                               const std::vector<int32_t>& field_ids) {
  const bool shared = data_set_cache_ != nullptr && constraint == nullptr && order == nullptr;
  if (shared) {
    auto cached = data_set_cache_->find(LowerCaseStr(table_name));
    if (cached != data_set_cache_->end()) return cached->second;
  }
  if (!TableExists(table_name)) return nullptr;
  IDataSetStructurePtr structure = GetStructure();
  const IDataFieldList& fields = structure->GetFieldList(table_name);
  std::unique_ptr<TDbQuery> query =
      BuildSelectQuery(table_name, fields, constraint.get(), OrderText(order.get(), fields), field_ids);
  auto data_set =
      std::make_shared<TOwnedDatasetWrapper>(std::move(query), structure, std::string(table_name));
  if (shared) {
    (*data_set_cache_)[LowerCaseStr(table_name)] = data_set;
    data_set->Open();
  }
  return data_set;
}

std::optional<int32_t> TSqLiteDatabaseInfo::GetHighestKey(TKuvoDBTables table, bool from_history) {
  const std::string key_column = GetPrimaryKeyColumn(table);
  TStoreConnection level(*this, TStoreConnection::kRequired);
  if (!HasTable(table)) return std::nullopt;
  const std::string table_name = from_history ? GetHistoryTableName(table) : GetTableName(table);
  if (from_history && !TableExists(table_name)) return std::nullopt;
  // Names from the declared schema only; an empty table gives NULL, read as 0.
  return GetConnection().ExecuteScalarInt(Dialect().MaxSQL(table_name, key_column, ""));
}

IDataSetPtr TSqLiteDatabaseInfo::OpenHistoryTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                                  IDataFieldOrderPtr order) {
  return CreateHistoryDataSet(table, std::move(constraint), std::move(order), {});
}

IDataSetPtr TSqLiteDatabaseInfo::CreateHistoryDataSet(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                                      IDataFieldOrderPtr order,
                                                      const std::vector<int32_t>& field_ids) {
  const std::string table_name = GetTableName(table);
  // The history columns (action, transaction, date, row number) can be read,
  // selected, constrained and ordered by like the table's own.
  std::shared_ptr<const IDataFieldList> fields = GetStructure()->GetFieldListWithHistory(table_name);
  // Oldest first unless the caller orders otherwise.
  const std::string order_text =
      order == nullptr ? std::string("history_id") : OrderText(order.get(), *fields);
  std::unique_ptr<TDbQuery> query =
      BuildSelectQuery(GetHistoryTableName(table), *fields, constraint.get(), order_text, field_ids);
  return std::make_shared<TOwnedDatasetWrapper>(std::move(query), fields, table_name);
}

IDataSetPtr TSqLiteDatabaseInfo::OpenPagedDataSet(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                                  int32_t limit) {
  const std::string table_name = GetTableName(table);
  std::shared_ptr<const IDataFieldList> fields = TableFieldList(GetStructure(), table_name);
  std::unique_ptr<TDbQuery> query = CreateQuery(GetConnection());
  TSqlParams params;
  const std::string condition = ConditionText(constraint.get(), *fields, params);
  std::string sql = Dialect().SelectSQL(table_name, condition, "");
  if (limit > 0) sql += " LIMIT " + IntToText(limit);
  query->SetSQL(std::move(sql));
  query->SetParams(std::move(params));
  return std::make_shared<TOwnedDatasetWrapper>(std::move(query), fields, table_name);
}

void TSqLiteDatabaseInfo::BeginDataSetCache() {
  TDatabaseInfoBase::BeginDataSetCache();
  if (data_set_cache_ == nullptr) data_set_cache_ = std::make_unique<std::map<std::string, IDataSetPtr>>();
}

void TSqLiteDatabaseInfo::EndDataSetCache() {
  if (data_set_cache_ == nullptr) return;
  TDatabaseInfoBase::EndDataSetCache();
  std::unique_ptr<std::map<std::string, IDataSetPtr>> cache = std::move(data_set_cache_);
  for (auto& [name, data_set] : *cache) data_set->Close();
}

void TSqLiteDatabaseInfo::ForgetCachedDataSet(std::string_view table_name) {
  if (data_set_cache_ == nullptr) return;
  auto cached = data_set_cache_->find(LowerCaseStr(table_name));
  if (cached == data_set_cache_->end()) return;
  IDataSetPtr data_set = cached->second;
  data_set_cache_->erase(cached);
  data_set->Close();
}

// ---------------------------------------------------------------- rows

bool TSqLiteDatabaseInfo::TableHasColumn(std::string_view table_name, std::string_view column_name) {
  const IDataFieldList& fields = GetStructure()->GetFieldList(table_name);
  for (auto fields_enum = fields.GetEnumerator(); fields_enum->MoveNext();)
    if (SameText(fields_enum->GetCurrent()->GetName(), column_name)) return true;
  return false;
}

void TSqLiteDatabaseInfo::DeleteRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint) {
  const std::string table_name = GetTableName(table);
  TSqlParams params;
  const std::string condition =
      ConditionText(constraint.get(), GetStructure()->GetFieldList(table_name), params);
  GetConnection().ExecScript(Dialect().DeleteSQL(table_name, condition), params);
  ForgetCachedDataSet(table_name);
}

void TSqLiteDatabaseInfo::SetObjectState(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                         IDataFieldConstraintPtr history_constraint) {
  const std::string table_name = GetTableName(table);
  TSqlParams params;
  std::string condition = ConditionText(constraint.get(), GetStructure()->GetFieldList(table_name), params);
  if (history_constraint == nullptr && TableHasColumn(table_name, "xObjectState")) {
    // Without a row constraint every row is marked (no empty WHERE).
    std::string sql = "update " + table_name + " set xObjectState = 0";
    if (!condition.empty()) sql += " where " + condition;
    GetConnection().ExecScript(sql + "; ", params);
  }
  if (history_constraint != nullptr) {
    params = TSqlParams();
    condition = history_constraint->ToSQL(*GetStructure(),
                                          *GetStructure()->GetFieldListWithHistory(table_name), params);
  }
  GetConnection().ExecScript(Dialect().DeleteSQL(GetHistoryTableName(table), condition), params);
}

int32_t TSqLiteDatabaseInfo::CountRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                       bool from_history) {
  return CountDistinctValues(table, "", std::move(constraint), from_history);
}

int32_t TSqLiteDatabaseInfo::CountDistinctValues(TKuvoDBTables table, std::string_view column_name,
                                                 IDataFieldConstraintPtr constraint, bool from_history) {
  if (!HasTable(table)) return 0;
  const std::string table_name = GetTableName(table);
  const std::string target = from_history ? GetHistoryTableName(table) : table_name;
  if (from_history && !TableExists(target)) return 0;
  TSqlParams params;
  const std::string condition =
      from_history ? ConditionText(constraint.get(), *GetStructure()->GetFieldListWithHistory(table_name), params)
                   : ConditionText(constraint.get(), GetStructure()->GetFieldList(table_name), params);
  const std::string sql = column_name.empty() ? Dialect().CountSQL(target, condition)
                                              : Dialect().CountDistinctSQL(target, column_name, condition);
  return GetConnection().ExecuteScalarInt(sql, params);
}

// ---------------------------------------------------------------- the database

bool TSqLiteDatabaseInfo::DatabaseExists() { return FileExistsLong(GetFileName()); }

void TSqLiteDatabaseInfo::DeleteDatabase() { DeleteFileIfExists(GetFileName()); }

bool TSqLiteDatabaseInfo::IsReadOnly() {
  const std::string file_name = GetFileName();
  return IsFileReadOnly(file_name) || IsDirectoryReadOnly(GetFileDir(file_name));
}

bool TSqLiteDatabaseInfo::IsValidDatabase() {
  try {
    TStoreConnection connection(*this);
    return connection.Connected() && HasTable(TKuvoDBTables::zdbtSystemData);
  } catch (const std::exception& error) {
    LogAndDrop(error);
    return false;
  }
}

void TSqLiteDatabaseInfo::CreateDatabase() {
  const std::string file_name = GetFileName();
  const bool existed = FileExistsLong(file_name);
  CreateEmptySqliteDatabase(file_name);
  try {
    TStoreConnection connection(*this);
    if (!connection.Connected()) return;
    TDbConnection& db = GetConnection();
    // One database transaction: a failure leaves no half-made structure.
    db.StartTransaction();
    try {
      db.ExecScript(GetSqliteStructure().CreateTablesScript(Dialect()));
      db.ClearTableNames();
      SetVersion(kCurrentDatabaseVersion);
      SaveDatabaseInfo();
      CreateHistoryTables();
      db.Commit();
    } catch (...) {
      try {
        if (db.InTransaction()) db.Rollback();
      } catch (const std::exception& error) {
        LogAndDrop(error);
      }
      throw;
    }
  } catch (...) {
    // Only a file made by this call is removed; an existing one is left alone.
    if (!existed) {
      try {
        DeleteFileIfExists(file_name);
      } catch (const std::exception& error) {
        LogAndDrop(error);
      }
    }
    throw;
  }
}

bool TSqLiteDatabaseInfo::RenameDatabase(std::string_view new_name) {
  if (open_count_ > 0) throw Exception("Database-Rename is not possible on an opened database!");
  if (!DatabaseExists()) return false;
  const std::string file_name = GetFileName();
  const std::string new_path =
      CombinePath(GetFileDir(file_name),
                  EnsureFileExt(ReplaceInvalidFileNameChars(new_name, U'_'), GetFileExt(file_name)));
  if (FileExistsLong(new_path)) return false;
  RenameFileLong(file_name, new_path);
  GetOptions().SetDatabaseName(new_path);
  return true;
}

bool TSqLiteDatabaseInfo::NeedsStructureUpdate() {
  const int32_t version = GetVersion();
  return version >= kOldestUpdatableVersion && version <= kNewestOutdatedVersion && !IsLinkedToServer();
}

void TSqLiteDatabaseInfo::UpdateStructure() {
  if (!IsConnected()) throw EDatabaseSchemaException("Database must be open to perform structure update");
  if (!NeedsStructureUpdate()) return;
  try {
    ISchemaUpgrade* upgrade = GetSchemaUpgradeSlot().Get();
    if (upgrade == nullptr) throw EDatabaseSchemaException("No schema upgrade is installed");
    TStoreTransaction transaction(*this, "UpdateDatabase");
    DropHistoryTriggers();
    const int32_t version = upgrade->ApplyUpdates(GetSqliteStructure(), GetConnection(), GetVersion());
    GetConnection().ClearTableNames();
    SetVersion(version);
    SaveDatabaseInfo();
    MigratePMPartIds();
    CreateHistoryTriggers();
    transaction.Commit();
  } catch (const std::exception& error) {
    throw EDatabaseSchemaException("Update of Datatabase failed for version " + IntToText(GetVersion()) +
                                   " :" + error.what());
  }
}

void TSqLiteDatabaseInfo::ApplyDatabaseHotfixes() {
  ISchemaUpgrade* upgrade = GetSchemaUpgradeSlot().Get();
  if (upgrade == nullptr) return;
  if (!TSqLiteDatabaseStructure::HotfixesPending(GetConnection(), GetVersion(),
                                                 [this] { return GetServicePackNumber(); }) ||
      !CreateSafetyBackup(true, "")) {
    return;
  }
  // The triggers go and come back inside the transaction: a failure rolls
  // back the repairs and brings the triggers back with them.
  TStoreTransaction transaction(*this, "ApplyDatabaseHotfixes");
  DropHistoryTriggers();
  upgrade->ApplyDatabaseHotFixes(GetSqliteStructure(), GetConnection(), GetVersion());
  CreateHistoryTriggers();
  transaction.Commit();
}

bool TSqLiteDatabaseInfo::IsPMPartIdMigrationDone() {
  IDataSetPtr data_set =
      OpenTable(TKuvoDBTables::zdbtSystemData,
                CreateEqualsConstraint(fid::xSysData_xID, Variant(kPMPartIdMigrationRowId)));
  if (data_set == nullptr) return false;
  data_set->Open();
  const bool done = data_set->RecordCount() >= 1;
  data_set->Close();
  return done;
}

void TSqLiteDatabaseInfo::RenumberColumn(TKuvoDBTables table, int32_t field_id, int32_t first) {
  IDataSetPtr data_set = OpenTable(table, nullptr);
  if (data_set == nullptr) return;
  data_set->Open();
  try {
    int32_t number = first;
    for (data_set->First(); !data_set->Eof(); data_set->Next()) {
      data_set->Edit();
      data_set->SetAsInteger(field_id, number++);
      data_set->Post();
    }
  } catch (...) {
    data_set->Cancel();
    data_set->Close();
    throw;
  }
  data_set->Close();
}

void TSqLiteDatabaseInfo::MarkPMPartIdMigrationDone() {
  IDataSetPtr data_set = OpenEmptyTable(TKuvoDBTables::zdbtSystemData);
  if (data_set == nullptr) return;
  data_set->Open();
  try {
    data_set->Append();
    data_set->SetAsInteger(fid::xSysData_xID, kPMPartIdMigrationRowId);
    data_set->SetAsInteger(fid::xSysData_xIntData, 1);
    data_set->SetAsString(fid::xSysData_xStringData, " PMParts migrated to sequenced ID");
    data_set->Post();
  } catch (...) {
    data_set->Cancel();
    data_set->Close();
    throw;
  }
  data_set->Close();
}

void TSqLiteDatabaseInfo::MigratePMPartIds() {
  if (IsPMPartIdMigrationDone()) return;
  const int32_t first = CountRows(TKuvoDBTables::zdbtPMPart, nullptr, false) + 1;
  RenumberColumn(TKuvoDBTables::zdbtProductModel, fid::xProdmod_xNextSubpartID, first);
  SetObjectState(
      TKuvoDBTables::zdbtProductModel,
      CreateGreaterOrEqualConstraint(fid::xProdmod_xID, Variant(std::numeric_limits<int32_t>::min())),
      nullptr);
  for (TKuvoDBTables table : {TKuvoDBTables::zdbtPMLubMap, TKuvoDBTables::zdbtPMPart,
                              TKuvoDBTables::zdbtPMRelation, TKuvoDBTables::zdbtPMRelPart})
    SetObjectState(table, nullptr, nullptr);
  MarkPMPartIdMigrationDone();
}

void TSqLiteDatabaseInfo::CreateHistoryTables() {
  TDatabaseInfoBase::CreateHistoryTables();
  GetConnection().ExecScript(GetSqliteStructure().CreateHistoryScript(Dialect()));
  GetConnection().ClearTableNames();
}

void TSqLiteDatabaseInfo::DropHistoryTables() {
  TDatabaseInfoBase::DropHistoryTables();
  GetConnection().ExecScript(GetSqliteStructure().DropHistoryScript());
  GetConnection().ClearTableNames();
}

void TSqLiteDatabaseInfo::CreateHistoryTriggers() {
  TDatabaseInfoBase::CreateHistoryTriggers();
  GetConnection().ExecScript(GetSqliteStructure().CreateAllHistoryTriggersScript());
}

void TSqLiteDatabaseInfo::DropHistoryTriggers() {
  TDatabaseInfoBase::DropHistoryTriggers();
  GetConnection().ExecScript(GetSqliteStructure().DropAllHistoryTriggersScript());
}

void TSqLiteDatabaseInfo::DeleteOrphanedAllocationRows() {
  GetConnection().ExecScript(TSqLiteDatabaseStructure::DeleteOrphanExtendedAllocationRows());
}

void TSqLiteDatabaseInfo::Compress() {
  if (InTransaction()) return;
  TStoreConnection connection(*this);
  CompressDatabase(GetConnection());
}

bool TSqLiteDatabaseInfo::CheckIntegrity(std::vector<std::string>& lines) {
  TStoreConnection connection(*this);
  return CheckDatabaseIntegrity(GetConnection(), lines);
}

// ---------------------------------------------------------------- connecting

bool TSqLiteDatabaseInfo::TryConnect() {
  const std::string file_name = GetFileName();
  if (!FileExistsLong(file_name)) return false;
  if (open_count_ >= 1) {
    ++open_count_;
    return true;
  }
  if (!IsSqliteDriverLoaded()) throw EDatabaseDriverException("Database driver not installed");
  if (!IsSqliteEncryptionAvailable())
    throw EDatabaseDriverException("Database driver missing encryption support");
  TDatabaseInfoBase::TryConnect();
  try {
    TDbOptions options(GetOptions().GetText());
    options.SetProvider(TSQLiteData::kProviderName);
    TUriQueryList& query = options.GetQueryList();
    if (IsPlainSqliteFile(file_name)) {
      if (!query.GetBool(kUnEncryptedOption, false))
        throw EInvalidDatabaseException(
            ExpandAppPlaceholders("Database file is not a valid {app.productname} Database."));
      // A plain file opens only without a key.
      query.SetValue(TSQLiteData::kEncryptionKey, "");
    } else {
      query.Add(TSQLiteData::kEncryptionKey, GetStoreKey());
    }
    query.Add(TSQLiteData::kUseUnicode, "True");
    TDbConnection& connection = GetConnection();
    connection.ConnectTo(options, kConnectOpen);
    connection.ExecScript("PRAGMA synchronous=OFF");
  } catch (const std::exception& error) {
    // Engine and file messages never hold the key.
    DebugLogObject(error);
    TDatabaseInfoBase::Disconnect();
    try {
      if (connection_ != nullptr) connection_->CloseConnection();
    } catch (const std::exception& close_error) {
      LogAndDrop(close_error);
    }
    if (dynamic_cast<const EDatabaseException*>(&error) != nullptr) throw;
    return false;
  }
  ++open_count_;
  try {
    LoadDatabaseInfo();
  } catch (...) {
    // The caller sees no level to end.
    Disconnect();
    throw;
  }
  return true;
}

void TSqLiteDatabaseInfo::Disconnect() {
  if (open_count_ <= 0) return;
  if (--open_count_ > 0) return;
  try {
    if (!IsReadOnly()) DeleteOrphanedAllocationRows();
  } catch (const std::exception& error) {
    LogAndDrop(error);
  }
  TDatabaseInfoBase::Disconnect();
  // Closing the file ends any transaction left open: it is rolled back.
  transaction_depth_ = 0;
  try {
    if (connection_ != nullptr) connection_->CloseConnection();
  } catch (const std::exception& error) {
    LogAndDrop(error);
  }
}

// ---------------------------------------------------------------- store transactions

void TSqLiteDatabaseInfo::StartTransaction(std::string_view name) {
  if (transaction_depth_ < 0) transaction_depth_ = 0;
  if (transaction_depth_ == 0) {
    if (GetVersion() > kLastVersionWithoutTransactionTable) {
      // Recording is bookkeeping: it never stops the transaction.
      try {
        DebugLog("+++ Start transaction: " + std::string(name), true);
        TSqlParams params;
        const std::string sql = TSqLiteDatabaseStructure::RecordTransactionSQL(name, params);
        GetConnection().ExecuteSQL(sql, params);
      } catch (const std::exception& error) {
        LogAndDrop(error);
      }
    }
    TDatabaseInfoBase::StartTransaction(name);
    GetConnection().StartTransaction();
  }
  ++transaction_depth_;
}

void TSqLiteDatabaseInfo::CommitTransaction() {
  --transaction_depth_;
  if (transaction_depth_ <= 0 && connection_ != nullptr && connection_->InTransaction()) {
    DebugLog("+++ End transaction ", true);
    connection_->Commit();
  }
}

void TSqLiteDatabaseInfo::RollbackTransaction() {
  --transaction_depth_;
  if (transaction_depth_ <= 0) ++rollback_count_;
  if (transaction_depth_ <= 0 && connection_ != nullptr && connection_->InTransaction()) {
    connection_->Rollback();
    DebugLog("+++ Rollback transaction ", true);
  }
}

TDbConnection& TSqLiteDatabaseInfo::GetConnection() {
  if (connection_ == nullptr) connection_ = std::make_unique<TDbConnection>();
  return *connection_;
}

}  // namespace kuvo
