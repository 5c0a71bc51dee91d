// The root of the cache chain TCacheBase -> TTypeCache -> TObjectCache ->
// TScenarioCache -> TObjCache: what every cache needs whatever objects it
// keeps.
//
// - The attached database: at most one store object (storage/database_info.h),
//   owned by the cache. Attaching one, or opening one by store URL, makes its
//   settings the database level of the options store; loading a model text
//   stream attaches a file-stream store made from the stream.
// - The cache lock (LockCache): a recursive mutex. The base never takes it;
//   the folder and object lists of the descendants are changed and searched
//   under it, so that a background fill and the main thread never see a list
//   in the middle of a change. The thread that holds it may take it again.
// - The empty flag, the clearing and updating flags, the category lists, the
//   change reports collected for propagation, and the ids of the sixteen
//   built-in objects and folders that old model streams carry in their
//   header.
// - The database lines of the model text stream header, the backup before a
//   structure update, and the constants row of the system data.
//
// Ownership: the cache owns its database object; pointers handed out by
// GetDatabaseInfo stay valid until the database is closed, replaced or the
// cache is destroyed. Interface references to a cache (IStoreManagement,
// IBasicCache) never own it.
//
// Threads: apart from the lock, a cache is used on the main thread (or by a
// background fill that holds the lock). Nothing here raises errors of its
// own: those of the database, the URL parser and the stream pass on.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/component.h"
#include "foundation/guid.h"
#include "foundation/service_slot.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"

namespace kuvo {

class TDatabaseInfoBase;
class TKuvoFileStream;
class TTypeList;

// ---------------------------------------------------------------- built-in objects

// A built-in object or folder: its fixed GUID and, for objects, the type code
// of its kind (0 for folders).
struct TBuiltInObject {
  TGUID Guid;
  int32_t TypeCode;
};

inline constexpr size_t kBuiltInObjectCount = 8;
inline constexpr size_t kBuiltInFolderCount = 8;

// The GUIDs are those of the upgrade's table (kBuiltInGuidSlots, slots 0 .. 7
// and 8 .. 15).
// Objects 1 .. 8: two unit groups (the second the time units), five
// quantities that may never be deleted (the fifth mirrored into flow costs),
// and the built-in flow.
extern const std::array<TBuiltInObject, kBuiltInObjectCount> kBuiltInObjects;
// Folders 1 .. 8: the built-in folder, the last built-in quality-indicator
// folder, the built-in top folder, and the roots of the flow kinds
// HumanityOfWorkingConditionsFlow, HealthAndSafetyFlow,
// QualifiedWorkingTimeFlow, PersonnelFlow and MachineFlow.
extern const std::array<TBuiltInObject, kBuiltInFolderCount> kBuiltInFolders;

// The ids of the sixteen built-in objects and folders: slots 0 .. 7 objects 1
// .. 8, slots 8 .. 15 folders 1 .. 8. An object id is -1 and a folder id 0
// while it is not in the cache.
struct TBuiltInObjectIds {
  TBuiltInObjectIds();

  // n = 1 .. 8, as numbered in kBuiltInObjects and kBuiltInFolders.
  int32_t Object(size_t n) const { return Slots.at(n - 1); }
  int32_t Folder(size_t n) const { return Slots.at(kBuiltInObjectCount + n - 1); }
  void SetObject(size_t n, int32_t id) { Slots.at(n - 1) = id; }
  void SetFolder(size_t n, int32_t id) { Slots.at(kBuiltInObjectCount + n - 1) = id; }

  std::array<int32_t, kBuiltInObjectCount + kBuiltInFolderCount> Slots{};
};

// ---------------------------------------------------------------- category lists

// The four category name lists with their colours. They belong to the flows,
// which lie above the caches; the flows register a factory, and a cache made
// without one has no category lists.
class ICacheCategories {
 public:
  virtual ~ICacheCategories() = default;
  // Empties all four lists.
  virtual void Clear() = 0;
};

class ICacheCategoriesFactory {
 public:
  virtual std::unique_ptr<ICacheCategories> CreateCategories() = 0;

 protected:
  virtual ~ICacheCategoriesFactory() = default;
};

// The registration point (service_slot.h: the slot does not own the factory).
TServiceSlot<ICacheCategoriesFactory>& CacheCategoriesFactorySlot();

// ---------------------------------------------------------------- settings

// The folder into which BackupDatabase writes its copies: by default the
// database root folder (GetDatabaseRootFolder) combined with "_DB BACKUPS";
// the empty text restores the default. Any thread.
std::string GetDatabaseBackupFolder();
void SetDatabaseBackupFolder(std::string_view folder);

// The xSysData row whose text is the database's service-pack text.
inline constexpr int32_t kServicePackSysDataRow = 66667;
// The first stream version whose header holds only the service-pack number
// and the language.
inline constexpr int32_t kStreamVersionShortDatabaseHeader = 6103;
// The last stream version whose old header has no line for the built-in flow.
inline constexpr int32_t kStreamVersionWithoutFlowLine = 4108;
// The progress owner of the backup before a structure update.
inline constexpr int32_t kBackupProgressOwner = 43;

// The free-notification link of a component that watches another one moves
// from `old_component` to `new_component` (either may be nil); answers
// `new_component`. Nothing changes when both are the same.
TComponent* SwapFreeNotification(TComponent* owner, TComponent* old_component, TComponent* new_component);

// ---------------------------------------------------------------- TCacheBase

class TCacheBase : public TComponent, public IStoreManagement, public IBasicCache {
 public:
  using TCacheLock = std::unique_lock<std::recursive_mutex>;

  // Empty, no database, the category lists of the registered factory.
  TCacheBase();
  // Frees the database without disconnecting it first.
  ~TCacheBase() override;

  std::string ClassName() const override { return "TCacheBase"; }

  // ---- IStoreManagement ----

  // The attached database; when none is attached, a new empty store object is
  // attached and returned. Never nil.
  TDatabaseInfoBase* GetDatabaseInfo() override;
  // Closes the current database, opens the store of the URL and attaches it,
  // and makes its settings the database level of the options store. A URL
  // the store list rejects raises, and the cache is left without database.
  void OpenDatabaseUrl(std::string_view url) override;
  // Disconnects (one level) and frees the database; nothing without one.
  void CloseDatabase() override;

  // ---- IBasicCache ----

  bool IsEmpty() const override { return empty_; }

  // ---- The database ----

  bool HasDatabase() const { return database_ != nullptr; }
  // Closes the current database; with a database given, attaches a clone of
  // it (sharing its handle), connects the clone (one level, the result is
  // not checked) and makes its settings the database level of the options
  // store. The caller keeps `database`.
  virtual void AttachDatabase(TDatabaseInfoBase* database);
  // Frees the current database without disconnecting it, attaches a
  // file-stream store made from the stream's header and clears the database
  // level of the options store.
  void OpenDatabaseFile(const TKuvoFileStream& stream);
  // The language code of the attached database (one is created when none is
  // attached): "EN" for "English" or "US", "DE", "DK", "JP"; other texts
  // unchanged.
  std::string GetDatabaseLanguageCode();

  // Empties the process-wide nation and data-source lists and the category
  // lists. Descendants extend it.
  virtual void Clear();

  // ---- The model text stream header ----

  // Reads the database lines that follow the stream's own header (a
  // file-stream database is attached first when none is): from version 6103
  // on the service-pack number and the language; before it the ids of the
  // built-in folders and objects, with the service-pack number and the
  // language among them.
  virtual void ReadStreamHeader(TKuvoFileStream& stream);
  // Refreshes the built-in ids and writes the two lines of the new layout:
  // the service-pack number and the language of the database.
  void WriteStreamHeader(TKuvoFileStream& stream);
  // Looks the sixteen built-in objects and folders up in the process-wide
  // object cache by their GUIDs (-1 / 0 for those not there, and for all
  // when no cache is installed).
  void ResolveBuiltInIds();
  const TBuiltInObjectIds& BuiltInIds() const { return built_in_ids_; }

  // ---- Database maintenance ----

  // Reads the system data of the database and hands the service-pack text
  // (row 66667) to the database. The first step of a database fill.
  void LoadConstants();
  // When the database needs a structure update: writes a dated copy
  // "<short name>_yyyy_mm_dd_hh_nn_ss_.zcd" into GetDatabaseBackupFolder
  // and, only when that copy was written, updates the structure. A progress
  // dialog (owner 43) is shown meanwhile and closed on every path.
  void BackupDatabase();

  // ---- State ----

  // Takes the cache lock for the guard's lifetime (infinite wait).
  [[nodiscard]] TCacheLock LockCache() const { return TCacheLock(mutex_); }
  bool IsClearing() const { return clearing_; }
  void SetClearing(bool value) { clearing_ = value; }
  bool IsUpdating() const { return updating_; }
  void SetUpdating(bool value) { updating_ = value; }
  // The category lists, made on first use by the registered factory (the
  // flow classes may register it after the cache was made); nil without one.
  ICacheCategories* GetCategories() const;
  // The change reports collected for propagation after saves.
  TChangeReports& GetChangeReports() { return *change_reports_; }
  // The folder list of the cache; nil in the base (the folder cache has one).
  virtual TTypeList* GetFolderList() { return nullptr; }

 protected:
  void SetEmpty(bool value) { empty_ = value; }
  // Takes `database` as the attached one (nil allowed), freeing the previous
  // one without disconnecting it.
  void ReplaceDatabase(std::unique_ptr<TDatabaseInfoBase> database);

 private:
  void ReadOldStreamHeader(TKuvoFileStream& stream, const std::string& first_line);

  bool clearing_ = false;
  bool updating_ = false;
  bool empty_ = true;
  mutable std::unique_ptr<ICacheCategories> categories_;
  std::unique_ptr<TChangeReports> change_reports_ = std::make_unique<TChangeReports>();
  std::unique_ptr<TDatabaseInfoBase> database_;
  TBuiltInObjectIds built_in_ids_;
  mutable std::recursive_mutex mutex_;
};

// ---------------------------------------------------------------- database record

// What the cache writes into the database's record about itself.
//
// Stores the service-pack number: in the system data row 66667 (labelled
// "Service Pack Version" when the row is new) when the store hands out that
// table, and always in the store object.
void SetDatabaseServicePackNumber(TDatabaseInfoBase& database, int32_t number);
// Stores the language: the codes "DE"/"DEU", "US"/"EN", "JP" and "DK"
// (without regard to case) become "Deutsch", "English", "Japanese",
// "Danish"; any other text is kept as it is. The process-wide current
// database language takes the text as given.
void SetDatabaseLanguage(TDatabaseInfoBase& database, std::string_view code_or_name);
// Stores the service-pack text, unless it is the row label "Service Pack
// Version" (without regard to case) or equals the present text; the
// process-wide current service-pack number then becomes the highest
// installed service pack of the database's language and that text
// (FindHighestServicePack, 0 when none).
void SetDatabaseServicePack(TDatabaseInfoBase& database, std::string_view text);

}  // namespace kuvo
