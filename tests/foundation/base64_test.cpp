// MIME Base64 of texts and streams; vectors checked with the `base64` command.
#include "foundation/base64.h"

#include <gtest/gtest.h>

#include "foundation/byte_stream.h"
#include "foundation/errors.h"

namespace kuvo {
namespace base64_test {
namespace {

struct Vector {
  const char* plain;
  const char* encoded;
};

const Vector kVectors[] = {
    {"", ""},
    {"a", "YQ=="},
    {"ab", "YWI="},
    {"Man", "TWFu"},
    {"Four score", "Rm91ciBzY29yZQ=="},
    {"\xC3\xA4\xE2\x82\xAC", "w6Tigqw="},  // ä€ as UTF-8
};

TEST(Base64, EncodesAndDecodesKnownVectors) {
  for (const auto& v : kVectors) {
    EXPECT_EQ(Base64EncodeStr(v.plain), v.encoded) << v.plain;
    EXPECT_EQ(Base64DecodeStr(v.encoded), v.plain) << v.encoded;
  }
}

TEST(Base64, RoundTripsEveryByteValue) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  std::string encoded = Base64EncodeStr(bytes);
  EXPECT_EQ(encoded.find('\n'), std::string::npos);  // one line
  EXPECT_EQ(Base64DecodeStr(encoded), bytes);
}

TEST(Base64, DecodingSkipsWhiteSpace) {
  EXPECT_EQ(Base64DecodeStr("Rm91ciBz\r\nY29yZQ==\n"), "Four score");
  EXPECT_EQ(Base64DecodeStr(" T W F u\t"), "Man");
}

std::string DecodeError(std::string_view text) {
  try {
    Base64DecodeStr(text);
  } catch (const EBase64EncodingError& e) {
    return e.Message();
  }
  return "(no error)";
}

TEST(Base64, RejectsMalformedTextWithoutQuotingIt) {
  EXPECT_EQ(DecodeError("abc"), "Base64 encoding not valid \"<3 characters>\"");
  EXPECT_EQ(DecodeError("ab!d"), "Base64 Encoding contains an invalid character \"!\"");
  EXPECT_EQ(DecodeError("ab\u00E4d"), "Base64 Encoding contains an invalid character \"\xC3\xA4\"");
  // Padding may only close the last group.
  EXPECT_EQ(DecodeError("ab=c"), "Base64 encoding not valid \"<4 characters>\"");
  EXPECT_EQ(DecodeError("a==="), "Base64 encoding not valid \"<4 characters>\"");
  EXPECT_EQ(DecodeError("YQ==YQ=="), "Base64 encoding not valid \"<8 characters>\"");
  // A secret handed to the decoder never shows up in the message.
  const std::string secret = "c2VjcmV0LXBhc3N3b3Jk\nLTQy1";
  std::string msg = DecodeError(secret);
  EXPECT_EQ(msg, "Base64 encoding not valid \"<25 characters>\"");
  EXPECT_EQ(msg.find("c2Vj"), std::string::npos);
}

TEST(Base64, StreamsFromPositionZeroAndToTheCurrentPosition) {
  TMemoryStream source(std::string("Four score"));
  source.Seek(0, TSeekOrigin::End);
  EXPECT_EQ(Base64EncodeStream(&source), "Rm91ciBzY29yZQ==");

  TMemoryStream dest(std::string("xx"));
  dest.Seek(0, TSeekOrigin::End);
  Base64DecodeToStream("TWFu", &dest);
  EXPECT_EQ(dest.Bytes(), "xxMan");

  EXPECT_THROW(Base64DecodeToStream("abc", &dest), EBase64EncodingError);
  EXPECT_EQ(dest.Bytes(), "xxMan");  // nothing written for bad input
}

TEST(Base64, NilStreamsAreArgumentErrors) {
  try {
    Base64EncodeStream(nullptr);
    FAIL();
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Argument aStream (nil) may not be nil");
  }
  try {
    Base64DecodeToStream("TWFu", nullptr);
    FAIL();
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Argument aDest (nil) may not be nil");
  }
}

}  // namespace
}  // namespace base64_test
}  // namespace kuvo
