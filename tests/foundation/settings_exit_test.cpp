// A binary of its own: the settings must be the first settings objects the
// process builds, after the options store, as in a program that reads one
// setting and ends. The store writes them at program end, when statics built
// after it are already gone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/program_settings.h"
#include "foundation/system_info.h"

namespace kuvo {
namespace settings_exit_test {
namespace {

TEST(SettingsAtProgramEnd, ReadingOneSettingLeavesTheStoreAbleToSaveAtExit) {
  const std::string home = ::testing::TempDir() + "kuvo_settings_exit";
  ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  ResetSpecialFolderCache();
  EXPECT_EQ(TKuvoSettings::Instance().PrecisionFmt, "%.3g");
  // The sanitizer build fails the binary at exit if the save reads freed
  // property tables.
}

}  // namespace
}  // namespace settings_exit_test
}  // namespace kuvo
