// The model text stream: header tags, block borders and line ends, 8-bit
// files, compressed bodies, passwords through the prompt, and files written
// here reading back byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/password_prompt.h"
#include "foundation/stream_fields.h"
#include "foundation/utf.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace kuvo_file_stream_test {
namespace {

// UTF-16LE bytes of a text given in UTF-16.
std::string Le(std::u16string_view text) {
  std::string out;
  for (char16_t u : text) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}
std::string Le(std::string_view utf8) { return Le(Utf8ToUtf16(utf8)); }

const std::string kMark = "\xFF\xFE";

// A zlib stream (RFC 1950) of stored blocks, built by hand.
std::string StoredZlib(const std::string& data) {
  std::string out = "\x78\x01";
  size_t at = 0;
  do {
    size_t n = std::min<size_t>(data.size() - at, 65535);
    bool last = at + n == data.size();
    out.push_back(last ? 1 : 0);
    out.push_back(static_cast<char>(n & 0xFF));
    out.push_back(static_cast<char>(n >> 8));
    out.push_back(static_cast<char>(~n & 0xFF));
    out.push_back(static_cast<char>((~n >> 8) & 0xFF));
    out.append(data, at, n);
    at += n;
  } while (at < data.size());
  uint32_t a = 1, b = 0;
  for (unsigned char c : data) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  uint32_t adler = (b << 16) | a;
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((adler >> shift) & 0xFF));
  return out;
}

std::unique_ptr<TKuvoFileStream> OpenBytes(TMemoryStream& memory, const TKuvoFileStreamOptions& options = {}) {
  return TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "memory.zrm", options);
}

std::vector<std::string> ReadAll(TKuvoFileStream& stream) {
  std::vector<std::string> lines;
  std::string line;
  while (!stream.Eof()) {
    stream.ReadLn(line);
    lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ReadAllBytes(const std::string& bytes, const TKuvoFileStreamOptions& options = {}) {
  TMemoryStream memory(bytes);
  auto stream = OpenBytes(memory, options);
  return ReadAll(*stream);
}

// The text of the error a call raises; empty when it raises none.
template <class TCall>
std::string ReadErrorOf(TCall&& call) {
  try {
    call();
  } catch (const EReadError& error) {
    return error.Message();
  }
  return {};
}

class FakePrompt : public IPasswordPrompt {
 public:
  FakePrompt(bool confirm, std::string answer) : confirm_(confirm), answer_(std::move(answer)) {}
  bool QueryPassword(const std::string& caption, bool confirm, std::string& password) override {
    ++calls;
    last_caption = caption;
    last_confirm = confirm;
    if (!confirm_) return false;
    password = answer_;
    return true;
  }
  int calls = 0;
  std::string last_caption;
  bool last_confirm = true;

 private:
  bool confirm_;
  std::string answer_;
};

// ---------------------------------------------------------------------------
// Header.

TEST(KuvoFileStream, HeaderOnlyFileReadsAsOneEmptyLine) {
  TMemoryStream memory(kMark + Le("#VNR#6115#SPNR#0\r\n"));
  auto stream = OpenBytes(memory);
  EXPECT_EQ(stream->Version(), 6115);
  EXPECT_EQ(stream->SpVersion(), 0);
  EXPECT_FALSE(stream->Eof());
  EXPECT_FALSE(stream->IsCompressed());
  EXPECT_TRUE(stream->IsUnicode());
  EXPECT_EQ(stream->ReadLine(), "");
  EXPECT_TRUE(stream->Eof());
}

TEST(KuvoFileStream, EmptyFileHasDefaultsAndIsAtEof) {
  TMemoryStream memory;
  auto stream = OpenBytes(memory);
  EXPECT_EQ(stream->Version(), 4000);
  EXPECT_EQ(stream->SpVersion(), -1);
  EXPECT_TRUE(stream->Eof());
}

// Reading on after the last line gives empty lines; the stream tells it,
// so that readers of a layout with a known end can tell a cut-off file.
TEST(KuvoFileStream, AReadAfterTheLastLineIsTold) {
  TMemoryStream memory(kMark + Le("#VNR#6115#SPNR#0\r\n1\r\n2\r\n"));
  auto stream = OpenBytes(memory);
  EXPECT_EQ(ReadAll(*stream), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(stream->ReadPastEnd());
  EXPECT_EQ(stream->ReadLine(), "");
  EXPECT_TRUE(stream->ReadPastEnd());

  TMemoryStream empty;
  auto nothing = OpenBytes(empty);
  EXPECT_FALSE(nothing->ReadPastEnd());
  EXPECT_EQ(nothing->ReadLine(), "");
  EXPECT_TRUE(nothing->ReadPastEnd());
}

TEST(KuvoFileStream, NewerVersionIsRefusedNamingTheFile) {
  test::TempDir dir;
  const std::string path = dir.File("new.zrm");
  test::WriteFileBytes(path, kMark + Le("#VNR#7000#SPNR#0\r\nx\r\n"));
  try {
    TKuvoFileStream::Create(path, fmOpenRead);
    FAIL() << "no exception";
  } catch (const EKuvoStreamVersionException& e) {
    EXPECT_EQ(e.Message(), "Unable to open file: \"" + path + "\" was created with a newer version. ");
  }
  auto stream = TKuvoFileStream::Create(path, fmOpenRead, {.Version = 7000});
  EXPECT_EQ(stream->Version(), 7000);
  EXPECT_EQ(stream->ReadLine(), "x");
  EXPECT_TRUE(stream->Eof());
}

TEST(KuvoFileStream, HeaderTagsAreTriedInFixedOrder) {
  struct Case {
    std::string header;
    int32_t version, sp;
    std::string language, content_type, comment, license;
    bool compressed;
  };
  const Case cases[] = {
      {"#VNR#6115#LANG#DE#SPNR#3", 6115, -1, "DE", "", "", "", false},
      {"#VNR#6115#SPNR#2#TYPE#plan#CMT#c#LANG#EN#LIC#L", 6115, 2, "EN", "plan", "c", "L", false},
      {"#CMT#c#TYPE#t", 4000, -1, "", "", "c", "", false},  // "#TYPE#" came out of turn
      {"#VNR#abc#SPNR#", 4000, -1, "", "", "", "", false},
      {"#SPNR#5", 4000, 5, "", "", "", "", false},
  };
  for (const Case& c : cases) {
    TMemoryStream memory(kMark + Le(c.header + "\r\nbody\r\n"));
    auto stream = OpenBytes(memory);
    EXPECT_EQ(stream->Version(), c.version) << c.header;
    EXPECT_EQ(stream->SpVersion(), c.sp) << c.header;
    EXPECT_EQ(stream->Language(), c.language) << c.header;
    EXPECT_EQ(stream->ContentType(), c.content_type) << c.header;
    EXPECT_EQ(stream->Comment(), c.comment) << c.header;
    EXPECT_EQ(stream->LicenseName(), c.license) << c.header;
    EXPECT_EQ(ReadAll(*stream), std::vector<std::string>{"body"}) << c.header;
  }
}

// Model files have a header; a stream tells a file that has none.
TEST(KuvoFileStream, TellsWhetherTheFileHasAHeader) {
  const std::pair<std::string, bool> cases[] = {
      {kMark + Le("#VNR#6115#SPNR#0\r\nx\r\n"), true},
      {"#VNR#6115#SPNR#0\r\nx\r\n", true},     // 8-bit
      {kMark + Le("#CMT#only a comment\r\n"), true},
      {"", false},
      {"plain text\nof two lines\n", false},
      {std::string("PK\x03\x04\x14\0\0\0", 8), false},  // a zip archive
  };
  for (const auto& [bytes, has_header] : cases) {
    TMemoryStream memory(bytes);
    EXPECT_EQ(OpenBytes(memory)->HasHeader(), has_header) << bytes;
  }
}

TEST(KuvoFileStream, WithoutTagsTheFirstLineIsBody) {
  EXPECT_EQ(ReadAllBytes(kMark + Le("hello\r\nworld")), (std::vector<std::string>{"hello", "world"}));
  // A NUL right behind the mark is skipped.
  EXPECT_EQ(ReadAllBytes(kMark + Le(std::u16string(u"\0a\r\n", 4))), std::vector<std::string>{"a"});
}

TEST(KuvoFileStream, AnyCompressionValueMarksAZlibBody) {
  const std::string body = Le("first\r\nsecond \xE2\x82\xAC\r\n");
  for (const char* value : {"1", "0"}) {
    TMemoryStream memory(kMark + Le(std::string("#VNR#6115#SPNR#0#Z#") + value + "#LANG#FR\r\n") + StoredZlib(body));
    auto stream = OpenBytes(memory);
    EXPECT_TRUE(stream->IsCompressed()) << value;
    EXPECT_EQ(stream->Language(), "FR");
    EXPECT_EQ(ReadAll(*stream), (std::vector<std::string>{"first", "second \xE2\x82\xAC"})) << value;
  }
  // "#Z#" with an empty value is no compression.
  EXPECT_EQ(ReadAllBytes(kMark + Le("#VNR#6115#SPNR#0#Z##TYPE#t\r\nplain\r\n")), std::vector<std::string>{"plain"});
}

TEST(KuvoFileStream, DamagedCompressedBodyRaisesAnError) {
  const std::string header = kMark + Le("#VNR#6115#SPNR#0#Z#1\r\n");
  const std::string good = StoredZlib(Le("line\r\n"));
  std::string bad_checksum = good;
  bad_checksum.back() ^= 0x55;
  const std::string bodies[] = {
      "not zlib at all",                        // bad zlib header
      good.substr(0, good.size() - 6),          // cut short
      bad_checksum,                             // wrong Adler-32
      "",                                       // nothing behind the header
  };
  for (const std::string& body : bodies) {
    TMemoryStream memory(header + body);
    auto stream = OpenBytes(memory);
    std::string line;
    EXPECT_THROW(stream->ReadLn(line), EZDecompressionError) << body.size();
  }
}

// ---------------------------------------------------------------------------
// Lines and block borders. The header window holds units 0..149 (mark
// included); the blocks behind it hold units 150..100149, 100150..200149 ...

constexpr size_t kFirstBlockEnd = 150 + TKuvoFileStream::BufferSize;  // first unit of the second block
const std::u16string kShortHeader = u"#VNR#6115#SPNR#0\r\n";             // units 1..18

// Body text that puts `unit` at absolute unit index `at`, filling with `fill`.
std::u16string FillTo(size_t at, char16_t fill) { return std::u16string(at - 1 - kShortHeader.size(), fill); }

TEST(KuvoFileStream, LineCrossingTheBlockBorderIsReadWhole) {
  std::u16string body(100200, u'x');
  std::string bytes = kMark + Le(kShortHeader) + Le(body) + Le(u"\r\nend\r\n");
  std::vector<std::string> lines = ReadAllBytes(bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(100200, 'x'));
  EXPECT_EQ(lines[1], "end");
}

// Regression: a compressed body that inflated to one endless line was read
// into memory whole. A line beyond the limit is refused, naming its number
// in the file (the header line is line 1).
TEST(KuvoFileStream, LineBeyondTheLimitIsRefusedWithItsNumber) {
  const std::u16string long_line(250000, u'x');  // crosses two block borders
  const std::string plain = kMark + Le(kShortHeader) + Le(u"short\r\n") + Le(long_line) + Le(u"\r\nend\r\n");
  const std::string compressed =
      kMark + Le(u"#VNR#6115#SPNR#0#Z#1\r\n") + StoredZlib(Le(u"short\r\n") + Le(long_line) + Le(u"\r\n"));
  for (const std::string& bytes : {plain, compressed}) {
    TMemoryStream memory(bytes);
    auto stream = OpenBytes(memory);
    stream->SetMaxLineLength(200000);
    std::string line;
    stream->ReadLn(line);
    EXPECT_EQ(line, "short");
    try {
      stream->ReadLn(line);
      ADD_FAILURE() << "read a line of " << line.size() << " bytes";
    } catch (const EKuvoStreamLineTooLong& e) {
      EXPECT_EQ(e.Message(), "Line 3 of \"memory.zrm\" is longer than 200000 bytes");
    }
  }
  // Up to the limit, lines read as they are; without a header the first
  // line is line 1.
  TMemoryStream memory(kMark + Le(long_line) + Le(u"\r\n"));
  auto stream = OpenBytes(memory);
  stream->SetMaxLineLength(long_line.size());
  EXPECT_EQ(ReadAll(*stream), std::vector<std::string>{std::string(long_line.size(), 'x')});
  EXPECT_EQ(stream->LineNumber(), 1u);
  static_assert(TKuvoFileStream::MaxLineLength == 64u * 1024u * 1024u);
}

TEST(KuvoFileStream, CrLfSplitByABlockBorderIsOneLineEnd) {
  // CR as the last unit of the first block, LF as the first of the second.
  std::u16string first = FillTo(kFirstBlockEnd - 1, u'a');
  EXPECT_EQ(ReadAllBytes(kMark + Le(kShortHeader) + Le(first) + Le(u"\r\nnext\r\n")),
            (std::vector<std::string>{std::string(first.size(), 'a'), "next"}));
  // The LF is the last unit of the file: no empty line follows.
  EXPECT_EQ(ReadAllBytes(kMark + Le(kShortHeader) + Le(first) + Le(u"\r\n")),
            std::vector<std::string>{std::string(first.size(), 'a')});
  // A CR at the border followed by other text ends the line alone.
  EXPECT_EQ(ReadAllBytes(kMark + Le(kShortHeader) + Le(first) + Le(u"\rb\r\n")),
            (std::vector<std::string>{std::string(first.size(), 'a'), "b"}));
  // The same split at the border of the header window.
  std::u16string in_window = FillTo(149, u'y');
  EXPECT_EQ(ReadAllBytes(kMark + Le(kShortHeader) + Le(in_window) + Le(u"\r\nz")),
            (std::vector<std::string>{std::string(in_window.size(), 'y'), "z"}));
}

TEST(KuvoFileStream, HeaderWhoseLfFallsOutsideTheWindowIsReadCleanly) {
  // 148 characters, as other writers may have written: the CR is the last
  // unit of the window and the LF the first one behind it.
  const std::string header = "#VNR#6115#SPNR#0#CMT#" + std::string(148 - 21, 'c');
  EXPECT_EQ(ReadAllBytes(kMark + Le(header + "\r\nline\r\n")), std::vector<std::string>{"line"});
  const std::string packed_header = "#VNR#6115#SPNR#0#Z#1#CMT#" + std::string(148 - 25, 'c');
  TMemoryStream memory(kMark + Le(packed_header + "\r\n") + StoredZlib(Le("packed\r\n")));
  auto stream = OpenBytes(memory);
  EXPECT_TRUE(stream->IsCompressed());
  EXPECT_EQ(ReadAll(*stream), std::vector<std::string>{"packed"});
}

TEST(KuvoFileStream, SurrogatePairSplitByABlockBorderStaysOneCharacter) {
  std::u16string first = FillTo(kFirstBlockEnd - 1, u'a');
  std::string bytes = kMark + Le(kShortHeader) + Le(first) + Le(u"\xD83D\xDE00!\r\n");
  EXPECT_EQ(ReadAllBytes(bytes), std::vector<std::string>{std::string(first.size(), 'a') + "\xF0\x9F\x98\x80!"});
}

TEST(KuvoFileStream, LoneLfStaysInTheLineAndLoneCrEndsIt) {
  EXPECT_EQ(ReadAllBytes(kMark + Le(kShortHeader) + Le("a\nb\rc\r\nd\n")),
            (std::vector<std::string>{"a\nb", "c", "d\n"}));
}

TEST(KuvoFileStream, ReadsEightBitFiles) {
  std::string bytes = "#VNR#6115#SPNR#2#LANG#DE\r\nK\xE4se;\xFF\r\nlast";
  TMemoryStream memory(bytes);
  auto stream = OpenBytes(memory);
  EXPECT_FALSE(stream->IsUnicode());
  EXPECT_EQ(stream->Version(), 6115);
  EXPECT_EQ(stream->SpVersion(), 2);
  EXPECT_EQ(stream->Language(), "DE");
  EXPECT_EQ(ReadAll(*stream), (std::vector<std::string>{"K\xC3\xA4se;\xC3\xBF", "last"}));

  // 8-bit blocks are 100000 bytes behind the 300-byte window; a CR LF split there.
  std::string header = "#VNR#6115#SPNR#0\r\n";
  std::string first(300 + TKuvoFileStream::BufferSize - 1 - header.size(), 'q');
  EXPECT_EQ(ReadAllBytes(header + first + "\r\nr"), (std::vector<std::string>{first, "r"}));
}

// ---------------------------------------------------------------------------
// Writing.

std::string WriteBytes(const std::vector<std::string>& lines, const TKuvoFileStreamOptions& options) {
  TMemoryStream memory;
  auto stream = TKuvoFileStream::CreateOnStream(memory, fmCreate, "memory.zrm", options);
  for (const std::string& line : lines) stream->WriteLine(line);
  stream->Close();
  return memory.Bytes();
}

TEST(KuvoFileStream, WritesTheDocumentedBytes) {
  EXPECT_EQ(WriteBytes({"a,b", "\xC3\xA4"}, {}), kMark + Le("#VNR#6115#SPNR#0\r\na,b\r\n\xC3\xA4\r\n"));
  EXPECT_EQ(WriteBytes({}, {.Language = "DE", .Version = 6000, .ContentType = "t", .Comment = "c", .LicenseName = "L"}),
            kMark + Le("#VNR#6000#SPNR#0#TYPE#t#CMT#c#LANG#DE#LIC#L\r\n"));
  // The compressed body starts right behind the header line with a default-level zlib header.
  std::string compressed = WriteBytes({"x"}, {.Compressed = true});
  std::string header = kMark + Le("#VNR#6115#SPNR#0#Z#1\r\n");
  ASSERT_GT(compressed.size(), header.size() + 2);
  EXPECT_EQ(compressed.substr(0, header.size()), header);
  EXPECT_EQ(compressed.substr(header.size(), 2), "\x78\x9C");
}

TEST(KuvoFileStream, WrittenFilesReadBackByteForByte) {
  std::vector<std::string> lines = {
      "1,\"quoted, text\",3.5",
      "",
      "umlauts \xC3\xA4\xC3\xB6 euro \xE2\x82\xAC emoji \xF0\x9F\x98\x80",
      "lone\nLF",
      std::string(250000, 'L'),  // spans blocks
  };
  for (int i = 0; i < 30000; ++i) lines.push_back("line " + std::to_string(i) + ",{GUID},x");
  const TKuvoFileStreamOptions variants[] = {
      {},
      {.Compressed = true},
      {.Language = "DE", .Password = "pa#ss~OR", .ContentType = "plan", .Comment = "\xC3\xA4 note", .LicenseName = "lic"},
      {.Language = "EN", .Password = "p", .Compressed = true, .Comment = "c"},
  };
  for (const TKuvoFileStreamOptions& options : variants) {
    std::string first = WriteBytes(lines, options);
    TMemoryStream memory(first);
    auto reader = OpenBytes(memory, {.Password = options.Password});
    EXPECT_EQ(reader->IsCompressed(), options.Compressed);
    TKuvoFileStreamOptions again{.Language = reader->Language(),
                                 .Password = reader->Password(),
                                 .Version = reader->Version(),
                                 .Compressed = reader->IsCompressed(),
                                 .ContentType = reader->ContentType(),
                                 .Comment = reader->Comment(),
                                 .LicenseName = reader->LicenseName()};
    std::vector<std::string> read = ReadAll(*reader);
    ASSERT_EQ(read, lines);
    EXPECT_EQ(WriteBytes(read, again), first);
  }
}

TEST(KuvoFileStream, WriteLineDropsCrSoEveryLineReadsBack) {
  TMemoryStream memory;
  auto writer = TKuvoFileStream::CreateOnStream(memory, fmCreate, "m", {.ContentType = "a#b\r\n", .Comment = "x\ry\nz"});
  EXPECT_EQ(writer->ContentType(), "a_b");
  writer->WriteLine("a\r\nb\rc\nd\r");
  writer->WriteLine("\r\r\n\n");
  writer->WriteRawLine("raw1\r\nraw2");
  writer->Close();
  memory.SetPosition(0);
  auto reader = OpenBytes(memory);
  EXPECT_EQ(reader->ContentType(), "a_b");
  EXPECT_EQ(reader->Comment(), "xyz");
  EXPECT_EQ(ReadAll(*reader), (std::vector<std::string>{"abc\nd", "\n", "raw1", "raw2"}));
}

// One piece of a line written in place, and the text it stands for in the
// line WriteLine is given.
struct TPiece {
  enum { Text, Quoted, Int, Guid, Char } kind;
  std::string text{};
  int64_t number = 0;
  TGUID guid{};
};

// The pieces of a line given to a writer with the cursor's calls (Text,
// Quoted, Int, Guid, Char, EndLine).
template <class TWriter>
void PutPieces(TWriter& out, const std::vector<TPiece>& line) {
  for (const TPiece& piece : line) {
    switch (piece.kind) {
      case TPiece::Text:
        out.Text(piece.text);
        break;
      case TPiece::Quoted:
        out.Quoted(piece.text);
        break;
      case TPiece::Int:
        out.Int(piece.number);
        break;
      case TPiece::Guid:
        out.Guid(piece.guid);
        break;
      case TPiece::Char:
        out.Char(piece.text[0]);
        break;
    }
  }
  out.EndLine();
}

// The stream's own calls under the cursor's names.
struct TStreamPieces {
  TKuvoFileStream& stream;
  void Text(std::string_view text) { stream.AppendText(text); }
  void Quoted(std::string_view text) { stream.AppendQuoted(text); }
  void Int(int64_t number) { stream.AppendInt(number); }
  void Guid(const TGUID& guid) { stream.AppendGuid(guid); }
  void Char(char c) { stream.AppendChar(c); }
  void EndLine() { stream.EndLine(); }
};

// The text WriteLine is given for the pieces.
struct TJoinedPieces {
  std::string text;
  void Text(std::string_view piece) { text += piece; }
  void Quoted(std::string_view piece) { text += QuoteField(piece); }
  void Int(int64_t number) { text += IntToText(number); }
  void Guid(const TGUID& guid) { text += GuidToStr(guid); }
  void Char(char c) { text += c; }
  void EndLine() {}
};

std::string JoinedText(const std::vector<TPiece>& line) {
  TJoinedPieces joined;
  PutPieces(joined, line);
  return joined.text;
}

enum class TPieceWay { Stream, Cursor };

// The bytes of the lines written piece by piece (through the stream's calls,
// or through one cursor for all lines) and, beside them, through WriteLine of
// the joined texts.
std::pair<std::string, std::string> WrittenBothWays(const std::vector<std::vector<TPiece>>& lines,
                                                    TPieceWay way = TPieceWay::Stream) {
  TMemoryStream appended;
  TMemoryStream joined;
  auto by_piece = TKuvoFileStream::CreateOnStream(appended, fmCreate, "a");
  auto by_line = TKuvoFileStream::CreateOnStream(joined, fmCreate, "b");
  if (way == TPieceWay::Cursor) {
    TKuvoFileStream::TWriteCursor out(*by_piece);
    for (const std::vector<TPiece>& line : lines) PutPieces(out, line);
  } else {
    TStreamPieces pieces{*by_piece};
    for (const std::vector<TPiece>& line : lines) PutPieces(pieces, line);
  }
  std::string expected = kMark + Le("#VNR#6115#SPNR#0\r\n");
  for (const std::vector<TPiece>& line : lines) {
    const std::string text = JoinedText(line);
    by_line->WriteLine(text);
    // What WriteLine is to write, made without the stream: CR LF pairs
    // removed, then lone CRs.
    std::string kept;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
        ++i;
      } else if (text[i] != '\r') {
        kept += text[i];
      }
    }
    expected += Le(kept + "\r\n");
  }
  by_piece->Close();
  by_line->Close();
  EXPECT_EQ(joined.Bytes(), expected);
  return {appended.Bytes(), joined.Bytes()};
}

TEST(KuvoFileStream, LinesWrittenPieceByPieceAreTheBytesWriteLineGivesTheirText) {
  const auto text = [](std::string t) { return TPiece{TPiece::Text, std::move(t)}; };
  const auto quoted = [](std::string t) { return TPiece{TPiece::Quoted, std::move(t)}; };
  const auto number = [](int64_t n) { return TPiece{TPiece::Int, {}, n}; };
  const auto guid = [](const char* t) { return TPiece{TPiece::Guid, {}, 0, StrToGuid(t)}; };
  const TPiece comma{TPiece::Char, ","};
  std::vector<std::vector<TPiece>> cases = {
      {},
      {number(0), comma, number(9), comma, number(10), comma, number(99), comma, number(100), comma, number(-1)},
      {number(INT64_MIN), comma, number(INT64_MAX), comma, number(-1000000000000000000), comma,
       number(999999999999999999), comma, number(1300001), comma, number(-2147483648LL)},
      {guid("{00000000-0000-0000-0000-000000000000}"), guid("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"),
       guid("{01234567-89AB-CDEF-0123-456789ABCDEF}"), guid("{A9859CD2-718F-4D19-9F44-0D5F10E3E47A}")},
      // Line breaks inside a piece, at its ends, and a CR LF pair split
      // between two text pieces (also with an empty piece between them).
      {text("a\r\nb\rc\nd\r"), text("\nnext"), comma, text("x\r"), text(""), text("\ny"), text("\r\r\n\n")},
      {text("end\r"), comma, text("\nkept")},
      {quoted("plain"), comma, quoted("a,b"), comma, quoted(" blank"), comma, quoted("say \"hi\"\r\n"),
       comma, quoted(""), comma, quoted("cr\r"), quoted("\nafter")},
      // An empty field between the two halves of a CR LF pair.
      {text("cr\r"), quoted(""), quoted("\nafter"), comma, quoted("x\r"), quoted(""), text("\ny")},
      // Non-ASCII text, a surrogate pair, runs of ASCII of every length
      // around the widths converted at once.
      {text("Stra\xC3\x9F" "e \xE2\x82\xAC \xF0\x9D\x84\x9E"), quoted("\xC3\xA4,\xC3\xB6"),
       text(std::string(7, 'a')), text(std::string(8, 'b')), text(std::string(15, 'c')),
       text(std::string(16, 'd')), text(std::string(17, 'e')), text(std::string(33, 'f') + "\xC3\xA4")},
  };
  // Short texts go in at once: every length around the widths loaded at
  // once, plain and with a character that is quoted, removed or not ASCII at
  // the start, in the middle and at the end.
  std::vector<TPiece> short_texts;
  for (size_t length = 0; length <= 40; ++length) {
    const std::string plain(length, 'p');
    short_texts.push_back(quoted(plain));
    short_texts.push_back(text(plain));
    short_texts.push_back(comma);
    if (length == 0) continue;
    for (const std::string special : {"\"", ",", "\r", "\n", " ", "\xC3\xA4"}) {
      for (const size_t at : {size_t{0}, length / 2, length - 1}) {
        std::string changed = plain;
        changed.replace(at, 1, special);
        short_texts.push_back(quoted(changed));
        short_texts.push_back(text(changed));
        short_texts.push_back(comma);
      }
    }
  }
  cases.push_back(short_texts);
  // Lines enough to cross several block borders of the buffer.
  std::vector<std::vector<TPiece>> many;
  for (int64_t n = 0; n < 20000; ++n)
    many.push_back({number(n * 7919), comma, guid("{01234567-89AB-CDEF-0123-456789ABCDEF}"), comma,
                    quoted("name " + std::to_string(n)), text(n % 3 == 0 ? "\r" : ""), text("\n")});
  for (const TPieceWay way : {TPieceWay::Stream, TPieceWay::Cursor}) {
    for (size_t i = 0; i < cases.size(); ++i) {
      const auto [appended, joined] = WrittenBothWays({cases[i]}, way);
      EXPECT_EQ(appended, joined) << "case " << i;
    }
    const auto [appended, joined] = WrittenBothWays(many, way);
    EXPECT_EQ(appended, joined);
  }
}

TEST(KuvoFileStream, RefusesAHeaderTheReaderCouldNotFind) {
  test::TempDir dir;
  const std::string path = dir.File("long.zrm");
  const std::string base = "#VNR#6115#SPNR#0#CMT#";
  // 147 units is the longest header whose CR LF falls inside the 300-byte window.
  std::string fits(TKuvoFileStream::MaxHeaderLength - base.size(), 'c');
  {
    auto writer = TKuvoFileStream::Create(path, fmCreate, {.Comment = fits});
    writer->WriteLine("body");
    writer->Close();
  }
  {
    auto reader = TKuvoFileStream::Create(path, fmOpenRead);
    EXPECT_EQ(reader->Comment(), fits);
    EXPECT_EQ(ReadAll(*reader), std::vector<std::string>{"body"});
  }
  const std::string before = test::ReadFileBytes(path);
  const TKuvoFileStreamOptions too_long[] = {
      {.Comment = fits + "c"},
      {.Comment = std::string(fits.size() - 1, 'c') + "\xF0\x9F\x98\x80"},  // counted in UTF-16 units
      {.Language = std::string(200, 'l')},
      {.Password = std::string(70, 'O')},  // each 'O' is stored as two characters
  };
  for (const TKuvoFileStreamOptions& options : too_long) {
    try {
      TKuvoFileStream::Create(path, fmCreate, options);
      FAIL() << "no exception";
    } catch (const EKuvoStreamHeaderException& e) {
      EXPECT_NE(e.Message().find("header is too long"), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().find(std::string(70, 'O')), std::string::npos);
    }
    EXPECT_EQ(test::ReadFileBytes(path), before);  // not truncated
  }
  const std::string fresh = dir.File("never.zrm");
  EXPECT_THROW(TKuvoFileStream::Create(fresh, fmCreate, {.LicenseName = std::string(300, 'x')}),
               EKuvoStreamHeaderException);
  EXPECT_FALSE(std::filesystem::exists(fresh));
  TMemoryStream memory;
  EXPECT_THROW(TKuvoFileStream::CreateOnStream(memory, fmCreate, "m", {.Comment = std::string(200, 'c')}),
               EKuvoStreamHeaderException);
  EXPECT_EQ(memory.Size(), 0);
}

TEST(KuvoFileStream, OpeningModesAndFileErrors) {
  test::TempDir dir;
  const std::string path = dir.File("m.zrm");
  EXPECT_THROW(TKuvoFileStream::Create(path, fmOpenRead), EFOpenError);
  EXPECT_THROW(TKuvoFileStream::Create(path, fmOpenWrite), EFOpenError);
  test::WriteFileBytes(path, std::string(5000, 'z'));
  {
    auto writer = TKuvoFileStream::Create(path, fmOpenWrite);
    EXPECT_TRUE(writer->OwnsStream());
    writer->WriteLine("short");
  }  // the destructor completes the file
  EXPECT_EQ(test::ReadFileBytes(path), kMark + Le("#VNR#6115#SPNR#0\r\nshort\r\n"));
  EXPECT_THROW(TKuvoFileStream::Create(path, fmOpenReadWrite), EInvalidArgumentException);
}

TEST(KuvoFileStreamCounts, ACountIsCheckedAgainstTheLinesThatCanStillFollow) {
  // Line 2 holds the count, three lines follow: 8-bit, UTF-16 and compressed.
  const std::string lines = "#VNR#6115#SPNR#0\r\n";
  const std::string body = "3\r\na\r\nb\r\nc\r\n";
  const std::string files[] = {lines + body, kMark + Le(lines + body),
                               kMark + Le("#VNR#6115#SPNR#0#Z#1\r\n") + StoredZlib(Le(body))};
  for (const std::string& bytes : files) {
    TMemoryStream memory(bytes);
    auto stream = OpenBytes(memory);
    EXPECT_EQ(stream->ReadCountLine("group"), 3);
    EXPECT_GE(stream->MaxLinesLeft(), 3u);
    for (int i = 0; i < 3; ++i) stream->ReadLine();
    EXPECT_EQ(stream->MaxLinesLeft(), 0u);
  }
  struct Case {
    const char* count_line;
    const char* error;  // empty: accepted
  } cases[] = {
      {"", ""},     // an empty field counts nothing
      {"2", ""},    // fewer than what follows
      {"7", ""},    // an uncompressed bound counts a line per character left
      {"2147483647", "Invalid scenario group count in line 2 of \"memory.zrm\""},
      {"2147483648", "Invalid scenario group count in line 2 of \"memory.zrm\""},
      {"-1", "Invalid scenario group count in line 2 of \"memory.zrm\""},
      {"three", "Invalid scenario group count in line 2 of \"memory.zrm\""},
  };
  for (const Case& c : cases) {
    TMemoryStream memory(lines + c.count_line + "\r\na\r\nb\r\nc");
    auto stream = OpenBytes(memory);
    EXPECT_EQ(ReadErrorOf([&] { stream->ReadCountLine("scenario group"); }), c.error) << c.count_line;
  }
  // A compressed body is bounded by zlib's largest ratio: a huge count in a
  // small file is still refused.
  TMemoryStream packed(kMark + Le("#VNR#6115#SPNR#0#Z#1\r\n") + StoredZlib(Le("2147483647\r\nx\r\n")));
  auto stream = OpenBytes(packed);
  EXPECT_THROW(stream->ReadCountLine("setting"), EReadError);
}

TEST(KuvoFileStreamCounts, TheBoundFollowsTheReaderThroughEveryBlockOfALargeFile) {
  // About three blocks of UTF-16 lines, read from a file and from memory:
  // after any line the bound is the units still to come (one more for the
  // last line, one for an LF held back at a block's end).
  const std::string header = "#VNR#6115#SPNR#0\r\n";
  std::string body;
  std::vector<size_t> ends;  // units of the body up to the end of each line
  for (int i = 0; body.size() < 3 * TKuvoFileStream::BufferSize; ++i) {
    body += "line " + std::to_string(i) + std::string(static_cast<size_t>(i % 37), 'x') + "\r\n";
    ends.push_back(body.size());
  }
  const std::string bytes = kMark + Le(header + body);
  test::TempDir dir;
  const std::string path = dir.File("large.zrm");
  test::WriteFileBytes(path, bytes);
  TMemoryStream memory(bytes);
  const auto check = [&](std::unique_ptr<TKuvoFileStream> stream) {
    for (size_t line = 0; line < ends.size(); ++line) {
      if (line % 997 == 0 || line + 2 >= ends.size()) {
        const size_t left = body.size() - (line == 0 ? 0 : ends[line - 1]);
        EXPECT_GE(stream->MaxLinesLeft(), left + 1) << line;
        EXPECT_LE(stream->MaxLinesLeft(), left + 2) << line;
      }
      stream->ReadLine();
    }
    EXPECT_EQ(stream->MaxLinesLeft(), 0u);
    EXPECT_THROW(stream->CheckCount(1, "entry"), EReadError);
  };
  check(TKuvoFileStream::Create(path, fmOpenRead));
  check(OpenBytes(memory));
}

TEST(KuvoFileStreamCounts, FieldCountsAndItemsThatTheStreamNoLongerHolds) {
  TMemoryStream memory("#VNR#6115#SPNR#0\r\nname,2,a,b\r\n1000,a\r\nlast");
  auto stream = OpenBytes(memory);
  const std::string first = stream->ReadLine();
  size_t pos = first.find(',') + 1;
  EXPECT_EQ(stream->ReadFieldCountField(first, pos, "part"), 2);
  const std::string second = stream->ReadLine();
  pos = 0;
  EXPECT_EQ(ReadErrorOf([&] { stream->ReadFieldCountField(second, pos, "preference"); }),
            "Invalid preference count in line 3 of \"memory.zrm\"");
  EXPECT_EQ(stream->CheckFieldCount(3, "a,b", "entry"), 3);
  EXPECT_THROW(stream->CheckFieldCount(5, "a,b", "entry"), EReadError);
  EXPECT_THROW(stream->CheckFieldCount(std::nullopt, "a,b", "entry"), EReadError);

  EXPECT_NO_THROW(stream->RequireItem(0, 2, "tree nodes"));
  stream->ReadLine();
  EXPECT_TRUE(stream->Eof());
  EXPECT_EQ(ReadErrorOf([&] { stream->RequireItem(1, 2, "tree nodes"); }), "Model stream ends after 1 of 2 tree nodes");
}

TEST(KuvoFileStream, WorksThroughTheInterfaces) {
  // A history-like list: a count line, then one line per entry.
  class Entries : public IFileStreamReaderWriter {
   public:
    std::vector<std::string> items;
    void WriteToStream(IKuvoFileStream& stream) override {
      stream.WriteLine(std::to_string(items.size()));
      for (const std::string& item : items) stream.WriteLine(item);
    }
    void ReadFromStream(const std::string& line, IKuvoFileStream& stream) override {
      items.clear();
      for (int n = std::stoi(line); n > 0; --n) items.push_back(stream.ReadLine());
    }
  };
  Entries out;
  out.items = {"a", "b,c"};
  TMemoryStream memory;
  {
    auto writer = TKuvoFileStream::CreateOnStream(memory, fmCreate, "m");
    out.WriteToStream(*writer);
    writer->WriteLine("after");
  }
  memory.SetPosition(0);
  auto reader = OpenBytes(memory);
  Entries in;
  in.ReadFromStream(reader->ReadLine(), *reader);
  EXPECT_EQ(in.items, out.items);
  EXPECT_EQ(reader->ReadLine(), "after");
  EXPECT_TRUE(reader->Eof());
}

// ---------------------------------------------------------------------------
// Passwords.

class KuvoFileStreamPassword : public ::testing::Test {
 protected:
  void SetUp() override { protected_ = WriteBytes({"secret line"}, {.Password = "s3cret"}); }
  // Opens the protected file with `given`; returns the lines or throws.
  std::vector<std::string> Open(const std::string& given) { return ReadAllBytes(protected_, {.Password = given}); }
  std::string protected_;
};

TEST_F(KuvoFileStreamPassword, StoresNoPlainPassword) {
  std::u16string units;
  for (size_t i = 2; i + 1 < protected_.size(); i += 2)
    units.push_back(static_cast<char16_t>(static_cast<unsigned char>(protected_[i]) |
                                          static_cast<unsigned char>(protected_[i + 1]) << 8));
  std::string text = Utf16ToUtf8(units);
  EXPECT_EQ(text.find("s3cret"), std::string::npos);
  EXPECT_NE(text.find("#PWD#"), std::string::npos);
}

TEST_F(KuvoFileStreamPassword, RightPasswordOrMarkerOpensWithoutPrompt) {
  FakePrompt prompt(true, "s3cret");
  TScopedService<IPasswordPrompt> scoped(PasswordPromptSlot(), &prompt);
  EXPECT_EQ(Open("s3cret"), std::vector<std::string>{"secret line"});
  TMemoryStream memory(protected_);
  auto stream = OpenBytes(memory, {.Password = std::string(SkipPasswordCheckMarker)});
  EXPECT_EQ(stream->Password(), "s3cret");
  EXPECT_EQ(prompt.calls, 0);
}

TEST_F(KuvoFileStreamPassword, WrongPasswordAsksOnce) {
  FakePrompt right(true, "s3cret");
  {
    TScopedService<IPasswordPrompt> scoped(PasswordPromptSlot(), &right);
    EXPECT_EQ(Open("wrong"), std::vector<std::string>{"secret line"});
  }
  EXPECT_EQ(right.calls, 1);
  EXPECT_EQ(right.last_caption, "Password");
  EXPECT_FALSE(right.last_confirm);

  FakePrompt wrong(true, "S3CRET");  // case matters
  FakePrompt cancel(false, "");
  for (FakePrompt* prompt : {&wrong, &cancel}) {
    TScopedService<IPasswordPrompt> scoped(PasswordPromptSlot(), prompt);
    try {
      Open("");
      FAIL() << "no exception";
    } catch (const EKuvoStreamPasswordException& e) {
      EXPECT_EQ(e.Message(), "Login failed: Password incorrect!");
    }
    EXPECT_EQ(prompt->calls, 1);
  }
}

TEST_F(KuvoFileStreamPassword, HeadlessDefaultFails) {
  ASSERT_EQ(GetPasswordPrompt(), nullptr);
  EXPECT_THROW(Open("wrong"), EKuvoStreamPasswordException);
  EXPECT_EQ(Open("s3cret"), std::vector<std::string>{"secret line"});
}

TEST_F(KuvoFileStreamPassword, UnknownStoredFormFailsWithoutPrompt) {
  FakePrompt prompt(true, "anything");
  TScopedService<IPasswordPrompt> scoped(PasswordPromptSlot(), &prompt);
  std::string bytes = kMark + Le("#VNR#6115#SPNR#0#PWD#ab~z\r\nx\r\n");
  EXPECT_THROW(ReadAllBytes(bytes, {.Password = "ab~z"}), EKuvoStreamPasswordException);
  EXPECT_EQ(prompt.calls, 0);
  EXPECT_EQ(ReadAllBytes(bytes, {.Password = std::string(SkipPasswordCheckMarker)}), std::vector<std::string>{"x"});
  // A file without password opens with any password given.
  EXPECT_EQ(ReadAllBytes(kMark + Le("#VNR#6115#SPNR#0\r\ny"), {.Password = "any"}), std::vector<std::string>{"y"});
}

TEST(PasswordEncoding, IsReversibleAndNeverYieldsHashOrLineBreaks) {
  EXPECT_EQ(EncodePassword("a"), "2");
  EXPECT_EQ(EncodePassword("R"), "~h");
  EXPECT_EQ(EncodePassword("O"), "~t");
  EXPECT_EQ(EncodePassword("\r\n"), "~M~J");
  EXPECT_EQ(EncodePassword(""), "");
  std::vector<std::string> passwords = {"s3cret", "with blank", "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80",
                                        std::string("nul\0del\x7F", 8)};
  std::string every_ascii;
  for (int c = 0; c < 128; ++c) every_ascii.push_back(static_cast<char>(c));
  passwords.push_back(every_ascii);
  for (const std::string& p : passwords) {
    std::string stored = EncodePassword(p);
    EXPECT_EQ(stored.find_first_of(std::string("#\r\n\0", 4)), std::string::npos);
    EXPECT_EQ(DecodePassword(stored), p);
  }
  for (const char* bad : {"~", "~z", "a\tb", "~\x01"}) EXPECT_FALSE(DecodePassword(bad).has_value()) << bad;
}

}  // namespace
}  // namespace kuvo_file_stream_test
}  // namespace kuvo
