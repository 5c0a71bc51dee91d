// Model text stream throughput on a generated model file of about 100 MB
// (UTF-16LE bytes): writing and reading, plain and compressed, against a
// baseline that only converts the same bytes to UTF-8 and one that reads the
// same lines from their UTF-8 copy with a std::getline loop (the plain read
// is to stay within 1.5 times that loop). Figures are MB/s of UTF-16 text
// (uncompressed), so plain and compressed compare directly.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/utf.h"

namespace kuvo {
namespace {

constexpr size_t kTargetFileBytes = 100u * 1000 * 1000;

// The generated lines and the two files written from them, in a temporary
// folder removed at exit.
class Fixture {
 public:
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }

  std::vector<std::string> lines;
  std::string plain_path;
  std::string compressed_path;
  std::string scratch_path;
  std::string utf8_path;  // the plain file's text in UTF-8, CR LF kept
  int64_t text_bytes = 0;  // UTF-16 bytes of the text, mark and header included

 private:
  Fixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kuvo-stream-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    plain_path = dir_ + "/plain.zrm";
    compressed_path = dir_ + "/compressed.zrm";
    scratch_path = dir_ + "/scratch.zrm";
    utf8_path = dir_ + "/plain-utf8.txt";
    // Lines shaped like object lines: ids, a quoted name with some non-ASCII
    // text, GUIDs, numbers and dates.
    size_t units = 0;
    for (int64_t i = 0; units * 2 < kTargetFileBytes; ++i) {
      std::string line = IntToText(i) + ",\"Process " + IntToText(i % 977) +
                         " \xC3\xA4\xC3\xB6\xC3\xBC, \xE2\x82\xAC/kg\",{6F9619FF-8B86-D011-B42D-00C04FC9" +
                         IntToText(100000 + i % 900000) + "}," + FloatToText(static_cast<double>(i) / 7.0) +
                         ",14.03.2024 23:00:00,1,0";
      if (i % 50 == 0) line += "," + std::string(400, 'x');
      units += Utf16Length(line) + 2;
      lines.push_back(std::move(line));
    }
    Write(plain_path, false);
    Write(compressed_path, true);
    TMemoryStream probe;
    probe.LoadFromFile(plain_path);
    text_bytes = probe.Size();
    std::u16string text(probe.Bytes().size() / 2 - 1, u'\0');  // without the byte-order mark
    std::memcpy(text.data(), probe.Bytes().data() + 2, text.size() * 2);
    std::string utf8;
    AppendUtf16AsUtf8(utf8, text.data(), text.size());
    std::ofstream(utf8_path, std::ios::binary) << utf8;
  }
  ~Fixture() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

 public:
  void Write(const std::string& path, bool compressed) const {
    auto stream = TKuvoFileStream::Create(path, fmCreate, {.Compressed = compressed, .ContentType = "bench"});
    for (const std::string& line : lines) stream->WriteLine(line);
    stream->Close();
  }

 private:
  std::string dir_;
};

void Write(benchmark::State& state, bool compressed) {
  Fixture& f = Fixture::Get();
  for (auto _ : state) f.Write(f.scratch_path, compressed);
  state.SetBytesProcessed(state.iterations() * f.text_bytes);
}

void Read(benchmark::State& state, bool compressed) {
  Fixture& f = Fixture::Get();
  const std::string& path = compressed ? f.compressed_path : f.plain_path;
  std::string line;
  for (auto _ : state) {
    auto stream = TKuvoFileStream::Create(path, fmOpenRead);
    size_t count = 0;
    while (!stream->Eof()) {
      stream->ReadLn(line);
      ++count;
    }
    if (count != f.lines.size()) state.SkipWithError("line count differs");
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * f.text_bytes);
}

void BM_WritePlain(benchmark::State& state) { Write(state, false); }
void BM_WriteCompressed(benchmark::State& state) { Write(state, true); }
void BM_ReadPlain(benchmark::State& state) { Read(state, false); }
void BM_ReadCompressed(benchmark::State& state) { Read(state, true); }

// Only the UTF-16 -> UTF-8 conversion of the plain file's bytes, already in memory.
void BM_BaselineConvertUtf16(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  TMemoryStream raw;
  raw.LoadFromFile(f.plain_path);
  std::u16string units(raw.Bytes().size() / 2, u'\0');
  std::memcpy(units.data(), raw.Bytes().data(), units.size() * 2);
  std::string out;
  AppendUtf16AsUtf8(out, units.data(), units.size());  // grows `out` once, outside the timing
  for (auto _ : state) {
    out.clear();
    AppendUtf16AsUtf8(out, units.data(), units.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * f.text_bytes);
}

// A std::getline loop over the UTF-8 copy of the plain file: what a line
// read of the same text costs without the model stream.
void BM_BaselineGetline(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  std::string line;
  for (auto _ : state) {
    std::ifstream in(f.utf8_path, std::ios::binary);
    size_t count = 0;
    while (std::getline(in, line)) ++count;
    if (count != f.lines.size() + 1) state.SkipWithError("line count differs");  // the header line too
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(state.iterations() * f.text_bytes);
}

BENCHMARK(BM_BaselineConvertUtf16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BaselineGetline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadCompressed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePlain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteCompressed)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kuvo
