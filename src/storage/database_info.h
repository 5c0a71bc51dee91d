// The database information base: one object per database the program knows,
// and IDatabaseStore, the face through which loaders, savers and caches reach
// that database.
//
// A store object stands for one database named by its store URL (Options):
// it carries what the database says about itself (version, caption, language,
// service pack ...), and the data-access operations: connect, open datasets on
// its tables by table + constraint + order, delete and count rows, create,
// update and compress the database, run store transactions. Most data-access
// operations are virtual and, in this base, do nothing, answer "no" or hand
// back no dataset; a concrete store (sqlite_store.h) gives them their meaning.
// What the base itself does is the same for every store: nested connection
// counting, the openers that turn a table value into a dataset request,
// deleting rows through a dataset, the display name, copying and comparing
// store objects, and the process-wide registry from provider names to store
// classes.
//
// Calling order every user keeps: TryConnect (or Connect), open datasets,
// ReleaseDataSet for each, Disconnect. Connects nest: every TryConnect that
// answered true is matched by one Disconnect, and only the outermost pair
// opens and closes the underlying connection (TStoreConnection does this for
// a block). Store transactions nest the same way (TStoreTransaction).
//
// Ownership: whoever creates a store frees it; IDatabaseStore references do
// not own the store. Datasets handed out are shared (IDataSetPtr): a dataset
// ends when its last reference goes, and must not be used after its store is
// freed.
//
// Threads: a store is used by one thread at a time; the provider registry is
// filled before other threads look it up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/guid.h"
#include "foundation/service_slot.h"
#include "storage/connection_options.h"
#include "storage/dataset_structure.h"
#include "storage/dataset_wrapper.h"
#include "storage/field_constraint.h"
#include "storage/field_order.h"
#include "storage/file_manager.h"
#include "storage/kuvo_db_tables.h"
#include "storage/storage_errors.h"

namespace kuvo {

// The schema version a store reports until it knows the database's own.
inline constexpr int32_t kUnknownDatabaseVersion = 3200;
// The text of the service-pack row (66667) when it is first written.
inline constexpr const char* kServicePackRowLabel = "Service Pack Version";
// The language a store reports until it knows the database's own.
inline constexpr const char* kDefaultDatabaseLanguage = "Deutsch";

// The constraint of OpenEmptyTable / OpenEmptyDataSet: no row, all columns.
IDataFieldConstraintPtr CreateNoRowsConstraint();

// The process-wide current service-pack number (0 at program start), which a
// store whose own number is 0 reports.
int32_t GetCurrentServicePackNumber();
void SetCurrentServicePackNumber(int32_t number);

// The folder in which the program keeps its databases; a database directly in
// it is shown by its short name alone. The default is the documents data
// folder combined with "DB"; the empty text restores the default.
std::string GetDatabaseRootFolder();
void SetDatabaseRootFolder(std::string_view folder);

// The data-access face of a store (see the top of the file).
class IDatabaseStore {
 public:
  virtual void Connect() = 0;
  virtual bool IsConnected() const = 0;
  virtual void Disconnect() = 0;
  virtual void SetUrl(std::string_view url) = 0;
  virtual std::string GetUrl() const = 0;
  virtual void CreateDatabase() = 0;
  virtual bool DatabaseExists() = 0;
  virtual void DeleteDatabase() = 0;
  virtual bool NeedsStructureUpdate() = 0;
  virtual void UpdateStructure() = 0;
  virtual IDataSetStructurePtr GetStructure() = 0;
  virtual bool TableExists(std::string_view table_name) = 0;
  virtual IDataSetPtr OpenDataSet(std::string_view table_name, IDataFieldConstraintPtr constraint) = 0;
  virtual IDataSetPtr OpenOrderedDataSet(std::string_view table_name, IDataFieldConstraintPtr constraint,
                                         IDataFieldOrderPtr order) = 0;
  virtual IDataSetPtr OpenEmptyDataSet(std::string_view table_name) = 0;
  virtual void ReleaseDataSet(const IDataSetPtr& data_set) = 0;
  virtual bool BackupToFile(const std::string& file_name) = 0;
  virtual void RestoreFromFile(const std::string& file_name) = 0;

 protected:
  // A reference never frees the store.
  ~IDatabaseStore() = default;
};

// The handle a store may hold on its database. Clones share it; closing it is
// harmless when repeated or when nothing was ever opened.
class TDatabaseHandle {
 public:
  TDatabaseHandle() = default;
  explicit TDatabaseHandle(int descriptor) : descriptor_(descriptor) {}
  ~TDatabaseHandle() { Close(); }
  TDatabaseHandle(const TDatabaseHandle&) = delete;
  TDatabaseHandle& operator=(const TDatabaseHandle&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }
  void Close();

 private:
  int descriptor_ = -1;
};

// A project's name and flags as the database lists them.
struct TProjectDataExtract {
  std::string Name;
  int32_t Flags = 0;
};

// One server group of a database.
struct TServerGroup {
  TGUID Guid;
  std::string Name;
};
using TServerGroups = std::vector<TServerGroup>;

// The probe of a collaboration server's authentication method, which the
// groupware layer registers: the "WWW-Authenticate" answer of the server's
// interface at `server_url` to an unauthorised request; empty when there is none.
class IServerAuthProbe {
 public:
  virtual ~IServerAuthProbe() = default;
  virtual std::string CheckAuthMethod(const std::string& server_url) = 0;
};
TServiceSlot<IServerAuthProbe>& GetServerAuthProbeSlot();

class TDatabaseInfoBase;
class TDatabaseSettings;
// What a provider name stands for: makes a new store over a URL text.
using TDatabaseInfoBaseClass = std::unique_ptr<TDatabaseInfoBase> (*)(std::string_view url);

class TDatabaseInfoBase : public IDatabaseStore {
 public:
  // An empty URL (scheme "DB"), the reset information, not connected.
  TDatabaseInfoBase();
  // The same with the URL text given to Options.
  explicit TDatabaseInfoBase(std::string_view url);
  virtual ~TDatabaseInfoBase();
  TDatabaseInfoBase(const TDatabaseInfoBase&) = delete;
  TDatabaseInfoBase& operator=(const TDatabaseInfoBase&) = delete;

  // Copies URL text, language, caption, content type, service-pack text,
  // version, service-pack number, installed updates, project extracts and
  // table counts of another store.
  virtual void Assign(const TDatabaseInfoBase& source);
  // The URL texts agree in scheme, host, port and path, letter case ignored.
  bool Equals(const TDatabaseInfoBase& other) const;

  // ---- Description ----

  // The caption here; stores answer their file name.
  virtual std::string GetShortName();
  // Caption, or BuildCaption when it is empty.
  virtual std::string GetCaption();
  virtual std::string GetContentType();
  virtual std::string GetLanguage();
  // ServicePackNumber, or the process-wide current one when it is 0.
  virtual int32_t GetServicePackNumber();
  virtual int32_t GetVersion();
  // 0 becomes 3200; 1 to 999 are multiplied by 10 until they reach 1000;
  // anything else is stored as it is.
  virtual void SetVersion(int32_t version);
  // The text made of language, service pack and version (with the
  // service-pack text or the content type in front when there is one).
  std::string BuildCaption();
  // The "DisplayName" URL option; else the short name, followed by " [" local
  // path "]" unless the database lies directly in GetDatabaseRootFolder.
  virtual std::string GetDisplayName();

  // ---- Copies ----

  // A new store of the same kind; the base has no URL and shares the handle.
  virtual std::unique_ptr<TDatabaseInfoBase> Clone();

  // ---- Tables and datasets ----

  // The name of a table in this database; empty in the base.
  virtual std::string GetTableName(TKuvoDBTables table);
  virtual std::string GetHistoryTableName(TKuvoDBTables table);
  // The names of the database's tables (empty in the base).
  virtual std::vector<std::string> GetTableNames();
  IDataSetStructurePtr GetStructure() override;
  bool TableExists(std::string_view table_name) override;
  // TableExists of GetTableName.
  bool HasTable(TKuvoDBTables table);

  // The openers answer nullptr when the store has no dataset to give (the
  // base never has one; a store gives none for a table the database lacks).
  IDataSetPtr OpenTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint);
  virtual IDataSetPtr OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                       IDataFieldOrderPtr order);
  IDataSetPtr OpenDataSet(std::string_view table_name, IDataFieldConstraintPtr constraint) override;
  IDataSetPtr OpenOrderedDataSet(std::string_view table_name, IDataFieldConstraintPtr constraint,
                                 IDataFieldOrderPtr order) override;
  // Only the columns of `field_ids` (all for an empty list).
  virtual IDataSetPtr CreateDataSet(std::string_view table_name, IDataFieldConstraintPtr constraint,
                                    IDataFieldOrderPtr order, const std::vector<int32_t>& field_ids);
  // The table with no row, for appending.
  IDataSetPtr OpenEmptyTable(TKuvoDBTables table);
  IDataSetPtr OpenEmptyDataSet(std::string_view table_name) override;
  virtual IDataSetPtr OpenHistoryTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint = nullptr,
                                       IDataFieldOrderPtr order = nullptr);
  virtual IDataSetPtr CreateHistoryDataSet(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                           IDataFieldOrderPtr order, const std::vector<int32_t>& field_ids);
  // At most `limit` rows when `limit` > 0.
  virtual IDataSetPtr OpenPagedDataSet(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                       int32_t limit);
  // Called when a user is done with a dataset; the dataset ends with its last
  // reference, so nothing is done here.
  void ReleaseDataSet(const IDataSetPtr& data_set) override;
  // Keep unfiltered whole-table datasets open and share them until
  // EndDataSetCache (stores that can; nothing here).
  virtual void BeginDataSetCache();
  virtual void EndDataSetCache();

  // ---- Rows ----

  // Deletes the rows that match (all rows for nullptr). The base goes through
  // a dataset of the table; a pending deletion is cancelled, the dataset
  // released and the connection level ended before an error passes on.
  virtual void DeleteRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint);
  // Marks matching rows unchanged and drops their history (stores; nothing here).
  virtual void SetObjectState(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                              IDataFieldConstraintPtr history_constraint);
  virtual int32_t CountRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint, bool from_history);
  virtual int32_t CountDistinctValues(TKuvoDBTables table, std::string_view column_name,
                                      IDataFieldConstraintPtr constraint, bool from_history);
  // The largest value of the table's id key (GetPrimaryKeyColumn, "xID"), in
  // the table or, with `from_history`, in its history table (which keeps the
  // ids of deleted rows); 0 when there is no row. Nothing when the database
  // lacks the table (or the history table asked for). A table not keyed by
  // id raises ENotSupportedException; a store that cannot connect raises
  // EDatabaseConnectionFailed. The base reads the key column through a
  // dataset in descending order; a store may answer more directly.
  virtual std::optional<int32_t> GetHighestKey(TKuvoDBTables table, bool from_history);

  // ---- The database ----

  void SetUrl(std::string_view url) override;
  // The URL rebuilt from its parts. Holds the key when the URL carries one:
  // never show or log it (GetOptions().ToDisplayString() is for that).
  std::string GetUrl() const override;
  TDbOptions& GetOptions() { return *options_; }
  const TDbOptions& GetOptions() const { return *options_; }
  bool DatabaseExists() override;
  // A new manager of the files kept in this database, each time.
  IFileManagerPtr CreateFileManager();
  // The settings kept in this database ("settings.config"), read once at the
  // first call and owned by the store until it is freed.
  TDatabaseSettings& GetDatabaseSettings();
  bool IsAvailable();
  virtual bool IsReadOnly();
  virtual bool IsValidDatabase();
  void CreateDatabase() override;
  void DeleteDatabase() override;
  // False when the new name is taken or the database does not exist.
  virtual bool RenameDatabase(std::string_view new_name);
  bool NeedsStructureUpdate() override;
  void UpdateStructure() override;
  virtual void ApplyDatabaseHotfixes();
  virtual void MigratePMPartIds();
  virtual void CreateHistoryTables();
  virtual void DropHistoryTables();
  virtual void CreateHistoryTriggers();
  virtual void DropHistoryTriggers();
  virtual void Compress();
  // Adds the check's lines; true for a sound database (the base: true).
  virtual bool CheckIntegrity(std::vector<std::string>& lines);
  bool BackupToFile(const std::string& file_name) override;
  void RestoreFromFile(const std::string& file_name) override;
  virtual bool CreateSafetyBackup(bool force, std::string_view suffix);

  // ---- Connecting ----

  // Opens one more level: true when the store is now connected. The base
  // counts; a store opens its connection on the first level and then calls it.
  virtual bool TryConnect();
  // TryConnect, raising EDatabaseConnectionFailed "The connection to the
  // Database "%s" could not be established" (the URL with any key masked)
  // when it answers false.
  void Connect() override;
  // Ends one level; the base counts down (never below 0).
  void Disconnect() override;
  bool IsConnected() const override { return connect_count_ > 0; }
  int32_t ConnectCount() const { return connect_count_; }

  // ---- Store transactions ----

  // Advances TransactionNumber (after 2147483647 comes 1); a store starts a
  // nested transaction and calls this on the outermost level.
  virtual void StartTransaction(std::string_view name);
  virtual void CommitTransaction();
  virtual void RollbackTransaction();
  virtual bool InTransaction();
  int32_t TransactionNumber() const { return transaction_number_; }
  // How many outermost transactions were rolled back (or ended without
  // commit): whoever remembers what it wrote compares this to know that the
  // rows may not be as written.
  int64_t RollbackCount() const { return rollback_count_; }

  // ---- The database's record about itself ----

  // The record lives in xSysData (database_system_data.cpp). Reads every row
  // of it on a connect; a missing or unreadable database GUID becomes a new
  // one in memory (saved with the next SaveDatabaseInfo).
  virtual void LoadDatabaseInfo();
  // Writes the twelve rows of the record (version, service pack, content
  // type, language, GUID, server link, flags, current group); a failure
  // cancels the pending row and passes on.
  virtual void SaveDatabaseInfo();
  // Set the field and write its single row at once.
  virtual void SetContentType(std::string_view text);
  void SetServicePackNumber(int32_t number);
  // The codes "DE"/"DEU", "US"/"EN", "JP", "DK" (without regard to case)
  // become their language names; any other text is kept. The process-wide
  // current database language takes the text as given.
  void SetLanguage(std::string_view code_or_name);
  // Adds the file-name part of `file_name` under the first free row id from
  // 90000; Exception "Install update reached upper limit of 91999" when all
  // are taken (the name then stays in InstalledUpdates in memory only).
  void AddInstalledUpdateEntry(std::string_view file_name);
  // The database lies in one of the all-users standard database folders.
  bool IsInStandardFolder();
  // Connects once while the version is still unknown, which loads the record.
  void EnsureInfoLoaded();
  // Back to the state of a new store: language "Deutsch", no caption, content
  // type or service-pack text, version 3200, service pack 0, no installed
  // updates or table counts, no URL, the null database GUID. Server link,
  // current group and the two flags keep their values.
  void ResetInfo();
  virtual void RefreshTableCounts();
  void AddTableCount(TKuvoDBTables table, int32_t count);

  // ---- Server link ----

  // The database is linked to the collaboration server: its row 68004 holds
  // a non-blank link. A store that hands out no system data answers from the
  // record in memory.
  virtual bool IsLinkedToServer();
  // Linked, and the server's interface answers an unauthorised probe with a
  // "Bearer" challenge (asked through the registered IServerAuthProbe; false
  // without one).
  bool UsesBearerAuthentication();
  // A server address is known but the link is not made yet (memory only).
  bool IsServerLinkPending() const { return !ServerUrl.empty() && ServerLink.empty(); }
  // Clears the texts of the server-link rows in one store transaction (a
  // failure rolls back and is only logged) and reloads the record.
  void UnlinkFromServer();

  // ---- Server groups ----

  virtual const TServerGroups& GetServerGroups();
  // Stores the group when it differs from the current one; answers whether it did.
  virtual bool SetCurrentGroup(const TGUID& group);
  const TGUID& GetCurrentGroup() const { return current_group_; }
  // The name of the group; empty when no group has that GUID.
  std::string GetServerGroupName(const TGUID& group);

  // ---- The handle ----

  void CloseDatabaseHandle();

  // ---- Provider registry ----

  // Stores the class under the lower-cased name; a name registered before
  // raises Exception "Duplicates not allowed". "sqlite" and "kuvodb_v1" (the
  // SQLite store) are there from the start.
  static void RegisterProviderClass(std::string_view name, TDatabaseInfoBaseClass provider_class);
  // The class of the name (without regard to case); nullptr when none.
  static TDatabaseInfoBaseClass FindProviderClass(std::string_view name);

  // ---- Fields ----

  std::string Caption;
  std::string Language = kDefaultDatabaseLanguage;
  std::string ContentType;
  std::string ServicePackText;
  std::string CurrentGroupName;
  bool IsAdminDatabase = false;
  bool OfflineUse = false;
  TGUID DatabaseGuid;
  std::string ServerLinkInfoA;
  std::string ServerLinkInfoB;
  std::string ServerUrl;
  std::string ServerLink;
  std::vector<std::string> InstalledUpdates;
  std::map<TGUID, TProjectDataExtract, TGUIDLess> ProjectExtracts;
  std::map<TKuvoDBTables, int32_t> TableCounts;

 protected:
  // Takes the handle of `other` (clones share it).
  void ShareDatabaseHandle(const TDatabaseInfoBase& other) { database_handle_ = other.database_handle_; }

  int32_t version_ = kUnknownDatabaseVersion;
  int32_t service_pack_number_ = 0;
  TGUID current_group_;
  TServerGroups server_groups_;
  int32_t transaction_number_ = 0;
  int64_t rollback_count_ = 0;

 private:
  std::unique_ptr<TDbOptions> options_;
  std::unique_ptr<TDatabaseSettings> settings_;
  std::shared_ptr<TDatabaseHandle> database_handle_;
  int32_t connect_count_ = 0;
};

// One connection level for a block: TryConnect now, Disconnect when the guard
// ends (only when TryConnect answered true). With kRequired it connects by
// Connect instead, which raises EDatabaseConnectionFailed when the database
// cannot be reached.
class TStoreConnection {
 public:
  struct TRequired {};
  static constexpr TRequired kRequired{};

  explicit TStoreConnection(TDatabaseInfoBase& store) : store_(store), connected_(store.TryConnect()) {}
  TStoreConnection(TDatabaseInfoBase& store, TRequired) : store_(store), connected_(true) { store.Connect(); }
  ~TStoreConnection() {
    if (connected_) store_.Disconnect();
  }
  TStoreConnection(const TStoreConnection&) = delete;
  TStoreConnection& operator=(const TStoreConnection&) = delete;
  bool Connected() const { return connected_; }

 private:
  TDatabaseInfoBase& store_;
  bool connected_;
};

// One store transaction for a block: started by the constructor, committed by
// Commit; a guard that ends without Commit (an exception passing) rolls back.
// Errors of that rollback are written to the debug log, so the exception
// that ends the block passes on unchanged.
class TStoreTransaction {
 public:
  TStoreTransaction(TDatabaseInfoBase& store, std::string_view name);
  ~TStoreTransaction();
  TStoreTransaction(const TStoreTransaction&) = delete;
  TStoreTransaction& operator=(const TStoreTransaction&) = delete;
  void Commit();

 private:
  TDatabaseInfoBase& store_;
  bool open_ = true;
};

// Runs `action` in one store transaction named `name`: committed when it
// returns, rolled back when it raises, the exception passing on unchanged.
template <class F>
void RunInStoreTransaction(TDatabaseInfoBase& store, std::string_view name, F&& action) {
  TStoreTransaction transaction(store, name);
  action();
  transaction.Commit();
}

// Runs `action(*data_set)` between Open and Close and hands the data set back
// to `store` (ReleaseDataSet) on every way out. When Open, the action or the
// Close (which may write a deferred row) raises, the pending row is
// cancelled, the data set closed and released, and the error passes on
// unchanged; a failure of any of these three steps is written to the debug
// log and does not stop the next. `data_set` must not be nullptr: the
// openers answer nullptr for a table the store lacks, so check first.
//
// Not for a data set the store may share (an unfiltered whole-table one while
// its dataset cache is on): the cancel after a failure would drop a row that
// another user of the shared data set posted and the store has not written
// yet.
template <class F>
void WithStoreDataSet(IDatabaseStore& store, const IDataSetPtr& data_set, F&& action) {
  try {
    data_set->Open();
    action(*data_set);
    data_set->Close();
  } catch (...) {
    WhileFailing([&] { data_set->Cancel(); });
    WhileFailing([&] { data_set->Close(); });
    WhileFailing([&] { store.ReleaseDataSet(data_set); });
    throw;
  }
  store.ReleaseDataSet(data_set);
}

}  // namespace kuvo
