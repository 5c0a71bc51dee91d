// A scripted HTTP and HTTPS server on 127.0.0.1 for client tests.
//
// It listens on a port the system picks, answers each request with the next
// scripted answer (status, reason phrase, headers, body; a plain "200 OK"
// with an empty body once the script is used up) and records every request
// as it arrived: method, raw target, headers and body. Each connection
// carries one exchange and is closed after the answer.
//
// Bounds: only the loopback address; at most `kMaxRequests` exchanges, each
// read within a few seconds; the server stops with the object.
//
// TLS: with a certificate and key (PEM files) the server speaks TLS only,
// optionally limited to TLS 1.1 at most, to test that clients refuse it.
// Failed handshakes are counted, not recorded as requests.
//
// Threads: the server runs one thread of its own; Script, Requests and the
// counters may be called from the test's thread at any time.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kuvo::test {

using THeaders = std::vector<std::pair<std::string, std::string>>;

struct TScriptedAnswer {
  int Status = 200;
  std::string Reason = "OK";
  THeaders Headers;
  std::string Body;
  // A hostile server's pace: only the first `PromptBytes` bytes of the whole
  // answer (status line, headers, body) go at once; the rest follows one
  // byte every `DripMs` milliseconds, or never when `DripMs` is 0 (the
  // connection is then held open). Either ends when the client leaves, when
  // the server stops, or after `TLoopbackHttpServer::kMaxHoldSeconds`.
  size_t PromptBytes = std::string::npos;
  int DripMs = 0;
};

struct TRecordedRequest {
  std::string Method;
  std::string Target;  // as on the wire: path and query, still encoded
  THeaders Headers;
  std::string Body;

  // The value of the first header of that name (ASCII case ignored); "" when
  // it is missing.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

struct TTlsSetup {
  std::string CertificateFile;
  std::string KeyFile;
  // Offer nothing above TLS 1.1.
  bool OnlyTls11 = false;
};

class TLoopbackHttpServer {
 public:
  static constexpr int kMaxRequests = 64;
  static constexpr int kMaxHoldSeconds = 30;

  // Plain HTTP.
  TLoopbackHttpServer();
  // TLS with the given certificate.
  explicit TLoopbackHttpServer(TTlsSetup tls);
  ~TLoopbackHttpServer();
  TLoopbackHttpServer(const TLoopbackHttpServer&) = delete;
  TLoopbackHttpServer& operator=(const TLoopbackHttpServer&) = delete;

  uint16_t Port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://…" followed by `path`.
  std::string Url(const std::string& path = "") const;

  void Script(TScriptedAnswer answer);
  void Script(int status, std::string reason, std::string body = {}, THeaders headers = {});

  std::vector<TRecordedRequest> Requests() const;
  size_t RequestCount() const;
  int FailedHandshakes() const { return failed_handshakes_; }

 private:
  void Start();
  void Serve();
  void ServeConnection(int socket);
  TScriptedAnswer NextAnswer();

  bool tls_ = false;
  TTlsSetup tls_setup_;
  void* ssl_context_ = nullptr;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> failed_handshakes_{0};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::deque<TScriptedAnswer> script_;
  std::vector<TRecordedRequest> requests_;
};

// `bytes` as one gzip member (what a server sends with "Content-Encoding:
// gzip"); a run of zeros shrinks about a thousandfold.
std::string Gzip(std::string_view bytes);

// A certificate authority and server certificates made at test time
// (P-256 keys, valid from an hour ago for a day), written as PEM files into
// a folder that the object owns.
class TTestCertificates {
 public:
  explicit TTestCertificates(const std::string& folder);

  // The authority the client is told to trust.
  const std::string& AuthorityFile() const { return authority_; }
  // Signed by the authority for the address 127.0.0.1.
  TTlsSetup Loopback() const { return {loopback_cert_, loopback_key_, false}; }
  // Signed by the authority for the name "other.invalid" only.
  TTlsSetup OtherHost() const { return {other_cert_, other_key_, false}; }
  // For 127.0.0.1, but signed by an authority nobody trusts.
  TTlsSetup Untrusted() const { return {untrusted_cert_, untrusted_key_, false}; }

 private:
  std::string authority_, loopback_cert_, loopback_key_, other_cert_, other_key_, untrusted_cert_, untrusted_key_;
};

}  // namespace kuvo::test
