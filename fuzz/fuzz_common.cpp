#include "fuzz_common.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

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

std::string WriteInputFile(const std::string& folder_name, const std::string& file_name, const uint8_t* data,
                           size_t size) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(PrepareFuzzEnvironment()) / folder_name;
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const std::string path = (folder / file_name).string();
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return path;
}

bool LiesInside(const std::string& folder, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path root = fs::weakly_canonical(folder, ec);
  const fs::path real = fs::weakly_canonical(path, ec);
  return std::mismatch(root.begin(), root.end(), real.begin(), real.end()).first == root.end();
}

}  // namespace kuvo::fuzz
