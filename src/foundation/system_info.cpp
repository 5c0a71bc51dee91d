#include "foundation/system_info.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/errors.h"
#include "foundation/file_utils.h"
#include "foundation/module_info.h"
#include "foundation/number_text.h"

namespace kuvo {

namespace {

constexpr uint32_t kPlatformWin32Windows = 1;
constexpr uint32_t kPlatformWin32NT = 2;

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeDir() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  struct passwd pw {};
  struct passwd* result = nullptr;
  std::array<char, 4096> buf{};
  if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir)
    return result->pw_dir;
  return {};
}

std::string WithoutTrailingSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// An XDG base folder: the variable when it holds an absolute path, else
// $HOME + fallback ("" without a home).
std::string XdgBase(const char* var, std::string_view fallback) {
  std::string v = Env(var);
  if (!v.empty() && v[0] == '/') return WithoutTrailingSlash(v);
  std::string home = HomeDir();
  return home.empty() ? std::string() : home + std::string(fallback);
}

std::string ConfigHome() { return XdgBase("XDG_CONFIG_HOME", "/.config"); }

std::string FirstConfigDir() {
  std::string dirs = Env("XDG_CONFIG_DIRS");
  std::string first = dirs.substr(0, dirs.find(':'));
  return !first.empty() && first[0] == '/' ? WithoutTrailingSlash(first) : std::string("/etc/xdg");
}

// An XDG user folder (XDG_DOCUMENTS_DIR ...): the variable, else the line of
// user-dirs.dirs ("$HOME/Documents" or an absolute path), else $HOME + "/" +
// fallback.
std::string XdgUserDir(std::string_view key, std::string_view fallback) {
  std::string home = HomeDir();
  std::string value = Env(std::string(key).c_str());
  if (value.empty()) {
    std::ifstream in(ConfigHome() + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
      if (line.compare(0, key.size(), key) != 0 || line.size() <= key.size() || line[key.size()] != '=') continue;
      value = line.substr(key.size() + 1);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      break;
    }
  }
  if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
  if (!value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
  return home.empty() ? std::string() : home + "/" + std::string(fallback);
}

std::string JoinFolder(const std::string& base, const std::string& relative) {
  if (base.empty()) return relative;
  return base.back() == '/' ? base + relative : base + "/" + relative;
}

std::string ProgramFolder() {
  std::string exe = GetModuleFileNameStr();
  size_t slash = exe.rfind('/');
  return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string UserIdText() { return IntToText(static_cast<int64_t>(::geteuid())); }

struct VersionNames {
  std::string company;
  std::string config_root;
};

VersionNames CurrentVersionNames() {
  VersionNames names;
  try {
    const TModuleInformation& info = GetModuleInformation();
    names.company = info.CompanyName();
    names.config_root = info.GetValue("ConfigRoot");
    if (names.config_root.empty()) names.config_root = info.InternalName();
    if (names.config_root.empty()) names.config_root = info.ProductName();
  } catch (const Exception&) {
    // Without version information the folders fall back to "Tools".
  }
  if (names.config_root.empty()) names.config_root = "Tools";
  return names;
}

std::string CompanyPathOf(const VersionNames& names) {
  return names.company.empty() ? names.config_root : names.company + "/" + names.config_root;
}

// The four data folders, each computed on first request for the version
// names current then.
struct FolderCache {
  std::mutex lock;
  std::string company_path;
  std::array<std::string, 5> folders;
  std::array<bool, 5> known{};
};

FolderCache& Cache() {
  static FolderCache cache;
  return cache;
}

std::string ComputeDataFolder(TSpecialFolder kind, const VersionNames& names) {
  std::string company_path = CompanyPathOf(names);
  switch (kind) {
    case sfUserData:
      return JoinFolder(ConfigHome(), company_path);
    case sfAllUsersData:
      return JoinFolder(FirstConfigDir(), company_path);
    case sfDocumentsData:
      return JoinFolder(XdgUserDir("XDG_DOCUMENTS_DIR", "Documents"), "Kuvo");
    case sfTempData: {
      std::string user_part = (names.company.empty() ? names.config_root : names.company) + "-" + UserIdText();
      std::string rel = names.company.empty() ? user_part : user_part + "/" + names.config_root;
      return JoinFolder(GetTempPathStr(), rel);
    }
    default:
      return {};
  }
}

// Shell folder ids of the kinds 5 to 15 and 17 to 22.
int CsidlOf(TSpecialFolder kind) {
  static constexpr int kCsidl[] = {0x00, 0x05, 0x27, 0x1A, 0x1C, 0x2E, 0x23, 0x24, 0x25, 0x29, 0x25,
                                   -1,   0x26, 0x2B, 0x2A, 0x2C, 0x26, 0x2B};
  return kCsidl[kind - sfDesktop];
}

struct HeldLocks {
  std::mutex lock;
  std::set<std::string> names;
};

HeldLocks& Held() {
  static HeldLocks held;
  return held;
}

// Opens (or creates, readable by all) a lock file without following links and
// takes a shared lock on it. The descriptor stays open until the process ends.
void HoldSharedLock(const std::string& path) {
  int fd = -1;
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0 || errno != ENOENT) break;
    // Created by the first process; later ones (of any user) open it read-only,
    // which is enough for a lock.
    fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0) {
      ::fchmod(fd, 0644);
    } else if (errno != EEXIST) {
      break;
    }
  }
  if (fd < 0) RaiseLastOSError("Filename: " + path);
  // Only an exclusive holder blocks a shared lock, and a prober holds one for
  // a moment: wait a little, never for ever.
  for (int attempt = 0;; ++attempt) {
    if (::flock(fd, LOCK_SH | LOCK_NB) == 0) return;
    int err = errno;
    if ((err != EWOULDBLOCK && err != EINTR) || attempt >= 100) {
      ::close(fd);
      RaiseOSError(err, "Filename: " + path);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::string GetTempPathStr() {
  std::string dir = Env("TMPDIR");
  if (dir.empty() || dir[0] != '/') dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string GetConfigRoot() { return CurrentVersionNames().config_root; }

std::string GetCompanyConfigPath() { return CompanyPathOf(CurrentVersionNames()); }

std::string GetShellFolderPath(int csidl) {
  switch (csidl) {
    case 0x00:
      return XdgUserDir("XDG_DESKTOP_DIR", "Desktop");
    case 0x05:
      return XdgUserDir("XDG_DOCUMENTS_DIR", "Documents");
    case 0x27:
      return XdgUserDir("XDG_PICTURES_DIR", "Pictures");
    case 0x1A:
      return ConfigHome();
    case 0x1C:
      return XdgBase("XDG_DATA_HOME", "/.local/share");
    case 0x2E:
      return XdgUserDir("XDG_PUBLICSHARE_DIR", "Public");
    case 0x23:
      return FirstConfigDir();
    case 0x26:
    case 0x2A:
      return "/opt";
    case 0x2B:
    case 0x2C:
      return "/usr/share";
    default:
      // The Windows and system folders (0x24, 0x25, 0x29) have no counterpart.
      return {};
  }
}

std::string GetSpecialFolder(TSpecialFolder kind) {
  if (kind > sfProgramFilesCommonNative) kind = sfDesktop;
  switch (kind) {
    case sfProgram:
      return ProgramFolder();
    case sfTemp:
      return GetTempPathStr();
    case sfUserData:
    case sfAllUsersData:
    case sfDocumentsData:
    case sfTempData: {
      VersionNames names = CurrentVersionNames();
      std::string company_path = CompanyPathOf(names);
      FolderCache& cache = Cache();
      std::lock_guard<std::mutex> guard(cache.lock);
      if (cache.company_path != company_path) {
        cache.company_path = company_path;
        cache.known.fill(false);
      }
      if (!cache.known[kind]) {
        cache.folders[kind] = ComputeDataFolder(kind, names);
        cache.known[kind] = true;
      }
      return cache.folders[kind];
    }
    default:
      return GetShellFolderPath(CsidlOf(kind));
  }
}

void ResetSpecialFolderCache() {
  FolderCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.company_path.clear();
  cache.known.fill(false);
}

std::string GetAppMutexFileName(std::string_view name, bool global) {
  std::string safe = ReplaceInvalidFileNameChars(name, U'_');
  if (global) return "/tmp/Global-" + safe + ".lock";
  std::string runtime = Env("XDG_RUNTIME_DIR");
  struct stat st {};
  if (!runtime.empty() && runtime[0] == '/' && ::stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == ::geteuid())
    return JoinFolder(runtime, safe + ".lock");
  return GetTempPathStr() + safe + "-" + UserIdText() + ".lock";
}

void CreateAppMutexes(std::string_view name) {
  if (name.empty()) return;
  HeldLocks& held = Held();
  std::lock_guard<std::mutex> guard(held.lock);
  if (held.names.count(std::string(name)) != 0) return;
  HoldSharedLock(GetAppMutexFileName(name, false));
  HoldSharedLock(GetAppMutexFileName(name, true));
  held.names.insert(std::string(name));
}

int WindowsVersionKindOf(uint32_t platform_id, uint32_t major, uint32_t minor) {
  if (platform_id == kPlatformWin32Windows) return major == 4 ? 1 : 0;
  if (platform_id != kPlatformWin32NT) return 0;
  switch (major) {
    case 3:
    case 4:
      return 2;
    case 5:
      return minor <= 2 ? 3 + static_cast<int>(minor) : 0;
    case 6:
      return minor <= 3 ? 6 + static_cast<int>(minor) : 0;
    case 10:
      return minor == 0 ? 10 : 11;
    default:
      return 11;
  }
}

int GetWindowsVersionKind() { return 0; }

int GetGdiObjectCount() { return 0; }

uint32_t GetWorkingSetSize() {
  std::ifstream in("/proc/self/statm");
  uint64_t size_pages = 0, resident_pages = 0;
  if (!(in >> size_pages >> resident_pages)) RaiseOSError(errno != 0 ? errno : EIO, "Filename: /proc/self/statm");
  long page = ::sysconf(_SC_PAGESIZE);
  uint64_t bytes = resident_pages * static_cast<uint64_t>(page > 0 ? page : 4096);
  return static_cast<uint32_t>(bytes & 0xFFFFFFFFu);
}

intptr_t GetShell32Handle() { return -1; }

bool HasFileAccess(std::string_view file_name, int mode) {
  if (file_name.empty()) return false;
  int wanted = (mode & 2) != 0 ? (R_OK | W_OK) : R_OK;
  return ::faccessat(AT_FDCWD, ToNativePath(file_name).c_str(), wanted, AT_EACCESS) == 0;
}

}  // namespace kuvo
