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
#include <functional>
#include <memory>
#include <span>
#include <thread>

#include "model/cache/main_thread_queue.h"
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
  // A process, plan or product model takes its scenario environment along
  // (rows and all) when it is deleted or removed and freed by its GUID; a
  // clone gets a stored copy of its source's environment.
  void DeletingObject(TKuvoObject* object, TDatabaseInfoBase& database) override;
  void RemoveAndFreeByGuid(const TGUID& guid) override;
  TKuvoObject* CloneObject(TKuvoObject* object, IFolder* folder) override;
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

  // ---- Filling from the database (cache_fill.cpp) ----

  // Loads the attached database into the cache. Nothing without a database.
  // A store transaction still open is refused (EFillInTransaction) before
  // anything changes. A database newer than the program is not loaded: the
  // cache is cleared, the database closed and a warning shown. Otherwise the
  // pending hotfixes run (unless the database is linked to a server), then
  // PrivateFill: at once, or on a fill thread when `threaded`, which posts
  // message 1025 (0, 0) to `owner` (nil: nobody) once the whole fill has
  // succeeded. A fill thread still running is waited for first.
  void Fill(TMainThreadQueue* owner, bool threaded);
  // Fill on a fill thread; `on_filled` runs once, on the calling thread when
  // its loop pumps its messages (ProcessMainThreadMessages), after the whole
  // fill succeeded; never after a failure.
  void FillInBackground(std::function<void()> on_filled) override;
  // The fill itself on the calling thread (see cache_fill.h). Holds the
  // cache lock until the quality indicators are loaded; the lock and the
  // message silent mode are given back on every path.
  void PrivateFill();
  // Waits until a fill thread has ended; nothing when none runs. The error
  // that ended it, if any, is then in GetLastFillError.
  void WaitForFill();
  // The message of the error that ended the last threaded fill; empty when
  // it succeeded.
  std::string GetLastFillError() const;
  int32_t GetFillStartVersion() const { return fill_start_version_; }
  // The objects of a kind from their table (the model factory's class reads
  // each row) into the cache.
  void LoadObjectsOfType(TObjectType kind);
  // The stored object references of the objects of a kind.
  void LoadObjectReferences(TObjectType kind);
  void LoadGlobalParameters();
  void LoadProjects();
  // The id sequences of the model classes from the database's tables and
  // history tables; new flows start at 50001 at least.
  void RegisterFillSequences();

  // ---- XML documentation (cache_documentation.cpp) ----

  // The object's stored text; empty for nil, without database or row.
  std::string GetXmlDocumentation(TKuvoObject* object) override;
  // Replaces the stored text in one store transaction; an empty text leaves
  // it alone. Errors of the store pass on (the transaction rolled back).
  void SetXmlDocumentation(TKuvoObject* object, std::string_view text) override;
  void DeleteXmlDocumentation(TKuvoObject* object);
  // Keeps the text of an object not stored yet under its GUID; a row kept
  // for the GUID already is left as it is.
  void StoreXmlDocumentationByGuid(int32_t kind, const TGUID& guid, std::string_view text) override;
  // A local path with the documentation folder of the database language
  // and then the program folder (each at its first occurrence, without
  // regard to case) replaced by their macros.
  std::string CollapsePathMacros(std::string_view path) override;
  // The local file of a stored link (documentation_files.h): the
  // documentation macro resolved; a "<DB-directory>" link the stored file's
  // name; a "<Kuvo-directory>" link the file in the program folder when it
  // exists (a link leading outside that folder raises EPathOutsideFolder),
  // else the downloaded copy in the "Docu" folder (fetched again when older
  // than 30 days), else that program-folder path; a relative link naming a
  // stored file that file's name; any other link as it is.
  std::string ResolveDocumentationFile(std::string_view link) override;

 protected:
  // A plan read into the cache counts the cache as a user, as InsertObject.
  bool InsertReadObject(std::unique_ptr<TKuvoObject>& object, bool log) override;

 private:
  void AddPlanStubs(std::vector<TKuvoObject*>& list, std::vector<std::unique_ptr<TKuvoObject>>& stubs);

  std::unique_ptr<THistoryCache> history_;
  std::unique_ptr<IScenarioCacheSection> scenario_section_;
  TGroupFilter* group_filter_ = nullptr;
  // The fill (cache_fill.cpp).
  int32_t fill_start_version_ = 0;
  std::thread fill_thread_;
  // The queue FillInBackground made on its caller's thread.
  std::unique_ptr<TMainThreadQueue> fill_queue_;
  std::string fill_error_;
};

// Adds the built-in objects a model file must carry (the built-in flow, the
// built-in quantities and unit groups, the reference quantities of the
// pseudo flows) to a dependency list.
void AddBuiltInReferencesForExport(TObjectCache& cache, std::vector<TKuvoObject*>& list, int32_t& count);

}  // namespace kuvo
