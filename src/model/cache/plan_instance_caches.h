// Which plans' process instances may hold cached in/outputs (a sub-plan's
// balance, a placeholder's exchanges), for the walks of a group-filter change
// (TObjCache::ApplyGroupFilter, TTempObjCache::ApplyGroupFilter).
//
// A filter change drops every instance's cache and marks it outdated. While a
// filter is in force, marking an instance outdated does nothing, so an
// instance without a cache has nothing to drop: a plan none of whose
// instances holds one needs no visit of its instances, only the note that
// instance amounts changed. In a large model most instances are processes in
// plans of their own (segments), and visiting them was most of a filter
// change.
//
// The plans library registers the probe (is a filter in force, note the
// change) and marks a plan when an instance is added to it and when one of
// its instances builds its cache; a walk takes the mark off before it visits
// all instances of a plan. Without a probe every plan is walked. A mark left
// by a freed plan only costs a visit. Keys are the plans as TKuvoObject.
#pragma once

namespace kuvo {

class TKuvoObject;

class IPlanInstanceCacheProbe {
 public:
  // A group filter is in force for the plans' calculations now.
  virtual bool GroupFilterInForce() const = 0;
  // What visiting an instance without a cache comes to under a filter.
  virtual void NoteInstancesChanged() = 0;

 protected:
  ~IPlanInstanceCacheProbe() = default;
};

void RegisterPlanInstanceCacheProbe(IPlanInstanceCacheProbe* probe);

void MarkPlanInstanceCaches(const TKuvoObject* plan);
// The plan is freed.
void ForgetPlanInstanceCaches(const TKuvoObject* plan);

// For the walk of a filter change: true when the instances of `plan` are to
// be visited (the mark is taken off then; the walk drops every cache); false
// when they hold no cache and a filter is in force (the change is noted).
bool StartGroupFilterWalk(const TKuvoObject* plan);

}  // namespace kuvo
