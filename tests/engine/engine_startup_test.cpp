// kuvo-engine started by hand, in a home of its own: help, usage errors and
// registration runs write nothing but what they say, arguments a run does
// not read are named, and the test window without a display ends with a
// message instead of Qt's abort.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/engine_startup.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace engine_startup_test {
namespace {

struct TRun {
  int code = -1;
  std::string err;
};

class EngineStartupTest : public ::testing::Test {
 protected:
  // Runs kuvo-engine with its folders all below the test's home and no
  // display.
  TRun Engine(const std::string& args) {
    const std::string err = files_.File("err.txt");
    const std::string home = root_.File("home");
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME='" + home +
                                "' XDG_CONFIG_HOME='" + home + "/.config' XDG_DOCUMENTS_DIR='" + home +
                                "/Documents' XDG_CONFIG_DIRS='" + root_.File("etc") + "' '" + KUVO_ENGINE_SERVER +
                                "' " + args + " </dev/null >/dev/null 2>'" + err + "'";
    const int status = std::system(command.c_str());
    TRun run;
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.err = test::ReadFileBytes(err);
    return run;
  }
  // The files below the test's root, relative to it.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path()))
      if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root_.Path()).string());
    std::sort(files.begin(), files.end());
    return files;
  }

  test::TempDir root_, files_;
};

TEST_F(EngineStartupTest, HelpUsageErrorsAndRegistrationWriteOnlyWhatTheySay) {
  const std::string record = "home/.config/kuvo/com/classes/{697582CF-21B2-4FBC-85BD-203EE2A6C939}.json";
  const std::string library = "home/.config/kuvo/com/typelibs/{B85A4EC5-E458-42B2-AB26-15C834DCDDB2}.json";
  struct Case {
    std::string args;
    int code;
    std::string err;
    std::vector<std::string> files;  // afterwards
  };
  std::vector<Case> cases{
      {"--help", 0, "", {}},
      {"-frob", kEngineExitUsage, "unknown switch \"-frob\"", {}},
      {"-RegServerPerUser extra -ui", 0, "ignored \"extra\", \"-ui\"", {record, library}},
      {"-UnRegServerPerUser", 0, "", {}},
      {"/regserver -s", 0, "", {"etc/kuvo/com/classes/{697582CF-21B2-4FBC-85BD-203EE2A6C939}.json",
                                "etc/kuvo/com/typelibs/{B85A4EC5-E458-42B2-AB26-15C834DCDDB2}.json"}},
      {"-UnRegServer", 0, "", {}},
  };
  if (KUVO_ENGINE_HAS_TEST_WINDOW) cases.push_back({"-UI", kEngineExitNoDisplay, "the test window (-ui) needs a display", {}});
  for (const auto& c : cases) {
    TRun run = Engine(c.args);
    EXPECT_EQ(run.code, c.code) << c.args << "\n" << run.err;
    if (c.err.empty())
      EXPECT_EQ(run.err, "") << c.args;
    else
      EXPECT_NE(run.err.find(c.err), std::string::npos) << c.args << "\n" << run.err;
    EXPECT_EQ(Files(), c.files) << c.args;
  }
}

// Serving is what opens the settings and makes the data folders; what a
// serving run does not read is named and changes nothing.
TEST_F(EngineStartupTest, ServingNamesWhatItIgnores) {
  TRun run = Engine("-Embedding model.zrm -s");
  EXPECT_EQ(run.code, 0);
  EXPECT_EQ(run.err, "kuvo-engine: ignored \"model.zrm\", \"-s\" (kuvo-engine --help lists the switches)\n");
  const std::vector<std::string> files = Files();
  EXPECT_NE(std::find(files.begin(), files.end(), "home/.config/quorvane/Kuvo Stoneframe engine/settings.config"),
            files.end());
  EXPECT_TRUE(std::filesystem::is_directory(root_.File("home/Documents/Kuvo/ZRMX")));
}

}  // namespace
}  // namespace engine_startup_test
}  // namespace kuvo
