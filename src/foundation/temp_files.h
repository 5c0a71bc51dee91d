// Temporary files and folders of the running process (module Vx.IO.TempFiles).
//
// `TTempFileManager` hands out names of temporary files and folders inside
// one folder per process, the process folder, and deletes them, and the
// process folder with everything in it, when it is destroyed (for the
// process-wide manager: at program end). Exports, documentation downloads and
// the object cache take their scratch files from it.
//
// The process folder is `<temporary data folder>/<process id>`, the temporary
// data folder being GetSpecialFolder(sfTempData) (system_info.h). Because
// /tmp is shared by every user, the folders below the system's temporary
// folder are created private to the user (mode 0700) and checked before use:
// each must be a real folder (no link), owned by the user and not writable by
// others. A folder failing the check raises ETempFolderNotSafe and nothing is
// created inside it.
//
// Deleting whole folder trees is confined to the process folder: a folder
// outside it is never registered (RegisterFolder raises EInvalidOperation) and
// never deleted by ReleaseFolder; files may be registered from anywhere.
//
// Names are compared as exact, case-sensitive texts. Paths are native.
//
// Threads: main thread only; no locks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"

namespace kuvo {

// The temporary data folder (or the process folder) belongs to another user,
// is a link, or may be written by others.
KUVO_DECLARE_EXCEPTION(ETempFolderNotSafe, Exception);

class TTempFileManager {
 public:
  // `temp_data_folder` replaces GetSpecialFolder(sfTempData) as the parent of
  // the process folder (tests); empty: the special folder, asked for at the
  // first need.
  explicit TTempFileManager(std::string temp_data_folder = {});
  TTempFileManager(const TTempFileManager&) = delete;
  TTempFileManager& operator=(const TTempFileManager&) = delete;
  // The clean-up: every registered file in registration order, every
  // registered folder with its content, then the process folder with its
  // content when it was ever created. A failure is written to the debug log
  // and the clean-up goes on with the next item.
  ~TTempFileManager();

  // The process-wide manager, created on first use and destroyed (with its
  // clean-up) at program end.
  static TTempFileManager& Instance();

  // The process folder, created (with the folders above it) on first use.
  // Raises EOSError when it cannot be created, ETempFolderNotSafe (above).
  std::string GetRootFolder();
  // A new registered file name "temp<n><extension>" in the process folder
  // (extension with its dot); n counts from 0 and skips names of existing
  // files. The file is not created.
  std::string GetTempFileName(std::string_view extension);
  // A new registered folder name "tempFolder<n>" in the process folder; never
  // a name that exists or was handed out before. The folder is not created.
  std::string GetTempFolderName();
  // GetTempFolderName, and the folder is created.
  std::string CreateTempFolder();

  // Adds a file to be deleted at the end; duplicates allowed.
  void RegisterFile(std::string_view path);
  // Adds a folder to be deleted with its content at the end. Only the process
  // folder and folders inside it are accepted: any other path raises
  // EInvalidOperation "Temporary folder "%s" lies outside the process's
  // temporary folder "%s"" and nothing is registered.
  void RegisterFolder(std::string_view path);
  // With `delete_it` the file is deleted first; a deletion that fails is
  // written to the debug log and the file stays registered. Then (or without
  // `delete_it` at once) the first equal entry is forgotten; the file stays
  // on disk.
  void ReleaseFile(std::string_view path, bool delete_it);
  // The same for folders, deleting the folder with its content. A folder
  // outside the process folder is not deleted: with `delete_it` it raises
  // EInvalidOperation as RegisterFolder does.
  void ReleaseFolder(std::string_view path, bool delete_it);

  const std::string& RootFolder() const { return root_folder_; }
  const std::vector<std::string>& Files() const { return files_; }
  const std::vector<std::string>& Folders() const { return folders_; }

 private:
  // Whether `path` is the process folder or lies inside it, also after links
  // in its parent folders are resolved.
  bool IsInsideRootFolder(std::string_view path);
  void CheckInsideRootFolder(std::string_view path);

  std::string temp_data_folder_;
  std::string root_folder_;
  std::vector<std::string> files_;
  int file_counter_ = 0;
  std::vector<std::string> folders_;
  int folder_counter_ = 0;
};

}  // namespace kuvo
