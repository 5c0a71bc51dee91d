// The zip file container opening an outside file: the archive, its manifest
// "contents.xml" (read through the settings reader), listing, reading each
// entry in pieces, and extracting small archives into a folder. Properties:
// only the system's own errors; nothing is written outside the folder
// extracted to.
#include <filesystem>
#include <memory>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/zip_container.h"
#include "fuzz_common.h"
#include "platform/zip/zip.h"

namespace {

using namespace kuvo;
namespace fs = std::filesystem;

// Takes what is written and keeps only the count, up to a bound that keeps
// one input's run short (a small archive may inflate to gigabytes).
class TCountingStream final : public TStream {
 public:
  size_t Read(void*, size_t) override { return 0; }
  void Write(const void*, size_t count) override {
    written_ += count;
    if (written_ > kBound) throw EWriteError("enough");
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(written_); }

 private:
  static constexpr size_t kBound = 16 * 1024 * 1024;
  size_t written_ = 0;
};

// Every regular file below `folder` lies inside it (no link leads out).
void CheckInside(const fs::path& folder) {
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    if (!fuzz::LiesInside(folder.string(), entry.path().string()))
      fuzz::PropertyFailed("an entry left its folder", fs::weakly_canonical(entry.path(), ec).string());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::WriteInputFile("zip", "in.zip", data, size);
  const fs::path work = fs::path(path).parent_path();
  std::error_code ec;
  fs::create_directories(work / "out", ec);

  try {
    TZipFileContainer container(path);
    container.Open();
    if (container.IsOpen()) {
      uint64_t declared = 0;
      for (const zip::EntryInfo& entry : zip::Archive::Open(path, false)->Entries()) declared += entry.size;
      for (const std::string& name : container.GetEntryNames()) {
        TCountingStream sink;
        try {
          container.ExtractToStream(name, sink);
        } catch (const Exception&) {
        }
      }
      if (declared < 1024 * 1024) {
        try {
          container.ExtractTo("*", (work / "out").string());
        } catch (const Exception&) {
        }
        CheckInside(work / "out");
        for (const auto& entry : fs::directory_iterator(work, ec))
          if (entry.path().filename() != "in.zip" && entry.path().filename() != "out")
            fuzz::PropertyFailed("an entry was written beside its folder", entry.path().string());
      }
      container.Close();
    }
  } catch (const Exception&) {
    // A clear error of the system's own: fine.
  } catch (const zip::Error&) {
    // Only the direct look at the entries above reaches the zip layer itself.
  }
  fs::remove_all(work, ec);
  return 0;
}
