// The options store of a test binary in a temporary folder, so that nothing
// the tests make reaches the user's settings. Register it once per binary:
//   ::testing::AddGlobalTestEnvironment(new test::TTempConfigEnvironment);
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/temp_dir.h"

namespace kuvo::test {

// Points XDG_CONFIG_HOME into its own temporary folder for the whole run and
// drops the process-wide options store on both ends, so that it is made
// again from the folder in force; afterwards the variable is as it was.
class TTempConfigEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  TempDir dir_;
  std::string old_config_home_;
  bool had_config_home_ = false;
};

}  // namespace kuvo::test
