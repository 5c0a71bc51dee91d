#include "model/core/folder_walker.h"

#include "model/core/object_cache_interface.h"

namespace kuvo {

void TKuvoTypeTreeIterator::Iterate(IFolder* folder, int32_t level) {
  continue_ = true;
  std::unordered_set<IFolder*> seen;
  Walk(folder, level, seen);
}

void TKuvoTypeTreeIterator::Walk(IFolder* folder, int32_t level, std::unordered_set<IFolder*>& seen) {
  if (!continue_ || folder == nullptr || !seen.insert(folder).second) return;
  if (on_folder_) on_folder_(folder, level);
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return;
  const int32_t id = folder->GetId();
  for (TKuvoObject* object = cache->GetFirstObjectInFolder(id); object != nullptr && continue_;
       object = cache->GetNextObjectInFolder(object))
    if (on_object_) on_object_(object, level);
  if (include_hidden_) {
    for (TKuvoObject* object = cache->GetFirstHiddenObjectInFolder(id); object != nullptr && continue_;
         object = cache->GetNextHiddenObjectInFolder(object))
      if (on_object_) on_object_(object, level);
  }
  // A sibling chain that comes back to a folder it has handed out ends there.
  std::unordered_set<IFolder*> siblings;
  for (IFolder* child = cache->GetFirstChildType(id); child != nullptr && continue_ && siblings.insert(child).second;
       child = cache->GetNextSiblingType(child))
    Walk(child, level + 1, seen);
}

}  // namespace kuvo
