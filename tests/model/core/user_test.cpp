// Users and contacts: rights levels and action checks (tables of cases),
// rights names and stored numbers, moves into and out of the contacts folder
// tree, indexed properties, JSON (password decrypted from "jsonVersion"
// 1.1.3 on), model-text-stream lines (password written encrypted behind a
// marker, older plain fields read as they stand), rows and logins against a
// real encrypted SQLite database at versions 6107 and 6108, history purges,
// and the model factory registration.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/json_adapter.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/service_slot.h"
#include "foundation/text_encryption.h"
#include "model/core/authentication.h"
#include "model/core/change_report.h"
#include "model/core/model_factory.h"
#include "model/core/user.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "support/fake_object_cache.h"
#include "support/model_stream.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace kuvo {
namespace user_test {
namespace {

using test::TFakeFolder;
using test::LinesOf;
using test::StreamOf;
using test::TFakeObjectCache;
using test::WriteStream;
using R = TKuvoUserRights;

constexpr int32_t kUserRoot = 700000;
constexpr int32_t kContacts = 700001;
constexpr int32_t kContactsSub = 700005;
constexpr int32_t kStaff = 700002;

// A cache whose folders know their top folder, as the real cache's do.
class TUserTestCache : public TFakeObjectCache {
 public:
  explicit TUserTestCache(TDatabaseInfoBase* store = nullptr) {
    database = store;
    AddFolder(kUserRoot, "Users", TObjectType::User);
    AddFolder(kStaff, "Staff", TObjectType::User)->SetParent(Folder(kUserRoot));
    AddFolder(kContacts, "Contacts", TObjectType::Contact, kContactsFolderGuid);
    AddFolder(kContactsSub, "Suppliers", TObjectType::Contact)->SetParent(Folder(kContacts));
  }
  IFolder* GetBaseFolder(IFolder* folder) override {
    while (folder != nullptr && folder->GetParentFolder() != nullptr) folder = folder->GetParentFolder();
    return folder;
  }
  TFakeFolder* Folder(int32_t id) { return dynamic_cast<TFakeFolder*>(GetTypeById(id)); }
};

// An owned object of another kind, for the action checks.
class TOwnedThing : public TOwnedKuvoObject {
 public:
  TOwnedThing() { SetTypeId(Ord(TObjectType::Citation) * kTypeIdFactor); }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TOwnedThing>(); }
  int32_t Get_I_TYPE() const override { return GetSTypeId(); }
};

std::unique_ptr<TUser> MakeUser(int32_t id, const std::string& name, R rights) {
  auto user = std::make_unique<TUser>();
  user->SetId(id);
  user->SetName(name);
  user->SetUserRights(rights);
  return user;
}

// ---------------------------------------------------------------- rights

TEST(UserRightsTest, EachLevelMayDoItsActions) {
  struct TCase {
    R rights;
    std::vector<int32_t> allowed;
  };
  const std::vector<TCase> cases = {
      {R::gurAdmin, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
      {R::gurMainUser, {0, 1, 2, 3, 5, 6, 8}},
      {R::gurClerk, {0, 1, 2, 3, 5, 6, 8}},
      {R::gurGuest, {0, 6, 8}},
      {R::gurReference, {}},
  };
  for (const TCase& c : cases) {
    auto user = MakeUser(1, "u", c.rights);
    for (int32_t action = -1; action <= 12; ++action) {
      const bool expected = std::find(c.allowed.begin(), c.allowed.end(), action) != c.allowed.end();
      EXPECT_EQ(user->IsActionAllowed(action), expected)
          << UserRightsName(c.rights) << " action " << action;
      EXPECT_EQ(user->IsActionAllowedOn(action, nullptr), expected);
    }
  }
}

TEST(UserRightsTest, ObjectsNarrowTheAnswer) {
  auto admin = MakeUser(1, "admin", R::gurAdmin);
  auto manager = MakeUser(2, "manager", R::gurMainUser);
  auto clerk = MakeUser(3, "clerk", R::gurClerk);
  auto guest = MakeUser(4, "guest", R::gurGuest);
  auto colleague = MakeUser(5, "colleague", R::gurClerk);
  auto contact = MakeUser(6, "contact", R::gurReference);

  TOwnedThing own;
  own.SetOwner(clerk.get());
  TOwnedThing others;
  others.SetOwner(colleague.get());
  TOwnedThing assured;
  assured.SetOwner(clerk.get());
  assured.SetQAStatus(TQAStatus::QualityAssured);
  assured.SetLoadedQAStatus(TQAStatus::QualityAssured);
  TOwnedThing assured_now_only;  // assured in the edit only, not as loaded
  assured_now_only.SetOwner(clerk.get());
  assured_now_only.SetQAStatus(TQAStatus::QualityAssured);

  struct TCase {
    const char* what;
    TUser* user;
    int32_t action;
    TKuvoObject* object;
    bool expected;
  };
  const std::vector<TCase> cases = {
      {"clerk deletes own object", clerk.get(), kActionDelete, &own, true},
      {"clerk deletes another's object", clerk.get(), kActionDelete, &others, false},
      {"clerk edits another's object", clerk.get(), 1, &others, false},
      {"clerk views another's object", clerk.get(), 0, &others, true},
      {"clerk deletes own assured object", clerk.get(), kActionDelete, &assured, false},
      {"clerk deletes own object assured only now", clerk.get(), kActionDelete, &assured_now_only, true},
      {"clerk views own assured object", clerk.get(), 0, &assured, false},
      {"manager deletes another's object", manager.get(), kActionDelete, &others, true},
      {"manager deletes a user", manager.get(), kActionDelete, colleague.get(), false},
      {"manager deletes a contact", manager.get(), kActionDelete, contact.get(), true},
      {"clerk deletes a contact it does not own", clerk.get(), kActionDelete, contact.get(), false},
      {"admin deletes a user", admin.get(), kActionDelete, colleague.get(), true},
      {"admin deletes an assured object", admin.get(), kActionDelete, &assured, true},
      {"guest deletes own object", guest.get(), kActionDelete, &own, false},
      {"contact views an object", contact.get(), 0, &own, false},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.user->IsActionAllowedOn(c.action, c.object), c.expected) << c.what;
}

TEST(UserRightsTest, NamesCaptionsAndStoredNumbers) {
  const std::vector<std::tuple<std::string, R>> texts = {
      {"Admin", R::gurAdmin},        {"mainuser", R::gurMainUser},     {"MAINUSER", R::gurMainUser},
      {"Project Manager", R::gurMainUser}, {"lca expert", R::gurClerk}, {"Guest", R::gurGuest},
      {"Reference", R::gurReference}, {"Administrator", R::gurAdmin},
  };
  for (const auto& [text, rights] : texts) EXPECT_EQ(TUser::ParseRights(text), rights) << text;
  try {
    TUser::ParseRights("Chief");
    ADD_FAILURE() << "no exception";
  } catch (const EInvalidArgumentException& error) {
    EXPECT_STREQ(error.what(), "Argument aValue has invalid value Chief");
  }

  const std::vector<std::tuple<int32_t, int32_t>> numbers = {
      {3000, 2}, {5000, 4}, {1000, 0}, {3, 3}, {999, 999}, {0, 0}, {-1, -1}, {6000, 5}};
  for (const auto& [stored, level] : numbers) EXPECT_EQ(TUser::NormalizeRights(stored), level) << stored;
  EXPECT_EQ(UserRightsFromLevel(999), R::gurGuest);
  EXPECT_EQ(UserRightsFromLevel(-1), R::gurGuest);
  EXPECT_EQ(UserRightsFromLevel(4), R::gurReference);
  EXPECT_EQ(UserRightsCaption(R::gurClerk), "LCA Expert");
  EXPECT_EQ(UserRightsName(R::gurMainUser), "MainUser");
}

// ---------------------------------------------------------------- folders

TEST(UserFolderTest, MovesIntoAndOutOfTheContactsTree) {
  TUserTestCache cache;
  TUser user;
  EXPECT_TRUE(user.IsReferenceUser());
  EXPECT_EQ(user.GetObjectClass(), TObjectType::User);

  user.SetTypeId(kStaff);
  EXPECT_EQ(user.GetUserRights(), R::gurGuest);
  EXPECT_EQ(user.GetObjectClass(), TObjectType::User);
  EXPECT_EQ(user.GetKindCaption(), "User");

  user.SetTypeId(kContactsSub);
  EXPECT_EQ(user.GetUserRights(), R::gurReference);
  EXPECT_EQ(user.GetObjectClass(), TObjectType::Contact);
  EXPECT_EQ(user.GetKindCaption(), "Contact");
  EXPECT_EQ(user.GetClassCaption(), "Contact");

  user.SetTypeId(kUserRoot);
  EXPECT_EQ(user.GetUserRights(), R::gurGuest);  // not a former level
  EXPECT_EQ(user.GetObjectClass(), TObjectType::User);

  user.SetUserRights(R::gurMainUser);
  user.SetTypeId(kStaff);
  EXPECT_EQ(user.GetUserRights(), R::gurMainUser);

  TUser fresh;  // a new user placed straight among the contacts
  fresh.SetTypeId(kContacts);
  EXPECT_EQ(fresh.GetUserRights(), R::gurReference);
  EXPECT_EQ(fresh.GetObjectClass(), TObjectType::Contact);

  EXPECT_TRUE(user.IsContactTypeId(kContacts));
  EXPECT_FALSE(user.IsContactTypeId(kStaff));
  EXPECT_FALSE(user.IsContactTypeId(700099));  // no such folder
}

TEST(UserFolderTest, WithoutACacheNoFolderIsAContactFolder) {
  TUser user;
  user.SetTypeId(kContacts);
  EXPECT_EQ(user.GetUserRights(), R::gurGuest);
  EXPECT_EQ(user.GetObjectClass(), TObjectType::User);
  EXPECT_FALSE(user.IsActiveUser());
}

// ---------------------------------------------------------------- properties

TEST(UserPropertyTest, TextsLoseTrailingBlanksAndIndexTwoIsThePassword) {
  TUser user;
  for (int32_t i = 0; i < user.GetStringPropertyCount(); ++i) user.SetStringProperty(i, "text " + IntToText(i) + " \t\r\n");
  EXPECT_EQ(user.GetStringProperty(0), "text 0");
  EXPECT_EQ(user.GetHint(), "text 0");
  EXPECT_EQ(user.GetStringProperty(9), "text 9");
  EXPECT_EQ(user.GetPassword(), "text 2");
  user.SetPassword("  pass  ");
  EXPECT_EQ(user.GetStringProperty(2), "  pass");

  user.SetIntProperty(0, 2);
  EXPECT_EQ(user.GetUserRights(), R::gurClerk);
  EXPECT_EQ(user.GetIntProperty(0), 2);
  user.SetIntProperty(0, 77);
  EXPECT_EQ(user.GetUserRights(), R::gurGuest);

  EXPECT_THROW(user.GetStringProperty(10), Exception);
  EXPECT_THROW(user.SetStringProperty(-1, "x"), Exception);
  EXPECT_THROW(user.GetIntProperty(1), Exception);
  EXPECT_THROW(user.SetIntProperty(1, 0), Exception);
  EXPECT_EQ(user.GetObjectPropertyCount(), 1);
}

TEST(UserPropertyTest, CopiesTakeEveryFieldAndComparisonsMaskThePassword) {
  auto stored = MakeUser(5, "Anna", R::gurClerk);
  stored->SetPassword("first-secret");
  stored->SetStringProperty(3, "Anna Berg");
  stored->SetStringProperty(9, "logo.png");
  std::unique_ptr<TKuvoObject> copy = stored->Clone();
  auto* edited = dynamic_cast<TUser*>(copy.get());
  ASSERT_NE(edited, nullptr);
  EXPECT_EQ(edited->GetPassword(), "first-secret");
  EXPECT_EQ(edited->GetUserRights(), R::gurClerk);
  EXPECT_EQ(edited->GetStringProperty(9), "logo.png");
  TKuvoChangeReport same;
  stored->CompareTo(*edited, same);
  EXPECT_FALSE(same.HasChanges());

  edited->SetPassword("second-secret");
  TKuvoChangeReport report;
  stored->CompareTo(*edited, report);
  EXPECT_TRUE(report.FDataChanged);
  ASSERT_EQ(report.GetDetails().Count(), 1);
  for (const TKuvoChangeDetail& detail : report.GetDetails()) {
    EXPECT_EQ(detail.GetItemName(), "Password");
    EXPECT_EQ(detail.GetOldValue(), "********");
    EXPECT_EQ(detail.GetNewValue(), "********");
  }
}

// ---------------------------------------------------------------- JSON

TEST(UserJsonTest, KeysFollowTheCommonOnesAndThePasswordIsEncrypted) {
  auto user = MakeUser(5, "Anna", R::gurMainUser);
  user->SetPassword("s3cret pass");
  user->SetStringProperty(3, "Anna Berg");
  user->SetStringProperty(6, "anna@example.org");
  std::unique_ptr<TJSONObjectSOAdapter> json = user->ToJSONObject();
  const std::string text = json->AsJSON();
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(json->GetString("password", ""), EncryptString("s3cret pass"));
  EXPECT_EQ(json->GetString("userRights", ""), "MainUser");

  std::vector<std::string> keys;
  for (const auto& key : {"objectReferences", "longName", "password", "email", "description", "address", "phone",
                          "fax", "centralContact", "link", "logo", "userRights"})
    keys.push_back(key);
  size_t last = 0;
  for (const std::string& key : keys) {
    const size_t at = text.find("\"" + key + "\"");
    ASSERT_NE(at, std::string::npos) << key;
    EXPECT_GT(at, last) << key;
    last = at;
  }

  TUser read;
  read.ReadFromJSON(*json);
  EXPECT_EQ(read.GetPassword(), "s3cret pass");
  EXPECT_EQ(read.GetUserRights(), R::gurMainUser);
  EXPECT_EQ(read.GetStringProperty(3), "Anna Berg");
  EXPECT_EQ(read.GetStringProperty(6), "anna@example.org");
}

TEST(UserJsonTest, OlderJsonCarriesThePasswordAsTyped) {
  const std::string encrypted = EncryptString("typed");
  struct TCase {
    const char* version;  // nullptr: no "jsonVersion" key
    std::string stored;
    std::string expected;
  };
  const std::vector<TCase> cases = {
      {"1.1.2", "typed", "typed"},
      {"1.0", "typed", "typed"},
      {nullptr, "typed", "typed"},
      {"1.1.3", encrypted, "typed"},
      {"1.2", encrypted, "typed"},
  };
  for (const TCase& c : cases) {
    std::unique_ptr<TJSONObjectSOAdapter> json = TJSONObjectSOAdapter::Create();
    if (c.version != nullptr) json->SetString("jsonVersion", c.version);
    json->SetString("password", c.stored);
    TUser user;
    user.ReadFromJSON(*json);
    EXPECT_EQ(user.GetPassword(), c.expected) << (c.version ? c.version : "none");
    EXPECT_EQ(user.GetUserRights(), R::gurReference);  // no "userRights"
  }

  std::unique_ptr<TJSONObjectSOAdapter> bad = TJSONObjectSOAdapter::Create();
  bad->SetString("userRights", "Chief");
  TUser user;
  EXPECT_THROW(user.ReadFromJSON(*bad), EInvalidArgumentException);
  std::unique_ptr<TJSONObjectSOAdapter> caption = TJSONObjectSOAdapter::Create();
  caption->SetString("userRights", "Project Manager");
  user.ReadFromJSON(*caption);
  EXPECT_EQ(user.GetUserRights(), R::gurMainUser);
}

// ---------------------------------------------------------------- stream

class UserStreamTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterUserClasses(); }

  // A user read from `bytes` that ends with its lines.
  static std::unique_ptr<TUser> Read(const std::string& bytes) {
    auto user = std::make_unique<TUser>();
    EXPECT_TRUE(test::ReadInto(*user, bytes));
    return user;
  }

  TModelFactoryRegistryGuard registry_;
};

TEST_F(UserStreamTest, ThePasswordIsWrittenEncryptedAndReadBack) {
  auto user = MakeUser(5, "Anna", R::gurClerk);
  user->SetTypeId(kUserRoot);
  user->SetStringProperty(0, "Buyer, plant 2");
  user->SetStringProperty(1, "+49 30 1234");
  user->SetPassword("pa\"ss, word");
  const std::string bytes = WriteStream(*user);
  const std::vector<std::string> lines = LinesOf(bytes);
  ASSERT_FALSE(lines.empty());
  const std::string own_line = lines.back();
  EXPECT_EQ(own_line, "\"Buyer, plant 2\",+49 30 1234,2," + std::string(kStreamPasswordMarker) +
                          EncryptString("pa\"ss, word"));
  for (const std::string& line : lines) EXPECT_EQ(line.find("word"), std::string::npos) << line;

  std::unique_ptr<TUser> read = Read(bytes);
  EXPECT_EQ(read->GetPassword(), "pa\"ss, word");
  EXPECT_EQ(read->GetStringProperty(0), "Buyer, plant 2");
  EXPECT_EQ(read->GetStringProperty(1), "+49 30 1234");
  EXPECT_EQ(read->GetUserRights(), R::gurClerk);
  EXPECT_EQ(WriteStream(*read), bytes);  // write, read, write: equal

  user->SetPassword("");
  EXPECT_EQ(LinesOf(WriteStream(*user)).back(), "\"Buyer, plant 2\",+49 30 1234,2,");
}

TEST_F(UserStreamTest, OlderFilesHoldThePasswordAsTyped) {
  auto user = MakeUser(5, "Anna", R::gurClerk);
  user->SetTypeId(kUserRoot);
  std::vector<std::string> lines = LinesOf(WriteStream(*user));
  ASSERT_FALSE(lines.empty());

  struct TCase {
    std::string own_line;
    std::string password;
    R rights;
  };
  const std::vector<TCase> cases = {
      {"desc,phone,3,plain-pass", "plain-pass", R::gurGuest},
      {"desc,phone,3000,\"with, comma\"", "with, comma", R::gurClerk},
      {"desc,phone,5000,", "", R::gurReference},
      {"desc,phone,999,x", "x", R::gurGuest},
      {"desc,phone,abc,x", "x", R::gurGuest},  // not a number: -1
      // Marked but not decryptable (another key, damage): taken as it stands.
      {"desc,phone,1," + std::string(kStreamPasswordMarker) + "!!", std::string(kStreamPasswordMarker) + "!!",
       R::gurMainUser},
  };
  for (const TCase& c : cases) {
    lines.back() = c.own_line;
    std::unique_ptr<TUser> read = Read(StreamOf(lines));
    EXPECT_EQ(read->GetPassword(), c.password) << c.own_line;
    EXPECT_EQ(read->GetUserRights(), c.rights) << c.own_line;
    EXPECT_EQ(read->GetStringProperty(0), "desc");
  }
}

TEST_F(UserStreamTest, AStubWritesNoOwnLine) {
  auto user = MakeUser(5, "Anna", R::gurClerk);
  user->SetPassword("secret");
  user->SetStub(true);
  const std::string bytes = WriteStream(*user);
  for (const std::string& line : LinesOf(bytes)) EXPECT_EQ(line.find(kStreamPasswordMarker), std::string::npos);
  std::unique_ptr<TUser> read = Read(bytes);
  EXPECT_TRUE(read->IsStub());
}

// ---------------------------------------------------------------- factory

TEST(UserFactoryTest, RegistrationMakesKindSevenAUser) {
  TModelFactoryRegistryGuard guard;
  RegisterUserClasses();
  std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(Ord(TObjectType::User));
  auto* user = dynamic_cast<TUser*>(object.get());
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetSTypeId(), 7);
  EXPECT_EQ(user->GetStorageRank(), 1);
  EXPECT_EQ(user->Get_I_TYPE(), 700000);
  EXPECT_NE(dynamic_cast<IUser*>(object.get()), nullptr);
}

// ---------------------------------------------------------------- the store

// Records the messages instead of showing them.
class TRecordingMessageUI : public IKuvoMessageUI {
 public:
  int MessageBox(TWindowHandle, const std::string& text, const std::string& title, uint32_t) override {
    messages.push_back(title + ": " + text);
    return IDOK;
  }
  void AddLogWindowLine(const std::string& line) override {}
  TWindowHandle GetMessageOwnerWindow() override { return 0; }
  std::vector<std::string> messages;
};

std::string g_last_user;
void RecordLastUser(const std::string& name) { g_last_user = name; }

// One encrypted database for the suite (a keyed open is slow), kept
// connected; each test starts with an empty users' table at version 6108.
class UserStoreTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    SetDatabaseVersion(6108);
    Exec("DELETE FROM xBenutzer; DELETE FROM xbenutzer_history; DELETE FROM xObjRefs;");
    cache_ = std::make_unique<TUserTestCache>(store_);
    cache_->next_id = 41;
    SetMessageLogFolder(log_dir_.Path());
    previous_sink_ = SetLastUserSink(&RecordLastUser);
    g_last_user.clear();
  }
  void TearDown() override {
    SetLastUserSink(previous_sink_);
    SetMessageLogFolder("");
    cache_.reset();
  }

  static void SetDatabaseVersion(int32_t version) {
    store_->SetVersion(version);
    store_->SaveDatabaseInfo();
  }
  static std::string StoredPassword(int32_t id) {
    IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtUser, CreateEqualsConstraint(fid::xBenutzer_xID, id));
    rows->Open();
    std::string text = rows->GetAsString(fid::xBenutzer_xPasswort);
    rows->Close();
    store_->ReleaseDataSet(rows);
    return text;
  }
  static std::unique_ptr<TUser> Load(int32_t id) {
    auto user = std::make_unique<TUser>();
    IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtUser, CreateEqualsConstraint(fid::xBenutzer_xID, id));
    rows->Open();
    user->ReadFromDataSet(*rows);
    rows->Close();
    store_->ReleaseDataSet(rows);
    return user;
  }
  std::unique_ptr<TUser> SaveUser(const std::string& name, R rights, const std::string& password) {
    auto user = std::make_unique<TUser>();
    user->SetTypeId(kStaff);
    user->SetName(name);
    user->SetUserRights(rights);
    user->SetPassword(password);
    user->SetGroupGuid(kGroup);
    user->SaveToDB(*store_);
    return user;
  }

  static inline const TGUID kGroup{0x33333333, 0x4444, 0x5555, {0x66, 0x66, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77}};
  std::unique_ptr<TUserTestCache> cache_;
  test::TempDir log_dir_;
  TRecordingMessageUI ui_;
  TScopedService<IKuvoMessageUI> ui_guard_{MessageUISlot(), &ui_};
  TLastUserSink previous_sink_ = nullptr;
};


TEST_F(UserStoreTest, FromVersion6108PasswordsAreStoredEncrypted) {
  auto user = SaveUser("Anna", R::gurClerk, "Open Sesame");
  user->SetStringProperty(4, "Main street 1");
  user->SetStringProperty(8, "front desk");
  user->SaveToDB(*store_);
  EXPECT_EQ(StoredPassword(user->GetId()), EncryptString("Open Sesame"));
  EXPECT_EQ(Scalar("SELECT xBefugnis FROM xBenutzer WHERE xID = " + IntToText(user->GetId())), 2);

  std::unique_ptr<TUser> loaded = Load(user->GetId());
  EXPECT_EQ(loaded->GetPassword(), "Open Sesame");
  EXPECT_EQ(loaded->GetUserRights(), R::gurClerk);
  EXPECT_EQ(loaded->GetStringProperty(4), "Main street 1");
  EXPECT_EQ(loaded->GetStringProperty(8), "front desk");
  EXPECT_EQ(loaded->GetOwner(), nullptr);
}

TEST_F(UserStoreTest, Below6108PasswordsAreStoredAndReadAsTyped) {
  SetDatabaseVersion(6107);
  auto user = SaveUser("Bert", R::gurMainUser, "plain words");
  EXPECT_EQ(StoredPassword(user->GetId()), "plain words");
  EXPECT_EQ(Load(user->GetId())->GetPassword(), "plain words");

  // The same row read once the database is at 6108 must hold the encrypted
  // form: reading decrypts, and plain text is refused rather than garbled.
  SetDatabaseVersion(6108);
  EXPECT_THROW(Load(user->GetId()), Exception);
}

TEST_F(UserStoreTest, StoredRightsNumbersAreNormalised) {
  const std::vector<std::tuple<int32_t, R>> cases = {
      {3000, R::gurClerk}, {5000, R::gurReference}, {3, R::gurGuest}, {999, R::gurGuest}, {1000, R::gurAdmin}};
  auto user = SaveUser("Carla", R::gurGuest, "");
  for (const auto& [number, rights] : cases) {
    Exec("UPDATE xBenutzer SET xBefugnis = " + IntToText(number));
    EXPECT_EQ(Load(user->GetId())->GetUserRights(), rights) << number;
  }
}

TEST_F(UserStoreTest, DeletingRowsAndHistory) {
  auto user = SaveUser("Dora", R::gurGuest, "pw");
  const std::string guid = GuidToStr(user->GetGuid());
  Exec("INSERT INTO xbenutzer_history (history_action, history_transaction, xID, xGUID) VALUES "
       "('U', 3, 1, '" + guid + "'), ('U', 5, 1, '" + guid + "'), ('U', 9, 2, '{00000000-0000-0000-0000-000000000001}')");
  user->DeleteHistoryAfterTransaction(4);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xbenutzer_history WHERE xGUID = '" + guid + "'"), 1);
  user->DeleteDetailsFromDB();
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xbenutzer_history WHERE xGUID = '" + guid + "'"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xbenutzer_history"), 1);

  EXPECT_TRUE(user->DeleteFromDB(*store_));
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xBenutzer"), 0);
}

TEST_F(UserStoreTest, ActiveUsersNeedBothServerLinkTexts) {
  auto user = SaveUser("Emil", R::gurGuest, "");
  EXPECT_FALSE(user->IsActiveUser());
  store_->ServerLinkInfoA = "a";
  store_->ServerLinkInfoB = "b";
  EXPECT_TRUE(user->IsActiveUser());
  user->SetUserRights(R::gurReference);
  EXPECT_FALSE(user->IsActiveUser());
  store_->ServerLinkInfoA.clear();
  store_->ServerLinkInfoB.clear();
}

// ---------------------------------------------------------------- logins

TEST_F(UserStoreTest, ALoginFillsTheRecordFromTheUsersRow) {
  for (int32_t version : {6108, 6107}) {
    SCOPED_TRACE(version);
    SetDatabaseVersion(version);
    Exec("DELETE FROM xBenutzer");
    auto user = SaveUser("Anna", R::gurClerk, "Open Sesame");
    TKuvoAuthentication login("Anna", "Open Sesame", -1);
    EXPECT_TRUE(Login(*store_, login, false));
    EXPECT_EQ(login.GetUserId(), user->GetId());
    EXPECT_EQ(login.GetGuid(), user->GetGuid());
    EXPECT_EQ(login.GetUserRights(), R::gurClerk);
    EXPECT_EQ(login.GetGroupGuid(), kGroup);
    EXPECT_EQ(g_last_user, "Anna");
    EXPECT_TRUE(ui_.messages.empty());
  }
}

TEST_F(UserStoreTest, FailedLoginsSayWhyAndNeverNameThePassword) {
  SaveUser("Anna", R::gurClerk, "Open Sesame");
  SaveUser("Cleo", R::gurReference, "");
  auto old_contact = SaveUser("Olaf", R::gurGuest, "");
  Exec("UPDATE xBenutzer SET xBefugnis = 5000 WHERE xID = " + IntToText(old_contact->GetId()));

  struct TCase {
    const char* name;
    const char* password;
    const char* message;
  };
  const std::vector<TCase> cases = {
      {"Anna", "open sesame", "Error: Login failed: Password incorrect!"},
      {"Anna", "Open Sesame ", "Error: Login failed: Password incorrect!"},
      {"Anna", "", "Error: Login failed: Password incorrect!"},
      {"Nobody", "Open Sesame", "Error: Login failed: Unknown user!"},
      {"Cleo", "", "Error: Login failed: Unknown user!"},       // a contact
      {"Olaf", "", "Error: Login failed: Unknown user!"},       // a contact in the thousands scheme
      {"Anna' OR '1'='1", "", "Error: Login failed: Unknown user!"},
  };
  for (const TCase& c : cases) {
    ui_.messages.clear();
    TKuvoAuthentication login(c.name, c.password, -1);
    EXPECT_FALSE(Login(*store_, login, false)) << c.name;
    EXPECT_EQ(ui_.messages, std::vector<std::string>{c.message}) << c.name << " / " << c.password;
    EXPECT_EQ(login.GetUserId(), -1);
    EXPECT_EQ(login.GetUserRights(), R::gurGuest);
    ui_.messages.clear();
    EXPECT_FALSE(Login(*store_, login, true));
    EXPECT_TRUE(ui_.messages.empty());
  }
  EXPECT_TRUE(g_last_user.empty());
}

TEST_F(UserStoreTest, LoginUserSetsTheIdOnlyOnSuccess) {
  auto user = SaveUser("Anna", R::gurAdmin, "pw");
  int32_t id = 77;
  EXPECT_FALSE(LoginUser(*store_, "Anna", "wrong", id));
  EXPECT_EQ(id, 77);
  EXPECT_TRUE(LoginUser(*store_, "Anna", "pw", id));
  EXPECT_EQ(id, user->GetId());
}

TEST_F(UserStoreTest, ALoginToAMissingDatabaseNamesIt) {
  TSqLiteDatabaseInfo missing(BuildSqliteStoreUrl(log_dir_.File("absent.db")));
  TKuvoAuthentication login("Anna", "pw", -1);
  EXPECT_FALSE(Login(missing, login, false));
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], "Error: Login failed: \"" + missing.GetShortName() + "\" database does not exist!");
  EXPECT_FALSE(missing.DatabaseExists());  // the login created nothing
}

TEST(PasswordCompareTest, EqualOnlyWhenEveryCharacterAndTheLengthAgree) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"", "", true},         {"abc", "abc", true},   {"abc", "abd", false}, {"abc", "ab", false},
      {"ab", "abc", false},   {"abc", "ABC", false},  {"", "a", false},      {std::string("a\0b", 3), "a", false},
      {"päss", "päss", true}, {"päss", "pass", false},
  };
  for (const auto& [a, b, equal] : cases) EXPECT_EQ(SamePassword(a, b), equal) << a << " / " << b;
}

}  // namespace
}  // namespace user_test
}  // namespace kuvo
