// Progress: owners, nesting, position arithmetic and counter lines, driven
// against a fake progress UI that records what the dialog is told, and the
// headless default without a UI.
#include "foundation/progress.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/number_text.h"

namespace kuvo {
namespace progress_test {
namespace {

struct DialogLog {
  std::vector<std::string> calls;
  int created = 0;
  int freed = 0;
  bool cancelled = false;
};

class FakeDialog : public IProgressDialog {
 public:
  explicit FakeDialog(DialogLog& log) : log_(log) { ++log_.created; }
  ~FakeDialog() override { ++log_.freed; }

  void SetTitle(const std::string& t) override { Add("title=" + t); }
  void SetLine1(const std::string& t) override { Add("line1=" + t); }
  void SetLine2(const std::string& t) override { Add("line2=" + t); }
  void SetLine3(const std::string& t) override { Add("line3=" + t); }
  void SetCancelMessage(const std::string& t) override { Add("cancel=" + t); }
  void SetCanCancel(bool v) override { Add(std::string("canCancel=") + (v ? "1" : "0")); }
  void SetMarquee(bool v) override { Add(std::string("marquee=") + (v ? "1" : "0")); }
  void SetShowDelayed(bool v) override { Add(std::string("delayed=") + (v ? "1" : "0")); }
  void SetMax(int32_t v) override {
    max_ = v;
    Add("max=" + IntToText(v));
  }
  int32_t Max() const override { return max_; }
  void SetPosition(int32_t v) override {
    position_ = v;
    Add("pos=" + IntToText(v));
  }
  int32_t Position() const override { return position_; }
  void Start(TWindowHandle parent) override { Add("start=" + IntToText(parent)); }
  bool HasUserCancelled() override { return log_.cancelled; }

 private:
  void Add(std::string call) { log_.calls.push_back(std::move(call)); }

  DialogLog& log_;
  int32_t max_ = 100;
  int32_t position_ = 0;
};

class FakeProgressUI : public IProgressUI {
 public:
  TWindowHandle MainWindowHandle() override { return main_window; }
  std::unique_ptr<IProgressDialog> CreateProgressDialog() override {
    return std::make_unique<FakeDialog>(log);
  }
  void ProcessMessages() override { ++pumped; }

  DialogLog log;
  TWindowHandle main_window = 500;
  int pumped = 0;
};

// Registers a fresh fake for each test; a test that leaves a dialog open
// fails, since the state is process-wide.
class ProgressTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(ProgressOwner(), 0) << "a test left progress open"; }

  std::vector<std::string>& Calls() { return ui_.log.calls; }
  void Begin(int32_t owner, int32_t max, const std::string& text = "text") {
    BeginProgress(owner, "Title", text, "Cancelling", max, true, -1, false);
  }

  FakeProgressUI ui_;
  TScopedService<IProgressUI> scoped_{ProgressUISlot(), &ui_};
};

TEST_F(ProgressTest, BeginTellsTheDialogEverythingAndStartsIt) {
  BeginProgress(43, "Backup", "Saving\r\ndatabase", "Stopping", 20, false, -1, true);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"title=Backup", "line1=Saving", "line2=database",
                                               "cancel=Stopping", "canCancel=0", "max=20", "pos=0",
                                               "delayed=1", "start=500"}));
  EXPECT_EQ(ProgressOwner(), 43);
  EXPECT_EQ(ProgressNesting(), 1);
  EXPECT_GE(ui_.pumped, 1);
  ASSERT_NE(ProgressDialog(), nullptr);
  EndProgress(43);
  EXPECT_EQ(ui_.log.freed, 1);
  EXPECT_EQ(ProgressDialog(), nullptr);
}

TEST_F(ProgressTest, OtherOwnersAreIgnoredWhileADialogIsOpen) {
  Begin(43, 10);
  Calls().clear();
  Begin(1, 99);
  SetProgressPosition(1, 5);
  StepProgress(1);
  SetProgressText(1, "x");
  SetProgressMax(1, 3);
  EndProgress(1);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ProgressOwner(), 43);
  EXPECT_EQ(ProgressNesting(), 1);
  EXPECT_EQ(ui_.log.created, 1);
  EndProgress(43);
}

TEST_F(ProgressTest, TheOwnerNestsAndTheLastEndCloses) {
  Begin(43, 10);
  Calls().clear();
  Begin(43, 50, "inner");
  // A deeper level reuses the dialog with the new texts and maximum, without
  // starting it again.
  EXPECT_EQ(Calls(), (std::vector<std::string>{"title=Title", "line1=", "line2=inner", "cancel=Cancelling",
                                               "canCancel=1", "max=50", "pos=0", "delayed=0"}));
  EXPECT_EQ(ProgressNesting(), 2);
  EXPECT_EQ(ui_.log.created, 1);
  EndProgress(43);
  EXPECT_EQ(ProgressNesting(), 1);
  EXPECT_EQ(ProgressOwner(), 43);
  EXPECT_EQ(ui_.log.freed, 0);
  EndProgress(43);
  EXPECT_EQ(ProgressNesting(), 0);
  EXPECT_EQ(ProgressOwner(), 0);
  EXPECT_EQ(ui_.log.freed, 1);
  // Closed: further calls change nothing.
  Calls().clear();
  SetProgressPosition(43, 3);
  EndProgress(43);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(ProgressNesting(), 0);
}

TEST_F(ProgressTest, NegativePositionsCountBackFromTheMaximum) {
  struct Case {
    int32_t max, position, expected;
  };
  const Case cases[] = {{20, -1, 19}, {20, -20, 0}, {20, 7, 7}, {-5, -1, 0}, {3, -5, 0}, {0, -1, 0}};
  for (const Case& c : cases) {
    Begin(43, c.max);
    SetProgressPosition(43, c.position);
    EXPECT_EQ(ProgressDialog()->Position(), c.expected) << c.max << " " << c.position;
    EndProgress(43);
  }
}

TEST_F(ProgressTest, NegativeMaximumGivesAMarqueeAtTheFirstLevelOnly) {
  Begin(43, -5);
  EXPECT_EQ(Calls().end()[-2], "marquee=1");
  EXPECT_EQ(Calls().back(), "start=500");
  Calls().clear();
  Begin(43, -5);
  for (const std::string& call : Calls()) EXPECT_NE(call, "marquee=1");
  SetProgressMax(43, -3);
  EXPECT_EQ(ProgressDialog()->Max(), 0);
  EndProgress(43);
  EndProgress(43);
}

TEST_F(ProgressTest, CounterOwnersSeeTheCounterInLineThree) {
  Begin(3, 20);
  EXPECT_EQ(Calls()[6], "pos=0");
  EXPECT_EQ(Calls()[7], "line3=0/20");
  SetProgressPosition(3, 7);
  EXPECT_EQ(Calls().back(), "line3=7/20");
  SetProgressPosition(3, 25);
  EXPECT_EQ(Calls().back(), "line3=25");
  SetProgressMax(3, 0);
  SetProgressPosition(3, 2);
  EXPECT_EQ(Calls().back(), "line3=");
  StepProgress(3);  // a maximum of 0 is not treated apart when stepping
  EXPECT_EQ(Calls().back(), "line3=3");
  EndProgress(3);

  // Owner 35 shows the counter after a position change, not after a step.
  Begin(35, 20);
  SetProgressPosition(35, 7);
  EXPECT_EQ(Calls().back(), "line3=7/20");
  StepProgress(35);
  EXPECT_EQ(Calls().back(), "pos=8");
  EndProgress(35);

  // Other owners never do.
  Calls().clear();
  Begin(43, 20);
  SetProgressPosition(43, 7);
  StepProgress(43);
  for (const std::string& call : Calls()) EXPECT_NE(call.rfind("line3=", 0), 0u) << call;
  EXPECT_EQ(ProgressDialog()->Position(), 8);
  EndProgress(43);
}

TEST_F(ProgressTest, TextsSplitAtTheFirstLineBreak) {
  Begin(43, 10);
  struct Case {
    const char* text;
    const char* line1;
    const char* line2;
  };
  const Case cases[] = {{"Reading\r\nobjects", "Reading", "objects"},
                        {"one\r\ntwo\r\nthree", "one", "two\r\nthree"},
                        {"Reading\nobjects", "Reading", "objects"},
                        {"single", "", "single"}};
  for (const Case& c : cases) {
    Calls().clear();
    SetProgressText(43, c.text);
    EXPECT_EQ(Calls(), (std::vector<std::string>{std::string("line1=") + c.line1,
                                                 std::string("line2=") + c.line2}))
        << c.text;
  }
  EndProgress(43);
}

TEST_F(ProgressTest, CancelIsReadAtPositionChangesAndClearedByBegin) {
  Begin(43, 10);
  ui_.log.cancelled = true;
  EXPECT_FALSE(ProgressCancelled());
  StepProgress(43);
  EXPECT_TRUE(ProgressCancelled());
  Begin(43, 10);  // a new level starts uncancelled
  EXPECT_FALSE(ProgressCancelled());
  SetProgressPosition(43, 1);
  EXPECT_TRUE(ProgressCancelled());
  EndProgress(43);
  EndProgress(43);
}

TEST_F(ProgressTest, WithoutAMainWindowNothingOpens) {
  ui_.main_window = 0;
  Begin(43, 10);
  EXPECT_EQ(ProgressOwner(), 0);
  EXPECT_EQ(ProgressNesting(), 0);
  EXPECT_EQ(ui_.log.created, 0);
  EndProgress(43);
}

TEST_F(ProgressTest, AnExplicitParentWindowIsPassedOn) {
  BeginProgress(99, "T", "x", "", 10, true, 1234, false);
  EXPECT_EQ(Calls().back(), "start=1234");
  EndProgress(99);
}

TEST(ProgressHeadless, TracksOwnerNestingAndPositionWithoutAUI) {
  ASSERT_EQ(GetProgressUI(), nullptr);
  BeginProgress(43, "T", "x", "", 20, true, -1, false);
  BeginProgress(1, "T", "x", "", 5, true, -1, false);
  EXPECT_EQ(ProgressOwner(), 43);
  BeginProgress(43, "T", "x", "", 20, true, -1, false);
  EXPECT_EQ(ProgressNesting(), 2);
  SetProgressPosition(43, -1);
  EXPECT_EQ(ProgressDialog()->Position(), 19);
  StepProgress(43);
  EXPECT_EQ(ProgressDialog()->Position(), 20);
  EXPECT_FALSE(ProgressCancelled());
  EndProgress(43);
  EndProgress(43);
  EXPECT_EQ(ProgressOwner(), 0);
  EXPECT_EQ(ProgressDialog(), nullptr);
}

}  // namespace
}  // namespace progress_test
}  // namespace kuvo
