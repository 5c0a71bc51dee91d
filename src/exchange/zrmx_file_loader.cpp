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

// Where an extracted entry lies below the folder.
std::string ExtractedPath(const std::string& folder, const std::string& entry) {
  std::string relative = entry;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  return CombinePath(folder, relative);
}

bool InFolder(const std::string& entry, std::string_view folder) {
  // The folder name without its backslash, followed by either separator.
  const std::string_view name = folder.substr(0, folder.size() - 1);
  return entry.size() > name.size() + 1 && SameText(entry.substr(0, name.size()), name) &&
         (entry[name.size()] == '/' || entry[name.size()] == '\\');
}

}  // namespace

std::string TZRMXFileLoader::PrepareLoadZRM_or_ZRMX(const std::string& file_name) {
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
  std::string model_entry;
  std::vector<std::string> dashboard_entries;
  for (const std::string& entry : container.GetEntryNames()) {
    if (InFolder(entry, kZRMXModelFolder) && model_entry.empty())
      model_entry = entry;
    else if (InFolder(entry, kZRMXDashboardFolder))
      dashboard_entries.push_back(entry);
  }
  if (model_entry.empty()) throw EZipError("No model entry in \"" + file_name + "\"");

  const std::string folder = TTempFileManager::Instance().CreateTempFolder();
  // The masks name the entries themselves: the container checks every name
  // it extracts before it writes anything.
  container.ExtractTo(model_entry, folder);
  for (const std::string& entry : dashboard_entries) container.ExtractTo(entry, folder);
  container.Close();

  file_name_zrm_ = ExtractedPath(folder, model_entry);
  if (!dashboard_entries.empty()) {
    dashboards_folder_ = GetFileDir(ExtractedPath(folder, dashboard_entries.front()));
    for (const std::string& entry : dashboard_entries) dashboards_.push_back(ExtractedPath(folder, entry));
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
