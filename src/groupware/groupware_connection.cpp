#include "groupware/groupware_connection.h"

#include "foundation/utils.h"
#include "groupware/groupware_errors.h"

namespace kuvo {

TGroupwareConnection::TGroupwareConnection(const TGWServerSettings* aServerSettings)
    : FServerSettings(std::make_unique<TGWServerSettings>()) {
  if (aServerSettings != nullptr) FServerSettings->Assign(*aServerSettings);
  if (IsNullGuid(FServerSettings->Group())) FServerSettings->SetGroup(UndefinedGroupGuid);
}

TGroupwareConnection::~TGroupwareConnection() = default;

bool TGroupwareConnection::IsServerVersionOK(std::string& aMsg) {
  aMsg.clear();
  return true;
}

std::string TGroupwareConnection::CheckAuthMethod(const std::string&) { return "Basic"; }

void TGroupwareConnection::GetChangelog(TStream* aContainer, const std::string&) {
  CheckObjArgNotNil(aContainer, "aContainer");
}

bool TGroupwareConnection::SendQVXtoFeedwell(const std::string&, TStream*, std::string&) { return false; }

bool TGroupwareConnection::SendQVPtoFeedwell(const std::string&, TStream*, std::string&) { return false; }

void CheckStreamArg(const TStream* aStream, const char* aName) {
  if (aStream == nullptr) throw EArgumentNilException(std::string(aName) + " = nil");
}

}  // namespace kuvo
