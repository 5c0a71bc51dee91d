// kuvo-calc against the engine server (with fake model sessions) found through
// its registration record.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "engine/calculation_server.h"
#include "engine/client/calculation_proxy.h"
#include "engine/engine_fixture.h"

namespace kuvo {
namespace kuvo_calc_test {
namespace {

struct TRun {
  int code = -1;
  std::string out, err;
};

class KuvoCalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_home_ = old != nullptr;
    if (old) old_home_ = old;
    setenv("XDG_CONFIG_HOME", config_.Path().c_str(), 1);
    RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, KUVO_ENGINE_TEST_SERVER);
  }
  void TearDown() override {
    if (had_home_)
      setenv("XDG_CONFIG_HOME", old_home_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  TRun Calc(const std::string& args, const std::string& env = "") {
    const std::string out = files_.File("out.txt"), err = files_.File("err.txt");
    std::string command = env + " '" + KUVO_CALC + "' " + args + " >'" + out + "' 2>'" + err + "' </dev/null";
    int status = std::system(command.c_str());
    TRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = test::ReadFileBytes(out);
    run.err = test::ReadFileBytes(err);
    return run;
  }
  std::string Quoted(const std::string& path) { return "'" + path + "'"; }

  test::TempDir config_, files_;
  test::TEngineModels models_;
  bool had_home_ = false;
  std::string old_home_;
};

TEST_F(KuvoCalcTest, OneShotSessionPrintsEveryStepAndDrawsProgress) {
  TRun run = Calc("session " + Quoted(models_.Write("model.json")) + " --values " +
                  Quoted(test::DataPath("engine/scale2.xml")) +
                  " --method 'CML 2001' --indicator 'GWP 100a' --phases 1");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.out.rfind("ZRMVersion: 2.1\nZRMReleaseDate: 2020-05-01\nAssessment methods:\nCML 2001\nReCiPe\n"
                          "Indicators of \"CML 2001\":\nGWP 100a\nAP\nGWP 100a\nParameter section:\n",
                          0),
            0u)
      << run.out;
  EXPECT_NE(run.out.find("Results after setting the values of"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("<KuvoInputSection FormatVersion=\"3\">"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("<result value=\"25\" />"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("[##############################] 100%"), std::string::npos) << run.err;
}

TEST_F(KuvoCalcTest, ExitCodesFollowTheEngineStatuses) {
  const std::string model = Quoted(models_.Write("model.json"));
  const std::string broken = Quoted(models_.Write("broken.json", [](TJsonValue& m) {
    m.Put("loadError", TJsonValue::NewString("Wrong password"));
  }));
  struct Case {
    std::string args;
    int code;
    const char* err;
  };
  const std::vector<Case> cases{
      {"version " + broken, 1, "initKuvoSFEngine: status -1: Exception occurred: Wrong password"},
      {"methods " + Quoted(models_.Folder() + "/none.zrm"), 7, "status -7: ZRM File not found."},
      {"indicators " + model + " Nope", 4, "Assessment method \"Nope\" does not exist."},
      {"results " + model + " Nope", 4, "getIndicators: status -4"},
      {"set " + model + " " + Quoted(files_.File("none.xml")), 66, "Cannot read"},
      {"results " + model, 64, "results: the assessment method is missing"},
      {"frobnicate " + model, 64, "unknown command \"frobnicate\""},
      {"version", 64, "version: the model file is missing"},
      {"version " + model + " extra", 64, "unexpected argument \"extra\""},
      {"session " + model + " --phases many", 64, "--phases takes a whole number, not \"many\""},
      {"session " + model + " --colour red", 64, "unknown option \"--colour\""},
      {"results " + model + " 'CML 2001' --detail", 64, "option --detail needs a value"},
      {"info " + Quoted(files_.File("none.zrm")), 66, "Cannot read"},
      {"info " + model + " --password", 64, "option --password needs a value"},
      {"", 64, "a command is missing"},
  };
  for (const auto& c : cases) {
    TRun run = Calc(c.args);
    EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << "\n" << run.err;
  }
  TRun last = Calc("last-error " + broken);
  EXPECT_EQ(last.code, 1);
  EXPECT_EQ(last.out, "-1\nException occurred: Wrong password\n");
}

TEST_F(KuvoCalcTest, HelpGoesToStandardOutput) {
  TRun run = Calc("--help");
  EXPECT_EQ(run.code, 0);
  EXPECT_TRUE(run.err.empty()) << run.err;
  for (const char* part : {"usage: kuvo-calc", "16 Use", "32 Disposal", "--detail", "kuvo-engine -RegServerPerUser",
                           "64 a usage error"})
    EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

// A session goes on past a model without a version, and says so in its exit code.
TEST_F(KuvoCalcTest, SessionEndsWithTheStatusOfAStepThatFailed) {
  const std::string model = Quoted(models_.Write("unversioned.json", [](TJsonValue& m) {
    m.Put("version", TJsonValue::NewString(""));
  }));
  TRun run = Calc("session " + model + " --method 'CML 2001' --indicator AP --phases 1");
  EXPECT_EQ(run.code, 6) << run.err;
  EXPECT_NE(run.err.find("getZRMVersion: status -6"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Results:"), std::string::npos) << run.out;
}

TEST_F(KuvoCalcTest, WithoutARegistrationNoEngineStarts) {
  UnregisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User);
  TRun run = Calc("version " + Quoted(models_.Write("model.json")), "XDG_CONFIG_DIRS=" + files_.Path());
  EXPECT_EQ(run.code, 69);
  EXPECT_NE(run.err.find("Class not registered"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("register the engine first: kuvo-engine -RegServerPerUser"), std::string::npos) << run.err;
}

TEST_F(KuvoCalcTest, ResultsDoNotDependOnTheLocale) {
  TRun run = Calc("results " + Quoted(models_.Write("model.json")) + " 'CML 2001' --values " +
                      Quoted(test::DataPath("engine/scale2.xml")) + " --indicator AP --phases 63 --detail 3",
                  "LC_ALL=de_DE.UTF-8 LANG=de_DE.UTF-8");
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_NE(run.out.find("<result value=\"0.25\" />"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("<result phase=\"Manufacturing\" value=\"0.125\" />"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace kuvo_calc_test
}  // namespace kuvo
