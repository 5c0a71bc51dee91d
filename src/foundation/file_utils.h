// File-name texts and file-system operations (module Vx.IO.FileUtils).
//
// Path texts come in two styles and every helper here takes both:
//  - Windows-style texts as stored in models and settings: "\" separates
//    folders, "C:" is a drive, "\\server\share\rest" a network (UNC) path,
//    "\\?\" and "\\?\UNC\" are long-path prefixes;
//  - native Linux paths ("/home/anna/db/a.db").
// In the text helpers both "\" and "/" separate folders; ":" counts as a
// delimiter only in a leading drive "X:" (a Linux file name may hold ":").
// A separator the helpers add follows the style of the text it is added to.
//
// Only `ToNativePath` turns a path text into the name handed to the file
// system; every operation below that touches the file system goes through it:
//  1. the prefixes "\\?\UNC\" (becomes "\\"), "\\?\" and "\\.\" are removed;
//  2. every "\" becomes "/";
//  3. a leading drive "X:" followed by a separator or standing alone is
//     dropped, so the drive's root is the root "/": ‘C:\data\a.db’ is
//     "/data/a.db". Linux has one tree; the drive letter has no counterpart,
//     and dropping it keeps an absolute path absolute (a kept "C:" would make
//     it relative to the current folder). "C:x" (drive-relative) is left as is.
//  4. nothing else changes: ‘\\server\share\x’ becomes "//server/share/x",
//     which Linux resolves from the root (mount shares there to reach them).
// `ToLongPath` is the same mapping (Linux has no path-length prefix).
//
// Failing system calls raise `EOSError` with errno and a detail text naming
// the file or folder (the caller's text, as given). Tests of existence, locks
// and access answer false (or -1, 0) instead of raising.
//
// No state; every function may be called from any thread. A `TFileSearch`
// belongs to one thread.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/date_time.h"

namespace kuvo {

// ---- File attributes and drive types -----------------------------------------

// Attribute bits as the callers pass them. On Linux: read-only means no write
// permission bit is set; hidden means the name starts with '.'; system and
// archive are never reported.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faNormal = 0x80;
constexpr int faAnyFile = 0x1FF;

// Drive types; a set of them is a byte whose bit n stands for type n.
enum TDriveType : uint8_t {
  dtUnknown = 0,
  dtNoRootDir = 1,
  dtRemovable = 2,
  dtFixed = 3,
  dtRemote = 4,
  dtCDRom = 5,
  dtRamDisk = 6,
};
using TDriveTypes = uint8_t;
constexpr TDriveTypes DriveTypeBit(TDriveType t) { return static_cast<TDriveTypes>(1u << t); }

// ---- Path texts (no file-system access unless said) --------------------------

// The full path: relative texts are resolved against the current folder (the
// result is then native), "." and ".." are resolved, the long-path prefixes
// are removed ("\\?\UNC\" becomes "\\"), separators are unified to the
// text's style. A trailing separator is kept. Empty stays empty.
std::string NormalizePath(std::string_view path);
// Base + Relative with one separator between. An absolute Relative (drive,
// UNC, long-path prefix, or native "/...") replaces Base; a Relative starting
// with a single "\" is appended without it. Both empty raises
// EArgumentException "Base and Relative path is empty".
std::string CombinePath(std::string_view base, std::string_view relative, bool normalize = false);
// `NormalizePath` of both are equal. Linux file names are case-sensitive, so
// only a leading drive letter is compared without regard to case.
bool SamePath(std::string_view a, std::string_view b);
bool IsDriveOrRootedPath(std::string_view path);
bool IsUncPath(std::string_view path);
bool IsAbsolutePath(std::string_view path);

std::string ToNativePath(std::string_view path);
std::string ToLongPath(std::string_view path);

// The extension with its dot ("" when none): the text from the last "."
// after the last delimiter.
std::string GetFileExt(std::string_view file_name);
std::string GetFileName(std::string_view file_name);
std::string GetFileNameWithoutExt(std::string_view file_name);
// Up to and including the last delimiter ("" when none).
std::string GetFilePath(std::string_view file_name);
// GetFilePath without its trailing separator; a root ("C:\", "\", "/") keeps it.
std::string GetFileDir(std::string_view file_name);
std::string GetParentDir(std::string_view path);
std::string DottedFileExt(std::string_view ext);
std::string UndottedFileExt(std::string_view ext);
// The file's extension equals one of `exts` (with or without dot), ignoring case.
bool HasFileExt(std::string_view file_name, std::initializer_list<std::string_view> exts);
bool HasFileExt(std::string_view file_name, const std::vector<std::string>& exts);
std::string EnsureFileExt(std::string_view file_name, std::string_view ext);
// Replaces the extension (appends when there is none, removes when `ext` is empty).
std::string ReplaceFileExtension(std::string_view file_name, std::string_view ext);
// ‘C:\d\help.pdf’ with ‘.DE’ gives ‘C:\d\help.DE.pdf’.
std::string InsertFileNameSuffix(std::string_view file_name, std::string_view suffix);
// Every character that may not stand in a file name (codes 0..31 and 127,
// '"', '*', '/', ':', '<', '>', '?', '\', '|') becomes `replacement`; a
// replacement of code 0 raises EArgumentException "aReplacementChar may not be #0".
std::string ReplaceInvalidFileNameChars(std::string_view text, char32_t replacement);
// CombinePath(folder, name) when nothing of that name exists; else a free name
// in the same folder ("name (2).ext", "name (3).ext", ...).
std::string UniqueFileName(std::string_view folder, std::string_view name);
// Windows wildcard match ('*', '?'), ignoring case; "*.*" matches every name.
bool MatchesFileMask(std::string_view name, std::string_view mask);

// ---- Files and folders ---------------------------------------------------------

// A file (anything but a folder) of that name exists; links are followed.
bool FileExistsLong(std::string_view file_name);
bool FileMissing(std::string_view file_name);
bool DirectoryExistsLong(std::string_view dir);
// False for an empty name or a missing file; true when deleted. Raises
// EOSError "Filename: %s" for any other failure.
bool DeleteFileIfExists(std::string_view file_name);
// Copies content, permissions and modification time; fails when the target
// exists. A failed copy leaves no target behind. EOSError "Source: %s Target: %s".
void CopyFileNoOverwrite(std::string_view source, std::string_view target);
// Replaces OldFile by a copy of NewFile. The copy is written beside OldFile
// and renamed over it, so a failure leaves OldFile as it was.
// EOSError "Old: %s New: %s".
void OverwriteFile(std::string_view old_file, std::string_view new_file);
// OverwriteFile(target, source) unless both name the same file (same text
// after normalising, or the same file reached through links): then nothing.
void CopyFileOver(std::string_view source, std::string_view target);
// Moves or renames without replacing an existing target (files also across
// file systems). True on success; EOSError "Source: %s Target: %s".
bool MoveFileOrRaise(std::string_view source, std::string_view target);
bool RenameFileLong(std::string_view source, std::string_view target);
// Sets faReadOnly (clears every write permission bit) or clears it (gives
// the owner write permission); other bits have no counterpart. False on failure.
bool SetFileAttrLong(std::string_view file_name, int attributes);
// Creates the folder and its missing parents; true when it exists afterwards.
// False when a file stands in the way; EOSError "Dir: " + dir otherwise.
bool ForceDirectoriesLong(std::string_view dir);
bool ForceFileDirectory(std::string_view file_name);
// Deletes every file (not folder) of `dir` matching `mask`. An empty dir raises
// EInvalidOperation "Directory must point to a location and may not be empty".
void DeleteFilesInDir(std::string_view dir, std::string_view mask);
void DeleteAllFilesInDir(std::string_view dir);
// Removes the folder with everything in it, hidden entries included. Links
// are removed, never followed (a link given as `dir` is removed itself).
// Empty dir: EInvalidOperation as DeleteFilesInDir; EOSError "Dir: " + dir.
void RemoveDirectoryTree(std::string_view dir);
// The last-write time in local time; false when missing or unreadable.
bool TryGetFileDate(std::string_view file_name, TDateTime& date_time);
TDateTime GetFileDate(std::string_view file_name);  // 0 on failure
// Size in bytes; -1 when the file is missing or is a folder.
int64_t GetFileSizeLong(std::string_view file_name);
// False for a missing file; true when the file cannot be opened for reading
// and writing, or some process holds a lock on it (flock or POSIX lock). The
// file is not opened, so POSIX locks this process holds on it stay intact.
bool IsFileLocked(std::string_view file_name);
// A new file of that name can be created (it is created and deleted again).
bool CanCreateFile(std::string_view file_name);
bool HasReadOnlyAttr(std::string_view file_name);
// True when no probe file can be created in the folder (missing folders too).
bool IsDirectoryReadOnly(std::string_view dir);
// The file's folder is not writable, or a matching file has the read-only attribute.
bool IsFileReadOnly(std::string_view file_name);
// A root text of exactly three characters ("C:\", "/x/"): dtFixed when it
// maps to an existing folder, else dtNoRootDir. Any other length raises
// EInvalidOperation "Invalid Drive: "%s"".
TDriveType GetDriveTypeOf(std::string_view root);
// Linux has one tree: the root "/" (a fixed drive) when `types` is empty or
// holds dtFixed; else nothing.
std::vector<std::string> GetLogicalDrivesOfTypes(TDriveTypes types);
std::vector<std::string> GetFixedDrives();

// ---- Folder search -------------------------------------------------------------

// Walks the entries of one folder whose names match a mask, sorted by name
// (bytes), "." and ".." included. The attribute filter leaves out entries
// carrying any of hidden, system or directory that the filter lacks: faAnyFile
// returns every entry, faDirectory plain files and folders but no hidden ones.
class TFileSearch {
 public:
  TFileSearch(std::string mask, std::string folder);
  TFileSearch(const TFileSearch&) = delete;
  TFileSearch& operator=(const TFileSearch&) = delete;
  ~TFileSearch() = default;

  // Starts the search on first call, else moves on; true when an entry was found.
  bool Next();
  // CombinePath(Folder, entry name); starts the search when not active; "" when
  // nothing was found.
  std::string GetFullName();
  std::string GetName();
  bool IsDirectory();
  bool IsReadOnly();
  bool IsSymLink();
  bool IsDotEntry();
  void Close();
  void Reset();
  void SetAttributes(int attributes);

  const std::string& Mask() const { return mask_; }
  const std::string& Folder() const { return folder_; }
  bool Active() const { return active_; }
  int Attributes() const { return attributes_; }

 private:
  struct Entry {
    std::string name;
    int attributes = 0;
    bool symlink = false;
  };
  const Entry* Current();

  std::string mask_;
  std::string folder_;
  bool active_ = false;
  int attributes_ = faAnyFile;
  std::vector<Entry> entries_;
  size_t index_ = 0;  // one past the current entry; 0 before the first
};

// Full names of the files (never folders) matching `mask` in `folder`; with
// `recursive` those of the sub-folders (not hidden ones, links to folders not
// followed) come first, depth first, each folder's own files after them.
std::vector<std::string> FindFiles(std::string_view mask, std::string_view folder, bool recursive);

// A file stream on a stored path text: opens `ToNativePath` of the name.
class TUNCFileStream : public TFileStream {
 public:
  TUNCFileStream(std::string_view file_name, uint16_t mode);
};

}  // namespace kuvo
