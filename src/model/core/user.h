// TUser: the users of a database (kind 7) and the contacts among them.
//
// Users own the other model objects (owned_object.h), carry a rights level
// that decides what each may do with an object (IsActionAllowed,
// IsActionAllowedOn) and a password with which they log in to a database
// (authentication.h). A user whose folder lies in the contacts folder tree
// (top folder kContactsFolderGuid) is a contact: object class 19 (Contact)
// and rights gurReference, a person named in data sets who never logs in.
// A reference user is any user whose rights are gurReference.
//
// The rights levels and the login record (TKuvoUserRights,
// TKuvoAuthentication) are declared with the application controller, which
// holds the login record of the current user.
//
// Persistent forms (the plain fields are described once, in OwnFields):
//   rows    xBenutzer columns 129 .. 143. A stored rights number goes through
//           NormalizeRights; one that then lies outside 0 .. 4 reads as
//           gurGuest. The password column holds the text as typed in a
//           database below version 6108 and EncryptString of it from 6108 on;
//           reading follows the same rule (a row of a 6107 database is taken
//           as it stands).
//   JSON    "longName", "password" (EncryptString), "email", "description",
//           "address", "phone", "fax", "centralContact", "link", "logo",
//           "userRights" (the rights level's name). "password" is decrypted
//           when "jsonVersion" is at least "1.1.3", else taken as it stands.
//   stream  one own line after the inherited lines (none for a stub):
//           description, phone, rights level, password. The password field
//           is written as kStreamPasswordMarker followed by EncryptString of
//           the password, so model files never hold it in the clear; a field
//           without the marker (files written before) is the password as it
//           stands. An empty password is written as an empty field.
//
// The password is held in memory as typed. It is never logged or shown:
// change reports show "********" for it, and no error text quotes it.
//
// Threads: as every model object, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/guid.h"
#include "model/core/application_controller.h"
#include "model/core/field_description.h"
#include "model/core/model_interfaces.h"
#include "model/core/owned_object.h"

namespace kuvo {

// The top folder of the contacts folder tree.
inline constexpr TGUID kContactsFolderGuid{0xECC6F37B, 0x3C4E, 0x48A2, {0x84, 0x3D, 0x0C, 0x01, 0xCD, 0x8F, 0x4E, 0x8F}};

// Databases from this version on store users' passwords encrypted.
inline constexpr int32_t kEncryptedPasswordsDbVersion = 6108;
// JSON from this "jsonVersion" on carries the password encrypted.
inline constexpr std::string_view kEncryptedPasswordJsonVersion = "1.1.3";

// The prefix of an encrypted password field in the model text stream. It
// starts with a control character (U+0001) that cannot be typed into a
// password field, so a password written by older programs "as held" never
// looks like the encrypted form; Base64, which follows it, holds neither a
// comma nor a quote, so the field needs no quoting.
inline constexpr std::string_view kStreamPasswordMarker = "\x01" "enc1:";

// The name of a rights level in JSON ("Admin", "MainUser", "Clerk", "Guest",
// "Reference") and its caption ("Administrator", "Project Manager",
// "LCA Expert", "Guest", "Reference").
std::string UserRightsName(TKuvoUserRights rights);
std::string UserRightsCaption(TKuvoUserRights rights);
// The level of a number 0 .. 4; gurGuest for any other number.
TKuvoUserRights UserRightsFromLevel(int32_t level);

// Actions that IsActionAllowed knows (codes 0 .. 255; 9 and above: never).
inline constexpr int32_t kActionDelete = 3;

class TUser : public TOwnedKuvoObject, public IUser {
 public:
  // Object class User, rights gurReference, every text empty.
  TUser();

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TUser>(); }

  // ---- Rights ----

  TKuvoUserRights GetUserRights() const { return FUserRights; }
  void SetUserRights(TKuvoUserRights rights) { FUserRights = rights; }
  bool IsReferenceUser() const { return FUserRights == TKuvoUserRights::gurReference; }
  // The name in JSON of the rights level.
  std::string GetRightsName() const { return UserRightsName(FUserRights); }
  // The level whose name, else whose caption, equals the text without regard
  // to case; EInvalidArgumentException "Argument aValue has invalid value %s"
  // when neither does.
  static TKuvoUserRights ParseRights(std::string_view text);
  // A stored rights number: below 1000 the level itself; 1000 and above
  // value div 1000 - 1 (1000 gurAdmin .. 5000 gurReference). Not validated:
  // 999 stays 999 (UserRightsFromLevel makes a level of it).
  static int32_t NormalizeRights(int32_t value);

  // ---- IUser ----

  // The password as held (plain text). Never log or show it.
  std::string GetPassword() const override { return FPassword; }
  void SetPassword(std::string password) { FPassword = std::move(password); }
  // A reference user may do nothing. Otherwise: actions 0, 6, 8 always;
  // 1, 2, 3, 5 for administrators, project managers and LCA experts; 4, 7
  // for administrators only; any other action never.
  bool IsActionAllowed(int32_t action) const override;
  // IsActionAllowed, narrowed by the object (nil: IsActionAllowed alone):
  // for actions 1, 2, 3 an LCA expert acts only on owned objects it owns, and
  // only an administrator acts on a user who is not a reference user; on an
  // object quality-assured both now and as loaded only an administrator acts.
  bool IsActionAllowedOn(int32_t action, TKuvoObject* object) const override;

  // ---- Folders and contacts ----

  // Whether the folder of `type_id` lies in the contacts folder tree (its top
  // folder has kContactsFolderGuid); false without a cache or such a folder.
  virtual bool IsContactTypeId(int32_t type_id) const;
  // Sets the folder. Into the contacts tree: rights gurReference, object
  // class Contact. Out of it, for a reference user: rights gurGuest (not the
  // former level), object class User. Between ordinary folders the rights
  // stay.
  void SetTypeId(int32_t type_id) override;
  // The inherited group; the login record of the application controller
  // follows when it is this user's.
  void SetGroupGuid(const TGUID& guid) override;

  // ---- Class ----

  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankUser; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::User); }
  int32_t Get_I_TYPE() const override { return kUserTypeCode; }
  // "Contact" for object class 19, else "User".
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override { return "Contact"; }
  std::string GetHint() const override { return FDescription; }
  // False for a reference user; otherwise whether the database attached to
  // the object cache holds both server-link texts.
  bool IsActiveUser() const override;
  // The inherited answer, or true for a contact.
  bool MatchesTypes(const TSearchCriteria& criteria) const override;

  // ---- Indexed properties ----
  // Texts 0 description, 1 phone, 2 password, 3 long name, 4 address, 5 fax,
  // 6 e-mail, 7 link, 8 central contact, 9 logo, read and stored without
  // trailing blanks and control characters; integer 0 the rights level
  // (UserRightsFromLevel when set). Other indexes raise the inherited error.

  int32_t GetIntProperty(int32_t index) const override;
  std::string GetStringProperty(int32_t index) const override;
  void SetIntProperty(int32_t index, int32_t value) override;
  void SetStringProperty(int32_t index, const std::string& text) override;
  int32_t GetStringPropertyCount() const override { return 10; }
  int32_t GetIntPropertyCount() const override { return 1; }
  int32_t GetObjectPropertyCount() const override { return 1; }

  // ---- Persistence (see the top of the file) ----

  void ReadFromDataSet(IDataSet& dataset) override;
  void WriteToDataSet(IDataSet& dataset) override;
  // Open, BeforeWrite, the inherited deletion, Post; a failure cancels the
  // row and passes on; Close in every case.
  void DeleteFromDataSet(IDataSet& dataset) override;
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  // The inherited copy; from a TUser all eleven fields.
  void Assign(const TKuvoObject* source) override;
  // The inherited reset; then the history rows of the user's xBenutzer row
  // (by GUID) in the database of the object cache.
  void DeleteDetailsFromDB() override;
  // Drops the history rows of the user written after that transaction.
  void DeleteHistoryAfterTransaction(int32_t transaction) override;

  // The plain fields of the class, described once (rows, JSON, copy).
  static const TFieldTable<TUser>& OwnFields();

  // The password field of a model-text-stream line: written in the marked
  // encrypted form; read back from it, or taken as it stands when unmarked.
  // A marked field that cannot be decrypted (another text key, a damaged
  // file) is taken as it stands too, as no stream field raises.
  static std::string PasswordToStreamField(std::string_view password);
  static std::string PasswordFromStreamField(std::string_view field);

 private:
  std::string* TextField(int32_t index);
  const std::string* TextField(int32_t index) const;
  void SetRightsNumber(int32_t value) { FUserRights = UserRightsFromLevel(NormalizeRights(value)); }
  // The version of the database attached to the object cache; the current
  // one when there is none (passwords are then stored encrypted).
  static int32_t AttachedDatabaseVersion();

  std::string FDescription;
  std::string FPhone;
  TKuvoUserRights FUserRights = TKuvoUserRights::gurReference;
  std::string FPassword;
  std::string FLongName;
  std::string FAddress;
  std::string FFax;
  std::string FEmail;
  std::string FLink;
  std::string FCentralContact;
  std::string FLogo;
};

// Registers TUser with the model factory under type id 7. Called by the
// program's start-up (and by tests); repeating it does no harm.
void RegisterUserClasses();

}  // namespace kuvo
