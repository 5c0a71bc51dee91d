// TObjCache: the concrete object cache of the process, the last link of the
// chain TCacheBase -> TTypeCache -> TObjectCache -> (TScenarioCache) ->
// TObjCache. One instance is installed as the process-wide cache
// (SetObjectCache; the application controller does it through the cache
// factory, cache_factory.h) and answers GetObjectCache.
//
// Beside its parents it holds: the history manager (THistoryCache, made on
// first use), the group filter of the plan calculation, the plan use
// counters (a plan in the cache's plan list counts the cache as one user),
// the model-stream load and write framing (GUID corrections of old streams,
// the selection walk with exclusions and plan stubs, the replacement of
// temporary copies by their cached objects) and the id sequences after a
// load.
//
// Plans are reached through the faces of plan_services.h and
// object_cache_save.h (IPlanPropagation); the cache never includes the plan
// library.
//
// Ownership: as TObjectCache; the history manager is owned. The group filter
// is not owned.
//
// Threads: as TObjectCache.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "model/cache/object_cache.h"

namespace kuvo {

class IScenarioCacheSection;
class TGroupFilter;
class THistoryCache;

class TObjCache : public TObjectCache {
 public:
  TObjCache();
  // Installs itself as the process-wide cache while it clears (unless it is
  // that cache already), then puts the previous one back; when it was the
  // process-wide cache, none is left.
  ~TObjCache() override;

  std::string ClassName() const override { return "TObjCache"; }

  // ---- Overrides of the chain ----

  // History, current project and change reports first, then the parents;
  // the clearing flag is reset on every path.
  void Clear() override;
  void AttachDatabase(TDatabaseInfoBase* database) override;
  // A plan entering the cache counts the cache as a user; one leaving it
  // stops counting it.
  void InsertObject(std::unique_ptr<TKuvoObject> object) override;
  void RemoveObject(TKuvoObject* object) override;
  // Plans that use the changed plan refresh the instances that stand for
  // it when it has formula parameters; then as TObjectCache.
  void NotifyChange(std::unique_ptr<TKuvoChangeReport> report) override;

  // ---- The model stream ----

  // Header, folders, objects (and scenario environments), then the GUID
  // corrections of the built-in objects for streams below 6103, then the
  // built-in references.
  using TObjectCache::LoadFromStream;
  void LoadFromStream(int32_t progress_owner, TKuvoFileStream& stream, TKuvoObject*& main_object) override;
  // The interface form: the objects and what they reference, nothing else.
  void WriteObjectsToStream(TKuvoFileStream& stream, TKuvoObjectList& objects, int32_t options) override;
  // Writes `objects` with everything they reference, every visible object
  // of the listed type codes, the built-in references; 300000 among the
  // types adds stub copies of what processes reference outside the
  // selection (freed again on every path). Objects whose GUID an excluded
  // object has are left out. Temporary copies are written as their cached
  // objects.
  void WriteObjectsToStream(TKuvoFileStream& stream, const TKuvoObjectList& objects, std::span<const int32_t> types,
                            const TKuvoObjectList* excluded, TKuvoObject* main_object);
  // The objects, then the scenario environments when a scenario layer
  // registered its section (scenario_section.h).
  void ReadObjects(int32_t progress_owner, TKuvoFileStream& stream, TKuvoObject*& main_object) override;
  void WriteObjects(TKuvoFileStream& stream, const std::vector<TKuvoObject*>& objects,
                    TKuvoObject* main_object) override;
  // Per model class a sequence whose current value is one above the
  // highest id of its object types (1 when none): flows 5 and 80 give 81.
  void InitIdSequences() override;
  // What the engine calls after loading a model: InitIdSequences (above the
  // highest id in use, never into a gap, where a first free id could take
  // the id of a row another database still has).
  void ResetIdSequences() { InitIdSequences(); }

  // ---- Further services ----

  IHistoryManagement& GetHistoryManagement();
  THistoryCache* GetHistoryCache() const { return history_.get(); }
  void ResetHistory();
  void UpdateHistoryDatabase();
  // Installs the filter (not owned; nil allowed) and outdates every process
  // instance of every plan, dropping their in/output caches; product models
  // drop their per-part data.
  void ApplyGroupFilter(TGroupFilter* filter);
  TGroupFilter* GetGroupFilter() const { return group_filter_; }
  // Sets the filter alone, outdating nothing: for a caller that takes it
  // out for one call and puts it back.
  void SetGroupFilter(TGroupFilter* filter) { group_filter_ = filter; }
  // Every kept report about a parametrised object marks its changed
  // parameters.
  void MarkChangedParameters();
  // The cache's scenario environments, made on first use from the
  // registered factory; nil without one. Owned by the cache.
  IScenarioCacheSection* GetScenarioSection();

 private:
  void AddPlanStubs(std::vector<TKuvoObject*>& list, std::vector<std::unique_ptr<TKuvoObject>>& stubs);

  std::unique_ptr<THistoryCache> history_;
  std::unique_ptr<IScenarioCacheSection> scenario_section_;
  TGroupFilter* group_filter_ = nullptr;
};

// Adds the built-in objects a model file must carry (the built-in flow, the
// built-in quantities and unit groups, the reference quantities of the
// pseudo flows) to a dependency list.
void AddBuiltInReferencesForExport(TObjectCache& cache, std::vector<TKuvoObject*>& list, int32_t& count);

}  // namespace kuvo
