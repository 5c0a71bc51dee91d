#include "foundation/file_utils.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>

#include "foundation/ascii.h"
#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "foundation/utf.h"

namespace kuvo {

namespace {

constexpr std::string_view kEmptyDirMessage = "Directory must point to a location and may not be empty";

bool IsSep(char c) { return c == '\\' || c == '/'; }

// "X:" at the start.
bool HasDrive(std::string_view p) { return p.size() >= 2 && IsAsciiLetter(p[0]) && p[1] == ':'; }
// "X:\" or "X:/" at the start.
bool HasDriveRoot(std::string_view p) { return HasDrive(p) && p.size() >= 3 && IsSep(p[2]); }

bool StartsWithAsciiIgnoreCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char a = text[i], b = prefix[i];
    if (IsSep(a) && IsSep(b)) continue;
    if (AsciiUpper(a) != AsciiUpper(b)) return false;
  }
  return true;
}

// Removes "\\.\" and "\\?\", turns "\\?\UNC\" into "\\" (either separator).
std::string StripLongPathPrefix(std::string_view p) {
  if (StartsWithAsciiIgnoreCase(p, "\\\\.\\")) return std::string(p.substr(4));
  if (StartsWithAsciiIgnoreCase(p, "\\\\?\\UNC\\")) return "\\\\" + std::string(p.substr(8));
  if (StartsWithAsciiIgnoreCase(p, "\\\\?\\")) return std::string(p.substr(4));
  return std::string(p);
}

bool HasLongPathPrefix(std::string_view p) {
  return StartsWithAsciiIgnoreCase(p, "\\\\?\\") || StartsWithAsciiIgnoreCase(p, "\\\\.\\");
}

// A character that may not stand in a path (wildcards allowed).
bool IsInvalidPathChar(unsigned char c) { return c < 32 || c == '"' || c == '<' || c == '>' || c == '|'; }

// The separator to add to a text: the text's own style; for a text without
// separators that of `other`, else the native one.
char SeparatorFor(std::string_view text, std::string_view other = {}) {
  if (HasDrive(text)) return '\\';
  if (!text.empty() && IsSep(text[0])) return text[0];
  bool back = text.find('\\') != std::string_view::npos;
  bool fwd = text.find('/') != std::string_view::npos;
  if (back) return '\\';
  if (fwd) return '/';
  if (other.find('\\') != std::string_view::npos) return '\\';
  return '/';
}

// Index of the last delimiter: a separator, or the colon of a leading drive.
size_t LastDelimiter(std::string_view p) {
  size_t sep = p.find_last_of("\\/");
  if (sep != std::string_view::npos) return sep;
  if (HasDrive(p)) return 1;
  return std::string_view::npos;
}

std::string CurrentDir() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::string("/") : cwd.string();
}

// "<label_a><a><label_b><b>", the detail text of a two-file operation.
std::string TwoFileDetail(std::string_view label_a, std::string_view a, std::string_view label_b,
                          std::string_view b) {
  std::string s(label_a);
  s += a;
  s += label_b;
  s += b;
  return s;
}

std::string SourceTarget(std::string_view source, std::string_view target) {
  return TwoFileDetail("Source: ", source, " Target: ", target);
}

struct FdGuard {
  int fd = -1;
  ~FdGuard() {
    if (fd >= 0) ::close(fd);
  }
  int Release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

bool WriteAll(int fd, const char* data, size_t count) {
  while (count > 0) {
    ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

// Copies the content of an open file into another, then the permission bits
// and the modification time. 0 on success, else errno.
int CopyOpenFile(int in, int out, const struct stat& st) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    if (!WriteAll(out, buf, static_cast<size_t>(n))) return errno;
  }
  if (::fchmod(out, st.st_mode & 07777) != 0) return errno;
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out, times) != 0) return errno;
  return 0;
}

// Copies source into a new file `target` (which must not exist). 0 or errno;
// a failure removes what was created.
int CopyToNewFile(const std::string& source, const std::string& target) {
  FdGuard in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return errno;
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  FdGuard out{::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (out.fd < 0) return errno;
  int err = CopyOpenFile(in.fd, out.fd, st);
  if (err == 0 && ::close(out.Release()) != 0) err = errno;
  if (err != 0) ::unlink(target.c_str());
  return err;
}

// Attributes of a directory entry, following links (a dangling link is a file).
int EntryAttributes(const std::string& native, std::string_view name, bool& symlink) {
  struct stat lst {};
  symlink = ::lstat(native.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode);
  struct stat st {};
  int attr = 0;
  if (::stat(native.c_str(), &st) != 0) st = lst;
  if (S_ISDIR(st.st_mode)) attr |= faDirectory;
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attr |= faReadOnly;
  if (!name.empty() && name[0] == '.' && name != "." && name != "..") attr |= faHidden;
  return attr;
}

// Major and minor device numbers of /proc/locks ("08:01:1234" is hex:hex:dec).
bool ProcLocksHold(const struct stat& st) {
  std::ifstream in("/proc/locks");
  if (!in) return false;
  unsigned dev_major = major(st.st_dev), dev_minor = minor(st.st_dev);
  std::string line;
  while (std::getline(in, line)) {
    // "1: POSIX  ADVISORY  WRITE 1234 08:01:5678 0 EOF"; blocked waiters are
    // marked "->" and hold nothing.
    if (line.find("->") != std::string::npos) continue;
    std::istringstream fields(line);
    std::string token;
    for (int i = 0; i < 5 && fields >> token; ++i) {
    }
    if (!(fields >> token)) continue;
    unsigned maj = 0, min = 0;
    unsigned long long ino = 0;
    if (std::sscanf(token.c_str(), "%x:%x:%llu", &maj, &min, &ino) != 3) continue;
    if (maj == dev_major && min == dev_minor && ino == static_cast<unsigned long long>(st.st_ino)) return true;
  }
  return false;
}

std::string WithoutTrailingSeparators(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

}  // namespace

// ---- Path texts ----------------------------------------------------------------

std::string ToNativePath(std::string_view path) {
  std::string s = StripLongPathPrefix(path);
  std::replace(s.begin(), s.end(), '\\', '/');
  if (HasDrive(s) && (s.size() == 2 || s[2] == '/')) s = s.size() == 2 ? std::string("/") : s.substr(2);
  return s;
}

std::string ToLongPath(std::string_view path) { return ToNativePath(path); }

bool IsDriveOrRootedPath(std::string_view p) {
  if (p.size() > 2 && p[1] == ':' && IsSep(p[2])) return true;
  if (p.size() > 1 && IsSep(p[0]) && !IsSep(p[1])) return true;
  return p.size() == 1 && IsSep(p[0]);
}

bool IsUncPath(std::string_view p) {
  size_t rest;
  if (StartsWithAsciiIgnoreCase(p, "\\\\?\\UNC\\")) {
    rest = 8;
  } else if (p.size() > 2 && IsSep(p[0]) && IsSep(p[1]) && p[2] != '?' &&
             !IsInvalidPathChar(static_cast<unsigned char>(p[2]))) {
    rest = 2;
  } else {
    return false;
  }
  for (size_t i = rest; i < p.size(); ++i)
    if (IsInvalidPathChar(static_cast<unsigned char>(p[i]))) return false;
  return true;
}

bool IsAbsolutePath(std::string_view path) { return IsDriveOrRootedPath(path) || IsUncPath(path); }

std::string NormalizePath(std::string_view path) {
  if (path.empty()) return {};
  std::string s = StripLongPathPrefix(path);
  std::string root;
  char sep;
  size_t start;
  if (HasDriveRoot(s)) {
    sep = '\\';
    root = s.substr(0, 2) + "\\";
    start = 3;
  } else if (s.size() >= 2 && IsSep(s[0]) && IsSep(s[1])) {
    // Network path: "\\server\share" is the root that ".." cannot leave.
    sep = s.find('\\') == std::string::npos ? '/' : '\\';
    auto unify = [sep](std::string t) {
      std::replace_if(t.begin(), t.end(), IsSep, sep);
      return t;
    };
    size_t server_end = s.find_first_of("\\/", 2);
    size_t share_end = server_end == std::string::npos ? server_end : s.find_first_of("\\/", server_end + 1);
    if (share_end == std::string::npos) return unify(s);
    root = unify(s.substr(0, share_end + 1));
    start = share_end + 1;
  } else if (IsSep(s[0])) {
    sep = s[0];
    root = std::string(1, sep);
    start = 1;
  } else {
    // Relative: resolved against the current folder, so native from here on.
    s = CurrentDir() + "/" + s;
    sep = '/';
    root = "/";
    start = 1;
  }
  std::vector<std::string_view> parts;
  std::string_view rest(s);
  rest.remove_prefix(std::min(start, rest.size()));
  size_t pos = 0;
  while (pos <= rest.size()) {
    size_t end = rest.find_first_of("\\/", pos);
    if (end == std::string_view::npos) end = rest.size();
    std::string_view part = rest.substr(pos, end - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = end + 1;
  }
  std::string out = root;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  if (!parts.empty() && IsSep(s.back())) out += sep;
  return out;
}

std::string CombinePath(std::string_view base, std::string_view relative, bool normalize) {
  if (base.empty() && relative.empty()) throw EArgumentException("Base and Relative path is empty");
  std::string r;
  if (base.empty()) {
    r = relative;
  } else {
    r = base;
    if (!IsSep(r.back())) r += SeparatorFor(base, relative);
    if (relative.empty()) {
      // Base with its separator.
    } else if (IsUncPath(relative) || HasLongPathPrefix(relative) || HasDriveRoot(relative) ||
               relative[0] == '/') {
      r = relative;
    } else if (relative[0] == '\\') {
      r += relative.substr(1);
    } else {
      r += relative;
    }
  }
  return normalize ? NormalizePath(r) : r;
}

bool SamePath(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() && b.empty();
  std::string na = NormalizePath(a), nb = NormalizePath(b);
  if (na.size() != nb.size()) return false;
  if (HasDrive(na) && HasDrive(nb)) {
    if (AsciiUpper(na[0]) != AsciiUpper(nb[0])) return false;
    return na.compare(1, std::string::npos, nb, 1, std::string::npos) == 0;
  }
  return na == nb;
}

std::string GetFileName(std::string_view file_name) {
  size_t d = LastDelimiter(file_name);
  return std::string(d == std::string_view::npos ? file_name : file_name.substr(d + 1));
}

std::string GetFilePath(std::string_view file_name) {
  size_t d = LastDelimiter(file_name);
  return d == std::string_view::npos ? std::string() : std::string(file_name.substr(0, d + 1));
}

std::string GetFileExt(std::string_view file_name) {
  size_t d = LastDelimiter(file_name);
  size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos || (d != std::string_view::npos && dot < d)) return {};
  return std::string(file_name.substr(dot));
}

std::string GetFileNameWithoutExt(std::string_view file_name) {
  std::string name = GetFileName(file_name);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::string GetFileDir(std::string_view file_name) {
  std::string path = GetFilePath(file_name);
  bool is_root = path.size() == 1 || (path.size() == 3 && HasDriveRoot(path));
  if (!path.empty() && IsSep(path.back()) && !is_root) path.pop_back();
  return path;
}

std::string GetParentDir(std::string_view path) { return CombinePath(path, "..", true); }

std::string DottedFileExt(std::string_view ext) {
  if (ext.empty() || ext[0] == '.') return std::string(ext);
  return "." + std::string(ext);
}

std::string UndottedFileExt(std::string_view ext) {
  if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
  return std::string(ext);
}

bool HasFileExt(std::string_view file_name, std::initializer_list<std::string_view> exts) {
  std::string own = DottedFileExt(GetFileExt(file_name));
  for (auto e : exts)
    if (SameText(own, DottedFileExt(e))) return true;
  return false;
}

bool HasFileExt(std::string_view file_name, const std::vector<std::string>& exts) {
  std::string own = DottedFileExt(GetFileExt(file_name));
  for (const auto& e : exts)
    if (SameText(own, DottedFileExt(e))) return true;
  return false;
}

std::string EnsureFileExt(std::string_view file_name, std::string_view ext) {
  if (file_name.empty()) return {};
  if (HasFileExt(file_name, {ext})) return std::string(file_name);
  return std::string(file_name) + DottedFileExt(ext);
}

std::string ReplaceFileExtension(std::string_view file_name, std::string_view ext) {
  std::string old_ext = GetFileExt(file_name);
  return std::string(file_name.substr(0, file_name.size() - old_ext.size())) + DottedFileExt(ext);
}

std::string InsertFileNameSuffix(std::string_view file_name, std::string_view suffix) {
  return GetFilePath(file_name) + GetFileNameWithoutExt(file_name) + std::string(suffix) + GetFileExt(file_name);
}

std::string ReplaceInvalidFileNameChars(std::string_view text, char32_t replacement) {
  if (replacement == 0) throw EArgumentException("aReplacementChar may not be #0");
  std::string rep;
  AppendCodePoint(rep, replacement);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    bool invalid = c < 32 || c == 127 || std::string_view("\"*/:<>?\\|").find(ch) != std::string_view::npos;
    if (invalid)
      out += rep;
    else
      out += ch;
  }
  return out;
}

std::string UniqueFileName(std::string_view folder, std::string_view name) {
  std::string combined = CombinePath(folder, name);
  auto exists = [](const std::string& p) {
    struct stat st {};
    return ::lstat(ToNativePath(p).c_str(), &st) == 0;
  };
  if (!exists(combined)) return combined;
  std::string stem = GetFileNameWithoutExt(name), ext = GetFileExt(name);
  std::string dir = GetFilePath(combined);
  for (int n = 2; n < 10000; ++n) {
    std::string candidate = dir + stem + " (" + IntToText(n) + ")" + ext;
    if (!exists(candidate)) return candidate;
  }
  return combined;
}

bool MatchesFileMask(std::string_view name, std::string_view mask) {
  if (mask == "*.*" || mask == "*") return true;
  std::u32string n, m;
  std::string fn = FoldCase(name), fm = FoldCase(mask);
  for (size_t i = 0; i < fn.size();) n += NextCodePoint(fn, i);
  for (size_t i = 0; i < fm.size();) m += NextCodePoint(fm, i);
  size_t ni = 0, mi = 0, star = std::u32string::npos, resume = 0;
  while (ni < n.size()) {
    if (mi < m.size() && (m[mi] == U'?' || m[mi] == n[ni])) {
      ++ni;
      ++mi;
    } else if (mi < m.size() && m[mi] == U'*') {
      star = mi++;
      resume = ni;
    } else if (star != std::u32string::npos) {
      mi = star + 1;
      ni = ++resume;
    } else {
      return false;
    }
  }
  while (mi < m.size() && m[mi] == U'*') ++mi;
  return mi == m.size();
}

// ---- Files and folders ---------------------------------------------------------

bool FileExistsLong(std::string_view file_name) {
  if (file_name.empty()) return false;
  struct stat st {};
  return ::stat(ToNativePath(file_name).c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileMissing(std::string_view file_name) { return !FileExistsLong(file_name); }

bool DirectoryExistsLong(std::string_view dir) {
  if (dir.empty()) return false;
  struct stat st {};
  return ::stat(ToNativePath(dir).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool DeleteFileIfExists(std::string_view file_name) {
  if (file_name.empty() || !FileExistsLong(file_name)) return false;
  if (::unlink(ToNativePath(file_name).c_str()) == 0) return true;
  int err = errno;
  if (err == 0 || err == ENOENT || err == ENOTDIR) return false;
  RaiseOSError(err, "Filename: " + std::string(file_name));
}

void CopyFileNoOverwrite(std::string_view source, std::string_view target) {
  int err = CopyToNewFile(ToNativePath(source), ToNativePath(target));
  if (err != 0) RaiseOSError(err, SourceTarget(source, target));
}

void OverwriteFile(std::string_view old_file, std::string_view new_file) {
  std::string target = ToNativePath(old_file);
  std::string detail = TwoFileDetail("Old: ", old_file, " New: ", new_file);
  FdGuard in{::open(ToNativePath(new_file).c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) RaiseLastOSError(detail);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) RaiseLastOSError(detail);
  if (S_ISDIR(st.st_mode)) RaiseOSError(EISDIR, detail);
  struct stat old_st {};
  if (::stat(target.c_str(), &old_st) == 0 && S_ISDIR(old_st.st_mode)) RaiseOSError(EISDIR, detail);
  // Written beside the target and renamed over it: readers never see a
  // half-written file, and a failure leaves the old one untouched.
  std::string dir = GetFilePath(target);
  std::string tmp = (dir.empty() ? std::string("./") : dir) + ".~kuvo-XXXXXX";
  FdGuard out{::mkostemp(tmp.data(), O_CLOEXEC)};
  if (out.fd < 0) RaiseLastOSError(detail);
  int err = CopyOpenFile(in.fd, out.fd, st);
  if (err == 0 && ::close(out.Release()) != 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) {
    ::unlink(tmp.c_str());
    RaiseOSError(err, detail);
  }
}

void CopyFileOver(std::string_view source, std::string_view target) {
  if (SamePath(source, target)) return;
  // The same file reached through a link or another spelling: copying it onto
  // itself would gain nothing and risk its content.
  std::error_code ec;
  if (std::filesystem::equivalent(ToNativePath(source), ToNativePath(target), ec) && !ec) return;
  OverwriteFile(target, source);
}

bool MoveFileOrRaise(std::string_view source, std::string_view target) {
  std::string from = ToNativePath(source), to = ToNativePath(target);
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  int err = errno;
  if (err == EINVAL || err == ENOSYS) {
    // The file system cannot refuse to replace: check first.
    struct stat st {};
    if (::lstat(to.c_str(), &st) == 0) RaiseOSError(EEXIST, SourceTarget(source, target));
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    err = errno;
  }
  struct stat src {};
  if (err == EXDEV && ::stat(from.c_str(), &src) == 0 && !S_ISDIR(src.st_mode)) {
    // Another file system: a file is copied, then the original removed.
    err = CopyToNewFile(from, to);
    if (err == 0) {
      if (::unlink(from.c_str()) == 0) return true;
      err = errno;
      ::unlink(to.c_str());
    }
  }
  RaiseOSError(err, SourceTarget(source, target));
}

bool RenameFileLong(std::string_view source, std::string_view target) { return MoveFileOrRaise(source, target); }

bool SetFileAttrLong(std::string_view file_name, int attributes) {
  std::string native = ToNativePath(file_name);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return false;
  mode_t mode = st.st_mode & 07777;
  if (attributes & faReadOnly)
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else if ((mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
    mode |= S_IWUSR;
  return ::chmod(native.c_str(), mode) == 0;
}

bool ForceDirectoriesLong(std::string_view dir) {
  if (dir.empty()) return false;
  std::string native = WithoutTrailingSeparators(ToNativePath(dir));
  std::error_code ec;
  std::filesystem::create_directories(native, ec);
  if (!ec) return true;
  int err = ec.value();
  struct stat st {};
  // The name itself taken by a file: "already exists", no error.
  if (err == 0 || err == EEXIST || (::stat(native.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))) return false;
  RaiseOSError(err, "Dir: " + std::string(dir));
}

bool ForceFileDirectory(std::string_view file_name) { return ForceDirectoriesLong(GetFilePath(file_name)); }

void DeleteFilesInDir(std::string_view dir, std::string_view mask) {
  if (dir.empty()) throw EInvalidOperation(std::string(kEmptyDirMessage));
  TFileSearch search{std::string(mask), std::string(dir)};
  while (search.Next())
    if (!search.IsDirectory()) DeleteFileIfExists(search.GetFullName());
}

void DeleteAllFilesInDir(std::string_view dir) { DeleteFilesInDir(dir, "*.*"); }

void RemoveDirectoryTree(std::string_view dir) {
  if (dir.empty()) throw EInvalidOperation(std::string(kEmptyDirMessage));
  std::string native = WithoutTrailingSeparators(ToNativePath(dir));
  struct stat lst {};
  if (::lstat(native.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
    // A link to a folder is removed itself; what it points to is not ours.
    if (::unlink(native.c_str()) != 0 && errno != ENOENT) RaiseLastOSError("Dir: " + std::string(dir));
    return;
  }
  {
    TFileSearch search{"*.*", std::string(dir)};
    while (search.Next()) {
      if (search.IsDotEntry()) continue;
      if (search.IsSymLink()) {
        if (::unlink(ToNativePath(search.GetFullName()).c_str()) != 0 && errno != ENOENT)
          RaiseLastOSError("Filename: " + search.GetFullName());
      } else if (search.IsDirectory()) {
        RemoveDirectoryTree(search.GetFullName());
      }
    }
  }
  DeleteAllFilesInDir(dir);
  if (::rmdir(native.c_str()) != 0) {
    int err = errno;
    if (err != 0 && err != ENOENT && err != ENOTDIR) RaiseOSError(err, "Dir: " + std::string(dir));
  }
}

bool TryGetFileDate(std::string_view file_name, TDateTime& date_time) {
  struct stat st {};
  if (file_name.empty() || ::stat(ToNativePath(file_name).c_str(), &st) != 0) return false;
  int64_t ms = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  date_time = TVxDateTime::UtcToLocal(UnixMsToDateTime(ms));
  return true;
}

TDateTime GetFileDate(std::string_view file_name) {
  TDateTime d = 0;
  return TryGetFileDate(file_name, d) ? d : 0;
}

int64_t GetFileSizeLong(std::string_view file_name) {
  struct stat st {};
  if (file_name.empty() || ::stat(ToNativePath(file_name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool IsFileLocked(std::string_view file_name) {
  if (file_name.empty()) return false;
  std::string native = ToNativePath(file_name);
  struct stat st {};
  if (::stat(native.c_str(), &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) return true;
  if (::faccessat(AT_FDCWD, native.c_str(), R_OK | W_OK, AT_EACCESS) != 0) return true;
  return ProcLocksHold(st);
}

bool CanCreateFile(std::string_view file_name) {
  if (file_name.empty()) return false;
  std::string native = ToNativePath(file_name);
  int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(native.c_str());
  return true;
}

bool HasReadOnlyAttr(std::string_view file_name) {
  struct stat st {};
  if (file_name.empty() || ::stat(ToNativePath(file_name).c_str(), &st) != 0) return false;
  return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

bool IsDirectoryReadOnly(std::string_view dir) {
  std::string native = ToNativePath(dir);
  if (native.empty()) native = ".";
  if (native.back() != '/') native += '/';
  std::string probe = native + "XXXXXX.tmp";
  int fd = ::mkostemps(probe.data(), 4, O_CLOEXEC);
  if (fd < 0) return true;
  ::close(fd);
  ::unlink(probe.c_str());
  return false;
}

bool IsFileReadOnly(std::string_view file_name) {
  std::string dir = GetFileDir(file_name);
  if (IsDirectoryReadOnly(dir)) return true;
  TFileSearch search{GetFileName(file_name), dir.empty() ? std::string(".") : dir};
  while (search.Next())
    if (search.IsReadOnly()) return true;
  return false;
}

TDriveType GetDriveTypeOf(std::string_view root) {
  if (root.size() != 3) throw EInvalidOperation("Invalid Drive: \"" + std::string(root) + "\"");
  struct stat st {};
  if (::stat(ToNativePath(root).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dtFixed;
  return dtNoRootDir;
}

std::vector<std::string> GetLogicalDrivesOfTypes(TDriveTypes types) {
  if (types == 0 || (types & DriveTypeBit(dtFixed)) != 0) return {"/"};
  return {};
}

std::vector<std::string> GetFixedDrives() { return GetLogicalDrivesOfTypes(DriveTypeBit(dtFixed)); }

// ---- Folder search -------------------------------------------------------------

TFileSearch::TFileSearch(std::string mask, std::string folder) : mask_(std::move(mask)), folder_(std::move(folder)) {}

const TFileSearch::Entry* TFileSearch::Current() {
  if (!active_) Next();
  if (!active_ || index_ == 0 || index_ > entries_.size()) return nullptr;
  return &entries_[index_ - 1];
}

bool TFileSearch::Next() {
  if (!active_) {
    entries_.clear();
    index_ = 0;
    std::string native = ToNativePath(folder_.empty() ? std::string_view(".") : std::string_view(folder_));
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(native.c_str()), ::closedir);
    if (!dir) return false;
    if (native.back() != '/') native += '/';
    while (struct dirent* e = ::readdir(dir.get())) {
      std::string name = e->d_name;
      if (!MatchesFileMask(name, mask_)) continue;
      Entry entry;
      entry.name = name;
      entry.attributes = EntryAttributes(native + name, name, entry.symlink);
      if ((entry.attributes & (faHidden | faSysFile | faDirectory) & ~attributes_) != 0) continue;
      entries_.push_back(std::move(entry));
    }
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    active_ = true;
  }
  if (index_ < entries_.size()) {
    ++index_;
    return true;
  }
  index_ = entries_.size() + 1;
  return false;
}

std::string TFileSearch::GetName() {
  const Entry* e = Current();
  return e ? e->name : std::string();
}

std::string TFileSearch::GetFullName() {
  const Entry* e = Current();
  return e ? CombinePath(folder_, e->name) : std::string();
}

bool TFileSearch::IsDirectory() {
  const Entry* e = Current();
  return e && (e->attributes & faDirectory) != 0;
}

bool TFileSearch::IsReadOnly() {
  const Entry* e = Current();
  return e && (e->attributes & faReadOnly) != 0;
}

bool TFileSearch::IsSymLink() {
  const Entry* e = Current();
  return e && e->symlink;
}

bool TFileSearch::IsDotEntry() {
  const Entry* e = Current();
  return e && (e->attributes & faDirectory) != 0 && (e->name == "." || e->name == "..");
}

void TFileSearch::Close() { active_ = false; }

void TFileSearch::Reset() {
  Close();
  entries_.clear();
  index_ = 0;
}

void TFileSearch::SetAttributes(int attributes) {
  Reset();
  attributes_ = attributes;
}

std::vector<std::string> FindFiles(std::string_view mask, std::string_view folder, bool recursive) {
  std::vector<std::string> result;
  if (recursive) {
    TFileSearch dirs{"*.*", std::string(folder)};
    dirs.SetAttributes(faDirectory);
    while (dirs.Next()) {
      if (dirs.IsDotEntry() || !dirs.IsDirectory() || dirs.IsSymLink()) continue;
      auto sub = FindFiles(mask, dirs.GetFullName(), true);
      result.insert(result.end(), std::make_move_iterator(sub.begin()), std::make_move_iterator(sub.end()));
    }
  }
  TFileSearch files{std::string(mask), std::string(folder)};
  while (files.Next())
    if (!files.IsDirectory()) result.push_back(files.GetFullName());
  return result;
}

TUNCFileStream::TUNCFileStream(std::string_view file_name, uint16_t mode)
    : TFileStream(ToNativePath(file_name), mode) {}

}  // namespace kuvo
