#include "platform/http/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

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

std::mutex& AuthorityMutex() {
  static std::mutex mutex;
  return mutex;
}

std::string& AuthorityFile() {
  static std::string file;
  return file;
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
  curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  {
    std::lock_guard lock(AuthorityMutex());
    if (!AuthorityFile().empty()) curl_easy_setopt(h, CURLOPT_CAINFO, AuthorityFile().c_str());
  }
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

bool SameAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
}

// The body of an answer, bounded: libcurl hands over decoded bytes, so the
// limit holds for what a compressed answer inflates to.
struct TBodySink {
  std::string* Body;
  size_t Limit;
  bool Overflow = false;
};

size_t AppendBody(char* data, size_t size, size_t count, void* target) {
  auto& sink = *static_cast<TBodySink*>(target);
  const size_t bytes = size * count;
  if (bytes > sink.Limit - sink.Body->size()) {
    // Anything but the count handed in makes libcurl end the exchange.
    sink.Overflow = true;
    return 0;
  }
  sink.Body->append(data, bytes);
  return bytes;
}

// Status lines start a new header block (an interim answer or a proxy's
// comes first); the last block is the answer's.
size_t CollectHeader(char* data, size_t size, size_t count, void* target) {
  auto& reply = *static_cast<TReply*>(target);
  const std::string_view line = Trimmed(std::string_view(data, size * count));
  if (line.rfind("HTTP/", 0) == 0) {
    reply.Headers.clear();
    reply.Reason.clear();
    const size_t code = line.find(' ');
    if (code != std::string_view::npos) {
      const size_t reason = line.find(' ', code + 1);
      if (reason != std::string_view::npos) reply.Reason = std::string(Trimmed(line.substr(reason + 1)));
    }
  } else if (const size_t colon = line.find(':'); colon != std::string_view::npos) {
    reply.Headers.emplace_back(std::string(Trimmed(line.substr(0, colon))),
                               std::string(Trimmed(line.substr(colon + 1))));
  }
  return size * count;
}

struct TSListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string TReply::Header(const std::string& name) const {
  for (const auto& [key, value] : Headers)
    if (SameAscii(key, name)) return value;
  return {};
}

void SetTrustedAuthorityFile(std::string path) {
  std::lock_guard lock(AuthorityMutex());
  AuthorityFile() = std::move(path);
}

TReply Perform(const TRequest& request) {
  TReply reply;
  if (!IsWebUrl(request.Url)) {
    reply.Error = "Only http and https addresses are asked";
    return reply;
  }
  TCurlPtr handle = NewRequest(request.Url);
  if (!handle) {
    reply.Error = "No HTTP request could be made";
    return reply;
  }
  CURL* h = handle.get();
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, request.TimeoutMs);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.MinBytesPerSecond);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, request.StallSeconds);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  char error_text[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  if (!request.UserAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.UserAgent.c_str());
  if (request.UseCredentials) {
    curl_easy_setopt(h, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(h, CURLOPT_USERNAME, request.Username.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, request.Password.c_str());
  }
  if (request.Method == "HEAD") {
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else if (request.Method == "POST" || request.Method == "PUT") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.Body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body.size()));
    if (request.Method == "PUT") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, "PUT");
  } else if (request.Method != "GET") {
    reply.Error = "Unsupported request method " + request.Method;
    return reply;
  }
  std::unique_ptr<curl_slist, TSListDeleter> headers;
  // Bodies go at once: a server that never answers "100 Continue" must not
  // cost a second of waiting.
  bool expect_set = false;
  for (const auto& [name, value] : request.Headers) {
    if (SameAscii(name, "Expect")) expect_set = true;
    const std::string line = value.empty() ? name + ":" : name + ": " + value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr) {
      reply.Error = "No HTTP request could be made";
      return reply;
    }
    headers.release();
    headers.reset(grown);
  }
  if (!expect_set) {
    curl_slist* grown = curl_slist_append(headers.get(), "Expect:");
    if (grown != nullptr) {
      headers.release();
      headers.reset(grown);
    }
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, AppendBody);
  TBodySink sink{&reply.Body, request.MaxBodyBytes};
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &reply);
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    if (sink.Overflow)
      reply.Error = "The answer is longer than " + std::to_string(request.MaxBodyBytes) +
                    " bytes, the most this request takes";
    else
      reply.Error = error_text[0] != 0 ? std::string(error_text) : std::string(curl_easy_strerror(code));
    reply.Status = 0;
    reply.Reason.clear();
    reply.Headers.clear();
    reply.Body.clear();
    reply.Body.shrink_to_fit();
    return reply;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.Status);
  return reply;
}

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
