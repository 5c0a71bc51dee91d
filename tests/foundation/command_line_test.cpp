// Command-line switches: "-" or "/" and the name in any case, a value after
// ":" or appended, or the next parameter. On Linux a parameter starting with
// "/" is a switch only when it names a known switch, so paths stay paths.
#include "foundation/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kuvo {
namespace command_line_test {
namespace {

class CommandLineTest : public ::testing::Test {
 protected:
  ~CommandLineTest() override { SetCommandLine(std::vector<std::string>{}); }
  static void Use(std::vector<std::string> params) { SetCommandLine(std::move(params)); }
};

TEST_F(CommandLineTest, HasSwitchNeedsTheWholeNameInAnyCase) {
  Use({"-DebugLog"});
  EXPECT_TRUE(HasCmdLineSwitch("debuglog"));
  EXPECT_FALSE(HasCmdLineSwitch("debug"));
  EXPECT_FALSE(HasCmdLineSwitch("debuglogx"));
  Use({"/DEBUGLOG"});
  EXPECT_TRUE(HasCmdLineSwitch("debuglog"));
  Use({"debuglog"});
  EXPECT_FALSE(HasCmdLineSwitch("debuglog"));
  // A switch with a value is no bare switch.
  Use({"-debugfileout:/tmp/x.txt"});
  EXPECT_FALSE(HasCmdLineSwitch("debugfileout"));
}

struct ValueCase {
  std::vector<std::string> params;
  bool found;
  const char* value;
};

TEST_F(CommandLineTest, FindsTheValueInEachForm) {
  const ValueCase cases[] = {
      {{"/debugfileout:/tmp/x.txt"}, true, "/tmp/x.txt"},
      {{"-debugfileout:/tmp/x.txt"}, true, "/tmp/x.txt"},
      {{"-debugfileout", "/tmp/x.txt"}, true, "/tmp/x.txt"},  // a path is no switch
      {{"-DEBUGFILEOUT", "x.txt"}, true, "x.txt"},
      {{"-debugfileoutx.txt"}, true, "x.txt"},                // appended
      {{"-debugfileout", "-ui"}, true, ""},                   // the next one is a switch
      {{"-debugfileout", "/debuglog"}, true, ""},             // a known switch with "/"
      {{"-debugfileout"}, true, ""},
      {{"-debugfileout:"}, true, ""},
      {{"prog.zrm", "-other"}, false, ""},
      {{"/home/x/model.zrm"}, false, ""},
      // The first matching parameter counts.
      {{"-debugfileout:a", "-debugfileout:b"}, true, "a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.front());
    Use(c.params);
    std::string value = "stale";
    EXPECT_EQ(FindCmdLineSwitchValue("debugfileout", value), c.found);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(CommandLineTest, PathsStartingWithSlashAreNoSwitches) {
  Use({"/home/x/model.zrm"});
  std::string value;
  EXPECT_FALSE(HasCmdLineSwitch("home"));
  EXPECT_FALSE(FindCmdLineSwitchValue("home", value));
  EXPECT_FALSE(HasCmdLineSwitch("h"));
  // "/debuglogs" is a path too, not the known switch with a suffix.
  Use({"/debuglogs"});
  EXPECT_FALSE(HasCmdLineSwitch("debuglog"));
  EXPECT_FALSE(FindCmdLineSwitchValue("debuglog", value));
}

TEST_F(CommandLineTest, RegisteredNamesMayBeGivenWithSlash) {
  Use({"/kuvotestswitch"});
  EXPECT_FALSE(HasCmdLineSwitch("kuvotestswitch"));
  RegisterCmdLineSwitchNames({"KuvoTestSwitch"});
  EXPECT_TRUE(HasCmdLineSwitch("kuvotestswitch"));
  Use({"-kuvotestswitch", "/kuvotestswitch"});
  std::string value = "stale";
  EXPECT_TRUE(FindCmdLineSwitchValue("kuvotestswitch", value));
  EXPECT_EQ(value, "");
}

TEST_F(CommandLineTest, UnknownSwitchesAreThoseNoModuleRegistered) {
  RegisterCmdLineSwitchNames({"embedding"});
  Use({"-Embedding", "-DEBUGFILEOUT:/tmp/x.txt", "/home/a.zrm", "plain"});
  EXPECT_EQ(FirstUnknownCmdLineSwitch(), "");
  Use({"-embedding", "--help", "-frob"});
  EXPECT_EQ(FirstUnknownCmdLineSwitch(), "--help");
  Use({"-Embeding"});
  EXPECT_EQ(FirstUnknownCmdLineSwitch(), "-Embeding");
}

TEST_F(CommandLineTest, UnusedParamsAreAllButTheUsedSwitchesAndTheDebugLog) {
  RegisterCmdLineSwitchNames({"embedding", "s"});
  struct Case {
    std::vector<std::string> params;
    std::vector<std::string> unused;
  };
  const Case cases[] = {
      {{"-Embedding"}, {}},
      {{"/EMBEDDING", "model.zrm", "/home/a.zrm"}, {"model.zrm", "/home/a.zrm"}},
      {{"-s", "-embedding:x", "-embeddingx"}, {"-s", "-embedding:x", "-embeddingx"}},
      // The debug log's switches are read in every run, a file name with them.
      {{"-debuglog", "-debugfileout", "/tmp/x.log", "-embedding"}, {}},
      {{"-debugfileout:/tmp/x.log", "/tmp/y.log"}, {"/tmp/y.log"}},
      {{"-debugfileout", "-s"}, {"-s"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.params.front());
    Use(c.params);
    EXPECT_EQ(UnusedCmdLineParams({"embedding"}), c.unused);
  }
}

TEST_F(CommandLineTest, GetValueFallsBackToTheDefault) {
  Use({"-debugfileout", "/tmp/x.txt"});
  EXPECT_EQ(GetCmdLineSwitchValue("debugfileout", "def"), "/tmp/x.txt");
  EXPECT_EQ(GetCmdLineSwitchValue("missing", "def"), "def");
  Use({"-debugfileout"});
  EXPECT_EQ(GetCmdLineSwitchValue("debugfileout", "def"), "");
}

TEST_F(CommandLineTest, SetFromArgvSkipsTheProgramName) {
  const char* argv[] = {"kuvo-engine", "-Embedding", "/tmp/a b.zrm"};
  SetCommandLine(3, argv);
  EXPECT_EQ(CommandLineParams(), (std::vector<std::string>{"-Embedding", "/tmp/a b.zrm"}));
  EXPECT_TRUE(HasCmdLineSwitch("embedding"));
}

}  // namespace
}  // namespace command_line_test
}  // namespace kuvo
