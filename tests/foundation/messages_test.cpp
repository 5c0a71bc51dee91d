// User messages: what reaches a registered message UI, what is appended to
// "MessageLog.txt" (format, encoding, lines already there untouched), silent
// and log-window modes, questions, and the headless behaviour without a UI.
#include "foundation/messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "foundation/utf.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace messages_test {
namespace {

struct Box {
  TWindowHandle owner;
  std::string text;
  std::string title;
  uint32_t style;
};

class FakeMessageUI : public IKuvoMessageUI {
 public:
  int MessageBox(TWindowHandle owner, const std::string& text, const std::string& title,
                 uint32_t style) override {
    boxes.push_back({owner, text, title, style});
    return answer;
  }
  void AddLogWindowLine(const std::string& line) override { log_window.push_back(line); }
  TWindowHandle GetMessageOwnerWindow() override { return owner_window; }

  std::vector<Box> boxes;
  std::vector<std::string> log_window;
  int answer = IDNO;
  TWindowHandle owner_window = 77;
};

// Every test starts with both modes off, no providers and the documents data
// folder in a fresh temporary folder; the state is restored afterwards.
class MessagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSilentMode(false);
    SetLogWindowMode(false);
    SetMessageLogFolderProvider(nullptr);
    SetMessageLogUserProvider(nullptr);
    documents_ = dir_.File("Kuvo");
    std::filesystem::create_directory(documents_);
    SetMessageLogFolder(documents_);
  }
  void TearDown() override {
    SetSilentMode(false);
    SetLogWindowMode(false);
    SetMessageLogFolderProvider(nullptr);
    SetMessageLogUserProvider(nullptr);
    SetMessageLogFolder("");
  }

  std::string LogPath() const { return documents_ + "/MessageLog.txt"; }
  std::string ReadLog() const {
    return std::filesystem::exists(LogPath()) ? test::ReadFileBytes(LogPath()) : std::string();
  }

  test::TempDir dir_;
  std::string documents_;
};

constexpr uint32_t kBoxBase = MB_TOPMOST | MB_TASKMODAL;

// The entry's date and time ("yyyy-mm-dd hh:nn:ss") lies within a few seconds
// of now, and the rest of the line is `rest` followed by CR LF.
void ExpectLogLine(const std::string& line, const std::string& rest) {
  static const std::regex kLine(R"((\d{4})-(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d) (.*)\r\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(line, m, kLine)) << line;
  EXPECT_EQ(m[7].str(), rest);
  auto n = [&](int i) { return TextToInt(m[i].str()); };
  const TDateTime stamp = EncodeDateTime(n(1), n(2), n(3), n(4), n(5), n(6), 0);
  EXPECT_NEAR(stamp, Now(), 5.0 / 86400.0);
}

std::vector<std::string> SplitCrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size() - 2;
    lines.push_back(text.substr(start, end + 2 - start));
    start = end + 2;
  }
  return lines;
}

// ---- headless: the log only ----

TEST_F(MessagesTest, HeadlessMessagesGoToTheLogAsOneLineEach) {
  ShowErrorMessage("first\r\nsecond");
  ShowInfoMessage("plain");
  ShowWarningMessage("unix\nbreak");
  std::vector<std::string> lines = SplitCrLfLines(ReadLog());
  ASSERT_EQ(lines.size(), 3u);
  ExpectLogLine(lines[0], "(System): first second");
  ExpectLogLine(lines[1], "(System): plain");
  ExpectLogLine(lines[2], "(System): unix break");
}

TEST_F(MessagesTest, HeadlessQuestionsAnswerYes) {
  EXPECT_EQ(AskQuestion("Go on?", MB_ICONQUESTION, MB_DEFBUTTON2), IDYES);
  EXPECT_EQ(AskConfirmation("Delete?", MB_ICONWARNING, MB_DEFBUTTON2), IDYES);
  EXPECT_EQ(GetMessageOwnerWindow(), 0);
  EXPECT_EQ(ReadLog(), "");  // questions are never logged
}

TEST_F(MessagesTest, HeadlessLogWindowModeStillLogs) {
  SetLogWindowMode(true);
  ShowWarningMessage("kept");
  std::vector<std::string> lines = SplitCrLfLines(ReadLog());
  ASSERT_EQ(lines.size(), 1u);
  ExpectLogLine(lines[0], "(System): kept");
}

// ---- appending keeps what is there ----

TEST_F(MessagesTest, AppendingLeavesEarlierBytesUntouched) {
  const std::string earlier = "2001-02-03 04:05:06 (System): old\r\nsecond old\n";
  test::WriteFileBytes(LogPath(), earlier);
  AppendToMessageLog("new");
  const std::string log = ReadLog();
  ASSERT_EQ(log.compare(0, earlier.size(), earlier), 0);
  ExpectLogLine(log.substr(earlier.size()), "(System): new");
}

TEST_F(MessagesTest, ALastLineWithoutBreakIsEndedFirst) {
  test::WriteFileBytes(LogPath(), "unterminated");
  AppendToMessageLog("next");
  const std::string log = ReadLog();
  ASSERT_EQ(log.compare(0, 14, "unterminated\r\n"), 0) << log;
  ExpectLogLine(log.substr(14), "(System): next");
}

TEST_F(MessagesTest, KeepsTheEncodingOfTheFilesByteOrderMark) {
  // UTF-16LE with mark: the new line is UTF-16LE too.
  const std::string bom16 = "\xFF\xFE";
  test::WriteFileBytes(LogPath(), bom16 + std::string("a\0\r\0\n\0", 6));
  AppendToMessageLog("\xC3\xA4");  // ä
  std::string log = ReadLog();
  ASSERT_EQ(log.compare(0, 8, bom16 + std::string("a\0\r\0\n\0", 6)), 0);
  std::string tail = log.substr(8);
  ASSERT_EQ(tail.size() % 2, 0u);
  std::u16string units;
  for (size_t i = 0; i < tail.size(); i += 2) {
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(tail[i]) |
                                          (static_cast<unsigned char>(tail[i + 1]) << 8)));
  }
  ExpectLogLine(Utf16ToUtf8(units), "(System): \xC3\xA4");

  // UTF-16BE without a final break: the break comes first, big-endian.
  std::filesystem::remove(LogPath());
  test::WriteFileBytes(LogPath(), std::string("\xFE\xFF\0x", 4));
  AppendToMessageLog("b");
  log = ReadLog();
  ASSERT_EQ(log.compare(0, 8, std::string("\xFE\xFF\0x\0\r\0\n", 8)), 0);
  EXPECT_EQ(log.substr(log.size() - 6), std::string("\0b\0\r\0\n", 6));

  // UTF-8 with mark, and a new file without mark: UTF-8 bytes as given.
  std::filesystem::remove(LogPath());
  test::WriteFileBytes(LogPath(), "\xEF\xBB\xBF");
  AppendToMessageLog("\xC3\xA4");
  log = ReadLog();
  ASSERT_EQ(log.compare(0, 3, "\xEF\xBB\xBF"), 0);
  ExpectLogLine(log.substr(3), "(System): \xC3\xA4");
}

TEST_F(MessagesTest, AnUnwritableLogNeverRaises) {
  SetMessageLogFolder(dir_.File("missing/deeper"));  // neither it nor its parent exists
  EXPECT_NO_THROW(ShowErrorMessage("lost"));
  std::filesystem::create_directory(dir_.File("blocked"));
  std::filesystem::create_directory(dir_.File("blocked/MessageLog.txt"));  // a folder in the way
  SetMessageLogFolder(dir_.File("blocked"));
  EXPECT_NO_THROW(AppendToMessageLog("lost"));
}

TEST_F(MessagesTest, AMissingDocumentsFolderFallsBackToTheFolderAboveIt) {
  SetMessageLogFolder(dir_.File("not-there"));
  AppendToMessageLog("above");
  std::vector<std::string> lines = SplitCrLfLines(test::ReadFileBytes(dir_.File("MessageLog.txt")));
  ASSERT_EQ(lines.size(), 1u);
  ExpectLogLine(lines[0], "(System): above");
}

// ---- host hooks ----

std::string g_provided_folder;
std::string ProvideFolder() { return g_provided_folder; }
std::string ProvideUser() { return "ann"; }
std::string ProvideNoUser() { return ""; }
std::string FailingFolder() { throw Exception("no database"); }

TEST_F(MessagesTest, TheUserProviderNamesTheUserOnlyBesideAFolderProvider) {
  std::filesystem::create_directory(dir_.File("db"));
  g_provided_folder = dir_.File("db");
  SetMessageLogUserProvider(&ProvideUser);
  AppendToMessageLog("no folder provider");  // the user provider is not asked
  SetMessageLogFolderProvider(&ProvideFolder);
  AppendToMessageLog("with user");
  SetMessageLogUserProvider(&ProvideNoUser);
  AppendToMessageLog("empty user");

  std::vector<std::string> documents = SplitCrLfLines(ReadLog());
  ASSERT_EQ(documents.size(), 1u);
  ExpectLogLine(documents[0], "(System): no folder provider");
  std::vector<std::string> db = SplitCrLfLines(test::ReadFileBytes(dir_.File("db/MessageLog.txt")));
  ASSERT_EQ(db.size(), 2u);
  ExpectLogLine(db[0], "(ann): with user");
  ExpectLogLine(db[1], "(System): empty user");
}

TEST_F(MessagesTest, AFailingOrUselessFolderProviderFallsBackToTheDocumentsFolder) {
  FakeMessageUI ui;
  TScopedService<IKuvoMessageUI> scoped(MessageUISlot(), &ui);
  SetMessageLogFolderProvider(&FailingFolder);
  AppendToMessageLog("after failure");
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text, "no database");
  EXPECT_EQ(ui.boxes[0].owner, 0);

  g_provided_folder = dir_.File("no-such-folder");
  SetMessageLogFolderProvider(&ProvideFolder);
  AppendToMessageLog("after missing folder");
  std::vector<std::string> lines = SplitCrLfLines(ReadLog());
  ASSERT_EQ(lines.size(), 2u);
  ExpectLogLine(lines[0], "(System): after failure");
  ExpectLogLine(lines[1], "(System): after missing folder");
}

// ---- with a registered UI ----

TEST_F(MessagesTest, MessagesShowATopMostBoxThenLog) {
  struct Case {
    void (*show)(const std::string&, bool);
    const char* title;
    uint32_t icon;
  };
  const Case cases[] = {{&ShowInfoMessage, "Information", MB_ICONINFORMATION},
                        {&ShowWarningMessage, "Warning", MB_ICONWARNING},
                        {&ShowErrorMessage, "Error", MB_ICONERROR}};
  FakeMessageUI ui;
  TScopedService<IKuvoMessageUI> scoped(MessageUISlot(), &ui);
  for (const Case& c : cases) c.show("a\r\nb", false);
  ASSERT_EQ(ui.boxes.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ui.boxes[i].owner, 77);
    EXPECT_EQ(ui.boxes[i].text, "a\r\nb");  // the box keeps the line break
    EXPECT_EQ(ui.boxes[i].title, cases[i].title);
    EXPECT_EQ(ui.boxes[i].style, kBoxBase | MB_OK | cases[i].icon);
  }
  std::vector<std::string> lines = SplitCrLfLines(ReadLog());
  ASSERT_EQ(lines.size(), 3u);
  for (const std::string& line : lines) ExpectLogLine(line, "(System): a b");
}

TEST_F(MessagesTest, SilentModeDropsAllButForcedMessages) {
  FakeMessageUI ui;
  TScopedService<IKuvoMessageUI> scoped(MessageUISlot(), &ui);
  SetSilentMode(true);
  ShowErrorMessage("dropped");
  GetMessageHandler()->ShowWarning("dropped too");
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadLog(), "");

  ShowErrorMessage("forced", true);
  GetMessageHandler()->ShowInfoEx("forced info", true);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[0].title, "Error");
  EXPECT_EQ(ui.boxes[1].title, "Information");
  std::vector<std::string> lines = SplitCrLfLines(ReadLog());
  ASSERT_EQ(lines.size(), 2u);
  ExpectLogLine(lines[0], "(System): forced");
  ExpectLogLine(lines[1], "(System): forced info");
}

TEST_F(MessagesTest, LogWindowModeWritesLogWindowLinesOnly) {
  FakeMessageUI ui;
  TScopedService<IKuvoMessageUI> scoped(MessageUISlot(), &ui);
  SetLogWindowMode(true);
  ShowWarningMessage("a\r\nb");
  ShowErrorMessage("c\r\nd");
  ShowInfoMessage("e");
  EXPECT_EQ(ui.log_window, (std::vector<std::string>{"Warning:\ta; b", "Error:\tc\r\nd", "Information:\te"}));
  EXPECT_TRUE(ui.boxes.empty());
  EXPECT_EQ(ReadLog(), "");
}

TEST_F(MessagesTest, QuestionsShowTheirBoxesAndAnswer) {
  FakeMessageUI ui;
  ui.answer = IDCANCEL;
  TScopedService<IKuvoMessageUI> scoped(MessageUISlot(), &ui);
  SetLogWindowMode(true);  // questions ignore it
  EXPECT_EQ(AskQuestion("Save?", MB_ICONQUESTION, MB_DEFBUTTON3), IDCANCEL);
  ui.answer = IDNO;
  EXPECT_EQ(AskConfirmation("Delete?", MB_ICONWARNING, MB_DEFBUTTON2), IDNO);
  EXPECT_EQ(AskConfirmationFor(5, "Replace?", MB_ICONQUESTION, 0), IDNO);
  EXPECT_EQ(AskConfirmationFor(0, "Again?", MB_ICONINFORMATION, 0), IDNO);
  ASSERT_EQ(ui.boxes.size(), 4u);
  EXPECT_EQ(ui.boxes[0].title, "Question");
  EXPECT_EQ(ui.boxes[0].style, kBoxBase + MB_YESNOCANCEL + MB_ICONQUESTION + MB_DEFBUTTON3);
  EXPECT_EQ(ui.boxes[0].owner, 77);
  EXPECT_EQ(ui.boxes[1].title, "Warning");
  EXPECT_EQ(ui.boxes[1].style, kBoxBase + MB_YESNO + MB_ICONWARNING + MB_DEFBUTTON2);
  EXPECT_EQ(ui.boxes[2].title, "Question");
  EXPECT_EQ(ui.boxes[2].owner, 5);
  EXPECT_EQ(ui.boxes[3].owner, 77);  // owner 0 is replaced
  EXPECT_EQ(ui.boxes[3].title, "Question");
  EXPECT_TRUE(ui.log_window.empty());
  EXPECT_EQ(ReadLog(), "");

  SetSilentMode(true);
  EXPECT_EQ(AskQuestion("Save?", MB_ICONQUESTION, 0), IDYES);
  EXPECT_EQ(AskConfirmationFor(0, "Delete?", MB_ICONWARNING, 0), IDYES);
  EXPECT_EQ(ui.boxes.size(), 4u);
}

TEST_F(MessagesTest, TheHandlerForwardsWithAndWithoutForce) {
  FakeMessageUI ui;
  TScopedService<IKuvoMessageUI> scoped(MessageUISlot(), &ui);
  IKuvoMessageHandler* handler = GetMessageHandler();
  ASSERT_EQ(handler, GetMessageHandler());
  handler->ShowInfo("i");
  handler->ShowWarning("w");
  handler->ShowError("e");
  SetSilentMode(true);
  handler->ShowInfoEx("i", false);
  handler->ShowWarningEx("w!", true);
  handler->ShowErrorEx("e!", true);
  ASSERT_EQ(ui.boxes.size(), 5u);
  EXPECT_EQ(ui.boxes[0].title, "Information");
  EXPECT_EQ(ui.boxes[1].title, "Warning");
  EXPECT_EQ(ui.boxes[2].title, "Error");
  EXPECT_EQ(ui.boxes[3].text, "w!");
  EXPECT_EQ(ui.boxes[4].text, "e!");
}

}  // namespace
}  // namespace messages_test
}  // namespace kuvo
