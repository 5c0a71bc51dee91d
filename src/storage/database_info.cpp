#include "storage/database_info.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <limits>
#include <mutex>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "foundation/text_setting.h"
#include "foundation/uri.h"
#include "foundation/utils.h"
#include "storage/database_settings.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"

namespace kuvo {

namespace {

std::atomic<int32_t> current_service_pack_number{0};

TTextSetting& RootFolderSetting() {
  static TTextSetting setting;
  return setting;
}

struct TStoreRegistry {
  std::mutex mutex;
  std::map<std::string, TDatabaseInfoBaseClass> classes;  // key: lower-cased name
};

// Created on first use with the SQLite store in it, so that no start-up order
// (or a linker dropping an unreferenced object file) can leave it out.
TStoreRegistry& StoreRegistry() {
  static TStoreRegistry* registry = [] {
    auto* created = new TStoreRegistry();
    created->classes[LowerCaseStr(kSqliteProviderName)] = &TSqLiteDatabaseInfo::CreateFromUrl;
    created->classes[LowerCaseStr(kKuvoDBProviderName)] = &TSqLiteDatabaseInfo::CreateFromUrl;
    return created;
  }();
  return *registry;
}

// Parses a URL text into options; parser messages lose any key the text holds.
void SetOptionsText(TDbOptions& options, std::string_view url) {
  try {
    options.SetUri(url);
  } catch (const EUriParserError& error) {
    throw EUriParserError(TDbOptions::MaskEncryptionKey(error.Message()));
  }
}

}  // namespace

IDataFieldConstraintPtr CreateNoRowsConstraint() {
  return std::make_shared<TDataFieldConstraint>(0, TSqlText("1=0"));
}

int32_t GetCurrentServicePackNumber() { return current_service_pack_number.load(); }

void SetCurrentServicePackNumber(int32_t number) { current_service_pack_number.store(number); }

std::string GetDatabaseRootFolder() {
  std::string folder = RootFolderSetting().Get();
  if (!folder.empty()) return folder;
  return CombinePath(GetSpecialFolder(sfDocumentsData), "DB");
}

void SetDatabaseRootFolder(std::string_view folder) {
  RootFolderSetting().Set(folder);
}

// ---------------------------------------------------------------- handle

void TDatabaseHandle::Close() {
  if (descriptor_ < 0) return;
  ::close(descriptor_);
  descriptor_ = -1;
}

// ---------------------------------------------------------------- construction

TDatabaseInfoBase::TDatabaseInfoBase() : options_(std::make_unique<TDbOptions>()) { ResetInfo(); }

TDatabaseInfoBase::TDatabaseInfoBase(std::string_view url) : TDatabaseInfoBase() { SetUrl(url); }

TDatabaseInfoBase::~TDatabaseInfoBase() = default;

IFileManagerPtr TDatabaseInfoBase::CreateFileManager() { return kuvo::CreateFileManager(*this); }

TDatabaseSettings& TDatabaseInfoBase::GetDatabaseSettings() {
  if (!settings_) settings_ = TDatabaseSettings::Load(*this);
  return *settings_;
}

void TDatabaseInfoBase::Assign(const TDatabaseInfoBase& source) {
  if (&source == this) return;
  SetOptionsText(*options_, source.options_->GetText());
  Language = source.Language;
  Caption = source.Caption;
  ContentType = source.ContentType;
  ServicePackText = source.ServicePackText;
  version_ = source.version_;
  service_pack_number_ = source.service_pack_number_;
  InstalledUpdates = source.InstalledUpdates;
  ProjectExtracts = source.ProjectExtracts;
  TableCounts = source.TableCounts;
}

bool TDatabaseInfoBase::Equals(const TDatabaseInfoBase& other) const {
  if (&other == this) return true;
  return TUri::SameUri(options_->GetText(), other.options_->GetText(), {upScheme, upHost, upPort, upPath});
}

// ---------------------------------------------------------------- description

std::string TDatabaseInfoBase::GetShortName() { return GetCaption(); }

std::string TDatabaseInfoBase::GetCaption() { return Caption.empty() ? BuildCaption() : Caption; }

std::string TDatabaseInfoBase::GetContentType() {
  EnsureInfoLoaded();
  return ContentType;
}

std::string TDatabaseInfoBase::GetLanguage() { return Language; }

int32_t TDatabaseInfoBase::GetServicePackNumber() {
  return service_pack_number_ == 0 ? GetCurrentServicePackNumber() : service_pack_number_;
}

int32_t TDatabaseInfoBase::GetVersion() { return version_; }

void TDatabaseInfoBase::SetVersion(int32_t version) {
  if (version == 0) {
    version = kUnknownDatabaseVersion;
  } else if (version > 0 && version < 1000) {
    while (version < 1000) version *= 10;
  }
  version_ = version;
}

std::string TDatabaseInfoBase::BuildCaption() {
  std::string caption = GetLanguage() + ", Service Pack: " + IntToText(GetServicePackNumber()) +
                        ", DB Version: " + IntToText(GetVersion());
  if (!ServicePackText.empty()) return ServicePackText + ", " + caption;
  // The content type as it stands: reading it here must not connect.
  if (!ContentType.empty()) return ContentType + ", " + caption;
  return caption;
}

std::string TDatabaseInfoBase::GetDisplayName() {
  std::string display_name;
  if (options_->GetQueryList().TryGetValue("DisplayName", display_name)) return display_name;
  const std::string path = options_->GetDatabasePath();
  if (SamePath(GetFileDir(path), GetFileDir(CombinePath(GetDatabaseRootFolder(), "x"))))
    return GetShortName();
  return GetShortName() + " [" + path + "]";
}

std::unique_ptr<TDatabaseInfoBase> TDatabaseInfoBase::Clone() {
  auto clone = std::make_unique<TDatabaseInfoBase>();
  clone->ShareDatabaseHandle(*this);
  return clone;
}

// ---------------------------------------------------------------- tables and datasets

std::string TDatabaseInfoBase::GetTableName(TKuvoDBTables) { return std::string(); }

std::string TDatabaseInfoBase::GetHistoryTableName(TKuvoDBTables) { return std::string(); }

std::vector<std::string> TDatabaseInfoBase::GetTableNames() { return {}; }

IDataSetStructurePtr TDatabaseInfoBase::GetStructure() { return nullptr; }

bool TDatabaseInfoBase::TableExists(std::string_view) { return false; }

bool TDatabaseInfoBase::HasTable(TKuvoDBTables table) { return TableExists(GetTableName(table)); }

IDataSetPtr TDatabaseInfoBase::OpenTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint) {
  return OpenOrderedTable(table, std::move(constraint), nullptr);
}

IDataSetPtr TDatabaseInfoBase::OpenOrderedTable(TKuvoDBTables, IDataFieldConstraintPtr, IDataFieldOrderPtr) {
  return nullptr;
}

IDataSetPtr TDatabaseInfoBase::OpenDataSet(std::string_view table_name, IDataFieldConstraintPtr constraint) {
  return OpenOrderedDataSet(table_name, std::move(constraint), nullptr);
}

IDataSetPtr TDatabaseInfoBase::OpenOrderedDataSet(std::string_view, IDataFieldConstraintPtr,
                                                  IDataFieldOrderPtr) {
  return nullptr;
}

IDataSetPtr TDatabaseInfoBase::CreateDataSet(std::string_view, IDataFieldConstraintPtr, IDataFieldOrderPtr,
                                             const std::vector<int32_t>&) {
  return nullptr;
}

IDataSetPtr TDatabaseInfoBase::OpenEmptyTable(TKuvoDBTables table) {
  return OpenOrderedTable(table, CreateNoRowsConstraint(), nullptr);
}

IDataSetPtr TDatabaseInfoBase::OpenEmptyDataSet(std::string_view table_name) {
  return OpenOrderedDataSet(table_name, CreateNoRowsConstraint(), nullptr);
}

IDataSetPtr TDatabaseInfoBase::OpenHistoryTable(TKuvoDBTables, IDataFieldConstraintPtr, IDataFieldOrderPtr) {
  return nullptr;
}

IDataSetPtr TDatabaseInfoBase::CreateHistoryDataSet(TKuvoDBTables, IDataFieldConstraintPtr,
                                                    IDataFieldOrderPtr, const std::vector<int32_t>&) {
  return nullptr;
}

IDataSetPtr TDatabaseInfoBase::OpenPagedDataSet(TKuvoDBTables, IDataFieldConstraintPtr, int32_t) {
  return nullptr;
}

void TDatabaseInfoBase::ReleaseDataSet(const IDataSetPtr&) {}

void TDatabaseInfoBase::BeginDataSetCache() {}

void TDatabaseInfoBase::EndDataSetCache() {}

// ---------------------------------------------------------------- rows

void TDatabaseInfoBase::DeleteRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint) {
  TStoreConnection connection(*this);
  IDataSetPtr data_set = OpenTable(table, constraint);
  if (data_set == nullptr) return;
  data_set->Open();
  try {
    data_set->BeforeWrite();
    try {
      data_set->DeleteRows(constraint.get());
      data_set->Post();
    } catch (...) {
      data_set->Cancel();
      throw;
    }
  } catch (...) {
    data_set->Close();
    ReleaseDataSet(data_set);
    throw;
  }
  data_set->Close();
  ReleaseDataSet(data_set);
}

void TDatabaseInfoBase::SetObjectState(TKuvoDBTables, IDataFieldConstraintPtr, IDataFieldConstraintPtr) {}

int32_t TDatabaseInfoBase::CountRows(TKuvoDBTables, IDataFieldConstraintPtr, bool) { return 0; }

int32_t TDatabaseInfoBase::CountDistinctValues(TKuvoDBTables, std::string_view, IDataFieldConstraintPtr,
                                               bool) {
  return 0;
}

std::optional<int32_t> TDatabaseInfoBase::GetHighestKey(TKuvoDBTables table, bool from_history) {
  const std::string key_column = GetPrimaryKeyColumn(table);
  TStoreConnection level(*this, TStoreConnection::kRequired);
  if (!HasTable(table)) return std::nullopt;
  if (from_history && !TableExists(GetHistoryTableName(table))) return std::nullopt;
  IDataSetStructurePtr structure = GetStructure();
  if (structure == nullptr) return std::nullopt;
  int32_t key_field = 0;
  const IDataFieldList& fields = structure->GetFieldList(GetTableName(table));
  for (auto field = fields.GetEnumerator(); field->MoveNext();)
    if (SameText(field->GetCurrent()->GetName(), key_column)) key_field = field->GetCurrent()->GetFieldId();
  assert(key_field != 0 && "the declared schema lacks the id key of a table keyed by id");
  if (key_field == 0) return std::nullopt;
  // An order keeps the request away from a shared whole-table dataset, whose
  // cursor others may be using.
  IDataFieldOrderPtr order = CreateFieldOrder(key_field, TFieldOrderDirection::fodDescending);
  IDataSetPtr data_set = from_history ? CreateHistoryDataSet(table, nullptr, order, {key_field})
                                      : CreateDataSet(GetTableName(table), nullptr, order, {key_field});
  if (data_set == nullptr) return std::nullopt;
  data_set->Open();
  int32_t highest = 0;
  try {
    data_set->First();
    if (!data_set->Eof()) highest = data_set->GetAsInteger(key_field);
  } catch (...) {
    data_set->Close();
    ReleaseDataSet(data_set);
    throw;
  }
  data_set->Close();
  ReleaseDataSet(data_set);
  return highest;
}

// ---------------------------------------------------------------- the database

void TDatabaseInfoBase::SetUrl(std::string_view url) { SetOptionsText(*options_, url); }

std::string TDatabaseInfoBase::GetUrl() const { return options_->ToString(); }

bool TDatabaseInfoBase::DatabaseExists() { return false; }

bool TDatabaseInfoBase::IsAvailable() { return DatabaseExists(); }

bool TDatabaseInfoBase::IsReadOnly() { return false; }

bool TDatabaseInfoBase::IsValidDatabase() { return true; }

void TDatabaseInfoBase::CreateDatabase() {}

void TDatabaseInfoBase::DeleteDatabase() {}

bool TDatabaseInfoBase::RenameDatabase(std::string_view) { return true; }

bool TDatabaseInfoBase::NeedsStructureUpdate() { return false; }

void TDatabaseInfoBase::UpdateStructure() {}

void TDatabaseInfoBase::ApplyDatabaseHotfixes() {}

void TDatabaseInfoBase::MigratePMPartIds() {}

void TDatabaseInfoBase::CreateHistoryTables() {}

void TDatabaseInfoBase::DropHistoryTables() {}

void TDatabaseInfoBase::CreateHistoryTriggers() {}

void TDatabaseInfoBase::DropHistoryTriggers() {}

void TDatabaseInfoBase::Compress() {}

bool TDatabaseInfoBase::CheckIntegrity(std::vector<std::string>&) { return true; }

bool TDatabaseInfoBase::BackupToFile(const std::string&) { return false; }

void TDatabaseInfoBase::RestoreFromFile(const std::string&) {
  // Restoring needs the backup containers, which this build does not have yet.
  RaiseNotImplemented();
}

bool TDatabaseInfoBase::CreateSafetyBackup(bool, std::string_view) { return false; }

// ---------------------------------------------------------------- connecting

bool TDatabaseInfoBase::TryConnect() {
  ++connect_count_;
  return true;
}

void TDatabaseInfoBase::Connect() {
  if (TryConnect()) return;
  // The URL may carry a key; the message shows it masked.
  throw EDatabaseConnectionFailed("The connection to the Database \"" + options_->ToDisplayString() +
                                  "\" could not be established");
}

void TDatabaseInfoBase::Disconnect() {
  if (connect_count_ > 0) --connect_count_;
}

// ---------------------------------------------------------------- store transactions

void TDatabaseInfoBase::StartTransaction(std::string_view) {
  if (transaction_number_ == std::numeric_limits<int32_t>::max()) {
    transaction_number_ = 1;
  } else {
    ++transaction_number_;
  }
}

void TDatabaseInfoBase::CommitTransaction() {}

void TDatabaseInfoBase::RollbackTransaction() { ++rollback_count_; }

bool TDatabaseInfoBase::InTransaction() { return false; }

// ---------------------------------------------------------------- the database's record

void TDatabaseInfoBase::EnsureInfoLoaded() {
  if (version_ != kUnknownDatabaseVersion) return;
  TStoreConnection connection(*this);
}

void TDatabaseInfoBase::ResetInfo() {
  Language = kDefaultDatabaseLanguage;
  Caption.clear();
  ContentType.clear();
  ServicePackText.clear();
  version_ = kUnknownDatabaseVersion;
  service_pack_number_ = 0;
  InstalledUpdates.clear();
  TableCounts.clear();
  options_->SetUri("");
  DatabaseGuid = NullGuid();
}

void TDatabaseInfoBase::RefreshTableCounts() { TableCounts.clear(); }

void TDatabaseInfoBase::AddTableCount(TKuvoDBTables table, int32_t count) { TableCounts[table] = count; }

// ---------------------------------------------------------------- server groups

const TServerGroups& TDatabaseInfoBase::GetServerGroups() { return server_groups_; }

bool TDatabaseInfoBase::SetCurrentGroup(const TGUID& group) {
  if (group == current_group_) return false;
  current_group_ = group;
  return true;
}

std::string TDatabaseInfoBase::GetServerGroupName(const TGUID& group) {
  const TServerGroups& groups = server_groups_.empty() ? GetServerGroups() : server_groups_;
  for (const TServerGroup& item : groups)
    if (item.Guid == group) return item.Name;
  return std::string();
}

// ---------------------------------------------------------------- the handle

void TDatabaseInfoBase::CloseDatabaseHandle() {
  if (database_handle_ != nullptr) database_handle_->Close();
  database_handle_.reset();
}

// ---------------------------------------------------------------- provider registry

void TDatabaseInfoBase::RegisterProviderClass(std::string_view name, TDatabaseInfoBaseClass provider_class) {
  TStoreRegistry& registry = StoreRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  if (!registry.classes.emplace(LowerCaseStr(name), provider_class).second)
    throw Exception("Duplicates not allowed");
}

TDatabaseInfoBaseClass TDatabaseInfoBase::FindProviderClass(std::string_view name) {
  TStoreRegistry& registry = StoreRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  auto found = registry.classes.find(LowerCaseStr(name));
  return found == registry.classes.end() ? nullptr : found->second;
}

// ---------------------------------------------------------------- guards

TStoreTransaction::TStoreTransaction(TDatabaseInfoBase& store, std::string_view name) : store_(store) {
  store_.StartTransaction(name);
}

TStoreTransaction::~TStoreTransaction() {
  if (!open_) return;
  try {
    store_.RollbackTransaction();
  } catch (const std::exception& error) {
    DebugLogObject(error);
  }
}

void TStoreTransaction::Commit() {
  store_.CommitTransaction();
  open_ = false;
}

}  // namespace kuvo
