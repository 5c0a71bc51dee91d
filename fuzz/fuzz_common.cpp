#include "fuzz_common.h"

#include <stdlib.h>
#include <time.h>

#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "foundation/time_zone.h"

namespace kuvo::fuzz {

const std::string& PrepareFuzzEnvironment() {
  static const std::string folder = [] {
    // In $TMPDIR when set (the test build's own temporary folder).
    std::string pattern = GetTempPathStr() + "kuvo-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) PropertyFailed("cannot create a scratch folder", pattern);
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
