// The program's small system services: the folders it keeps its data in, the
// named locks that announce that it runs, the Windows version kind, process
// figures for the memory display, and the file-access test. Command-line
// switches are in command_line.h.
//
// Folders follow the XDG base-directory rules; they are native paths with
// '/'. The data folders (kinds 1 to 4) are derived from the company name and
// the configuration root of the program's version information
// (module_info.h): with this program's record "quorvane" and
// "Kuvo Stoneframe engine".
//
// | kind              | folder                                                        |
// |-------------------|---------------------------------------------------------------|
// | sfProgram         | the executable's folder, with a trailing '/'                  |
// | sfUserData        | $XDG_CONFIG_HOME (~/.config) + "/" + GetCompanyConfigPath()    |
// | sfAllUsersData    | first of $XDG_CONFIG_DIRS (/etc/xdg) + "/" + company path      |
// | sfDocumentsData   | the XDG documents folder (~/Documents) + "/Kuvo"               |
// | sfTempData        | GetTempPathStr() + "<company>-<uid>/<config root>"             |
// | sfDesktop ...     | XDG user folders; sfAppData = $XDG_CONFIG_HOME, sfLocalAppData |
// |                   | = $XDG_DATA_HOME (~/.local/share), sfCommonAppData = the first |
// |                   | of $XDG_CONFIG_DIRS, sfCommonDocuments = XDG public folder     |
// | sfTemp            | GetTempPathStr() ($TMPDIR or /tmp, trailing '/')               |
// | sfProgramFiles... | "/opt"; the common-files kinds "/usr/share"                    |
// | sfWindows, sfSystem... | "" (Linux has no such folder)                             |
//
// The temporary data folder carries the user id because /tmp is shared by
// all users: a folder one user created would not be writable for the next.
//
// The data folders are computed on first request and kept (recomputed when
// the version information names change); `ResetSpecialFolderCache` drops
// them (tests that change the environment).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kuvo {

enum TSpecialFolder : uint8_t {
  sfProgram = 0,
  sfUserData = 1,
  sfAllUsersData = 2,
  sfDocumentsData = 3,
  sfTempData = 4,
  sfDesktop = 5,
  sfDocuments = 6,
  sfPictures = 7,
  sfAppData = 8,
  sfLocalAppData = 9,
  sfCommonDocuments = 10,
  sfCommonAppData = 11,
  sfWindows = 12,
  sfSystem = 13,
  sfSystemX86 = 14,
  sfSystemNative = 15,
  sfTemp = 16,
  sfProgramFiles = 17,
  sfProgramFilesCommon = 18,
  sfProgramFilesX86 = 19,
  sfProgramFilesCommonX86 = 20,
  sfProgramFilesNative = 21,
  sfProgramFilesCommonNative = 22,
};

// The folder of that kind (table above); any kind above 22 gives the desktop;
// "" when the folder cannot be determined.
std::string GetSpecialFolder(TSpecialFolder kind);
void ResetSpecialFolderCache();

// The version string "ConfigRoot"; when empty InternalName, then ProductName,
// then "Tools".
std::string GetConfigRoot();
// GetCompanyName() + "/" + GetConfigRoot() (just the root without company).
std::string GetCompanyConfigPath();
// $TMPDIR when set, else "/tmp", with a trailing '/'.
std::string GetTempPathStr();
// The folder of a shell folder id (CSIDL value: 0x00 desktop, 0x05 documents,
// 0x27 pictures, 0x1A application data, 0x1C local application data, 0x2E
// common documents, 0x23 common application data, 0x24 Windows, 0x25 system,
// 0x29 32-bit system, 0x26 program files, 0x2B common files, 0x2A and 0x2C
// their 32-bit forms); "" for any other id.
std::string GetShellFolderPath(int csidl);

// Announces that the program runs: takes a shared lock (flock) on two lock
// files named after `name`, held until the process ends and never inherited.
// Any number of processes of any user hold them at once; another program
// sees an instance running when it cannot take an exclusive lock on one of
// them. An empty name does nothing; a failure raises EOSError (the program
// should not start). The start-up calls it with GetProductName().
void CreateAppMutexes(std::string_view name);
// The lock files: the per-user one ($XDG_RUNTIME_DIR/<name>.lock, else
// GetTempPathStr() + "<name>-<uid>.lock") and the machine-wide one
// ("/tmp/Global-<name>.lock"). Characters that may not stand in a file name
// become '_'.
std::string GetAppMutexFileName(std::string_view name, bool global);

// The Windows version kind of platform id (1 Windows 95 family, 2 NT) and
// version numbers: 1 (95 family, major 4), 2 (NT 3 or 4), 3..5 (NT 5.0..5.2),
// 6..9 (NT 6.0..6.3), 10 (NT 10.0), 11 (NT, any other major version or 10.x),
// 0 anything else.
int WindowsVersionKindOf(uint32_t platform_id, uint32_t major, uint32_t minor);
// 0 on Linux: the table knows no other platform.
int GetWindowsVersionKind();
// Linux has no graphics-device objects: 0.
int GetGdiObjectCount();
// The resident set size in bytes (low 32 bits), from /proc/self/statm; a
// failing read raises EOSError.
uint32_t GetWorkingSetSize();
// There is no shell library to load: -1.
intptr_t GetShell32Handle();
// Whether the process (effective ids) may read the file, and write it too
// when `mode` has the bit 2 (read-write); false for a missing file.
bool HasFileAccess(std::string_view file_name, int mode);

}  // namespace kuvo
