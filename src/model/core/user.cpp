// Users and contacts: rights, folders, indexed properties and the persistent
// forms of TUser.
#include "model/core/user.h"

#include <array>
#include <exception>

#include "foundation/base64.h"
#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "foundation/text_encryption.h"
#include "foundation/utils.h"
#include "model/core/model_factory.h"
#include "model/core/object_cache_interface.h"
#include "model/core/search_criteria.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"

namespace kuvo {

namespace {

constexpr std::array<int32_t, 12> kUserFieldIds = {
    fid::xBenutzer_xID,          fid::xBenutzer_xTyp,       fid::xBenutzer_xBenutzer_ID,
    fid::xBenutzer_xDatum_Zeit,  fid::xBenutzer_xName,      fid::xBenutzer_xGUID,
    fid::xBenutzer_xFlags,       fid::xBenutzer_xVersionNo, fid::xBenutzer_xObjectState,
    fid::xBenutzer_xObjectClass, fid::xBenutzer_xQAStatus,  fid::xBenutzer_xGroup,
};

constexpr std::array<const char*, 5> kRightsNames = {"Admin", "MainUser", "Clerk", "Guest", "Reference"};
constexpr std::array<const char*, 5> kRightsCaptions = {"Administrator", "Project Manager", "LCA Expert", "Guest",
                                                        "Reference"};

constexpr int32_t kRightsProperty = 0;
constexpr int32_t kRightsThousands = 1000;
constexpr const char* kPasswordJsonKey = "password";
constexpr const char* kJsonVersionKey = "jsonVersion";

size_t RightsIndex(TKuvoUserRights rights) {
  const auto index = static_cast<size_t>(rights);
  return index < kRightsNames.size() ? index : static_cast<size_t>(TKuvoUserRights::gurGuest);
}

TFieldValue ReferenceCaptionValue() {
  return TFieldValue::OfText(UserRightsCaption(TKuvoUserRights::gurReference));
}

// The database attached to the object cache; nil without either.
TDatabaseInfoBase* AttachedDatabase() {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
}

// Purges history rows of the user's xBenutzer row through the attached
// database; nothing without one.
void PurgeUserHistory(const TGUID& guid, IDataFieldConstraintPtr history_constraint) {
  TDatabaseInfoBase* store = AttachedDatabase();
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtUser, CreateGuidEqualsConstraint(fid::xBenutzer_xGUID, guid),
                        std::move(history_constraint));
}

}  // namespace

// ---- Rights levels ----

std::string UserRightsName(TKuvoUserRights rights) { return kRightsNames[RightsIndex(rights)]; }

std::string UserRightsCaption(TKuvoUserRights rights) { return kRightsCaptions[RightsIndex(rights)]; }

TKuvoUserRights UserRightsFromLevel(int32_t level) {
  if (level < 0 || level > static_cast<int32_t>(TKuvoUserRights::gurReference)) return TKuvoUserRights::gurGuest;
  return static_cast<TKuvoUserRights>(level);
}

TKuvoUserRights TUser::ParseRights(std::string_view text) {
  for (size_t i = 0; i < kRightsNames.size(); ++i)
    if (SameText(text, kRightsNames[i])) return static_cast<TKuvoUserRights>(i);
  for (size_t i = 0; i < kRightsCaptions.size(); ++i)
    if (SameText(text, kRightsCaptions[i])) return static_cast<TKuvoUserRights>(i);
  throw EInvalidArgumentException("Argument aValue has invalid value " + std::string(text));
}

int32_t TUser::NormalizeRights(int32_t value) {
  return value < kRightsThousands ? value : value / kRightsThousands - 1;
}

// ---- Creation ----

TUser::TUser() { SetObjectClass(TObjectType::User); }

std::span<const int32_t> TUser::GetFieldIds() const { return kUserFieldIds; }

std::string TUser::GetKindCaption() const {
  return GetObjectClass() == TObjectType::Contact ? "Contact" : "User";
}

// ---- Action checks ----

bool TUser::IsActionAllowed(int32_t action) const {
  if (IsReferenceUser()) return false;
  switch (action) {
    case 0:
    case 6:
    case 8:
      return true;
    case 1:
    case 2:
    case 3:
    case 5:
      return FUserRights == TKuvoUserRights::gurAdmin || FUserRights == TKuvoUserRights::gurMainUser ||
             FUserRights == TKuvoUserRights::gurClerk;
    case 4:
    case 7:
      return FUserRights == TKuvoUserRights::gurAdmin;
    default:
      return false;
  }
}

bool TUser::IsActionAllowedOn(int32_t action, TKuvoObject* object) const {
  bool allowed = IsActionAllowed(action);
  if (!allowed || object == nullptr) return allowed;
  if (action == 1 || action == 2 || action == 3) {
    if (FUserRights == TKuvoUserRights::gurClerk)
      if (const auto* owned = dynamic_cast<const TOwnedKuvoObject*>(object))
        allowed = owned->GetOwner() != nullptr && IsSameObject(owned->GetOwner(), this);
    if (const auto* user = dynamic_cast<const TUser*>(object); user != nullptr && !user->IsReferenceUser())
      allowed = FUserRights == TKuvoUserRights::gurAdmin;
  }
  if (object->GetQAStatus() == TQAStatus::QualityAssured && object->GetLoadedQAStatus() == TQAStatus::QualityAssured)
    allowed = allowed && FUserRights == TKuvoUserRights::gurAdmin;
  return allowed;
}

// ---- Folders and contacts ----

bool TUser::IsContactTypeId(int32_t type_id) const {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return false;
  IFolder* folder = cache->GetTypeById(type_id);
  if (folder == nullptr) return false;
  IFolder* top = cache->GetBaseFolder(folder);
  return top != nullptr && top->GetGuid() == kContactsFolderGuid;
}

void TUser::SetTypeId(int32_t type_id) {
  const bool contact = IsContactTypeId(type_id);
  if (contact)
    FUserRights = TKuvoUserRights::gurReference;
  else if (IsReferenceUser())
    FUserRights = TKuvoUserRights::gurGuest;
  // The inherited operation makes the object class that of the kind (User);
  // a contact's class is set after it, or it would be lost.
  TOwnedKuvoObject::SetTypeId(type_id);
  if (contact) SetObjectClass(TObjectType::Contact);
}

void TUser::SetGroupGuid(const TGUID& guid) {
  TOwnedKuvoObject::SetGroupGuid(guid);
  if (IsNullGuid(FGuid) || !TKuvoController::Exists()) return;
  TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
  if (login.GetGuid() == FGuid) login.SetGroupGuid(guid);
}

bool TUser::IsActiveUser() const {
  if (IsReferenceUser()) return false;
  TDatabaseInfoBase* store = AttachedDatabase();
  return store != nullptr && !store->ServerLinkInfoA.empty() && !store->ServerLinkInfoB.empty();
}

bool TUser::MatchesTypes(const TSearchCriteria& criteria) const {
  return TOwnedKuvoObject::MatchesTypes(criteria) || GetObjectClass() == TObjectType::Contact;
}

// ---- Indexed properties ----

std::string* TUser::TextField(int32_t index) {
  return const_cast<std::string*>(static_cast<const TUser*>(this)->TextField(index));
}

const std::string* TUser::TextField(int32_t index) const {
  switch (index) {
    case 0: return &FDescription;
    case 1: return &FPhone;
    case 2: return &FPassword;
    case 3: return &FLongName;
    case 4: return &FAddress;
    case 5: return &FFax;
    case 6: return &FEmail;
    case 7: return &FLink;
    case 8: return &FCentralContact;
    case 9: return &FLogo;
    default: return nullptr;
  }
}

std::string TUser::GetStringProperty(int32_t index) const {
  const std::string* field = TextField(index);
  if (field == nullptr) return TOwnedKuvoObject::GetStringProperty(index);
  return TrimWhite(*field, false, true);
}

void TUser::SetStringProperty(int32_t index, const std::string& text) {
  std::string* field = TextField(index);
  if (field == nullptr) return TOwnedKuvoObject::SetStringProperty(index, text);
  *field = TrimWhite(text, false, true);
}

int32_t TUser::GetIntProperty(int32_t index) const {
  if (index != kRightsProperty) return TOwnedKuvoObject::GetIntProperty(index);
  return static_cast<int32_t>(FUserRights);
}

void TUser::SetIntProperty(int32_t index, int32_t value) {
  if (index != kRightsProperty) return TOwnedKuvoObject::SetIntProperty(index, value);
  FUserRights = UserRightsFromLevel(value);
}

// ---- Field description ----

const TFieldTable<TUser>& TUser::OwnFields() {
  using F = TFieldTable<TUser>;
  // JSON keys in this order; "password" is written here (encrypted) and read
  // in ReadFromJSON, which knows the "jsonVersion"; its row column is written
  // and read in code, as its stored form depends on the database's version.
  static const F table{
      F::Text("Long name", &TUser::FLongName).Column(fid::xBenutzer_xLongName).Json("longName").Copy(),
      F::Text("Password (JSON)", [](const TUser& user) { return EncryptString(user.FPassword); }, nullptr)
          .Json(kPasswordJsonKey),
      F::Text("Password", &TUser::FPassword).Copy(),
      F::Text("Email", &TUser::FEmail).Column(fid::xBenutzer_xEmail).Json("email").Copy(),
      F::Text("Description", &TUser::FDescription).Column(fid::xBenutzer_xBeschreibung).Json("description").Copy(),
      F::Text("Address", &TUser::FAddress).Column(fid::xBenutzer_xAdresse).Json("address").Copy(),
      F::Text("Telephone", &TUser::FPhone).Column(fid::xBenutzer_xTel).Json("phone").Copy(),
      F::Text("Telefax", &TUser::FFax).Column(fid::xBenutzer_xFax).Json("fax").Copy(),
      F::Text("Central contact point", &TUser::FCentralContact)
          .Column(fid::xBenutzer_xCentralContact)
          .Json("centralContact")
          .Copy(),
      F::Text("Website", &TUser::FLink).Column(fid::xBenutzer_xwww).Json("link").Copy(),
      F::Text("Logo", &TUser::FLogo).Column(fid::xBenutzer_xLogo).Json("logo").Copy(),
      F::Text(
          "User rights (JSON)", [](const TUser& user) { return user.GetRightsName(); },
          [](TUser& user, const std::string& text) { user.FUserRights = ParseRights(text); })
          .Json("userRights")
          .Default(ReferenceCaptionValue),
      F::Integer(
          "User rights", [](const TUser& user) { return static_cast<int32_t>(user.FUserRights); },
          [](TUser& user, int32_t value) { user.SetRightsNumber(value); })
          .Column(fid::xBenutzer_xBefugnis)
          .Copy(),
  };
  return table;
}

// ---- Rows ----

int32_t TUser::AttachedDatabaseVersion() {
  TDatabaseInfoBase* store = AttachedDatabase();
  return store != nullptr ? store->GetVersion() : kCurrentDatabaseVersion;
}

void TUser::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TOwnedKuvoObject::ReadFromDataSet(dataset);
    ReadFieldsFromRow(OwnFields(), *this, dataset);
    // A database below 6108 holds the password as typed (its upgrade to 6108
    // encrypts them); decrypting such a text would fail or garble it.
    const std::string stored = dataset.GetAsString(fid::xBenutzer_xPasswort);
    FPassword = AttachedDatabaseVersion() < kEncryptedPasswordsDbVersion ? stored : DecryptString(stored);
  });
}

void TUser::WriteToDataSet(IDataSet& dataset) {
  // Held open, the dataset keeps the inherited write's row pending for the
  // own columns.
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TOwnedKuvoObject::WriteToDataSet(dataset);
    if (!IsStub()) {
      WriteFieldsToRow(OwnFields(), *this, dataset);
      const bool encrypt = AttachedDatabaseVersion() >= kEncryptedPasswordsDbVersion;
      dataset.SetAsString(fid::xBenutzer_xPasswort, encrypt ? EncryptString(FPassword) : FPassword);
    }
    dataset.Post();
  });
}

void TUser::DeleteFromDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TOwnedKuvoObject::DeleteFromDataSet(dataset);
    dataset.Post();
  });
}

void TUser::DeleteDetailsFromDB() {
  TOwnedKuvoObject::DeleteDetailsFromDB();
  PurgeUserHistory(FGuid, nullptr);
}

void TUser::DeleteHistoryAfterTransaction(int32_t transaction) {
  PurgeUserHistory(FGuid, CreateEqualsAndGreaterConstraint(fid::xBenutzer_xGUID, Variant(GuidToStr(FGuid)),
                                                           fid::history_transaction, Variant(transaction)));
}

// ---- JSON ----

void TUser::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::WriteToJSON(adapter);
  WriteFieldsToJSON(OwnFields(), *this, adapter);
}

void TUser::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::ReadFromJSON(adapter);
  const TVersion version(adapter.GetString(kJsonVersionKey, ""));
  const std::string password = adapter.GetString(kPasswordJsonKey, "");
  FPassword = version.IsAtLeast(kEncryptedPasswordJsonVersion) ? DecryptString(password) : password;
  ReadFieldsFromJSON(OwnFields(), *this, adapter);
}

// ---- Model text stream ----

std::string TUser::PasswordToStreamField(std::string_view password) {
  if (password.empty()) return {};
  return std::string(kStreamPasswordMarker) + EncryptString(password);
}

std::string TUser::PasswordFromStreamField(std::string_view field) {
  if (!field.starts_with(kStreamPasswordMarker)) return std::string(field);
  try {
    return DecryptString(field.substr(kStreamPasswordMarker.size()));
  } catch (const EBase64EncodingError&) {
  } catch (const ETextEncryptionError&) {
  }
  // Neither message nor log names the field: it may hold the password.
  DebugLog("User: an encrypted password of the model text stream cannot be decrypted; taken as it stands");
  return std::string(field);
}

void TUser::WriteToStream(TKuvoFileStream& stream) {
  TOwnedKuvoObject::WriteToStream(stream);
  if (IsStub()) return;
  stream.WriteLine(QuoteField(FDescription) + "," + QuoteField(FPhone) + "," +
                   IntToText(static_cast<int32_t>(FUserRights)) + "," + QuoteField(PasswordToStreamField(FPassword)));
}

void TUser::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TOwnedKuvoObject::ReadFromStream(first_line, stream);
  if (IsStub()) return;
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  FDescription = GetNextField(line, pos);
  FPhone = GetNextField(line, pos);
  SetRightsNumber(GetNextIntField(line, pos));
  FPassword = PasswordFromStreamField(GetNextField(line, pos));
}

// ---- Copying ----

void TUser::Assign(const TKuvoObject* source) {
  TOwnedKuvoObject::Assign(source);
  if (const auto* other = dynamic_cast<const TUser*>(source); other != nullptr && other != this)
    CopyFields(OwnFields(), *this, *other);
}

// ---- Registration ----

void RegisterUserClasses() { TModelFactory::RegisterModelClass(Ord(TObjectType::User), ModelClassOf<TUser>()); }

}  // namespace kuvo
