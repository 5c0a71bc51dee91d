// The REST connection's transport against the scripted loopback server:
// headers and credentials of every request, credentials refused over plain
// http to another computer, TLS checks, login, health, the authentication
// probe, the server version check and what reaches the debug log.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "foundation/command_line.h"
#include "foundation/debug_log.h"
#include "foundation/module_info.h"
#include "groupware/groupware_errors.h"
#include "groupware/rest_fixture.h"
#include "groupware/server_version.h"
#include "platform/http/http_client.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo::test {
namespace rest_connection_test {
namespace {

TEST_F(RestTest, EveryRequestCarriesTheProductHeadersAndTheSettingsCredentials) {
  server_.Script(200, "OK", "5");
  EXPECT_EQ(Connect()->GetRevisionID(), "5");
  const TRecordedRequest request = OnlyRequest();
  EXPECT_EQ(request.Header("X-KuvoProduct"), GetProductName());
  EXPECT_EQ(request.Header("X-KuvoVersion"), GetModuleInformation().FileVersion());
  EXPECT_EQ(request.Header("X-KuvoJSONVersion"), "1.1.3");
  EXPECT_EQ(request.Header("User-Agent"), GetProductNameAndVersion());
  EXPECT_EQ(request.Header("Content-Type"), "application/json");
  EXPECT_EQ(request.Header("Authorization"), "Basic " + Base64EncodeStr("anna:s3cret"));
  EXPECT_FALSE(request.HasHeader("Accept"));
}

TEST_F(RestTest, TheConnectionKeepsItsOwnCopyOfTheSettings) {
  settings_.SetGroup(NullGuid());
  auto connection = Connect();
  settings_.SetRepositoryKey("changed later");
  server_.Script(200, "OK", "5");
  connection->GetRevisionID();
  EXPECT_EQ(OnlyRequest().Target,
            "/api/revision?repositoryKey=" + kWireRepository + "&groupKey=%7B8499D37A-2414-4AEC-9979-37EEA7C2D7AC%7D");

  TRESTConnection defaults(nullptr);
  EXPECT_EQ(defaults.GetRepositoryKey(), "master");
  EXPECT_EQ(defaults.GetServerURL(), "");
  EXPECT_EQ(defaults.ServerSettings().Group(), UndefinedGroupGuid);
}

TEST_F(RestTest, CredentialsNeverTravelOverPlainHttpToAnotherComputer) {
  settings_.SetServerURL("http://collab.example.invalid/api");
  auto connection = Connect();
  try {
    connection->GetRevisionID();
    ADD_FAILURE() << "sent";
  } catch (const EInsecureCredentials& error) {
    EXPECT_NE(error.Message().find("only over https"), std::string::npos) << error.Message();
    EXPECT_EQ(error.Message().find("s3cret"), std::string::npos);
  }
  EXPECT_FALSE(connection->Authenticate("anna", "s3cret"));
  EXPECT_FALSE(connection->CheckServerHealth());
  // Loopback may use plain http (this very test server does).
  server_.Script(200, "OK", "5");
  settings_.SetServerURL(server_.Url("/api"));
  EXPECT_EQ(Connect()->GetRevisionID(), "5");
}

TEST_F(RestTest, AuthenticateLogsInWithTheCredentialsItIsGiven) {
  auto connection = Connect();
  server_.Script(200, "OK", "{}");
  EXPECT_TRUE(connection->Authenticate("bert", "other pw"));
  server_.Script(401, "Unauthorized");
  EXPECT_FALSE(connection->Authenticate("bert", "wrong"));
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Target, "/api/user/login");
  EXPECT_EQ(requests[0].Header("Authorization"), "Basic " + Base64EncodeStr("bert:other pw"));
  EXPECT_EQ(requests[1].Header("Authorization"), "Basic " + Base64EncodeStr("bert:wrong"));
  // The next request is the settings' user again.
  server_.Script(200, "OK", "5");
  connection->GetRevisionID();
  EXPECT_EQ(server_.Requests().back().Header("Authorization"), "Basic " + Base64EncodeStr("anna:s3cret"));
}

TEST_F(RestTest, TheAuthenticationProbe) {
  auto connection = Connect();
  EXPECT_EQ(connection->CheckAuthMethod(""), "Basic");
  server_.Script(401, "Unauthorized", "", {{"WWW-Authenticate", "Bearer realm=\"kuvo\""}});
  EXPECT_EQ(connection->CheckAuthMethod(server_.Url("/api")), "Bearer realm=\"kuvo\"");
  server_.Script(403, "Forbidden", "", {{"WWW-Authenticate", "Basic realm=\"x\""}});
  EXPECT_EQ(connection->CheckAuthMethod(server_.Url("/api")), "Basic realm=\"x\"");
  server_.Script(200, "OK");
  EXPECT_EQ(connection->CheckAuthMethod(server_.Url("/api")), "");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].Method, "HEAD");
  EXPECT_EQ(requests[0].Target, "/api/me");
  EXPECT_EQ(connection->CheckAuthMethod("http://127.0.0.1:1/api"), "");  // nobody listens there
  EXPECT_EQ(connection->CheckAuthMethod("no address"), "");
}

TEST_F(RestTest, TheHealthCheckAsksBesideTheApiSegment) {
  auto connection = Connect();
  server_.Script(200, "OK");
  EXPECT_TRUE(connection->CheckServerHealth());
  server_.Script(503, "Service Unavailable");
  EXPECT_FALSE(connection->CheckServerHealthEx());
  EXPECT_EQ(server_.Requests().front().Target, "/system/healthcheck");
  settings_.SetServerURL("http://127.0.0.1:1/api");
  EXPECT_FALSE(Connect()->CheckServerHealth());
}

TEST_F(RestTest, OnlyA2xxStatusIsSuccess) {
  struct TCase {
    int status;
    const char* reason;
    // "" when the answer passes.
    const char* message;
  };
  const std::vector<TCase> cases = {
      {200, "OK", ""},
      {204, "No Content", ""},
      {299, "Odd But Fine", ""},
      {301, "Moved Permanently", "Unexpected HTTP status 301 (Moved Permanently): redirects are not followed"},
      {304, "", "Unexpected HTTP status 304: redirects are not followed"},
      {399, "Odd", "Unexpected HTTP status 399 (Odd): redirects are not followed"},
      {400, "Bad Request", "Bad Request"},
      {599, "Odd Failure", "Odd Failure"},
  };
  auto connection = Connect();
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.status);
    const std::string body = test_case.status == 204 ? "" : "ready";
    server_.Script(test_case.status, test_case.reason, body);
    try {
      EXPECT_EQ(connection->FinishImport(), body);
      EXPECT_STREQ(test_case.message, "") << "passed";
    } catch (const EHTTPStatusCode& error) {
      EXPECT_EQ(error.ErrorCode(), test_case.status);
      EXPECT_EQ(error.Message(), test_case.message);
    }
  }
  EXPECT_EQ(connection->GetLastErrorMessage(), "");
}

TEST_F(RestTest, ALoginRedirectedToAPortalIsNoLogin) {
  auto connection = Connect();
  server_.Script(302, "Found", "<html>login portal</html>", {{"Location", "https://portal.invalid/"}});
  EXPECT_FALSE(connection->Authenticate("anna", "s3cret"));
  server_.Script(303, "See Other", "<html>login portal</html>", {{"Location", "/portal"}});
  std::string message;
  EXPECT_THROW(connection->IsServerVersionOK(message), EHTTPStatusCode);
  // Nothing was followed.
  EXPECT_EQ(server_.RequestCount(), 2u);
}

// ---------------------------------------------------------------- hostile answers

TEST_F(RestTest, AnAnswerLongerThanItsCallTakesFailsTheCall) {
  auto connection = Connect();
  connection->SetAnswerLimits({.TextBytes = 1024, .ContainerBytes = 8192, .StallSeconds = 60});
  const std::string page(5000, 'p');
  // A text answer is short; a page of changes may be longer.
  server_.Script(200, "OK", std::string(1025, '7'));
  server_.Script(200, "OK", page);
  server_.Script(200, "OK", std::string(8193, 'p'));
  // 8 KiB on the wire that inflate to 8 MiB.
  server_.Script(200, "OK", Gzip(std::string(8 << 20, '{')), {{"Content-Encoding", "gzip"}});
  server_.Script(200, "OK", std::string(1024, '7'));

  const auto expect_too_long = [](const std::function<void()>& call, const std::string& limit) {
    try {
      call();
      ADD_FAILURE() << "no error";
    } catch (const EHTTPTransportError& error) {
      EXPECT_NE(error.Message().find("GET http://127.0.0.1:"), std::string::npos) << error.Message();
      EXPECT_NE(error.Message().find("failed: The answer is longer than " + limit +
                                     " bytes, the most this request takes"),
                std::string::npos)
          << error.Message();
    }
  };
  expect_too_long([&] { connection->GetRevisionID(); }, "1024");
  TMemoryStream container;
  connection->GetChangesPageForRevision(&container, 1, "9");
  EXPECT_EQ(container.Bytes(), page);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    TMemoryStream other;
    expect_too_long([&] { connection->GetChangesPageForRevision(&other, 2, "9"); }, "8192");
    EXPECT_EQ(other.Size(), 0);
  }
  // The connection goes on; an answer at the limit passes whole.
  EXPECT_EQ(connection->GetRevisionID(), std::string(1024, '7'));
}

TEST_F(RestTest, AStalledAnswerFailsTheCallAfterTheStallTime) {
  auto connection = Connect();
  connection->SetAnswerLimits({.StallSeconds = 1});
  TScriptedAnswer answer;
  answer.Body = "12345";
  answer.PromptBytes = 0;  // the request is read, and nothing comes back
  server_.Script(answer);
  const auto start = std::chrono::steady_clock::now();
  try {
    connection->GetRevisionID();
    ADD_FAILURE() << "no error";
  } catch (const EHTTPTransportError& error) {
    EXPECT_NE(error.Message().find("Operation too slow"), std::string::npos) << error.Message();
  }
  // Far below the ten-minute time-out.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 10.0);
}

TEST_F(RestTest, WhatThisProgramDoesNotOffer) {
  auto connection = Connect();
  EXPECT_THROW(connection->ClearRepository(), ENotImplemented);
  TMemoryStream file("qvx");
  std::string url = "unchanged";
  EXPECT_FALSE(connection->SendQVXtoFeedwell("a.qvx", &file, url));
  EXPECT_FALSE(connection->SendQVPtoFeedwell("a.qvp", &file, url));
  EXPECT_EQ(url, "unchanged");
  EXPECT_EQ(connection->GetAuthenticationMethod(), UsernamePW);
  EXPECT_EQ(server_.RequestCount(), 0u);
}

// ---------------------------------------------------------------- server version

std::string VersionDocument(const std::string& version) {
  return "<?xml version=\"1.0\"?><versionInfo><productName>Collab</productName>" + version +
         "<buildNumber>12</buildNumber><scmInfo>abc</scmInfo></versionInfo>";
}

TEST_F(RestTest, TheServerVersionCheck) {
  struct TCase {
    std::string answer;
    bool ok;
    std::string message;
  };
  const std::string unknown = "Could not determine the server version. Do you have user rights on the server?";
  const std::vector<TCase> cases = {
      {VersionDocument("<productVersion>1.3.0</productVersion>"), true, ""},
      {VersionDocument("<productVersion>2.0</productVersion>"), true, ""},
      {VersionDocument("<productVersion>1.3.0-7</productVersion>"), true, ""},
      {VersionDocument("<productVersion>1.2.9</productVersion>"), false,
       "Server version (1.2.9) does not match. Required Version: 1.3.0"},
      {VersionDocument(""), false, "Server version () does not match. Required Version: 1.3.0"},
      {"{\"productVersion\": \"2.0\"}", false, unknown},
      {"", false, unknown},
  };
  auto connection = Connect();
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.answer);
    server_.Script(200, "OK", test_case.answer);
    std::string message = "stale";
    EXPECT_EQ(connection->IsServerVersionOK(message), test_case.ok);
    EXPECT_EQ(message, test_case.message);
  }
  const TRecordedRequest request = server_.Requests().front();
  EXPECT_EQ(request.Target, "/api/version");
  EXPECT_EQ(request.Header("Accept"), "application/xml");

  server_.Script(200, "OK", VersionDocument("<productVersion>1.0</productVersion>"));
  EXPECT_THROW(connection->CheckServerVersion(), EServerVersionDoesNotMatch);
  server_.Script(200, "OK", "<html>");
  EXPECT_THROW(connection->CheckServerVersion(), EServerVersionNotRetrievable);
  server_.Script(401, "Unauthorized");
  std::string message;
  EXPECT_THROW(connection->IsServerVersionOK(message), EHTTPStatusCode);
}

TEST(ServerVersionInfo, SettersWriteTheChildrenThatTheGettersRead) {
  xml::Document document;
  TServerVersionInfo info = TServerVersionInfo::GetVersionInfo(document);
  ASSERT_EQ(document.Root().Name(), "versionInfo");
  EXPECT_EQ(info.GetProductVersion(), "");
  info.SetProductName("Collab <server> & co");
  info.SetProductVersion("1.3.0");
  info.SetBuildNumber(-42);
  info.SetScmInfo("rev 7");
  info.SetProductVersion("2.1");  // replaces the value, adds no second element
  const std::string text = document.ToText({.indent = "", .declaration = false});
  EXPECT_EQ(text,
            "<versionInfo><productName>Collab &lt;server&gt; &amp; co</productName><productVersion>2.1"
            "</productVersion><buildNumber>-42</buildNumber><scmInfo>rev 7</scmInfo></versionInfo>");
  const xml::Document read = xml::Document::Parse(text);
  const TServerVersionInfo again(read);
  EXPECT_EQ(again.GetProductName(), "Collab <server> & co");
  EXPECT_EQ(again.GetProductVersion(), "2.1");
  EXPECT_EQ(again.GetBuildNumber(), -42);
  EXPECT_EQ(again.GetScmInfo(), "rev 7");

  // A present child keeps its place and its child elements; only its text
  // changes. A document with a root keeps it.
  xml::Document existing = xml::Document::Parse(
      "<versionInfo><scmInfo>old<![CDATA[ part]]><tag/></scmInfo><buildNumber>x</buildNumber></versionInfo>");
  TServerVersionInfo edited = TServerVersionInfo::GetVersionInfo(existing);
  EXPECT_THROW(edited.GetBuildNumber(), EConvertError);
  edited.SetScmInfo("new");
  edited.SetBuildNumber(12);
  edited.SetProductName("");
  EXPECT_EQ(existing.ToText({.indent = "", .declaration = false}),
            "<versionInfo><scmInfo><tag/>new</scmInfo><buildNumber>12</buildNumber><productName/></versionInfo>");

  // A binding over a document without root only reads.
  const xml::Document empty;
  TServerVersionInfo read_only(empty);
  EXPECT_EQ(read_only.GetScmInfo(), "");
  EXPECT_THROW(read_only.SetScmInfo("x"), EInvalidOperation);
}

TEST_F(RestTest, AVersionDocumentWrittenByTheBindingPassesTheCheck) {
  xml::Document document;
  TServerVersionInfo info = TServerVersionInfo::GetVersionInfo(document);
  info.SetProductName("Collab");
  info.SetProductVersion("1.3.0");
  info.SetBuildNumber(3);
  server_.Script(200, "OK", document.ToText());
  auto connection = Connect();
  std::string message = "stale";
  EXPECT_TRUE(connection->IsServerVersionOK(message));
  EXPECT_EQ(message, "");
}

// ---------------------------------------------------------------- TLS

class RestTlsTest : public RestTest {
 protected:
  RestTlsTest() : certificates_(folder_.Path()) { http::SetTrustedAuthorityFile(certificates_.AuthorityFile()); }
  ~RestTlsTest() override { http::SetTrustedAuthorityFile(""); }

  // The error of a revision request to a TLS server set up so.
  std::string FailureAgainst(TTlsSetup setup) {
    TLoopbackHttpServer server(std::move(setup));
    settings_.SetServerURL(server.Url("/api"));
    try {
      Connect()->GetRevisionID();
    } catch (const EHTTPTransportError& error) {
      EXPECT_EQ(server.RequestCount(), 0u);
      return error.Message();
    }
    return "no error";
  }

  TempDir folder_;
  TTestCertificates certificates_;
};

TEST_F(RestTlsTest, TheTrustedAuthoritysServerIsReached) {
  TLoopbackHttpServer server(certificates_.Loopback());
  settings_.SetServerURL(server.Url("/api"));
  server.Script(200, "OK", "12");
  EXPECT_EQ(Connect()->GetRevisionID(), "12");
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests().front().Header("Authorization"), "Basic " + Base64EncodeStr("anna:s3cret"));
}

TEST_F(RestTlsTest, AnUntrustedCertificateAWrongHostAndOldTlsFail) {
  const std::string untrusted = FailureAgainst(certificates_.Untrusted());
  EXPECT_NE(untrusted.find("SSL certificate problem"), std::string::npos) << untrusted;
  const std::string other_host = FailureAgainst(certificates_.OtherHost());
  EXPECT_NE(other_host.find("subject name matches target host name '127.0.0.1'"), std::string::npos)
      << other_host;
  TTlsSetup old = certificates_.Loopback();
  old.OnlyTls11 = true;
  const std::string tls11 = FailureAgainst(old);
  EXPECT_NE(tls11.find("protocol version"), std::string::npos) << tls11;
}

// ---------------------------------------------------------------- debug log

TEST_F(RestTest, TheDebugLogShowsNoSecretsNoSessionAndNoUserRecord) {
  TempDir folder;
  const std::string log = folder.File("debug.log");
  const std::vector<std::string> saved = CommandLineParams();
  SetCommandLine({"-debuglog", "-debugfileout", log});
  ReloadDebugLogSettings();
  testing::internal::CaptureStderr();
  {
    auto connection = Connect();
    TMemoryStream body("{}");
    server_.Script(200, "OK", "done");
    connection->PutChangelog(&body, "SESSION-42", "9");
    server_.Script(200, "OK", R"({"login":"anna","id":"{ABCDEF01-2345-6789-ABCD-EF0123456789}","email":"private@example.org"})");
    server_.Script(200, "OK", "editor");
    connection->GetUserInfoRec("");
  }
  testing::internal::GetCapturedStderr();
  SetCommandLine(saved);
  ReloadDebugLogSettings();
  const std::string text = ReadFileBytes(log);
  EXPECT_NE(text.find("PUT: " + server_.Url("/api/changelog?JSESSIONID=***&repositoryKey=")), std::string::npos)
      << text;
  EXPECT_EQ(text.find("SESSION-42"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
  EXPECT_EQ(text.find("private@example.org"), std::string::npos) << text;
  EXPECT_EQ(text.find(settings_.ToString()), std::string::npos);  // settings' ToString is safe anyway
}

}  // namespace
}  // namespace rest_connection_test
}  // namespace kuvo::test
