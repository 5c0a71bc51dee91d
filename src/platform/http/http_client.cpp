#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace kuvo::http {

namespace {

constexpr long kTimeoutSeconds = 60;
constexpr long kMaxRedirects = 5;
constexpr const char* kWebProtocols = "http,https";

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using TCurlPtr = std::unique_ptr<CURL, TCurlDeleter>;

bool IsWebUrl(std::string_view url) {
  const auto starts = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}

TCurlPtr NewRequest(const std::string& url) {
  InitOnce();
  TCurlPtr handle(curl_easy_init());
  if (!handle) return nullptr;
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, kWebProtocols);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, kTimeoutSeconds);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  return handle;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

size_t CollectAuthenticate(char* data, size_t size, size_t count, void* target) {
  const std::string_view line(data, size * count);
  constexpr std::string_view kName = "www-authenticate:";
  if (line.size() > kName.size()) {
    bool match = true;
    for (size_t i = 0; i < kName.size() && match; ++i)
      match = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
    if (match) {
      std::string_view value = line.substr(kName.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
        value.remove_suffix(1);
      auto& text = *static_cast<std::string*>(target);
      if (!text.empty()) text += ", ";
      text += value;
    }
  }
  return size * count;
}

}  // namespace

bool DownloadToFile(const std::string& url, const std::string& path, std::string& error) {
  if (!IsWebUrl(url)) {
    error = "Only http and https addresses are downloaded";
    return false;
  }
  TCurlPtr request = NewRequest(url);
  if (!request) {
    error = "No HTTP request could be made";
    return false;
  }
  const std::string partial = path + ".part";
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) {
    error = "Cannot create file \"" + partial + "\"";
    return false;
  }
  curl_easy_setopt(request.get(), CURLOPT_WRITEFUNCTION, WriteToFile);
  curl_easy_setopt(request.get(), CURLOPT_WRITEDATA, file);
  const CURLcode code = curl_easy_perform(request.get());
  long status = 0;
  curl_easy_getinfo(request.get(), CURLINFO_RESPONSE_CODE, &status);
  const bool written = std::fclose(file) == 0;
  if (code != CURLE_OK || status != 200 || !written) {
    error = code != CURLE_OK ? curl_easy_strerror(code) : "HTTP status " + std::to_string(status);
    std::remove(partial.c_str());
    return false;
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    error = "Cannot write file \"" + path + "\"";
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

TResponse ProbeAuthentication(const std::string& url) {
  TResponse response;
  if (!IsWebUrl(url)) {
    response.Error = "Only http and https addresses are asked";
    return response;
  }
  TCurlPtr request = NewRequest(url);
  if (!request) {
    response.Error = "No HTTP request could be made";
    return response;
  }
  // The challenge of the answer itself, not of a page it redirects to.
  curl_easy_setopt(request.get(), CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(request.get(), CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(request.get(), CURLOPT_HEADERFUNCTION, CollectAuthenticate);
  curl_easy_setopt(request.get(), CURLOPT_HEADERDATA, &response.Authenticate);
  const CURLcode code = curl_easy_perform(request.get());
  if (code != CURLE_OK) {
    response.Error = curl_easy_strerror(code);
    return response;
  }
  curl_easy_getinfo(request.get(), CURLINFO_RESPONSE_CODE, &response.Status);
  return response;
}

}  // namespace kuvo::http
