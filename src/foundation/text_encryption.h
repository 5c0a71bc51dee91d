// Reversible encryption of stored secret texts (users' passwords in table
// xBenutzer, the password member of a user's JSON form).
//
// The scheme is fixed by the texts already stored and must not change:
//   - Key material of a key text: the SHA-256 digest of the key text, one byte
//     per character (the low byte of each UTF-16 code unit). The whole digest
//     is the AES-256 key; its first 16 bytes are the initialisation vector.
//   - Cipher: AES-256-CBC with PKCS#5 padding over the UTF-8 bytes of the text.
//   - Stored form: standard Base64 ('=' padding) of the cipher bytes.
// The same plain text under the same key therefore always gives the same
// stored text; it protects a stored password against casual reading, nothing
// more.
//
// The text key is a setting whose default is the system's built-in key, so
// every text an installation ever stored stays readable. A program that
// configures another key sets it once at start-up with SetTextEncryptionKey;
// texts stored under one key cannot be read under another. The key is never
// logged, never put into a message and never stored by this code.
//
// The "cipher text" forms (EncryptTextWithKey, EncryptTextDefault) hold one
// character per cipher byte, character code = byte value (0 to 255), written
// as UTF-8 like every text; DecryptTextWithKey reads the low byte of each
// character back.
//
// Failures: an empty text always gives an empty result. A stored text that is
// no Base64 raises EBase64EncodingError (foundation/base64.h). A text that
// cannot be decrypted under the key (wrong key, damaged or cut text, or
// plain bytes that are no UTF-8) raises ETextEncryptionError. No message
// quotes the text or the key. A malformed UTF-8 byte in a text to encrypt is
// encrypted as U+FFFD, so everything encrypted here decrypts again.
//
// Threads: every function may be called from any thread; the key setting is
// guarded.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/errors.h"

namespace kuvo {

// A text that cannot be decrypted ("The encrypted text cannot be decrypted
// (wrong key or damaged text)") or, on a failure of the crypto library,
// encrypted ("The text cannot be encrypted").
KUVO_DECLARE_EXCEPTION(ETextEncryptionError, Exception);

// The text key: the configured one, or the built-in default.
std::string GetTextEncryptionKey();
// Configures the text key for the process; the empty text restores the
// built-in default.
void SetTextEncryptionKey(std::string_view key);

// The AES-256 key and initialisation vector derived from a key text. Wipes
// itself when destroyed.
struct TTextKeyMaterial {
  std::array<uint8_t, 32> Key{};
  std::array<uint8_t, 16> IV{};

  TTextKeyMaterial() = default;
  TTextKeyMaterial(const TTextKeyMaterial&) = default;
  TTextKeyMaterial& operator=(const TTextKeyMaterial&) = default;
  ~TTextKeyMaterial();
};

TTextKeyMaterial DeriveTextKeyMaterial(std::string_view key_text);

// Cipher text (one character per byte) of the UTF-8 bytes of `text`.
std::string EncryptTextWithKey(std::string_view text, std::string_view key_text);
// The text back from its cipher text.
std::string DecryptTextWithKey(std::string_view text, std::string_view key_text);

// The same with the text key (GetTextEncryptionKey).
std::string EncryptTextDefault(std::string_view text);
std::string DecryptTextDefault(std::string_view text);

// The stored form: Base64 of the cipher bytes under the text key.
std::string EncryptString(std::string_view text);
// The text back from its stored form; white space (line breaks included) in
// the stored form is ignored.
std::string DecryptString(std::string_view stored);

}  // namespace kuvo
