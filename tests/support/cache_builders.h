// Builders that put folders and model objects into a real object cache as
// if a fill had loaded them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "foundation/guid.h"
#include "model/cache/object_cache.h"
#include "model/core/folder.h"

namespace kuvo::test {

// A new folder, in no cache yet.
std::unique_ptr<TKuvoType> NewFolder(int32_t id, const std::string& name, TKuvoType* parent = nullptr,
                                     const TGUID& guid = NewGuid());

// The folder inserted into `cache`, which owns it from then on; the answer
// stays valid while the cache holds the folder.
TKuvoType* AddFolder(TObjectCache& cache, int32_t id, const std::string& name, TKuvoType* parent = nullptr,
                     const TGUID& guid = NewGuid());

// Inserts `object` into `cache`, which owns it from then on; answers it.
template <class T>
T* InsertObject(TObjectCache& cache, std::unique_ptr<T> object) {
  T* raw = object.get();
  cache.InsertObject(std::move(object));
  return raw;
}

}  // namespace kuvo::test
