// Zip archives, on libzip. This is the only place that includes the zip
// library's header; the rest of the system reaches zip archives through
// these classes.
//
// What it promises
//   - An `Archive` is one zip file opened for reading and changing. Changes
//     (added or replaced entries) are collected and written only by `Commit`,
//     which writes the whole archive to a temporary file beside the target and
//     renames it over the target: a failure at any point leaves the file on
//     disk exactly as it was. An archive destroyed without `Commit` discards
//     its changes.
//   - Zip64 is used automatically when an archive or entry needs it. Entry
//     names are UTF-8 and stored with the zip format's UTF-8 flag when they
//     hold anything beyond ASCII. Archives whose central directory is
//     inconsistent are still opened (what can be read is read).
//   - Entries are written deflated at the given level (6 is the normal
//     level) and, when asked, encrypted per entry with the traditional PKWARE
//     method or WinZip AES-256. Reading takes either method.
//   - Passwords are used only for the call they are passed to; none is kept
//     beyond an entry's pending encryption, and no message of `Error` ever
//     holds a password or entry data.
//   - `ExtractEntryToFolder` refuses every entry name that could leave the
//     target folder (`IsSafeEntryName`) before it touches the disk, and writes
//     each file through a temporary sibling that is renamed into place only
//     when complete. Sizes are bounded on the bytes the data really inflates
//     to, as they come: the sizes an archive states are not trusted.
//
// Who owns what
//   - `Archive::Open` returns the only owner of the open archive. Bytes given
//     to `AddBytes` are copied. A file given to `AddFile` is read at `Commit`,
//     so it must stay in place until then.
//   - `Entries()` and `ReadEntry` return copies.
//
// Threads
//   - An `Archive` is used by one thread at a time; different archives may
//     be used on different threads. The free functions may be called from any
//     thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo::zip {

// What went wrong, for callers that react to a kind of failure.
enum class ErrorKind {
  Other,
  NotAnArchive,   // the file exists but is no zip archive
  NoSuchEntry,    // no entry of that name or index
  NoPassword,     // the entry is encrypted and no password was given
  WrongPassword,  // the password does not fit the entry (or its data is damaged)
  UnsafeName,     // the entry name would leave the extraction folder
  Closed,         // the archive was committed already
  TooLarge,       // the entry holds more than the caller takes in one piece
  Io,             // reading or writing a file failed
};

// A failure of the zip layer: a message naming the archive or entry and the
// library's (or system's) text for the cause.
class Error : public std::runtime_error {
 public:
  Error(ErrorKind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  ErrorKind Kind() const noexcept { return kind_; }

 private:
  ErrorKind kind_;
};

enum class Encryption { None, TraditionalPkware, Aes256 };

struct AddOptions {
  // 0 stores without compression; 1..9 deflate levels, 6 the normal one.
  int compression_level = 6;
  Encryption encryption = Encryption::None;
  // Used when `encryption` is not None; must then not be empty.
  std::string password;
};

struct EntryInfo {
  uint64_t index = 0;
  // The stored name as UTF-8 (names written without the UTF-8 flag are read
  // as code page 437, as the zip format defines).
  std::string name;
  uint64_t size = 0;             // uncompressed bytes
  uint64_t compressed_size = 0;  // stored bytes
  bool encrypted = false;
  bool is_directory = false;  // IsDirectoryName(name)
  int64_t modified = 0;       // seconds since 1970-01-01 UTC
};

class Archive {
 public:
  // Opens the zip file at `path` (a native path). With `create` a missing
  // file starts a new, empty archive that is written at the first `Commit`
  // with entries. A file that is no zip archive raises Error NotAnArchive;
  // a missing file without `create` and unreadable files raise Error Io.
  static std::unique_ptr<Archive> Open(const std::string& path, bool create);

  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  // Discards changes not yet committed.
  ~Archive();

  const std::string& Path() const { return path_; }
  bool IsOpen() const { return handle_ != nullptr; }

  // Every entry, pending additions included, in index order.
  std::vector<EntryInfo> Entries();
  // The index of the entry with exactly this name; nullopt when there is none.
  std::optional<uint64_t> Find(std::string_view name);

  // Adds an entry, replacing an entry of the same name.
  void AddBytes(std::string_view name, std::string_view bytes, const AddOptions& options);
  // Adds the content of the file at `file_path` (native path) as an entry,
  // replacing an entry of the same name. The file is read at Commit.
  void AddFile(std::string_view name, const std::string& file_path, const AddOptions& options);

  // The whole content of an entry, which must not be larger than
  // `max_size` bytes: a larger one (by its stated size, or by what it really
  // inflates to) raises Error TooLarge without more than `max_size` bytes
  // ever being held. An empty password reads without one. Entries added
  // since the last Commit cannot be read yet (Error Other).
  std::string ReadEntry(uint64_t index, std::string_view password, uint64_t max_size);
  // The content in pieces of at most 64 KiB, handed to `sink` in order; only
  // one piece is held at a time.
  void ReadEntry(uint64_t index, std::string_view password,
                 const std::function<void(const char* data, size_t size)>& sink);
  // Writes the entry below `folder` (native path) under its name, creating
  // the sub-folders it names; a directory entry only creates its folder. An
  // existing file of that name is replaced. Raises Error UnsafeName, without
  // writing anything, when `IsSafeEntryName` refuses the name, and Error
  // TooLarge when the entry states, or really inflates to, more than
  // `max_size` bytes: then no file is left (the partial one is deleted, a
  // file of that name stays as it was). Returns the path written.
  std::string ExtractEntryToFolder(uint64_t index, const std::string& folder, std::string_view password,
                                   uint64_t max_size = UINT64_MAX);

  // Writes all changes (nothing when there are none) and closes the archive.
  // Closed also when writing fails; later calls raise Error Closed.
  void Commit();

 private:
  Archive(void* handle, std::string path) : handle_(handle), path_(std::move(path)) {}
  void* Handle();
  // Compression and encryption of a just-added entry.
  void ApplyOptions(uint64_t index, std::string_view name, const AddOptions& options);

  void* handle_;  // zip_t*, nullptr after Commit
  std::string path_;
};

// The file exists and is a zip archive the library can open.
bool IsValidArchive(const std::string& path);

// Whether an entry name names a folder rather than a file: it ends with a
// separator ('/' or '\', which extraction takes as '/').
bool IsDirectoryName(std::string_view name);

// Whether an entry name stays inside the folder it is extracted to: not
// empty, not absolute ("/x", "\x"), no drive ("C:x", "C:\x"), no ".."
// among its parts ('/' and '\' both separate).
bool IsSafeEntryName(std::string_view name);

}  // namespace kuvo::zip
