#include "foundation/base64.h"

#include <unicode/uchar.h>

#include <cstdint>

#include "foundation/byte_stream.h"
#include "foundation/number_text.h"
#include "foundation/utf.h"
#include "foundation/utils.h"

namespace kuvo {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

bool IsWhiteSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(cp));
}

int DigitValue(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

[[noreturn]] void RaiseNotValid(std::string_view cleaned) {
  size_t n = Utf16Length(cleaned);
  throw EBase64EncodingError("Base64 encoding not valid \"<" + IntToText(static_cast<int64_t>(n)) +
                             (n == 1 ? " character>\"" : " characters>\""));
}

// The checks and the decoding of Base64DecodeStr.
std::string Decode(std::string_view text) {
  std::string cleaned;
  cleaned.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    size_t start = pos;
    char32_t cp = NextCodePoint(text, pos);
    if (!IsWhiteSpace(cp)) cleaned.append(text.substr(start, pos - start));
  }
  if (Utf16Length(cleaned) % 4 != 0) RaiseNotValid(cleaned);
  for (size_t pos = 0; pos < cleaned.size();) {
    size_t start = pos;
    NextCodePoint(cleaned, pos);
    char c = cleaned[start];
    if (pos - start != 1 || (c != '=' && DigitValue(c) < 0))
      throw EBase64EncodingError("Base64 Encoding contains an invalid character \"" +
                                 cleaned.substr(start, pos - start) + "\"");
  }
  // Padding may only close the last group, with one or two '='.
  size_t first_pad = cleaned.find('=');
  if (first_pad != std::string::npos) {
    size_t pads = cleaned.size() - first_pad;
    if (pads > 2 || cleaned.find_first_not_of('=', first_pad) != std::string::npos) RaiseNotValid(cleaned);
  }
  std::string out;
  out.reserve(cleaned.size() / 4 * 3);
  for (size_t i = 0; i < cleaned.size(); i += 4) {
    int d[4];
    int data = 0;
    for (int j = 0; j < 4; ++j) {
      d[j] = cleaned[i + j] == '=' ? 0 : DigitValue(cleaned[i + j]);
      if (cleaned[i + j] != '=') ++data;
    }
    uint32_t v = (static_cast<uint32_t>(d[0]) << 18) | (static_cast<uint32_t>(d[1]) << 12) |
                 (static_cast<uint32_t>(d[2]) << 6) | static_cast<uint32_t>(d[3]);
    out += static_cast<char>((v >> 16) & 0xFF);
    if (data >= 3) out += static_cast<char>((v >> 8) & 0xFF);
    if (data == 4) out += static_cast<char>(v & 0xFF);
  }
  return out;
}

}  // namespace

std::string Base64EncodeStr(std::string_view text) { return Encode(text); }

std::string Base64EncodeStream(TStream* stream) {
  CheckObjArgNotNil(stream, "aStream");
  stream->SetPosition(0);
  std::string bytes;
  char buf[65536];
  for (size_t n; (n = stream->Read(buf, sizeof buf)) > 0;) bytes.append(buf, n);
  return Encode(bytes);
}

std::string Base64DecodeStr(std::string_view text) { return Decode(text); }

void Base64DecodeToStream(std::string_view text, TStream* dest) {
  CheckObjArgNotNil(dest, "aDest");
  std::string bytes = Decode(text);
  dest->Write(bytes.data(), bytes.size());
}

}  // namespace kuvo
