#include "support/temp_dir.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>

#include "foundation/time_zone.h"

namespace kuvo::test {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kuvo-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

ScopedTimeZone::ScopedTimeZone(const char* tz) {
  const char* old = std::getenv("TZ");
  had_old_ = old != nullptr;
  if (old) old_ = old;
  setenv("TZ", tz, 1);
  tzset();
  NoteTimeZoneChange();
}

ScopedTimeZone::~ScopedTimeZone() {
  if (had_old_)
    setenv("TZ", old_.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  NoteTimeZoneChange();
}

ScopedLocale::ScopedLocale(const char* name) {
  const char* old = std::setlocale(LC_ALL, nullptr);
  old_ = old ? old : "C";
  if (std::setlocale(LC_ALL, name)) {
    active_ = true;
    try {
      std::locale::global(std::locale(name));
    } catch (...) {
    }
  }
}

ScopedLocale::~ScopedLocale() {
  std::setlocale(LC_ALL, old_.c_str());
  std::locale::global(std::locale::classic());
}

std::string DataPath(const std::string& relative) {
  const char* root = std::getenv("KUVO_TEST_DATA");
  std::string base = root ? root : KUVO_TEST_DATA_DIR;
  return base + "/" + relative;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out << bytes;
}

}  // namespace kuvo::test
