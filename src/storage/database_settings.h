// The settings of one database: named values kept in the database itself, as
// the stored file "settings.config" (file_manager.h).
//
// While a database is open, the program looks up options in its settings
// before the user's and the installation's. The settings define no keys of
// their own: their keys are those the rest of the program reads and writes.
// A key is used in its safe form (SafeKey: letters, digits and "_", starting
// with a letter; ‘Program Settings\BVEexport1’ is ‘Program_Settings_BVEexport1’)
// and compared without regard to case.
//
// Text form: the XML form of the program's settings containers
// (options_store.h, xml_writer.h), written and read by the same component
// serialisation, so the file reads back wherever such containers are read:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <object type="TDatabaseSettings" name="DatabaseStore" >
//     <object type="TSimpleSetting" name="DocuUrl" >
//       <Value type="string">https://example.org/docu</Value>
//     </object>
//   </object>
//
// Each value is one "TSimpleSetting" object (a never-set value one without
// Value). Settings objects of classes this program does not know, values of
// kinds the settings do not handle (lists, sets, binary data) and properties
// of the container itself are kept as read and written back unchanged. A text that is no well-formed XML, or
// whose root is no object, raises ESettingsFormatError and changes nothing.
//
// Saving writes into the settings' own database, the store they were loaded
// from, whatever database the program has open at that moment.
//
// Ownership: the settings borrow their store, which must outlive them. One
// thread at a time (the store's).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/options_store.h"
#include "storage/file_manager.h"
#include "storage/variant.h"

namespace kuvo {

class TDatabaseInfoBase;

// The stored file of the settings, and the settings' component name.
inline constexpr const char* kDatabaseSettingsFileName = "settings.config";
inline constexpr const char* kDatabaseSettingsName = "DatabaseStore";

class TDatabaseSettings : public TOptionsContainer {
 public:
  // The settings of the store: read from its stored "settings.config" when
  // the database holds that file, else empty (nothing is stored until Save).
  // Raises ESettingsFormatError for a damaged text; the store's errors pass on.
  static std::unique_ptr<TDatabaseSettings> Load(TDatabaseInfoBase& store);

  // Empty settings of `store` whose text lives in `file`.
  TDatabaseSettings(TDatabaseInfoBase& store, IStoredFilePtr file);
  ~TDatabaseSettings() override;

  std::string ClassName() const override { return "TDatabaseSettings"; }

  TDatabaseInfoBase& Store() const { return store_; }
  const IStoredFilePtr& File() const { return file_; }

  // The key as the settings use it; "" when nothing of it is usable.
  static std::string SafeKey(std::string_view key);

  // Keys are taken in their safe form (SafeKey) by every access below.
  bool Contains(std::string_view key) const override;
  // Nothing when there is no setting of that key.
  void Remove(std::string_view key) override;
  // Empty when there is no setting; EInvalidOperation "Type of setting is not
  // TSimpleSetting" for a kept setting of another class.
  TVariantValue GetValue(std::string_view key) const override;
  Variant GetValue(const char* key) const { return FromVariantValue(GetValue(std::string_view(key))); }
  Variant GetValue(const std::string& key) const { return FromVariantValue(GetValue(std::string_view(key))); }
  // Replaces the setting of the key (it moves to the end of the list).
  // EArgumentException for a key with nothing usable.
  void SetValue(std::string_view key, const TVariantValue& value) override;
  void SetValue(std::string_view key, const Variant& value) { SetValue(key, ToVariantValue(value)); }
  // The keys in their order.
  std::vector<std::string> GetKeys() const;
  size_t Count() const { return ComponentCount(); }
  // A setting changed since the text was last read or written.
  bool Modified() const { return TOptionsFile::Modified; }

  // Reads the text from the stream's position to its end: every setting in it
  // replaces the one of the same key, the others stay.
  void LoadFromStream(TStream& stream);
  // Writes the text at the stream's position.
  void SaveToStream(TStream& stream);
  // The text: what the serialisation writes, with the container's own
  // properties kept as read.
  std::string ToString() const override;

  // Reads the file object's text again over what the settings hold.
  void Load() override;
  // Writes the text into the file object and stores it in the settings' own
  // database (not in whichever database is current).
  void Save() override;

 private:
  TDatabaseInfoBase& store_;
  IStoredFilePtr file_;
  // Properties of the container object in the text; the class publishes
  // none, so they are kept as read and written back.
  std::vector<TStreamProperty> own_properties_;
};

}  // namespace kuvo
