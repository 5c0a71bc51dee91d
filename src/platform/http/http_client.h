// The HTTPS client stand-in (libcurl): what the program asks of a web server
// without credentials of its own.
//
// Promises: only http and https addresses are fetched, and a redirect is
// followed only to http or https (never to a local file or another
// protocol), at most five times; certificate and host checks are always on;
// a request gives up after 60 seconds. A download writes a temporary file
// beside the target and renames it into place only when the whole answer
// (status 200) arrived, so no half-written file is left.
//
// Threads: any thread; each call uses its own connection.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kuvo::http {

struct TResponse {
  // 0 when no answer came (the error then says why).
  long Status = 0;
  // The values of every "WWW-Authenticate" header, separated by ", ".
  std::string Authenticate;
  std::string Error;
};

// GET `url` to the file `path`. True when the file was written.
bool DownloadToFile(const std::string& url, const std::string& path, std::string& error);

// GET `url` without credentials and report the status and the
// authentication challenge of the answer.
TResponse ProbeAuthentication(const std::string& url);

// ---- Requests of a REST client ----
//
// One request, one fresh connection, no redirect followed (credentials must
// not travel to another address), no retry. Certificate chain, validity and
// host name are always checked and nothing below TLS 1.2 is accepted; no
// setting turns this off. Compressed answers are accepted and decoded.
//
// Hostile answers: the body is counted as it arrives, after decoding, and
// the exchange ends as soon as it passes `MaxBodyBytes` (a small compressed
// answer that inflates to gigabytes is stopped there); an exchange that
// stalls (fewer than `MinBytesPerSecond` bytes a second for `StallSeconds`
// seconds, waiting for the answer included) ends too. Both are failures
// with Status 0, as a refused connection is. Headers are bounded by libcurl
// (100 KiB a line, 300 KiB in all).

using THeaderList = std::vector<std::pair<std::string, std::string>>;

struct TRequest {
  // "GET", "HEAD", "POST" or "PUT".
  std::string Method = "GET";
  // An http or https address, already percent-encoded.
  std::string Url;
  // Further request headers in order; an empty value removes a header the
  // client would send by itself ("Accept", "Expect").
  THeaderList Headers;
  // Sent for POST and PUT.
  std::string Body;
  // Sent as basic credentials when `UseCredentials` is set.
  bool UseCredentials = false;
  std::string Username;
  std::string Password;
  std::string UserAgent;
  // Milliseconds until the whole exchange gives up.
  long TimeoutMs = 600000;
  // An exchange that moves fewer bytes a second than this (sent and
  // received alike) for `StallSeconds` seconds in a row gives up.
  long MinBytesPerSecond = 1024;
  long StallSeconds = 60;
  // The most bytes of the answer's body, counted after decoding.
  size_t MaxBodyBytes = size_t{16} << 20;
};

struct TReply {
  // 0 when no answer came; `Error` then says why.
  long Status = 0;
  // The reason phrase of the status line ("Not Found").
  std::string Reason;
  THeaderList Headers;
  std::string Body;
  std::string Error;

  // The value of the first header of that name (ASCII case ignored); "" when
  // there is none.
  std::string Header(const std::string& name) const;
};

// Performs the request; transport failures (refused, time-out, a stalled
// exchange, TLS or certificate failure, an address that is no http or https,
// an answer longer than `MaxBodyBytes`) come back in `Error` with Status 0
// and neither headers nor body.
TReply Perform(const TRequest& request);

// The file of trusted certificate authorities (PEM) used instead of the
// system's; "" goes back to the system's. Only tests that run their own
// authority set it. Process-wide; set it before requests start.
void SetTrustedAuthorityFile(std::string path);

}  // namespace kuvo::http
