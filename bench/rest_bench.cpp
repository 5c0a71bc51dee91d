// A change-log page request (GetChangesPageForRevision) with answers of 1 KiB,
// 64 KiB and 1 MiB:
//   BM_ChangesPageRequest     the whole request to a server on the loopback
//                             address (plain http, credentials allowed there);
//   BM_LoopbackRoundTrip      the round trip alone: a bare GET of the same
//                             address through the platform's HTTPS client;
//   BM_ChangesPageClientWork  the client's own work without the network:
//                             the address with its encoded values, the
//                             credentials check, the request and its headers,
//                             the debug log line, the status test and the
//                             answer stored in the container (the transport
//                             answers a finished reply in place of the server;
//                             its copy of the answer, which the real transport
//                             makes too, is counted).
// The server answers at most 64 requests; each loopback benchmark makes a
// server of its own and runs a fixed count of iterations below that.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "foundation/byte_stream.h"
#include "foundation/program_settings.h"
#include "groupware/rest_connection.h"
#include "platform/http/http_client.h"
#include "support/loopback_http_server.h"

namespace kuvo {
namespace {

constexpr int kLoopbackIterations = 48;
const TGUID kGroup{0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// A change-log page of about `size` bytes.
std::string Page(int64_t size) {
  std::string page = "{\"changes\":[{\"object\":\"";
  page.append(static_cast<size_t>(size), 'x');
  page += "\"}]}";
  return page;
}

void UseServer(TGWServerSettings& settings, const std::string& url) {
  settings.SetServerURL(url);
  settings.SetUsername("anna");
  settings.SetPassword("s3cret");
  settings.SetRepositoryKey("main/x?&=");
  settings.SetGroup(kGroup);
}

void BM_ChangesPageRequest(benchmark::State& state) {
  test::TLoopbackHttpServer server;
  const std::string page = Page(state.range(0));
  for (int i = 0; i < kLoopbackIterations; ++i) server.Script(200, "OK", page);
  TGWServerSettings settings;
  UseServer(settings, server.Url("/api"));
  TRESTConnection connection(&settings);
  for (auto _ : state) {
    TMemoryStream container;
    connection.GetChangesPageForRevision(&container, 2, "9");
    benchmark::DoNotOptimize(container.Size());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChangesPageRequest)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Iterations(kLoopbackIterations)
    ->Unit(benchmark::kMicrosecond);

void BM_LoopbackRoundTrip(benchmark::State& state) {
  test::TLoopbackHttpServer server;
  const std::string page = Page(state.range(0));
  for (int i = 0; i < kLoopbackIterations; ++i) server.Script(200, "OK", page);
  http::TRequest request;
  request.Url = server.Url("/api/changelog/changes/9?page=2&limit=1&compressed=true");
  for (auto _ : state) {
    http::TReply reply = http::Perform(request);
    benchmark::DoNotOptimize(reply.Body.size());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoopbackRoundTrip)
    ->Arg(1 << 10)
    ->Arg(64 << 10)
    ->Arg(1 << 20)
    ->Iterations(kLoopbackIterations)
    ->Unit(benchmark::kMicrosecond);

// The connection with a transport that answers the finished reply at once.
class TAnsweredConnection : public TRESTConnection {
 public:
  TAnsweredConnection(const TGWServerSettings* settings, std::string page)
      : TRESTConnection(settings), page_(std::move(page)) {}

 protected:
  http::TReply Transmit(const http::TRequest& request) override {
    benchmark::DoNotOptimize(request.Headers.data());
    http::TReply reply;
    reply.Status = 200;
    reply.Reason = "OK";
    reply.Headers = {{"Content-Type", "application/json"}, {"Content-Length", std::to_string(page_.size())}};
    reply.Body = page_;
    return reply;
  }

 private:
  std::string page_;
};

void BM_ChangesPageClientWork(benchmark::State& state) {
  TGWServerSettings settings;
  UseServer(settings, "http://127.0.0.1:9/api");
  TAnsweredConnection connection(&settings, Page(state.range(0)));
  for (auto _ : state) {
    TMemoryStream container;
    connection.GetChangesPageForRevision(&container, 2, "9");
    benchmark::DoNotOptimize(container.Size());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChangesPageClientWork)->Arg(1 << 10)->Arg(64 << 10)->Arg(1 << 20)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kuvo

BENCHMARK_MAIN();
