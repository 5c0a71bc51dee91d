// The options store: "settings.config" in its exact form (the golden file
// tests/data/foundation/settings.config, written by hand: a user container
// with one value of each kind, a key that needs its safe form, a key with
// leading digits, a settings object with defaults left out and an empty
// value), the search order of reads and the target of writes, and what
// happens to files that are empty, damaged or not writable.
#include "foundation/options_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/byte_stream.h"
#include "foundation/date_time.h"
#include "foundation/messages.h"
#include "foundation/serializer.h"
#include "foundation/system_info.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace options_store_test {
namespace {

// A settings class without an assignment of its own (as form placements).
class TTestFormOptions : public TOptionsBase {
 public:
  int32_t Top = -1;
  int32_t Left = -1;
  int32_t Width = -1;
  int32_t Height = -1;
  int State = 0;

  std::string ClassName() const override { return "TTestFormOptions"; }
  const TPropList& Properties() const override {
    static const TPropList props = {
        Property(TIntegerCodec{}, "Top", &TTestFormOptions::Top, -1),
        Property(TIntegerCodec{}, "Left", &TTestFormOptions::Left, -1),
        Property(TIntegerCodec{}, "Width", &TTestFormOptions::Width, -1),
        Property(TIntegerCodec{}, "Height", &TTestFormOptions::Height, -1),
        Property(TEnumCodec{{"wsNormal", "wsMinimized", "wsMaximized"}}, "State", &TTestFormOptions::State, 0),
    };
    return props;
  }
};

// The database's container: no file of its own, saves are counted.
class TFakeDatabaseSettings : public TOptionsContainer {
 public:
  void Save() override {
    if (fail) throw EWriteError("database is read-only");
    ++saves;
  }
  int saves = 0;
  bool fail = false;
};

TOptionsKey At(const char* key, TOptionsLocation location) { return TOptionsKey::Create(key, location); }

class OptionsStoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterComponentClass<TTestFormOptions>("OptionsStoreTest.TTestFormOptions"); }

  void SetUp() override {
    SetSilentMode(false);
    std::filesystem::create_directories(dir_.File("log"));
    SetMessageLogFolder(dir_.File("log"));
  }
  void TearDown() override { SetMessageLogFolder(""); }

  TOptionsStoreFiles Files() const {
    return {dir_.File("program/settings.config"), dir_.File("all/settings.config"),
            dir_.File("user/settings.config")};
  }

  // A settings file written the way the store writes it.
  void WriteContainer(const std::string& file, const char* name,
                      std::initializer_list<std::pair<const char*, TVariantValue>> values) {
    TOptionsContainer container;
    container.SetName(name);
    for (const auto& [key, value] : values) container.SetValue(key, value);
    container.SaveToFile(file);
  }

  std::string MessageLog() const {
    const std::string path = dir_.File("log/MessageLog.txt");
    return std::filesystem::exists(path) ? test::ReadFileBytes(path) : std::string();
  }

  test::TempDir dir_;
  test::ScopedTimeZone zone_{"UTC0"};
};

TEST_F(OptionsStoreTest, SettingsFileHasItsExactForm) {
  {
    TOptionsStore store(Files());
    store.SetValue("Program Settings\\BVEexport1", "C:\\Export\\a<b> & \"x\"");
    store.SetValue("LastUser", "System");
    store.SetValue("Autosave", 1);
    store.SetValue("Port", 6115);
    store.SetValue("Ratio", 0.25);
    store.SetValue("Enabled", true);
    store.SetValue("Nothing", TVariantValue::Null());
    store.SetValue("Price", TVariantValue::FromCurrencyUnits(15000));
    store.SetValue("Stamp", TVariantValue::DateTime(EncodeDateTime(2016, 3, 9, 12, 0, 0, 0)));
    store.SetValue("Greeting", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
    store.SetValue("1st Run", true);
    TTestFormOptions placement;
    placement.Top = 10;
    placement.Left = 20;
    placement.State = 2;
    store.SetOption("MainForm\\Placement", placement);
    store.SetValue("Empty", TVariantValue());
    store.SaveAll();
  }
  const std::string golden = test::ReadFileBytes(test::DataPath("foundation/settings.config"));
  EXPECT_EQ(test::ReadFileBytes(Files().User), golden);
  // Only the containers that were opened are written.
  EXPECT_FALSE(std::filesystem::exists(Files().Application));
  EXPECT_FALSE(std::filesystem::exists(Files().AllUser));

  // Read back by a new store, at the user level and through Auto.
  TOptionsStore store(Files());
  EXPECT_TRUE(store.GetValue("program settings\\bveexport1") == TVariantValue("C:\\Export\\a<b> & \"x\""));
  EXPECT_TRUE(store.GetValue(At("Port", TOptionsLocation::User)) == TVariantValue(6115));
  EXPECT_TRUE(store.GetValue("Ratio") == TVariantValue(0.25));
  EXPECT_TRUE(store.GetValue("Nothing").IsNull());
  EXPECT_EQ(store.GetValue("Price").AsCurrencyUnits(), 15000);
  EXPECT_EQ(store.GetValue("Stamp").AsDateTime(), EncodeDateTime(2016, 3, 9, 12, 0, 0, 0));
  EXPECT_EQ(store.GetValue("Greeting").AsString(), "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80");
  EXPECT_TRUE(store.GetValue("st_Run").AsBoolean());
  EXPECT_TRUE(store.GetValue("Empty").IsEmpty());
  auto* placement = dynamic_cast<TTestFormOptions*>(store.GetOption("MainForm\\Placement"));
  ASSERT_NE(placement, nullptr);
  EXPECT_EQ(placement->Top, 10);
  EXPECT_EQ(placement->Width, -1);
  EXPECT_EQ(placement->State, 2);
  // Read, write: the same bytes.
  store.SaveAll();
  EXPECT_EQ(test::ReadFileBytes(Files().User), golden);
}

TEST_F(OptionsStoreTest, ReadsSearchDatabaseUserAllUsersApplicationAndWritesGoToTheUser) {
  WriteContainer(Files().Application, "ApplicationStore", {{"X", "app"}, {"OnlyApp", 1}});
  WriteContainer(Files().AllUser, "AllUserStore", {{"X", "all"}, {"OnlyAll", 2}});
  WriteContainer(Files().User, "UserStore", {{"X", "user"}});
  const std::string application_file = test::ReadFileBytes(Files().Application);

  TOptionsStore store(Files());
  EXPECT_EQ(store.GetValue("X").AsString(), "user");
  EXPECT_EQ(store.GetValue("OnlyAll").AsInteger(), 2);
  EXPECT_EQ(store.GetValue("OnlyApp").AsInteger(), 1);
  EXPECT_TRUE(store.GetValue("Missing").IsEmpty());
  EXPECT_EQ(store.GetValue(At("X", TOptionsLocation::AllUser)).AsString(), "all");
  EXPECT_EQ(store.GetValue(At("X", TOptionsLocation::Application)).AsString(), "app");
  // An explicit location is not searched further.
  EXPECT_TRUE(store.GetValue(At("OnlyApp", TOptionsLocation::AllUser)).IsEmpty());
  EXPECT_EQ(store.FindReadStore(At("OnlyApp", TOptionsLocation::AllUser)), store.GetStore(TOptionsLocation::AllUser));

  // A value read from the application store and written back with Auto
  // lands in the user store, which shadows it from then on.
  store.SetValue("OnlyApp", 5);
  EXPECT_EQ(store.GetValue("OnlyApp").AsInteger(), 5);
  EXPECT_EQ(store.GetValue(At("OnlyApp", TOptionsLocation::Application)).AsInteger(), 1);
  EXPECT_TRUE(store.GetStore(TOptionsLocation::User)->Contains("OnlyApp"));

  // The database container comes first while it is set.
  auto database = std::make_unique<TFakeDatabaseSettings>();
  database->SetValue("X", "db");
  store.SetCustomStore(database.get());
  EXPECT_EQ(store.GetValue("X").AsString(), "db");
  EXPECT_EQ(store.GetValue("OnlyApp").AsInteger(), 5);
  store.SetValue(At("Y", TOptionsLocation::Database), "in db");
  EXPECT_TRUE(database->Contains("Y"));

  store.SaveAll();
  EXPECT_EQ(database->saves, 1);
  EXPECT_EQ(test::ReadFileBytes(Files().Application), application_file);  // written unchanged
  TOptionsStore reread(Files());
  EXPECT_EQ(reread.GetValue(At("OnlyApp", TOptionsLocation::User)).AsInteger(), 5);

  // A database container that goes away is forgotten.
  database.reset();
  EXPECT_EQ(store.GetStore(TOptionsLocation::Database), nullptr);
  EXPECT_EQ(store.GetValue("X").AsString(), "user");
  try {
    store.SetValue(At("Y", TOptionsLocation::Database), 1);
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "No settings store is set for the location of \"Y\"");
  }
}

TEST_F(OptionsStoreTest, ContainersOnlySearchedCreateNoFiles) {
  WriteContainer(Files().User, "UserStore", {{"X", "user"}});
  {
    TOptionsStore store(Files());
    EXPECT_TRUE(store.GetValue("Missing").IsEmpty());  // opens all three
    store.SaveAll();
  }
  EXPECT_TRUE(std::filesystem::exists(Files().User));
  EXPECT_FALSE(std::filesystem::exists(Files().AllUser));
  EXPECT_FALSE(std::filesystem::exists(Files().Application));
}

TEST_F(OptionsStoreTest, SafeKeys) {
  const struct {
    const char* key;
    const char* safe;
  } cases[] = {
      {"Program Settings\\BVEexport1", "Program_Settings_BVEexport1"},
      {"1st", "st"},
      {"  Main Form\\Colwidth3  ", "Main_Form_Colwidth3"},
      {"_x", "x"},
      {"123", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TOptionsKey(c.key).GetSafeKey(), c.safe) << c.key;

  TOptionsStore store(Files());
  EXPECT_THROW(store.SetValue("123", 1), EArgumentException);
  EXPECT_TRUE(store.GetValue("123").IsEmpty());
  store.SetValue("LastUser", "a");
  store.SetValue("LASTUSER", "b");  // the same setting
  EXPECT_EQ(store.GetStore(TOptionsLocation::User)->GetValue("lastuser").AsString(), "b");
  EXPECT_EQ(dynamic_cast<TComponent*>(store.GetStore(TOptionsLocation::User))->ComponentCount(), 1u);
}

TEST_F(OptionsStoreTest, GetValueDefForMissingAndNull) {
  TOptionsStore store(Files());
  store.SetValue("Null", TVariantValue::Null());
  store.SetValue("Set", 3);
  EXPECT_EQ(store.GetValueDef("Missing", 7).AsInteger(), 7);
  EXPECT_EQ(store.GetValueDef("Null", 7).AsInteger(), 7);
  EXPECT_EQ(store.GetValueDef("Set", 7).AsInteger(), 3);
}

TEST_F(OptionsStoreTest, AnEmptyFileGivesAnEmptyContainer) {
  std::filesystem::create_directories(dir_.File("user"));
  test::WriteFileBytes(Files().User, "");
  TOptionsStore store(Files());
  EXPECT_TRUE(store.GetValue("X").IsEmpty());
  store.SetValue("X", 1);
  store.SaveAll();
  EXPECT_NE(test::ReadFileBytes(Files().User).find("name=\"X\""), std::string::npos);
  EXPECT_EQ(MessageLog(), "");
}

// A settings file that cannot be read used to be rewritten at program end
// with whatever had been read before the fault, losing every other setting
// in it. It is kept now, and the user is told.
TEST_F(OptionsStoreTest, ADamagedFileIsKeptAndReported) {
  const std::string damaged =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<object type=\"TOptionsContainer\" name=\"UserStore\" >\r\n"
      "  <object type=\"TSimpleSetting\" name=\"A\" >\r\n"
      "    <Value type=\"shortint\">1</Value>\r\n"
      "  </object>\r\n"
      "  <object type=\"TSimpleSetting\" name=\"B\" >\r\n"
      "    <Value type=\"str";
  std::filesystem::create_directories(dir_.File("user"));
  test::WriteFileBytes(Files().User, damaged);
  {
    TOptionsStore store(Files());
    EXPECT_TRUE(store.GetValue("A").IsEmpty());  // nothing of a damaged text is read
    auto* user = dynamic_cast<TOptionsContainer*>(store.GetStore(TOptionsLocation::User));
    ASSERT_NE(user, nullptr);
    EXPECT_TRUE(user->LoadFailed());
    EXPECT_TRUE(user->IsReadOnly());
    // Settings can still be changed for the session ...
    store.SetValue("C", 3);
    EXPECT_EQ(store.GetValue("C").AsInteger(), 3);
    // ... but never overwrite the file.
    store.SaveAll();
    user->Save();
    store.SaveAllLogged();
  }
  EXPECT_EQ(test::ReadFileBytes(Files().User), damaged);
  const std::string log = MessageLog();
  EXPECT_NE(log.find("The settings file \"" + Files().User + "\" could not be read: "), std::string::npos) << log;
  EXPECT_NE(log.find("The file is kept unchanged"), std::string::npos) << log;

  // Once the file is readable again, the container loads and may be written.
  WriteContainer(Files().User, "UserStore", {{"A", 1}});
  TOptionsStore store(Files());
  EXPECT_EQ(store.GetValue("A").AsInteger(), 1);
  EXPECT_FALSE(store.GetStore(TOptionsLocation::User)->IsReadOnly());
}

TEST_F(OptionsStoreTest, ObjectsOfUnknownClassesSurviveASave) {
  std::filesystem::create_directories(dir_.File("user"));
  const std::string file =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<object type=\"TOptionsContainer\" name=\"UserStore\" >\r\n"
      "  <object type=\"TCategoryColors\" name=\"Colors\" >\r\n"
      "    <Items type=\"list\">\r\n"
      "      <item type=\"longint\">16777215</item>\r\n"
      "    </Items>\r\n"
      "  </object>\r\n"
      "  <object type=\"TSimpleSetting\" name=\"A\" >\r\n"
      "    <Value type=\"shortint\">1</Value>\r\n"
      "  </object>\r\n"
      "</object>\r\n";
  test::WriteFileBytes(Files().User, file);
  {
    TOptionsStore store(Files());
    EXPECT_EQ(store.GetValue("A").AsInteger(), 1);
    EXPECT_THROW(store.GetValue("Colors"), EInvalidOperation);
    store.SaveAll();
  }
  EXPECT_EQ(test::ReadFileBytes(Files().User), file);
}

TEST_F(OptionsStoreTest, AFolderWithoutWriteAccessIsNeverWritten) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anything";
  std::filesystem::create_directories(dir_.File("user"));
  ::chmod(dir_.File("user").c_str(), 0555);
  TOptionsStore store(Files());
  store.SetValue("X", 1);  // in memory
  EXPECT_EQ(store.GetValue("X").AsInteger(), 1);
  EXPECT_TRUE(store.GetStore(TOptionsLocation::User)->IsReadOnly());
  store.SaveAll();
  EXPECT_FALSE(std::filesystem::exists(Files().User));
  ::chmod(dir_.File("user").c_str(), 0755);
}

TEST_F(OptionsStoreTest, ReadOnlyCheckLooksAtTheNearestExistingFolder) {
  TOptionsContainer container;
  EXPECT_FALSE(container.IsReadOnly());  // no file name: writable
  container.FileName = dir_.File("not/yet/there/settings.config");
  EXPECT_FALSE(container.IsReadOnly());
  EXPECT_EQ(container.ReadOnlyState, 0);
  container.Save();  // creates the folders
  EXPECT_TRUE(std::filesystem::exists(container.FileName));
}

TEST_F(OptionsStoreTest, SetOptionStoresACopy) {
  TOptionsStore store(Files());
  // A class without an assignment of its own: a streamed copy.
  TTestFormOptions mine;
  mine.Top = 5;
  mine.Height = 300;
  TComponent* stored = store.SetOption("Form", mine);
  ASSERT_NE(stored, &mine);
  EXPECT_EQ(mine.Owner(), nullptr);
  auto* copy = dynamic_cast<TTestFormOptions*>(stored);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "Form");
  EXPECT_EQ(copy->Top, 5);
  EXPECT_EQ(copy->Height, 300);
  EXPECT_EQ(copy->Left, -1);
  mine.Top = 6;
  EXPECT_EQ(copy->Top, 5);

  // An object the container owns is renamed, replacing another of that name.
  store.SetValue("Other", 1);
  EXPECT_EQ(store.SetOption("Other", *copy), copy);
  EXPECT_EQ(copy->Name(), "Other");
  EXPECT_EQ(store.GetOption("Form"), nullptr);
  EXPECT_EQ(dynamic_cast<TComponent*>(store.GetStore(TOptionsLocation::User))->ComponentCount(), 1u);

  // Get or create: the stored object, else a new one with its defaults.
  TTestFormOptions& created = store.GetOrCreateOption<TTestFormOptions>("Form2");
  EXPECT_EQ(created.Top, -1);
  EXPECT_EQ(&store.GetOrCreateOption<TTestFormOptions>("form2"), &created);
  store.SetValue("Plain", 1);
  EXPECT_THROW(store.GetOrCreateOption<TTestFormOptions>("Plain"), EInvalidCast);
}

TEST_F(OptionsStoreTest, ContainerErrors) {
  TOptionsContainer container;
  auto& form = container.CreateComponent<TTestFormOptions>();
  form.SetName("Form");
  try {
    container.GetValue("Form");
    ADD_FAILURE();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Type of setting is not TSimpleSetting");
  }
  for (auto call : {+[](TOptionsContainer& c) { c.LoadFromFile(); }, +[](TOptionsContainer& c) { c.SaveToFile(); }}) {
    try {
      call(container);
      ADD_FAILURE();
    } catch (const EInvalidOperation& e) {
      EXPECT_EQ(e.Message(), "Filename must be set.");
    }
  }
}

TEST_F(OptionsStoreTest, ModifiedFollowsChangesAndSaves) {
  TOptionsContainer container;
  container.FileName = dir_.File("c/settings.config");
  EXPECT_FALSE(container.Modified);
  container.SetValue("A", 1);
  EXPECT_TRUE(container.Modified);
  container.Save();
  EXPECT_FALSE(container.Modified);
  container.Remove("A");
  EXPECT_TRUE(container.Modified);
  container.LoadFromFile();
  EXPECT_FALSE(container.Modified);
  EXPECT_EQ(container.GetValue("A").AsInteger(), 1);  // loading reads over what is there

  // A nested container without a file is saved by its owner.
  auto& nested = container.CreateComponent<TOptionsContainer>();
  nested.SetName("Nested");
  nested.SetValue("B", 2);
  EXPECT_TRUE(container.Modified);
  nested.Save();
  TOptionsContainer reread;
  reread.LoadFromFile(container.FileName);
  auto* inner = dynamic_cast<TOptionsContainer*>(reread.GetOption("Nested"));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetValue("B").AsInteger(), 2);
}

TEST_F(OptionsStoreTest, SaveAllLoggedGoesOnAfterAFailure) {
  TOptionsStore store(Files());
  TFakeDatabaseSettings database;
  database.fail = true;
  store.SetCustomStore(&database);
  store.SetValue("X", 1);
  EXPECT_THROW(store.SaveAll(), EWriteError);
  store.SaveAllLogged();
  EXPECT_TRUE(std::filesystem::exists(Files().User));
  EXPECT_NE(MessageLog().find("Settings could not be saved: database is read-only"), std::string::npos);
  store.SetCustomStore(nullptr);
}

TEST_F(OptionsStoreTest, DebugText) {
  TOptionsStore store(Files());
  EXPECT_EQ(store.ToString(), "TOptionsStore");
  store.SetValue("X", 1);
  const std::string text = store.ToString();
  EXPECT_EQ(text, "TOptionsStore\r\n" + store.GetStore(TOptionsLocation::User)->ToString());
  EXPECT_NE(text.find("<object type=\"TOptionsContainer\" name=\"UserStore\" >"), std::string::npos);
}

// The process-wide store keeps its files in the special folders and writes
// them when it is freed.
TEST_F(OptionsStoreTest, TheProcessWideStoreUsesTheSpecialFolders) {
  const char* old_home = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  ::setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
  ResetSpecialFolderCache();
  EXPECT_EQ(GetUserSettingsFile(), dir_.File("config") + "/" + GetCompanyConfigPath() + "/settings.config");
  EXPECT_EQ(GetApplicationSettingsFile(), GetSpecialFolder(sfProgram) + "settings.config");

  TOptionsStore& store = TOptionsStore::Instance();
  EXPECT_EQ(&TOptionsStore::Instance(), &store);
  EXPECT_EQ(store.Name(), "OptionsStore");
  store.SetValue("X", 42);  // opens the user container only
  TOptionsStore::FreeInstance();
  EXPECT_NE(test::ReadFileBytes(GetUserSettingsFile()).find("<Value type=\"shortint\">42</Value>"),
            std::string::npos);
  EXPECT_EQ(TOptionsStore::Instance().GetValue(At("X", TOptionsLocation::User)).AsInteger(), 42);
  TOptionsStore::FreeInstance();

  if (old_home != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved_home.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ResetSpecialFolderCache();
}

}  // namespace
}  // namespace options_store_test
}  // namespace kuvo
