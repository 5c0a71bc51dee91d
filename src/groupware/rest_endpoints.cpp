// The endpoints of TRESTConnection: repositories, groups, tags and users;
// change logs, transactions, revisions and objects. Server URL, repository
// key and group key come from the connection's own settings unless an
// argument names them.
#include <utility>

#include "foundation/date_text.h"
#include "foundation/debug_log.h"
#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utils.h"
#include "groupware/groupware_errors.h"
#include "groupware/rest_connection.h"
#include "groupware/rest_url.h"
#include "storage/file_manager.h"

namespace kuvo {

namespace {

// The GUID of a JSON text, all zero when it is none.
TGUID GuidOrNull(TJSONObjectSOAdapter& value) {
  try {
    return value.AsGuid();
  } catch (const EConvertError&) {
    return NullGuid();
  }
}

bool Is404(const EHTTPStatusCode& error) { return error.ErrorCode() == 404; }

}  // namespace

std::string ObjectKindName(TObjectType aObjectType) {
  switch (aObjectType) {
    case TObjectType::Unknown:
      return "object";
    case TObjectType::Balance:
      return "balance";
    case TObjectType::Plan:
      return "plan";
    case TObjectType::Process:
      return "process";
    case TObjectType::Flow:
    case TObjectType::MachineFlow:
    case TObjectType::PersonnelFlow:
    case TObjectType::HealthAndSafetyFlow:
    case TObjectType::HumanityOfWorkingConditionsFlow:
    case TObjectType::QualifiedWorkingTimeFlow:
      return "flow";
    case TObjectType::Quantity:
      return "quantity";
    case TObjectType::StandardUnit:
      return "base_unit";
    case TObjectType::User:
    case TObjectType::Contact:
      return "contact";
    case TObjectType::Project:
      return "project";
    case TObjectType::QualityIndicator:
      return "data_quality_indicator";
    case TObjectType::Interpretation:
    case TObjectType::Weighting:
    case TObjectType::Normalization:
      return "weighting";
    case TObjectType::GlobalParameter:
      return "global_parameter";
    case TObjectType::ProductModel:
      return "productmodel";
    case TObjectType::Citation:
      return "citation";
    case TObjectType::Folder:
      return "folder";
    case TObjectType::FileObject:
      return "file";
    case TObjectType::SysDataObject:
      return "sysdata";
    case TObjectType::MappingScheme:
    case TObjectType::FreeParametersPackage:
      break;
  }
  RaiseNotImplemented();
}

// ---------------------------------------------------------------- repositories

void TRESTConnection::GetAvailableRepositories(TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  const std::string url = FormatUrl("%s/repository", GetServerURL(), {});
  DebugLog("TRESTConnection.GetAvailableRepositories : " + ShownUrl(url));
  GetInto(*aContainer, url);
}

void TRESTConnection::GetRepository(const std::string& aKey, TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/repository/%s?groupKey=%s", GetServerURL(), {aKey, GetGroupKey()}));
}

bool TRESTConnection::CreateRepository(TStream* aContainer, std::string& aRespositoryKey) {
  CheckStreamArg(aContainer, "aContainer");
  return RequestPost(FormatUrl("%s/repository", GetServerURL(), {}), *aContainer, aRespositoryKey) == 200;
}

bool TRESTConnection::RepositoryExists(const std::string& aRepositoryKey) {
  if (IsBlank(aRepositoryKey)) return false;
  try {
    return GetStatusCode(FormatUrl("%s/repository/%s", GetServerURL(), {aRepositoryKey}), {}) == 200;
  } catch (const EHTTPTransportError&) {
    return false;
  }
}

void TRESTConnection::InitializeRepository() {
  CheckStatusCode(GetStatusCode(FormatUrl("%s/repository/initialize/%s", GetServerURL(), {GetRepositoryKey()}), {}));
}

std::string TRESTConnection::FinishImport() {
  return GetText(FormatUrl("%s/repository/ready/%s", GetServerURL(), {GetRepositoryKey()}));
}

void TRESTConnection::GetAvailableMappingSchemeNames(TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/mapping_scheme?repositoryKey=%s&groupKey=%s&details=metaOnly", GetServerURL(),
                                 {kMappingSchemeRepositoryKey, GetGroupKey()}));
}

// ---------------------------------------------------------------- groups

void TRESTConnection::GetGroups(TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/group", GetServerURL(), {}));
}

std::string TRESTConnection::PostGroup(TStream* aGroup, const TGUID& aGuid) {
  CheckStreamArg(aGroup, "aGroup");
  const std::string url = IsNullGuid(aGuid) ? FormatUrl("%s/group", GetServerURL(), {})
                                            : FormatUrl("%s/group/%s", GetServerURL(), {GuidToStr(aGuid)});
  return PostText(url, *aGroup);
}

// ---------------------------------------------------------------- tags

void TRESTConnection::GetAvailableTags(const std::string& aRepositoryKey, TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  const std::string& key = aRepositoryKey.empty() ? GetRepositoryKey() : aRepositoryKey;
  GetInto(*aContainer, FormatUrl("%s/tag/object?repositoryKey=%s", GetServerURL(), {key}));
}

void TRESTConnection::GetObjectTaggingList(const TGUID&, TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/tag/object", GetServerURL(), {}));
}

std::string TRESTConnection::PostObjectTag(TStream* aObjectTag) {
  CheckStreamArg(aObjectTag, "aObjectTag");
  return PostText(FormatUrl("%s/tag/object?repositoryKey=%s", GetServerURL(), {GetRepositoryKey()}), *aObjectTag);
}

std::string TRESTConnection::TriggerTagAlertMail(const std::string& aTagName) {
  return GetText(
      FormatUrl("%s/tag/object/alert/mail/%s?repositoryKey=%s", GetServerURL(), {aTagName, GetRepositoryKey()}));
}

// ---------------------------------------------------------------- users

void TRESTConnection::GetUserInfo(const std::string&, TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/user/login", GetServerURL(), {}));
}

TUserInfo TRESTConnection::GetUserInfoRec(const std::string&) {
  TUserInfo info;
  // The user record is personal data: it is not written to the debug log.
  const std::string text = GetText(FormatUrl("%s/user/login", GetServerURL(), {}));
  std::unique_ptr<TJSONValueSOAdapter> parsed;
  try {
    parsed = ParseJSONValue(text);
  } catch (const Exception&) {
    parsed = nullptr;  // a scalar: handled below without quoting the record
  }
  if (parsed == nullptr) throw EConvertError("The user record of the server is no JSON object");
  auto* user = dynamic_cast<TJSONObjectSOAdapter*>(parsed.get());
  if (user == nullptr) throw EInvalidCast("Invalid class typecast");
  info.Name = user->GetString("login", "login not found");
  info.Guid = user->GetGuid("id", NullGuid());
  TJSONArraySOAdapter* groups = nullptr;
  try {
    groups = user->GetArray("groups");
  } catch (const Exception&) {
    groups = nullptr;
  }
  if (groups != nullptr && groups->Count() > 0)
    info.Group = GuidOrNull(*groups->GetItem(0));
  else
    info.Group = kPublicGroupGuid;
  info.FirstName = user->GetString("firstName", "firstName not found");
  info.LastName = user->GetString("lastName", "lastName not found");
  info.Email = user->GetString("email", "email not found");
  info.IsAdmin = user->GetBoolean("administrator", false);
  parsed.reset();
  if (!IsNullGuid(info.Guid) && !GetRepositoryKey().empty())
    info.UserRight = GetText(FormatUrl("%s/user/role/%s", GetServerURL(), {GetRepositoryKey()}));
  else
    info.UserRight = "XXXX";
  return info;
}

// ---------------------------------------------------------------- change logs

void TRESTConnection::GetChangelog(TStream* aContainer, const std::string& aFromRevisionID) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/changelog/from/%s?repositoryKey=%s&groupKey=%s", GetServerURL(),
                                 {aFromRevisionID, GetRepositoryKey(), GetGroupKey()}));
}

void TRESTConnection::GetChangelogList(TStream* aContainer, const std::string& aFromRevisionID) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/changelog/list/from/%s?repositoryKey=%s&groupKey=%s", GetServerURL(),
                                 {aFromRevisionID, GetRepositoryKey(), GetGroupKey()}));
}

std::string TRESTConnection::PutChangelog(TStream* aChangelog, const std::string& aSessionID,
                                          const std::string& aRevisionID) {
  CheckStreamArg(aChangelog, "aChangelog");
  const std::string url =
      aSessionID.empty() && aRevisionID.empty()
          ? FormatUrl("%s/changelog?repositoryKey=%s&groupKey=%s", GetServerURL(), {GetRepositoryKey(), GetGroupKey()})
          : FormatUrl("%s/changelog?JSESSIONID=%s&repositoryKey=%s&revisionNumber=%s&groupKey=%s", GetServerURL(),
                      {aSessionID, GetRepositoryKey(), aRevisionID, GetGroupKey()});
  return PutText(url, *aChangelog);
}

void TRESTConnection::AddObjectOrChangeLog(TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  PostText(FormatUrl("%s/changelog/addObject?repositoryKey=%s&groupKey=%s", GetServerURL(),
                     {GetRepositoryKey(), GetGroupKey()}),
           *aContainer);
}

void TRESTConnection::AddObjectsOrChangeLog(TStream* aContainer) {
  CheckStreamArg(aContainer, "aContainer");
  PostText(FormatUrl("%s/changelog/addObjects?repositoryKey=%s&groupKey=%s", GetServerURL(),
                     {GetRepositoryKey(), GetGroupKey()}),
           *aContainer);
}

void TRESTConnection::AddMultipleObjectsOrChangeLog(TStream* aContainer) { AddObjectsOrChangeLog(aContainer); }

// ---------------------------------------------------------------- transactions

std::string TRESTConnection::BeginTransaction(const std::string& aRevisionID, int32_t aObjectCount) {
  try {
    return GetText(FormatUrl("%s/changelog/beginTransaction?repositoryKey=%s&groupKey=%s&revisionNumber=%s&objectCount=%d",
                             GetServerURL(), {GetRepositoryKey(), GetGroupKey(), aRevisionID, int64_t{aObjectCount}}));
  } catch (const EHTTPStatusCode& error) {
    if (!Is404(error)) throw;
    return {};
  }
}

std::string TRESTConnection::EndTransaction(TStream* aChangelog, const std::string& aSessionID) {
  CheckStreamArg(aChangelog, "aChangelog");
  std::string text;
  try {
    CheckStatusCode(RequestPut(FormatUrl("%s/changelog/endTransaction?repositoryKey=%s&JSESSIONID=%s&groupKey=%s",
                                         GetServerURL(), {GetRepositoryKey(), aSessionID, GetGroupKey()}),
                               *aChangelog, text));
  } catch (const EHTTPStatusCode& error) {
    if (!Is404(error)) throw;
  }
  return text;
}

std::string TRESTConnection::AbortTransaction(const std::string& aSessionID) {
  try {
    return GetText(FormatUrl("%s/changelog/abortTransaction?repositoryKey=%s&JSESSIONID=%s&groupKey=%s",
                             GetServerURL(), {GetRepositoryKey(), aSessionID, GetGroupKey()}));
  } catch (const EHTTPStatusCode& error) {
    if (!Is404(error)) throw;
    return {};
  }
}

// ---------------------------------------------------------------- changes of a revision

int32_t TRESTConnection::GetChangesCountForRevision(const std::string& aRevisionID) {
  std::string text;
  try {
    text = GetText(FormatUrl("%s/changelog/changes/count/%s?repositoryKey=%s&groupKey=%s", GetServerURL(),
                             {aRevisionID, GetRepositoryKey(), GetGroupKey()}));
  } catch (const EHTTPStatusCode& error) {
    if (!Is404(error)) throw;
    return 0;
  }
  return TextToInt(text);
}

void TRESTConnection::GetChangesPageForRevision(TStream* aContainer, int32_t aPageNr, const std::string& aRevisionID) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer,
          FormatUrl("%s/changelog/changes/%s?repositoryKey=%s&groupKey=%s&page=%d&limit=1&compressed=true",
                    GetServerURL(), {aRevisionID, GetRepositoryKey(), GetGroupKey(), int64_t{aPageNr}}));
}

// ---------------------------------------------------------------- revisions

std::string TRESTConnection::GetRevisionID() { return GetRevisionID(GetRepositoryKey()); }

std::string TRESTConnection::GetRevisionID(const std::string& aRepositoryKey) {
  const std::string& key = aRepositoryKey.empty() ? GetRepositoryKey() : aRepositoryKey;
  return GetText(FormatUrl("%s/revision?repositoryKey=%s&groupKey=%s", GetServerURL(), {key, GetGroupKey()}));
}

std::string TRESTConnection::GetCountOfAvailableUpdates(const std::string& aRevisionID) {
  const std::string current = GetRevisionID();
  return GetText(FormatUrl("%s/revision/count_changes/from/%s/to/%s?repositoryKey=%s&groupKey=%s", GetServerURL(),
                           {aRevisionID, current, GetRepositoryKey(), GetGroupKey()}));
}

std::string TRESTConnection::GetDateForRevision(const std::string& aRevisionID) {
  const std::string text = GetText(FormatUrl("%s/revision/date/%s?repositoryKey=%s&groupKey=%s", GetServerURL(),
                                             {aRevisionID, GetRepositoryKey(), GetGroupKey()}));
  TDateTime date = 0;
  // "Now" would pass for a real date: a text that is none is an error.
  if (!TryIso8601ToDateTime(TrimWhite(text), date))
    throw EConvertError("The server's date of revision " + aRevisionID + " is no date: '" + text + "'");
  return DateTimeToIso8601(date);
}

// ---------------------------------------------------------------- objects

void TRESTConnection::GetLatestObjects(TStream* aContainer, const std::string& aObjectType) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/%s/?repositoryKey=%s&groupKey=%s", GetServerURL(),
                                 {aObjectType, GetRepositoryKey(), GetGroupKey()}));
}

void TRESTConnection::GetLatestObjects(TStream* aContainer, const std::string& aObjectType, std::string& aRevisionID) {
  CheckStreamArg(aContainer, "aContainer");
  aRevisionID = GetRevisionID();
  GetInto(*aContainer, FormatUrl("%s/%s?repositoryKey=%s&groupKey=%s&revisionNumber=%s", GetServerURL(),
                                 {aObjectType, GetRepositoryKey(), GetGroupKey(), aRevisionID}));
}

void TRESTConnection::GetLatestObject(TStream* aContainer, const std::string& aObjectType,
                                      const std::string& aIdentifier) {
  const std::string url = FormatUrl("%s/%s/%s?repositoryKey=%s&groupKey=%s", GetServerURL(),
                                    {aObjectType, aIdentifier, GetRepositoryKey(), GetGroupKey()});
  DebugLog("TRESTConnection.GetLatestObject URL=" + ShownUrl(url));
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, url);
}

void TRESTConnection::GetObject(TStream* aContainer, const std::string& aObjectType, const std::string& aRevisionID,
                                const std::string& aIdentifier) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/%s/%s?repositoryKey=%s&groupKey=%s&revisionNumber=%s", GetServerURL(),
                                 {aObjectType, aIdentifier, GetRepositoryKey(), GetGroupKey(), aRevisionID}));
}

void TRESTConnection::GetObject(TStream* aContainer, TObjectType aObjectType, const TGUID& aGuid,
                                const std::string& aRevisionID) {
  const std::string kind = ObjectKindName(aObjectType);
  GetObject(aContainer, kind, aRevisionID, GuidToStr(aGuid));
}

void TRESTConnection::GetObjectsForRevision(TStream* aContainer, const std::string& aObjectType,
                                            const std::string& aRevisionID) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/%s?repositoryKey=%s&groupKey=%s&revisionNumber=%s", GetServerURL(),
                                 {aObjectType, GetRepositoryKey(), GetGroupKey(), aRevisionID}));
}

void TRESTConnection::GetObjectsPageForRevision(TStream* aContainer, const std::string& aObjectType,
                                                const std::string& aRevisionID, int32_t aPage, int32_t aLimit) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/%s?repositoryKey=%s&groupKey=%s&revisionNumber=%s&page=%d&limit=%d",
                                 GetServerURL(),
                                 {aObjectType, GetRepositoryKey(), GetGroupKey(), aRevisionID, int64_t{aPage},
                                  int64_t{aLimit}}));
}

void TRESTConnection::GetObjectCountForRevision(TStream* aContainer, const std::string& aObjectType,
                                                const std::string& aRevisionID) {
  CheckStreamArg(aContainer, "aContainer");
  GetInto(*aContainer, FormatUrl("%s/%s/count?repositoryKey=%s&groupKey=%s&revisionNumber=%s", GetServerURL(),
                                 {aObjectType, GetRepositoryKey(), GetGroupKey(), aRevisionID}));
}

}  // namespace kuvo
