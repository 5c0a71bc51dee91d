// The debug log: switched by the command line, lines to standard error and
// the "debugfileout" file, timing spans with BEGIN, MARK and END lines.
#include "foundation/debug_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "foundation/command_line.h"
#include "foundation/errors.h"
#include "foundation/strings.h"
#include "foundation/utils.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace debug_log_test {
namespace {

class DebugLogTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CommandLineParams(); }
  void TearDown() override {
    SetCommandLine(saved_);
    ReloadDebugLogSettings();
  }
  void UseCommandLine(std::vector<std::string> params) {
    SetCommandLine(std::move(params));
    ReloadDebugLogSettings();
  }
  // The lines of the log file without their CR LF.
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    if (!std::filesystem::exists(log_)) return lines;
    TSplitRecord r = SplitToRecord(test::ReadFileBytes(log_), "\r\n");
    lines = r.Items;
    EXPECT_EQ(lines.back(), "") << "every line ends in CR LF";
    lines.pop_back();
    return lines;
  }

  test::TempDir dir_;
  std::string log_ = dir_.File("debug.log");
  std::vector<std::string> saved_;
};

const char* const kStamp = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3})";

TEST_F(DebugLogTest, WithoutTheSwitchNothingIsWrittenEvenWithAFile) {
  if (IsDebuggerPresent()) GTEST_SKIP() << "a debugger switches the log on";
  UseCommandLine({"-debugfileout", log_});
  EXPECT_FALSE(DebugLogEnabled());
  EXPECT_EQ(DebugLogFile(), log_);
  testing::internal::CaptureStderr();
  DebugLog("hidden");
  DebugOutput("hidden");
  DebugLogObject(nullptr);
  { auto span = StartDebugTimeSpan("Load"); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists(log_));
}

TEST_F(DebugLogTest, SwitchFormsAreRecognised) {
  for (const char* form : {"-debuglog", "/debuglog", "-DEBUGLOG", "/DebugLog"}) {
    UseCommandLine({form});
    EXPECT_TRUE(DebugLogEnabled()) << form;
    EXPECT_EQ(DebugLogFile(), "");
  }
  UseCommandLine({"/debugfileout:" + log_, "-debuglog"});
  EXPECT_EQ(DebugLogFile(), log_);
}

TEST_F(DebugLogTest, LinesGoToStandardErrorAndTheFileOnly) {
  UseCommandLine({"-debuglog", "-debugfileout", log_});
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  DebugLog("plain", false);
  DebugLog("timed");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // standard output is reserved
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "plain");
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(std::string(kStamp) + ": timed"))) << lines[1];
  EXPECT_EQ(err, lines[0] + "\n" + lines[1] + "\n");
}

TEST_F(DebugLogTest, SpanReleasedWithoutStopWritesBeginAndEnd) {
  UseCommandLine({"-debuglog", "-debugfileout", log_});
  testing::internal::CaptureStderr();
  {
    auto span = StartDebugTimeSpan("Load");
    span->Mark("step 1");
  }
  testing::internal::GetCapturedStderr();
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 3u);
  const std::string d = R"(\d\d:\d\d:\d\d:\d{3})";
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(std::string(kStamp) + " BEGIN Load"))) << lines[0];
  EXPECT_TRUE(
      std::regex_match(lines[1], std::regex(std::string(kStamp) + R"( MARK \(Load\)step 1 @DURATION: )" + d)))
      << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex(std::string(kStamp) + " END Load @DURATION: " + d)))
      << lines[2];
}

TEST_F(DebugLogTest, StoppedSpanWritesOneEnd) {
  UseCommandLine({"-debuglog", "-debugfileout", log_});
  testing::internal::CaptureStderr();
  {
    auto span = StartDebugTimeSpan("SetQAStatus on Objects");
    span->Stop();
  }
  testing::internal::GetCapturedStderr();
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].find(" END SetQAStatus on Objects @DURATION: 00:00:00:"), std::string::npos) << lines[1];
}

class Described : public IDebugable {
 public:
  std::string ToString() const override { return "Described(1)"; }
};

TEST_F(DebugLogTest, ObjectsAndExceptions) {
  Described d;
  EXPECT_EQ(ObjectToDebugText(static_cast<const IDebugable*>(nullptr)), "null");
  EXPECT_EQ(ObjectToDebugText(&d), "Described(1)");
  UseCommandLine({"-debuglog", "-debugfileout", log_});
  testing::internal::CaptureStderr();
  DebugLogObject(&d);
  DebugLogObject(nullptr);
  DebugLogObject(EInvalidOperation("Filename must be set."));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(LogLines(), (std::vector<std::string>{"Described(1)", "null", "Filename must be set."}));
}

TEST_F(DebugLogTest, AppendLineToFileCreatesAppendsAndNeverFails) {
  AppendLineToFile(log_, "one");
  AppendLineToFile(log_, "two");
  EXPECT_EQ(test::ReadFileBytes(log_), "one\r\ntwo\r\n");
  EXPECT_NO_THROW(AppendLineToFile(dir_.File("missing/folder/x.log"), "lost"));
  EXPECT_NO_THROW(AppendLineToFile(dir_.Path(), "a folder"));
}

}  // namespace
}  // namespace debug_log_test
}  // namespace kuvo
