#include "engine/model_cache_access.h"

#include "engine/engine_model_session.h"
#include "model/cache/obj_cache.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/object_cache_interface.h"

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
  if (auto* cache = dynamic_cast<TObjCache*>(GetObjectCache())) cache->ApplyGroupFilter(filter);
  if (TTempObjCache* temp = FindTempObjCache()) temp->ApplyGroupFilter(filter);
}

TGroupFilter* CacheGroupFilter() {
  auto* cache = dynamic_cast<TObjCache*>(GetObjectCache());
  return cache != nullptr ? cache->GetGroupFilter() : nullptr;
}

bool IsTempObjCacheCalculating() {
  TTempObjCache* temp = FindTempObjCache();
  return temp != nullptr && temp->IsActive() && temp->RaiseBrokenFlows;
}

}  // namespace kuvo
