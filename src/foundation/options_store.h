// The options store (modules Vx.Options, Vx.Options.Store): every persistent
// setting of the program, kept in named containers, one per location.
//
// | location      | container          | kept in                                     |
// |---------------|--------------------|---------------------------------------------|
// | `Application` | "ApplicationStore" | "settings.config" in the program folder     |
// | `AllUser`     | "AllUserStore"     | "settings.config" in the all-users folder   |
// | `User`        | "UserStore"        | "settings.config" in the user data folder   |
// | `Database`    | set from outside   | inside the attached database                |
//
// A container is a component tree (component.h) whose children are the
// settings objects, each named after its (safe) key; it is stored in the XML
// form (xml_writer.h). A read with location `Auto` looks in the database,
// user, all-users and application containers, in that order, and takes the
// first that holds the key; a read with an explicit location looks only
// there. A write with `Auto` goes to the user container (which from then on
// shadows the others). At program end every open container that may be
// written is written, whether or not it changed.
//
// A settings file that exists but cannot be read is never overwritten: its
// container keeps what it had, counts as read-only (its settings can still
// be changed in memory, they are just not saved) and the fault is reported
// through the user messages (messages.h) and the debug log.
//
// The database container is any object implementing `IApplicationOptions`
// (the storage layer's database settings): the store only borrows it. When
// it is a `TComponent` the store forgets it by free notification when it is
// destroyed; otherwise its owner calls SetCustomStore(nullptr) first.
//
// Threads: main thread only; nothing here locks.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/component.h"
#include "foundation/errors.h"
#include "foundation/utils.h"

namespace kuvo {

class TStream;

enum class TOptionsLocation : uint8_t {
  Auto = 0,  // not a place: search on read, `User` on write
  Application = 1,
  AllUser = 2,
  User = 3,
  Database = 4,
};

// The address of a setting. Keys may hold blanks and back-slashes
// (‘Program Settings\BVEexport1’); containers see only the safe form.
struct TOptionsKey {
  TOptionsLocation Location = TOptionsLocation::Auto;
  std::string Key;

  TOptionsKey() = default;
  // A plain text is a key with location `Auto`.
  TOptionsKey(const char* key) : Key(key) {}
  TOptionsKey(std::string key) : Key(std::move(key)) {}

  static TOptionsKey Create(std::string key, TOptionsLocation location);
  static TOptionsKey FromString(std::string key);

  // The key as a component name: trimmed, leading characters dropped until
  // a letter leads, every character other than A-Z, a-z, 0-9 and '_'
  // replaced by '_' (‘Program Settings\BVEexport1’ gives
  // ‘Program_Settings_BVEexport1’, "1st" gives "st"); "" when nothing is left.
  std::string GetSafeKey() const;
};

// A settings container as the store uses it. Names are safe keys, compared
// without regard to case. Components handed out belong to the container.
class IApplicationOptions {
 public:
  virtual bool Contains(std::string_view name) const = 0;
  // Frees the setting of that name, if any; the container counts as modified.
  virtual void Remove(std::string_view name) = 0;
  // Empty when missing; the value of a `TSimpleSetting`; for any other
  // setting EInvalidOperation "Type of setting is not TSimpleSetting".
  virtual TVariantValue GetValue(std::string_view name) const = 0;
  // Replaces the setting of that name by a `TSimpleSetting` with the value.
  virtual void SetValue(std::string_view name, const TVariantValue& value) = 0;
  // The setting of that name; nullptr when missing.
  virtual TComponent* GetOption(std::string_view name) const = 0;
  // Stores the object under the name and returns the stored object: an
  // object the container owns is renamed; any other is copied (the caller
  // keeps it). A setting of the same name is replaced.
  virtual TComponent* SetOption(std::string_view name, TComponent& option) = 0;
  // Reads the container's storage again over what it holds.
  virtual void Load() = 0;
  // Writes the container to its storage when it may be written.
  virtual void Save() = 0;
  // The storage may not be written.
  virtual bool IsReadOnly() = 0;
  // The container's text (debug log).
  virtual std::string ToString() const = 0;

 protected:
  virtual ~IApplicationOptions() = default;
};

// The base of every settings object: its owned components stream as its
// children, and children read into it are owned by it.
class TOptionsBase : public TComponent {
 public:
  std::string ClassName() const override { return "TOptionsBase"; }
  void GetChildren(const std::function<void(const TComponent&)>& proc, const TComponent* root) const override;
  TComponent* GetChildOwner() override { return this; }
};

// One named value; `Value` is published (stored when not empty).
class TSimpleSetting : public TOptionsBase {
 public:
  TVariantValue Value;

  std::string ClassName() const override { return "TSimpleSetting"; }
  static const TPropList& ClassProperties();
  const TPropList& Properties() const override { return ClassProperties(); }
  void Assign(const TPersistent& source) override;
};

// A settings object with its own file.
class TOptionsFile : public TOptionsBase {
 public:
  TOptionsFile();
  std::string ClassName() const override { return "TOptionsFile"; }

  // Streaming format (serializer.h): 1 binary, 2 text, 3 XML.
  uint8_t Format = 3;
  std::string FileName;
  // 255 not yet known, 0 writable, 1 read-only.
  uint8_t ReadOnlyState = 255;
  // A setting changed since the last load or save.
  bool Modified = false;

  // A given name replaces FileName first; with neither, EInvalidOperation
  // "Filename must be set.". Loading a missing or empty file changes
  // nothing. A file that fails to load raises, and from then on the
  // container counts as read-only until a load succeeds (the file is kept).
  void LoadFromFile(const std::string& file_name = "");
  void SaveToFile(const std::string& file_name = "");
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream);
  // Marks this (and an owning options file) modified.
  void Changed();
  // The location may not be written: no read-and-write access to the file,
  // or, while it does not exist, to its nearest existing folder (computed
  // once per file name); or the file exists but failed to load. Without a
  // file name: writable.
  virtual bool IsReadOnly();
  bool CanWrite() { return !IsReadOnly(); }
  // The file was there but could not be read; it is kept and not written.
  bool LoadFailed() const { return load_failed_; }
  // The settings in the XML form.
  std::string ToString() const;

 private:
  void SetFileName(const std::string& file_name);
  bool load_failed_ = false;
};

// A named collection of settings objects, each owned and named after its key.
class TOptionsContainer : public TOptionsFile, public IApplicationOptions, public IDebugable {
 public:
  std::string ClassName() const override { return "TOptionsContainer"; }

  bool Contains(std::string_view name) const override;
  void Remove(std::string_view name) override;
  TVariantValue GetValue(std::string_view name) const override;
  void SetValue(std::string_view name, const TVariantValue& value) override;
  TComponent* GetOption(std::string_view name) const override;
  // A copy is made by the class's Assign, or, when it has none for its own
  // kind (EConvertError), through the binary form.
  TComponent* SetOption(std::string_view name, TComponent& option) override;
  void Load() override;
  // Nothing when the container may not be written; a container without file
  // name owned by a container asks its owner; otherwise SaveToFile. Does not
  // look at Modified.
  void Save() override;
  bool IsReadOnly() override { return TOptionsFile::IsReadOnly(); }
  std::string ToString() const override { return TOptionsFile::ToString(); }
};

// Registers the settings classes of this module for streaming (idempotent).
void RegisterOptionsClasses();

inline constexpr const char* kSettingsFileName = "settings.config";
std::string GetApplicationSettingsFile();
std::string GetAllUsersSettingsFile();
std::string GetUserSettingsFile();

// A container owned by `owner`, named, and loaded from `file_name`. A load
// failure is reported (debug log and user message) and swallowed; the
// container then keeps the file (LoadFailed).
TOptionsContainer& CreateStoreContainer(TComponent& owner, std::string_view name, const std::string& file_name);

// The files of the three location containers.
struct TOptionsStoreFiles {
  std::string Application;
  std::string AllUser;
  std::string User;
};

class TOptionsStore : public TComponent, public IDebugable {
 public:
  // The process-wide store, created on first use; at program end it writes
  // every container it may write (SaveAllLogged) and is freed.
  static TOptionsStore& Instance();
  // SaveAllLogged and frees the process-wide store now (orderly shutdown);
  // the next Instance creates a new one.
  static void FreeInstance();

  // The files of GetApplicationSettingsFile, GetAllUsersSettingsFile and
  // GetUserSettingsFile. A store made here writes its containers only when
  // asked (SaveAll, SaveAllLogged), not when it is destroyed.
  TOptionsStore();
  explicit TOptionsStore(TOptionsStoreFiles files);
  ~TOptionsStore() override;

  std::string ClassName() const override { return "TOptionsStore"; }

  // Empty when no container holds the key (or for a key with nothing usable).
  TVariantValue GetValue(const TOptionsKey& key);
  // `def` when GetValue gives empty or Null.
  TVariantValue GetValueDef(const TOptionsKey& key, const TVariantValue& def);
  // EArgumentException for a key with nothing usable; EInvalidOperation
  // when the location has no container (`Database` without database).
  void SetValue(const TOptionsKey& key, const TVariantValue& value);
  TComponent* GetOption(const TOptionsKey& key);
  TComponent* SetOption(const TOptionsKey& key, TComponent& option);
  // The stored object of that key; when there is none, a new T with its
  // defaults is stored (at the write location). EInvalidCast "Invalid class
  // typecast" when the stored object is of another class.
  template <class T>
  T& GetOrCreateOption(const TOptionsKey& key) {
    TComponent* found = GetOption(key);
    if (found == nullptr) {
      T fresh;
      found = SetOption(key, fresh);
    }
    T* typed = dynamic_cast<T*>(found);
    if (typed == nullptr) throw EInvalidCast("Invalid class typecast");
    return *typed;
  }

  // The container of the location, opened on first use; nullptr for `Auto`,
  // and for `Database` while none is set.
  IApplicationOptions* GetStore(TOptionsLocation location);
  // Where a read of the key looks (see above); nullptr when nowhere.
  IApplicationOptions* FindReadStore(const TOptionsKey& key);
  // Where a write of the key goes; nullptr when that location has none.
  IApplicationOptions* FindWriteStore(const TOptionsKey& key);

  // Saves every open container that may be written, except an empty one
  // whose file does not exist; the first failure passes to the caller.
  void SaveAll();
  // The same; each failure goes to the debug log and the message log and
  // the next container is saved.
  void SaveAllLogged();

  // Sets the `Database` container (nullptr clears it).
  void SetCustomStore(IApplicationOptions* store);

  // "TOptionsStore", then for each open container a line break and its text.
  std::string ToString() const override;

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  const std::string& FileOf(TOptionsLocation location) const;

  TOptionsStoreFiles files_;
  std::array<IApplicationOptions*, 5> stores_{};
  TComponent* custom_component_ = nullptr;
};

}  // namespace kuvo
