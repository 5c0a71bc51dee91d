#include "fuzz_common.h"

#include <stdlib.h>
#include <time.h>

#include "foundation/messages.h"
#include "foundation/time_zone.h"

namespace kuvo::fuzz {

const std::string& PrepareFuzzEnvironment() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/kuvo-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) PropertyFailed("cannot create a scratch folder");
    const std::string path = made;
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/config").c_str(), 1);
    setenv("XDG_DOCUMENTS_DIR", (path + "/documents").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
    setenv("TMPDIR", path.c_str(), 1);
    setenv("TZ", "UTC", 1);
    tzset();
    NoteTimeZoneChange();
    SetSilentMode(true);
    return path;
  }();
  return folder;
}

}  // namespace kuvo::fuzz
