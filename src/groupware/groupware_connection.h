// TGroupwareConnection: everything the program can ask of a collaboration
// server (repositories, groups, tags, users, change logs, transactions,
// revisions, objects, its version and health), for one server whose
// settings the connection copies at construction. TRESTConnection
// (rest_connection.h) is the one implementation.
//
// Requests are synchronous on the caller's thread and never retried;
// failures are exceptions (groupware_errors.h). Streams handed in are
// borrowed: a container receives the response body as the server sent it and
// is rewound to position 0; a body is sent from position 0.
//
// Threads: one thread at a time per connection.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/byte_stream.h"
#include "foundation/guid.h"
#include "foundation/program_settings.h"
#include "model/core/object_type.h"

namespace kuvo {

// A server user as the login and role requests describe it.
struct TUserInfo {
  std::string Name;
  TGUID Guid;
  std::string UserRight;
  std::string Email;
  std::string FirstName;
  std::string LastName;
  bool IsAdmin = false;
  TGUID Group;
};

class TGroupwareConnection {
 public:
  // Copies `aServerSettings` (nil: the defaults); an all-zero group becomes
  // UndefinedGroupGuid. Later edits of the caller's settings don't reach the
  // connection.
  explicit TGroupwareConnection(const TGWServerSettings* aServerSettings);
  virtual ~TGroupwareConnection();
  TGroupwareConnection(const TGroupwareConnection&) = delete;
  TGroupwareConnection& operator=(const TGroupwareConnection&) = delete;

  // ---- Server, login, health
  // Returns when the server's version is good enough, else raises.
  virtual void CheckServerVersion() {}
  virtual bool IsServerVersionOK(std::string& aMsg);
  virtual TAuthenticationMethod GetAuthenticationMethod() = 0;
  virtual bool Authenticate(const std::string& aUsername, const std::string& aPassword) = 0;
  virtual bool CheckServerHealth() = 0;
  // The authentication scheme the server at that address asks for.
  virtual std::string CheckAuthMethod(const std::string& aServerApiUrl);
  virtual std::string GetServerVersionXML() { return {}; }
  virtual bool CheckServerHealthEx() { return CheckServerHealth(); }

  // ---- Change logs, transactions, revisions
  virtual void GetChangelog(TStream* aContainer, const std::string& aFromRevisionID);
  virtual void GetChangelogList(TStream* aContainer, const std::string& aFromRevisionID) = 0;
  virtual std::string PutChangelog(TStream* aChangelog, const std::string& aSessionID,
                                   const std::string& aRevisionID) = 0;
  virtual std::string GetRevisionID() = 0;
  virtual std::string GetRevisionID(const std::string& aRepositoryKey) = 0;
  virtual std::string GetServerURL() = 0;
  virtual std::string GetRepositoryKey() = 0;
  virtual void ClearRepository() = 0;
  // Always empty: no operation fills it.
  virtual std::string GetLastErrorMessage() { return FLastErrorMessage; }

  // ---- Objects
  virtual void GetLatestObjects(TStream* aContainer, const std::string& aObjectType) = 0;
  virtual void GetLatestObjects(TStream* aContainer, const std::string& aObjectType, std::string& aRevisionID) = 0;
  virtual void GetLatestObject(TStream* aContainer, const std::string& aObjectType,
                               const std::string& aIdentifier) = 0;
  virtual void GetObject(TStream* aContainer, const std::string& aObjectType, const std::string& aRevisionID,
                         const std::string& aIdentifier) = 0;
  virtual void GetObject(TStream* aContainer, TObjectType aObjectType, const TGUID& aGuid,
                         const std::string& aRevisionID) = 0;
  virtual void GetObjectsForRevision(TStream* aContainer, const std::string& aObjectType,
                                     const std::string& aRevisionID) = 0;
  virtual void GetObjectsPageForRevision(TStream* aContainer, const std::string& aObjectType,
                                         const std::string& aRevisionID, int32_t aPage, int32_t aLimit) = 0;
  virtual void GetObjectCountForRevision(TStream* aContainer, const std::string& aObjectType,
                                         const std::string& aRevisionID) = 0;
  virtual std::string GetDateForRevision(const std::string& aRevisionID) = 0;
  virtual std::string GetCountOfAvailableUpdates(const std::string& aRevisionID) = 0;

  // ---- Repositories, groups, tags, users
  virtual void GetAvailableRepositories(TStream* aContainer) = 0;
  virtual void GetGroups(TStream* aContainer) = 0;
  virtual std::string PostObjectTag(TStream* aObjectTag) = 0;
  virtual void GetRepository(const std::string& aKey, TStream* aContainer) = 0;
  virtual bool CreateRepository(TStream* aContainer, std::string& aRespositoryKey) = 0;
  virtual bool RepositoryExists(const std::string& aRepositoryKey) = 0;
  virtual void GetObjectTaggingList(const TGUID& aGuid, TStream* aContainer) = 0;
  virtual std::string TriggerTagAlertMail(const std::string& aTagName) = 0;
  virtual void GetAvailableTags(const std::string& aRepositoryKey, TStream* aContainer) = 0;
  virtual void AddObjectOrChangeLog(TStream* aContainer) = 0;
  virtual void AddObjectsOrChangeLog(TStream* aContainer) = 0;
  virtual void AddMultipleObjectsOrChangeLog(TStream* aContainer) = 0;
  virtual std::string FinishImport() = 0;
  virtual void InitializeRepository() = 0;
  virtual void GetUserInfo(const std::string& aUsername, TStream* aContainer) = 0;
  virtual TUserInfo GetUserInfoRec(const std::string& aUsername) = 0;
  virtual void GetAvailableMappingSchemeNames(TStream* aContainer) = 0;
  virtual std::string BeginTransaction(const std::string& aRevisionID, int32_t aObjectCount) = 0;
  virtual std::string EndTransaction(TStream* aChangelog, const std::string& aSessionID) = 0;
  virtual std::string AbortTransaction(const std::string& aSessionID) = 0;
  virtual int32_t GetChangesCountForRevision(const std::string& aRevisionID) = 0;
  virtual void GetChangesPageForRevision(TStream* aContainer, int32_t aPageNr, const std::string& aRevisionID) = 0;
  virtual std::string PostGroup(TStream* aGroup, const TGUID& aGuid) = 0;
  // Not offered by this program: false, nothing sent, aUrlToShow unchanged.
  virtual bool SendQVXtoFeedwell(const std::string& aFileName, TStream* aQVXFile, std::string& aUrlToShow);
  virtual bool SendQVPtoFeedwell(const std::string& aFileName, TStream* aQVPFile, std::string& aUrlToShow);

  // The connection's own copy of the settings.
  const TGWServerSettings& ServerSettings() const { return *FServerSettings; }

 protected:
  TGWServerSettings& MutableServerSettings() { return *FServerSettings; }

  std::string FLastErrorMessage;

 private:
  std::unique_ptr<TGWServerSettings> FServerSettings;
};

// Raises EArgumentNilException "<name> = nil" for a missing stream.
void CheckStreamArg(const TStream* aStream, const char* aName);

}  // namespace kuvo
