// Logging in to a database against its users' table.
#include "model/core/authentication.h"

#include <algorithm>

#include "foundation/messages.h"
#include "foundation/program_settings.h"
#include "foundation/text_encryption.h"
#include "model/core/user.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

namespace {

// From this database version on the users' table has the group column.
constexpr int32_t kUserGroupDbVersion = 6107;
constexpr int32_t kReferenceRightsNumber = static_cast<int32_t>(TKuvoUserRights::gurReference);

void WriteLastUserToSettings(const std::string& user_name) { TKuvoSettings::Instance().LastUser = user_name; }

TLastUserSink& LastUserSink() {
  static TLastUserSink sink = &WriteLastUserToSettings;
  return sink;
}

void Report(bool silent, const std::string& text) {
  if (!silent) ShowErrorMessage(text);
}

std::string DatabaseMissingText(TDatabaseInfoBase& store) {
  std::string text = kLoginDatabaseMissing;
  return text.replace(text.find("%s"), 2, store.GetShortName());
}

// The stored password of the current row, as typed.
std::string StoredPassword(TDatabaseInfoBase& store, IDataSet& rows) {
  const std::string stored = rows.GetAsString(fid::xBenutzer_xPasswort);
  return store.GetVersion() < kEncryptedPasswordsDbVersion ? stored : DecryptString(stored);
}

}  // namespace

bool SamePassword(std::string_view typed, std::string_view stored) {
  const size_t length = std::max(typed.size(), stored.size());
  // Every position is visited and folded in, so the time does not show where
  // the first difference lies.
  volatile unsigned char difference = typed.size() == stored.size() ? 0 : 1;
  for (size_t i = 0; i < length; ++i) {
    const auto a = static_cast<unsigned char>(i < typed.size() ? typed[i] : 0);
    const auto b = static_cast<unsigned char>(i < stored.size() ? stored[i] : 0);
    difference = static_cast<unsigned char>(difference | (a ^ b));
  }
  return difference == 0;
}

TLastUserSink SetLastUserSink(TLastUserSink sink) {
  TLastUserSink previous = LastUserSink();
  LastUserSink() = sink != nullptr ? sink : &WriteLastUserToSettings;
  return previous;
}

bool Login(TDatabaseInfoBase& store, TKuvoAuthentication& authentication, bool silent) {
  if (!store.DatabaseExists()) {
    Report(silent, DatabaseMissingText(store));
    return false;
  }
  TStoreConnection connection(store);
  // Reference users (contacts) never log in; the name is a bound value.
  const IDataSetPtr rows = store.OpenTable(
      TKuvoDBTables::zdbtUser,
      CombineConstraintsAnd(CreateNotEqualConstraint(fid::xBenutzer_xBefugnis, Variant(kReferenceRightsNumber)),
                            CreateEqualsConstraint(fid::xBenutzer_xName, Variant(authentication.GetUserName()))));
  if (rows == nullptr) return false;

  bool known = false;
  bool matches = false;
  int32_t user_id = 0;
  TGUID guid;
  TGUID group;
  int32_t rights_number = 0;
  std::string name;
  WithStoreDataSet(store, rows, [&](IDataSet& row) {
    row.First();
    if (!row.Eof()) {
      rights_number = row.GetAsInteger(fid::xBenutzer_xBefugnis);
      // A number of the thousands scheme can stand for a reference user too.
      known = TUser::NormalizeRights(rights_number) != kReferenceRightsNumber;
    }
    if (known) {
      matches = SamePassword(authentication.GetPassword(), StoredPassword(store, row));
      if (matches) {
        user_id = row.GetAsInteger(fid::xBenutzer_xID);
        guid = row.GetAsGuid(fid::xBenutzer_xGUID);
        if (store.GetVersion() >= kUserGroupDbVersion) group = row.GetAsGuid(fid::xBenutzer_xGroup);
        name = row.GetAsString(fid::xBenutzer_xName);
      }
    }
  });

  if (!known) {
    Report(silent, kLoginUnknownUser);
    return false;
  }
  if (!matches) {
    Report(silent, kLoginPasswordIncorrect);
    return false;
  }
  authentication.SetUserId(user_id);
  authentication.SetGuid(guid);
  // Only a level 0 .. 4 is taken as it stands (a reference user never gets
  // here); any other stored number gives the guest level.
  authentication.SetUserRights(UserRightsFromLevel(rights_number));
  authentication.SetGroupGuid(group);
  LastUserSink()(name);
  return true;
}

bool LoginUser(TDatabaseInfoBase& store, const std::string& user_name, const std::string& password,
               int32_t& user_id) {
  TKuvoAuthentication authentication(user_name, password, user_id);
  if (!Login(store, authentication, false)) return false;
  user_id = authentication.GetUserId();
  return true;
}

}  // namespace kuvo
