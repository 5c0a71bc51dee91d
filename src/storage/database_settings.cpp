#include "storage/database_settings.h"

#include <algorithm>
#include <utility>

#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/serializer.h"
#include "foundation/strings.h"
#include "foundation/xml_writer.h"
#include "platform/xml/xml.h"
#include "storage/database_info.h"
#include "storage/storage_errors.h"

namespace kuvo {

namespace {

[[noreturn]] void Damaged(std::string_view reason) {
  throw ESettingsFormatError("The settings text is not valid: " + std::string(reason));
}

constexpr const char* kSimpleSettingClass = "TSimpleSetting";

bool IsObjectKind(std::string_view name) {
  return SameText(name, "object") || SameText(name, "inherited") || SameText(name, "inline");
}

// A damaged text raises ESettingsFormatError; so does a root that is no
// object (the serialisation would read any root element).
void CheckSettingsText(const std::string& text) {
  try {
    const xml::Document document = xml::Document::Parse(text);
    if (!IsObjectKind(document.Root().Name())) Damaged("the text holds no settings object");
  } catch (const xml::Error& error) {
    Damaged(error.what());
  }
}

// A "TSimpleSetting" whose Value the settings cannot hold (a list, a set,
// binary data): kept as read so that writing it back loses nothing.
bool HoldsKeptValue(const TStreamObject& object) {
  if (!SameText(object.ClassName, kSimpleSettingClass)) return false;
  for (const TStreamProperty& property : object.Properties) {
    if (!SameText(property.Name, "Value")) continue;
    try {
      TVariantCodec{}.Decode(property.Value);
    } catch (const EReadError&) {
      return true;
    }
  }
  return false;
}

// The settings' keys: letters, digits and "_", beginning with a letter.
const TCharSet& KeyChars() {
  static const TCharSet chars = TCharSet().AddRange('A', 'Z').AddRange('a', 'z').AddRange('0', '9').Add('_');
  return chars;
}

const TCharSet& KeyFirstChars() {
  static const TCharSet chars = TCharSet().AddRange('A', 'Z').AddRange('a', 'z');
  return chars;
}

}  // namespace

TDatabaseSettings::TDatabaseSettings(TDatabaseInfoBase& store, IStoredFilePtr file)
    : store_(store), file_(std::move(file)) {
  SetName(kDatabaseSettingsName);
}

TDatabaseSettings::~TDatabaseSettings() = default;

std::unique_ptr<TDatabaseSettings> TDatabaseSettings::Load(TDatabaseInfoBase& store) {
  // One connection level for the look-up and the read.
  TStoreConnection connection(store);
  IFileManagerPtr manager = CreateFileManager(store);
  // A database without settings gets none stored until they are saved: a
  // read must not write (the database may be read-only).
  IStoredFilePtr file = manager->FileExists(kDatabaseSettingsFileName) ? manager->GetFile(kDatabaseSettingsFileName)
                                                                       : NewStoredFile(kDatabaseSettingsFileName);
  auto settings = std::make_unique<TDatabaseSettings>(store, file);
  settings->Load();
  return settings;
}

void TDatabaseSettings::Load() {
  if (file_ == nullptr || file_->IsContentEmpty()) return;
  file_->GetContent().SetPosition(0);
  LoadFromStream(file_->GetContent());
  file_->GetContent().SetPosition(0);
}

std::string TDatabaseSettings::SafeKey(std::string_view key) {
  return SanitizeIdentifier(key, '_', KeyChars(), KeyFirstChars());
}

bool TDatabaseSettings::Contains(std::string_view key) const {
  const std::string safe_key = SafeKey(key);
  return !safe_key.empty() && TOptionsContainer::Contains(safe_key);
}

void TDatabaseSettings::Remove(std::string_view key) {
  const std::string safe_key = SafeKey(key);
  if (safe_key.empty() || FindComponent(safe_key) == nullptr) return;
  TOptionsContainer::Remove(safe_key);
}

TVariantValue TDatabaseSettings::GetValue(std::string_view key) const {
  const std::string safe_key = SafeKey(key);
  if (safe_key.empty()) return TVariantValue();
  // A value of a kind the settings do not handle, kept as read.
  const auto* kept = dynamic_cast<const TUnregisteredComponent*>(FindComponent(safe_key));
  if (kept != nullptr && SameText(kept->ClassName(), kSimpleSettingClass)) return TVariantValue();
  return TOptionsContainer::GetValue(safe_key);
}

void TDatabaseSettings::SetValue(std::string_view key, const TVariantValue& value) {
  const std::string safe_key = SafeKey(key);
  if (safe_key.empty()) throw EArgumentException("Invalid settings key: \"" + std::string(key) + "\"");
  TOptionsContainer::SetValue(safe_key, value);
}

std::vector<std::string> TDatabaseSettings::GetKeys() const {
  std::vector<std::string> keys;
  keys.reserve(ComponentCount());
  for (size_t i = 0; i < ComponentCount(); ++i) keys.push_back(Components(i)->Name());
  return keys;
}

void TDatabaseSettings::LoadFromStream(TStream& stream) {
  const std::string text = ReadStreamText(stream);
  // Parsed and checked whole before anything changes.
  CheckSettingsText(text);
  TStreamObject root;
  try {
    root = XmlToStreamObject(text);
  } catch (const EReadError& error) {
    Damaged(error.what());
  }

  for (TStreamProperty& property : root.Properties) {
    auto same = std::find_if(own_properties_.begin(), own_properties_.end(),
                             [&](const TStreamProperty& p) { return SameText(p.Name, property.Name); });
    if (same != own_properties_.end()) {
      *same = std::move(property);
    } else {
      own_properties_.push_back(std::move(property));
    }
  }
  TStreamObject one;
  one.ClassName = root.ClassName;
  one.Name = root.Name;
  for (TStreamObject& child : root.Children) {
    if (HoldsKeptValue(child)) {
      FreeComponent(FindComponent(child.Name));
      const std::string name = child.Name;
      InsertComponent(std::make_unique<TUnregisteredComponent>(std::move(child))).SetName(name);
      continue;
    }
    one.Children = {std::move(child)};
    TSerializer::ReadStreamObject(one, *this);
  }
  TOptionsFile::Modified = false;
}

void TDatabaseSettings::SaveToStream(TStream& stream) {
  const std::string text = ToString();
  stream.Write(text.data(), text.size());
  TOptionsFile::Modified = false;
}

std::string TDatabaseSettings::ToString() const {
  TStreamObject root = TSerializer::ComponentToStreamObject(*this);
  root.Properties.insert(root.Properties.begin(), own_properties_.begin(), own_properties_.end());
  return StreamObjectToXml(root);
}

void TDatabaseSettings::Save() {
  if (file_ == nullptr) return;
  file_->ClearContent();
  SaveToStream(file_->GetContent());
  file_->GetContent().SetPosition(0);
  // Into the settings' own database, never into another one that happens to
  // be open.
  CreateFileManager(store_)->SaveFile(*file_);
  TOptionsFile::Modified = false;
}

}  // namespace kuvo
