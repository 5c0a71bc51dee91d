// The settings of a database: kept in its own database (never in another one
// that is open at the time), empty until first saved, every value kind read
// back as written, the exact text form, safe keys, tolerant reading that
// keeps what it does not handle, and the refusal of a damaged text.
#include "storage/database_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/declared_schema.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace database_settings_test {
namespace {

using test::TempDir;

using test::ErrorText;

// Settings that belong to no database, for the text form.
class DetachedSettings {
 public:
  DetachedSettings() : settings_(store_, NewStoredFile(kDatabaseSettingsFileName)) {}
  TDatabaseSettings& operator*() { return settings_; }
  TDatabaseSettings* operator->() { return &settings_; }

 private:
  TDatabaseInfoBase store_;
  TDatabaseSettings settings_;
};

void LoadText(TDatabaseSettings& settings, const std::string& text) {
  TMemoryStream stream(text);
  settings.LoadFromStream(stream);
}

// ---------------------------------------------------------------- in their own database

// Database A is encrypted; database B, the one "current" while A's settings
// are saved, is a plain file (cheap to open). Both stay connected.
class DatabaseSettingsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    a_ = new TSqLiteDatabaseInfo(BuildSqliteStoreUrl(dir_->File("a.KuvoDB")));
    a_->CreateDatabase();
    a_->Connect();
    const std::string b_path = dir_->File("b.KuvoDB");
    {
      TDbConnection connection;
      TDbOptions options;
      options.SetProvider("SQLite");
      options.SetDatabaseName(b_path);
      options.GetQueryList().SetValue("ForceCreateDatabase", "True");
      connection.ConnectTo(options, kConnectCreate);
      TCommonDatabaseStructure structure;
      connection.ExecuteSQL(SQLiteCreateTableSQL(structure.GetFieldList("xSysData")));
      connection.ExecuteSQL(SQLiteCreateTableSQL(structure.GetFieldList("xFiles")));
      connection.ExecuteSQL("INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (88000, 'b', 6115)");
    }
    b_ = new TSqLiteDatabaseInfo(BuildSqliteStoreUrl(b_path) + "&UnEncrypted=True");
    b_->Connect();
  }
  static void TearDownTestSuite() {
    b_->Disconnect();
    a_->Disconnect();
    delete b_;
    delete a_;
    delete dir_;
  }
  void SetUp() override {
    a_->GetConnection().ExecScript("DELETE FROM xFiles");
    b_->GetConnection().ExecScript("DELETE FROM xFiles");
  }

  static bool HasSettingsFile(TDatabaseInfoBase& store) {
    return CreateFileManager(store)->FileExists(kDatabaseSettingsFileName);
  }

  static TempDir* dir_;
  static TSqLiteDatabaseInfo* a_;
  static TSqLiteDatabaseInfo* b_;
};

TempDir* DatabaseSettingsTest::dir_ = nullptr;
TSqLiteDatabaseInfo* DatabaseSettingsTest::a_ = nullptr;
TSqLiteDatabaseInfo* DatabaseSettingsTest::b_ = nullptr;

TEST_F(DatabaseSettingsTest, SettingsStartEmptyAndTheFirstSaveStoresThem) {
  std::unique_ptr<TDatabaseSettings> settings = TDatabaseSettings::Load(*a_);
  EXPECT_EQ(settings->Name(), "DatabaseStore");
  EXPECT_EQ(settings->Count(), 0u);
  EXPECT_FALSE(HasSettingsFile(*a_));  // reading stored nothing

  settings->SetValue("DocuUrl", Variant("https://example.org/docu"));
  EXPECT_TRUE(settings->Modified());
  settings->Save();
  EXPECT_FALSE(settings->Modified());
  EXPECT_TRUE(HasSettingsFile(*a_));

  std::unique_ptr<TDatabaseSettings> again = TDatabaseSettings::Load(*a_);
  EXPECT_EQ(again->GetValue("docuurl"), Variant("https://example.org/docu"));
  EXPECT_FALSE(again->Modified());
}

TEST_F(DatabaseSettingsTest, SettingsAreSavedIntoTheirOwnDatabaseWhileAnotherIsCurrent) {
  std::unique_ptr<TDatabaseSettings> settings_a = TDatabaseSettings::Load(*a_);
  std::unique_ptr<TDatabaseSettings> settings_b = TDatabaseSettings::Load(*b_);
  settings_a->SetValue("Owner", Variant("A"));
  settings_b->SetValue("Owner", Variant("B"));

  // B is the database in use; A's settings still go to A, and only there.
  TStoreTransaction current(*b_, "current database");
  settings_a->Save();
  EXPECT_TRUE(HasSettingsFile(*a_));
  EXPECT_FALSE(HasSettingsFile(*b_));
  settings_b->Save();
  current.Commit();

  EXPECT_EQ(TDatabaseSettings::Load(*a_)->GetValue("Owner"), Variant("A"));
  EXPECT_EQ(TDatabaseSettings::Load(*b_)->GetValue("Owner"), Variant("B"));
  EXPECT_EQ(&settings_a->Store(), a_);
}

TEST_F(DatabaseSettingsTest, TheStoreOwnsOneSettingsObjectReadOnce) {
  TDatabaseSettings& settings = b_->GetDatabaseSettings();
  EXPECT_EQ(&settings, &b_->GetDatabaseSettings());
  EXPECT_EQ(&settings.Store(), b_);
  EXPECT_NE(b_->CreateFileManager(), nullptr);
}

TEST_F(DatabaseSettingsTest, AStoreThatIsNotConnectedIsConnectedForTheSave) {
  std::unique_ptr<TDatabaseSettings> settings = TDatabaseSettings::Load(*a_);
  settings->SetValue("Count", Variant(3));
  TSqLiteDatabaseInfo own(a_->GetUrl());  // a second store object on A, not connected
  TDatabaseSettings on_own(own, settings->File());
  on_own.SetValue("Count", Variant(4));
  on_own.Save();
  EXPECT_EQ(own.OpenCount(), 0);
  EXPECT_EQ(TDatabaseSettings::Load(*a_)->GetValue("Count"), Variant(4));
}

TEST_F(DatabaseSettingsTest, ADamagedSettingsFileIsReportedNotOverwritten) {
  IFileManagerPtr files = CreateFileManager(*a_);
  IStoredFilePtr file = files->CreateFile(kDatabaseSettingsFileName);
  const std::string damaged = "<?xml version=\"1.0\"?>\r\n<object type=\"TDatabaseSettings\" >\r\n  <object";
  file->GetContent().Write(damaged.data(), damaged.size());
  files->SaveFile(*file);
  EXPECT_THROW(TDatabaseSettings::Load(*a_), ESettingsFormatError);
  EXPECT_EQ(files->GetFile(kDatabaseSettingsFileName)->GetContent().Size(), static_cast<int64_t>(damaged.size()));
}

// ---------------------------------------------------------------- values and text

TEST(DatabaseSettingsText, EveryValueKindReadsBackAsWritten) {
  test::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const TDateTime summer = EncodeDateTime(2024, 7, 1, 12, 30, 0, 250);
  const std::vector<std::pair<std::string, Variant>> values = {
      {"Text", Variant("a<b & \"q\" > 'c'")},
      {"Umlaut", Variant("Grüße ä € \xF0\x9F\x98\x80")},
      {"Long", Variant(std::string(300, 'x'))},
      {"Blank", Variant("  ")},
      {"Empty", Variant("")},
      {"Small", Variant(-5)},
      {"Medium", Variant(30000)},
      {"Large", Variant(70000)},
      {"Huge", Variant(int64_t{5000000000})},
      {"Yes", Variant(true)},
      {"No", Variant(false)},
      {"Tenth", Variant(0.1)},
      {"Float", Variant(-1234.5)},
      {"Tiny", Variant(1e-30)},
      {"Big", Variant(-2.5e20)},
      {"Money", Variant::Currency(12.3456)},
      {"Nothing", Variant::Null()},
      {"When", Variant::DateTime(summer)},
      {"Unset", Variant()},
  };
  DetachedSettings written;
  for (const auto& [key, value] : values) written->SetValue(key, value);
  TMemoryStream stream;
  written->SaveToStream(stream);
  stream.SetPosition(0);

  DetachedSettings read;
  read->LoadFromStream(stream);
  ASSERT_EQ(read->GetKeys().size(), values.size());
  for (const auto& [key, value] : values) {
    EXPECT_TRUE(read->Contains(key)) << key;
    const Variant got = read->GetValue(key);
    if (value.VarType() == TVarType::varDateTime) {
      ASSERT_EQ(got.VarType(), TVarType::varDateTime);
      EXPECT_NEAR(got.AsDateTime(), summer, 0.5 / kMillisecondsPerDay);
    } else {
      EXPECT_EQ(got, value) << key << ": " << VarToDisplayStr(got, "(empty)");
    }
  }
  // Write, read, write: the same text.
  EXPECT_EQ(read->ToString(), written->ToString());
}

TEST(DatabaseSettingsText, TheTextHasTheContainersXmlForm) {
  test::ScopedTimeZone zone("UTC0");
  DetachedSettings settings;
  settings->SetValue("DocuUrl", Variant("http://h/d?a=1&b=<2>"));
  settings->SetValue("Width", Variant(70000));
  settings->SetValue("Shown", Variant(true));
  settings->SetValue("Ratio", Variant(0.25));
  settings->SetValue("Name", Variant("Müller"));
  settings->SetValue("Since", Variant::DateTime(EncodeDateTime(2023, 1, 2, 3, 4, 5, 6)));
  settings->SetValue("Unset", Variant());
  EXPECT_EQ(settings->ToString(),
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
            "<object type=\"TDatabaseSettings\" name=\"DatabaseStore\" >\r\n"
            "  <object type=\"TSimpleSetting\" name=\"DocuUrl\" >\r\n"
            "    <Value type=\"string\">http://h/d?a=1&amp;b=&lt;2&gt;</Value>\r\n"
            "  </object>\r\n"
            "  <object type=\"TSimpleSetting\" name=\"Width\" >\r\n"
            "    <Value type=\"longint\">70000</Value>\r\n"
            "  </object>\r\n"
            "  <object type=\"TSimpleSetting\" name=\"Shown\" >\r\n"
            "    <Value type=\"boolean\">True</Value>\r\n"
            "  </object>\r\n"
            "  <object type=\"TSimpleSetting\" name=\"Ratio\" >\r\n"
            "    <Value type=\"double\">0.250000000000000000</Value>\r\n"
            "  </object>\r\n"
            "  <object type=\"TSimpleSetting\" name=\"Name\" >\r\n"
            "    <Value type=\"utf8string\">M&#252;ller</Value>\r\n"
            "  </object>\r\n"
            "  <object type=\"TSimpleSetting\" name=\"Since\" >\r\n"
            "    <Value type=\"date\">2023-01-02T03:04:05.006Z</Value>\r\n"
            "  </object>\r\n"
            "  <object type=\"TSimpleSetting\" name=\"Unset\" >\r\n"
            "  </object>\r\n"
            "</object>\r\n");
}

TEST(DatabaseSettingsText, KeysAreUsedInTheirSafeFormWithoutRegardToCase) {
  DetachedSettings settings;
  settings->SetValue("Program Settings\\BVEexport1", Variant("a.xml"));
  EXPECT_EQ(settings->GetKeys(), std::vector<std::string>{"Program_Settings_BVEexport1"});
  EXPECT_TRUE(settings->Contains("program_settings_bveexport1"));
  EXPECT_EQ(settings->GetValue("PROGRAM SETTINGS\\BVEEXPORT1"), Variant("a.xml"));
  EXPECT_EQ(TDatabaseSettings::SafeKey("1st"), "st");
  EXPECT_THROW(settings->SetValue("123", Variant(1)), EArgumentException);
  EXPECT_TRUE(settings->GetValue("missing").IsEmpty());

  // Setting a key again replaces its value and moves it to the end.
  settings->SetValue("Other", Variant(1));
  settings->SetValue("program settings\\bveexport1", Variant("b.xml"));
  EXPECT_EQ(settings->GetKeys(), (std::vector<std::string>{"Other", "program_settings_bveexport1"}));
  EXPECT_EQ(settings->Count(), 2u);
  settings->Remove("OTHER");
  settings->Remove("not there");
  EXPECT_EQ(settings->Count(), 1u);
}

TEST(DatabaseSettingsText, ReadingIsTolerantAndKeepsWhatItDoesNotHandle) {
  const std::string text =
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<!-- written by hand -->\r\n"
      "<OBJECT type=\"TDatabaseSettings\" name=\"DatabaseStore\" >\r\n"
      "  <Format type=\"shortint\">3</Format>\r\n"
      "  <object type=\"TSimpleSetting\" name=\"Lower\" >\r\n"
      "    <value TYPE=\"LONGINT\">42</value>\r\n"
      "  </object>\r\n"
      "  <object type=\"TSimpleSetting\" name=\"NoKind\" ><Value>True</Value></object>\r\n"
      "  <object type=\"TSimpleSetting\" name=\"Odd\" ><Value type=\"quaternion\">Null</Value></object>\r\n"
      "  <object type=\"TSimpleSetting\" name=\"Bad\" ><Value type=\"int64\">12x</Value></object>\r\n"
      "  <object type=\"TSimpleSetting\" name=\"Ref\" ><Value type=\"string\">&#x41;&#55357;&#56832;</Value>"
      "<Unknown type=\"string\">dropped</Unknown></object>\r\n"
      "  <object type=\"TSimpleSetting\" name=\"Items\" >\r\n"
      "    <Value type=\"list\">\r\n"
      "      <item type=\"shortint\">5</item>\r\n"
      "    </Value>\r\n"
      "  </object>\r\n"
      "  <object type=\"TPluginSettings\" name=\"PluginSettings\" >\r\n"
      "    <DirDBRoot type=\"string\">/data/db</DirDBRoot>\r\n"
      "    <Blob type=\"binary\">000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20</Blob>\r\n"
      "  </object>\r\n"
      "  <object type=\"TSimpleSetting\" >\r\n"
      "  </object>\r\n"
      "</OBJECT>\r\n";
  DetachedSettings settings;
  LoadText(*settings, text);
  EXPECT_EQ(settings->GetValue("Lower"), Variant(int64_t{42}));
  EXPECT_EQ(settings->GetValue("NoKind"), Variant(true));
  EXPECT_TRUE(settings->GetValue("Odd").IsNull());
  EXPECT_EQ(settings->GetValue("Bad"), Variant(int64_t{0}));
  EXPECT_EQ(settings->GetValue("Ref"), Variant("A\xF0\x9F\x98\x80"));
  EXPECT_TRUE(settings->GetValue("Items").IsEmpty());
  EXPECT_TRUE(settings->Contains("TSimpleSetting"));  // no name: its class name
  EXPECT_EQ(ErrorText([&] { settings->GetValue("PluginSettings"); }), "Type of setting is not TSimpleSetting");

  // Written back: the list, the other object and the container's own
  // property as they were (binary data cut into lines of 32 bytes).
  const std::string written = settings->ToString();
  EXPECT_NE(written.find("  <Format type=\"shortint\">3</Format>\r\n"), std::string::npos) << written;
  EXPECT_NE(written.find("    <Value type=\"list\">\r\n      <item type=\"shortint\">5</item>\r\n    </Value>\r\n"),
            std::string::npos)
      << written;
  EXPECT_NE(written.find("  <object type=\"TPluginSettings\" name=\"PluginSettings\" >\r\n"
                         "    <DirDBRoot type=\"string\">/data/db</DirDBRoot>\r\n"
                         "    <Blob type=\"binary\">\r\n"
                         "      000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\r\n"
                         "      20</Blob>\r\n"
                         "  </object>\r\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("dropped"), std::string::npos);
  DetachedSettings again;
  LoadText(*again, written);
  EXPECT_EQ(again->ToString(), written);

  // A value set anew replaces the kept one.
  settings->SetValue("Items", Variant(7));
  EXPECT_EQ(settings->GetValue("Items"), Variant(7));
}

TEST(DatabaseSettingsText, ADamagedTextChangesNothing) {
  DetachedSettings settings;
  settings->SetValue("Kept", Variant("yes"));
  const char* damaged[] = {
      "",
      "not xml",
      "<object type=\"TDatabaseSettings\" >",
      "<object><Value type=\"string\">x</value></object>",
      "<object><Value type=\"string\">&unknown;</Value></object>",
      "<object a=\"1></object>",
      "<object></object><object></object>",
      "<Value type=\"string\">x</Value>",
  };
  for (const char* text : damaged) {
    EXPECT_THROW(LoadText(*settings, text), ESettingsFormatError) << text;
    EXPECT_EQ(settings->GetValue("Kept"), Variant("yes")) << text;
    EXPECT_EQ(settings->Count(), 1u) << text;
  }
  // Nesting beyond any settings object is refused, not a stack overflow.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  EXPECT_THROW(LoadText(*settings, deep), ESettingsFormatError);
}

}  // namespace
}  // namespace database_settings_test
}  // namespace kuvo
