// The collaboration server's answers as outside input, without a network: a
// REST connection whose transport answers every request with the input. A
// first line of up to three digits is the status (0: no answer, the
// transport failed); without one the status is 200 and the whole input is
// the body. Every call runs on it, so each parser of an answer gets it: the
// version document and its check, the user record, the revision date, the
// change count, revision and session ids, the transaction calls, and the
// GETs into a container. The answer limits are small (4 KiB of text, 64 KiB
// into a container), and the transport keeps them as the real one does.
// Properties: only the system's own exceptions; a call with a status test
// gives back an answer only for a 2xx status (404 where it is tolerated) and
// raises EHTTPStatusCode with that status otherwise; a text or container
// comes back exactly as the server sent it; a date read back parses again;
// a count is the integer of the text.
#include <functional>
#include <optional>
#include <string>

#include "foundation/date_text.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "fuzz_common.h"
#include "groupware/groupware_errors.h"
#include "groupware/rest_connection.h"
#include "groupware/server_version.h"
#include "platform/http/http_client.h"
#include "platform/xml/xml.h"

namespace {

using namespace kuvo;

constexpr size_t kTextBytes = 4096;
constexpr size_t kContainerBytes = 65536;

class TAnsweringConnection : public TRESTConnection {
 public:
  TAnsweringConnection(const TGWServerSettings* settings, long status, std::string body)
      : TRESTConnection(settings), status_(status), body_(std::move(body)) {
    SetAnswerLimits({.TextBytes = kTextBytes, .ContainerBytes = kContainerBytes, .StallSeconds = 60});
  }

 protected:
  http::TReply Transmit(const http::TRequest& request) override {
    http::TReply reply;
    if (status_ == 0) {
      reply.Error = "Connection refused";
      return reply;
    }
    const bool head = request.Method == "HEAD";
    if (!head && body_.size() > request.MaxBodyBytes) {
      reply.Error = "The answer is longer than " + std::to_string(request.MaxBodyBytes) + " bytes";
      return reply;
    }
    reply.Status = status_;
    reply.Reason = "Reason";
    reply.Headers = {{"WWW-Authenticate", body_.substr(0, body_.find('\n'))}};
    if (!head) reply.Body = body_;
    return reply;
  }

 private:
  long status_;
  std::string body_;
};

struct TInput {
  long status = 200;
  std::string body;
};

TInput Split(const std::string& input) {
  const size_t end = input.find('\n');
  if (end == std::string::npos || end == 0 || end > 3) return {200, input};
  long status = 0;
  for (size_t i = 0; i < end; ++i) {
    if (input[i] < '0' || input[i] > '9') return {200, input};
    status = status * 10 + (input[i] - '0');
  }
  return {status, input.substr(end + 1)};
}

class TChecker {
 public:
  explicit TChecker(const TInput& input) : input_(input) {}

  bool Is2xx() const { return input_.status >= 200 && input_.status < 300; }
  bool Answered(size_t limit) const { return input_.status != 0 && input_.body.size() <= limit; }

  // A call with a status test that answers a text. `tolerated`: the text
  // given back after a 404 (nullopt: a 404 raises).
  void Text(const char* name, const std::function<std::string()>& call, size_t limit,
            std::optional<std::string> tolerated = std::nullopt) {
    const std::optional<std::string> result = Run(name, call);
    if (!Answered(limit)) return Expect(!result, name, "a call without an answer gave one");
    if (Is2xx()) return Expect(result == input_.body, name, "the text is not the answer");
    if (input_.status == 404 && tolerated) return Expect(result == *tolerated, name, "a 404 gave another text");
    Expect(!result, name, "a status outside 2xx came back as a result");
    Expect(status_raised_ == input_.status, name, "the error names another status");
  }

  void Container(const char* name, const std::function<void(TStream&)>& call) {
    TMemoryStream container;
    const std::optional<std::string> result = Run(name, [&] {
      call(container);
      return container.Bytes();
    });
    if (!Answered(kContainerBytes)) return Expect(!result, name, "a call without an answer gave one");
    if (!Is2xx()) {
      Expect(!result, name, "a status outside 2xx came back as a result");
      return Expect(status_raised_ == input_.status, name, "the error names another status");
    }
    Expect(result == input_.body, name, "the container is not the answer");
    Expect(container.Position() == 0, name, "the container is not rewound");
  }

  // A call whose result is its own reading of the answer: only its errors
  // are checked here.
  std::optional<std::string> Run(const char* name, const std::function<std::string()>& call) {
    status_raised_ = 0;
    try {
      return call();
    } catch (const EHTTPStatusCode& error) {
      status_raised_ = error.ErrorCode();
      Expect(status_raised_ < 200 || status_raised_ >= 300, name, "a 2xx status raised");
    } catch (const Exception&) {
      // the system's own: a conversion error, a transport failure ...
    } catch (const std::exception& error) {
      fuzz::PropertyFailed("a foreign exception", std::string(name) + ": " + error.what());
    }
    return std::nullopt;
  }

  void Expect(bool holds, const char* name, const char* what) const {
    if (!holds) fuzz::PropertyFailed(what, std::string(name) + " on status " + std::to_string(input_.status));
  }

 private:
  const TInput& input_;
  int32_t status_raised_ = 0;
};

void CheckParsers(TAnsweringConnection& c, const TInput& input, TChecker& check) {
  const bool answered = check.Answered(kTextBytes);
  const bool ok = answered && check.Is2xx();

  check.Run("IsServerVersionOK", [&] {
    std::string message;
    const bool good = c.IsServerVersionOK(message);
    check.Expect(ok, "IsServerVersionOK", "a version check passed without an answer");
    check.Expect(good == message.empty(), "IsServerVersionOK", "the message does not match the result");
    return message;
  });
  check.Run("TServerVersionInfo", [&] {
    xml::Document document;
    try {
      document = xml::Document::Parse(input.body);
    } catch (const xml::Error&) {
      return std::string();  // the check above says so
    }
    const TServerVersionInfo info(document);
    return info.GetProductName() + info.GetProductVersion() + info.GetScmInfo() +
           std::to_string(info.GetBuildNumber()) + TVersion(info.GetProductVersion()).ToString();
  });
  check.Run("GetUserInfoRec", [&] {
    const TUserInfo user = c.GetUserInfoRec("");
    check.Expect(ok, "GetUserInfoRec", "a user record without an answer");
    return user.Name + user.UserRight;
  });
  if (const auto date = check.Run("GetDateForRevision", [&] { return c.GetDateForRevision("9"); })) {
    TDateTime again = 0;
    check.Expect(ok, "GetDateForRevision", "a date without an answer");
    check.Expect(TryIso8601ToDateTime(*date, again), "GetDateForRevision", "the date given back does not parse");
  }
  if (const auto count = check.Run("GetChangesCountForRevision",
                                   [&] { return std::to_string(c.GetChangesCountForRevision("9")); })) {
    const bool not_found = answered && input.status == 404;
    check.Expect(ok || not_found, "GetChangesCountForRevision", "a count without an answer");
    if (ok) check.Expect(TextToInt(input.body) == TextToInt(*count), "GetChangesCountForRevision", "a wrong count");
  }
}

void CheckCalls(TAnsweringConnection& c, const TInput& input, TChecker& check) {
  TMemoryStream body("{\"changes\":[]}");
  check.Text("GetRevisionID", [&] { return c.GetRevisionID(); }, kTextBytes);
  check.Text("GetCountOfAvailableUpdates", [&] { return c.GetCountOfAvailableUpdates("9"); }, kTextBytes);
  check.Text("GetServerVersionXML", [&] { return c.GetServerVersionXML(); }, kTextBytes);
  check.Text("FinishImport", [&] { return c.FinishImport(); }, kTextBytes);
  check.Text("TriggerTagAlertMail", [&] { return c.TriggerTagAlertMail("t"); }, kTextBytes);
  check.Text("PostGroup", [&] { return c.PostGroup(&body, NullGuid()); }, kTextBytes);
  check.Text("PostObjectTag", [&] { return c.PostObjectTag(&body); }, kTextBytes);
  check.Text("PutChangelog", [&] { return c.PutChangelog(&body, "S", "9"); }, kTextBytes);
  check.Text("BeginTransaction", [&] { return c.BeginTransaction("9", 3); }, kTextBytes, std::string());
  check.Text("AbortTransaction", [&] { return c.AbortTransaction("S"); }, kTextBytes, std::string());
  check.Text("EndTransaction", [&] { return c.EndTransaction(&body, "S"); }, kTextBytes, input.body);
  check.Text("InitializeRepository", [&] {
    c.InitializeRepository();
    return input.body;  // passed: as if it gave the answer back
  }, kTextBytes);

  check.Container("GetChangelog", [&](TStream& s) { c.GetChangelog(&s, "9"); });
  check.Container("GetChangelogList", [&](TStream& s) { c.GetChangelogList(&s, "9"); });
  check.Container("GetChangesPageForRevision", [&](TStream& s) { c.GetChangesPageForRevision(&s, 1, "9"); });
  check.Container("GetAvailableRepositories", [&](TStream& s) { c.GetAvailableRepositories(&s); });
  check.Container("GetRepository", [&](TStream& s) { c.GetRepository("r", &s); });
  check.Container("GetGroups", [&](TStream& s) { c.GetGroups(&s); });
  check.Container("GetAvailableTags", [&](TStream& s) { c.GetAvailableTags("", &s); });
  check.Container("GetUserInfo", [&](TStream& s) { c.GetUserInfo("", &s); });
  check.Container("GetAvailableMappingSchemeNames", [&](TStream& s) { c.GetAvailableMappingSchemeNames(&s); });
  check.Container("GetObjectsPageForRevision", [&](TStream& s) { c.GetObjectsPageForRevision(&s, "flow", "9", 1, 50); });
  check.Container("GetObjectCountForRevision", [&](TStream& s) { c.GetObjectCountForRevision(&s, "flow", "9"); });

  // The calls that answer with a flag.
  const bool answered = check.Answered(kTextBytes);
  check.Run("Authenticate", [&] {
    check.Expect(!c.Authenticate("u", "p") || (answered && check.Is2xx()), "Authenticate", "a login without 2xx");
    return std::string();
  });
  check.Run("RepositoryExists", [&] {
    check.Expect(!c.RepositoryExists("r") || (answered && input.status == 200), "RepositoryExists", "not 200");
    return std::string();
  });
  check.Run("CheckServerHealth", [&] {
    check.Expect(!c.CheckServerHealth() || (answered && input.status == 200), "CheckServerHealth", "not 200");
    return std::string();
  });
  check.Run("CreateRepository", [&] {
    std::string key;
    check.Expect(!c.CreateRepository(&body, key) || (answered && input.status == 200), "CreateRepository",
                 "not 200");
    return key;
  });
  check.Run("CheckAuthMethod", [&] {
    const std::string scheme = c.CheckAuthMethod("http://127.0.0.1:9/api");
    check.Expect(scheme.empty() || input.status == 401 || input.status == 403, "CheckAuthMethod",
                 "a scheme without 401 or 403");
    return scheme;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareFuzzEnvironment();
  const TInput input = Split(fuzz::Bytes(data, size));
  TGWServerSettings settings;
  settings.SetServerURL("http://127.0.0.1:9/api");
  settings.SetUsername("fuzz");
  settings.SetPassword("fuzz");
  settings.SetRepositoryKey("main");
  TAnsweringConnection connection(&settings, input.status, input.body);
  TChecker check(input);
  CheckParsers(connection, input, check);
  CheckCalls(connection, input, check);
  return 0;
}
