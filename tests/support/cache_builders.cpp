#include "support/cache_builders.h"

namespace kuvo::test {

std::unique_ptr<TKuvoType> NewFolder(int32_t id, const std::string& name, TKuvoType* parent, const TGUID& guid) {
  auto folder = std::make_unique<TKuvoType>();
  folder->SetId(id);
  folder->SetName(name);
  folder->SetGuid(guid);
  if (parent != nullptr) folder->SetParent(parent);
  return folder;
}

TKuvoType* AddFolder(TObjectCache& cache, int32_t id, const std::string& name, TKuvoType* parent,
                     const TGUID& guid) {
  std::unique_ptr<TKuvoType> folder = NewFolder(id, name, parent, guid);
  TKuvoType* raw = folder.get();
  cache.InsertType(std::move(folder));
  return raw;
}

}  // namespace kuvo::test
