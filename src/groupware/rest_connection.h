// TRESTConnection: the collaboration server over HTTPS (or plain HTTP) with
// JSON bodies, through the platform's HTTPS client.
//
// Every request carries the headers "X-KuvoProduct" (product name),
// "X-KuvoVersion" (file version), "X-KuvoJSONVersion" ("1.1.3"), the user
// agent "<product> (<file version>)", "Content-Type: application/json" and
// the settings' user name and password as basic credentials. Each request
// opens a fresh connection; the socket time-out is ten minutes.
//
// Safety: certificate chain, validity and host name are always checked, and
// nothing below TLS 1.2 is accepted. Credentials never go over plain http to
// another computer (EInsecureCredentials, nothing sent); only loopback
// addresses may use plain http with credentials. Values put into addresses
// are encoded as URL components (rest_url.h). The debug log gets the method
// and the address of each request (a session id masked), never a credential
// and never the user record of the login request.
//
// Status handling: operations with a status test take only a 2xx status
// as success. Status 400 or more raises EHTTPStatusCode (message: the
// server's reason phrase); any other status (a redirect, which is never
// followed, or an interim status) raises EHTTPStatusCode with a message that
// names the status, so that a login portal's page never comes back as a
// revision id. The transaction operations and the change count tolerate
// 404. Transport failures raise EHTTPTransportError.
//
// Hostile answers (TAnswerLimits): an answer is read only up to a limit,
// counted after decoding and checked while it arrives; one that passes it
// fails the call with EHTTPTransportError ("... the most this request
// takes"). An exchange that moves less than 1 KiB a second for a minute
// (waiting for the answer included) fails the same way, within the
// ten-minute time-out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "groupware/groupware_connection.h"

namespace kuvo {

namespace http {
struct TRequest;
struct TReply;
}  // namespace http

// The minimum server version.
inline constexpr const char* kMinimumServerVersion = "1.3.0";
// The repository that holds the mapping schemes, whatever the settings name.
inline constexpr const char* kMappingSchemeRepositoryKey = "{83AEF846-8F1C-4046-BA09-C4EEDB942F58}";
inline constexpr const char* kKuvoJSONVersion = "1.1.3";

// How much of an answer a connection takes before it gives up.
struct TAnswerLimits {
  // A text answer (a revision, count, date or session id, the version
  // document, the user record, the role, what a POST or PUT answers) and
  // the bodies that status-only requests throw away.
  size_t TextBytes = size_t{8} << 20;
  // An answer into a container: objects, change logs, pages of changes,
  // repositories, groups, tags, users, mapping schemes.
  size_t ContainerBytes = size_t{256} << 20;
  // Seconds an exchange may move less than 1 KiB a second.
  long StallSeconds = 60;
};

class TRESTConnection : public TGroupwareConnection {
 public:
  // The client is set up with the settings' credentials. A failure shows
  // "Could not create restconnection." / "Error: (<message>)" and raises
  // EAbort.
  explicit TRESTConnection(const TGWServerSettings* aServerSettings);
  ~TRESTConnection() override;

  void CheckServerVersion() override;
  bool IsServerVersionOK(std::string& aMsg) override;
  TAuthenticationMethod GetAuthenticationMethod() override { return UsernamePW; }
  // Logs in with the given credentials ("/user/login"): true when the server
  // accepts them.
  bool Authenticate(const std::string& aUsername, const std::string& aPassword) override;
  bool CheckServerHealth() override;
  std::string CheckAuthMethod(const std::string& aServerApiUrl) override;
  std::string GetServerVersionXML() override;

  void GetChangelog(TStream* aContainer, const std::string& aFromRevisionID) override;
  void GetChangelogList(TStream* aContainer, const std::string& aFromRevisionID) override;
  std::string PutChangelog(TStream* aChangelog, const std::string& aSessionID,
                           const std::string& aRevisionID) override;
  std::string GetRevisionID() override;
  std::string GetRevisionID(const std::string& aRepositoryKey) override;
  std::string GetServerURL() override { return ServerSettings().ServerURL(); }
  std::string GetRepositoryKey() override { return ServerSettings().RepositoryKey(); }
  void ClearRepository() override;

  void GetLatestObjects(TStream* aContainer, const std::string& aObjectType) override;
  void GetLatestObjects(TStream* aContainer, const std::string& aObjectType, std::string& aRevisionID) override;
  void GetLatestObject(TStream* aContainer, const std::string& aObjectType, const std::string& aIdentifier) override;
  void GetObject(TStream* aContainer, const std::string& aObjectType, const std::string& aRevisionID,
                 const std::string& aIdentifier) override;
  void GetObject(TStream* aContainer, TObjectType aObjectType, const TGUID& aGuid,
                 const std::string& aRevisionID) override;
  void GetObjectsForRevision(TStream* aContainer, const std::string& aObjectType,
                             const std::string& aRevisionID) override;
  void GetObjectsPageForRevision(TStream* aContainer, const std::string& aObjectType, const std::string& aRevisionID,
                                 int32_t aPage, int32_t aLimit) override;
  void GetObjectCountForRevision(TStream* aContainer, const std::string& aObjectType,
                                 const std::string& aRevisionID) override;
  // The revision's date as the local ISO 8601 text; EConvertError when the
  // server's answer is no date.
  std::string GetDateForRevision(const std::string& aRevisionID) override;
  std::string GetCountOfAvailableUpdates(const std::string& aRevisionID) override;

  void GetAvailableRepositories(TStream* aContainer) override;
  void GetGroups(TStream* aContainer) override;
  std::string PostObjectTag(TStream* aObjectTag) override;
  void GetRepository(const std::string& aKey, TStream* aContainer) override;
  bool CreateRepository(TStream* aContainer, std::string& aRespositoryKey) override;
  bool RepositoryExists(const std::string& aRepositoryKey) override;
  void GetObjectTaggingList(const TGUID& aGuid, TStream* aContainer) override;
  std::string TriggerTagAlertMail(const std::string& aTagName) override;
  // The tags of the repository `aRepositoryKey` (the settings' repository
  // when it is empty).
  void GetAvailableTags(const std::string& aRepositoryKey, TStream* aContainer) override;
  void AddObjectOrChangeLog(TStream* aContainer) override;
  void AddObjectsOrChangeLog(TStream* aContainer) override;
  void AddMultipleObjectsOrChangeLog(TStream* aContainer) override;
  std::string FinishImport() override;
  void InitializeRepository() override;
  void GetUserInfo(const std::string& aUsername, TStream* aContainer) override;
  TUserInfo GetUserInfoRec(const std::string& aUsername) override;
  void GetAvailableMappingSchemeNames(TStream* aContainer) override;
  std::string BeginTransaction(const std::string& aRevisionID, int32_t aObjectCount) override;
  std::string EndTransaction(TStream* aChangelog, const std::string& aSessionID) override;
  std::string AbortTransaction(const std::string& aSessionID) override;
  int32_t GetChangesCountForRevision(const std::string& aRevisionID) override;
  void GetChangesPageForRevision(TStream* aContainer, int32_t aPageNr, const std::string& aRevisionID) override;
  std::string PostGroup(TStream* aGroup, const TGUID& aGuid) override;

  // The reason phrase of the last answer.
  const std::string& LastReasonPhrase() const { return last_reason_; }

  // For the requests from now on.
  void SetAnswerLimits(const TAnswerLimits& aLimits) { limits_ = aLimits; }
  const TAnswerLimits& AnswerLimits() const { return limits_; }

 protected:
  // Request primitives; `aUrl` is a finished address (FormatUrl). Each
  // returns the status unexamined.
  virtual int32_t RequestGet(const std::string& aUrl, TStream& aResponse, const std::string& aAccept);
  virtual int32_t RequestPut(const std::string& aUrl, TStream& aContent, std::string& aResponseText);
  virtual int32_t RequestPost(const std::string& aUrl, TStream& aContent, std::string& aResponseText);
  virtual int32_t RequestPostToStream(const std::string& aUrl, TStream& aContent, TStream& aResponse);
  // The credentials the client sends (from the settings at construction).
  virtual void SetUpClient(const std::string& aUsername, const std::string& aPassword);
  // Before every request: the credentials of the settings.
  virtual void PrepareRequest();
  virtual void ClearLastError() { FLastErrorMessage.clear(); }
  // Hands a finished request to the platform's HTTPS client (http::Perform)
  // and answers its reply; a measurement of the client's own work answers in
  // its place.
  virtual http::TReply Transmit(const http::TRequest& aRequest);

 private:
  struct TAnswer {
    int32_t status = 0;
    std::string body;
    std::string reason;
    std::string authenticate;
  };

  // The answer may be as long as `container_answer_` says.
  TAnswer Send(const std::string& method, const std::string& url, const std::string* body,
               const std::string& accept);
  // Anything but 2xx raises EHTTPStatusCode (400 or more with the last
  // reason phrase).
  void CheckStatusCode(int32_t aStatus);
  int32_t GetStatusCode(const std::string& aUrl, const std::string& aAccept);
  // GET into the container with the status test.
  void GetInto(TStream& aContainer, const std::string& aUrl);
  // GET for text with the status test.
  std::string GetText(const std::string& aUrl, const std::string& aAccept = {});
  std::string PostText(const std::string& aUrl, TStream& aBody);
  std::string PutText(const std::string& aUrl, TStream& aBody);
  std::string GetGroupKey() const;
  // The value of "/user/login" with the credentials of the client.
  std::string LoginText();

  bool client_ready_ = false;
  std::string client_user_;
  std::string client_password_;
  std::string user_agent_;
  std::string last_reason_;
  TAnswerLimits limits_;
  // Set while a GET into a container runs: its answer may be that long.
  bool container_answer_ = false;
};

// The path kind of an object type ("flow", "contact" …); MappingScheme,
// FreeParametersPackage and unknown values raise "Method is not Implemented".
std::string ObjectKindName(TObjectType aObjectType);

}  // namespace kuvo
