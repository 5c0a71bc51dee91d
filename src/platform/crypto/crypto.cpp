#include "platform/crypto/crypto.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <memory>

namespace kuvo::crypto {
namespace {

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const noexcept { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Raises Error after dropping the library's queued error records, which would
// otherwise linger on this thread.
[[noreturn]] void Fail(const std::string& message) {
  ERR_clear_error();
  throw Error(message);
}

// A byte buffer for plain data that is wiped when it is released.
class WipedBuffer {
 public:
  explicit WipedBuffer(size_t size) : bytes_(size, '\0') {}
  WipedBuffer(const WipedBuffer&) = delete;
  WipedBuffer& operator=(const WipedBuffer&) = delete;
  ~WipedBuffer() { SecureWipe(bytes_.data(), bytes_.size()); }

  unsigned char* Data() { return reinterpret_cast<unsigned char*>(bytes_.data()); }
  // A copy of the first `size` bytes; the buffer itself is still wiped.
  std::string Copy(size_t size) const { return bytes_.substr(0, size); }

 private:
  std::string bytes_;
};

std::string RunCipher(std::string_view input, std::span<const uint8_t, kAes256KeySize> key,
                      std::span<const uint8_t, kAesBlockSize> iv, bool encrypt) {
  const char* const what = encrypt ? "AES-256-CBC encryption failed" : "AES-256-CBC decryption failed";
  if (input.size() > static_cast<size_t>(INT_MAX) - kAesBlockSize) Fail(std::string(what) + ": data too large");
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) Fail(std::string(what) + ": out of memory");
  if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
    Fail(what);
  // Room for the input and one block of padding.
  WipedBuffer output(input.size() + kAesBlockSize);
  int written = 0;
  if (EVP_CipherUpdate(context.get(), output.Data(), &written,
                       reinterpret_cast<const unsigned char*>(input.data()), static_cast<int>(input.size())) != 1)
    Fail(what);
  int final_written = 0;
  if (EVP_CipherFinal_ex(context.get(), output.Data() + written, &final_written) != 1)
    Fail(std::string(what) + (encrypt ? "" : ": wrong key or damaged data"));
  return output.Copy(static_cast<size_t>(written) + static_cast<size_t>(final_written));
}

}  // namespace

TSha256Digest Sha256(std::string_view bytes) {
  TSha256Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != kSha256Size)
    Fail("SHA-256 digest failed");
  return digest;
}

std::string Aes256CbcEncrypt(std::string_view plain, std::span<const uint8_t, kAes256KeySize> key,
                             std::span<const uint8_t, kAesBlockSize> iv) {
  return RunCipher(plain, key, iv, true);
}

std::string Aes256CbcDecrypt(std::string_view cipher, std::span<const uint8_t, kAes256KeySize> key,
                             std::span<const uint8_t, kAesBlockSize> iv) {
  if (cipher.empty() || cipher.size() % kAesBlockSize != 0)
    Fail("AES-256-CBC decryption failed: the data is no whole number of blocks");
  return RunCipher(cipher, key, iv, false);
}

std::string RandomBytes(size_t count) {
  std::string bytes(count, '\0');
  if (count > static_cast<size_t>(INT_MAX)) Fail("Random bytes: too many requested");
  if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1)
    Fail("Random bytes: the random source failed");
  return bytes;
}

void SecureWipe(void* data, size_t size) noexcept {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace kuvo::crypto
