#include "support/loopback_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace kuvo::test {

namespace {

bool SameAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// One side of a connection: plain socket or TLS over it.
class TChannel {
 public:
  TChannel(int socket, SSL* ssl) : socket_(socket), ssl_(ssl) {}
  long Read(char* buffer, size_t size) {
    return ssl_ != nullptr ? SSL_read(ssl_, buffer, static_cast<int>(size))
                           : static_cast<long>(::recv(socket_, buffer, size, 0));
  }
  // False when the client has gone.
  bool Write(std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const long n = ssl_ != nullptr
                         ? SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done))
                         : static_cast<long>(::send(socket_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  // Waits up to `ms` milliseconds; false when the client has closed its end.
  bool Wait(int ms) {
    pollfd peer{socket_, POLLIN, 0};
    if (::poll(&peer, 1, ms) <= 0) return true;
    char byte;
    return ::recv(socket_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
  }

 private:
  int socket_;
  SSL* ssl_;
};

}  // namespace

std::string TRecordedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : Headers)
    if (SameAscii(key, name)) return value;
  return {};
}

bool TRecordedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : Headers)
    if (SameAscii(header.first, name)) return true;
  return false;
}

TLoopbackHttpServer::TLoopbackHttpServer() { Start(); }

TLoopbackHttpServer::TLoopbackHttpServer(TTlsSetup tls) : tls_(true), tls_setup_(std::move(tls)) {
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) throw std::runtime_error("no TLS context");
  ssl_context_ = context;
  if (SSL_CTX_use_certificate_file(context, tls_setup_.CertificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(context, tls_setup_.KeyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(context);
    throw std::runtime_error("test certificate not loaded");
  }
  if (tls_setup_.OnlyTls11) {
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_cipher_list(context, "DEFAULT@SECLEVEL=0");
    SSL_CTX_set_min_proto_version(context, TLS1_VERSION);
    SSL_CTX_set_max_proto_version(context, TLS1_1_VERSION);
  }
  Start();
}

TLoopbackHttpServer::~TLoopbackHttpServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
  if (ssl_context_ != nullptr) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_context_));
}

void TLoopbackHttpServer::Start() {
  // TLS writes (an alert after a refused handshake) go through write(), which
  // raises SIGPIPE when the client has gone already.
  ::signal(SIGPIPE, SIG_IGN);
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("no socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0)
    throw std::runtime_error("cannot listen on the loopback address");
  socklen_t length = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

std::string TLoopbackHttpServer::Url(const std::string& path) const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void TLoopbackHttpServer::Script(TScriptedAnswer answer) {
  std::lock_guard lock(mutex_);
  script_.push_back(std::move(answer));
}

void TLoopbackHttpServer::Script(int status, std::string reason, std::string body, THeaders headers) {
  Script(TScriptedAnswer{status, std::move(reason), std::move(headers), std::move(body)});
}

std::vector<TRecordedRequest> TLoopbackHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t TLoopbackHttpServer::RequestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

TScriptedAnswer TLoopbackHttpServer::NextAnswer() {
  std::lock_guard lock(mutex_);
  if (script_.empty()) return {};
  TScriptedAnswer answer = std::move(script_.front());
  script_.pop_front();
  return answer;
}

void TLoopbackHttpServer::Serve() {
  int served = 0;
  while (!stop_ && served < kMaxRequests) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    timeval limit{5, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    ServeConnection(connection);
    ::close(connection);
    ++served;
  }
}

void TLoopbackHttpServer::ServeConnection(int socket) {
  std::unique_ptr<SSL, decltype(&SSL_free)> ssl(nullptr, &SSL_free);
  if (tls_) {
    ssl.reset(SSL_new(static_cast<SSL_CTX*>(ssl_context_)));
    SSL_set_fd(ssl.get(), socket);
    if (SSL_accept(ssl.get()) != 1) {
      ERR_clear_error();
      ++failed_handshakes_;
      return;
    }
  }
  TChannel channel(socket, ssl.get());
  std::string data;
  char buffer[4096];
  size_t head_end;
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    const long n = channel.Read(buffer, sizeof buffer);
    if (n <= 0) return;
    data.append(buffer, static_cast<size_t>(n));
  }
  TRecordedRequest request;
  const std::string head = data.substr(0, head_end);
  size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const size_t first_blank = request_line.find(' ');
  const size_t second_blank = request_line.find(' ', first_blank + 1);
  request.Method = request_line.substr(0, first_blank);
  request.Target = request_line.substr(first_blank + 1, second_blank - first_blank - 1);
  size_t content_length = 0;
  while (line_end != std::string::npos && line_end < head.size()) {
    const size_t next = head.find("\r\n", line_end + 2);
    const std::string line = head.substr(line_end + 2, next == std::string::npos ? std::string::npos : next - line_end - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      request.Headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      if (SameAscii(request.Headers.back().first, "Content-Length"))
        content_length = std::stoul(request.Headers.back().second);
    }
    line_end = next;
  }
  request.Body = data.substr(head_end + 4);
  while (request.Body.size() < content_length) {
    const long n = channel.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    request.Body.append(buffer, static_cast<size_t>(n));
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  const TScriptedAnswer answer = NextAnswer();
  std::string reply = "HTTP/1.1 " + std::to_string(answer.Status) + " " + answer.Reason + "\r\n";
  for (const auto& [name, value] : answer.Headers) reply += name + ": " + value + "\r\n";
  reply += "Content-Length: " + std::to_string(answer.Body.size()) + "\r\nConnection: close\r\n\r\n";
  if (request.Method != "HEAD") reply += answer.Body;
  const std::string_view bytes = reply;
  const size_t prompt = std::min(answer.PromptBytes, bytes.size());
  if (channel.Write(bytes.substr(0, prompt)) && prompt < bytes.size()) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kMaxHoldSeconds);
    size_t sent = prompt;
    int drip_clock = 0;
    while (sent < bytes.size() && !stop_ && std::chrono::steady_clock::now() < until) {
      const int step = answer.DripMs > 0 ? std::min(answer.DripMs, 50) : 50;
      if (!channel.Wait(step)) break;
      // Dripping: one byte once its interval has passed.
      if (answer.DripMs > 0 && (drip_clock += step) >= answer.DripMs) {
        drip_clock = 0;
        if (!channel.Write(bytes.substr(sent++, 1))) break;
      }
    }
  }
  if (ssl) SSL_shutdown(ssl.get());
}

std::string Gzip(std::string_view bytes) {
  z_stream stream{};
  // 15 window bits, +16 for the gzip wrapper.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("no deflate stream");
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate did not finish");
  return out;
}

// ---------------------------------------------------------------- certificates

namespace {

using TKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using TCert = std::unique_ptr<X509, decltype(&X509_free)>;

TKey NewKey() {
  TKey key(EVP_EC_gen("P-256"), &EVP_PKEY_free);
  if (!key) throw std::runtime_error("no test key");
  return key;
}

void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX context;
  X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
  if (extension == nullptr) throw std::runtime_error("bad test certificate extension");
  X509_add_ext(cert, extension, -1);
  X509_EXTENSION_free(extension);
}

// A CA certificate when `issuer` is nil (self-signed), else a server
// certificate for `alt_name` signed by the issuer.
TCert MakeCertificate(EVP_PKEY* key, const char* common_name, X509* issuer, EVP_PKEY* issuer_key,
                      const char* alt_name, long serial) {
  TCert cert(X509_new(), &X509_free);
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name), -1, -1,
                             0);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  if (issuer == nullptr) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), signer, NID_authority_key_identifier, "keyid:always");
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, alt_name);
  }
  if (X509_sign(cert.get(), issuer_key != nullptr ? issuer_key : key, EVP_sha256()) == 0)
    throw std::runtime_error("test certificate not signed");
  return cert;
}

void WritePem(const std::string& path, X509* cert, EVP_PKEY* key) {
  std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(path.c_str(), "w"), &BIO_free);
  if (!file) throw std::runtime_error("cannot write " + path);
  if (cert != nullptr) PEM_write_bio_X509(file.get(), cert);
  if (key != nullptr) PEM_write_bio_PrivateKey(file.get(), key, nullptr, nullptr, 0, nullptr, nullptr);
}

}  // namespace

TTestCertificates::TTestCertificates(const std::string& folder) {
  authority_ = folder + "/authority.pem";
  loopback_cert_ = folder + "/loopback.pem";
  loopback_key_ = folder + "/loopback-key.pem";
  other_cert_ = folder + "/other.pem";
  other_key_ = folder + "/other-key.pem";
  untrusted_cert_ = folder + "/untrusted.pem";
  untrusted_key_ = folder + "/untrusted-key.pem";

  const TKey authority_key = NewKey();
  const TCert authority = MakeCertificate(authority_key.get(), "Kuvo test authority", nullptr, nullptr, nullptr, 1);
  WritePem(authority_, authority.get(), nullptr);

  const TKey loopback_key = NewKey();
  const TCert loopback =
      MakeCertificate(loopback_key.get(), "127.0.0.1", authority.get(), authority_key.get(), "IP:127.0.0.1", 2);
  WritePem(loopback_cert_, loopback.get(), nullptr);
  WritePem(loopback_key_, nullptr, loopback_key.get());

  const TKey other_key = NewKey();
  const TCert other =
      MakeCertificate(other_key.get(), "other.invalid", authority.get(), authority_key.get(), "DNS:other.invalid", 3);
  WritePem(other_cert_, other.get(), nullptr);
  WritePem(other_key_, nullptr, other_key.get());

  const TKey stranger_key = NewKey();
  const TCert stranger = MakeCertificate(stranger_key.get(), "Unknown authority", nullptr, nullptr, nullptr, 4);
  const TKey untrusted_key = NewKey();
  const TCert untrusted =
      MakeCertificate(untrusted_key.get(), "127.0.0.1", stranger.get(), stranger_key.get(), "IP:127.0.0.1", 5);
  WritePem(untrusted_cert_, untrusted.get(), nullptr);
  WritePem(untrusted_key_, nullptr, untrusted_key.get());
}

}  // namespace kuvo::test
