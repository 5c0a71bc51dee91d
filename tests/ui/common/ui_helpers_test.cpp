// The save-changes question and the file dialogs' checks, with a scripted
// file dialog and the message recorder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "foundation/date_text.h"
#include "foundation/file_utils.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "ui/common/ui_helpers.h"

namespace kuvo {
namespace ui_helpers_test {
namespace {

// Answers each dialog with `choice` (or cancels when empty) and keeps the
// request it was given.
class TScriptedFileDialogs : public IFileDialogs {
 public:
  std::string choice;
  std::vector<std::string> choices;
  TFileDialogRequest seen;
  bool RunSaveDialog(TFileDialogRequest& request) override { return Answer(request); }
  bool RunOpenDialog(TFileDialogRequest& request) override { return Answer(request); }

 private:
  bool Answer(TFileDialogRequest& request) {
    seen = request;
    if (choice.empty()) return false;
    request.FileName = choice;
    request.FileNames = choices;
    return true;
  }
};

class TAnsweringRecorder : public test::TMessageRecorder {
 public:
  int answer = IDYES;
  int MessageBox(TWindowHandle owner, const std::string& text, const std::string& title, uint32_t style) override {
    TMessageRecorder::MessageBox(owner, text, title, style);
    return answer;
  }
};

class FileDialogTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name) {
    const std::string path = dir_.File(name);
    std::ofstream(path) << "x";
    return path;
  }
  test::TempDir dir_;
  TScriptedFileDialogs dialogs_;
  TScopedService<IFileDialogs> registered_{FileDialogsSlot(), &dialogs_};
  TAnsweringRecorder messages_;
};

TEST(ConfirmSaveChanges, AsksYesNoCancelAndSaysYesInSilentMode) {
  TAnsweringRecorder messages;
  messages.answer = IDNO;
  EXPECT_EQ(ConfirmSaveChanges("Steel sheet"), IDNO);
  EXPECT_EQ(messages.texts, std::vector<std::string>{"Save changes in Steel sheet?"});
  SetSilentMode(true);
  const int silent = ConfirmSaveChanges("Steel sheet");
  SetSilentMode(false);
  EXPECT_EQ(silent, IDYES);
  EXPECT_EQ(messages.texts.size(), 1u);
}

TEST(AddDateStampToFileName, PutsTheStampBeforeTheExtension) {
  EXPECT_EQ(AddDateStampToFileName("report.txt", "2024_03_05"), "report 2024_03_05.txt");
  EXPECT_EQ(AddDateStampToFileName(".txt", "2024_03_05"), "2024_03_05.txt");
  EXPECT_EQ(AddDateStampToFileName("/data/out/model", "2024_03_05"), "/data/out/model 2024_03_05");
  EXPECT_EQ(AddDateStampToFileName("/data/out/.zrm", "2024_03_05"), "/data/out/2024_03_05.zrm");
}

TEST_F(FileDialogTest, TheSaveDialogStartsWhereItShouldAndStampsTheName) {
  std::string name = dir_.File("report.txt");
  EXPECT_FALSE(ExecuteSaveDialog(name, "txt", "Text (*.txt)|*.txt", 0, "", true, "", 0, true, 2));
  EXPECT_EQ(dialogs_.seen.Title, "Save");
  EXPECT_EQ(dialogs_.seen.InitialDir, dir_.Path());  // the folder of the name
  EXPECT_EQ(dialogs_.seen.FileName, dir_.File("report " + TodayFileStamp() + ".txt"));
  EXPECT_EQ(dialogs_.seen.FilterIndex, 2);
  EXPECT_EQ(name, dir_.File("report.txt"));  // cancelled: unchanged

  name = "nowhere/x.txt";
  ExecuteSaveDialog(name, "txt", "", 0, "Export", false, "/given", 0, true, 1);
  EXPECT_EQ(dialogs_.seen.InitialDir, "/given");
  EXPECT_EQ(dialogs_.seen.Title, "Export");
  EXPECT_EQ(dialogs_.seen.FileName, "nowhere/x.txt");
}

TEST_F(FileDialogTest, TheSaveChecksRefuseWithAWarningOrAskBeforeOverwriting) {
  const std::string existing = Write("old.txt");
  dialogs_.choice = existing;
  std::string name;
  messages_.answer = IDNO;
  EXPECT_FALSE(ExecuteSaveDialog(name, "txt", "", 0, "", false, "", 0, true, 1));
  EXPECT_EQ(name, existing);
  messages_.answer = IDYES;
  EXPECT_TRUE(ExecuteSaveDialog(name, "txt", "", 0, "", false, "", 0, true, 1));
  EXPECT_TRUE(ExecuteSaveDialog(name, "txt", "", 0, "", false, "", 0, false, 1));  // not asked
  ASSERT_EQ(messages_.texts.size(), 2u);
  EXPECT_EQ(messages_.texts[0], "The file \"" + existing + "\" already exists. Do you really want to overwrite?");

  dialogs_.choice = dir_.File("missing-folder/new.txt");
  EXPECT_FALSE(ExecuteSaveDialog(name, "txt", "", 0, "", false, "", 0, true, 1));
  EXPECT_EQ(messages_.texts.back(), "File " + dir_.File("missing-folder/new.txt") + " can not be created");

  dialogs_.choice = dir_.File("new.txt");
  EXPECT_TRUE(ExecuteSaveDialog(name, "txt", "", 0, "", false, "", 0, true, 1));

  if (geteuid() != 0) {  // root writes anywhere
    chmod(dir_.Path().c_str(), 0500);
    dialogs_.choice = existing;
    EXPECT_FALSE(ExecuteSaveDialog(name, "txt", "", 0, "", false, "", 0, true, 1));
    EXPECT_EQ(messages_.texts.back(), "File " + existing + " is read only");
    chmod(dir_.Path().c_str(), 0700);
  }
}

TEST_F(FileDialogTest, TheOpenDialogGivesOneFileOrEveryChosenFileLineByLine) {
  std::string name = dir_.File("a.zrm");
  EXPECT_FALSE(ExecuteOpenDialog(name, "zrm", "", 0, "", "", 0));
  EXPECT_EQ(dialogs_.seen.Title, "Open");
  EXPECT_EQ(dialogs_.seen.InitialDir, dir_.Path());
  name = "missing/a.zrm";
  ExecuteOpenDialog(name, "zrm", "", 0, "", "", 0);
  EXPECT_EQ(dialogs_.seen.InitialDir, "");  // no folder that exists: none

  dialogs_.choice = "/m/a.zrm";
  dialogs_.choices = {"/m/a.zrm", "/m/b.zrm"};
  EXPECT_TRUE(ExecuteOpenDialog(name, "zrm", "", 0, "", "", 0));
  EXPECT_EQ(name, "/m/a.zrm");
  EXPECT_TRUE(ExecuteOpenDialog(name, "zrm", "", 0, "", "", OFN_ALLOWMULTISELECT));
  EXPECT_EQ(name, "/m/a.zrm\r\n/m/b.zrm");
  EXPECT_EQ(dialogs_.seen.Options, OFN_ALLOWMULTISELECT);
}

TEST(FileDialogsHeadless, NothingIsEverConfirmed) {
  std::string name = "x.txt";
  EXPECT_FALSE(ExecuteSaveDialog(name, "txt", "", 0, "", false, "", 0, true, 1));
  EXPECT_FALSE(ExecuteOpenDialog(name, "txt", "", 0, "", "", 0));
  EXPECT_EQ(name, "x.txt");
}

}  // namespace
}  // namespace ui_helpers_test
}  // namespace kuvo
