#include "support/config_home.h"

#include <cstdlib>

#include "foundation/options_store.h"

namespace kuvo::test {

void TTempConfigEnvironment::SetUp() {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  had_config_home_ = old != nullptr;
  if (had_config_home_) old_config_home_ = old;
  ::setenv("XDG_CONFIG_HOME", dir_.File("config").c_str(), 1);
  TOptionsStore::FreeInstance();
}

void TTempConfigEnvironment::TearDown() {
  TOptionsStore::FreeInstance();
  if (had_config_home_)
    ::setenv("XDG_CONFIG_HOME", old_config_home_.c_str(), 1);
  else
    ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace kuvo::test
