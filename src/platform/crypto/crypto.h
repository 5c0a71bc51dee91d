// The cryptography the system needs: AES-256 in CBC mode with PKCS#5/7
// padding, SHA-256, random bytes and wiping secrets from memory. This is the
// only place that includes the crypto library's headers; the rest of the
// system reaches it through these functions.
//
// What it promises
//   - Byte buffers are `std::string` (any byte values, not text) in and out.
//   - `Aes256CbcEncrypt` always pads: n input bytes give 16 * (n / 16 + 1)
//     output bytes. `Aes256CbcDecrypt` checks the length and the padding; a
//     wrong key or damaged data fails with `Error` in nearly every case, but
//     CBC carries no authentication, so a wrong key may, rarely, yield garbage
//     with valid-looking padding. Callers that must know check the plain data.
//   - No message of `Error` ever holds a key, an initialisation vector or any
//     of the data passed in.
//   - `RandomBytes` draws from the library's cryptographically secure source.
//
// Who owns what
//   - Results are fresh copies owned by the caller. Intermediate buffers that
//     held plain data or keys are wiped before they are released.
//
// Threads
//   - Every function may be called from any thread at any time; none keeps
//     state between calls.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kuvo::crypto {

inline constexpr size_t kSha256Size = 32;
inline constexpr size_t kAes256KeySize = 32;
inline constexpr size_t kAesBlockSize = 16;

using TSha256Digest = std::array<uint8_t, kSha256Size>;

// A failure of the crypto library: a short description of what failed.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The SHA-256 digest of the bytes.
TSha256Digest Sha256(std::string_view bytes);

// AES-256-CBC with PKCS#5/7 padding. Decryption raises Error for data whose
// length is no positive multiple of 16 and for data that does not end in
// valid padding under the key (wrong key or damaged data).
std::string Aes256CbcEncrypt(std::string_view plain, std::span<const uint8_t, kAes256KeySize> key,
                             std::span<const uint8_t, kAesBlockSize> iv);
std::string Aes256CbcDecrypt(std::string_view cipher, std::span<const uint8_t, kAes256KeySize> key,
                             std::span<const uint8_t, kAesBlockSize> iv);

// `count` cryptographically secure random bytes; raises Error when the source
// cannot deliver them.
std::string RandomBytes(size_t count);

// Overwrites `size` bytes at `data` with zeros in a way the compiler cannot
// drop; for keys and plain secrets before their memory is released.
void SecureWipe(void* data, size_t size) noexcept;

}  // namespace kuvo::crypto
