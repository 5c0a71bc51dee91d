// The model text stream: the container of model files (kind "ZRM"), of the
// balance files kept beside cached plans and of the other line-oriented files
// of the model layer. It reads and writes lines of text; it knows nothing of
// model objects.
//
// File format (every reader and writer of model files relies on it):
// - UTF-16 little-endian with the byte-order mark FF FE; lines end in CR LF.
// - The first line is the header, a row of '#' tags in this order, each
//   optional tag only when it has a value:
//     "#VNR#" version "#SPNR#" service pack [ "#PWD#" encoded password ]
//     [ "#Z#1" ] [ "#TYPE#" content type ] [ "#CMT#" comment ]
//     [ "#LANG#" language ] [ "#LIC#" licence name ]
//   e.g. "#VNR#6115#SPNR#0". Readers look for it in the first 300 bytes only
//   and try the tags in exactly that order: a tag out of turn is not seen, and
//   neither are the ones after it that are not in order behind it.
// - With "#Z#" (any non-empty value, "0" included) the body is one zlib stream
//   (RFC 1950) starting right after the header's CR LF and running to the end
//   of the file; it inflates to UTF-16LE text without a mark.
// - A file without the mark is 8-bit text, each byte the character of the
//   same code (ISO 8859-1). If such a header says "#Z#", the zlib body starts
//   right after its line end and inflates to UTF-16LE like any other.
//
// Reading hands out lines without their line end: CR LF and a lone CR end a
// line (also when the pair is split between two blocks), a lone LF stays part
// of the line. `Eof` turns true as soon as the last line has been handed out,
// so `while (!stream.Eof()) stream.ReadLn(line);` sees every line once. A file
// that holds only a header reads as one empty line.
//
// What this writer guarantees so that every file it writes reads back as
// written (write, read, write again gives the same bytes):
// - Header values lose CR and LF; '#' in them becomes '_'. A header line that
//   would not fit into the readers' 300-byte window (more than 147 UTF-16
//   units) is refused with EKuvoStreamHeaderException before anything is
//   written; `Create` then has not even created or truncated the file.
// - `WriteLine` removes every CR LF pair from the text and then every CR that
//   is left (a lone LF is kept: the reader keeps it in the line).
// - `Write` and `WriteRawLine` write the text as given, for callers that write
//   several lines at once.
//
// Texts going in and out are UTF-8; the stream converts at its boundary.
// A stream is used by one thread at a time; it holds no lock.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"

namespace kuvo {

struct TGUID;

// The version written by default and the newest one accepted by default.
constexpr int32_t kKuvoStreamVersion = 6115;
// Assumed for a file whose header has no (valid) version.
constexpr int32_t kKuvoStreamVersionWithoutTag = 4000;
// Assumed for a file whose header has no (valid) service-pack number.
constexpr int32_t kKuvoStreamNoServicePack = -1;

// Given in place of the password by readers that need only the header values:
// neither the password comparison nor the prompt takes place.
inline constexpr std::string_view SkipPasswordCheckMarker = "--OmitLockTestOnLoadFlagXY--";

// The installed service pack, written after "#SPNR#". Process-wide; set it at
// start-up, before streams are written on other threads. Nothing sets it, so
// it is 0.
extern int32_t ServicePackNumber;

// The file was written by a newer version than the reader accepts.
KUVO_DECLARE_EXCEPTION(EKuvoStreamVersionException, Exception);
// The file is protected and the password was not given, was typed wrongly,
// the prompt was cancelled or nobody could be asked.
KUVO_DECLARE_EXCEPTION(EKuvoStreamPasswordException, Exception);
// The header line to write does not fit into the readers' window.
KUVO_DECLARE_EXCEPTION(EKuvoStreamHeaderException, Exception);
// A line to read is longer than the stream's limit (MaxLineLength).
KUVO_DECLARE_EXCEPTION(EKuvoStreamLineTooLong, EReadError);
// The zlib body could not be written or is damaged (raised from ReadLn).
KUVO_DECLARE_EXCEPTION(EZCompressionError, EStreamError);
KUVO_DECLARE_EXCEPTION(EZDecompressionError, EStreamError);

// A stream's lines, for code that holds no class reference.
// {2268EA9D-9260-4C87-8DB0-21493FA95983}. Not an owner: never delete through it.
class IKuvoFileStream {
 public:
  static constexpr std::string_view Iid = "{2268EA9D-9260-4C87-8DB0-21493FA95983}";
  virtual void WriteLine(std::string_view text) = 0;
  virtual std::string ReadLine() = 0;
  // Counts read from the stream; see TKuvoFileStream.
  virtual int32_t ReadCountField(std::string_view line, size_t& pos, std::string_view what) = 0;
  virtual int32_t ReadCountLine(std::string_view what) = 0;
  virtual int32_t CheckFieldCount(std::optional<int32_t> count, std::string_view fields,
                                  std::string_view what) const = 0;
  virtual void RequireItem(int32_t index, int32_t count, std::string_view what) const = 0;

 protected:
  virtual ~IKuvoFileStream() = default;
};

// A small object that writes itself into a stream and reads itself back.
// {44C46F33-2ADA-4466-907C-4D626BBE1C02}
class IFileStreamReaderWriter {
 public:
  static constexpr std::string_view Iid = "{44C46F33-2ADA-4466-907C-4D626BBE1C02}";
  // Writes the object's line or lines.
  virtual void WriteToStream(IKuvoFileStream& stream) = 0;
  // Reads the object from `line`, already read by the caller, taking further
  // lines from `stream` when the object has more than one.
  virtual void ReadFromStream(const std::string& line, IKuvoFileStream& stream) = 0;

 protected:
  virtual ~IFileStreamReaderWriter() = default;
};

// What a stream is opened with. Version: reading, the newest version accepted;
// writing, the version written; -1 stands for kKuvoStreamVersion. Password:
// writing, the one to store (empty: none); reading, the one the caller knows
// or SkipPasswordCheckMarker. The other values are only written; reading
// ignores them (the header decides).
struct TKuvoFileStreamOptions {
  std::string Language{};
  std::string Password{};
  int32_t Version = -1;
  bool Compressed = false;
  std::string ContentType{};
  std::string Comment{};
  std::string LicenseName{};
};

class TKuvoFileStream final : public IKuvoFileStream {
 public:
  static constexpr size_t BufferSize = 100000;  // characters per block
  static constexpr size_t HeaderWindow = 300;   // bytes searched for the header
  // Longest header line (UTF-16 units, without the mark) whose CR LF still
  // falls inside the window.
  static constexpr size_t MaxHeaderLength = HeaderWindow / 2 - 3;
  // Longest line handed out, in bytes of its UTF-8 text: far above any real
  // model line (a few kilobytes; long documentation texts some hundred), low
  // enough that a damaged or hostile file (a compressed body that inflates
  // to one endless line) cannot take the memory of the process.
  static constexpr size_t MaxLineLength = 64 * 1024 * 1024;

  // Opens `file_name` and owns the file. Mode fmOpenRead (0) reads;
  // fmCreate (0xFF00) creates or truncates and writes; fmOpenWrite (1) writes
  // an existing file from its start, cutting off what was there. The file's
  // own open errors (EFOpenError, EFCreateError) pass through.
  static std::unique_ptr<TKuvoFileStream> Create(const std::string& file_name, uint16_t mode,
                                                 const TKuvoFileStreamOptions& options = {});
  // Works on the caller's stream from its current position; the stream must
  // outlive this object and is not freed by it. `file_name` only names the
  // stream in messages.
  static std::unique_ptr<TKuvoFileStream> CreateOnStream(TStream& stream, uint16_t mode,
                                                         const std::string& file_name,
                                                         const TKuvoFileStreamOptions& options = {});

  // Completes a written file as Close does, but swallows errors: call Close to
  // learn whether the last block reached the file.
  ~TKuvoFileStream() override;
  TKuvoFileStream(const TKuvoFileStream&) = delete;
  TKuvoFileStream& operator=(const TKuvoFileStream&) = delete;

  // Writing: flushes the last block, ends the zlib stream and releases the
  // file; the file is complete only after this. Reading: releases the file.
  // Nothing may be read or written afterwards; a second call does nothing.
  void Close();

  // The next line without its line end; sets Eof. Raises EZDecompressionError
  // for a damaged compressed body, and EKuvoStreamLineTooLong "Line %d of
  // "%s" is longer than %d bytes" (the line's number in the file, the header
  // line counting as line 1) for a line beyond MaxLineLength (or the limit
  // set below); the stream cannot be read further then.
  void ReadLn(std::string& line);
  std::string ReadLine() override;

  // Counts. Every count a reader takes from the stream goes through these
  // before anything is allocated or looped, so that a damaged or hostile
  // count (2^31 groups, settings, lines) is refused at once instead of
  // making the reader loop or grow for each item the stream cannot hold.
  //
  // ReadCountField: the count field at `pos` of the line just read (empty
  // gives 0), counting items that follow in the stream, each on at least one
  // line of its own. EReadError "Invalid %s count in line %d of "%s"" (what,
  // LineNumber, FileName) for a field that is no count (negative, text,
  // beyond 32 bits) and for a count above MaxLinesLeft.
  int32_t ReadCountField(std::string_view line, size_t& pos, std::string_view what) override;
  // The next line holds such a count as its first field.
  int32_t ReadCountLine(std::string_view what) override;
  // The check of both on a count a reader has taken in its own way (nil for
  // one that is no count).
  int32_t CheckCount(std::optional<int32_t> count, std::string_view what) const;
  // A count of fields that follow in `fields` (the rest of a line): the same
  // error for one that is no count or is above what the text can hold
  // (MaxFieldsLeft). ReadFieldCountField: such a count at `pos` of `line`,
  // its fields following on the same line.
  int32_t CheckFieldCount(std::optional<int32_t> count, std::string_view fields,
                          std::string_view what) const override;
  int32_t ReadFieldCountField(std::string_view line, size_t& pos, std::string_view what) const;
  // Inside a loop over counted items, before item `index` (0-based) of
  // `count` is read: EReadError "Model stream ends after %d of %d %s" when
  // the stream has no line left for it.
  void RequireItem(int32_t index, int32_t count, std::string_view what) const override;
  // Reading: at most how many lines are still to come (0 after the last
  // one). Every line but the last ends in at least one unit, and a
  // compressed body inflates to no more than zlib's limit of 1032 bytes per
  // byte; the bound is loose for compressed files and tight otherwise.
  size_t MaxLinesLeft() const;

  // See the file comment for what each one removes.
  void WriteLine(std::string_view text) override;
  void WriteRawLine(std::string_view text);
  void Write(std::string_view text);

  // One line written in place, piece by piece, for writers that would
  // otherwise build its text first: the pieces followed by EndLine give the
  // bytes WriteLine gives for the pieces joined. Line breaks in text pieces
  // are removed as WriteLine removes them, also a CR LF pair split between
  // two text pieces.
  void AppendText(std::string_view text);
  void AppendQuoted(std::string_view text);  // QuoteField(text)
  void AppendGuid(const TGUID& guid);        // GuidToStr(guid)
  // IntToText(value); the one digit of most integer fields without a call.
  void AppendInt(int64_t value) {
    if (static_cast<uint64_t>(value) < 10) {
      AppendChar(static_cast<char>('0' + value));
    } else {
      AppendLongInt(value);
    }
  }
  // An ASCII character other than CR and LF.
  void AppendChar(char c) {
    assert(c != '\r' && c != '\n' && static_cast<unsigned char>(c) < 0x80 && "AppendChar takes a separator");
    if (count_ >= BufferSize) FlushBuffer();
    buffer_[count_++] = static_cast<char16_t>(c);
    dropped_cr_ = false;
  }
  void EndLine() {
    if (count_ + 2 > BufferSize) FlushBuffer();
    buffer_[count_] = u'\r';
    buffer_[count_ + 1] = u'\n';
    count_ += 2;
    dropped_cr_ = false;
  }

  // The same pieces for writers that put many of them between calls that
  // cannot touch the stream (the getters of the object written): the cursor
  // holds the write position itself, so that it stays in a register instead
  // of going through the stream for every piece. Text pieces go through the
  // stream (Text, Quoted). While a cursor is open nothing else may write to
  // the stream; it hands its position back when it ends (or at Close()).
  class TWriteCursor {
   public:
    explicit TWriteCursor(TKuvoFileStream& stream) : stream_(stream) { Reload(); }
    ~TWriteCursor() { Close(); }
    TWriteCursor(const TWriteCursor&) = delete;
    TWriteCursor& operator=(const TWriteCursor&) = delete;

    [[gnu::always_inline]] void Char(char c) {
      assert(c != '\r' && c != '\n' && static_cast<unsigned char>(c) < 0x80 && "Char takes a separator");
      Room(1);
      *put_++ = static_cast<char16_t>(c);
    }
    [[gnu::always_inline]] void Int(int64_t value) {
      if (static_cast<uint64_t>(value) < 10) {
        Room(1);
        *put_++ = static_cast<char16_t>(u'0' + value);
      } else {
        Room(kIntCharsMax);
        put_ = PutLongInt(put_, value);
      }
    }
    [[gnu::always_inline]] void Guid(const TGUID& guid) {
      Room(kGuidTextLength);
      GuidToChars(put_, guid);
      put_ += kGuidTextLength;
    }
    [[gnu::always_inline]] void EndLine() {
      Room(2);
      put_[0] = u'\r';
      put_[1] = u'\n';
      put_ += 2;
    }
    // Short ASCII texts (most names, dates and texts of model files) are put
    // at once; others go through the stream.
    void Text(std::string_view text) {
      if (PutShort(text, false)) return;
      Close();
      stream_.AppendText(text);
      Reload();
    }
    void Quoted(std::string_view text) {
      if (PutShort(text, true)) return;
      Close();
      stream_.AppendQuoted(text);
      Reload();
    }
    // Lets `write` put pieces through the stream's own calls, the position
    // handed back before and taken again after. Give it the stream, never
    // the cursor: a cursor passed to a call is kept in memory.
    template <class F>
    void WithStream(F&& write) {
      Close();
      write(stream_);
      Reload();
    }
    // Hands the position back to the stream; the cursor may be used again.
    [[gnu::always_inline]] void Close() {
      if (put_ == start_) return;
      stream_.count_ = static_cast<size_t>(put_ - stream_.buffer_.data());
      stream_.dropped_cr_ = false;
      start_ = put_;
    }

   private:
    // A text that starts with LF goes through the stream, which knows
    // whether a CR removed just before makes a pair with it.
    bool PutShort(std::string_view text, bool field) {
      if (text.size() - kShortTextMin > kShortTextUnits - kShortTextMin || text.front() == '\n') return false;
      if (field && (text.front() == ' ' || text.back() == ' ')) return false;
      Room(kShortTextUnits);
      char16_t* end = PutShortText(put_, text, field ? TShortKind::Field : TShortKind::Text);
      if (end == nullptr) return false;
      put_ = end;
      return true;
    }
    [[gnu::always_inline]] void Reload() {
      assert(stream_.writing_ && !stream_.closed_ && "a cursor on a stream that is not open for writing");
      put_ = start_ = stream_.buffer_.data() + stream_.count_;
      end_ = stream_.buffer_.data() + BufferSize;
    }
    // Only the position goes to the calls made from here, never the cursor,
    // so that the compiler may keep it in a register.
    [[gnu::always_inline]] void Room(size_t units) {
      if (static_cast<size_t>(end_ - put_) >= units) [[likely]]
        return;
      put_ = start_ = stream_.FlushAt(put_);
    }

    TKuvoFileStream& stream_;
    char16_t* put_ = nullptr;
    char16_t* start_ = nullptr;  // the position the stream knows of
    char16_t* end_ = nullptr;
  };

  bool IsCompressed() const { return inflater_ != nullptr || deflater_ != nullptr; }
  bool Eof() const { return eof_; }
  // Reading: a line was asked for after the last one had been handed out
  // (it read as empty). Readers of a layout that ends in known lines use it
  // to tell a cut-off file from a complete one.
  bool ReadPastEnd() const { return read_past_end_; }

  int32_t Version() const { return version_; }
  int32_t SpVersion() const { return sp_version_; }
  // Reading: the first line held at least one header tag. Model files always
  // have a header; a text, an empty file or a zip archive reads without one.
  bool HasHeader() const { return has_header_; }
  // Reading: the stored password after decoding (empty when the file has none).
  const std::string& Password() const { return password_; }
  const std::string& Language() const { return language_; }
  const std::string& LicenseName() const { return license_name_; }
  const std::string& ContentType() const { return content_type_; }
  const std::string& Comment() const { return comment_; }
  const std::string& FileName() const { return file_name_; }
  bool OwnsStream() const { return owned_stream_ != nullptr; }
  // False for an 8-bit (ISO 8859-1) file.
  bool IsUnicode() const { return is_unicode_; }
  uint16_t Mode() const { return mode_; }
  // Reading: a lower line limit than MaxLineLength, for callers that know
  // their lines are short (and for tests).
  void SetMaxLineLength(size_t bytes) { max_line_length_ = bytes; }
  // Reading: the lines handed out so far, the header line included.
  size_t LineNumber() const { return line_number_; }

 private:
  class Inflater;
  class Deflater;

  TKuvoFileStream(std::unique_ptr<TStream> owned, TStream& stream, uint16_t mode, std::string file_name);
  void InitRead(const TKuvoFileStreamOptions& options);
  void InitWrite(const TKuvoFileStreamOptions& options, const std::u16string& header);
  void ReadHeader();
  void CheckPassword(const std::string& given);
  void FillBuffer();
  // Reading: remembers where the source stands. Only the header and
  // FillBuffer move it, and asking a file is a system call, too dear for
  // every count checked.
  void NoteSourcePosition();
  size_t ReadFully(char* dest, size_t count);
  void WriteUnits(const char16_t* units, size_t count);
  void AppendLongInt(int64_t value);
  // ASCII texts of kShortTextMin to kShortTextUnits units are written at
  // once, without a look at each character.
  static constexpr size_t kShortTextUnits = 32;
  static constexpr size_t kShortTextMin = 4;
  enum class TShortKind { Raw, Text, Field };  // what the text must not hold: see PutShortText
  static char16_t* PutLongInt(char16_t* put, int64_t value);
  // Puts a short ASCII text at `put` (room for kShortTextUnits) and answers
  // its end; nullptr (nothing put) for a text of another length, one that is
  // not ASCII, and, unless Raw, one holding CR and, for a Field, '"' or ','.
  // (A field starting or ending with a blank is quoted too: the callers
  // keep those from the short way.)
  static char16_t* PutShortText(char16_t* put, std::string_view text, TShortKind kind);
  // Write without the short way: the text converted unit by unit, runs of
  // ASCII widened at once.
  void WriteConverted(std::string_view text);
  // Writes the buffer up to `put` (the end of pieces just put); answers the
  // buffer's start.
  char16_t* FlushAt(char16_t* put);
  void FlushBuffer();

  std::unique_ptr<TStream> owned_stream_;
  TStream* file_stream_;
  std::unique_ptr<Inflater> inflater_;
  std::unique_ptr<Deflater> deflater_;

  // Reading: units [pos_, count_) wait to be handed out; writing: count_
  // units wait to be written.
  std::vector<char16_t> buffer_;
  size_t pos_ = 0;
  size_t count_ = 0;
  std::vector<unsigned char> bytes_;  // raw 8-bit block before widening
  // Reading: a high surrogate held back from the end of a block so that a
  // surrogate pair is never split between two blocks.
  std::optional<char16_t> carry_;
  // Reading: the last block ended with a CR that ended a line, so an LF at
  // the start of the next block is the second half of that pair.
  bool pending_lf_ = false;
  // Writing: the last text piece of the line ended in a CR that was
  // removed, so an LF starting the next text piece goes with it.
  bool dropped_cr_ = false;
  bool source_done_ = false;

  int32_t version_ = kKuvoStreamVersion;
  int32_t sp_version_ = kKuvoStreamNoServicePack;
  std::string password_;
  bool password_undecodable_ = false;
  std::string language_;
  std::string license_name_;
  std::string content_type_;
  std::string comment_;
  std::string file_name_;
  bool is_unicode_ = true;
  bool has_header_ = false;
  uint16_t mode_;
  bool writing_;
  bool closed_ = false;
  bool eof_ = false;
  bool read_past_end_ = false;
  int64_t start_position_ = 0;
  int64_t source_end_ = -1;  // reading: the size of the underlying stream; -1 unknown
  int64_t source_position_ = -1;  // reading: its position after the last block read
  size_t max_line_length_ = MaxLineLength;
  size_t line_number_ = 0;
};

// The stored form of a password after "#PWD#": reversible, character by
// character, never containing '#', CR or LF (the form is described in the
// source). DecodePassword gives nullopt for a text that this encoding cannot
// have produced.
std::string EncodePassword(std::string_view password);
std::optional<std::string> DecodePassword(std::string_view stored);

}  // namespace kuvo
