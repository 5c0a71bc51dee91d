#include "exchange/zrmx_file_loader.h"

#include <algorithm>

#include "exchange/zrm_export.h"
#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/strings.h"
#include "foundation/temp_files.h"
#include "foundation/zip_container.h"

namespace kuvo {

namespace {

// A file entry below the folder (given with its backslash); either
// separator follows the folder's name. Folder entries ("ZRM//", "ZRM/sub/")
// hold no file and never count.
bool IsFileInFolder(const std::string& entry, std::string_view folder) {
  const std::string_view name = folder.substr(0, folder.size() - 1);
  return entry.size() > name.size() + 1 && SameText(entry.substr(0, name.size()), name) &&
         (entry[name.size()] == '/' || entry[name.size()] == '\\') && !IsFolderEntryName(entry);
}

}  // namespace

TZRMXFileLoader::~TZRMXFileLoader() { ReleaseExtractFolder(); }

void TZRMXFileLoader::ReleaseExtractFolder() noexcept {
  if (extract_folder_.empty()) return;
  try {
    TTempFileManager::Instance().ReleaseFolder(extract_folder_, true);
  } catch (const Exception&) {
    // Stays registered: the clean-up at program end tries again.
  }
  extract_folder_.clear();
}

std::string TZRMXFileLoader::PrepareLoadZRM_or_ZRMX(const std::string& file_name) {
  ReleaseExtractFolder();
  original_file_name_ = file_name;
  file_name_zrm_.clear();
  loaded_file_type_ = TZRMXFileFormat::tffUndefined;
  dashboards_.clear();
  dashboards_folder_.clear();
  if (!EndsWithStr(kZRMXExtension, file_name, true)) {
    loaded_file_type_ = TZRMXFileFormat::tffZRM;
    file_name_zrm_ = file_name;
    return file_name_zrm_;
  }

  TZipFileContainer container(file_name);
  container.EnsureOpen();
  container.CheckOpen();
  // The model entry (the first one) in front, then the dashboards.
  std::vector<std::string> entries(1);
  for (const std::string& entry : container.GetEntryNames()) {
    if (IsFileInFolder(entry, kZRMXModelFolder) && entries.front().empty())
      entries.front() = entry;
    else if (IsFileInFolder(entry, kZRMXDashboardFolder))
      entries.push_back(entry);
  }
  if (entries.front().empty()) throw EZipError("No model entry in \"" + file_name + "\"");

  extract_folder_ = TTempFileManager::Instance().CreateTempFolder();
  std::vector<std::string> paths;
  try {
    // One call, so that the bound in all covers the model and the
    // dashboards; every name is checked before anything is written.
    paths = container.ExtractEntries(entries, extract_folder_, limits_);
  } catch (...) {
    ReleaseExtractFolder();
    throw;
  }
  container.Close();

  file_name_zrm_ = paths.front();
  if (paths.size() > 1) {
    dashboards_folder_ = GetFileDir(paths[1]);
    dashboards_.assign(paths.begin() + 1, paths.end());
    std::sort(dashboards_.begin(), dashboards_.end(),
              [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
  }
  loaded_file_type_ = TZRMXFileFormat::tffZRMX;
  return file_name_zrm_;
}

std::string TZRMXFileLoader::GetDashboard(int32_t index) const {
  if (index < 0 || index >= DashboardsCount()) return {};
  return dashboards_[static_cast<size_t>(index)];
}

}  // namespace kuvo
