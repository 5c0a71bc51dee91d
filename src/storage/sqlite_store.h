// The store of one database kept in one encrypted SQLite file.
//
// TSqLiteDatabaseInfo is the concrete IDatabaseStore of the system. It owns
// one connection on its file, opened on the outermost TryConnect and closed by
// the matching Disconnect; builds the SQL of its datasets from the declared
// schema (constraints and orders render with bound values); creates new
// database files with their tables, history tables and indexes; runs store
// transactions; counts and deletes rows; compresses and checks the file.
//
// Keys. Every file is encrypted with the store key (sqlite_file_utils.h),
// unless the store URL carries its own "EncryptionKey". A plain SQLite file is
// refused ("Database file is not a valid <product> Database.") unless the URL
// says "UnEncrypted=True"; such a file is then opened without a key. A wrong
// key, a damaged file or any other failure to open makes TryConnect answer
// false (Connect then raises EDatabaseConnectionFailed); the key never appears
// in a message or in the debug log.
//
// Transactions nest: only the outermost StartTransaction records its name in
// xTransaction (so the history rows written meanwhile carry its number) and
// begins the database transaction; inner commits and rollbacks only count
// down, and the outermost CommitTransaction or RollbackTransaction decides for
// all levels. The xTransaction row is written before BEGIN, so it stays even
// when the transaction is rolled back.
//
// Schema upgrade and hotfixes run through a registered ISchemaUpgrade (see
// below); without one an outdated database cannot be updated and no hotfix
// runs.
//
// Threads: a store, its connection and its datasets are used by one thread at
// a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/service_slot.h"
#include "storage/database_info.h"

namespace kuvo {

class TDbConnection;
class TDbQuery;
class TSqLiteDatabaseStructure;

// The provider names of store URLs that name an SQLite store.
inline constexpr const char* kSqliteProviderName = "sqlite";
inline constexpr const char* kKuvoDBProviderName = "kuvodb_v1";
// The scheme of store URLs.
inline constexpr const char* kStoreUrlScheme = "store-sql";
// The URL text that asks for a new temporary database.
inline constexpr const char* kTempStoreUrl = "store-sql:temp";
// The schema version of a database this program creates.
inline constexpr int32_t kCurrentDatabaseVersion = 6115;
// The oldest and the newest version that UpdateStructure brings up to date.
inline constexpr int32_t kOldestUpdatableVersion = 4131;
inline constexpr int32_t kNewestOutdatedVersion = 6114;
// The xSysData row that marks the renumbering of product-model parts as done.
inline constexpr int32_t kPMPartIdMigrationRowId = 68202;

// "store-sql:" with the file as path and the query "Provider=kuvodb_v1".
std::string BuildSqliteStoreUrl(std::string_view file_name);

// The schema upgrade and the hotfix run of SQLite databases. They convert data
// with knowledge of the model, so they live above this library and register
// here. Both run inside the store's transaction on its open connection and
// raise on failure.
class ISchemaUpgrade {
 public:
  virtual ~ISchemaUpgrade() = default;
  // Brings a database of `version` up to date step by step; answers the
  // version reached.
  virtual int32_t ApplyUpdates(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                               int32_t version) = 0;
  // Applies every hotfix that is still due for a database of `version`.
  virtual void ApplyDatabaseHotFixes(const TSqLiteDatabaseStructure& structure, TDbConnection& connection,
                                     int32_t version) = 0;
  // Deletes the leaked copies of the built-in citation folders: when `force`,
  // or while that hotfix is pending. Nothing by default.
  virtual void DeleteLeakedLiteratureFolders(const TSqLiteDatabaseStructure&, TDbConnection&, int32_t, bool) {}
};

// Where the upgrade registers. Nothing is registered until the upgrade is
// linked in: UpdateStructure then fails for an outdated database and
// ApplyDatabaseHotfixes does nothing.
TServiceSlot<ISchemaUpgrade>& GetSchemaUpgradeSlot();

class TSqLiteDatabaseInfo : public TDatabaseInfoBase {
 public:
  // A store over the URL text; "store-sql:temp" (any case) makes a new
  // temporary database file, deleted when the program ends.
  explicit TSqLiteDatabaseInfo(std::string_view url);
  // Disconnects the connection when it is open.
  ~TSqLiteDatabaseInfo() override;

  // The provider registry's constructor.
  static std::unique_ptr<TDatabaseInfoBase> CreateFromUrl(std::string_view url);

  // ---- Description ----

  // The file name without folder and extension.
  std::string GetShortName() override;
  // A new store over the same URL, sharing the database handle.
  std::unique_ptr<TDatabaseInfoBase> Clone() override;
  // The database file (native path).
  std::string GetFileName() const;

  // ---- Tables and datasets ----

  std::string GetTableName(TKuvoDBTables table) override;
  std::string GetHistoryTableName(TKuvoDBTables table) override;
  std::vector<std::string> GetTableNames() override;
  // The store's TSqLiteDatabaseStructure, made on first use and kept.
  IDataSetStructurePtr GetStructure() override;
  const TSqLiteDatabaseStructure& GetSqliteStructure();
  // Without regard to case, among the tables of the open database.
  bool TableExists(std::string_view table_name) override;

  // nullptr for a table the database lacks.
  IDataSetPtr OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                               IDataFieldOrderPtr order) override;
  IDataSetPtr OpenOrderedDataSet(std::string_view table_name, IDataFieldConstraintPtr constraint,
                                 IDataFieldOrderPtr order) override;
  // nullptr for a table the database lacks. While the dataset cache is on, a
  // request without constraint and order gets the table's shared dataset
  // (opened once by the store), whatever columns it asks for.
  IDataSetPtr CreateDataSet(std::string_view table_name, IDataFieldConstraintPtr constraint,
                            IDataFieldOrderPtr order, const std::vector<int32_t>& field_ids) override;
  IDataSetPtr OpenHistoryTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint = nullptr,
                               IDataFieldOrderPtr order = nullptr) override;
  // History rows, ordered by history_id unless an order is given.
  IDataSetPtr CreateHistoryDataSet(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                   IDataFieldOrderPtr order, const std::vector<int32_t>& field_ids) override;
  IDataSetPtr OpenPagedDataSet(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                               int32_t limit) override;
  // One max() over the key column: no key is fetched but the highest.
  std::optional<int32_t> GetHighestKey(TKuvoDBTables table, bool from_history) override;
  void BeginDataSetCache() override;
  // Closes and forgets the shared datasets.
  void EndDataSetCache() override;

  // ---- Rows ----

  void DeleteRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint) override;
  void SetObjectState(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                      IDataFieldConstraintPtr history_constraint) override;
  // 0 for a table (or history table) the database lacks.
  int32_t CountRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint, bool from_history) override;
  int32_t CountDistinctValues(TKuvoDBTables table, std::string_view column_name,
                              IDataFieldConstraintPtr constraint, bool from_history) override;

  // ---- The database ----

  bool DatabaseExists() override;
  void DeleteDatabase() override;
  // The file, or failing that its folder, cannot be written.
  bool IsReadOnly() override;
  // Connects and looks for xSysData; any failure answers false.
  bool IsValidDatabase() override;
  // Makes a new encrypted file with every declared table, the history tables,
  // xTransaction and the indexes (no triggers yet), at version 6115. The
  // structure is made in one database transaction; when it fails, a file
  // this call created is removed again and the error passes on.
  void CreateDatabase() override;
  // Raises Exception "Database-Rename is not possible on an opened
  // database!" while open; false when the database does not exist or the new
  // name is taken. Characters not allowed in file names become "_".
  bool RenameDatabase(std::string_view new_name) override;
  // Versions 4131 to 6114 of a database not linked to a server.
  bool NeedsStructureUpdate() override;
  // Needs the open store (EDatabaseSchemaException "Database must be open to
  // perform structure update"); runs the registered upgrade in the store
  // transaction "UpdateDatabase"; a failure rolls back and raises
  // EDatabaseSchemaException "Update of Datatabase failed for version %d :"
  // followed by the failure's message.
  void UpdateStructure() override;
  // Runs the registered hotfixes in "ApplyDatabaseHotfixes" when some are due
  // and a safety backup was made; rolls back and re-raises on failure. The
  // history triggers are dropped and re-created inside that transaction, so
  // a failure leaves them as they were.
  void ApplyDatabaseHotfixes() override;
  // Renumbers the parts of product models once per database.
  void MigratePMPartIds() override;
  void CreateHistoryTables() override;
  void DropHistoryTables() override;
  void CreateHistoryTriggers() override;
  void DropHistoryTriggers() override;
  // Deletes extended allocation lists no process instance uses.
  void DeleteOrphanedAllocationRows();
  // Clean-up and VACUUM; nothing inside a transaction.
  void Compress() override;
  bool CheckIntegrity(std::vector<std::string>& lines) override;

  // ---- Maintenance, history and groups (sqlite_store_maintenance.cpp) ----
  // Except RefreshTableCounts and LoadProjectExtracts, which connect by
  // themselves, these need the open store.

  // Row counts of the sixteen main tables into TableCounts.
  void RefreshTableCounts() override;
  // ProjectExtracts from xProjekte; Exception "Duplicates not allowed" for
  // two distinct rows of one GUID.
  void LoadProjectExtracts();
  bool HasTransactions();
  // Every object table's xObjectState to 0.
  void ResetObjectStates();
  // xObjectState from the history: 1 with an "I" row, else 6 with a "U" row,
  // else 0; the triggers are dropped meanwhile.
  void RebuildObjectStates();
  // Deletes the history rows of the object tables up to the last transaction
  // before `local_time`.
  void DeleteHistoryBefore(TDateTime local_time);
  void DeleteOrphanedScenarioGroups();
  // GUIDs whose history holds more deletions than insertions, summed over the
  // object tables (0 when there is no such history table).
  int32_t CountUnbalancedHistoryDeletes();
  // Consistency reports: lines separated by CR LF, columns by TAB, a header
  // line first (see the .cpp); the listings answer their count.
  int32_t CountDuplicateGuids();
  int32_t ListDuplicateGuids(std::string& report);
  int32_t CountEmptyGuids();
  int32_t ListObjectsInLostFolders(std::string& report);
  int32_t ListLostFolders(std::string& report);
  int32_t ListObjectsWithoutGroup(std::string& report);
  // The leaked-citation-folder hotfix, forced (nothing without an upgrade).
  void DeleteLeakedCitationFolders();
  // The groups of xGroups, with the public group "Common" added when missing.
  const TServerGroups& GetServerGroups() override;
  // Also looks the group's name up in xGroups (empty when it is not there).
  bool SetCurrentGroup(const TGUID& group) override;
  // Replaces the groups of xGroups and of the list, in one store transaction.
  void SaveServerGroups(const TServerGroups& groups);
  // Unlinked databases: true; linked ones only for a request of the public
  // group on an admin database.
  bool CanWriteGroup(bool requested, const TGUID& group);
  // Keeps every object's group in the temporary table xSavGroups (once per
  // connection: a GUID saved first keeps that group) and puts them back.
  void SaveGroupAssignments();
  void RestoreGroupAssignments();

  // The temporary staging table xXMLDokuTemp of stored documentation: made,
  // dropped, merged into xXMLDoku; all its rows, or those of one object GUID,
  // as datasets whose fields resolve through the declared schema.
  void CreateDocumentationTempTable();
  void DropDocumentationTempTable();
  void MergeDocumentationTempTable();
  IDataSetPtr OpenDocumentationTempTable();
  IDataSetPtr OpenDocumentationTempRow(const TGUID& guid);

  // ---- Backup, restore and copy (sqlite_store_backup.cpp) ----

  // Writes a zip container holding the database file, decrypted, under its
  // own file name, with a manifest of data type "sqlite". The folder is made
  // when missing; EUnableToWriteToFile when it cannot be written. Nothing is
  // written when the copy or decryption fails. True.
  bool BackupToFile(const std::string& file_name) override;
  // Restores a backup of data type "sqlite" into the database file, which
  // must not exist yet, encrypting it with the store key. The manifest's file
  // name must be a plain file name (EInvalidDatabaseException otherwise). A
  // container of another data type goes to the base; one whose data type is
  // served by this store class itself is refused (EInvalidDatabaseException),
  // since restoring it through another store of this class would never end.
  void RestoreFromFile(const std::string& file_name) override;
  // BackupToFile into the backup folder of the settings as
  // "<short name> sav_<suffix><yyyy_mm_dd>[_n].zcd"; a failure is shown to
  // the user and answers false. `force` has no effect here.
  bool CreateSafetyBackup(bool force, std::string_view suffix) override;
  // A file copy for a target of provider "kuvodb_v1" or "sqlite"; any other
  // target is created and filled table by table (CopyTablesTo).
  void CopyDatabaseTo(TDatabaseInfoBase& target);
  // Called with (table name, stage 1 before / 4 after); false stops the copy.
  using TTableCopyCallback = std::function<bool(const std::string& table, int32_t stage)>;
  // Called with (row number, row count, stage 1 before the first row, 2 and
  // 3 around each row, 4 after the last); false stops the copy (EAbort).
  using TRowCopyCallback = std::function<bool(int32_t row, int32_t count, int32_t stage)>;
  // Creates the target's database and copies every table row by row in its
  // transaction "move database"; the target's record keeps this database's
  // version. A failure rolls the target back and deletes its database when
  // this call created it; the error passes on. Exception "The database "%s"
  // was not found" when this database does not exist.
  void CopyTablesTo(TDatabaseInfoBase& target, const TTableCopyCallback& table_callback = nullptr,
                    const TRowCopyCallback& row_callback = nullptr);
  // Appends every row of `source` to `target`, the fields of `fields` only.
  static void CopyTableRows(IDataSet& source, IDataSet& target, const IDataFieldList& fields,
                            const TRowCopyCallback& row_callback);
  // A new temporary copy of the database file, decrypted; registered with
  // the temporary files (the caller releases it).
  std::string MakeDecryptedCopy();

  // ---- Connecting ----

  // See the top of the file. Raises EDatabaseDriverException "Database driver
  // not installed" / "Database driver missing encryption support" and
  // EInvalidDatabaseException for a plain file without "UnEncrypted"; every
  // other failure answers false and leaves both counters as they were.
  bool TryConnect() override;
  // The last level deletes orphaned allocation rows (writable files) and
  // closes the connection; errors while closing are logged, never raised. A
  // Disconnect without open level does nothing.
  void Disconnect() override;
  int32_t OpenCount() const { return open_count_; }

  // ---- Store transactions ----

  void StartTransaction(std::string_view name) override;
  void CommitTransaction() override;
  void RollbackTransaction() override;
  bool InTransaction() override { return transaction_depth_ > 0; }
  int32_t TransactionDepth() const { return transaction_depth_; }

  // The store's connection (made on first use; open while IsConnected).
  TDbConnection& GetConnection();

 private:
  // The query of a dataset: the columns of `field_ids` (all when empty) of
  // `table_name`, the condition rendered with `fields`.
  std::unique_ptr<TDbQuery> BuildSelectQuery(std::string_view table_name, const IDataFieldList& fields,
                                             const IDataFieldConstraint* constraint,
                                             std::string_view order_text,
                                             const std::vector<int32_t>& field_ids);
  // The ORDER BY text of an order against a table's fields ("" for nullptr).
  std::string OrderText(const IDataFieldOrder* order, const IDataFieldList& fields);
  // The condition of a constraint against a table's fields ("" for nullptr).
  std::string ConditionText(const IDataFieldConstraint* constraint, const IDataFieldList& fields,
                            TSqlParams& params);
  void ForgetCachedDataSet(std::string_view table_name);
  bool TableHasColumn(std::string_view table_name, std::string_view column_name);
  // The tables (values 1 to 57) whose declared fields hold xObjectState.
  std::vector<std::string> ObjectStateTables();
  bool IsPMPartIdMigrationDone();
  void RenumberColumn(TKuvoDBTables table, int32_t field_id, int32_t first);
  void MarkPMPartIdMigrationDone();

  int32_t open_count_ = 0;
  int32_t transaction_depth_ = 0;
  std::unique_ptr<TDbConnection> connection_;
  std::unique_ptr<std::map<std::string, IDataSetPtr>> data_set_cache_;
  std::shared_ptr<TSqLiteDatabaseStructure> structure_;
};

}  // namespace kuvo
