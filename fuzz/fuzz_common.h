// Shared by the fuzz targets. Each target defines LLVMFuzzerTestOneInput
// over one reader of outside input and checks what must hold for every
// input: no crash, no undefined behaviour (the sanitizers), only the
// system's own exceptions, and the properties the target names (round trips,
// no secret in a text). A property that fails aborts with a line on stderr,
// so that libFuzzer (make fuzz) and the seed driver (make test) both report
// the input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace kuvo::fuzz {

// Once per process: a scratch home, documents and temporary folder (what a
// target writes - message log, temporary and extracted files - stays out of
// the user's folders), the time zone UTC (dates round trip without daylight
// saving) and silent messages. Answers the scratch folder.
const std::string& PrepareFuzzEnvironment();

// A fresh folder `folder_name` in the scratch folder (emptied when it exists)
// holding the input as the file `file_name`. Answers the file's path.
std::string WriteInputFile(const std::string& folder_name, const std::string& file_name, const uint8_t* data,
                           size_t size);

// Whether `path`, with its links resolved, lies inside `folder`.
bool LiesInside(const std::string& folder, const std::string& path);

[[noreturn]] inline void PropertyFailed(const char* what, std::string_view detail = {}) {
  // Written whole: binary details hold NUL bytes.
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::fwrite(detail.data(), 1, detail.size(), stderr);
  std::fputc('\n', stderr);
  std::abort();
}

inline std::string Bytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace kuvo::fuzz
