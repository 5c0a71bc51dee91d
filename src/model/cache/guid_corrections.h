// GUID corrections of the sixteen built-in objects and folders in the object
// cache: older model files may carry them under other GUIDs than the fixed
// ones the program looks them up by.
//
// TEnsureObjectsHaveCorrectGuid works, for a file-stream store (a model text
// stream, URL scheme "file"), on the cached objects themselves; for a
// database store on the rows of that database, through the row repair of the
// upgrade (model/upgrade/guid_corrections.h, which also holds the table of
// fixed GUIDs and the repairs of whole tables). It lives for one run: made,
// Execute, dropped.
//
// Threads: the thread that owns the cache.
#pragma once

#include <cstdint>

#include "model/cache/cache_base.h"
#include "model/upgrade/guid_corrections.h"

namespace kuvo {

class IObjectCache;

class TEnsureObjectsHaveCorrectGuid {
 public:
  // Keeps `cache` (borrowed) and a copy of the ids as they are now.
  TEnsureObjectsHaveCorrectGuid(const TBuiltInObjectIds& ids, IObjectCache& cache);

  // The sixteen checks, in the fixed check order.
  void Execute();
  // One check: with a file store on the cache; with a database store on the
  // rows of its table; nothing for a store that holds no rows.
  void EnsureObjectGuid(const TBuiltInGuidSlot& slot, int32_t id);
  // The address of the cache's database has the scheme "file".
  bool IsFileStore();

 private:
  void EnsureCachedObjectGuid(TObjectType object_type, const TGUID& fixed_guid, int32_t id);

  TBuiltInObjectIds ids_;
  IObjectCache& cache_;
};

}  // namespace kuvo
