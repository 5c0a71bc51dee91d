#include "foundation/options_store.h"

#include <mutex>

#include "foundation/byte_stream.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/program_settings.h"
#include "foundation/serializer.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"

namespace kuvo {

namespace {

constexpr const char* kStoreNames[] = {"", "ApplicationStore", "AllUserStore", "UserStore", ""};

const TCharSet& KeyChars() {
  static const TCharSet chars = TCharSet().AddRange('A', 'Z').AddRange('a', 'z').AddRange('0', '9').Add('_');
  return chars;
}

const TCharSet& KeyFirstChars() {
  static const TCharSet chars = TCharSet().AddRange('A', 'Z').AddRange('a', 'z');
  return chars;
}

// The user should learn that the settings of a file are not in use and that
// the file is kept; in silent mode (no one to show it to) it goes to the
// message log only.
void ReportUnreadableSettingsFile(const std::string& file_name, const std::string& reason) {
  std::string text = "The settings file \"" + file_name + "\" could not be read: " + reason;
  if (text.back() != '.') text += '.';
  text += " The file is kept unchanged; settings changed in this session are not saved to it.";
  DebugLog(text);
  if (SilentMode()) {
    AppendToMessageLog(text);
  } else {
    ShowWarningMessage(text);
  }
}

// The path whose access decides: the file when it exists, else its nearest
// existing folder.
std::string AccessPathOf(const std::string& file_name) {
  if (FileExistsLong(file_name)) return file_name;
  std::string folder = GetFileDir(file_name);
  if (folder.empty()) return ".";
  while (!DirectoryExistsLong(folder)) {
    const std::string parent = GetFileDir(folder);
    if (parent.empty() || parent == folder) break;
    folder = parent;
  }
  return folder;
}

// Holds the process-wide store; at program end it saves and frees it.
struct TStoreHolder {
  std::unique_ptr<TOptionsStore> store;
  ~TStoreHolder() {
    if (store) store->SaveAllLogged();
  }
};
TStoreHolder* g_holder = nullptr;

}  // namespace

// ---------------------------------------------------------------- TOptionsKey

TOptionsKey TOptionsKey::Create(std::string key, TOptionsLocation location) {
  TOptionsKey out(std::move(key));
  out.Location = location;
  return out;
}

TOptionsKey TOptionsKey::FromString(std::string key) { return TOptionsKey(std::move(key)); }

std::string TOptionsKey::GetSafeKey() const { return SanitizeIdentifier(Key, '_', KeyChars(), KeyFirstChars()); }

// ---------------------------------------------------------------- settings objects

void TOptionsBase::GetChildren(const std::function<void(const TComponent&)>& proc, const TComponent*) const {
  for (size_t i = 0; i < ComponentCount(); ++i) proc(*Components(i));
}

const TPropList& TSimpleSetting::ClassProperties() {
  static const TPropList& props = *new TPropList{Property(TVariantCodec{}, "Value", &TSimpleSetting::Value)};
  return props;
}

void TSimpleSetting::Assign(const TPersistent& source) {
  if (const auto* other = dynamic_cast<const TSimpleSetting*>(&source)) {
    Value = other->Value;
    return;
  }
  TOptionsBase::Assign(source);
}

void RegisterOptionsClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterComponentClass<TSimpleSetting>("Vx.Options.TSimpleSetting");
    RegisterComponentClass<TOptionsContainer>("Vx.Options.TOptionsContainer");
  });
}

// ---------------------------------------------------------------- TOptionsFile

TOptionsFile::TOptionsFile() { RegisterOptionsClasses(); }

void TOptionsFile::SetFileName(const std::string& file_name) {
  if (file_name.empty() || file_name == FileName) return;
  FileName = file_name;
  ReadOnlyState = 255;  // another file: its access is not known yet
}

void TOptionsFile::LoadFromFile(const std::string& file_name) {
  SetFileName(file_name);
  if (FileName.empty()) throw EInvalidOperation("Filename must be set.");
  try {
    TSerializer::LoadFromFile(FileName, *this, static_cast<TStreamingFormat>(Format));
  } catch (...) {
    // What is on disk is not what this container holds: writing it back
    // would destroy settings that were never read.
    load_failed_ = true;
    throw;
  }
  load_failed_ = false;
  Modified = false;
}

namespace {

// Server credentials below `component` (even encrypted, they are nobody
// else's business).
bool HoldsServerSecrets(const TComponent& component) {
  if (const auto* server = dynamic_cast<const TGWServerSettings*>(&component); server && server->HoldsSecrets())
    return true;
  for (size_t i = 0; i < component.ComponentCount(); ++i)
    if (HoldsServerSecrets(*component.Components(i))) return true;
  return false;
}

}  // namespace

void TOptionsFile::SaveToFile(const std::string& file_name) {
  SetFileName(file_name);
  if (FileName.empty()) throw EInvalidOperation("Filename must be set.");
  TSerializer::SaveToFile(*this, FileName, static_cast<TStreamingFormat>(Format), HoldsServerSecrets(*this));
  load_failed_ = false;
  Modified = false;
}

void TOptionsFile::LoadFromStream(TStream& stream) {
  TSerializer::LoadFromStream(stream, *this, static_cast<TStreamingFormat>(Format));
  Modified = false;
}

void TOptionsFile::SaveToStream(TStream& stream) {
  TSerializer::SaveToStream(*this, stream, static_cast<TStreamingFormat>(Format));
  Modified = false;
}

void TOptionsFile::Changed() {
  Modified = true;
  if (auto* owner = dynamic_cast<TOptionsFile*>(Owner())) owner->Changed();
}

bool TOptionsFile::IsReadOnly() {
  if (load_failed_) return true;
  if (ReadOnlyState == 255) {
    if (FileName.empty()) return false;
    ReadOnlyState = HasFileAccess(AccessPathOf(FileName), 2) ? 0 : 1;
  }
  return ReadOnlyState == 1;
}

std::string TOptionsFile::ToString() const { return TSerializer::ToString(*this, TStreamingFormat::XML); }

// ---------------------------------------------------------------- TOptionsContainer

bool TOptionsContainer::Contains(std::string_view name) const { return FindComponent(name) != nullptr; }

void TOptionsContainer::Remove(std::string_view name) {
  FreeComponent(FindComponent(name));
  Changed();
}

TVariantValue TOptionsContainer::GetValue(std::string_view name) const {
  const TComponent* option = FindComponent(name);
  if (option == nullptr) return TVariantValue();
  const auto* setting = dynamic_cast<const TSimpleSetting*>(option);
  if (setting == nullptr) throw EInvalidOperation("Type of setting is not TSimpleSetting");
  return setting->Value;
}

void TOptionsContainer::SetValue(std::string_view name, const TVariantValue& value) {
  Remove(name);
  auto& setting = CreateComponent<TSimpleSetting>();
  setting.Value = value;
  SetOption(name, setting);
}

TComponent* TOptionsContainer::GetOption(std::string_view name) const { return FindComponent(name); }

TComponent* TOptionsContainer::SetOption(std::string_view name, TComponent& option) {
  TComponent* stored = &option;
  if (option.Owner() == this) {
    TComponent* same = FindComponent(name);
    if (same != nullptr && same != stored) FreeComponent(same);
  } else {
    FreeComponent(FindComponent(name));
    std::unique_ptr<TComponent> copy = option.NewInstance();
    try {
      copy->Assign(option);
    } catch (const EConvertError&) {
      // No assignment of its own kind: copy the published state instead.
      TMemoryStream bytes;
      TSerializer::WriteComponent(bytes, option);
      bytes.SetPosition(0);
      TSerializer::ReadComponent(bytes, *copy);
    }
    copy->SetName("");
    stored = &InsertComponent(std::move(copy));
  }
  stored->SetName(name);
  Changed();
  return stored;
}

void TOptionsContainer::Load() { LoadFromFile(FileName); }

void TOptionsContainer::Save() {
  if (!CanWrite()) return;
  if (FileName.empty()) {
    if (auto* owner = dynamic_cast<TOptionsContainer*>(Owner())) {
      owner->Save();
      return;
    }
  }
  SaveToFile(FileName);
}

// ---------------------------------------------------------------- files

std::string GetApplicationSettingsFile() { return CombinePath(GetSpecialFolder(sfProgram), kSettingsFileName); }
std::string GetAllUsersSettingsFile() { return CombinePath(GetSpecialFolder(sfAllUsersData), kSettingsFileName); }
std::string GetUserSettingsFile() { return CombinePath(GetSpecialFolder(sfUserData), kSettingsFileName); }

TOptionsContainer& CreateStoreContainer(TComponent& owner, std::string_view name, const std::string& file_name) {
  auto& container = owner.CreateComponent<TOptionsContainer>();
  container.SetName(name);
  try {
    container.LoadFromFile(file_name);
  } catch (const std::exception& error) {
    ReportUnreadableSettingsFile(file_name, error.what());
  }
  return container;
}

// ---------------------------------------------------------------- TOptionsStore

TOptionsStore& TOptionsStore::Instance() {
  if (g_holder == nullptr || !g_holder->store) {
    // Everything the store uses at program end is set up before the holder,
    // so that it is torn down after the holder has saved.
    DebugLogEnabled();
    auto store = std::make_unique<TOptionsStore>();
    static TStoreHolder holder;
    g_holder = &holder;
    holder.store = std::move(store);
  }
  return *g_holder->store;
}

void TOptionsStore::FreeInstance() {
  if (g_holder == nullptr || !g_holder->store) return;
  g_holder->store->SaveAllLogged();
  g_holder->store.reset();
}

TOptionsStore::TOptionsStore()
    : TOptionsStore(TOptionsStoreFiles{GetApplicationSettingsFile(), GetAllUsersSettingsFile(), GetUserSettingsFile()}) {}

TOptionsStore::TOptionsStore(TOptionsStoreFiles files) : files_(std::move(files)) {
  RegisterOptionsClasses();
  SetName("OptionsStore");
}

TOptionsStore::~TOptionsStore() = default;

const std::string& TOptionsStore::FileOf(TOptionsLocation location) const {
  switch (location) {
    case TOptionsLocation::Application: return files_.Application;
    case TOptionsLocation::AllUser: return files_.AllUser;
    default: return files_.User;
  }
}

IApplicationOptions* TOptionsStore::GetStore(TOptionsLocation location) {
  const auto index = static_cast<size_t>(location);
  if (location == TOptionsLocation::Auto || index >= stores_.size()) return nullptr;
  if (stores_[index] == nullptr && location != TOptionsLocation::Database)
    stores_[index] = &CreateStoreContainer(*this, kStoreNames[index], FileOf(location));
  return stores_[index];
}

IApplicationOptions* TOptionsStore::FindReadStore(const TOptionsKey& key) {
  const int own = static_cast<int>(key.Location);
  if (own > static_cast<int>(TOptionsLocation::Database)) return nullptr;
  const std::string name = key.GetSafeKey();
  for (int level = own == 0 ? static_cast<int>(TOptionsLocation::Database) : own; level > 0; --level) {
    IApplicationOptions* store = GetStore(static_cast<TOptionsLocation>(level));
    if (store != nullptr && !name.empty() && store->Contains(name)) return store;
    if (own == level) return store;
  }
  return nullptr;
}

IApplicationOptions* TOptionsStore::FindWriteStore(const TOptionsKey& key) {
  return GetStore(key.Location == TOptionsLocation::Auto ? TOptionsLocation::User : key.Location);
}

namespace {

std::string CheckedSafeKey(const TOptionsKey& key) {
  std::string name = key.GetSafeKey();
  if (name.empty()) throw EArgumentException("Invalid settings key: \"" + key.Key + "\"");
  return name;
}

IApplicationOptions& CheckedWriteStore(TOptionsStore& options, const TOptionsKey& key) {
  IApplicationOptions* store = options.FindWriteStore(key);
  if (store == nullptr) throw EInvalidOperation("No settings store is set for the location of \"" + key.Key + "\"");
  return *store;
}

}  // namespace

TVariantValue TOptionsStore::GetValue(const TOptionsKey& key) {
  const std::string name = key.GetSafeKey();
  IApplicationOptions* store = FindReadStore(key);
  return store != nullptr && !name.empty() ? store->GetValue(name) : TVariantValue();
}

TVariantValue TOptionsStore::GetValueDef(const TOptionsKey& key, const TVariantValue& def) {
  TVariantValue value = GetValue(key);
  return value.IsEmptyOrNull() ? def : value;
}

void TOptionsStore::SetValue(const TOptionsKey& key, const TVariantValue& value) {
  const std::string name = CheckedSafeKey(key);
  CheckedWriteStore(*this, key).SetValue(name, value);
}

TComponent* TOptionsStore::GetOption(const TOptionsKey& key) {
  const std::string name = key.GetSafeKey();
  IApplicationOptions* store = FindReadStore(key);
  return store != nullptr && !name.empty() ? store->GetOption(name) : nullptr;
}

TComponent* TOptionsStore::SetOption(const TOptionsKey& key, TComponent& option) {
  const std::string name = CheckedSafeKey(key);
  return CheckedWriteStore(*this, key).SetOption(name, option);
}

namespace {

// A location container that holds nothing and has no file yet was only
// opened for a search: writing it would create empty settings files in every
// location the process may write (the program folder, the system-wide one).
bool WorthSaving(IApplicationOptions* store) {
  if (store == nullptr || store->IsReadOnly()) return false;
  const auto* container = dynamic_cast<const TOptionsContainer*>(store);
  return container == nullptr || container->FileName.empty() || container->ComponentCount() > 0 ||
         FileExistsLong(container->FileName);
}

}  // namespace

void TOptionsStore::SaveAll() {
  for (IApplicationOptions* store : stores_)
    if (WorthSaving(store)) store->Save();
}

void TOptionsStore::SaveAllLogged() {
  for (IApplicationOptions* store : stores_) {
    try {
      if (WorthSaving(store)) store->Save();
    } catch (const std::exception& error) {
      // Program end: nobody to ask; the next container is still saved.
      DebugLogObject(error);
      AppendToMessageLog(std::string("Settings could not be saved: ") + error.what());
    }
  }
}

void TOptionsStore::SetCustomStore(IApplicationOptions* store) {
  if (custom_component_ != nullptr) RemoveFreeNotification(custom_component_);
  custom_component_ = nullptr;
  stores_[static_cast<size_t>(TOptionsLocation::Database)] = store;
  if (store != nullptr) {
    custom_component_ = dynamic_cast<TComponent*>(store);
    if (custom_component_ != nullptr) FreeNotification(custom_component_);
  }
}

void TOptionsStore::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove && component != nullptr && component == custom_component_) {
    custom_component_ = nullptr;
    stores_[static_cast<size_t>(TOptionsLocation::Database)] = nullptr;
  }
}

std::string TOptionsStore::ToString() const {
  std::string text = "TOptionsStore";
  for (IApplicationOptions* store : stores_)
    if (store != nullptr) text += LineBreakStr() + store->ToString();
  return text;
}

}  // namespace kuvo
