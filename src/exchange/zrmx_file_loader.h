// Prepares a model file for loading (`TZRMXFileLoader`): a ZRM file is loaded
// as it is; a ZRMX container is unpacked first: its model entry below "ZRM\"
// and its dashboards below "DSB\" are extracted into a new folder of the
// program's temporary folder, and the extracted model file is the one to
// load.
//
// Entry names are never trusted: an entry whose name would leave the target
// folder ("..", an absolute name, a drive) is refused with EUnsafeEntryName
// before anything is written (the zip container's extraction rule).
//
// Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/errors.h"

namespace kuvo {

enum class TZRMXFileFormat : uint8_t { tffUndefined = 0, tffZRM = 1, tffZRMX = 2 };

class TZRMXFileLoader {
 public:
  // The model file to open: the file itself for a ZRM file; for a file
  // ending in ".zrmx" (without regard to case) the extracted model entry.
  // A container without a model entry raises EZipError "No model entry in
  // "%s""; the container's own errors (no archive, wrong password, an unsafe
  // entry name) pass on.
  std::string PrepareLoadZRM_or_ZRMX(const std::string& file_name);

  TZRMXFileFormat OriginalFileType() const { return loaded_file_type_; }
  const std::string& FilenameOriginal() const { return original_file_name_; }
  const std::string& FilenameZRM() const { return file_name_zrm_; }
  // The folder holding the extracted dashboards; empty for a ZRM file.
  const std::string& DashboardsFolder() const { return dashboards_folder_; }
  int32_t DashboardsCount() const { return static_cast<int32_t>(dashboards_.size()); }
  // The full name of an extracted dashboard (sorted by name); empty outside
  // the range.
  std::string GetDashboard(int32_t index) const;

 private:
  std::string file_name_zrm_;
  std::string dashboards_folder_;
  std::vector<std::string> dashboards_;
  TZRMXFileFormat loaded_file_type_ = TZRMXFileFormat::tffUndefined;
  std::string original_file_name_;
};

}  // namespace kuvo
