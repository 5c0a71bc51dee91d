// Test helpers: a temporary folder removed with its content, a scoped TZ and
// a scoped C locale, and the path of the bundled test data.
#pragma once

#include <string>

namespace kuvo::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  // Path() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Sets TZ for the lifetime of the guard ("CET-1CEST,M3.5.0,M10.5.0/3" is a zone
// one hour east of UTC with daylight saving).
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz);
  ~ScopedTimeZone();

 private:
  std::string old_;
  bool had_old_;
};

// Sets the C and C++ global locale for the lifetime of the guard; skips
// silently (Active() false) when the locale is not installed.
class ScopedLocale {
 public:
  explicit ScopedLocale(const char* name);
  ~ScopedLocale();
  bool Active() const { return active_; }

 private:
  std::string old_;
  bool active_ = false;
};

// The folder of the bundled fixtures (tests/data).
std::string DataPath(const std::string& relative);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

}  // namespace kuvo::test
