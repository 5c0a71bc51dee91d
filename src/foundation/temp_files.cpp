#include "foundation/temp_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/system_info.h"

namespace kuvo {

namespace {

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

bool IsSameOrBelow(const std::string& path, const std::string& folder) {
  return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                            (folder.back() == '/' || path[folder.size()] == '/'));
}

// Another user could otherwise have put the folder (or a link) in our way in
// the shared temporary folder and read or replace what we write there.
void CheckPrivateFolder(const std::string& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) RaiseLastOSError("Dir: " + folder);
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH) != 0) {
    throw ETempFolderNotSafe("Temporary folder \"" + folder +
                             "\" is not safe to use: it must be a folder of your own that others cannot write to");
  }
}

void MakePrivateFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) RaiseLastOSError("Dir: " + folder);
  CheckPrivateFolder(folder);
}

// Creates the temporary data folder and checks it. Below the system's shared
// temporary folder every level is made private to the user and checked; a
// folder elsewhere is created as usual and only itself is checked.
void PrepareTempDataFolder(const std::string& folder) {
  std::string shared = WithoutTrailingSlashes(ToNativePath(GetTempPathStr()));
  if (IsSameOrBelow(folder, shared) && folder != shared) {
    size_t pos = shared.size() + (shared.back() == '/' ? 0 : 1);
    while (pos <= folder.size()) {
      size_t end = folder.find('/', pos);
      if (end == std::string::npos) end = folder.size();
      if (end > pos) MakePrivateFolder(folder.substr(0, end));
      pos = end + 1;
    }
    return;
  }
  if (!ForceDirectoriesLong(folder)) RaiseOSError(EEXIST, "Dir: " + folder);
  CheckPrivateFolder(folder);
}

std::string OutsideMessage(std::string_view path, const std::string& root) {
  return "Temporary folder \"" + std::string(path) + "\" lies outside the process's temporary folder \"" + root + "\"";
}

void LogFailure(const std::exception& error) {
  try {
    DebugLogObject(error);
  } catch (...) {
    // The clean-up goes on whatever the log does.
  }
}

}  // namespace

TTempFileManager::TTempFileManager(std::string temp_data_folder) : temp_data_folder_(std::move(temp_data_folder)) {}

TTempFileManager::~TTempFileManager() {
  for (const std::string& file : files_) {
    try {
      DeleteFileIfExists(file);
    } catch (const std::exception& error) {
      LogFailure(error);
    }
  }
  for (const std::string& folder : folders_) {
    try {
      if (!IsInsideRootFolder(folder)) {
        // Only reachable through a link swapped in after registration.
        DebugLog(OutsideMessage(folder, root_folder_) + ": not deleted");
        continue;
      }
      if (DirectoryExistsLong(folder)) RemoveDirectoryTree(folder);
    } catch (const std::exception& error) {
      LogFailure(error);
    }
  }
  if (root_folder_.empty()) return;
  try {
    if (DirectoryExistsLong(root_folder_)) RemoveDirectoryTree(root_folder_);
  } catch (const std::exception& error) {
    LogFailure(error);
  }
}

TTempFileManager& TTempFileManager::Instance() {
  // The clean-up at program end writes to the debug log: its state has to be
  // set up first, so that it is destroyed after the manager.
  static const bool debug_log_ready = (DebugLogEnabled(), true);
  (void)debug_log_ready;
  static TTempFileManager manager;
  return manager;
}

std::string TTempFileManager::GetRootFolder() {
  if (!root_folder_.empty()) return root_folder_;
  std::string base = temp_data_folder_.empty() ? GetSpecialFolder(sfTempData) : temp_data_folder_;
  if (base.empty()) RaiseOSError(ENOENT, "Dir: (temporary data folder)");
  base = WithoutTrailingSlashes(NormalizePath(ToNativePath(base)));
  PrepareTempDataFolder(base);
  std::string root = CombinePath(base, IntToText(static_cast<int64_t>(::getpid())));
  MakePrivateFolder(root);
  root_folder_ = root;
  return root_folder_;
}

std::string TTempFileManager::GetTempFileName(std::string_view extension) {
  std::string root = GetRootFolder();
  std::string candidate;
  do {
    candidate = CombinePath(root, "temp" + IntToText(file_counter_++) + std::string(extension));
  } while (FileExistsLong(candidate));
  files_.push_back(candidate);
  return candidate;
}

std::string TTempFileManager::GetTempFolderName() {
  std::string root = GetRootFolder();
  std::string candidate;
  do {
    candidate = CombinePath(root, "tempFolder" + IntToText(folder_counter_++));
  } while (DirectoryExistsLong(candidate) || std::find(folders_.begin(), folders_.end(), candidate) != folders_.end());
  folders_.push_back(candidate);
  return candidate;
}

std::string TTempFileManager::CreateTempFolder() {
  std::string folder = GetTempFolderName();
  if (!ForceDirectoriesLong(folder)) RaiseOSError(EEXIST, "Dir: " + folder);
  return folder;
}

void TTempFileManager::RegisterFile(std::string_view path) { files_.emplace_back(path); }

void TTempFileManager::RegisterFolder(std::string_view path) {
  CheckInsideRootFolder(path);
  folders_.emplace_back(path);
}

void TTempFileManager::ReleaseFile(std::string_view path, bool delete_it) {
  if (delete_it) {
    try {
      DeleteFileIfExists(path);
    } catch (const EOSError& error) {
      LogFailure(error);
      return;
    }
  }
  auto it = std::find(files_.begin(), files_.end(), path);
  if (it != files_.end()) files_.erase(it);
}

void TTempFileManager::ReleaseFolder(std::string_view path, bool delete_it) {
  if (delete_it) {
    CheckInsideRootFolder(path);
    try {
      if (DirectoryExistsLong(path)) RemoveDirectoryTree(path);
    } catch (const EOSError& error) {
      LogFailure(error);
      return;
    }
  }
  auto it = std::find(folders_.begin(), folders_.end(), path);
  if (it != folders_.end()) folders_.erase(it);
}

bool TTempFileManager::IsInsideRootFolder(std::string_view path) {
  if (path.empty()) return false;
  std::string root = GetRootFolder();
  std::string normal = WithoutTrailingSlashes(NormalizePath(ToNativePath(path)));
  if (!IsSameOrBelow(normal, root)) return false;
  // The text lies inside; make sure no link in a parent folder leads out.
  // The last part itself may be a link: deleting it removes only the link.
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path real_root = fs::canonical(root, ec);
  if (ec) return false;
  if (normal == root) return true;
  fs::path p(normal);
  fs::path real_parent = fs::weakly_canonical(p.parent_path(), ec);
  if (ec) return false;
  return IsSameOrBelow((real_parent / p.filename()).string(), real_root.string());
}

void TTempFileManager::CheckInsideRootFolder(std::string_view path) {
  if (!IsInsideRootFolder(path)) throw EInvalidOperation(OutsideMessage(path, GetRootFolder()));
}

}  // namespace kuvo
