#include "engine/model_cache_access.h"

#include "engine/engine_model_session.h"
#include "model/cache/obj_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/remembered_cast.h"

namespace kuvo {

TKuvoObject* LoadModelIntoObjCache(TKuvoFileStream& stream) {
  auto* cache = dynamic_cast<TObjCache*>(GetObjectCache());
  if (cache == nullptr) throw EModelRoadUnavailable("No object cache that loads model files is installed");
  TTempObjCache& temp_cache = GetTempObjCache();
  temp_cache.Clear();
  cache->Clear();
  TKuvoObject* root = nullptr;
  cache->LoadFromStream(0, stream, root);
  cache->ResetIdSequences();
  temp_cache.SetActive(true);
  return root;
}

void ApplyCacheGroupFilter(TGroupFilter* filter) {
  // The temporary-object cache passes the filter on to its object cache.
  if (TTempObjCache* temp = FindTempObjCache())
    temp->ApplyGroupFilter(filter);
  else if (auto* cache = dynamic_cast<TObjCache*>(GetObjectCache()))
    cache->ApplyGroupFilter(filter);
}

void AddTempObject(std::unique_ptr<TKuvoObject> object) {
  GetTempObjCache().Add(object.get());
  object.release();
}

std::unique_ptr<TKuvoObject> RemoveTempObject(TKuvoObject* object) {
  TTempObjCache& cache = GetTempObjCache();
  if (object == nullptr || !cache.Contains(object)) return nullptr;
  cache.Remove(object);
  return std::unique_ptr<TKuvoObject>(object);
}

int TempPlanCount() {
  TTempObjCache* cache = FindTempObjCache();
  const TKuvoObjectList* plans = cache != nullptr ? cache->GetTypeList(Ord(TObjectType::Plan)) : nullptr;
  return plans != nullptr ? plans->Count() : 0;
}

bool IsTempObject(const TKuvoObject* object) {
  TTempObjCache* cache = FindTempObjCache();
  return cache != nullptr && cache->Contains(object);
}

TGroupFilter* CacheGroupFilter() {
  auto* cache = RememberedCast<TObjCache>(GetObjectCache());
  return cache != nullptr ? cache->GetGroupFilter() : nullptr;
}

bool IsTempObjCacheCalculating() {
  TTempObjCache* temp = FindTempObjCache();
  return temp != nullptr && temp->IsActive() && temp->RaiseBrokenFlows;
}

}  // namespace kuvo
