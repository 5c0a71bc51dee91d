#include "foundation/kuvo_file_stream.h"

#include <zlib.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cassert>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>

#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "foundation/password_prompt.h"
#include "foundation/stream_fields.h"
#include "foundation/utf.h"

namespace kuvo {

// Blocks go between memory and file by plain copies.
static_assert(std::endian::native == std::endian::little, "the model text stream assumes a little-endian host");

int32_t ServicePackNumber = 0;

namespace {

constexpr char16_t kMark = 0xFEFF;
constexpr char16_t kSwappedMark = 0xFFFE;
constexpr char16_t kCr = u'\r';
constexpr char16_t kLf = u'\n';
constexpr size_t kBlockBytes = TKuvoFileStream::BufferSize * 2;
constexpr size_t kZChunk = 64 * 1024;

constexpr std::u16string_view kTagVersion = u"#VNR#";
constexpr std::u16string_view kTagServicePack = u"#SPNR#";
constexpr std::u16string_view kTagPassword = u"#PWD#";
constexpr std::u16string_view kTagCompressed = u"#Z#";
constexpr std::u16string_view kTagContentType = u"#TYPE#";
constexpr std::u16string_view kTagComment = u"#CMT#";
constexpr std::u16string_view kTagLanguage = u"#LANG#";
constexpr std::u16string_view kTagLicense = u"#LIC#";

constexpr const char* kPasswordIncorrect = "Login failed: Password incorrect!";
constexpr const char* kPasswordCaption = "Password";

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u < 0xDC00; }

bool IsWriteMode(uint16_t mode) {
  if (mode == fmCreate) return true;
  if ((mode & 3) == fmOpenWrite) return true;
  if ((mode & 3) == fmOpenRead) return false;
  throw EInvalidArgumentException("Invalid model stream mode: " + IntToText(mode));
}

int32_t ResolveVersion(int32_t version) { return version == -1 ? kKuvoStreamVersion : version; }

// A header value as it can be read back: no line breaks, no '#' (which would
// end the value early).
std::string SanitizeHeaderValue(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\r' || c == '\n') continue;
    out.push_back(c == '#' ? '_' : c);
  }
  return out;
}

// What WriteLine writes of a text: CR LF pairs removed, then every CR left.
std::string StripLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out.push_back(text[i]);
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    }
  }
  return out;
}

std::string ZText(const z_stream& z, int code) {
  if (z.msg != nullptr) return z.msg;
  const char* text = zError(code);
  return text != nullptr ? text : "zlib error";
}

}  // namespace

// ---------------------------------------------------------------------------
// Password encoding.
//
// The stored form is the password transformed code point by code point:
//   - the blank stays a blank;
//   - a printable ASCII character (33..126) is rotated by 47 within that range
//     ("ROT47"); where the result would be '#' (from 'R') it is written "~h",
//     where it would be '~' (from 'O') "~t";
//   - a control character (0..31, 127) is written '~' followed by the
//     character whose code differs in bit 6 (CR "~M", LF "~J", NUL "~@",
//     DEL "~?");
//   - any other character stays as it is.
// So the stored form never holds '#', CR or LF, and decoding reverses it
// exactly. It hides the password from a casual look, no more: the file's
// password is a lock against accidental opening, not encryption.
// ---------------------------------------------------------------------------

namespace {

constexpr char kEscape = '~';

char Rot47(char c) { return static_cast<char>(33 + (c - 33 + 47) % 94); }

}  // namespace

std::string EncodePassword(std::string_view password) {
  std::string out;
  out.reserve(password.size() + 4);
  for (char c : password) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || c == ' ') {
      out.push_back(c);
    } else if (b < 0x20 || b == 0x7F) {
      out.push_back(kEscape);
      out.push_back(static_cast<char>(b ^ 0x40));
    } else {
      char t = Rot47(c);
      if (t == '#') {
        out.append("~h");
      } else if (t == kEscape) {
        out.append("~t");
      } else {
        out.push_back(t);
      }
    }
  }
  return out;
}

std::optional<std::string> DecodePassword(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 || c == ' ') {
      out.push_back(c);
    } else if (c == kEscape) {
      if (++i >= stored.size()) return std::nullopt;
      char x = stored[i];
      auto xb = static_cast<unsigned char>(x);
      if (x == 'h') {
        out.push_back(Rot47('#'));
      } else if (x == 't') {
        out.push_back(Rot47(kEscape));
      } else if ((xb >= 0x40 && xb <= 0x5F) || x == '?') {
        out.push_back(static_cast<char>(xb ^ 0x40));
      } else {
        return std::nullopt;
      }
    } else if (b > 0x20 && b < 0x7F && c != '#') {
      out.push_back(Rot47(c));
    } else {
      return std::nullopt;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// zlib body.
// ---------------------------------------------------------------------------

// Inflates the body from the file stream's current position to its end.
class TKuvoFileStream::Inflater {
 public:
  Inflater(TStream& source, const std::string& file_name) : source_(source), file_name_(file_name), in_(kZChunk) {
    int rc = inflateInit(&z_);
    if (rc != Z_OK) throw EZDecompressionError("Cannot start decompressing \"" + file_name + "\": " + ZText(z_, rc));
  }
  ~Inflater() { inflateEnd(&z_); }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Compressed bytes read from the source and not yet inflated.
  size_t PendingInput() const { return z_.avail_in; }

  // Fills `dest` with up to `count` bytes; fewer only at the end of the body.
  size_t Read(char* dest, size_t count) {
    z_.next_out = reinterpret_cast<Bytef*>(dest);
    z_.avail_out = static_cast<uInt>(count);
    while (z_.avail_out > 0 && !ended_) {
      if (z_.avail_in == 0) {
        size_t n = source_.Read(in_.data(), in_.size());
        if (n == 0) throw EZDecompressionError("The compressed body of \"" + file_name_ + "\" ends too early");
        z_.next_in = in_.data();
        z_.avail_in = static_cast<uInt>(n);
      }
      int rc = inflate(&z_, Z_NO_FLUSH);
      if (rc == Z_STREAM_END) {
        ended_ = true;
      } else if (rc != Z_OK) {
        throw EZDecompressionError("The compressed body of \"" + file_name_ + "\" is damaged: " + ZText(z_, rc));
      }
    }
    return count - z_.avail_out;
  }

 private:
  TStream& source_;
  std::string file_name_;
  std::vector<unsigned char> in_;
  z_stream z_{};
  bool ended_ = false;
};

// Deflates the body into the file stream at default level.
class TKuvoFileStream::Deflater {
 public:
  Deflater(TStream& sink, const std::string& file_name) : sink_(sink), file_name_(file_name), out_(kZChunk) {
    int rc = deflateInit(&z_, Z_DEFAULT_COMPRESSION);
    if (rc != Z_OK) throw EZCompressionError("Cannot start compressing \"" + file_name + "\": " + ZText(z_, rc));
  }
  ~Deflater() { deflateEnd(&z_); }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  void Write(const char* data, size_t count) {
    z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    z_.avail_in = static_cast<uInt>(count);
    Run(Z_NO_FLUSH);
  }

  // Ends the zlib stream; nothing may be written afterwards.
  void Finish() { Run(Z_FINISH); }

 private:
  void Run(int flush) {
    for (;;) {
      z_.next_out = out_.data();
      z_.avail_out = static_cast<uInt>(out_.size());
      int rc = deflate(&z_, flush);
      if (rc == Z_STREAM_ERROR) throw EZCompressionError("Cannot compress \"" + file_name_ + "\": " + ZText(z_, rc));
      size_t produced = out_.size() - z_.avail_out;
      if (produced > 0) sink_.Write(out_.data(), produced);
      if (flush == Z_FINISH ? rc == Z_STREAM_END : (z_.avail_out != 0 && z_.avail_in == 0)) break;
    }
  }

  TStream& sink_;
  std::string file_name_;
  std::vector<unsigned char> out_;
  z_stream z_{};
};

// ---------------------------------------------------------------------------
// Construction.
// ---------------------------------------------------------------------------

namespace {

// The header line without mark and line end; refuses one that readers could
// not find whole in their window.
std::u16string BuildHeader(const TKuvoFileStreamOptions& options, const std::string& file_name) {
  std::string header = "#VNR#" + IntToText(ResolveVersion(options.Version)) + "#SPNR#" + IntToText(ServicePackNumber);
  const auto add = [&](const char* tag, const std::string& value) {
    if (value.empty()) return;
    header += tag;
    header += value;
  };
  add("#PWD#", EncodePassword(options.Password));
  if (options.Compressed) header += "#Z#1";
  add("#TYPE#", SanitizeHeaderValue(options.ContentType));
  add("#CMT#", SanitizeHeaderValue(options.Comment));
  add("#LANG#", SanitizeHeaderValue(options.Language));
  add("#LIC#", SanitizeHeaderValue(options.LicenseName));
  std::u16string units = Utf8ToUtf16(header);
  if (units.size() > TKuvoFileStream::MaxHeaderLength) {
    throw EKuvoStreamHeaderException("Unable to write file \"" + file_name + "\": the header is too long (" +
                                     IntToText(static_cast<int64_t>(units.size())) + " characters, at most " +
                                     IntToText(TKuvoFileStream::MaxHeaderLength) +
                                     "); shorten the comment, content type, language, licence name or password.");
  }
  return units;
}

}  // namespace

TKuvoFileStream::TKuvoFileStream(std::unique_ptr<TStream> owned, TStream& stream, uint16_t mode, std::string file_name)
    : owned_stream_(std::move(owned)),
      file_stream_(&stream),
      buffer_(BufferSize + 1),
      file_name_(std::move(file_name)),
      mode_(mode),
      writing_(IsWriteMode(mode)) {}

TKuvoFileStream::~TKuvoFileStream() {
  try {
    Close();
  } catch (...) {
    // A destructor cannot report; Close() is the way to learn of the failure.
  }
}

std::unique_ptr<TKuvoFileStream> TKuvoFileStream::Create(const std::string& file_name, uint16_t mode,
                                                         const TKuvoFileStreamOptions& options) {
  const bool writing = IsWriteMode(mode);
  std::u16string header;
  if (writing) header = BuildHeader(options, file_name);  // before the file is touched
  auto file = std::make_unique<TFileStream>(file_name, mode);
  if (writing && mode != fmCreate) {
    // Written from the start: stale bytes behind the new end would read as lines.
    std::error_code ec;
    std::filesystem::resize_file(file_name, 0, ec);
    if (ec) throw EFOpenError("Cannot open file \"" + file_name + "\". " + ec.message());
  }
  TStream& ref = *file;
  std::unique_ptr<TKuvoFileStream> stream(new TKuvoFileStream(std::move(file), ref, mode, file_name));
  if (writing) {
    stream->InitWrite(options, header);
  } else {
    stream->InitRead(options);
  }
  return stream;
}

std::unique_ptr<TKuvoFileStream> TKuvoFileStream::CreateOnStream(TStream& stream, uint16_t mode,
                                                                 const std::string& file_name,
                                                                 const TKuvoFileStreamOptions& options) {
  const bool writing = IsWriteMode(mode);
  std::u16string header;
  if (writing) header = BuildHeader(options, file_name);
  std::unique_ptr<TKuvoFileStream> result(new TKuvoFileStream(nullptr, stream, mode, file_name));
  if (writing) {
    result->InitWrite(options, header);
  } else {
    result->InitRead(options);
  }
  return result;
}

void TKuvoFileStream::InitWrite(const TKuvoFileStreamOptions& options, const std::u16string& header) {
  version_ = ResolveVersion(options.Version);
  sp_version_ = ServicePackNumber;
  password_ = options.Password;
  content_type_ = SanitizeHeaderValue(options.ContentType);
  comment_ = SanitizeHeaderValue(options.Comment);
  language_ = SanitizeHeaderValue(options.Language);
  license_name_ = SanitizeHeaderValue(options.LicenseName);
  buffer_[0] = kMark;
  count_ = 1;
  WriteUnits(header.data(), header.size());
  WriteUnits(u"\r\n", 2);
  if (options.Compressed) {
    FlushBuffer();  // mark and header stay uncompressed
    deflater_ = std::make_unique<Deflater>(*file_stream_, file_name_);
  }
}

void TKuvoFileStream::InitRead(const TKuvoFileStreamOptions& options) {
  const int32_t accepted = ResolveVersion(options.Version);
  start_position_ = file_stream_->Position();
  try {
    source_end_ = file_stream_->Size();
  } catch (const Exception&) {
    source_end_ = -1;  // a stream without an end known beforehand
  }
  ReadHeader();
  NoteSourcePosition();
  if (version_ > accepted) {
    throw EKuvoStreamVersionException("Unable to open file: \"" + file_name_ +
                                      "\" was created with a newer version. ");
  }
  CheckPassword(options.Password);
}

// ---------------------------------------------------------------------------
// Reading.
// ---------------------------------------------------------------------------

size_t TKuvoFileStream::ReadFully(char* dest, size_t count) {
  size_t done = 0;
  while (done < count) {
    size_t n = file_stream_->Read(dest + done, count - done);
    if (n == 0) break;
    done += n;
  }
  return done;
}

void TKuvoFileStream::ReadHeader() {
  char raw[HeaderWindow];
  const size_t got = ReadFully(raw, HeaderWindow);
  const bool window_full = got == HeaderWindow;
  char16_t first = 0;
  if (got >= 2) std::memcpy(&first, raw, 2);
  if (got >= 2 && (first == kMark || first == kSwappedMark)) {
    count_ = got / 2;
    std::memcpy(buffer_.data(), raw, count_ * 2);
    pos_ = 1;
  } else {
    is_unicode_ = false;
    for (size_t i = 0; i < got; ++i) buffer_[i] = static_cast<unsigned char>(raw[i]);
    count_ = got;
    pos_ = 0;
  }
  eof_ = pos_ >= count_;

  bool any_tag = false;
  const auto read_tag = [&](std::u16string_view tag) -> std::optional<std::string> {
    if (count_ - pos_ < tag.size() || std::u16string_view(buffer_.data() + pos_, tag.size()) != tag)
      return std::nullopt;
    any_tag = true;
    pos_ += tag.size();
    size_t start = pos_;
    while (pos_ < count_ && buffer_[pos_] != u'#' && buffer_[pos_] != kCr && buffer_[pos_] != kLf) ++pos_;
    std::string value;
    AppendUtf16AsUtf8(value, buffer_.data() + start, pos_ - start);
    return value;
  };

  version_ = kKuvoStreamVersionWithoutTag;
  sp_version_ = kKuvoStreamNoServicePack;
  if (auto v = read_tag(kTagVersion)) version_ = TryTextToInt(*v).value_or(kKuvoStreamVersionWithoutTag);
  if (auto v = read_tag(kTagServicePack)) sp_version_ = TryTextToInt(*v).value_or(kKuvoStreamNoServicePack);
  if (auto v = read_tag(kTagPassword); v && !v->empty()) {
    std::optional<std::string> decoded = DecodePassword(*v);
    if (decoded) {
      password_ = std::move(*decoded);
    } else {
      password_undecodable_ = true;
    }
  }
  bool compressed = false;
  if (auto v = read_tag(kTagCompressed)) compressed = !v->empty();
  if (auto v = read_tag(kTagContentType)) content_type_ = std::move(*v);
  if (auto v = read_tag(kTagComment)) comment_ = std::move(*v);
  if (auto v = read_tag(kTagLanguage)) language_ = std::move(*v);
  if (auto v = read_tag(kTagLicense)) license_name_ = std::move(*v);

  has_header_ = any_tag;
  if (any_tag) {
    line_number_ = 1;  // the header line
    while (pos_ < count_ && buffer_[pos_] != kCr && buffer_[pos_] != kLf) ++pos_;
    if (pos_ < count_ && buffer_[pos_] == kCr) {
      ++pos_;
      // The pair's LF, if any, lies beyond the window.
      if (pos_ == count_ && window_full) pending_lf_ = true;
    }
    if (pos_ < count_ && buffer_[pos_] == kLf) ++pos_;
  } else if (pos_ < count_ && buffer_[pos_] == 0) {
    ++pos_;
  }

  if (compressed) {
    const size_t unit_bytes = is_unicode_ ? 2 : 1;
    int64_t body = start_position_ + static_cast<int64_t>(pos_ * unit_bytes);
    file_stream_->SetPosition(body);
    if (pending_lf_) {
      char16_t next = 0;
      if (ReadFully(reinterpret_cast<char*>(&next), unit_bytes) != unit_bytes || next != kLf)
        file_stream_->SetPosition(body);
      pending_lf_ = false;
    }
    inflater_ = std::make_unique<Inflater>(*file_stream_, file_name_);
    pos_ = count_ = 0;
  } else if (window_full && is_unicode_ && pos_ < count_ && IsHighSurrogate(buffer_[count_ - 1])) {
    carry_ = buffer_[--count_];
  }
}

void TKuvoFileStream::FillBuffer() {
  for (;;) {
    pos_ = 0;
    count_ = 0;
    if (carry_) {
      buffer_[count_++] = *carry_;
      carry_.reset();
    }
    size_t got;
    bool full;
    if (inflater_ || is_unicode_) {
      char* dest = reinterpret_cast<char*>(buffer_.data() + count_);
      got = inflater_ ? inflater_->Read(dest, kBlockBytes) : ReadFully(dest, kBlockBytes);
      full = got == kBlockBytes;
      count_ += got / 2;
    } else {
      bytes_.resize(BufferSize);
      got = ReadFully(reinterpret_cast<char*>(bytes_.data()), BufferSize);
      full = got == BufferSize;
      for (size_t i = 0; i < got; ++i) buffer_[count_ + i] = bytes_[i];
      count_ += got;
    }
    NoteSourcePosition();
    if (full && IsHighSurrogate(buffer_[count_ - 1])) carry_ = buffer_[--count_];
    if (pending_lf_) {
      pending_lf_ = false;
      if (count_ > 0 && buffer_[0] == kLf) pos_ = 1;
    }
    // Only a block that was nothing but the pair's LF asks for another.
    if (pos_ < count_ || got == 0) return;
  }
}

void TKuvoFileStream::ReadLn(std::string& line) {
  assert(!writing_ && !closed_ && "ReadLn on a stream that is not open for reading");
  line.clear();
  if (eof_) read_past_end_ = true;
  for (;;) {
    if (pos_ >= count_) {
      FillBuffer();
      if (pos_ >= count_) break;
    }
    const char16_t* begin = buffer_.data() + pos_;
    const char16_t* end = buffer_.data() + count_;
    const char16_t* cr = begin + AppendUtf16AsUtf8Until(line, begin, count_ - pos_, kCr);
    // Checked block by block, so no more than one block beyond the limit is
    // ever held.
    if (line.size() > max_line_length_) {
      line.clear();
      throw EKuvoStreamLineTooLong("Line " + std::to_string(line_number_ + 1) + " of \"" + file_name_ +
                                   "\" is longer than " + std::to_string(max_line_length_) + " bytes");
    }
    if (cr != end) {
      pos_ = static_cast<size_t>(cr - buffer_.data()) + 1;
      if (pos_ < count_) {
        if (buffer_[pos_] == kLf) ++pos_;
      } else {
        pending_lf_ = true;
      }
      break;
    }
    pos_ = count_;  // the line goes on in the next block
  }
  ++line_number_;
  if (pos_ >= count_) FillBuffer();
  eof_ = pos_ >= count_;
}

std::string TKuvoFileStream::ReadLine() {
  std::string line;
  ReadLn(line);
  return line;
}

void TKuvoFileStream::NoteSourcePosition() {
  if (source_end_ >= 0) source_position_ = file_stream_->Position();
}

size_t TKuvoFileStream::MaxLinesLeft() const {
  if (eof_) return 0;
  uint64_t units = (count_ - pos_) + (carry_ ? 1 : 0);
  const int64_t position = source_end_ >= 0 ? source_position_ : -1;
  if (position < 0) return std::numeric_limits<size_t>::max();
  uint64_t raw_left = static_cast<uint64_t>(std::max<int64_t>(source_end_ - position, 0));
  if (inflater_) {
    // What zlib holds of its input, and a match it has not written out yet.
    raw_left += inflater_->PendingInput();
    units += (raw_left * 1032 + 258) / 2 + 1;
  } else {
    units += is_unicode_ ? (raw_left + 1) / 2 : raw_left;
  }
  return static_cast<size_t>(std::min<uint64_t>(units + 1, std::numeric_limits<size_t>::max()));
}

namespace {

[[noreturn]] void ThrowInvalidCount(std::string_view what, size_t line_number, const std::string& file_name) {
  throw EReadError("Invalid " + std::string(what) + " count in line " + std::to_string(line_number) + " of \"" +
                   file_name + "\"");
}

}  // namespace

int32_t TKuvoFileStream::CheckCount(std::optional<int32_t> count, std::string_view what) const {
  if (!count || *count < 0 || static_cast<size_t>(*count) > MaxLinesLeft())
    ThrowInvalidCount(what, line_number_, file_name_);
  return *count;
}

int32_t TKuvoFileStream::ReadCountField(std::string_view line, size_t& pos, std::string_view what) {
  return CheckCount(GetNextCountField(line, pos), what);
}

int32_t TKuvoFileStream::ReadCountLine(std::string_view what) {
  const std::string line = ReadLine();
  size_t pos = 0;
  return ReadCountField(line, pos, what);
}

int32_t TKuvoFileStream::CheckFieldCount(std::optional<int32_t> count, std::string_view fields,
                                         std::string_view what) const {
  if (!count || *count < 0 || static_cast<size_t>(*count) > MaxFieldsLeft(fields, 0))
    ThrowInvalidCount(what, line_number_, file_name_);
  return *count;
}

int32_t TKuvoFileStream::ReadFieldCountField(std::string_view line, size_t& pos, std::string_view what) const {
  const std::optional<int32_t> count = GetNextCountField(line, pos);
  return CheckFieldCount(count, pos < line.size() ? line.substr(pos) : std::string_view(), what);
}

void TKuvoFileStream::RequireItem(int32_t index, int32_t count, std::string_view what) const {
  if (eof_)
    throw EReadError("Model stream ends after " + std::to_string(index) + " of " + std::to_string(count) + " " +
                     std::string(what));
}

// ---------------------------------------------------------------------------
// Writing.
// ---------------------------------------------------------------------------

void TKuvoFileStream::FlushBuffer() {
  if (count_ == 0) return;
  const char* bytes = reinterpret_cast<const char*>(buffer_.data());
  if (deflater_) {
    deflater_->Write(bytes, count_ * 2);
  } else {
    file_stream_->Write(bytes, count_ * 2);
  }
  count_ = 0;
}

void TKuvoFileStream::WriteUnits(const char16_t* units, size_t count) {
  while (count > 0) {
    if (count_ >= BufferSize) FlushBuffer();
    size_t n = std::min(count, BufferSize - count_);
    std::memcpy(buffer_.data() + count_, units, n * 2);
    count_ += n;
    units += n;
    count -= n;
  }
}

namespace {

#if defined(__SSE2__)
// Short texts (names, dates, numbers written as text) go in as two
// overlapping loads of the text and two overlapping widened stores: no loop
// and no look at each character.
constexpr size_t kShortTextMax = 32;

// The bytes of `text` (4 to 32 of them) as two overlapping halves, in the
// low and high bytes of `first` and `last` (each half as wide as fits).
struct TShortText {
  __m128i first;
  __m128i last;
  size_t width;  // bytes of each half: 4, 8 or 16
};

TShortText LoadShortText(std::string_view text) {
  const char* p = text.data();
  const size_t n = text.size();
  if (n >= 16)
    return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n - 16)), 16};
  if (n >= 8)
    return {_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
            _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + n - 8)), 8};
  int32_t a = 0;
  int32_t b = 0;
  std::memcpy(&a, p, 4);
  std::memcpy(&b, p + n - 4, 4);
  return {_mm_cvtsi32_si128(a), _mm_cvtsi32_si128(b), 4};
}

// Bytes of the text that keep it from the short way: those that are not
// ASCII and, for a text piece, CR (removed) and, for a field, '"' and ','
// (quoted). (The unused high bytes are 0.)
int ShortTextMask(const TShortText& t, bool cr, bool field_marks) {
  const __m128i both = _mm_or_si128(t.first, t.last);
  int mask = _mm_movemask_epi8(both);  // bytes from 0x80 on
  const auto any = [&](char c) {
    const __m128i cc = _mm_set1_epi8(c);
    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(t.first, cc), _mm_cmpeq_epi8(t.last, cc)));
  };
  if (cr) mask |= any('\r');
  if (field_marks) mask |= any('"') | any(',');
  return mask;
}

// Widens the text's units to `dst`, which has room for kShortTextMax units.
void StoreShortText(char16_t* dst, const TShortText& t, size_t n) {
  const __m128i zero = _mm_setzero_si128();
  char16_t* last = dst + n - t.width;
  if (t.width == 16) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(t.first, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(t.first, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), _mm_unpacklo_epi8(t.last, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last + 8), _mm_unpackhi_epi8(t.last, zero));
  } else if (t.width == 8) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(t.first, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(last), _mm_unpacklo_epi8(t.last, zero));
  } else {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(t.first, zero));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(last), _mm_unpacklo_epi8(t.last, zero));
  }
}
#endif

}  // namespace

char16_t* TKuvoFileStream::PutShortText(char16_t* put, std::string_view text, TShortKind kind) {
#if defined(__SSE2__)
  static_assert(kShortTextUnits == kShortTextMax && kShortTextMin == 4, "the widths LoadShortText loads");
  const size_t n = text.size();
  if (n < kShortTextMin || n > kShortTextUnits) return nullptr;
  const TShortText t = LoadShortText(text);
  if (ShortTextMask(t, kind != TShortKind::Raw, kind == TShortKind::Field) != 0) return nullptr;
  StoreShortText(put, t, n);
  return put + n;
#else
  (void)put;
  (void)text;
  (void)kind;
  return nullptr;
#endif
}

void TKuvoFileStream::Write(std::string_view text) {
  assert(writing_ && !closed_ && "Write on a stream that is not open for writing");
  if (count_ + kShortTextUnits <= BufferSize) {
    if (char16_t* end = PutShortText(buffer_.data() + count_, text, TShortKind::Raw)) {
      count_ = static_cast<size_t>(end - buffer_.data());
      return;
    }
  }
  WriteConverted(text);
}

void TKuvoFileStream::WriteConverted(std::string_view text) {
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    if (count_ + 2 > BufferSize) FlushBuffer();
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      const size_t limit = std::min(n, i + (BufferSize - count_));
      char16_t* dst = buffer_.data() + count_;
      const char* src = text.data();
      size_t j = i;  // kept out of memory: `i` goes to NextCodePoint by reference
#if defined(__SSE2__)
      // Runs of ASCII widened sixteen bytes at a time, then eight; fields are
      // mostly shorter than sixteen.
      const __m128i zero = _mm_setzero_si128();
      while (limit - j >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 8), _mm_unpackhi_epi8(bytes, zero));
        dst += 16;
        j += 16;
      }
      if (limit - j >= 8) {
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + j));
        if ((_mm_movemask_epi8(bytes) & 0xFF) == 0) {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi8(bytes, zero));
          dst += 8;
          j += 8;
        }
      }
#endif
      while (j < limit && static_cast<unsigned char>(src[j]) < 0x80) *dst++ = static_cast<char16_t>(src[j++]);
      count_ += j - i;
      i = j;
      continue;
    }
    char32_t cp = NextCodePoint(text, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      buffer_[count_++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      buffer_[count_++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      buffer_[count_++] = static_cast<char16_t>(cp);
    }
  }
}

void TKuvoFileStream::WriteLine(std::string_view text) {
  if (text.find('\r') == std::string_view::npos) {
    Write(text);
  } else {
    Write(StripLineBreaks(text));
  }
  WriteUnits(u"\r\n", 2);
}

void TKuvoFileStream::WriteRawLine(std::string_view text) {
  Write(text);
  WriteUnits(u"\r\n", 2);
}

namespace {

// The characters that make QuoteField quote a text or WriteLine change it.
bool IsPlainField(std::string_view text) {
  if (text.empty()) return true;
  if (text.front() == ' ' || text.back() == ' ') return false;
  for (const char c : text)
    if (c == '"' || c == ',' || c == '\r') return false;
  return true;
}

}  // namespace

void TKuvoFileStream::AppendText(std::string_view text) {
  if (text.empty()) return;
  if (dropped_cr_ && text.front() == '\n') text.remove_prefix(1);
  dropped_cr_ = false;
  if (text.find('\r') == std::string_view::npos) {
    Write(text);
    return;
  }
  dropped_cr_ = text.back() == '\r';
  Write(StripLineBreaks(text));
}

void TKuvoFileStream::AppendQuoted(std::string_view text) {
  if (text.empty()) return;  // nothing put: a CR dropped before still pairs with an LF after
  // Most fields (names, GUIDs, dates, short texts) hold nothing to quote or
  // remove: one look at each character, then the plain conversion. A text
  // starting with LF after a CR dropped at the end of the piece before goes
  // through AppendText, which removes the pair.
  const bool pairs_with_dropped_cr = dropped_cr_ && text.front() == '\n';
  if (!pairs_with_dropped_cr && text.front() != ' ' && text.back() != ' ' && count_ + kShortTextUnits <= BufferSize) {
    if (char16_t* end = PutShortText(buffer_.data() + count_, text, TShortKind::Field)) {
      count_ = static_cast<size_t>(end - buffer_.data());
      dropped_cr_ = false;
      return;
    }
  }
  if (IsPlainField(text) && !pairs_with_dropped_cr) {
    dropped_cr_ = false;
    WriteConverted(text);  // the short way was tried above
  } else if (FieldNeedsQuotes(text)) {
    AppendText(QuoteField(text));
  } else {
    AppendText(text);
  }
}

// Numbers and GUIDs are formatted straight into the buffer.
void TKuvoFileStream::AppendLongInt(int64_t value) {
  assert(writing_ && !closed_ && "Append on a stream that is not open for writing");
  if (count_ + kIntCharsMax > BufferSize) FlushBuffer();
  count_ += IntToChars(buffer_.data() + count_, value);
  dropped_cr_ = false;
}

char16_t* TKuvoFileStream::PutLongInt(char16_t* put, int64_t value) { return put + IntToChars(put, value); }

char16_t* TKuvoFileStream::FlushAt(char16_t* put) {
  count_ = static_cast<size_t>(put - buffer_.data());
  dropped_cr_ = false;
  FlushBuffer();
  return buffer_.data();
}

void TKuvoFileStream::AppendGuid(const TGUID& guid) {
  assert(writing_ && !closed_ && "Append on a stream that is not open for writing");
  if (count_ + kGuidTextLength > BufferSize) FlushBuffer();
  GuidToChars(buffer_.data() + count_, guid);
  count_ += kGuidTextLength;
  dropped_cr_ = false;
}

void TKuvoFileStream::Close() {
  if (closed_) return;
  closed_ = true;
  if (writing_) {
    FlushBuffer();
    if (deflater_) deflater_->Finish();
  }
  deflater_.reset();
  inflater_.reset();
  owned_stream_.reset();
}

void TKuvoFileStream::CheckPassword(const std::string& given) {
  if (password_.empty() && !password_undecodable_) return;
  if (given == SkipPasswordCheckMarker) return;
  // A stored form of another encoding: no typed text could ever match it.
  if (password_undecodable_) throw EKuvoStreamPasswordException(kPasswordIncorrect);
  if (given == password_) return;
  std::string typed;
  if (!QueryPassword(kPasswordCaption, false, typed) || typed != password_)
    throw EKuvoStreamPasswordException(kPasswordIncorrect);
}

}  // namespace kuvo
