#include "model/cache/cache_factory.h"

#include "foundation/messages.h"
#include "foundation/system_info.h"
#include "model/cache/file_object.h"
#include "model/cache/http_services.h"
#include "model/cache/obj_cache.h"
#include "model/cache/observer_center.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/kuvo_object.h"

namespace kuvo {

namespace {

// The message log lies in the documents data folder once a process-wide
// cache exists (asking it for its database first attaches an empty one).
std::string CacheLogFolder() {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return {};
  cache->GetDatabaseInfo();
  return GetSpecialFolder(sfDocumentsData);
}

std::string CacheLogUser() {
  if (GetObjectCache() == nullptr) return {};
  TKuvoObject* user = GetController().GetCurrentUser();
  return user != nullptr ? user->GetName() : std::string();
}

}  // namespace

std::unique_ptr<TComponent> TCacheFactory::CreateObserverCenter(TKuvoController& controller, I_KuvoObserver* host,
                                                                std::span<I_KuvoObserver* const> observers) {
  auto center = std::make_unique<TKuvoObserverCenter>();
  center->Attach(&controller, host);
  for (I_KuvoObserver* observer : observers) center->AddObserver(observer);
  return center;
}

std::unique_ptr<TComponent> TCacheFactory::CreateObjectCache() { return std::make_unique<TObjCache>(); }

std::unique_ptr<TComponent> TCacheFactory::CreateTempObjectCache(IObjectCache& cache) {
  return std::make_unique<TTempObjCache>(&cache, false);
}

void RegisterCacheClasses() {
  static TCacheFactory factory;
  RegisterCacheFactory(&factory);
  RegisterFileObjectFactory();
  SetMessageLogFolderProvider(&CacheLogFolder);
  SetMessageLogUserProvider(&CacheLogUser);
  RegisterHttpServices();
}

void UnregisterCacheHooks() {
  if (MessageLogFolderProvider() == &CacheLogFolder) SetMessageLogFolderProvider(nullptr);
  if (MessageLogUserProvider() == &CacheLogUser) SetMessageLogUserProvider(nullptr);
}

}  // namespace kuvo
