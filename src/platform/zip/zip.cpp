#include "platform/zip/zip.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kuvo::zip {

namespace {

zip_t* Za(void* handle) { return static_cast<zip_t*>(handle); }

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string CodeText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

ErrorKind KindOf(int code, bool encrypted_entry) {
  switch (code) {
    case ZIP_ER_NOZIP:
    case ZIP_ER_INCONS:
      return ErrorKind::NotAnArchive;
    case ZIP_ER_NOENT:
    case ZIP_ER_DELETED:
      return ErrorKind::NoSuchEntry;
    case ZIP_ER_NOPASSWD:
      return ErrorKind::NoPassword;
    case ZIP_ER_WRONGPASSWD:
      return ErrorKind::WrongPassword;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
    case ZIP_ER_COMPRESSED_DATA:
      // A traditional PKWARE password passes its one-byte check by chance in
      // one case of 256; the data then fails to inflate or to match its CRC.
      return encrypted_entry ? ErrorKind::WrongPassword : ErrorKind::Other;
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_WRITE:
    case ZIP_ER_SEEK:
    case ZIP_ER_RENAME:
    case ZIP_ER_TMPOPEN:
    case ZIP_ER_CLOSE:
    case ZIP_ER_REMOVE:
      return ErrorKind::Io;
    default:
      return ErrorKind::Other;
  }
}

[[noreturn]] void RaiseArchiveError(zip_t* za, const std::string& what, bool encrypted_entry = false) {
  zip_error_t* error = zip_get_error(za);
  int code = zip_error_code_zip(error);
  std::string text = zip_error_strerror(error);
  throw Error(KindOf(code, encrypted_entry), what + ": " + text);
}

[[noreturn]] void RaiseErrno(const std::string& what, int error_number) {
  throw Error(ErrorKind::Io, what + ": " + std::strerror(error_number));
}

zip_uint16_t MethodOf(Encryption encryption) {
  switch (encryption) {
    case Encryption::TraditionalPkware:
      return ZIP_EM_TRAD_PKWARE;
    case Encryption::Aes256:
      return ZIP_EM_AES_256;
    case Encryption::None:
      break;
  }
  return ZIP_EM_NONE;
}

std::string Slashed(std::string_view name) {
  std::string result(name);
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
  return result;
}

// A name for a file beside `target` that no other extraction uses.
std::string PartFileName(const std::string& target) {
  static std::atomic<uint64_t> counter{0};
  return target + ".part" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
}

Error TooLargeError(std::string_view name, const std::string& archive, uint64_t max_size) {
  return Error(ErrorKind::TooLarge, "Entry " + Quoted(name) + " in zip archive " + Quoted(archive) +
                                        " is larger than " + std::to_string(max_size) + " bytes");
}

void WriteAll(int fd, const char* data, size_t size, const std::string& target) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseErrno("Cannot write " + Quoted(target), errno);
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

}  // namespace

// ---- Archive -------------------------------------------------------------------

std::unique_ptr<Archive> Archive::Open(const std::string& path, bool create) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), create ? ZIP_CREATE : 0, &code);
  if (za == nullptr) {
    ErrorKind kind = KindOf(code, false);
    if (kind == ErrorKind::NoSuchEntry) kind = ErrorKind::Io;  // the archive file itself is missing
    throw Error(kind, "Cannot open zip archive " + Quoted(path) + ": " + CodeText(code));
  }
  return std::unique_ptr<Archive>(new Archive(za, path));
}

Archive::~Archive() {
  if (handle_ != nullptr) zip_discard(Za(handle_));
}

void* Archive::Handle() {
  if (handle_ == nullptr) throw Error(ErrorKind::Closed, "Zip archive " + Quoted(path_) + " is closed");
  return handle_;
}

std::vector<EntryInfo> Archive::Entries() {
  zip_t* za = Za(Handle());
  zip_int64_t count = zip_get_num_entries(za, 0);
  std::vector<EntryInfo> entries;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0) continue;  // deleted entry
    EntryInfo info;
    info.index = static_cast<uint64_t>(i);
    if ((st.valid & ZIP_STAT_NAME) != 0) info.name = st.name;
    if ((st.valid & ZIP_STAT_SIZE) != 0) info.size = st.size;
    if ((st.valid & ZIP_STAT_COMP_SIZE) != 0) info.compressed_size = st.comp_size;
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0) info.encrypted = st.encryption_method != ZIP_EM_NONE;
    if ((st.valid & ZIP_STAT_MTIME) != 0) info.modified = static_cast<int64_t>(st.mtime);
    info.is_directory = IsDirectoryName(info.name);
    entries.push_back(std::move(info));
  }
  return entries;
}

std::optional<uint64_t> Archive::Find(std::string_view name) {
  zip_t* za = Za(Handle());
  zip_int64_t index = zip_name_locate(za, std::string(name).c_str(), 0);
  if (index < 0) return std::nullopt;
  return static_cast<uint64_t>(index);
}

void Archive::AddBytes(std::string_view name, std::string_view bytes, const AddOptions& options) {
  zip_t* za = Za(Handle());
  // The source frees the copy when it is done with it (at Commit or discard).
  void* copy = nullptr;
  if (!bytes.empty()) {
    copy = std::malloc(bytes.size());
    if (copy == nullptr) throw std::bad_alloc();
    std::memcpy(copy, bytes.data(), bytes.size());
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_buffer_create(copy, bytes.size(), 1, &error);
  if (source == nullptr) {
    std::free(copy);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw Error(ErrorKind::Other, "Cannot add entry " + Quoted(name) + ": " + text);
  }
  zip_error_fini(&error);
  zip_int64_t index = zip_file_add(za, std::string(name).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    RaiseArchiveError(za, "Cannot add entry " + Quoted(name));
  }
  // A plain file (rw-r--r--) with the DOS archive bit, as Windows tools expect.
  zip_file_set_external_attributes(za, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                   (0100644u << 16) | 0x20u);
  ApplyOptions(static_cast<uint64_t>(index), name, options);
}

void Archive::AddFile(std::string_view name, const std::string& file_path, const AddOptions& options) {
  zip_t* za = Za(Handle());
  struct stat st {};
  if (::stat(file_path.c_str(), &st) != 0) RaiseErrno("Cannot add file " + Quoted(file_path), errno);
  if (S_ISDIR(st.st_mode)) RaiseErrno("Cannot add file " + Quoted(file_path), EISDIR);
  zip_source_t* source = zip_source_file(za, file_path.c_str(), 0, -1);
  if (source == nullptr) RaiseArchiveError(za, "Cannot add file " + Quoted(file_path));
  zip_int64_t index = zip_file_add(za, std::string(name).c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    RaiseArchiveError(za, "Cannot add entry " + Quoted(name));
  }
  ApplyOptions(static_cast<uint64_t>(index), name, options);
}

void Archive::ApplyOptions(uint64_t index, std::string_view name, const AddOptions& options) {
  zip_t* za = Za(Handle());
  // A failure takes the new entry back, so that nothing is ever stored with
  // less protection than asked for.
  auto fail = [za, index](ErrorKind kind, const std::string& message) {
    if (static_cast<zip_int64_t>(index) < zip_get_num_entries(za, ZIP_FL_UNCHANGED)) {
      zip_unchange(za, index);
    } else {
      zip_delete(za, index);
    }
    throw Error(kind, message);
  };
  auto fail_with_library_text = [&](const std::string& what) {
    zip_error_t* error = zip_get_error(za);
    fail(KindOf(zip_error_code_zip(error), false), what + ": " + zip_error_strerror(error));
  };
  int level = options.compression_level;
  if (level < 0 || level > 9) level = 6;
  if (zip_set_file_compression(za, index, level == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                               static_cast<zip_uint32_t>(level)) != 0) {
    fail_with_library_text("Cannot set the compression of entry " + Quoted(name));
  }
  if (options.encryption == Encryption::None) return;
  if (options.password.empty()) fail(ErrorKind::NoPassword, "Cannot encrypt entry " + Quoted(name) + ": no password given");
  if (zip_file_set_encryption(za, index, MethodOf(options.encryption), options.password.c_str()) != 0) {
    fail_with_library_text("Cannot encrypt entry " + Quoted(name));
  }
}

void Archive::ReadEntry(uint64_t index, std::string_view password,
                        const std::function<void(const char* data, size_t size)>& sink) {
  zip_t* za = Za(Handle());
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0) {
    throw Error(ErrorKind::NoSuchEntry, "No entry " + std::to_string(index) + " in zip archive " + Quoted(path_));
  }
  std::string name = (st.valid & ZIP_STAT_NAME) != 0 ? st.name : std::to_string(index);
  bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
  std::string pw(password);
  zip_file_t* file = zip_fopen_index_encrypted(za, index, 0, pw.empty() ? nullptr : pw.c_str());
  if (file == nullptr) RaiseArchiveError(za, "Cannot read entry " + Quoted(name), encrypted);
  char buffer[64 * 1024];
  for (;;) {
    zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
    if (n < 0) {
      zip_error_t* error = zip_file_get_error(file);
      int code = zip_error_code_zip(error);
      std::string text = zip_error_strerror(error);
      zip_fclose(file);
      throw Error(KindOf(code, encrypted), "Cannot read entry " + Quoted(name) + ": " + text);
    }
    if (n == 0) break;
    try {
      sink(buffer, static_cast<size_t>(n));
    } catch (...) {
      zip_fclose(file);
      throw;
    }
  }
  int code = zip_fclose(file);
  if (code != 0) throw Error(KindOf(code, encrypted), "Cannot read entry " + Quoted(name) + ": " + CodeText(code));
}

std::string Archive::ReadEntry(uint64_t index, std::string_view password, uint64_t max_size) {
  zip_t* za = Za(Handle());
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0) {
    throw Error(ErrorKind::NoSuchEntry, "No entry " + std::to_string(index) + " in zip archive " + Quoted(path_));
  }
  const std::string name = (st.valid & ZIP_STAT_NAME) != 0 ? st.name : std::to_string(index);
  // The stated size may lie; what the data inflates to is checked as well.
  if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size > max_size) throw TooLargeError(name, path_, max_size);
  std::string bytes;
  ReadEntry(index, password, [&](const char* data, size_t size) {
    if (size > max_size - bytes.size()) throw TooLargeError(name, path_, max_size);
    bytes.append(data, size);
  });
  return bytes;
}

std::string Archive::ExtractEntryToFolder(uint64_t index, const std::string& folder, std::string_view password,
                                          uint64_t max_size) {
  zip_t* za = Za(Handle());
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(za, index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0) {
    throw Error(ErrorKind::NoSuchEntry, "No entry " + std::to_string(index) + " in zip archive " + Quoted(path_));
  }
  std::string name = st.name;
  if (!IsSafeEntryName(name)) {
    throw Error(ErrorKind::UnsafeName, "Entry name " + Quoted(name) + " would leave the folder " + Quoted(folder));
  }
  std::string relative = Slashed(name);
  std::string target = folder.empty() || folder.back() == '/' ? folder + relative : folder + "/" + relative;
  bool is_directory = IsDirectoryName(name);
  if (is_directory) target.pop_back();
  // A stated size beyond the bound is refused at once; one that lies is
  // caught below, as the data inflates.
  if (!is_directory && (st.valid & ZIP_STAT_SIZE) != 0 && st.size > max_size) {
    throw TooLargeError(name, path_, max_size);
  }

  std::error_code ec;
  std::filesystem::path dir = is_directory ? std::filesystem::path(target) : std::filesystem::path(target).parent_path();
  if (!dir.empty()) {
    std::filesystem::create_directories(dir, ec);
    if (ec) RaiseErrno("Cannot create folder " + Quoted(dir.string()), ec.value());
  }
  if (is_directory) return target;

  std::string part = PartFileName(target);
  int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) RaiseErrno("Cannot create " + Quoted(target), errno);
  try {
    uint64_t written = 0;
    ReadEntry(index, password, [&](const char* data, size_t size) {
      if (size > max_size - written) throw TooLargeError(name, path_, max_size);
      WriteAll(fd, data, size, target);
      written += size;
    });
    if (::close(fd) != 0) {
      fd = -1;
      RaiseErrno("Cannot write " + Quoted(target), errno);
    }
    fd = -1;
    if (::rename(part.c_str(), target.c_str()) != 0) RaiseErrno("Cannot create " + Quoted(target), errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(part.c_str());
    throw;
  }
  return target;
}

void Archive::Commit() {
  zip_t* za = Za(Handle());
  if (zip_close(za) == 0) {
    handle_ = nullptr;
    return;
  }
  zip_error_t* error = zip_get_error(za);
  int code = zip_error_code_zip(error);
  std::string text = zip_error_strerror(error);
  zip_discard(za);
  handle_ = nullptr;
  throw Error(KindOf(code, false), "Cannot write zip archive " + Quoted(path_) + ": " + text);
}

// ---- Free functions ------------------------------------------------------------

bool IsValidArchive(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (za == nullptr) return false;
  zip_discard(za);
  return true;
}

bool IsDirectoryName(std::string_view name) { return !name.empty() && (name.back() == '/' || name.back() == '\\'); }

bool IsSafeEntryName(std::string_view name) {
  std::string text = Slashed(name);
  if (text.empty() || text.front() == '/') return false;
  if (text.size() >= 2 && text[1] == ':' &&
      ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))) {
    return false;
  }
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    if (text.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace kuvo::zip
