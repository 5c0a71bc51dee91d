// The dialogs' behaviour with scripted stand-ins for their windows: the
// progress wrapper's change-only calls and flags (alone and under the
// foundation's progress routines), the log window's lines, file and
// collecting batches, the password dialog's confirmation check and the
// no-object-found question's three answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/messages.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "ui/common/imp_log.h"
#include "ui/common/no_object_found.h"
#include "ui/common/password_dialog.h"
#include "ui/common/progress_dialog.h"

namespace kuvo {
namespace dialogs_test {
namespace {

// ---------------------------------------------------------------- progress

// Records every call as a line; Cancel is pressed by setting `cancelled`.
class TScriptedProgressWindow : public IProgressWindow {
 public:
  explicit TScriptedProgressWindow(std::vector<std::string>& calls, bool& cancelled)
      : calls_(calls), cancelled_(cancelled) {}
  void Start(TWindowHandle parent, uint32_t flags, bool delayed) override {
    calls_.push_back("start " + std::to_string(parent) + " flags " + std::to_string(flags) + (delayed ? " delayed" : ""));
  }
  void Stop() override { calls_.push_back("stop"); }
  void SetTitle(const std::string& text) override { calls_.push_back("title " + text); }
  void SetLine(int32_t line, const std::string& text) override {
    calls_.push_back("line" + std::to_string(line) + " " + text);
  }
  void SetCancelMessage(const std::string& text) override { calls_.push_back("cancel " + text); }
  void SetProgress(int32_t position, int32_t max) override {
    calls_.push_back("progress " + std::to_string(position) + "/" + std::to_string(max));
  }
  bool HasUserCancelled() override { return cancelled_; }
  TWindowHandle WindowHandle() override { return 77; }

 private:
  std::vector<std::string>& calls_;
  bool& cancelled_;
};

class ProgressDialogTest : public ::testing::Test {
 protected:
  TProgressWindowFactory Factory() {
    return [this] { return std::make_unique<TScriptedProgressWindow>(calls_, cancelled_); };
  }
  std::vector<std::string> calls_;
  bool cancelled_ = false;
};

TEST_F(ProgressDialogTest, PassesOnlyChangesAndSendsValuesFirstWhenTheyChange) {
  TProgressDialog dialog(Factory());
  dialog.SetTitle("Loading");
  dialog.SetLine2("model.zrm");
  dialog.SetMax(100);  // unchanged: nothing to store
  EXPECT_FALSE(dialog.IsOpen());
  EXPECT_FALSE(dialog.HasUserCancelled());
  EXPECT_EQ(dialog.GetWindowHandle(), -1);
  dialog.Start(5);
  dialog.SetTitle("Loading");  // the same title: no second call
  dialog.SetLine2("other.zrm");
  dialog.SetMax(100);  // max and position unchanged: nothing sent
  dialog.SetPosition(7);
  dialog.SetPosition(7);
  EXPECT_EQ(dialog.GetWindowHandle(), 77);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start 5 flags 12 delayed", "title Loading", "line1 ", "line2 model.zrm",
                                              "line3 ", "cancel ", "line2 other.zrm", "progress 7/100"}));
  calls_.clear();
  cancelled_ = true;
  EXPECT_TRUE(dialog.HasUserCancelled());
  dialog.Stop();
  EXPECT_FALSE(dialog.HasUserCancelled());
  dialog.Stop();
  EXPECT_EQ(calls_, std::vector<std::string>{"stop"});
}

TEST_F(ProgressDialogTest, FlagsFollowTheOptions) {
  TProgressDialog dialog(Factory());
  EXPECT_EQ(dialog.GetDialogFlags(), PROGDLG_NOTIME | PROGDLG_NOMINIMIZE);
  dialog.ShowProgressBar = false;
  dialog.Marquee = true;
  dialog.CancelAllowed = false;
  EXPECT_EQ(dialog.GetDialogFlags(), 4u + 8 + 16 + 32 + 64);
}

TEST_F(ProgressDialogTest, WithoutAWindowEverythingIsQuietAndTheDestructorStops) {
  TProgressDialog none([] { return nullptr; });
  none.Start(0);
  none.SetTitle("x");
  EXPECT_FALSE(none.IsOpen());
  EXPECT_FALSE(none.HasUserCancelled());
  {
    TProgressDialog dialog(Factory());
    dialog.Start(0);
  }
  EXPECT_EQ(calls_.back(), "stop");
}

// The foundation's progress routines on the wrapper, as the user interface
// registers it.
class TScriptedProgressUI : public IProgressUI {
 public:
  explicit TScriptedProgressUI(TProgressWindowFactory factory) : factory_(std::move(factory)) {}
  TWindowHandle MainWindowHandle() override { return 1; }
  std::unique_ptr<IProgressDialog> CreateProgressDialog() override {
    return std::make_unique<TProgressDialog>(factory_);
  }
  void ProcessMessages() override { ++processed; }
  int processed = 0;

 private:
  TProgressWindowFactory factory_;
};

TEST_F(ProgressDialogTest, TheProgressRoutinesDriveItAndSeeCancel) {
  TScriptedProgressUI ui(Factory());
  TScopedService<IProgressUI> registered(ProgressUISlot(), &ui);
  BeginProgress(5, "Loading", "Reading\r\nmodel.zrm", "Cancelling", 10, true, -1, false);
  SetProgressPosition(5, 3);
  EXPECT_FALSE(ProgressCancelled());
  cancelled_ = true;
  SetProgressPosition(5, 4);
  EXPECT_TRUE(ProgressCancelled());
  EndProgress(5);
  EXPECT_EQ(calls_, (std::vector<std::string>{"start 1 flags 12", "title Loading", "line1 Reading", "line2 model.zrm",
                                              "line3 ", "cancel Cancelling", "progress 3/10", "progress 4/10",
                                              "stop"}));
  EXPECT_GT(ui.processed, 0);
}

// ---------------------------------------------------------------- log window

class TScriptedLogView : public IImpLogView {
 public:
  int ShowModal(TImpLog& log) override {
    shown.push_back(log.Text());
    return 1;
  }
  void LinesChanged(TImpLog&) override { ++changes; }
  std::vector<std::string> shown;
  int changes = 0;
};

TEST(ImpLog, CollectsLinesSavesThemAndWritesTheStreamAfterShowing) {
  TImpLog log;
  TScriptedLogView view;
  log.SetView(&view);
  EXPECT_EQ(log.AddLine("Warning:\tunit missing"), 0);
  EXPECT_EQ(log.AddLine("Error:\tflow 7"), 1);
  EXPECT_EQ(log.GetLineCount(), 2);
  EXPECT_EQ(view.changes, 2);

  test::TempDir dir;
  const std::string file = dir.File(TImpLog::kDefaultFileName);
  log.SaveLogToFile(file);
  EXPECT_EQ(test::ReadFileBytes(file), "Warning:\tunit missing\r\nError:\tflow 7\r\n");

  TMemoryStream stream;
  log.SetLogStream(&stream);
  log.Collecting = true;
  EXPECT_EQ(log.ShowModal(), 1);
  EXPECT_FALSE(log.Collecting);
  EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "Warning:\tunit missing\r\nError:\tflow 7\r\n");
  log.ClearLog();
  EXPECT_EQ(log.GetLineCount(), 0);
}

TEST(ImpLog, OnlyTheOutermostBatchClearsAndShowsAndOnlyWhenLinesCame) {
  TImpLog log;
  TScriptedLogView view;
  log.SetView(&view);
  log.AddLine("left over");
  {
    TLogCollectBatch outer(log);
    EXPECT_TRUE(outer.Outermost());
    EXPECT_EQ(log.GetLineCount(), 0);
    log.AddLine("one");
    {
      TLogCollectBatch inner(log);
      EXPECT_FALSE(inner.Outermost());
      log.AddLine("two");
    }
    EXPECT_TRUE(log.Collecting);
    EXPECT_TRUE(view.shown.empty());
  }
  EXPECT_FALSE(log.Collecting);
  EXPECT_EQ(view.shown, std::vector<std::string>{"one\r\ntwo"});
  { TLogCollectBatch quiet(log); }
  EXPECT_EQ(view.shown.size(), 1u);
}

// ---------------------------------------------------------------- password

// Types the texts of each step into the form and presses its button until
// the form lets the window close; keeps the reasons given for staying open.
class TScriptedPasswordDialog : public IPasswordDialog {
 public:
  struct TStep {
    std::string password, confirmation;
    int button;  // 1 OK, 2 Cancel
  };
  std::vector<TStep> steps;
  std::vector<std::string> refusals;
  std::string caption;
  bool confirm_visible = false;
  std::string first_password, first_confirmation;

  int ShowModal(TPasswordForm& form) override {
    caption = form.Caption;
    confirm_visible = form.ConfirmVisible;
    first_password = form.Password;
    first_confirmation = form.Confirmation;
    for (const TStep& step : steps) {
      form.Password = step.password;
      form.Confirmation = step.confirmation;
      if (form.CloseQuery(step.button)) return step.button;
      refusals.push_back(form.ErrorText);
    }
    ADD_FAILURE() << "the dialog never closed";
    return IDCANCEL;
  }
};

TEST(PasswordDialog, WithoutConfirmationTheFirstFieldCountsWhateverTheHiddenOneHolds) {
  TScriptedPasswordDialog dialog;
  dialog.steps = {{"secret", "other", IDOK}};
  std::string password = "old";
  EXPECT_TRUE(QueryPassword(dialog, "&Open model", false, password));
  EXPECT_EQ(password, "secret");
  EXPECT_EQ(dialog.caption, "Open model");
  EXPECT_FALSE(dialog.confirm_visible);
  EXPECT_EQ(dialog.first_password, "");  // the fields start empty without confirmation
}

TEST(PasswordDialog, AMismatchKeepsTheDialogOpenAndSaysWhyCancelLeavesThePassword) {
  test::TMessageRecorder messages;
  TScriptedPasswordDialog dialog;
  dialog.steps = {{"abc", "abd", IDOK}, {"abc", "ABC", IDOK}, {"abc", "abc", IDOK}};
  std::string password = "start";
  EXPECT_TRUE(QueryPassword(dialog, "Password", true, password));
  EXPECT_EQ(password, "abc");
  EXPECT_EQ(dialog.first_password, "start");
  EXPECT_EQ(dialog.first_confirmation, "start");
  EXPECT_EQ(dialog.refusals, (std::vector<std::string>{"Incorrect password confirmation!",
                                                       "Incorrect password confirmation!"}));
  EXPECT_EQ(messages.texts, (std::vector<std::string>{"Incorrect password confirmation!",
                                                      "Incorrect password confirmation!"}));

  TScriptedPasswordDialog cancelled;
  cancelled.steps = {{"x", "y", IDCANCEL}};
  EXPECT_FALSE(QueryPassword(cancelled, "Password", true, password));
  EXPECT_EQ(password, "abc");
}

TEST(PasswordDialog, InSilentModeAMismatchStillSaysWhyInTheDialog) {
  test::TMessageRecorder messages;
  SetSilentMode(true);
  TScriptedPasswordDialog dialog;
  dialog.steps = {{"abc", "abd", IDOK}, {"abc", "abc", IDOK}};
  std::string password;
  const bool answered = QueryPassword(dialog, "Password", true, password);
  SetSilentMode(false);
  EXPECT_TRUE(answered);
  EXPECT_TRUE(messages.texts.empty());  // no message box in silent mode ...
  EXPECT_EQ(dialog.refusals, std::vector<std::string>{"Incorrect password confirmation!"});  // ... but the reason
}

TEST(PasswordDialog, ServesTheFoundationsPasswordPrompt) {
  TScriptedPasswordDialog dialog;
  dialog.steps = {{"pw", "", IDOK}};
  TPasswordPromptService service(dialog);
  TScopedService<IPasswordPrompt> registered(PasswordPromptSlot(), &service);
  std::string password;
  EXPECT_TRUE(QueryPassword("Model password", false, password));
  EXPECT_EQ(password, "pw");
}

// ---------------------------------------------------------------- no object found

class TScriptedQuestion : public INoObjFoundDialog {
 public:
  std::function<void(TNoObjFoundQuestion&)> press;
  std::string question;
  void ShowModal(TNoObjFoundQuestion& q) override {
    question = q.Question;
    if (press) press(q);
  }
};

TEST(NoObjectFound, AnswersCreateSearchOrCancel) {
  EXPECT_EQ(AskNoObjectFound("Steel"), kNoObjFoundCancel);  // headless
  TScriptedQuestion dialog;
  TScopedService<INoObjFoundDialog> registered(NoObjFoundDialogSlot(), &dialog);
  dialog.press = [](TNoObjFoundQuestion& q) { q.bnNewObjectClick(); };
  EXPECT_EQ(AskNoObjectFound("Steel"), 0);
  EXPECT_EQ(dialog.question, "No matches found: \"Steel\". What do you want to do?");
  dialog.press = [](TNoObjFoundQuestion& q) { q.bnSearchClick(); };
  EXPECT_EQ(AskNoObjectFound("Steel"), 1);
  dialog.press = nullptr;  // closed with the close box
  EXPECT_EQ(AskNoObjectFound("Steel"), 2);
}

}  // namespace
}  // namespace dialogs_test
}  // namespace kuvo
