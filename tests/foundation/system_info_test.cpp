// System folders (XDG), the configuration root from the version information,
// the running-program locks, the Windows version table and the small
// process queries.
#include "foundation/system_info.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "foundation/errors.h"
#include "foundation/module_info.h"
#include "foundation/number_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace system_info_test {
namespace {

// Sets (or with nullptr removes) an environment variable for the guard's life.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = std::string(old);
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Uid() { return IntToText(static_cast<int64_t>(::geteuid())); }

// A controlled environment: home, config folders and temp folder.
class SystemFolders : public ::testing::Test {
 protected:
  SystemFolders() { ResetSpecialFolderCache(); }
  ~SystemFolders() override { ResetSpecialFolderCache(); }

  test::TempDir dir_;
  ScopedEnv home_{"HOME", "/home/tester"};
  ScopedEnv config_home_{"XDG_CONFIG_HOME", nullptr};
  ScopedEnv config_dirs_{"XDG_CONFIG_DIRS", nullptr};
  ScopedEnv data_home_{"XDG_DATA_HOME", nullptr};
  ScopedEnv documents_{"XDG_DOCUMENTS_DIR", nullptr};
  ScopedEnv desktop_{"XDG_DESKTOP_DIR", nullptr};
  ScopedEnv tmpdir_{"TMPDIR", "/var/tmp/t"};
};

TEST_F(SystemFolders, DataFoldersFollowXdgAndTheVersionNames) {
  EXPECT_EQ(GetConfigRoot(), "Kuvo Stoneframe engine");
  EXPECT_EQ(GetCompanyConfigPath(), "quorvane/Kuvo Stoneframe engine");
  EXPECT_EQ(GetSpecialFolder(sfUserData), "/home/tester/.config/quorvane/Kuvo Stoneframe engine");
  EXPECT_EQ(GetSpecialFolder(sfAllUsersData), "/etc/xdg/quorvane/Kuvo Stoneframe engine");
  EXPECT_EQ(GetSpecialFolder(sfDocumentsData), "/home/tester/Documents/Kuvo");
  EXPECT_EQ(GetSpecialFolder(sfTempData), "/var/tmp/t/quorvane-" + Uid() + "/Kuvo Stoneframe engine");
  EXPECT_EQ(GetSpecialFolder(sfTemp), "/var/tmp/t/");
  EXPECT_EQ(GetTempPathStr(), "/var/tmp/t/");
}

TEST_F(SystemFolders, XdgVariablesAndUserDirsFile) {
  ScopedEnv config_home("XDG_CONFIG_HOME", dir_.Path().c_str());
  ScopedEnv config_dirs("XDG_CONFIG_DIRS", "/etc/kuvo-xdg/:/etc/xdg");
  test::WriteFileBytes(dir_.File("user-dirs.dirs"),
                       "# written by xdg-user-dirs-update\n"
                       "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                       "XDG_PICTURES_DIR=\"/srv/pictures\"\n");
  EXPECT_EQ(GetSpecialFolder(sfUserData), dir_.Path() + "/quorvane/Kuvo Stoneframe engine");
  EXPECT_EQ(GetSpecialFolder(sfAllUsersData), "/etc/kuvo-xdg/quorvane/Kuvo Stoneframe engine");
  EXPECT_EQ(GetSpecialFolder(sfDocumentsData), "/home/tester/Dokumente/Kuvo");
  EXPECT_EQ(GetSpecialFolder(sfDocuments), "/home/tester/Dokumente");
  EXPECT_EQ(GetSpecialFolder(sfDesktop), "/home/tester/Schreibtisch");
  EXPECT_EQ(GetSpecialFolder(sfPictures), "/srv/pictures");
  EXPECT_EQ(GetSpecialFolder(sfAppData), dir_.Path());
  EXPECT_EQ(GetSpecialFolder(sfCommonAppData), "/etc/kuvo-xdg");
  // The variable itself wins over the file.
  ScopedEnv documents("XDG_DOCUMENTS_DIR", "/data/docs/");
  EXPECT_EQ(GetSpecialFolder(sfDocuments), "/data/docs");
}

TEST_F(SystemFolders, OtherKindsAndUnknownOnes) {
  EXPECT_EQ(GetSpecialFolder(sfDesktop), "/home/tester/Desktop");
  EXPECT_EQ(GetSpecialFolder(static_cast<TSpecialFolder>(200)), "/home/tester/Desktop");
  EXPECT_EQ(GetSpecialFolder(sfLocalAppData), "/home/tester/.local/share");
  EXPECT_EQ(GetSpecialFolder(sfCommonDocuments), "/home/tester/Public");
  EXPECT_EQ(GetSpecialFolder(sfWindows), "");
  EXPECT_EQ(GetSpecialFolder(sfSystem), "");
  EXPECT_EQ(GetSpecialFolder(sfProgramFiles), "/opt");
  EXPECT_EQ(GetSpecialFolder(sfProgramFilesCommonX86), "/usr/share");
  EXPECT_EQ(GetShellFolderPath(0x1A), "/home/tester/.config");
  EXPECT_EQ(GetShellFolderPath(0x999), "");
}

TEST_F(SystemFolders, ProgramFolderEndsWithASeparator) {
  std::string program = GetSpecialFolder(sfProgram);
  ASSERT_FALSE(program.empty());
  EXPECT_EQ(program.back(), '/');
  EXPECT_EQ(program + "foundation_tests", GetModuleFileNameStr());
}

TEST_F(SystemFolders, DataFoldersAreKeptUntilReset) {
  std::string first = GetSpecialFolder(sfUserData);
  ScopedEnv config_home("XDG_CONFIG_HOME", "/elsewhere");
  EXPECT_EQ(GetSpecialFolder(sfUserData), first);
  ResetSpecialFolderCache();
  EXPECT_EQ(GetSpecialFolder(sfUserData), "/elsewhere/quorvane/Kuvo Stoneframe engine");
}

TVersionResource WithStrings(std::vector<std::pair<std::string, std::string>> strings) {
  TVersionResource r = DefaultProgramVersionResource();
  r.Strings = std::move(strings);
  return r;
}

TEST_F(SystemFolders, ConfigRootFallsBackThroughTheVersionStrings) {
  {
    TScopedProgramVersion v(WithStrings({{"CompanyName", "quorvane"},
                                         {"ProductName", "Kuvo Stoneframe engine"},
                                         {"InternalName", "kse"},
                                         {"ConfigRoot", "Suite"}}));
    EXPECT_EQ(GetConfigRoot(), "Suite");
    EXPECT_TRUE(EndsWith(GetSpecialFolder(sfUserData), "/quorvane/Suite"));
  }
  {
    TScopedProgramVersion v(WithStrings({{"CompanyName", "quorvane"}, {"ProductName", "P"}, {"InternalName", "kse"}}));
    EXPECT_EQ(GetConfigRoot(), "kse");
  }
  {
    TScopedProgramVersion v(WithStrings({{"CompanyName", "quorvane"}, {"ProductName", "P"}}));
    EXPECT_EQ(GetConfigRoot(), "P");
    EXPECT_TRUE(EndsWith(GetSpecialFolder(sfUserData), "/quorvane/P"));
  }
  {
    TScopedProgramVersion v(WithStrings({{"CompanyName", "quorvane"}}));
    EXPECT_EQ(GetConfigRoot(), "Tools");
  }
  {
    // Without a company the path is the root alone, never an absolute "/Tools".
    TScopedProgramVersion v(WithStrings({}));
    EXPECT_EQ(GetCompanyConfigPath(), "Tools");
    EXPECT_EQ(GetSpecialFolder(sfUserData), "/home/tester/.config/Tools");
    EXPECT_EQ(GetSpecialFolder(sfTempData), "/var/tmp/t/Tools-" + Uid());
  }
  EXPECT_EQ(GetConfigRoot(), "Kuvo Stoneframe engine");
}

// ---- Running-program locks ------------------------------------------------------

bool CanLockExclusively(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;  // no file, nobody runs
  bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

TEST(AppMutexes, HeldSharedSoThatEveryInstanceStarts) {
  test::TempDir runtime;
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", runtime.Path().c_str());
  std::string name = "kuvo-test/" + IntToText(::getpid());
  std::string local = GetAppMutexFileName(name, false);
  std::string global = GetAppMutexFileName(name, true);
  EXPECT_EQ(local, runtime.Path() + "/kuvo-test_" + IntToText(::getpid()) + ".lock");
  EXPECT_EQ(global, "/tmp/Global-kuvo-test_" + IntToText(::getpid()) + ".lock");
  EXPECT_TRUE(CanLockExclusively(local));

  CreateAppMutexes(name);
  EXPECT_FALSE(CanLockExclusively(local));  // the sign that an instance runs
  EXPECT_FALSE(CanLockExclusively(global));
  struct stat st {};
  ASSERT_EQ(::stat(global.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);  // other users can open it too
  CreateAppMutexes(name);                // again: nothing changes

  // A second process starts as well.
  pid_t child = ::fork();
  if (child == 0) {
    try {
      CreateAppMutexes(name);
      ::_exit(0);
    } catch (...) {
      ::_exit(1);
    }
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  CreateAppMutexes("");  // nothing
  ::unlink(global.c_str());
  ::unlink(local.c_str());
}

TEST(AppMutexes, PerUserLockFallsBackToTheTempFolder) {
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmpdir("TMPDIR", "/var/tmp");
  EXPECT_EQ(GetAppMutexFileName("Kuvo Stoneframe engine", false),
            "/var/tmp/Kuvo Stoneframe engine-" + Uid() + ".lock");
}

TEST(AppMutexes, AFailureRaises) {
  ScopedEnv runtime_dir("XDG_RUNTIME_DIR", nullptr);
  ScopedEnv tmpdir("TMPDIR", "/nonexistent-kuvo-dir");
  EXPECT_THROW(CreateAppMutexes("kuvo-test-unreachable"), EOSError);
}

// ---- System queries ---------------------------------------------------------------

TEST(WindowsVersion, TableOfKinds) {
  struct Case {
    uint32_t platform, major, minor;
    int kind;
  };
  const Case cases[] = {
      {1, 4, 10, 1}, {1, 5, 0, 0},  {2, 3, 51, 2}, {2, 4, 0, 2},  {2, 5, 0, 3},  {2, 5, 1, 4},
      {2, 5, 2, 5},  {2, 5, 3, 0},  {2, 6, 0, 6},  {2, 6, 1, 7},  {2, 6, 3, 9},  {2, 6, 4, 0},
      {2, 10, 0, 10}, {2, 10, 1, 11}, {2, 11, 0, 11}, {2, 2, 0, 11}, {0, 10, 0, 0}, {3, 10, 0, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowsVersionKindOf(c.platform, c.major, c.minor), c.kind) << c.platform << " " << c.major << "." << c.minor;
  EXPECT_EQ(GetWindowsVersionKind(), 0);
}

TEST(ProcessQueries, HonestAnswersOnLinux) {
  uint32_t ws = GetWorkingSetSize();
  EXPECT_GT(ws, 1024u * 1024u);  // a running test binary holds more than a megabyte
  EXPECT_EQ(GetGdiObjectCount(), 0);
  EXPECT_EQ(GetShell32Handle(), -1);
}

TEST(FileAccess, ReadAndReadWrite) {
  test::TempDir dir;
  std::string f = dir.File("f.txt");
  test::WriteFileBytes(f, "x");
  EXPECT_TRUE(HasFileAccess(f, 0));
  EXPECT_TRUE(HasFileAccess(f, 2));
  EXPECT_FALSE(HasFileAccess(dir.File("missing"), 0));
  EXPECT_FALSE(HasFileAccess("", 0));
  if (::geteuid() == 0) return;  // root passes every permission check
  ::chmod(f.c_str(), 0444);
  EXPECT_TRUE(HasFileAccess(f, 0));
  EXPECT_FALSE(HasFileAccess(f, 2));
  ::chmod(f.c_str(), 0200);
  EXPECT_FALSE(HasFileAccess(f, 0));
}

}  // namespace
}  // namespace system_info_test
}  // namespace kuvo
