// Store URLs with a secret in them: the input is cut at line feeds into the
// pieces of a URL of any shape, and a secret (from the input as well) is put
// where a password or a key stands - after "user:" in front of an "@", and
// as the value of a key option. Then the URL is parsed as a URI and as store
// options, shown and masked. Property: no error text and no display text
// carries the secret.
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/uri.h"
#include "fuzz_common.h"
#include "storage/connection_options.h"
#include "storage/store_url.h"

namespace {

using namespace kuvo;

std::vector<std::string> Pieces(const std::string& input, size_t count) {
  std::vector<std::string> pieces(count);
  size_t i = 0;
  for (char c : input) {
    if (c == '\n' && i + 1 < count) {
      ++i;
      continue;
    }
    pieces[i] += c;
  }
  return pieces;
}

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// A secret may hold anything a URL can carry but the characters that end a
// key option's value ("&") or could join it to a fixed text of a message
// (blanks, parentheses, quotes) or the mask ("*").
std::string Secret(const std::string& piece) {
  std::string secret = "Zq";
  for (char c : piece) {
    const auto u = static_cast<unsigned char>(c);
    if (u > 32 && u < 127 && c != '&' && c != '*' && c != '(' && c != ')' && c != '"') secret += c;
  }
  return secret;
}

void Check(const std::string& shown, const std::string& secret, const std::string& url) {
  if (shown.find(secret) != std::string::npos) fuzz::PropertyFailed("a secret is shown", url + "\n" + shown);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareFuzzEnvironment();
  if (size == 0) return 0;
  const unsigned shape = data[0] % 3;
  const std::vector<std::string> p = Pieces(fuzz::Bytes(data + 1, size - 1), 7);
  const std::string secret = Secret(p[6]);
  if (secret.size() < 4) return 0;

  std::string url;
  size_t placed = 0;
  if (shape != 1) {  // with a password in the authority
    url = p[0] + "://" + p[1] + ":" + secret + "@" + p[2];
    ++placed;
  } else {
    url = p[0] + "://" + p[1] + p[2];
  }
  url += p[3];
  if (shape != 0) {  // with a key option
    url += "&" + std::string(shape == 1 ? "EncryptionKey" : "Password") + "=" + secret;
    ++placed;
  }
  url += p[4] + p[5];
  // The secret must stand only where it was put, or a piece of the URL that
  // is no secret could show it.
  if (Occurrences(url, secret) != placed) return 0;

  Check(TUri::MaskPassword(url), secret, url);
  Check(StoreUrlDisplayText(url), secret, url);
  try {
    TUri uri(url);
    Check(uri.ToDisplayString(), secret, url);
  } catch (const Exception& error) {
    Check(error.Message(), secret, url);
  }
  try {
    TDbOptions options(url);
    Check(options.ToDisplayString(), secret, url);
  } catch (const Exception& error) {
    Check(error.Message(), secret, url);
  }
  return 0;
}
