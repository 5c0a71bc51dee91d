#include "model/cache/guid_corrections.h"

#include <string>

#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/database_list.h"
#include "storage/sqlite_store.h"

namespace kuvo {

TEnsureObjectsHaveCorrectGuid::TEnsureObjectsHaveCorrectGuid(const TBuiltInObjectIds& ids, IObjectCache& cache)
    : ids_(ids), cache_(cache) {}

void TEnsureObjectsHaveCorrectGuid::Execute() {
  for (size_t slot : kBuiltInGuidCheckOrder) EnsureObjectGuid(kBuiltInGuidSlots[slot], ids_.Slots[slot]);
}

bool TEnsureObjectsHaveCorrectGuid::IsFileStore() {
  TDatabaseInfoBase* database = cache_.GetDatabaseInfo();
  if (database == nullptr) return false;
  const std::string url = database->GetUrl();
  return url.rfind(std::string(kFileStreamStoreScheme) + ":", 0) == 0;
}

void TEnsureObjectsHaveCorrectGuid::EnsureObjectGuid(const TBuiltInGuidSlot& slot, int32_t id) {
  if (IsFileStore()) {
    EnsureCachedObjectGuid(slot.ObjectType, slot.Guid, id);
    return;
  }
  auto* store = dynamic_cast<TSqLiteDatabaseInfo*>(cache_.GetDatabaseInfo());
  if (store == nullptr) return;
  TStoreConnection connected(*store, TStoreConnection::kRequired);
  EnsureBuiltInObjectGuid(store->GetConnection(), slot, id);
}

void TEnsureObjectsHaveCorrectGuid::EnsureCachedObjectGuid(TObjectType object_type, const TGUID& fixed_guid,
                                                           int32_t id) {
  if (object_type == TObjectType::Folder) {
    if (cache_.GetTypeByGuid(fixed_guid) != nullptr) return;
    IFolder* folder = id != 0 ? cache_.GetTypeById(id) : nullptr;
    if (folder != nullptr && folder->GetGuid() != fixed_guid)
      if (auto* tracked = dynamic_cast<IChangeTrackedObj*>(folder)) tracked->SetGuid(fixed_guid);
    return;
  }
  const int32_t s_type = GetSTypeID(GetLongTypeID(object_type)) * kTypeIdFactor;
  if (cache_.GetObjectByGuid(fixed_guid, s_type) != nullptr) return;
  TKuvoObject* object = cache_.GetObjectById(id, s_type);
  if (object != nullptr && object->GetGuid() != fixed_guid) object->SetGuid(fixed_guid);
}

}  // namespace kuvo
