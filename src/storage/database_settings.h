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
// Text form: the XML form of the program's settings containers, so the file
// reads back wherever such containers are read:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <object type="TDatabaseSettings" name="DatabaseStore" >
//     <object type="TSimpleSetting" name="DocuUrl" >
//       <Value type="string">https://example.org/docu</Value>
//     </object>
//   </object>
//
// Lines end in CR LF and are indented by two blanks a level. Each value is
// one "TSimpleSetting" object; its Value element carries the kind: "null",
// "boolean", "shortint" / "smallint" / "longint" / "int64", "double",
// "currency" (ten-thousandths), "date" (local time with its UTC offset),
// "string" / "longstring" / "utf8string". A value never set (empty) is left
// out. Settings objects of other classes, and values of kinds these settings
// do not handle (lists, sets, binary data), are kept as they were read and
// written back unchanged. Reading is tolerant as the containers' reader is:
// kind and element names in any case, a missing or unknown kind reads as an
// identifier ("True", "False", "Null"), unreadable numbers as 0. A text that
// is no well-formed XML raises ESettingsFormatError and changes nothing.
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
#include "storage/file_manager.h"
#include "storage/variant.h"

namespace kuvo {

class TDatabaseInfoBase;
namespace database_settings_internal {
struct TSetting;
}

// The stored file of the settings, and the settings' component name.
inline constexpr const char* kDatabaseSettingsFileName = "settings.config";
inline constexpr const char* kDatabaseSettingsName = "DatabaseStore";

class TDatabaseSettings {
 public:
  // The settings of the store: read from its stored "settings.config" when
  // the database holds that file, else empty (nothing is stored until Save).
  // Raises ESettingsFormatError for a damaged text; the store's errors pass on.
  static std::unique_ptr<TDatabaseSettings> Load(TDatabaseInfoBase& store);

  // Empty settings of `store` whose text lives in `file`.
  TDatabaseSettings(TDatabaseInfoBase& store, IStoredFilePtr file);
  virtual ~TDatabaseSettings();
  TDatabaseSettings(const TDatabaseSettings&) = delete;
  TDatabaseSettings& operator=(const TDatabaseSettings&) = delete;

  // "DatabaseStore".
  const std::string& Name() const { return name_; }
  TDatabaseInfoBase& Store() const { return store_; }
  const IStoredFilePtr& File() const { return file_; }

  // The key as the settings use it; "" when nothing of it is usable.
  static std::string SafeKey(std::string_view key);

  bool Contains(std::string_view key) const;
  // Nothing when there is no setting of that key.
  void Remove(std::string_view key);
  // Empty when there is no setting; EInvalidOperation "Type of setting is not
  // TSimpleSetting" for a kept setting of another class.
  Variant GetValue(std::string_view key) const;
  // Replaces the setting of the key (it moves to the end of the list).
  // EArgumentException for a key with nothing usable.
  void SetValue(std::string_view key, const Variant& value);
  // The keys in their order.
  std::vector<std::string> GetKeys() const;
  size_t Count() const;
  // A setting changed since the text was last read or written.
  bool Modified() const { return modified_; }

  // Reads the text from the stream's position to its end: every setting in it
  // replaces the one of the same key, the others stay.
  void LoadFromStream(TStream& stream);
  // Writes the text at the stream's position.
  void SaveToStream(TStream& stream) const;
  // The text.
  std::string ToString() const;

  // Writes the text into the file object and stores it in the settings' own
  // database (not in whichever database is current).
  virtual void Save();

 private:
  struct TContent;

  const database_settings_internal::TSetting* Find(std::string_view safe_key) const;

  TDatabaseInfoBase& store_;
  IStoredFilePtr file_;
  std::string name_ = kDatabaseSettingsName;
  std::unique_ptr<TContent> content_;
  bool modified_ = false;
};

}  // namespace kuvo
