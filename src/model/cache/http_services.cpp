#include "model/cache/http_services.h"

#include <string>

#include "foundation/debug_log.h"
#include "foundation/messages.h"
#include "model/cache/documentation_files.h"
#include "platform/http/http_client.h"
#include "storage/database_info.h"

namespace kuvo {

namespace {

class THttpDocumentationDownloader final : public IDocumentationDownloader {
 public:
  bool TryDownload(const std::string& url, const std::string& path) override {
    std::string error;
    if (http::DownloadToFile(url, path, error)) return true;
    AppendToMessageLog("Download of \"" + url + "\" failed: " + error);
    return false;
  }
};

// The challenge the server's interface answers a request without
// credentials with ("Bearer realm=..." for bearer authentication).
class THttpServerAuthProbe final : public IServerAuthProbe {
 public:
  std::string CheckAuthMethod(const std::string& server_url) override {
    const http::TResponse response = http::ProbeAuthentication(server_url);
    if (!response.Error.empty()) DebugLog("Authentication probe failed: " + response.Error);
    return response.Authenticate;
  }
};

}  // namespace

void RegisterHttpServices() {
  static THttpDocumentationDownloader downloader;
  DocumentationDownloaderSlot().Register(&downloader);
  static THttpServerAuthProbe probe;
  GetServerAuthProbeSlot().Register(&probe);
}

}  // namespace kuvo
