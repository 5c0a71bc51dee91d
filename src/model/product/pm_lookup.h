// Looking up the cache's objects that parts, items and links name by id.
//
// A read of many parts (a model stream, a model's rows) names the same few
// flows, processes and plans over and over. While a TPMLookupScope lives on
// the thread, a lookup answers what the same lookup answered before, so each
// of them is looked up and class-tested once per read.
//
// Contract: the process-wide cache neither gains nor loses objects while a
// scope lives (a read of parts adds nothing to it). Scopes nest; the outer
// one serves. Threads: each thread has its own scope.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/core/grouping.h"
#include "model/core/kuvo_object.h"
#include "model/product/pm_module_chain.h"

namespace kuvo {

class TPMLookupScope {
 public:
  TPMLookupScope();
  ~TPMLookupScope();
  TPMLookupScope(const TPMLookupScope&) = delete;
  TPMLookupScope& operator=(const TPMLookupScope&) = delete;

 private:
  bool owner_;
};

namespace pm_lookup_detail {
// The object of the type code and id, as `cast` (a checked cast) makes it
// of the class that `tag` stands for; remembered while a scope lives.
void* LookUp(int32_t id, int32_t type_code, const void* tag, void* (*cast)(TKuvoObject*));
template <class T>
void* CastTo(TKuvoObject* object) {
  return CheckedCast<T>(object);
}
template <class T>
inline constexpr char kTag = 0;
}  // namespace pm_lookup_detail

// The cache's object of that id under the type code (the kind's root folder
// id, e.g. 400000 for flows) as a T; nil for an id of 0 or below, without a
// cache or when it holds none; EInvalidCast for an object of another class.
template <class T>
T* LookUpCached(int32_t id, int32_t type_code) {
  return static_cast<T*>(
      pm_lookup_detail::LookUp(id, type_code, &pm_lookup_detail::kTag<T>, &pm_lookup_detail::CastTo<T>));
}

// Puts a field's text into place; an empty text over an empty string, what
// most fields of a read are, costs nothing.
inline void AssignFieldText(std::string& to, std::string_view text) {
  if (!text.empty() || !to.empty()) to.assign(text);
}

// Reads the four category texts (levels 1 to 4) from the fields after `pos`
// into `categories`. Most parts and links have none, and a read leaves a
// grouping that is empty and stays empty alone.
void ReadCategoryFields(std::string_view line, size_t& pos, TKuvoGrouping& categories);

// The GUID text of `object`, empty for none.
std::string GuidOrEmpty(const TKuvoObject* object);

// `object`'s entries added to a dependency list; nothing for none.
void AddDependency(TKuvoObject* object, std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                   bool skip_process_links);

// The reference quantity of a flow of the flow kind; null for others.
TQuantity* ReferenceQuantityOf(TFlowBase* flow);

}  // namespace kuvo
