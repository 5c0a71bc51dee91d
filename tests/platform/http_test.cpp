// The HTTPS client stand-in against a small server on the loopback address:
// a download writes the whole answer or nothing, a redirect to a local file
// is not followed, addresses other than http(s) are refused, and the probe
// reports the authentication challenge of an answer without credentials.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "platform/http/http_client.h"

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

}  // namespace
}  // namespace http_test
}  // namespace kuvo::http
