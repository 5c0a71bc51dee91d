// Program settings and form placement: "settings.config" in its exact form
// (the golden file tests/data/foundation/program_settings.config, checked by
// hand: a user container with the program settings, every default except
// the changes made in SettingsFileHasItsExactForm, the server password only
// encrypted, and two form placements, one maximised and one with defaults
// left out), first-start defaults, the search order, older files with a
// clear-text password, damaged files, default folders and their fallbacks,
// dashboards, and placing windows on the monitors that are there.
#include "foundation/program_settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "foundation/form_placement.h"
#include "foundation/messages.h"
#include "foundation/serializer.h"
#include "foundation/system_info.h"
#include "foundation/text_encryption.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace program_settings_test {
namespace {

class TFakeForm : public IPlacedForm {
 public:
  TRect normal;
  TRect bounds;
  TWindowState state = TWindowState::wsNormal;

  TFakeForm() = default;
  TFakeForm(TRect rect, TWindowState s) : normal(rect), bounds(rect), state(s) {}

  TRect NormalRect() const override { return normal; }
  TRect BoundsRect() const override { return bounds; }
  TWindowState WindowState() const override { return state; }
  void SetBounds(const TRect& rect) override { normal = bounds = rect; }
  void SetWindowState(TWindowState s) override { state = s; }
};

// A database's container: no file of its own.
class TFakeDatabaseSettings : public TOptionsContainer {
 public:
  void Save() override {}
};

const char* const kClearPassword = "s3cret&<pw>";

class ProgramSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTextEncryptionKey("");
    SetSilentMode(true);
    std::filesystem::create_directories(dir_.File("log"));
    SetMessageLogFolder(dir_.File("log"));
    SetKuvoSettingsFolders(TKuvoSettingsFolders{"/home/anna/Documents/Kuvo",
                                                "/etc/xdg/quorvane/Kuvo Stoneframe engine",
                                                "/home/anna/Documents", dir_.File("nosysdata") + "/"});
  }
  void TearDown() override {
    SetKuvoSettingsFolders(std::nullopt);
    SetMessageLogFolder("");
    SetSilentMode(false);
  }

  // Folders that exist, with two dashboards in the system data folder.
  void UseRealFolders() {
    std::filesystem::create_directories(dir_.File("SysData"));
    test::WriteFileBytes(dir_.File("SysData/b.DSB"), "b");
    test::WriteFileBytes(dir_.File("SysData/a.dsb"), "a");
    test::WriteFileBytes(dir_.File("SysData/notes.txt"), "n");
    SetKuvoSettingsFolders(TKuvoSettingsFolders{dir_.File("docs/Kuvo"), dir_.File("all"), dir_.File("mydocs"),
                                                dir_.File("SysData") + "/"});
  }

  TOptionsStoreFiles Files() const {
    return {dir_.File("program/settings.config"), dir_.File("all/settings.config"),
            dir_.File("user/settings.config")};
  }

  void WriteUserFile(const std::string& settings_lines) {
    std::filesystem::create_directories(dir_.File("user"));
    test::WriteFileBytes(Files().User,
                         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                         "<object type=\"TOptionsContainer\" name=\"UserStore\" >\r\n"
                         "  <object type=\"TKuvoSettings\" name=\"KuvoSettings\" >\r\n" +
                             settings_lines +
                             "  </object>\r\n"
                             "</object>\r\n");
  }

  test::TempDir dir_;
};

TEST_F(ProgramSettingsTest, SettingsFileHasItsExactForm) {
  {
    TOptionsStore store(Files());
    TKuvoSettings& settings = GetOrCreateKuvoSettings(store);
    settings.SetDefaultDir(TKuvoSettings::ddZRM, "/mnt/models/ZRM");
    settings.WarnOnDivByZero = false;
    settings.Precision = 4;
    settings.PrecisionFmt = "%.4g";
    settings.PrecisionNum = 10000.0;
    settings.DefPlanFont.Style = (1u << fsBold) | (1u << fsItalic);
    settings.DefPlanCmntFont.Color = clRed;
    settings.DefPlanBkgColor = 0xF0E0D0;  // no name: an integer
    settings.DefDashboards.Strings = {"/opt/kuvo/SysData/Overview.dsb"};
    settings.DefDashBoardsMerged = true;
    settings.ExportFileBehavior = TExportFileBehavior::OpenFolder;
    settings.LastUser = "anna";
    settings.LastProject.Strings = {"Bike frame", "Gear <2>"};
    settings.ServerSettings().SetServerURL("https://lca.example.org/api");
    settings.ServerSettings().SetUsername("anna");
    settings.ServerSettings().SetPassword(kClearPassword);
    SaveFormPlacement(store, TFakeForm(TRect::Bounds(100, 50, 800, 600), TWindowState::wsMaximized), "MainForm");
    SaveFormPlacement(store, TFakeForm(TRect::Bounds(-1, 20, 300, 200), TWindowState::wsMinimized),
                      "Dialogs\\Export");
    store.SaveAll();
  }
  const std::string written = test::ReadFileBytes(Files().User);
  const std::string golden = test::ReadFileBytes(test::DataPath("foundation/program_settings.config"));
  EXPECT_EQ(written, golden);
  EXPECT_EQ(written.find("s3cret"), std::string::npos);

  // Read back by a new store, and written again: the same bytes.
  TOptionsStore store(Files());
  TKuvoSettings& settings = GetOrCreateKuvoSettings(store);
  EXPECT_EQ(store.FindReadStore("KuvoSettings"), store.GetStore(TOptionsLocation::User));
  EXPECT_EQ(settings.DirDefaultZRM(), "/mnt/models/ZRM");
  EXPECT_EQ(settings.DirDefaultZRP(), "/home/anna/Documents/Kuvo/ZRP");
  EXPECT_FALSE(settings.WarnOnDivByZero);
  EXPECT_EQ(settings.PrecisionFmt, "%.4g");
  EXPECT_EQ(settings.PrecisionNum, 10000.0);
  EXPECT_TRUE(settings.DefPlanFont.HasStyle(fsItalic));
  EXPECT_EQ(settings.DefPlanFont.Size(), 14);
  EXPECT_EQ(settings.DefPlanCmntFont.Color, clRed);
  EXPECT_EQ(settings.DefPlanBkgColor, 0xF0E0D0);
  EXPECT_EQ(settings.WPA_Color2, clWindowText);
  EXPECT_EQ(settings.ExportFileBehavior, TExportFileBehavior::OpenFolder);
  EXPECT_EQ(settings.LastProject.Strings, (std::vector<std::string>{"Bike frame", "Gear <2>"}));
  EXPECT_EQ(settings.ServerSettings().Name(), "TGWServerSettings");
  EXPECT_EQ(settings.ServerSettings().ServerURL(), "https://lca.example.org/api");
  EXPECT_EQ(settings.ServerSettings().Password(), kClearPassword);
  EXPECT_EQ(settings.ComponentCount(), 1u);  // the server settings were updated, not added
  TFormOptions& main = GetFormOptions(store, "MainForm");
  EXPECT_EQ(main.Width, 800);
  EXPECT_EQ(main.State, TWindowState::wsMaximized);
  store.SaveAll();
  EXPECT_EQ(test::ReadFileBytes(Files().User), golden);
}

TEST_F(ProgramSettingsTest, FirstStartGivesTheDefaults) {
  UseRealFolders();
  TOptionsStore store(Files());
  TKuvoSettings& settings = OpenKuvoSettings(store);
  EXPECT_TRUE(store.GetStore(TOptionsLocation::User)->Contains("KuvoSettings"));

  const std::string docs = dir_.File("docs/Kuvo");
  EXPECT_EQ(settings.DirDBRoot, docs + "/DB");
  EXPECT_EQ(settings.DirDBBackups, docs + "/DB/_DB BACKUPS");
  const struct {
    TKuvoSettings::TDefaultDir dir;
    std::string folder;
  } folders[] = {{TKuvoSettings::ddDSB, docs + "/DSB"}, {TKuvoSettings::ddZRV, docs + "/ZRV"},
                 {TKuvoSettings::ddZRX, docs + "/ZRX"}, {TKuvoSettings::ddZRP, docs + "/ZRP"},
                 {TKuvoSettings::ddZRM, docs + "/ZRMX"}, {TKuvoSettings::ddZPR, docs + "/ZPR"},
                 {TKuvoSettings::ddOther, docs}};
  for (const auto& f : folders) {
    EXPECT_EQ(settings.DefaultDir(f.dir), f.folder);
    EXPECT_EQ(settings.FallbackDefaultDir(f.dir), f.folder);
    EXPECT_FALSE(settings.UsesFallbackDir(f.dir));
    EXPECT_TRUE(std::filesystem::is_directory(f.folder)) << f.folder;  // created
  }
  EXPECT_EQ(settings.AllUsersDataFolder, dir_.File("all"));

  EXPECT_TRUE(settings.WarnOnDivByZero);
  EXPECT_EQ(settings.Precision, 3);
  EXPECT_EQ(settings.PrecisionFmt, "%.3g");
  EXPECT_EQ(settings.PrecisionNum, 1000.0);
  EXPECT_EQ(settings.PercentPrecisionFmt, "%.3g");
  EXPECT_EQ(settings.PercentPrecisionNum, 1000.0);
  EXPECT_EQ(settings.DefPlanFont.Size(), 14);
  EXPECT_EQ(settings.DefPlanFont.Height, -19);
  for (const TFont* font : {&settings.DefPlanPrcFont, &settings.DefPlanFlowFont, &settings.DefPlanCmntFont}) {
    EXPECT_EQ(font->Size(), 8);
    EXPECT_EQ(font->Height, -11);
    EXPECT_EQ(font->Color, clBlack);
    EXPECT_EQ(font->Style, 0u);
    EXPECT_EQ(font->Name, kDefaultFontName);
  }
  EXPECT_EQ(settings.DefPlanQuantityGuidString(), kDefaultQuantityGuidText);
  EXPECT_EQ(settings.DefBalanceQuantityGuidString(), kDefaultQuantityGuidText);
  EXPECT_EQ(settings.DefPlanBkgColor, 0xFFFFFF);
  EXPECT_EQ(settings.WPA_Color1, 0x000080);
  EXPECT_EQ(settings.WPA_Color2, clWindowText);
  EXPECT_EQ(settings.WPA_Color3, 0x808080);
  EXPECT_EQ(settings.KuvoDisabledCellBackground, 0xDADADA);  // 240 * 10 / 11 per channel
  EXPECT_EQ(settings.PMBoxColor, 0xDDFFFF);
  EXPECT_EQ(settings.PMIsPartOfColor, 0x800000);
  EXPECT_EQ(settings.PMPrecedenceColor, 0x008080);
  EXPECT_EQ(settings.PMConnectionColor, 0x008000);
  EXPECT_EQ(settings.WPA_TH2, 0.001);
  EXPECT_EQ(settings.ExportFileBehavior, TExportFileBehavior::OpenFile);
  EXPECT_EQ(settings.LastUser, "System");
  EXPECT_TRUE(settings.LastProject.Strings.empty());
  EXPECT_EQ(settings.ServerSettings().ServerURL(), "");
  EXPECT_EQ(settings.ServerSettings().Password(), "");
  // The system dashboards, and the merge is done.
  EXPECT_EQ(settings.DefDashboards.Strings,
            (std::vector<std::string>{dir_.File("SysData/a.dsb"), dir_.File("SysData/b.DSB")}));
  EXPECT_TRUE(settings.DefDashBoardsMerged);
  EXPECT_EQ(&GetOrCreateKuvoSettings(store), &settings);
}

TEST_F(ProgramSettingsTest, SettingsAreFoundInTheStoresSearchOrder) {
  auto write = [&](const std::string& file, const char* container, const char* user) {
    TOptionsContainer c;
    c.SetName(container);
    auto& settings = c.CreateComponent<TKuvoSettings>();
    settings.SetName("KuvoSettings");
    settings.LastUser = user;
    c.SaveToFile(file);
  };
  write(Files().Application, "ApplicationStore", "from program folder");
  {
    TOptionsStore store(Files());
    EXPECT_EQ(GetOrCreateKuvoSettings(store).LastUser, "from program folder");
    EXPECT_FALSE(store.GetStore(TOptionsLocation::User)->Contains("KuvoSettings"));
  }
  write(Files().AllUser, "AllUserStore", "for all users");
  write(Files().User, "UserStore", "mine");
  TOptionsStore store(Files());
  EXPECT_EQ(GetOrCreateKuvoSettings(store).LastUser, "mine");
  TFakeDatabaseSettings database;
  database.CreateComponent<TKuvoSettings>().SetName("KuvoSettings");
  dynamic_cast<TKuvoSettings*>(database.GetOption("KuvoSettings"))->LastUser = "database";
  store.SetCustomStore(&database);
  EXPECT_EQ(GetOrCreateKuvoSettings(store).LastUser, "database");
  store.SetCustomStore(nullptr);
  EXPECT_EQ(GetOrCreateKuvoSettings(store).LastUser, "mine");
}

// The server password used to be kept in clear text. Older files still
// load, and the password is written encrypted from then on.
TEST_F(ProgramSettingsTest, AClearTextPasswordOfAnOlderFileIsWrittenEncrypted) {
  WriteUserFile(
      "    <LastUser type=\"string\">anna</LastUser>\r\n"
      "    <object type=\"TGWServerSettings\" name=\"TGWServerSettings\" >\r\n"
      "      <ServerURL type=\"string\">https://lca.example.org</ServerURL>\r\n"
      "      <Password type=\"string\">old &amp; clear</Password>\r\n"
      "      <Username type=\"string\">anna</Username>\r\n"
      "    </object>\r\n");
  {
    TOptionsStore store(Files());
    TGWServerSettings& server = GetOrCreateKuvoSettings(store).ServerSettings();
    EXPECT_EQ(server.Password(), "old & clear");
    EXPECT_EQ(server.Username(), "anna");
    EXPECT_EQ(store.ToString().find("old"), std::string::npos);  // the debug text holds no secret
    store.SaveAll();
  }
  const std::string written = test::ReadFileBytes(Files().User);
  EXPECT_EQ(written.find("clear"), std::string::npos) << written;
  EXPECT_EQ(written.find("<Password"), std::string::npos) << written;
  EXPECT_NE(written.find("      <EncryptedPassword type=\"string\">" + EncryptString("old & clear") +
                         "</EncryptedPassword>\r\n"),
            std::string::npos)
      << written;
  TOptionsStore store(Files());
  EXPECT_EQ(GetOrCreateKuvoSettings(store).ServerSettings().Password(), "old & clear");
}

TEST_F(ProgramSettingsTest, APasswordThatCannotBeDecryptedIsKeptAsStored) {
  for (const char* stored : {"AAAAAAAAAAAAAAAAAAAAAA==", "no base64 !"}) {
    WriteUserFile(std::string("    <object type=\"TGWServerSettings\" name=\"TGWServerSettings\" >\r\n"
                              "      <EncryptedPassword type=\"string\">") +
                  stored + "</EncryptedPassword>\r\n    </object>\r\n");
    {
      TOptionsStore store(Files());
      TGWServerSettings& server = GetOrCreateKuvoSettings(store).ServerSettings();
      EXPECT_TRUE(server.PasswordUnreadable()) << stored;
      EXPECT_EQ(server.Password(), "");
      store.SaveAll();
    }
    EXPECT_NE(test::ReadFileBytes(Files().User).find(std::string(">") + stored + "<"), std::string::npos) << stored;
  }
  TGWServerSettings server;
  server.SetEncryptedPassword("no base64 !");
  server.SetPassword("new");  // a new password replaces the unreadable one
  EXPECT_FALSE(server.PasswordUnreadable());
  EXPECT_EQ(DecryptString(server.EncryptedPassword()), "new");
  server.SetPassword("");
  EXPECT_EQ(server.EncryptedPassword(), "");

  TGWServerSettings copy;
  server.SetPassword("p");
  copy.Assign(server);
  EXPECT_EQ(copy.Password(), "p");
  EXPECT_EQ(copy.Name(), "");
  EXPECT_THROW(copy.Assign(TFont()), EConvertError);
}

TEST_F(ProgramSettingsTest, ADamagedSettingsFileIsNeverOverwritten) {
  std::filesystem::create_directories(dir_.File("user"));
  const std::string damaged =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<object type=\"TOptionsContainer\" name=\"UserStore\" >\r\n"
      "  <object type=\"TKuvoSettings\" name=\"KuvoSettings\" >\r\n"
      "    <LastUser type=\"string\">anna</Last";
  test::WriteFileBytes(Files().User, damaged);
  {
    TOptionsStore store(Files());
    TKuvoSettings& settings = GetOrCreateKuvoSettings(store);
    EXPECT_EQ(settings.LastUser, "System");  // the defaults, for this session
    settings.LastUser = "bob";
    store.SaveAll();
    store.SaveAllLogged();
  }
  EXPECT_EQ(test::ReadFileBytes(Files().User), damaged);
}

TEST_F(ProgramSettingsTest, ADefaultFolderThatCannotBeCreatedFallsBack) {
  UseRealFolders();
  test::WriteFileBytes(dir_.File("blocker"), "a file where a folder would go");
  const std::string unreachable = dir_.File("blocker/ZRM");
  WriteUserFile("    <DirDefaultZRM type=\"string\">" + unreachable + "</DirDefaultZRM>\r\n");
  {
    TOptionsStore store(Files());
    TKuvoSettings& settings = OpenKuvoSettings(store);
    EXPECT_TRUE(settings.UsesFallbackDir(TKuvoSettings::ddZRM));
    EXPECT_EQ(settings.DirDefaultZRM(), dir_.File("docs/Kuvo/ZRMX"));
    EXPECT_TRUE(std::filesystem::is_directory(dir_.File("docs/Kuvo/ZRMX")));
    EXPECT_EQ(settings.StoredDefaultDir(TKuvoSettings::ddZRM), unreachable);
    store.SaveAll();
  }
  // The file keeps the user's choice.
  EXPECT_NE(test::ReadFileBytes(Files().User).find(">" + unreachable + "<"), std::string::npos);

  // When the fallback cannot be made either: the user's documents folder.
  SetKuvoSettingsFolders(
      TKuvoSettingsFolders{dir_.File("blocker/docs"), dir_.File("all"), dir_.File("mydocs"), dir_.File("SysData/")});
  TKuvoSettings settings;
  settings.ValidateDefaultDirs();
  for (size_t i = 0; i < TKuvoSettings::kDefaultDirCount; ++i) {
    const auto which = static_cast<TKuvoSettings::TDefaultDir>(i);
    EXPECT_FALSE(settings.UsesFallbackDir(which));
    EXPECT_EQ(settings.DefaultDir(which), dir_.File("mydocs"));
  }
}

TEST_F(ProgramSettingsTest, OlderSystemDashboardsAreReplacedOnce) {
  UseRealFolders();
  const std::string lines =
      "    <DefDashboards.Strings type=\"list\">\r\n"
      "      <item type=\"string\">C:\\Kuvo\\SYSDATA\\old.dsb</item>\r\n"
      "      <item type=\"string\">/home/anna/mine.dsb</item>\r\n"
      "    </DefDashboards.Strings>\r\n";
  WriteUserFile(lines);
  {
    TOptionsStore store(Files());
    TKuvoSettings& settings = OpenKuvoSettings(store);
    EXPECT_EQ(settings.DefDashboards.Strings,
              (std::vector<std::string>{"/home/anna/mine.dsb", dir_.File("SysData/a.dsb"),
                                        dir_.File("SysData/b.DSB")}));
    EXPECT_TRUE(settings.DefDashBoardsMerged);
  }
  WriteUserFile(lines + "    <DefDashBoardsMerged type=\"boolean\">True</DefDashBoardsMerged>\r\n");
  TOptionsStore store(Files());
  EXPECT_EQ(OpenKuvoSettings(store).DefDashboards.Strings,
            (std::vector<std::string>{"C:\\Kuvo\\SYSDATA\\old.dsb", "/home/anna/mine.dsb"}));
}

// Regression: numbers whose start value is not 0 were left out of the file
// when set to 0, and read back as their start value.
TEST_F(ProgramSettingsTest, ZeroIsKeptForNumbersThatStartElsewhere) {
  {
    TOptionsStore store(Files());
    TKuvoSettings& settings = GetOrCreateKuvoSettings(store);
    settings.PrecisionNum = 0;
    settings.PercentPrecisionNum = 0;
    settings.WPA_TH1 = 0;
    settings.WPA_TH2 = 0;
    store.SaveAll();
  }
  TOptionsStore store(Files());
  TKuvoSettings& settings = GetOrCreateKuvoSettings(store);
  EXPECT_EQ(settings.PrecisionNum, 0.0);
  EXPECT_EQ(settings.PercentPrecisionNum, 0.0);
  EXPECT_EQ(settings.WPA_TH1, 0.0);
  EXPECT_EQ(settings.WPA_TH2, 0.0);
}

TEST_F(ProgramSettingsTest, ValuesThatDoNotFitKeepTheirDefaults) {
  WriteUserFile(
      "    <DefPlanQuantityGuidString type=\"string\">not a guid</DefPlanQuantityGuidString>\r\n"
      "    <DefBalanceQuantityGuidString type=\"string\">{00000000-0000-0000-0000-00000000000A}"
      "</DefBalanceQuantityGuidString>\r\n"
      "    <DefPlanBkgColor type=\"identifier\">clSkyBlue</DefPlanBkgColor>\r\n"
      "    <PMBoxColor type=\"identifier\">clNoSuchColour</PMBoxColor>\r\n"
      "    <WPA_Color1 type=\"longint\">-16777201</WPA_Color1>\r\n"
      "    <Precision type=\"string\">three</Precision>\r\n"
      "    <RemovedLongAgo type=\"shortint\">1</RemovedLongAgo>\r\n"
      "    <DefPlanFont.Name type=\"string\">DejaVu Serif</DefPlanFont.Name>\r\n"
      "    <DefPlanFont.Charset type=\"identifier\">DEFAULT_CHARSET</DefPlanFont.Charset>\r\n"
      "    <LastUser type=\"string\">anna</LastUser>\r\n");
  TOptionsStore store(Files());
  TKuvoSettings& settings = GetOrCreateKuvoSettings(store);
  EXPECT_TRUE(IsNullGuid(settings.DefPlanQuantityGuid));  // no GUID text: the null GUID
  EXPECT_EQ(settings.DefBalanceQuantityGuidString(), "{00000000-0000-0000-0000-00000000000A}");
  EXPECT_EQ(settings.DefPlanBkgColor, 0xF0CAA6);
  EXPECT_EQ(settings.PMBoxColor, 0xDDFFFF);
  EXPECT_EQ(settings.WPA_Color1, clBtnFace);
  EXPECT_EQ(settings.Precision, 3);
  EXPECT_EQ(settings.DefPlanFont.Name, "DejaVu Serif");
  EXPECT_EQ(settings.LastUser, "anna");
}

TEST_F(ProgramSettingsTest, ColourNames) {
  const struct {
    TColor color;
    const char* name;
  } cases[] = {{clBlack, "clBlack"},         {clWhite, "clWhite"},     {0x000080, "clMaroon"},
               {clWindowText, "clWindowText"}, {clBtnFace, "clBtnFace"}, {clNone, "clNone"},
               {0xDADADA, ""},               {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(ColorToIdent(c.color), c.name) << c.color;
    const TStreamValue value = TColorCodec{}.Encode(c.color);
    EXPECT_EQ(value.Type == TValueType::vaIdent, *c.name != '\0');
    EXPECT_EQ(TColorCodec{}.Decode(value), c.color);
  }
  EXPECT_EQ(IdentToColor("CLRED"), clRed);
  EXPECT_EQ(IdentToColor("red"), std::nullopt);
  EXPECT_THROW(TColorCodec{}.Decode(TStreamValue::Ident("clNoSuchColour")), EReadError);
}

TEST_F(ProgramSettingsTest, AnObjectReadBeforeItsClassWasKnownBecomesTheSettings) {
  TOptionsStore store(Files());
  TStreamObject streamed;
  streamed.ClassName = "TKuvoSettings";
  streamed.Name = "KuvoSettings";
  streamed.Properties.push_back({"LastUser", TStreamValue::String("anna")});
  auto& user = dynamic_cast<TOptionsContainer&>(*store.GetStore(TOptionsLocation::User));
  user.InsertComponent(std::make_unique<TUnregisteredComponent>(streamed)).SetName("KuvoSettings");

  TKuvoSettings& settings = GetOrCreateKuvoSettings(store);
  EXPECT_EQ(settings.LastUser, "anna");
  EXPECT_EQ(settings.Owner(), &user);
  EXPECT_EQ(user.ComponentCount(), 1u);

  store.SetValue("KuvoSettings", 1);  // a plain value under the settings' key
  EXPECT_THROW(GetOrCreateKuvoSettings(store), EInvalidCast);
}

TEST_F(ProgramSettingsTest, TheProcessWideSettingsLiveInTheUserFile) {
  const char* old_home = std::getenv("XDG_CONFIG_HOME");
  const std::string saved_home = old_home != nullptr ? old_home : "";
  ::setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
  ResetSpecialFolderCache();
  UseRealFolders();
  // Found in the user file, so the search opens no other location (the
  // process-wide store would write those at the end).
  {
    TOptionsContainer user;
    user.SetName("UserStore");
    user.CreateComponent<TKuvoSettings>().SetName("KuvoSettings");
    dynamic_cast<TKuvoSettings*>(user.GetOption("KuvoSettings"))->LastUser = "anna";
    user.SaveToFile(GetUserSettingsFile());
  }

  TKuvoSettings& settings = TKuvoSettings::Instance();
  EXPECT_EQ(&TKuvoSettings::Instance(), &settings);
  EXPECT_EQ(settings.LastUser, "anna");
  EXPECT_TRUE(settings.DefDashBoardsMerged);
  settings.LastUser = "bob";
  TOptionsStore::FreeInstance();  // saves and frees the settings with their store
  EXPECT_NE(test::ReadFileBytes(GetUserSettingsFile()).find("<LastUser type=\"string\">bob</LastUser>"),
            std::string::npos);
  EXPECT_EQ(TKuvoSettings::Instance().LastUser, "bob");  // found again, in the new store
  TOptionsStore::FreeInstance();

  if (old_home != nullptr) {
    ::setenv("XDG_CONFIG_HOME", saved_home.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
  ResetSpecialFolderCache();
}

// ---------------------------------------------------------------- form placement

TEST(FormPlacementTest, FitRectInto) {
  const TRect b{0, 0, 1000, 800};
  const struct {
    TRect r;
    TRect fitted;
  } cases[] = {
      {{10, 10, 200, 100}, {10, 10, 200, 100}},          // inside
      {{900, 100, 1100, 300}, {800, 100, 1000, 300}},    // right edge out
      {{-50, -20, 150, 80}, {0, 0, 200, 100}},           // left and top out
      {{100, 700, 300, 900}, {100, 600, 300, 800}},      // bottom out
      {{-100, -100, 1200, 1000}, {0, 0, 1000, 800}},     // larger: cut to the bounds
      {{5000, 5000, 5100, 5100}, {900, 700, 1000, 800}},  // far away
  };
  for (const auto& c : cases) {
    const TRect got = FitRectInto(c.r, b);
    EXPECT_EQ(got, c.fitted) << got.Left << "," << got.Top << "," << got.Right << "," << got.Bottom;
  }
}

TEST(FormPlacementTest, RestoredWindowsLandOnAMonitor) {
  // Two monitors side by side, each with a panel at the bottom.
  const std::vector<TMonitorInfo> two = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
                                         {{1920, 0, 3200, 1024}, {1920, 0, 3200, 984}}};
  const struct {
    const char* what;
    TRect stored;
    TRect placed;
  } cases[] = {
      {"on the second monitor", TRect::Bounds(2000, 100, 800, 600), TRect::Bounds(2000, 100, 800, 600)},
      {"on a monitor no longer there", TRect::Bounds(4000, 100, 800, 600), TRect::Bounds(2400, 100, 800, 600)},
      {"below the work area", TRect::Bounds(100, 900, 800, 600), TRect::Bounds(100, 440, 800, 600)},
      {"larger than the desktop", TRect::Bounds(-500, -500, 5000, 3000), TRect{0, 0, 3200, 1040}},
  };
  for (const auto& c : cases) {
    TFormOptions options;
    options.Left = c.stored.Left;
    options.Top = c.stored.Top;
    options.Width = c.stored.Width();
    options.Height = c.stored.Height();
    TFakeForm form(TRect::Bounds(0, 0, 10, 10), TWindowState::wsNormal);
    options.AssignToForm(form, two);
    EXPECT_EQ(form.bounds, c.placed) << c.what;
    EXPECT_EQ(form.state, TWindowState::wsNormal);
  }

  // Top -1: the window stays where it is, only fitted to the desktop.
  TFormOptions unknown;
  unknown.Left = 5;
  TFakeForm form(TRect::Bounds(3100, 50, 300, 200), TWindowState::wsNormal);
  unknown.AssignToForm(form, two);
  EXPECT_EQ(form.bounds, TRect::Bounds(2900, 50, 300, 200));

  // A window right of the monitors' widths put together (monitors with a
  // gap between them) moves left by the first monitor's width, as a whole.
  const std::vector<TMonitorInfo> gap = {{{0, 0, 1000, 800}, {0, 0, 1000, 800}},
                                         {{2000, 0, 3000, 800}, {2000, 0, 3000, 800}}};
  EXPECT_EQ(PlaceOnMonitors(TRect::Bounds(2500, 100, 400, 300), gap), TRect::Bounds(1500, 100, 400, 300));
  EXPECT_EQ(PlaceOnMonitors(TRect::Bounds(1500, 100, 400, 300), gap), TRect::Bounds(1500, 100, 400, 300));
  // Headless: as stored.
  EXPECT_EQ(PlaceOnMonitors(TRect::Bounds(-500, 9000, 10, 10), {}), TRect::Bounds(-500, 9000, 10, 10));
}

TEST(FormPlacementTest, MaximisedAndMinimisedWindows) {
  TFormOptions options;
  TFakeForm maximised(TRect::Bounds(100, 50, 800, 600), TWindowState::wsMaximized);
  maximised.bounds = {0, 0, 1920, 1040};
  options.AssignFromForm(maximised);
  EXPECT_EQ(options.Left, 100);
  EXPECT_EQ(options.Top, 50);
  EXPECT_EQ(options.Width, 800);
  EXPECT_EQ(options.Height, 600);
  EXPECT_EQ(options.State, TWindowState::wsMaximized);

  TFakeForm restored;
  options.AssignToForm(restored, {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}}});
  EXPECT_EQ(restored.normal, TRect::Bounds(100, 50, 800, 600));  // its normal rectangle, then maximised
  EXPECT_EQ(restored.state, TWindowState::wsMaximized);

  options.AssignFromForm(TFakeForm(TRect::Bounds(1, 2, 3, 4), TWindowState::wsMinimized));
  EXPECT_EQ(options.State, TWindowState::wsNormal);

  TFormOptions copy;
  copy.Assign(options);
  EXPECT_EQ(copy.Height, 4);
  EXPECT_THROW(copy.Assign(TFont()), EConvertError);
}

TEST_F(ProgramSettingsTest, PlacementsAreKeptPerFormInTheStore) {
  struct TScreen : IScreenLayout {
    std::vector<TMonitorInfo> Monitors() const override { return {{{0, 0, 1280, 1024}, {0, 0, 1280, 1000}}}; }
  } screen;
  TScopedService<IScreenLayout> registered(ScreenLayoutSlot(), &screen);
  {
    TOptionsStore store(Files());
    SaveFormPlacement(store, TFakeForm(TRect::Bounds(1000, 900, 400, 300), TWindowState::wsNormal), "Main Form");
    auto* user = dynamic_cast<TOptionsContainer*>(store.GetStore(TOptionsLocation::User));
    EXPECT_TRUE(user->Modified);
    EXPECT_NE(user->GetOption("Main_Form"), nullptr);
    store.SaveAll();
  }
  TOptionsStore store(Files());
  TFakeForm form;
  RestoreFormPlacement(store, form, "Main Form");
  EXPECT_EQ(form.bounds, TRect::Bounds(880, 700, 400, 300));  // fitted into the work area
  TFakeForm other(TRect::Bounds(7, 8, 9, 10), TWindowState::wsNormal);
  RestoreFormPlacement(store, other, "Never Saved");  // defaults: stays where it is
  EXPECT_EQ(other.bounds, TRect::Bounds(7, 8, 9, 10));
}

}  // namespace
}  // namespace program_settings_test
}  // namespace kuvo

namespace kuvo {
namespace program_settings_test {
namespace {

TEST_F(ProgramSettingsTest, ServerSettingsDescribeThemselvesWithoutSecrets) {
  TGWServerSettings server;
  EXPECT_EQ(server.ToString(),
            "  TGWServerSettings: **\r\n  Server: \r\n  RepositoryKey: master\r\n  AuthMethod: UsernamePW");
  EXPECT_EQ(server.Group(), UndefinedGroupGuid);
  EXPECT_EQ(server.ConnectionType(), gwConRest);
  EXPECT_FALSE(server.CanUseOffline());
  server.SetServerURL("https://lca.example.org/api");
  server.SetPassword(kClearPassword);
  server.SetToken("token-xyz");
  server.SetRepositoryKey("rep");
  const std::vector<std::pair<int, std::string>> methods = {
      {PKI, "PKI"}, {quorvane, "quorvane"}, {7, "unknown"}, {UsernamePW, "UsernamePW"}};
  for (const auto& [method, name] : methods) {
    server.SetAuthenticationMethod(method);
    const std::string text = server.ToString();
    EXPECT_EQ(text, "  TGWServerSettings: **\r\n  Server: https://lca.example.org/api\r\n  RepositoryKey: rep\r\n"
                    "  AuthMethod: " + name);
    EXPECT_EQ(text.find(kClearPassword), std::string::npos);
    EXPECT_EQ(text.find("token-xyz"), std::string::npos);
  }
}

// {3467D371-E529-4317-96EE-29BBD652F69F}
constexpr TGUID kSomeGroup{0x3467D371, 0xE529, 0x4317, {0x96, 0xEE, 0x29, 0xBB, 0xD6, 0x52, 0xF6, 0x9F}};

TEST_F(ProgramSettingsTest, AssigningServerSettingsCopiesEveryValue) {
  TGWServerSettings source;
  source.SetCanUseOffline(true);
  source.SetServerURL("https://s/api");
  source.SetUsername("anna");
  source.SetPassword("pw");
  source.SetConnectionType(gwConJetty);
  source.SetToken("tok");
  source.SetGroup(kSomeGroup);
  source.SetAuthenticationMethod(PKI);
  source.SetRepositoryKey("rep");
  TGWServerSettings copy;
  copy.Assign(source);
  source.SetServerURL("changed");
  source.SetToken("changed");
  EXPECT_TRUE(copy.CanUseOffline());
  EXPECT_EQ(copy.ServerURL(), "https://s/api");
  EXPECT_EQ(copy.Username(), "anna");
  EXPECT_EQ(copy.Password(), "pw");
  EXPECT_EQ(copy.ConnectionType(), gwConJetty);
  EXPECT_EQ(copy.Token(), "tok");
  EXPECT_EQ(copy.Group(), kSomeGroup);
  EXPECT_EQ(copy.AuthenticationMethod(), PKI);
  EXPECT_EQ(copy.RepositoryKey(), "rep");
  EXPECT_THROW(copy.Assign(TFont()), EConvertError);
  EXPECT_EQ(copy.ServerURL(), "https://s/api");
}

// Password and token reach the file only encrypted; a file with them is
// private to its owner; the repository key is not kept.
TEST_F(ProgramSettingsTest, ServerSettingsAreWrittenAndReadThroughTheSettingsStore) {
  {
    TOptionsStore store(Files());
    TGWServerSettings& server = GetOrCreateKuvoSettings(store).ServerSettings();
    server.SetServerURL("https://lca.example.org/api");
    server.SetUsername("anna");
    server.SetPassword(kClearPassword);
    server.SetToken("token-xyz");
    server.SetGroup(kSomeGroup);
    server.SetCanUseOffline(true);
    server.SetConnectionType(gwConTomcat);
    server.SetAuthenticationMethod(quorvane);
    server.SetRepositoryKey("not kept");
    store.SaveAll();
  }
  const std::string written = test::ReadFileBytes(Files().User);
  EXPECT_EQ(written.find("s3cret"), std::string::npos) << written;
  EXPECT_EQ(written.find("token-xyz"), std::string::npos) << written;
  EXPECT_EQ(written.find("not kept"), std::string::npos) << written;
  EXPECT_NE(written.find("<EncryptedToken type=\"string\">" + EncryptString("token-xyz") + "</EncryptedToken>"),
            std::string::npos)
      << written;
  struct stat status {};
  ASSERT_EQ(::stat(Files().User.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);

  TOptionsStore store(Files());
  const TGWServerSettings& server = GetOrCreateKuvoSettings(store).ServerSettings();
  EXPECT_EQ(server.ServerURL(), "https://lca.example.org/api");
  EXPECT_EQ(server.Username(), "anna");
  EXPECT_EQ(server.Password(), kClearPassword);
  EXPECT_EQ(server.Token(), "token-xyz");
  EXPECT_EQ(server.Group(), kSomeGroup);
  EXPECT_TRUE(server.CanUseOffline());
  EXPECT_EQ(server.ConnectionType(), gwConTomcat);
  EXPECT_EQ(server.AuthenticationMethod(), quorvane);
  EXPECT_EQ(server.RepositoryKey(), "master");
}

}  // namespace
}  // namespace program_settings_test
}  // namespace kuvo
