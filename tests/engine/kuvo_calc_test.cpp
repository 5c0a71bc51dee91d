// kuvo-calc against the engine server (with fake model sessions) found through
// its registration record.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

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

// XDG_CONFIG_HOME for a scope.
class ScopedConfigHome {
 public:
  explicit ScopedConfigHome(const std::string& path) {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    had_ = old != nullptr;
    if (old) old_ = old;
    setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (had_)
      setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }
  ScopedConfigHome(const ScopedConfigHome&) = delete;
  ScopedConfigHome& operator=(const ScopedConfigHome&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

class KuvoCalcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, KUVO_ENGINE_TEST_SERVER);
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
  ScopedConfigHome home_{config_.Path()};
  test::TEngineModels models_;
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
// -6 records no last error: the code's own text is shown.
TEST_F(KuvoCalcTest, SessionEndsWithTheStatusOfAStepThatFailed) {
  const std::string model = Quoted(models_.Write("unversioned.json", [](TJsonValue& m) {
    m.Put("version", TJsonValue::NewString(""));
  }));
  TRun run = Calc("session " + model + " --method 'CML 2001' --indicator AP --phases 1");
  EXPECT_EQ(run.code, 6) << run.err;
  EXPECT_NE(run.err.find("getZRMVersion: status -6: No ZRM Version found.\n"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Results:"), std::string::npos) << run.out;
  run = Calc("version " + model);
  EXPECT_EQ(run.code, 6) << run.err;
  EXPECT_EQ(run.err, "kuvo-calc: getZRMVersion: status -6: No ZRM Version found.\n");
}

// What is no model file, or no file at all, is named as such.
TEST_F(KuvoCalcTest, FilesThatCannotServeAreNamedForWhatTheyAre) {
  const std::string model = Quoted(models_.Write("model.json"));
  const std::string folder = files_.File("folder");
  std::filesystem::create_directory(folder);
  test::WriteFileBytes(files_.File("text.zrm"), "a text\nof two lines\n");
  test::WriteFileBytes(files_.File("empty.zrm"), "");
  test::WriteFileBytes(files_.File("model.zrmx"), std::string("PK\x03\x04\x14\0\0\0\0\0", 10));
  struct Case {
    std::string args;
    int code;
    std::string err;
  };
  const std::vector<Case> cases{
      {"info " + Quoted(files_.File("text.zrm")), 65, "is no model file: it does not begin with a model stream header\n"},
      {"info " + Quoted(files_.File("empty.zrm")), 65, "is no model file"},
      {"info " + Quoted(files_.File("model.zrmx")), 65, "(it is a zip archive; a ZRMX container holds its model file"},
      {"info " + Quoted(folder), 66, "Cannot read \"" + folder + "\": it is a directory"},
      {"version " + Quoted(folder), 7, "status -7: ZRM File not found. (\"" + folder + "\" is a directory)"},
      {"set " + model + " " + Quoted(folder), 66, "Cannot read \"" + folder + "\": it is a directory"},
      {"results " + model + " 'CML 2001' --values " + Quoted(folder), 66, "it is a directory"},
  };
  for (const auto& c : cases) {
    TRun run = Calc(c.args);
    EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << "\n" << run.err;
    EXPECT_TRUE(run.out.empty()) << c.args << "\n" << run.out;
  }
}

TEST_F(KuvoCalcTest, ADamagedRegistrationIsNamedWithItsFile) {
  const std::string record = KuvoComRegistry().ClassFile(CLASS_KuvoSFCalculation2017, com::TComScope::User);
  test::WriteFileBytes(record, "{\"classId\": \"{697582CF-21B2");
  TRun run = Calc("version " + Quoted(models_.Write("model.json")));
  EXPECT_EQ(run.code, 69);
  EXPECT_NE(run.err.find("The registration record \"" + record + "\" is damaged: it holds no JSON object"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("register the engine again to replace it: kuvo-engine -RegServerPerUser"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("Class not registered"), std::string::npos) << run.err;
}

// A server that hangs ends the run after the time limit; options and
// variables set it.
TEST_F(KuvoCalcTest, AnEngineThatDoesNotAnswerIsGivenUpInTime) {
  const std::string slow = Quoted(models_.Write("slow.json", [](TJsonValue& m) {
    m.Put("loadSeconds", TJsonValue::NewInteger(60));
  }));
  const std::string silent = files_.File("silent-engine");
  test::WriteFileBytes(silent, "#!/bin/sh\nexec sleep 60\n");
  std::filesystem::permissions(silent, std::filesystem::perms::owner_all);
  const std::string silent_config = files_.File("silent-config");
  {
    ScopedConfigHome home(silent_config);
    RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, silent);
  }
  struct Case {
    std::string args, env;
    int code;
    std::vector<std::string> err;
  };
  const std::string load = "No answer to \"initKuvoSFEngine\" within 1 s";
  const std::vector<Case> cases{
      {"version " + slow + " --timeout 1", "", 69, {load, "the engine was ended; to wait longer: --timeout"}},
      {"methods " + slow, "KUVO_CALC_TIMEOUT=1", 69, {load}},
      // The option wins over the variable.
      {"version --timeout 1 " + slow, "KUVO_CALC_TIMEOUT=0", 69, {load}},
      {"version " + slow + " --start-timeout 1", "XDG_CONFIG_HOME='" + silent_config + "'", 69,
       {"cannot start the engine: The server \"" + silent + "\" did not answer within 1 s of its start",
        "to wait longer: --start-timeout"}},
      {"version " + slow + " --timeout -1", "", 64, {"version: option --timeout takes a whole number of seconds"}},
      {"version " + slow + " --start-timeout", "", 64, {"option --start-timeout needs a value"}},
      {"version " + slow, "KUVO_CALC_START_TIMEOUT=soon", 64, {"KUVO_CALC_START_TIMEOUT takes a whole number"}},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    TRun run = Calc(c.args, c.env);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.err;
    for (const auto& part : c.err) EXPECT_NE(run.err.find(part), std::string::npos) << c.args << "\n" << run.err;
    // Neither the hanging server nor its grace time is waited for.
    EXPECT_LT(seconds, 20) << c.args;
  }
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
