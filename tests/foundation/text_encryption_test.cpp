#include "foundation/text_encryption.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/base64.h"
#include "foundation/utf.h"

namespace kuvo {
namespace text_encryption_test {
namespace {

// Every test leaves the process on the built-in text key.
class TextEncryptionTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTextEncryptionKey(""); }
  void TearDown() override { SetTextEncryptionKey(""); }
};

std::string ToHex(const uint8_t* data, size_t size) {
  static const char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    hex.push_back(kDigits[data[i] >> 4]);
    hex.push_back(kDigits[data[i] & 0xF]);
  }
  return hex;
}

// The cipher text form back to bytes: each character's code is one byte.
std::string CipherTextBytes(const std::string& text) {
  std::string bytes;
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = NextCodePoint(text, pos);
    EXPECT_LE(cp, 0xFFu);
    bytes.push_back(static_cast<char>(cp));
  }
  return bytes;
}

// Vectors made with the openssl command line, independent of this code:
//   D=$(printf '%s' 'uXoP27##' | openssl dgst -sha256 -r | cut -c1-64)
//   printf '%s' "$TEXT" | openssl enc -aes-256-cbc -K $D -iv ${D:0:32} -base64 -A
// (the key is the whole digest, the initialisation vector its first 16 bytes;
// texts as UTF-8 bytes).
struct TVector {
  const char* text;
  const char* stored;
};
const TVector kDefaultKeyVectors[] = {
    {"x", "o10vuVUQVnUOLPqT01viYQ=="},
    {"Geheim!", "HYCUgFSPdK/htLzrVng5tQ=="},
    {"0123456789abcdef", "fSREEnHyvja8xgrOLwWQsWnWGuK/kDLckSNCMN2IyLw="},
    {"Kennwort-\xC3\x9Cmlaut\xE2\x82\xAC", "kF9XOA52E9+mhkgDKalxcC2o+Lojfsf6XGwqc+UED5o="},  // "Kennwort-Ümlaut€"
};

TEST_F(TextEncryptionTest, MatchesVectorsMadeWithOpenssl) {
  for (const TVector& v : kDefaultKeyVectors) {
    SCOPED_TRACE(v.text);
    EXPECT_EQ(EncryptString(v.text), v.stored);
    EXPECT_EQ(DecryptString(v.stored), v.text);
  }
  // A NUL inside the text is kept: printf 'a\0b' | openssl enc ... (as above)
  const std::string with_nul("a\0b", 3);
  EXPECT_EQ(EncryptString(with_nul), "jI1Gvh5d56hp9aZSn27Zyg==");
  EXPECT_EQ(DecryptString("jI1Gvh5d56hp9aZSn27Zyg=="), with_nul);
}

TEST_F(TextEncryptionTest, KeyMaterialIsTheDigestOfTheKeyText) {
  // printf '%s' 'uXoP27##' | openssl dgst -sha256
  TTextKeyMaterial material = DeriveTextKeyMaterial("uXoP27##");
  EXPECT_EQ(ToHex(material.Key.data(), material.Key.size()),
            "fa70d8ed03f6b710aa1782898de5fda67a982d0841606ecabf49842f62f30b45");
  EXPECT_EQ(ToHex(material.IV.data(), material.IV.size()), "fa70d8ed03f6b710aa1782898de5fda6");
  // printf '' | openssl dgst -sha256
  material = DeriveTextKeyMaterial("");
  EXPECT_EQ(ToHex(material.Key.data(), material.Key.size()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST_F(TextEncryptionTest, KeyTextCountsTheLowByteOfEachCharacter) {
  // "Schlüssel": 'ü' (U+00FC) counts as the one byte 0xFC, not its UTF-8 pair.
  //   D=$(printf 'Schl\xfcssel' | openssl dgst -sha256 -r | cut -c1-64)
  //   printf '%s' 'Geheim!' | openssl enc -aes-256-cbc -K $D -iv ${D:0:32} -base64 -A
  const std::string key = "Schl\xC3\xBCssel";
  const std::string stored = "izmNxG+3xJSpaNJN2IA1OA==";
  EXPECT_EQ(Base64EncodeStr(CipherTextBytes(EncryptTextWithKey("Geheim!", key))), stored);
  EXPECT_EQ(DecryptTextWithKey(Latin1ToUtf8(Base64DecodeStr(stored)), key), "Geheim!");
}

TEST_F(TextEncryptionTest, CipherTextHoldsOneCharacterPerByte) {
  const std::string cipher = EncryptTextDefault("Geheim!");
  EXPECT_TRUE(IsValidUtf8(cipher));
  EXPECT_EQ(CodePointCount(cipher), 16u);
  EXPECT_EQ(Base64EncodeStr(CipherTextBytes(cipher)), "HYCUgFSPdK/htLzrVng5tQ==");
  EXPECT_EQ(DecryptTextDefault(cipher), "Geheim!");
  EXPECT_EQ(DecryptTextWithKey(EncryptTextWithKey("Geheim!", "k"), "k"), "Geheim!");
}

TEST_F(TextEncryptionTest, EmptyTextStaysEmpty) {
  EXPECT_EQ(EncryptString(""), "");
  EXPECT_EQ(DecryptString(""), "");
  EXPECT_EQ(DecryptString(" \r\n"), "");
  EXPECT_EQ(EncryptTextDefault(""), "");
  EXPECT_EQ(DecryptTextDefault(""), "");
  EXPECT_EQ(EncryptTextWithKey("", "k"), "");
  EXPECT_EQ(DecryptTextWithKey("", "k"), "");
}

TEST_F(TextEncryptionTest, StoredLengthFollowsTheBlocks) {
  const struct {
    size_t utf8_bytes;
    size_t stored_chars;
  } kCases[] = {{1, 24}, {15, 24}, {16, 44}, {17, 44}, {31, 44}, {32, 64}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.utf8_bytes);
    const std::string text(c.utf8_bytes, 'a');
    EXPECT_EQ(EncryptString(text).size(), c.stored_chars);
    EXPECT_EQ(CodePointCount(EncryptTextDefault(text)), (c.utf8_bytes / 16 + 1) * 16);
  }
  // 15 UTF-8 bytes in 5 characters ("€€€€€") still fit one block.
  EXPECT_EQ(EncryptString("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC").size(), 24u);
}

TEST_F(TextEncryptionTest, NonAsciiTextsRoundTrip) {
  const char* const kTexts[] = {
      "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",          // Grüße aus Köln
      "\xE6\x9D\xB1\xE4\xBA\xAC \xCE\xA9\xE2\x89\x88",    // 東京 Ω≈
      "\xF0\x9F\x8C\x8D outside the BMP",                 // 🌍
      "tab\tCR\rLF\n",
      "\xC3\xA4",                                         // ä alone: 2 bytes
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(DecryptString(EncryptString(text)), text);
    EXPECT_EQ(DecryptTextWithKey(EncryptTextWithKey(text, "other"), "other"), text);
  }
}

TEST_F(TextEncryptionTest, MalformedUtf8IsStoredAsReplacementCharacters) {
  // Otherwise the stored text could never be decrypted again.
  EXPECT_EQ(DecryptString(EncryptString("a\xFFz")), "a\xEF\xBF\xBDz");
  EXPECT_EQ(EncryptString("a\xFFz"), EncryptString("a\xEF\xBF\xBDz"));
}

TEST_F(TextEncryptionTest, WhiteSpaceInStoredTextIsIgnored) {
  const std::string broken = "kF9XOA52E9+m\r\nhkgDKalxcC2o\r\n+Lojfsf6XGwqc+UED5o=\n";
  EXPECT_EQ(DecryptString(broken), "Kennwort-\xC3\x9Cmlaut\xE2\x82\xAC");
  EXPECT_EQ(DecryptString("  HYCU gFSP\tdK/htLzrVng5tQ==  "), "Geheim!");
}

TEST_F(TextEncryptionTest, UndecryptableTextsRaiseWithoutQuotingThem) {
  const char* const kMessage = "The encrypted text cannot be decrypted (wrong key or damaged text)";
  const struct {
    std::string stored;
    const char* why;
  } kCases[] = {
      // Made under the key "other key" (openssl as above).
      {"rvRtseMt+OQXVJPFEjxQnQ==", "wrong key"},
      {"HYCUgFSPdK/htLzr", "cut to 12 bytes"},
      {"HYCUgFSPdK/htLzrVng5tA==", "last byte changed"},
      {Base64EncodeStr(Base64DecodeStr("fSREEnHyvja8xgrOLwWQsWnWGuK/kDLckSNCMN2IyLw=").substr(0, 16)),
       "last block cut off"},
      // Valid padding, but the plain bytes FF FE are no UTF-8:
      //   printf '\xff\xfe' | openssl enc -aes-256-cbc -K $D -iv ${D:0:32} -base64 -A
      {"yHclu6jBCrN96n68RemTKA==", "not UTF-8"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    try {
      DecryptString(c.stored);
      ADD_FAILURE() << "no exception";
    } catch (const ETextEncryptionError& e) {
      EXPECT_STREQ(e.what(), kMessage);
    }
  }
}

TEST_F(TextEncryptionTest, NoWrongKeyPassesAsSuccess) {
  // Without a check of the plain bytes, about one wrong key in 256 would give
  // garbage with valid-looking padding.
  const std::string cipher = EncryptTextWithKey("Kennwort", "right");
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    EXPECT_THROW(DecryptTextWithKey(cipher, "wrong" + std::to_string(i)), ETextEncryptionError);
  }
}

TEST_F(TextEncryptionTest, BadBase64RaisesBase64Error) {
  EXPECT_THROW(DecryptString("HYCUgFSPdK/htLzrVng5tQ="), EBase64EncodingError);   // length 23
  EXPECT_THROW(DecryptString("HYCUgFSPdK/htLzrVng5tQ*="), EBase64EncodingError);  // '*'
}

TEST_F(TextEncryptionTest, KeySettingDefaultsToTheBuiltInKey) {
  EXPECT_EQ(GetTextEncryptionKey(), "uXoP27##");

  const std::string configured = "Configured-Key-42";
  SetTextEncryptionKey(configured);
  EXPECT_EQ(GetTextEncryptionKey(), configured);
  const std::string stored = EncryptString("Geheim!");
  EXPECT_NE(stored, "HYCUgFSPdK/htLzrVng5tQ==");
  EXPECT_EQ(stored, Base64EncodeStr(CipherTextBytes(EncryptTextWithKey("Geheim!", configured))));
  EXPECT_EQ(DecryptString(stored), "Geheim!");
  // A text stored under the built-in key is unreadable now, and the error
  // names neither the key nor the text.
  try {
    DecryptString("HYCUgFSPdK/htLzrVng5tQ==");
    ADD_FAILURE() << "no exception";
  } catch (const ETextEncryptionError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.find(configured), std::string::npos);
    EXPECT_EQ(message.find("HYCU"), std::string::npos);
  }

  SetTextEncryptionKey("");
  EXPECT_EQ(GetTextEncryptionKey(), "uXoP27##");
  EXPECT_EQ(DecryptString("HYCUgFSPdK/htLzrVng5tQ=="), "Geheim!");
  EXPECT_THROW(DecryptString(stored), ETextEncryptionError);
}

}  // namespace
}  // namespace text_encryption_test
}  // namespace kuvo
