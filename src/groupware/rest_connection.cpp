#include "groupware/rest_connection.h"

#include <utility>

#include "foundation/debug_log.h"
#include "foundation/messages.h"
#include "foundation/module_info.h"
#include "foundation/utils.h"
#include "groupware/groupware_errors.h"
#include "groupware/rest_url.h"
#include "groupware/server_version.h"
#include "platform/http/http_client.h"
#include "platform/xml/xml.h"
#include "storage/storage_errors.h"

namespace kuvo {

namespace {

constexpr long kSocketTimeoutMs = 600000;
// With the answer limits' stall time: what counts as a stalled exchange.
constexpr long kMinBytesPerSecond = 1024;

std::string ReadWholeStream(TStream& stream) {
  stream.SetPosition(0);
  std::string bytes;
  char buffer[8192];
  while (const size_t n = stream.Read(buffer, sizeof buffer)) bytes.append(buffer, n);
  return bytes;
}

void WriteBody(TStream& target, const std::string& body) {
  if (!body.empty()) target.Write(body.data(), body.size());
  target.SetPosition(0);
}

}  // namespace

TRESTConnection::TRESTConnection(const TGWServerSettings* aServerSettings) : TGroupwareConnection(aServerSettings) {
  try {
    SetUpClient(ServerSettings().Username(), ServerSettings().Password());
    PrepareRequest();
  } catch (const std::exception& error) {
    ShowErrorMessage(std::string("Could not create restconnection.\r\nError: (") + error.what() + ")");
    client_ready_ = false;
    throw EAbort("Operation aborted");
  }
}

TRESTConnection::~TRESTConnection() = default;

// ---------------------------------------------------------------- transport

void TRESTConnection::SetUpClient(const std::string& aUsername, const std::string& aPassword) {
  if (!client_ready_) {
    user_agent_ = GetProductNameAndVersion();
    client_ready_ = true;
  }
  client_user_ = aUsername;
  client_password_ = aPassword;
}

void TRESTConnection::PrepareRequest() {
  client_user_ = ServerSettings().Username();
  client_password_ = ServerSettings().Password();
}

TRESTConnection::TAnswer TRESTConnection::Send(const std::string& method, const std::string& url,
                                               const std::string* body, const std::string& accept) {
  const bool with_credentials = !client_user_.empty() || !client_password_.empty();
  if (with_credentials && IsPlainHttpUrl(url) && !IsLoopbackUrl(url))
    throw EInsecureCredentials("Credentials are sent only over https (or to this computer), not to \"" +
                               ShownUrl(url) + "\"");
  http::TRequest request;
  request.Method = method;
  request.Url = url;
  request.UseCredentials = with_credentials;
  request.Username = client_user_;
  request.Password = client_password_;
  request.UserAgent = user_agent_;
  request.TimeoutMs = kSocketTimeoutMs;
  request.MinBytesPerSecond = kMinBytesPerSecond;
  request.StallSeconds = limits_.StallSeconds;
  request.MaxBodyBytes = container_answer_ ? limits_.ContainerBytes : limits_.TextBytes;
  request.Headers = {
      {"X-KuvoProduct", GetProductName()},
      {"X-KuvoVersion", GetModuleInformation().FileVersion()},
      {"X-KuvoJSONVersion", kKuvoJSONVersion},
      {"Content-Type", "application/json"},
      {"Connection", "keep-alive"},
      {"Accept", accept},
  };
  if (body != nullptr) request.Body = *body;
  http::TReply reply = Transmit(request);
  if (reply.Status == 0)
    throw EHTTPTransportError(method + " " + ShownUrl(url) + " failed: " + reply.Error);
  last_reason_ = reply.Reason;
  TAnswer answer;
  answer.status = static_cast<int32_t>(reply.Status);
  answer.reason = std::move(reply.Reason);
  answer.authenticate = reply.Header("WWW-Authenticate");
  answer.body = std::move(reply.Body);
  return answer;
}

http::TReply TRESTConnection::Transmit(const http::TRequest& aRequest) { return http::Perform(aRequest); }

int32_t TRESTConnection::RequestGet(const std::string& aUrl, TStream& aResponse, const std::string& aAccept) {
  ClearLastError();
  DebugLog("GET: " + ShownUrl(aUrl), false);
  PrepareRequest();
  TAnswer answer = Send("GET", aUrl, nullptr, aAccept);
  WriteBody(aResponse, answer.body);
  return answer.status;
}

int32_t TRESTConnection::RequestPut(const std::string& aUrl, TStream& aContent, std::string& aResponseText) {
  ClearLastError();
  DebugLog("PUT: " + ShownUrl(aUrl), false);
  PrepareRequest();
  const std::string body = ReadWholeStream(aContent);
  TAnswer answer = Send("PUT", aUrl, &body, {});
  aResponseText = std::move(answer.body);
  return answer.status;
}

int32_t TRESTConnection::RequestPost(const std::string& aUrl, TStream& aContent, std::string& aResponseText) {
  ClearLastError();
  aResponseText.clear();
  DebugLog("POST: " + ShownUrl(aUrl), false);
  PrepareRequest();
  const std::string body = ReadWholeStream(aContent);
  TAnswer answer = Send("POST", aUrl, &body, {});
  aResponseText = std::move(answer.body);
  return answer.status;
}

int32_t TRESTConnection::RequestPostToStream(const std::string& aUrl, TStream& aContent, TStream& aResponse) {
  ClearLastError();
  DebugLog("POST: " + ShownUrl(aUrl), false);
  PrepareRequest();
  const std::string body = ReadWholeStream(aContent);
  TAnswer answer = Send("POST", aUrl, &body, {});
  WriteBody(aResponse, answer.body);
  return answer.status;
}

void TRESTConnection::CheckStatusCode(int32_t aStatus) {
  if (aStatus >= 200 && aStatus < 300) return;
  if (aStatus >= 400) throw EHTTPStatusCode(aStatus, last_reason_);
  // The body of a redirect is a page for a browser, never the answer asked for.
  std::string message = "Unexpected HTTP status " + std::to_string(aStatus);
  if (!last_reason_.empty()) message += " (" + last_reason_ + ")";
  if (aStatus >= 300) message += ": redirects are not followed";
  throw EHTTPStatusCode(aStatus, std::move(message));
}

int32_t TRESTConnection::GetStatusCode(const std::string& aUrl, const std::string& aAccept) {
  ClearLastError();
  TMemoryStream discarded;
  return RequestGet(aUrl, discarded, aAccept);
}

void TRESTConnection::GetInto(TStream& aContainer, const std::string& aUrl) {
  container_answer_ = true;
  int32_t status = 0;
  try {
    status = RequestGet(aUrl, aContainer, {});
  } catch (...) {
    container_answer_ = false;
    throw;
  }
  container_answer_ = false;
  CheckStatusCode(status);
}

std::string TRESTConnection::GetText(const std::string& aUrl, const std::string& aAccept) {
  TMemoryStream text;
  CheckStatusCode(RequestGet(aUrl, text, aAccept));
  return text.Bytes();
}

std::string TRESTConnection::PostText(const std::string& aUrl, TStream& aBody) {
  std::string text;
  CheckStatusCode(RequestPost(aUrl, aBody, text));
  return text;
}

std::string TRESTConnection::PutText(const std::string& aUrl, TStream& aBody) {
  std::string text;
  CheckStatusCode(RequestPut(aUrl, aBody, text));
  return text;
}

std::string TRESTConnection::GetGroupKey() const { return GuidToStr(ServerSettings().Group()); }

// ---------------------------------------------------------------- login, health

std::string TRESTConnection::CheckAuthMethod(const std::string& aServerApiUrl) {
  std::string result = TGroupwareConnection::CheckAuthMethod(aServerApiUrl);
  if (aServerApiUrl.empty()) return result;
  try {
    const std::string url = FormatUrl("%s/me", aServerApiUrl, {});
    DebugLog("CheckAuthMethod - HEAD: " + ShownUrl(url), false);
    const TAnswer answer = Send("HEAD", url, nullptr, {});
    result = answer.status == 401 || answer.status == 403 ? answer.authenticate : std::string();
  } catch (const std::exception&) {
    result.clear();
  }
  return result;
}

bool TRESTConnection::CheckServerHealth() {
  try {
    const std::string server = GetServerURL();
    const std::string base = server.size() >= 4 ? server.substr(0, server.size() - 4) : std::string();
    TMemoryStream response;
    return RequestGet(FormatUrl("%s/system/healthcheck", base, {}), response, {}) == 200;
  } catch (const std::exception&) {
    return false;
  }
}

bool TRESTConnection::Authenticate(const std::string& aUsername, const std::string& aPassword) {
  try {
    ClearLastError();
    const std::string url = FormatUrl("%s/user/login", GetServerURL(), {});
    DebugLog("GET: " + ShownUrl(url), false);
    // The login asks with the credentials given, not those of the settings.
    client_user_ = aUsername;
    client_password_ = aPassword;
    const TAnswer answer = Send("GET", url, nullptr, {});
    CheckStatusCode(answer.status);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TRESTConnection::ClearRepository() { RaiseNotImplemented(); }

// ---------------------------------------------------------------- server version

std::string TRESTConnection::GetServerVersionXML() {
  return GetText(FormatUrl("%s/version", GetServerURL(), {}), "application/xml");
}

void TRESTConnection::CheckServerVersion() {
  DebugLog("checking server version...");
  const std::string text = GetServerVersionXML();
  std::string version;
  try {
    const xml::Document document = xml::Document::Parse(text);
    version = TServerVersionInfo(document).GetProductVersion();
  } catch (const xml::Error& error) {
    DebugLog("...raising EServerVersionNotRetrievable:");
    DebugLog(error.what());
    throw EServerVersionNotRetrievable(
        "Could not determine the server version. Do you have user rights on the server?");
  }
  if (!TVersion(version).IsAtLeast(kMinimumServerVersion)) {
    DebugLog("...raising EServerVersionDoesNotMatch");
    throw EServerVersionDoesNotMatch("Server version (" + version +
                                     ") does not match. Required Version: " + kMinimumServerVersion);
  }
  DebugLog("...server version OK (" + version + ")");
}

bool TRESTConnection::IsServerVersionOK(std::string& aMsg) {
  try {
    CheckServerVersion();
    aMsg.clear();
    return true;
  } catch (const EServerVersion& error) {
    aMsg = error.Message();
    return false;
  }
}

}  // namespace kuvo
