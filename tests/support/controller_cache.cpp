#include "support/controller_cache.h"

namespace kuvo::test {

TObjectCache* StartController(ICacheFactory& factory, I_KuvoObserver* observer, ICacheFactory*& previous) {
  previous = RegisterCacheFactory(&factory);
  TKuvoController::Instance().Initialize(observer);
  return dynamic_cast<TObjectCache*>(GetObjectCache());
}

void StopController(ICacheFactory* previous) {
  RegisterCacheFactory(previous);
  TKuvoController::Instance().GetAuthentication().SetGuid(TGUID{});
  TKuvoController::Instance().Initialize();
}

void LogInAsAdministrator(const TGUID& guid) {
  TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
  login.SetGuid(guid);
  login.SetUserRights(TKuvoUserRights::gurAdmin);
}

}  // namespace kuvo::test
