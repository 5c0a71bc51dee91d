#include "foundation/text_encryption.h"

#include <algorithm>

#include "foundation/base64.h"
#include "foundation/text_setting.h"
#include "foundation/utf.h"
#include "platform/crypto/crypto.h"

namespace kuvo {
namespace {

// The built-in text key: every stored text of the system is encrypted with it
// unless the installation configures another one.
constexpr std::string_view kBuiltInTextKey = "uXoP27##";

constexpr const char* kDecryptFailed = "The encrypted text cannot be decrypted (wrong key or damaged text)";
constexpr const char* kEncryptFailed = "The text cannot be encrypted";

TTextSetting& TextKeySetting() {
  static TTextSetting setting;
  return setting;
}

// One byte per character: the low byte of each UTF-16 code unit of the text.
std::string LowBytes(std::string_view text) {
  std::u16string units = Utf8ToUtf16(text);
  std::string bytes;
  bytes.reserve(units.size());
  for (char16_t unit : units) bytes.push_back(static_cast<char>(unit & 0xFF));
  return bytes;
}

// Cipher bytes of the UTF-8 bytes of the text. A malformed byte reads as
// U+FFFD like everywhere else, so whatever is encrypted decrypts again.
std::string EncryptBytes(std::string_view text, std::string_view key_text) {
  if (text.empty()) return {};
  const TTextKeyMaterial material = DeriveTextKeyMaterial(key_text);
  try {
    if (!IsValidUtf8(text)) return crypto::Aes256CbcEncrypt(Utf16ToUtf8(Utf8ToUtf16(text)), material.Key, material.IV);
    return crypto::Aes256CbcEncrypt(text, material.Key, material.IV);
  } catch (const crypto::Error&) {
    throw ETextEncryptionError(kEncryptFailed);
  }
}

std::string DecryptBytes(std::string_view cipher, std::string_view key_text) {
  if (cipher.empty()) return {};
  const TTextKeyMaterial material = DeriveTextKeyMaterial(key_text);
  std::string plain;
  try {
    plain = crypto::Aes256CbcDecrypt(cipher, material.Key, material.IV);
  } catch (const crypto::Error&) {
    throw ETextEncryptionError(kDecryptFailed);
  }
  // Every stored text was UTF-8 before encryption. Anything else means a wrong
  // key whose padding happened to look valid; it must not pass as a password.
  if (!IsValidUtf8(plain)) {
    crypto::SecureWipe(plain.data(), plain.size());
    throw ETextEncryptionError(kDecryptFailed);
  }
  return plain;
}

}  // namespace

TTextKeyMaterial::~TTextKeyMaterial() {
  crypto::SecureWipe(Key.data(), Key.size());
  crypto::SecureWipe(IV.data(), IV.size());
}

std::string GetTextEncryptionKey() {
  return TextKeySetting().GetOr(kBuiltInTextKey);
}

void SetTextEncryptionKey(std::string_view key) {
  TextKeySetting().Set(key);
}

TTextKeyMaterial DeriveTextKeyMaterial(std::string_view key_text) {
  crypto::TSha256Digest digest;
  try {
    digest = crypto::Sha256(LowBytes(key_text));
  } catch (const crypto::Error&) {
    throw ETextEncryptionError(kEncryptFailed);
  }
  TTextKeyMaterial material;
  static_assert(sizeof material.Key == crypto::kSha256Size);
  std::copy(digest.begin(), digest.end(), material.Key.begin());
  std::copy(digest.begin(), digest.begin() + material.IV.size(), material.IV.begin());
  crypto::SecureWipe(digest.data(), digest.size());
  return material;
}

std::string EncryptTextWithKey(std::string_view text, std::string_view key_text) {
  return Latin1ToUtf8(EncryptBytes(text, key_text));
}

std::string DecryptTextWithKey(std::string_view text, std::string_view key_text) {
  return DecryptBytes(LowBytes(text), key_text);
}

std::string EncryptTextDefault(std::string_view text) { return EncryptTextWithKey(text, GetTextEncryptionKey()); }

std::string DecryptTextDefault(std::string_view text) { return DecryptTextWithKey(text, GetTextEncryptionKey()); }

// The cipher bytes go to and from Base64 directly: the same bytes as Base64 of
// the one-character-per-byte text in its 8-bit encoding.
std::string EncryptString(std::string_view text) {
  return Base64EncodeStr(EncryptBytes(text, GetTextEncryptionKey()));
}

std::string DecryptString(std::string_view stored) {
  return DecryptBytes(Base64DecodeStr(stored), GetTextEncryptionKey());
}

}  // namespace kuvo
