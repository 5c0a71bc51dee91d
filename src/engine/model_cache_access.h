// The engine's few calls into the process-wide caches (the object cache and
// the temporary-object cache), gathered in one unit.
//
// Threads: the model's one thread.
#pragma once

#include <memory>

namespace kuvo {

class TGroupFilter;
class TKuvoFileStream;
class TKuvoObject;

// Clears the temporary-object cache and the object cache, reads the stream
// into the object cache, starts the id sequences above the ids in use and
// switches calculation mode on. Answers the model's main object (nil when
// the stream names none). Raises when the installed cache is no TObjCache.
TKuvoObject* LoadModelIntoObjCache(TKuvoFileStream& stream);
// Installs the group filter (nil: none) in the object cache and the
// temporary-object cache; neither owns it.
void ApplyCacheGroupFilter(TGroupFilter* filter);
// The temporary-object cache takes the copy over.
void AddTempObject(std::unique_ptr<TKuvoObject> object);
// Hands a copy of the temporary-object cache back to the caller; nil when
// the cache does not hold it.
std::unique_ptr<TKuvoObject> RemoveTempObject(TKuvoObject* object);
bool IsTempObject(const TKuvoObject* object);
// The plan copies the temporary-object cache holds.
int TempPlanCount();
// The object cache's group filter; nil when none is set.
TGroupFilter* CacheGroupFilter();
// Whether the temporary-object cache calculates and raises on broken flows.
bool IsTempObjCacheCalculating();

}  // namespace kuvo
