// Every endpoint of the REST connection against the scripted loopback
// server: method, the exact target on the wire (every value encoded as a URL
// component), the body sent, one request per call, the result, and how a
// failing status is reported.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/date_text.h"
#include "foundation/errors.h"
#include "groupware/groupware_errors.h"
#include "groupware/rest_fixture.h"
#include "storage/file_manager.h"
#include "support/temp_dir.h"

namespace kuvo::test {
namespace rest_endpoints_test {
namespace {

const std::string R = kWireRepository;
const std::string G = kWireGroup;
// {ABCDEF01-2345-6789-ABCD-EF0123456789}
constexpr TGUID kObject{0xABCDEF01, 0x2345, 0x6789, {0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89}};
const std::string kWireObject = "%7BABCDEF01-2345-6789-ABCD-EF0123456789%7D";

// What a failing status does to the operation.
enum class TOnError { Raises, AnswersFalse };

struct TEndpoint {
  const char* name;
  // Calls the operation with `body` as its body or container; gives the
  // result as text (a container's content, a returned text, "true"/"false").
  std::function<std::string(TRESTConnection&, TMemoryStream& container, TMemoryStream& body)> call;
  const char* method;
  std::string target;
  bool sends_body;
  TOnError on_error = TOnError::Raises;
};

std::string Text(TMemoryStream& stream) {
  EXPECT_EQ(stream.Position(), 0) << "the container is rewound";
  return stream.Bytes();
}

const std::vector<TEndpoint>& Endpoints() {
  using C = TRESTConnection;
  using S = TMemoryStream;
  static const std::vector<TEndpoint> table = {
      {"GetAvailableRepositories", [](C& c, S& k, S&) { c.GetAvailableRepositories(&k); return Text(k); },
       "GET", "/api/repository", false},
      {"GetRepository", [](C& c, S& k, S&) { c.GetRepository("a/b", &k); return Text(k); },
       "GET", "/api/repository/a%2Fb?groupKey=" + G, false},
      {"CreateRepository", [](C& c, S&, S& b) { std::string key; return c.CreateRepository(&b, key) ? key : "false"; },
       "POST", "/api/repository", true, TOnError::AnswersFalse},
      {"RepositoryExists", [](C& c, S&, S&) { return c.RepositoryExists("k 1") ? "true" : "false"; },
       "GET", "/api/repository/k%201", false, TOnError::AnswersFalse},
      {"InitializeRepository", [](C& c, S&, S&) { c.InitializeRepository(); return std::string(); },
       "GET", "/api/repository/initialize/" + R, false},
      {"FinishImport", [](C& c, S&, S&) { return c.FinishImport(); },
       "GET", "/api/repository/ready/" + R, false},
      {"GetAvailableMappingSchemeNames", [](C& c, S& k, S&) { c.GetAvailableMappingSchemeNames(&k); return Text(k); },
       "GET", "/api/mapping_scheme?repositoryKey=%7B83AEF846-8F1C-4046-BA09-C4EEDB942F58%7D&groupKey=" + G +
                  "&details=metaOnly", false},
      {"GetGroups", [](C& c, S& k, S&) { c.GetGroups(&k); return Text(k); }, "GET", "/api/group", false},
      {"PostGroup new", [](C& c, S&, S& b) { return c.PostGroup(&b, NullGuid()); }, "POST", "/api/group", true},
      {"PostGroup existing", [](C& c, S&, S& b) { return c.PostGroup(&b, kObject); },
       "POST", "/api/group/" + kWireObject, true},
      {"GetAvailableTags", [](C& c, S& k, S&) { c.GetAvailableTags("tags/k", &k); return Text(k); },
       "GET", "/api/tag/object?repositoryKey=tags%2Fk", false},
      {"GetObjectTaggingList", [](C& c, S& k, S&) { c.GetObjectTaggingList(kObject, &k); return Text(k); },
       "GET", "/api/tag/object", false},
      {"PostObjectTag", [](C& c, S&, S& b) { return c.PostObjectTag(&b); },
       "POST", "/api/tag/object?repositoryKey=" + R, true},
      {"TriggerTagAlertMail", [](C& c, S&, S&) { return c.TriggerTagAlertMail("a&b=c"); },
       "GET", "/api/tag/object/alert/mail/a%26b%3Dc?repositoryKey=" + R, false},
      {"GetUserInfo", [](C& c, S& k, S&) { c.GetUserInfo("someone", &k); return Text(k); },
       "GET", "/api/user/login", false},
      {"GetChangelog", [](C& c, S& k, S&) { c.GetChangelog(&k, "7/8"); return Text(k); },
       "GET", "/api/changelog/from/7%2F8?repositoryKey=" + R + "&groupKey=" + G, false},
      {"GetChangelogList", [](C& c, S& k, S&) { c.GetChangelogList(&k, "7"); return Text(k); },
       "GET", "/api/changelog/list/from/7?repositoryKey=" + R + "&groupKey=" + G, false},
      {"PutChangelog in a session", [](C& c, S&, S& b) { return c.PutChangelog(&b, "S 1", "9"); },
       "PUT", "/api/changelog?JSESSIONID=S%201&repositoryKey=" + R + "&revisionNumber=9&groupKey=" + G, true},
      {"PutChangelog without session and revision", [](C& c, S&, S& b) { return c.PutChangelog(&b, "", ""); },
       "PUT", "/api/changelog?repositoryKey=" + R + "&groupKey=" + G, true},
      {"PutChangelog with a session only", [](C& c, S&, S& b) { return c.PutChangelog(&b, "S1", ""); },
       "PUT", "/api/changelog?JSESSIONID=S1&repositoryKey=" + R + "&revisionNumber=&groupKey=" + G, true},
      {"AddObjectOrChangeLog", [](C& c, S&, S& b) { c.AddObjectOrChangeLog(&b); return std::string(); },
       "POST", "/api/changelog/addObject?repositoryKey=" + R + "&groupKey=" + G, true},
      {"AddObjectsOrChangeLog", [](C& c, S&, S& b) { c.AddObjectsOrChangeLog(&b); return std::string(); },
       "POST", "/api/changelog/addObjects?repositoryKey=" + R + "&groupKey=" + G, true},
      {"AddMultipleObjectsOrChangeLog", [](C& c, S&, S& b) { c.AddMultipleObjectsOrChangeLog(&b); return std::string(); },
       "POST", "/api/changelog/addObjects?repositoryKey=" + R + "&groupKey=" + G, true},
      {"BeginTransaction", [](C& c, S&, S&) { return c.BeginTransaction("9", 3); },
       "GET", "/api/changelog/beginTransaction?repositoryKey=" + R + "&groupKey=" + G +
                  "&revisionNumber=9&objectCount=3", false},
      {"EndTransaction", [](C& c, S&, S& b) { return c.EndTransaction(&b, "S1"); },
       "PUT", "/api/changelog/endTransaction?repositoryKey=" + R + "&JSESSIONID=S1&groupKey=" + G, true},
      {"AbortTransaction", [](C& c, S&, S&) { return c.AbortTransaction("S1"); },
       "GET", "/api/changelog/abortTransaction?repositoryKey=" + R + "&JSESSIONID=S1&groupKey=" + G, false},
      {"GetChangesPageForRevision", [](C& c, S& k, S&) { c.GetChangesPageForRevision(&k, 2, "9"); return Text(k); },
       "GET", "/api/changelog/changes/9?repositoryKey=" + R + "&groupKey=" + G + "&page=2&limit=1&compressed=true",
       false},
      {"GetRevisionID", [](C& c, S&, S&) { return c.GetRevisionID(); },
       "GET", "/api/revision?repositoryKey=" + R + "&groupKey=" + G, false},
      {"GetRevisionID of an empty key", [](C& c, S&, S&) { return c.GetRevisionID(""); },
       "GET", "/api/revision?repositoryKey=" + R + "&groupKey=" + G, false},
      {"GetRevisionID of another repository", [](C& c, S&, S&) { return c.GetRevisionID("other#1"); },
       "GET", "/api/revision?repositoryKey=other%231&groupKey=" + G, false},
      {"GetLatestObjects", [](C& c, S& k, S&) { c.GetLatestObjects(&k, "flow"); return Text(k); },
       "GET", "/api/flow/?repositoryKey=" + R + "&groupKey=" + G, false},
      {"GetLatestObject", [](C& c, S& k, S&) { c.GetLatestObject(&k, "flow", GuidToStr(kObject)); return Text(k); },
       "GET", "/api/flow/" + kWireObject + "?repositoryKey=" + R + "&groupKey=" + G, false},
      {"GetObject by kind", [](C& c, S& k, S&) { c.GetObject(&k, "plan", "9", "x/y"); return Text(k); },
       "GET", "/api/plan/x%2Fy?repositoryKey=" + R + "&groupKey=" + G + "&revisionNumber=9", false},
      {"GetObject by type", [](C& c, S& k, S&) { c.GetObject(&k, TObjectType::MachineFlow, kObject, "9"); return Text(k); },
       "GET", "/api/flow/" + kWireObject + "?repositoryKey=" + R + "&groupKey=" + G + "&revisionNumber=9", false},
      {"GetObjectsForRevision", [](C& c, S& k, S&) { c.GetObjectsForRevision(&k, "process", "9"); return Text(k); },
       "GET", "/api/process?repositoryKey=" + R + "&groupKey=" + G + "&revisionNumber=9", false},
      {"GetObjectsPageForRevision",
       [](C& c, S& k, S&) { c.GetObjectsPageForRevision(&k, "process", "9", 2, 50); return Text(k); },
       "GET", "/api/process?repositoryKey=" + R + "&groupKey=" + G + "&revisionNumber=9&page=2&limit=50", false},
      {"GetObjectCountForRevision", [](C& c, S& k, S&) { c.GetObjectCountForRevision(&k, "process", "9"); return Text(k); },
       "GET", "/api/process/count?repositoryKey=" + R + "&groupKey=" + G + "&revisionNumber=9", false},
  };
  return table;
}

TEST_F(RestTest, EveryEndpointSendsOneRequestToItsEncodedTargetAndAnswersWithTheReply) {
  const std::string basic = "Basic " + Base64EncodeStr("anna:s3cret");
  for (const TEndpoint& endpoint : Endpoints()) {
    SCOPED_TRACE(endpoint.name);
    TLoopbackHttpServer server;
    settings_.SetServerURL(server.Url("/api"));
    const std::string answer = std::string("answer of ") + endpoint.name;
    server.Script(200, "OK", answer);
    auto connection = Connect();
    TMemoryStream container;
    TMemoryStream body(std::string("{\"sent\":\"") + endpoint.name + "\"}");
    body.SetPosition(3);  // bodies go from their start, wherever they stand
    const std::string result = endpoint.call(*connection, container, body);

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    const TRecordedRequest& request = requests.front();
    EXPECT_EQ(request.Method, endpoint.method);
    EXPECT_EQ(request.Target, endpoint.target);
    EXPECT_EQ(request.Body, endpoint.sends_body ? body.Bytes() : std::string());
    EXPECT_EQ(request.Header("Authorization"), basic);
    EXPECT_EQ(request.Header("X-KuvoJSONVersion"), "1.1.3");
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    if (result != "true" && !result.empty()) {
      EXPECT_EQ(result, answer);
    }
  }
}

TEST_F(RestTest, AFailingStatusRaisesTheServersReasonPhraseOrAnswersFalse) {
  struct TCase {
    int status;
    const char* reason;
    const char* body;
    THeaders headers;
    const char* message;
  };
  // A redirect is not followed, and its page is no answer.
  const std::vector<TCase> cases = {
      {500, "Repository Is Resting", "", {}, "Repository Is Resting"},
      {302, "Found", "<html>login portal</html>", {{"Location", "https://portal.invalid/login"}},
       "Unexpected HTTP status 302 (Found): redirects are not followed"},
  };
  for (const TCase& test_case : cases) {
    for (const TEndpoint& endpoint : Endpoints()) {
      SCOPED_TRACE(std::to_string(test_case.status) + " " + endpoint.name);
      TLoopbackHttpServer server;
      settings_.SetServerURL(server.Url("/api"));
      server.Script(test_case.status, test_case.reason, test_case.body, test_case.headers);
      auto connection = Connect();
      TMemoryStream container;
      TMemoryStream body("{}");
      if (endpoint.on_error == TOnError::AnswersFalse) {
        EXPECT_EQ(endpoint.call(*connection, container, body), "false");
        continue;
      }
      try {
        endpoint.call(*connection, container, body);
        ADD_FAILURE() << "no error";
      } catch (const EHTTPStatusCode& error) {
        EXPECT_EQ(error.ErrorCode(), test_case.status);
        EXPECT_STREQ(error.what(), test_case.message);
      }
      EXPECT_EQ(server.RequestCount(), 1u);
    }
  }
}

TEST_F(RestTest, TransactionsAndTheChangeCountTolerateNotFound) {
  auto connection = Connect();
  TMemoryStream body("{}");
  server_.Script(404, "Not Found", "no such transaction");
  EXPECT_EQ(connection->BeginTransaction("9", 1), "");
  server_.Script(404, "Not Found", "gone already");
  EXPECT_EQ(connection->EndTransaction(&body, "S1"), "gone already");
  server_.Script(404, "Not Found", "no such transaction");
  EXPECT_EQ(connection->AbortTransaction("S1"), "");
  server_.Script(404, "Not Found");
  EXPECT_EQ(connection->GetChangesCountForRevision("9"), 0);
  server_.Script(200, "OK", "42");
  EXPECT_EQ(connection->GetChangesCountForRevision("9"), 42);
  EXPECT_EQ(server_.Requests().back().Target,
            "/api/changelog/changes/count/9?repositoryKey=" + R + "&groupKey=" + G);
  server_.Script(200, "OK", "many");
  EXPECT_THROW(connection->GetChangesCountForRevision("9"), EConvertError);
  server_.Script(404, "Not Found");
  EXPECT_THROW(connection->GetRevisionID(), EHTTPStatusCode);  // not tolerated elsewhere
  EXPECT_EQ(server_.RequestCount(), 7u);
}

TEST_F(RestTest, MissingStreamsAreRefusedBeforeAnythingIsSent) {
  auto connection = Connect();
  std::string key;
  const std::vector<std::pair<std::function<void()>, std::string>> calls = {
      {[&] { connection->GetAvailableRepositories(nullptr); }, "aContainer = nil"},
      {[&] { connection->GetChangelog(nullptr, "1"); }, "aContainer = nil"},
      {[&] { connection->PutChangelog(nullptr, "", ""); }, "aChangelog = nil"},
      {[&] { connection->EndTransaction(nullptr, "S"); }, "aChangelog = nil"},
      {[&] { connection->PostGroup(nullptr, NullGuid()); }, "aGroup = nil"},
      {[&] { connection->PostObjectTag(nullptr); }, "aObjectTag = nil"},
      {[&] { connection->CreateRepository(nullptr, key); }, "aContainer = nil"},
      {[&] { connection->GetUserInfo("", nullptr); }, "aContainer = nil"},
      {[&] { connection->GetObject(nullptr, "flow", "1", "x"); }, "aContainer = nil"},
  };
  for (const auto& [call, message] : calls) {
    try {
      call();
      ADD_FAILURE() << message;
    } catch (const EArgumentNilException& error) {
      EXPECT_EQ(error.Message(), message);
    }
  }
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(RestTest, ObjectKindsOfTheObjectTypes) {
  const std::vector<std::pair<TObjectType, std::string>> kinds = {
      {TObjectType::Unknown, "object"},        {TObjectType::Flow, "flow"},
      {TObjectType::QualifiedWorkingTimeFlow, "flow"}, {TObjectType::StandardUnit, "base_unit"},
      {TObjectType::User, "contact"},          {TObjectType::Contact, "contact"},
      {TObjectType::QualityIndicator, "data_quality_indicator"}, {TObjectType::Normalization, "weighting"},
      {TObjectType::ProductModel, "productmodel"}, {TObjectType::FileObject, "file"},
      {TObjectType::SysDataObject, "sysdata"},  {TObjectType::Folder, "folder"},
  };
  for (const auto& [type, kind] : kinds) EXPECT_EQ(ObjectKindName(type), kind);
  auto connection = Connect();
  TMemoryStream container;
  for (TObjectType type : {TObjectType::MappingScheme, TObjectType::FreeParametersPackage, TObjectType{99}})
    EXPECT_THROW(connection->GetObject(&container, type, kObject, "1"), ENotImplemented);
  EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(RestTest, RequestsThatAskTheCurrentRevisionFirst) {
  auto connection = Connect();
  server_.Script(200, "OK", "17");
  server_.Script(200, "OK", "[objects]");
  TMemoryStream container;
  std::string revision;
  connection->GetLatestObjects(&container, "plan", revision);
  EXPECT_EQ(revision, "17");
  EXPECT_EQ(container.Bytes(), "[objects]");
  server_.Script(200, "OK", "20");
  server_.Script(200, "OK", "3");
  EXPECT_EQ(connection->GetCountOfAvailableUpdates("1 2"), "3");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[0].Target, "/api/revision?repositoryKey=" + R + "&groupKey=" + G);
  EXPECT_EQ(requests[1].Target, "/api/plan?repositoryKey=" + R + "&groupKey=" + G + "&revisionNumber=17");
  EXPECT_EQ(requests[3].Target,
            "/api/revision/count_changes/from/1%202/to/20?repositoryKey=" + R + "&groupKey=" + G);
}

TEST_F(RestTest, RevisionDatesAreReadAndAnUnreadableDateIsAnError) {
  ScopedTimeZone zone("UTC0");
  auto connection = Connect();
  server_.Script(200, "OK", "2026-03-01T10:15:30Z");
  EXPECT_EQ(connection->GetDateForRevision("9"), DateTimeToIso8601(Iso8601ToDateTime("2026-03-01T10:15:30Z")));
  EXPECT_EQ(server_.Requests().back().Target, "/api/revision/date/9?repositoryKey=" + R + "&groupKey=" + G);
  for (const char* answer : {"yesterday", "", "2026-13-45"}) {
    server_.Script(200, "OK", answer);
    EXPECT_THROW(connection->GetDateForRevision("9"), EConvertError) << answer;
  }
}

TEST_F(RestTest, RepositoryExistsAsksNothingForABlankKeyAndAnswersFalseForNoAnswer) {
  auto connection = Connect();
  EXPECT_FALSE(connection->RepositoryExists(""));
  EXPECT_FALSE(connection->RepositoryExists("  \t"));
  EXPECT_EQ(server_.RequestCount(), 0u);
  server_.Script(404, "Not Found");
  EXPECT_FALSE(connection->RepositoryExists("master"));
  settings_.SetServerURL("http://127.0.0.1:1/api");  // nobody listens there
  EXPECT_FALSE(Connect()->RepositoryExists("master"));
}

// ---------------------------------------------------------------- users

TEST_F(RestTest, TheUserRecordAndItsFallbacks) {
  struct TCase {
    const char* login_answer;
    bool asks_role;
    TUserInfo expected;
  };
  TUserInfo full;
  full.Name = "anna";
  full.Guid = kObject;
  full.UserRight = "editor";
  full.Email = "anna@example.org";
  full.FirstName = "Anna";
  full.LastName = "Berg";
  full.IsAdmin = true;
  full.Group = kTestGroup;
  TUserInfo sparse;
  sparse.Name = "login not found";
  sparse.UserRight = "XXXX";
  sparse.Email = "email not found";
  sparse.FirstName = "firstName not found";
  sparse.LastName = "lastName not found";
  sparse.Group = kPublicGroupGuid;
  TUserInfo no_group = full;
  no_group.Group = kPublicGroupGuid;
  const std::vector<TCase> cases = {
      {R"({"login":"anna","id":"ABCDEF01-2345-6789-ABCD-EF0123456789","email":"anna@example.org",
           "firstName":"Anna","lastName":"Berg","administrator":true,
           "groups":["{11111111-2222-3333-4444-555555555555}","{22222222-2222-3333-4444-555555555555}"]})",
       true, full},
      {R"({"login":"anna","id":"{ABCDEF01-2345-6789-ABCD-EF0123456789}","email":"anna@example.org",
           "firstName":"Anna","lastName":"Berg","administrator":true,"groups":[]})",
       true, no_group},
      {"{}", false, sparse},
  };
  for (const TCase& test_case : cases) {
    SCOPED_TRACE(test_case.login_answer);
    TLoopbackHttpServer server;
    settings_.SetServerURL(server.Url("/api"));
    server.Script(200, "OK", test_case.login_answer);
    server.Script(200, "OK", "editor");
    const TUserInfo info = Connect()->GetUserInfoRec("ignored");
    const TUserInfo& want = test_case.expected;
    EXPECT_EQ(info.Name, want.Name);
    EXPECT_EQ(info.Guid, want.Guid);
    EXPECT_EQ(info.UserRight, want.UserRight);
    EXPECT_EQ(info.Email, want.Email);
    EXPECT_EQ(info.FirstName, want.FirstName);
    EXPECT_EQ(info.LastName, want.LastName);
    EXPECT_EQ(info.IsAdmin, want.IsAdmin);
    EXPECT_EQ(info.Group, want.Group);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), test_case.asks_role ? 2u : 1u);
    EXPECT_EQ(requests[0].Target, "/api/user/login");
    if (test_case.asks_role) {
      EXPECT_EQ(requests[1].Target, "/api/user/role/" + R);
    }
  }
}

TEST_F(RestTest, TheUserRecordWithoutRepositoryOrAsNoObject) {
  settings_.SetRepositoryKey("");
  server_.Script(200, "OK", R"({"login":"anna","id":"{ABCDEF01-2345-6789-ABCD-EF0123456789}"})");
  EXPECT_EQ(Connect()->GetUserInfoRec("").UserRight, "XXXX");
  EXPECT_EQ(server_.RequestCount(), 1u);
  server_.Script(200, "OK", "[1, 2]");
  EXPECT_THROW(Connect()->GetUserInfoRec(""), EInvalidCast);
  for (const char* answer : {"", "not json", "true"}) {
    server_.Script(200, "OK", answer);
    EXPECT_THROW(Connect()->GetUserInfoRec(""), EConvertError) << answer;
  }
  server_.Script(401, "Unauthorized");
  EXPECT_THROW(Connect()->GetUserInfoRec(""), EHTTPStatusCode);
}

}  // namespace
}  // namespace rest_endpoints_test
}  // namespace kuvo::test
