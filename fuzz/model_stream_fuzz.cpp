// The model text stream as a reader of outside files: header, password test
// (skipped by the marker), plain, 8-bit and compressed bodies, line ends
// across block borders, the line limit, and the field functions on every
// line. Properties: the lines read, written with WriteLine and read again,
// are the same lines; UnescapeLineBreaks undoes EscapeLineBreaks.
#include <limits>
#include <memory>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/stream_fields.h"
#include "fuzz_common.h"

namespace {

using namespace kuvo;

constexpr size_t kMaxLines = 20000;
constexpr size_t kLineLimit = 1 << 20;

void WalkFields(const std::string& line) {
  // Every reader from every field start; a field function never fails.
  size_t pos = 0;
  for (size_t fields = 0; fields <= line.size() + 1 && pos <= line.size(); ++fields) {
    size_t p = pos;
    GetNextIntField(line, p);
    p = pos;
    GetNextCountField(line, p);
    p = pos;
    GetNextFloatField(line, p);
    p = pos;
    GetNextGuidField(line, p);
    p = pos;
    GetNextBoolField(line, p);
    p = pos;
    GetNextDateTimeField(line, p);
    const size_t before = pos;
    GetNextField(line, pos);
    if (pos <= before && before != 0) fuzz::PropertyFailed("GetNextField did not move on", line);
  }
  if (UnescapeLineBreaks(EscapeLineBreaks(line)) != line) fuzz::PropertyFailed("line-break escapes", line);
}

std::vector<std::string> ReadLines(TKuvoFileStream& stream) {
  std::vector<std::string> lines;
  std::string line;
  while (!stream.Eof() && lines.size() < kMaxLines) {
    stream.ReadLn(line);
    lines.push_back(line);
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareFuzzEnvironment();
  TMemoryStream memory(fuzz::Bytes(data, size));
  TKuvoFileStreamOptions options;
  options.Password = std::string(SkipPasswordCheckMarker);
  options.Version = std::numeric_limits<int32_t>::max();
  std::vector<std::string> lines;
  bool complete = false;
  try {
    std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "fuzz.zrm", options);
    stream->SetMaxLineLength(kLineLimit);
    lines = ReadLines(*stream);
    complete = stream->Eof();
  } catch (const Exception&) {
    // Refused with the system's own error: fine, nothing to compare.
  }
  for (const std::string& line : lines) WalkFields(line);
  if (!complete || lines.empty()) return 0;

  // Written again (WriteLine drops CR, which a read line cannot hold), the
  // lines read back the same, compressed or not.
  for (bool compressed : {false, true}) {
    TMemoryStream copy;
    {
      TKuvoFileStreamOptions write_options;
      write_options.Compressed = compressed;
      std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(copy, fmCreate, "copy.zrm", write_options);
      for (const std::string& line : lines) out->WriteLine(line);
      out->Close();
    }
    copy.SetPosition(0);
    std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(copy, fmOpenRead, "copy.zrm");
    in->SetMaxLineLength(kLineLimit);
    if (ReadLines(*in) != lines) fuzz::PropertyFailed("lines written and read back differ");
  }
  return 0;
}
