// Prepares a model file for loading (`TZRMXFileLoader`): a ZRM file is loaded
// as it is; a ZRMX container is unpacked first: its model entry below "ZRM\"
// and its dashboards below "DSB\" are extracted into a new folder of the
// program's temporary folder, and the extracted model file is the one to
// load.
//
// Entries are never trusted:
//   - an entry whose name would leave the target folder ("..", an absolute
//     name, a drive) is refused with EUnsafeEntryName before anything is
//     written (the zip container's extraction rule);
//   - only file entries count: a folder entry ("ZRM/sub/", "ZRM\a.zrm\") is
//     neither the model nor a dashboard;
//   - what one import extracts is bounded (TExtractLimits, by default
//     kMaxZRMXEntrySize per entry and kMaxZRMXExtractSize in all), measured
//     on the bytes the entries really inflate to while they are written, not
//     on the sizes the container states. Passing a bound raises
//     EExtractionTooLarge.
// A failed import leaves nothing on disk.
//
// The loader owns the folder it extracts into: the files stay while the
// loader lives (the model is opened and the dashboards are shown from there)
// and go when it is destroyed or prepares the next file.
//
// Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/zip_container.h"

namespace kuvo {

enum class TZRMXFileFormat : uint8_t { tffUndefined = 0, tffZRM = 1, tffZRMX = 2 };

// The bounds of one import. The model entry holds the model stream as the
// export writes it, zlib-compressed: even models of a million instances stay
// in the hundreds of MiB; dashboards are small files.
inline constexpr uint64_t kMaxZRMXEntrySize = uint64_t{1} << 30;    // 1 GiB per entry
inline constexpr uint64_t kMaxZRMXExtractSize = uint64_t{2} << 30;  // 2 GiB in all

class TZRMXFileLoader {
 public:
  TZRMXFileLoader() = default;
  // Other bounds (tests and the fuzz target use small ones).
  explicit TZRMXFileLoader(const TExtractLimits& limits) : limits_(limits) {}
  TZRMXFileLoader(const TZRMXFileLoader&) = delete;
  TZRMXFileLoader& operator=(const TZRMXFileLoader&) = delete;
  // Deletes the extracted files.
  ~TZRMXFileLoader();

  // The model file to open: the file itself for a ZRM file; for a file
  // ending in ".zrmx" (without regard to case) the extracted model entry.
  // The files of an earlier call are deleted first. A container without a
  // model entry raises EZipError "No model entry in "%s""; the container's
  // own errors (no archive, wrong password, an unsafe entry name, an entry
  // or all of them too large) pass on, and nothing extracted stays.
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
  // Deletes the folder of the last extraction, when there is one.
  void ReleaseExtractFolder() noexcept;

  std::string file_name_zrm_;
  std::string dashboards_folder_;
  std::vector<std::string> dashboards_;
  TZRMXFileFormat loaded_file_type_ = TZRMXFileFormat::tffUndefined;
  std::string original_file_name_;
  TExtractLimits limits_{kMaxZRMXEntrySize, kMaxZRMXExtractSize};
  // The folder this loader extracted into; empty when none.
  std::string extract_folder_;
};

}  // namespace kuvo
