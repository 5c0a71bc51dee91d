// The ZRMX import (`TZRMXFileLoader`) opening an outside container: the
// manifest, the choice of the model entry and the dashboards among the
// entries, their extraction into the process's temporary folder, and the
// clean-up. The import's bounds are set small here (1 MiB an entry, 2 MiB in
// all), so that a bomb costs little to replay. Properties: only the system's
// own errors; the model and each dashboard are files (never folders or
// links) inside the temporary folder, within the bounds; a failed import
// leaves nothing behind, and neither does a loader once it is gone.
#include <filesystem>
#include <set>
#include <string>

#include "exchange/zrmx_file_loader.h"
#include "foundation/errors.h"
#include "foundation/temp_files.h"
#include "foundation/zip_container.h"
#include "fuzz_common.h"

namespace {

using namespace kuvo;
namespace fs = std::filesystem;

constexpr TExtractLimits kLimits{uint64_t{1} << 20, uint64_t{2} << 20};

// What the temporary folder holds at its top: each import makes one folder
// there.
std::set<std::string> Content(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.insert(entry.path().string());
  return names;
}

// An extracted file: a plain file inside `root`, no larger than one entry
// may be. Answers its size.
uint64_t CheckExtracted(const std::string& file, const fs::path& root) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(file, ec))) fuzz::PropertyFailed("an extracted entry is no file", file);
  if (!fuzz::LiesInside(root.string(), file)) fuzz::PropertyFailed("an extracted entry left the temporary folder", file);
  const uint64_t size = fs::file_size(file, ec);
  if (size > kLimits.MaxEntrySize) fuzz::PropertyFailed("an extracted entry passed its bound", file);
  return size;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInputFile("zrmx", "in.zrmx", data, size);
  const fs::path work = fs::path(path).parent_path();
  const fs::path temp_root = TTempFileManager::Instance().GetRootFolder();
  const std::set<std::string> before = Content(temp_root);
  {
    TZRMXFileLoader loader(kLimits);
    try {
      const std::string model = loader.PrepareLoadZRM_or_ZRMX(path);
      if (model != loader.FilenameZRM()) fuzz::PropertyFailed("the model file answered is not FilenameZRM", model);
      uint64_t total = CheckExtracted(model, temp_root);
      for (int32_t i = 0; i < loader.DashboardsCount(); ++i) total += CheckExtracted(loader.GetDashboard(i), temp_root);
      if (total > kLimits.MaxTotalSize) fuzz::PropertyFailed("the import passed its bound in all");
    } catch (const Exception&) {
      // A clear error of the system's own: fine, when nothing stays.
      if (Content(temp_root) != before) fuzz::PropertyFailed("a failed import left files behind");
    }
  }
  if (Content(temp_root) != before) fuzz::PropertyFailed("the loader left its files behind");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(work, ec))
    if (entry.path().filename() != "in.zrmx")
      fuzz::PropertyFailed("the import wrote beside the container", entry.path().string());
  fs::remove_all(work, ec);
  return 0;
}
