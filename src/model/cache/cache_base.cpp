#include "model/cache/cache_base.h"

#include <array>
#include <utility>

#include "foundation/collation.h"
#include "foundation/date_text.h"
#include "foundation/date_time.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/language_files.h"
#include "foundation/number_text.h"
#include "foundation/options_store.h"
#include "foundation/progress.h"
#include "foundation/stream_fields.h"
#include "foundation/text_setting.h"
#include "foundation/zip_container.h"
#include "model/core/application_controller.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_type.h"
#include "model/upgrade/guid_corrections.h"
#include "storage/database_info.h"
#include "storage/database_list.h"
#include "storage/database_settings.h"
#include "storage/declared_schema_fields.h"
#include "storage/nations.h"
#include "storage/store_url.h"

namespace kuvo {

namespace {

constexpr int32_t kUnitGroupTypeCode = 600000;

constexpr const char* kBackupFolderName = "_DB BACKUPS";
constexpr const char* kBackupExtension = "zcd";

// The texts of the progress dialog around the backup.
constexpr const char* kBackupProgressCaption = "Database structure update";
constexpr const char* kBackupProgressText = "Creating database backup";
constexpr const char* kBackupProgressCancel = "Cancel";
constexpr int32_t kBackupProgressMax = 20;

TTextSetting& BackupFolderSetting() {
  static TTextSetting setting;
  return setting;
}

// Closes the progress level on every path.
class TProgressLevel {
 public:
  TProgressLevel(int32_t owner, const std::string& caption, const std::string& text, const std::string& cancel,
                 int32_t max)
      : owner_(owner) {
    BeginProgress(owner, caption, text, cancel, max, true, -1, false);
  }
  ~TProgressLevel() { EndProgress(owner_); }
  TProgressLevel(const TProgressLevel&) = delete;
  TProgressLevel& operator=(const TProgressLevel&) = delete;

 private:
  int32_t owner_;
};

// Hands the data set back to its store on every path.
class TReleasedDataSet {
 public:
  TReleasedDataSet(TDatabaseInfoBase& store, IDataSetPtr data_set) : store_(store), data_set_(std::move(data_set)) {}
  ~TReleasedDataSet() {
    if (data_set_) store_.ReleaseDataSet(data_set_);
  }
  TReleasedDataSet(const TReleasedDataSet&) = delete;
  TReleasedDataSet& operator=(const TReleasedDataSet&) = delete;
  IDataSet* operator->() const { return data_set_.get(); }
  explicit operator bool() const { return data_set_ != nullptr; }

 private:
  TDatabaseInfoBase& store_;
  IDataSetPtr data_set_;
};

// Opens the data set for the block and closes it on every path.
class TOpenDataSet {
 public:
  explicit TOpenDataSet(IDataSet& data_set) : data_set_(data_set) { data_set_.Open(); }
  ~TOpenDataSet() { data_set_.Close(); }
  TOpenDataSet(const TOpenDataSet&) = delete;
  TOpenDataSet& operator=(const TOpenDataSet&) = delete;

 private:
  IDataSet& data_set_;
};

// The folder id of an old stream header line.
int32_t ReadFolderIdLine(TKuvoFileStream& stream) {
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  return EnsureExtendedRange(GetNextIntField(line, pos));
}

int32_t ReadIdLine(TKuvoFileStream& stream) {
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  return GetNextIntField(line, pos);
}

}  // namespace

// ---------------------------------------------------------------- built-in objects

const std::array<TBuiltInObject, kBuiltInObjectCount> kBuiltInObjects{{
    {kBuiltInGuidSlots[0].Guid, kUnitGroupTypeCode},
    {kBuiltInGuidSlots[1].Guid, kUnitGroupTypeCode},
    {kBuiltInGuidSlots[2].Guid, kQuantityTypeCode},
    {kBuiltInGuidSlots[3].Guid, kQuantityTypeCode},
    {kBuiltInGuidSlots[4].Guid, kQuantityTypeCode},
    {kBuiltInGuidSlots[5].Guid, kQuantityTypeCode},
    {kBuiltInGuidSlots[6].Guid, kQuantityTypeCode},
    {kBuiltInGuidSlots[7].Guid, kFlowTypeCode},
}};

const std::array<TBuiltInObject, kBuiltInFolderCount> kBuiltInFolders{{
    {kBuiltInGuidSlots[8].Guid, 0},
    {kBuiltInGuidSlots[9].Guid, 0},
    {kBuiltInGuidSlots[10].Guid, 0},
    {kBuiltInGuidSlots[11].Guid, 0},
    {kBuiltInGuidSlots[12].Guid, 0},
    {kBuiltInGuidSlots[13].Guid, 0},
    {kBuiltInGuidSlots[14].Guid, 0},
    {kBuiltInGuidSlots[15].Guid, 0},
}};

static_assert(kBuiltInObjectCount + kBuiltInFolderCount == kBuiltInGuidSlotCount);

TBuiltInObjectIds::TBuiltInObjectIds() {
  for (size_t n = 1; n <= kBuiltInObjectCount; ++n) SetObject(n, -1);
  for (size_t n = 1; n <= kBuiltInFolderCount; ++n) SetFolder(n, 0);
}

// ---------------------------------------------------------------- registration and settings

TServiceSlot<ICacheCategoriesFactory>& CacheCategoriesFactorySlot() {
  static TServiceSlot<ICacheCategoriesFactory> slot;
  return slot;
}

std::string GetDatabaseBackupFolder() {
  std::string folder = BackupFolderSetting().Get();
  if (!folder.empty()) return folder;
  return CombinePath(GetDatabaseRootFolder(), kBackupFolderName);
}

void SetDatabaseBackupFolder(std::string_view folder) {
  BackupFolderSetting().Set(folder);
}

TComponent* SwapFreeNotification(TComponent* owner, TComponent* old_component, TComponent* new_component) {
  if (old_component != new_component) {
    if (old_component != nullptr) old_component->RemoveFreeNotification(owner);
    if (new_component != nullptr) new_component->FreeNotification(owner);
  }
  return new_component;
}

// ---------------------------------------------------------------- database record

void SetDatabaseServicePackNumber(TDatabaseInfoBase& database, int32_t number) {
  database.SetServicePackNumber(number);
}

void SetDatabaseLanguage(TDatabaseInfoBase& database, std::string_view code_or_name) {
  database.SetLanguage(code_or_name);
}

void SetDatabaseServicePack(TDatabaseInfoBase& database, std::string_view text) {
  if (SameText(text, kServicePackRowLabel) || text == database.ServicePackText) return;
  database.ServicePackText = std::string(text);
  SetCurrentServicePackNumber(FindHighestServicePack(database.GetLanguage(), text));
}

// ---------------------------------------------------------------- TCacheBase

TCacheBase::TCacheBase() = default;

ICacheCategories* TCacheBase::GetCategories() const {
  if (!categories_) {
    if (ICacheCategoriesFactory* factory = CacheCategoriesFactorySlot().Get()) categories_ = factory->CreateCategories();
  }
  return categories_.get();
}

TCacheBase::~TCacheBase() = default;

TDatabaseInfoBase* TCacheBase::GetDatabaseInfo() {
  if (!database_) database_ = std::make_unique<TDatabaseInfoBase>();
  return database_.get();
}

void TCacheBase::ReplaceDatabase(std::unique_ptr<TDatabaseInfoBase> database) { database_ = std::move(database); }

void TCacheBase::OpenDatabaseUrl(std::string_view url) {
  CloseDatabase();
  ReplaceDatabase(TKuvoDBList::OpenStoreUrl(url));
  TOptionsStore::Instance().SetCustomStore(&database_->GetDatabaseSettings());
}

void TCacheBase::CloseDatabase() {
  if (!database_) return;
  database_->Disconnect();
  database_.reset();
}

void TCacheBase::AttachDatabase(TDatabaseInfoBase* database) {
  CloseDatabase();
  if (database == nullptr) return;
  ReplaceDatabase(database->Clone());
  database_->TryConnect();
  TOptionsStore::Instance().SetCustomStore(&database_->GetDatabaseSettings());
}

void TCacheBase::OpenDatabaseFile(const TKuvoFileStream& stream) {
  ReplaceDatabase(std::make_unique<TFileStreamDatabaseInfo>(&stream));
  TOptionsStore::Instance().SetCustomStore(nullptr);
}

std::string TCacheBase::GetDatabaseLanguageCode() { return LanguageNameToCode(GetDatabaseInfo()->GetLanguage()); }

void TCacheBase::Clear() {
  TNations::Instance().Clear();
  TDataSources::Instance().Clear();
  if (categories_) categories_->Clear();
}

// ---------------------------------------------------------------- stream header

void TCacheBase::ReadStreamHeader(TKuvoFileStream& stream) {
  if (!HasDatabase()) OpenDatabaseFile(stream);
  const std::string line = stream.ReadLine();
  if (stream.Version() < kStreamVersionShortDatabaseHeader) {
    ReadOldStreamHeader(stream, line);
    return;
  }
  size_t pos = 0;
  SetDatabaseServicePackNumber(*database_, GetNextIntField(line, pos));
  const std::string language_line = stream.ReadLine();
  pos = 0;
  SetDatabaseLanguage(*database_, GetNextField(language_line, pos));
}

void TCacheBase::ReadOldStreamHeader(TKuvoFileStream& stream, const std::string& first_line) {
  size_t pos = 0;
  built_in_ids_.SetFolder(3, EnsureExtendedRange(GetNextIntField(first_line, pos)));
  if (pos < first_line.size()) SetDatabaseServicePackNumber(*database_, GetNextIntField(first_line, pos));

  for (size_t folder : {6, 5, 4, 2, 8, 7}) built_in_ids_.SetFolder(folder, ReadFolderIdLine(stream));
  if (stream.Version() > kStreamVersionWithoutFlowLine) built_in_ids_.SetObject(8, ReadIdLine(stream));
  for (size_t object : {7, 6, 2, 1, 3, 5}) built_in_ids_.SetObject(object, ReadIdLine(stream));

  const std::string last_line = stream.ReadLine();
  pos = 0;
  built_in_ids_.SetObject(4, GetNextIntField(last_line, pos));
  SetDatabaseLanguage(*database_, GetNextField(last_line, pos));
}

void TCacheBase::WriteStreamHeader(TKuvoFileStream& stream) {
  ResolveBuiltInIds();
  TDatabaseInfoBase& database = *GetDatabaseInfo();
  stream.WriteLine(IntToText(database.GetServicePackNumber()));
  stream.WriteLine(database.GetLanguage());
}

void TCacheBase::ResolveBuiltInIds() {
  IObjectCache* cache = GetObjectCache();
  for (size_t n = 1; n <= kBuiltInObjectCount; ++n) {
    const TBuiltInObject& entry = kBuiltInObjects[n - 1];
    TKuvoObject* object = cache != nullptr ? cache->GetObjectByGuid(entry.Guid, entry.TypeCode) : nullptr;
    built_in_ids_.SetObject(n, object != nullptr ? object->GetId() : -1);
  }
  for (size_t n = 1; n <= kBuiltInFolderCount; ++n) {
    IFolder* folder = cache != nullptr ? cache->GetTypeByGuid(kBuiltInFolders[n - 1].Guid) : nullptr;
    built_in_ids_.SetFolder(n, folder != nullptr ? folder->GetId() : 0);
  }
}

// ---------------------------------------------------------------- maintenance

void TCacheBase::LoadConstants() {
  TDatabaseInfoBase& database = *GetDatabaseInfo();
  TStoreConnection connection(database);
  TReleasedDataSet rows(database, database.OpenTable(TKuvoDBTables::zdbtSystemData, nullptr));
  if (!rows) return;
  TOpenDataSet open(*rows.operator->());
  for (rows->First(); !rows->Eof(); rows->Next()) {
    if (rows->GetAsInteger(fid::xSysData_xID) == kServicePackSysDataRow)
      SetDatabaseServicePack(database, rows->GetAsString(fid::xSysData_xStringData));
  }
}

void TCacheBase::BackupDatabase() {
  TDatabaseInfoBase& database = *GetDatabaseInfo();
  if (!database.NeedsStructureUpdate()) return;
  TProgressLevel progress(kBackupProgressOwner, kBackupProgressCaption, kBackupProgressText, kBackupProgressCancel,
                          kBackupProgressMax);
  SetProgressPosition(kBackupProgressOwner, 1);
  const std::string folder = GetDatabaseBackupFolder();
  const std::string file_name = CombinePath(
      folder, database.GetShortName() + "_" + DateTimeToFileStamp(Now()) + "." + kBackupExtension);
  // A missing backup folder would make every backup, and so every update, fail.
  ForceDirectoriesLong(folder);
  if (database.BackupToFile(file_name)) database.UpdateStructure();
}

}  // namespace kuvo
