// The HTTPS client stand-in against a small server on the loopback address:
// a download writes the whole answer or nothing, a redirect to a local file
// is not followed, addresses other than http(s) are refused, and the probe
// reports the authentication challenge of an answer without credentials.
// Hostile answers to a REST request: too long (decoded), stalled, flooding
// headers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/http/http_client.h"
#include "support/loopback_http_server.h"

namespace kuvo::http {
namespace http_test {
namespace {

// Answers each request with the canned answer of its path; stops with the
// test.
class TLoopbackServer {
 public:
  explicit TLoopbackServer(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 8);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TLoopbackServer() {
    stop_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void Serve() {
    while (!stop_) {
      const int connection = ::accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      std::string request;
      char buffer[1024];
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      std::istringstream line(request);
      std::string method, path;
      line >> method >> path;
      const auto found = answers_.find(path);
      const std::string answer =
          found != answers_.end() ? found->second : "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      ::send(connection, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(connection);
    }
  }

  std::map<std::string, std::string> answers_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HttpClientTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_); }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  TLoopbackServer server_{{
      {"/doc.pdf", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\nConnection: close\r\n\r\ncontent"},
      {"/local", "HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n"},
      {"/api", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Bearer realm=\"kuvo\"\r\nContent-Length: 0\r\n\r\n"},
  }};
  std::string folder_ = (std::filesystem::temp_directory_path() / ("kuvo-http-" + std::to_string(::getpid()))).string();
};

TEST_F(HttpClientTest, ADownloadWritesTheWholeAnswerOrNothing) {
  const std::string path = folder_ + "/doc.pdf";
  std::string error;
  ASSERT_TRUE(DownloadToFile(server_.Url("/doc.pdf"), path, error)) << error;
  EXPECT_EQ(FileText(path), "content");
  const std::string missing = folder_ + "/missing.pdf";
  EXPECT_FALSE(DownloadToFile(server_.Url("/missing.pdf"), missing, error));
  EXPECT_EQ(error, "HTTP status 404");
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_FALSE(std::filesystem::exists(missing + ".part"));
}

TEST_F(HttpClientTest, OnlyWebAddressesAreFetchedAndFollowed) {
  std::string error;
  const std::string path = folder_ + "/x";
  EXPECT_FALSE(DownloadToFile(server_.Url("/local"), path, error));
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(DownloadToFile("file:///etc/hostname", path, error));
  EXPECT_EQ(error, "Only http and https addresses are downloaded");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HttpClientTest, TheProbeReportsTheChallenge) {
  const TResponse response = ProbeAuthentication(server_.Url("/api"));
  EXPECT_EQ(response.Status, 401);
  EXPECT_EQ(response.Authenticate, "Bearer realm=\"kuvo\"");
  EXPECT_EQ(ProbeAuthentication(server_.Url("/doc.pdf")).Authenticate, "");
  EXPECT_FALSE(ProbeAuthentication("ftp://127.0.0.1/").Error.empty());
}

// ---------------------------------------------------------------- hostile answers

using test::TLoopbackHttpServer;
using test::TScriptedAnswer;

TRequest Get(const TLoopbackHttpServer& server, size_t max_body) {
  TRequest request;
  request.Url = server.Url("/api/revision");
  request.MaxBodyBytes = max_body;
  return request;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(HttpHostileAnswers, TheBodyIsCutAtItsDecodedLimit) {
  TLoopbackHttpServer server;
  const std::string limit_text = "longer than 65536 bytes, the most this request takes";
  // A plain body at the limit passes whole, one byte more fails.
  server.Script(200, "OK", std::string(65536, 'x'));
  server.Script(200, "OK", std::string(65537, 'x'));
  // 16 KiB on the wire that inflate to 16 MiB; and a small one that inflates
  // within the limit.
  const std::string bomb = test::Gzip(std::string(16 << 20, '\0'));
  ASSERT_LT(bomb.size(), 65536u);
  server.Script(200, "OK", bomb, {{"Content-Encoding", "gzip"}});
  server.Script(200, "OK", test::Gzip(std::string(60000, 'z')), {{"Content-Encoding", "gzip"}});

  TReply reply = Perform(Get(server, 65536));
  EXPECT_EQ(reply.Status, 200);
  EXPECT_EQ(reply.Body.size(), 65536u);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    reply = Perform(Get(server, 65536));
    EXPECT_EQ(reply.Status, 0);
    EXPECT_NE(reply.Error.find(limit_text), std::string::npos) << reply.Error;
    EXPECT_TRUE(reply.Body.empty());
  }
  reply = Perform(Get(server, 65536));
  EXPECT_EQ(reply.Status, 200) << reply.Error;
  EXPECT_EQ(reply.Body, std::string(60000, 'z'));
}

TEST(HttpHostileAnswers, TheLimitHoldsWhileTheAnswerArrives) {
  // 100 KiB of a promised 10 MiB, then nothing: the limit is passed at once,
  // long before the stall time or the time-out.
  TLoopbackHttpServer server;
  TScriptedAnswer answer;
  answer.Body = std::string(10 << 20, 'x');
  answer.PromptBytes = 100 << 10;
  server.Script(answer);
  const auto start = std::chrono::steady_clock::now();
  const TReply reply = Perform(Get(server, 65536));
  EXPECT_EQ(reply.Status, 0);
  EXPECT_NE(reply.Error.find("longer than 65536 bytes"), std::string::npos) << reply.Error;
  EXPECT_LT(SecondsSince(start), 10.0);
}

TEST(HttpHostileAnswers, AStalledAnswerEndsAfterTheStallTime) {
  struct TCase {
    const char* what;
    int drip_ms;
  };
  for (const TCase& test_case : {TCase{"nothing after the headers", 0}, TCase{"a byte now and then", 200}}) {
    SCOPED_TRACE(test_case.what);
    TLoopbackHttpServer server;
    TScriptedAnswer answer;
    answer.Body = std::string(1000, 'x');
    // Exactly the status line and the headers the server writes.
    answer.PromptBytes = std::string("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n").size();
    answer.DripMs = test_case.drip_ms;
    server.Script(answer);
    TRequest request = Get(server, 65536);
    request.StallSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const TReply reply = Perform(request);
    const double seconds = SecondsSince(start);
    EXPECT_EQ(reply.Status, 0);
    EXPECT_NE(reply.Error.find("Operation too slow"), std::string::npos) << reply.Error;
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 10.0);
  }
}

// libcurl bounds the headers (300 KiB in all); the client relies on it.
TEST(HttpHostileAnswers, FloodingHeadersAreRefused) {
  TLoopbackHttpServer server;
  test::THeaders headers;
  for (int i = 0; i < 5000; ++i) headers.emplace_back("X-Filler-" + std::to_string(i), std::string(100, 'h'));
  server.Script(200, "OK", "5", headers);
  const TReply reply = Perform(Get(server, 65536));
  EXPECT_EQ(reply.Status, 0);
  EXPECT_NE(reply.Error.find("Too large response headers"), std::string::npos) << reply.Error;
  EXPECT_TRUE(reply.Headers.empty());
}

}  // namespace
}  // namespace http_test
}  // namespace kuvo::http
