#include "model/cache/obj_cache.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "foundation/debug_log.h"
#include "foundation/kuvo_file_stream.h"
#include "model/cache/guid_corrections.h"
#include "model/cache/history_cache.h"
#include "model/cache/object_cache_save.h"
#include "model/cache/plan_instance_caches.h"
#include "model/cache/plan_services.h"
#include "model/cache/scenario_section.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/change_report.h"
#include "model/core/dependency_marks.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/core/owned_object.h"
#include "model/core/remembered_cast.h"
#include "model/core/sequence.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/params/parametrized_object.h"
#include "storage/database_info.h"

namespace kuvo {

namespace {

// The first stream version whose built-in objects carry their fixed GUIDs.
constexpr int32_t kFirstVersionWithFixedGuids = 6103;
// The property lists of a process whose objects get stubs in a selection.
constexpr std::array<int32_t, 2> kStubPropertyKeys = {5, 17};

// The model class whose id sequence serves an object type: the flow kinds
// share the flows', contacts the users', weightings and normalisations the
// interpretations'. Nil for kinds without objects of their own.
const TModelClass* ModelClassOfObjectType(int32_t type) {
  int32_t slot = 0;
  if (type >= Ord(TObjectType::Balance) && type <= Ord(TObjectType::Citation))
    slot = type;
  else if (type >= Ord(TObjectType::MachineFlow) && type <= Ord(TObjectType::QualifiedWorkingTimeFlow))
    slot = Ord(TObjectType::Flow);
  else if (type == Ord(TObjectType::Contact))
    slot = Ord(TObjectType::User);
  else if (type == Ord(TObjectType::Weighting) || type == Ord(TObjectType::Normalization))
    slot = Ord(TObjectType::Interpretation);
  if (slot == 0) return nullptr;
  try {
    return TModelFactory::GetModelClass(slot);
  } catch (const EModelClassNotFound&) {
    return nullptr;
  }
}

bool ListHas(const std::vector<TKuvoObject*>& list, const TKuvoObject* object) {
  return std::find(list.begin(), list.end(), object) != list.end();
}

}  // namespace

TServiceSlot<IScenarioCacheSectionFactory>& ScenarioCacheSectionSlot() {
  static TServiceSlot<IScenarioCacheSectionFactory> slot;
  return slot;
}

TObjCache::TObjCache() = default;

TObjCache::~TObjCache() {
  // A fill thread writes into this cache until it ends.
  WaitForFill();
  IObjectCache* previous = GetObjectCache();
  const bool was_process_wide = previous == this;
  // Everything that runs while the objects go must reach this cache.
  if (!was_process_wide) SetObjectCache(this);
  try {
    Clear();
  } catch (const std::exception& error) {
    DebugLogObject(error);
  }
  SetObjectCache(was_process_wide ? nullptr : previous);
  history_.reset();
  scenario_section_.reset();
}

IScenarioCacheSection* TObjCache::GetScenarioSection() {
  if (scenario_section_ == nullptr)
    if (IScenarioCacheSectionFactory* factory = ScenarioCacheSectionSlot().Get())
      scenario_section_ = factory->CreateSection(*this);
  return scenario_section_.get();
}

// ---------------------------------------------------------------- overrides

void TObjCache::Clear() {
  SetClearing(true);
  try {
    ResetHistory();
    ClearCurrentProject();
    ClearChangeReports();
    // Environments go before the objects they point to.
    if (scenario_section_ != nullptr) scenario_section_->Clear();
    TObjectCache::Clear();
  } catch (...) {
    SetClearing(false);
    throw;
  }
  SetClearing(false);
  SetEmpty(true);
}

void TObjCache::AttachDatabase(TDatabaseInfoBase* database) {
  TObjectCache::AttachDatabase(database);
  UpdateHistoryDatabase();
  ResetHistory();
}

void TObjCache::InsertObject(std::unique_ptr<TKuvoObject> object) {
  TKuvoObject* raw = object.get();
  auto* plan = RememberedCast<ICachePlan>(raw);
  const bool held = plan != nullptr && ContainsObject(raw);
  TObjectCache::InsertObject(std::move(object));
  if (plan != nullptr && !held && ContainsObject(raw)) plan->ChangeUseCount(1);
}

bool TObjCache::InsertReadObject(std::unique_ptr<TKuvoObject>& object, bool log) {
  // A fresh object, so never held before: a plan counts the cache once it is in.
  auto* plan = RememberedCast<ICachePlan>(object.get());
  if (!TObjectCache::InsertReadObject(object, log)) return false;
  if (plan != nullptr) plan->ChangeUseCount(1);
  return true;
}

void TObjCache::RemoveObject(TKuvoObject* object) {
  auto* plan = RememberedCast<ICachePlan>(object);
  const bool held = plan != nullptr && ContainsObject(object);
  if (scenario_section_ != nullptr && object != nullptr && object->SupportsScenarios())
    scenario_section_->ObjectRemoved(object);
  TObjectCache::RemoveObject(object);
  if (held && !ContainsObject(object)) plan->ChangeUseCount(-1);
}

void TObjCache::DeletingObject(TKuvoObject* object, TDatabaseInfoBase& database) {
  if (IScenarioCacheSection* section = GetScenarioSection()) section->ObjectDeleted(object, database);
}

void TObjCache::RemoveAndFreeByGuid(const TGUID& guid) {
  if (IScenarioCacheSection* section = GetScenarioSection())
    if (TKuvoObject* object = GetObjectByGuid(guid, 0); object != nullptr && ContainsObject(object))
      if (TDatabaseInfoBase* database = TCacheBase::GetDatabaseInfo()) section->ObjectDeleted(object, *database);
  TObjectCache::RemoveAndFreeByGuid(guid);
}

TKuvoObject* TObjCache::CloneObject(TKuvoObject* object, IFolder* folder) {
  TKuvoObject* clone = TObjectCache::CloneObject(object, folder);
  if (clone != nullptr)
    if (IScenarioCacheSection* section = GetScenarioSection())
      if (TDatabaseInfoBase* database = TCacheBase::GetDatabaseInfo()) section->ObjectCloned(object, clone, *database);
  return clone;
}

void TObjCache::NotifyChange(std::unique_ptr<TKuvoChangeReport> report) {
  if (report == nullptr) return;
  TKuvoObject* changed = report->FChangedObject;
  const auto* parametrized = dynamic_cast<const TParametrizedKuvoObject*>(changed);
  if (dynamic_cast<ICachePlan*>(changed) != nullptr && parametrized != nullptr &&
      parametrized->HasFormulaParameters()) {
    for (TKuvoObject* user = FindFirstReferencingObject(changed, kWhereUsedVisibleOnly); user != nullptr;
         user = FindNextReferencingObject(changed, user, kWhereUsedVisibleOnly))
      if (auto* plan = dynamic_cast<ICachePlan*>(user)) plan->RefreshInstancesOf(changed);
  }
  TObjectCache::NotifyChange(std::move(report));
}

// ---------------------------------------------------------------- model stream

void TObjCache::LoadFromStream(int32_t progress_owner, TKuvoFileStream& stream, TKuvoObject*& main_object) {
  const auto span = StartDebugTimeSpan("LoadFromStream");
  const bool keep_before = keep_stream_database_;
  keep_stream_database_ = true;
  struct TRestore {
    bool& flag;
    bool value;
    ~TRestore() { flag = value; }
  } restore{keep_stream_database_, keep_before};
  // The model's database lines belong to the model's own store, never to a
  // database that happened to be attached before.
  TCacheBase::OpenDatabaseFile(stream);
  ReadStreamHeader(stream);
  SetEmpty(false);
  ReadTypes(stream);
  ReadObjects(progress_owner, stream, main_object);
  if (TCacheBase::GetDatabaseInfo()->GetVersion() < kFirstVersionWithFixedGuids) {
    TEnsureObjectsHaveCorrectGuid corrections(BuiltInIds(), *this);
    corrections.Execute();
  }
  ResolveTimeUnits();
}

void TObjCache::ReadObjects(int32_t progress_owner, TKuvoFileStream& stream, TKuvoObject*& main_object) {
  TObjectCache::ReadObjects(progress_owner, stream, main_object);
  if (IScenarioCacheSection* section = GetScenarioSection()) {
    // Every model stream has the section's line after its objects, also when
    // it holds no environment: a stream of objects that ends before it is
    // cut off (the object readers stop quietly at the end of the stream).
    if (stream.Eof() && main_object != nullptr)
      throw EReadError("Model stream \"" + stream.FileName() + "\" ends before its scenario section: it is cut off");
    section->ReadSection(stream, main_object);
  }
}

void TObjCache::WriteObjects(TKuvoFileStream& stream, const std::vector<TKuvoObject*>& objects,
                             TKuvoObject* main_object) {
  TObjectCache::WriteObjects(stream, objects, main_object);
  if (IScenarioCacheSection* section = GetScenarioSection()) section->WriteSection(stream, objects);
}

void TObjCache::WriteObjectsToStream(TKuvoFileStream& stream, TKuvoObjectList& objects, int32_t options) {
  WriteObjectsToStream(stream, objects, {}, nullptr, nullptr);
}

void AddBuiltInReferencesForExport(TObjectCache& cache, std::vector<TKuvoObject*>& list, int32_t& count) {
  // Built-in flow, the cost and built-in quantities, both unit groups, the
  // three further built-in quantities.
  static constexpr std::array<size_t, 8> kSlots = {7, 6, 5, 1, 0, 2, 4, 3};
  for (size_t slot : kSlots) {
    const TBuiltInObject& entry = kBuiltInObjects[slot];
    if (TKuvoObject* object = cache.GetObjectByGuid(entry.Guid, entry.TypeCode))
      object->AddToDependencyList(list, count, true, true);
  }
  TKuvoObject* product_quantity = nullptr;
  for (TKuvoObject* pseudo : {cache.GetProductFlow(), cache.GetDisassembledFlow()}) {
    if (pseudo == nullptr) continue;
    auto* conversions = dynamic_cast<ICacheFlowConversions*>(pseudo);
    TKuvoObject* quantity = conversions != nullptr ? conversions->GetReferenceQuantityObject() : nullptr;
    if (quantity == nullptr || quantity == product_quantity) continue;
    quantity->AddToDependencyList(list, count, true, true);
    product_quantity = quantity;
  }
}

void TObjCache::AddPlanStubs(std::vector<TKuvoObject*>& list, std::vector<std::unique_ptr<TKuvoObject>>& stubs) {
  std::map<std::pair<int32_t, int32_t>, TKuvoObject*> made;
  for (size_t index = 0; index < list.size(); ++index) {
    TKuvoObject* process = list[index];
    if (process->GetSTypeId() != Ord(TObjectType::Process)) continue;
    for (int32_t key : kStubPropertyKeys) {
      for (int32_t i = 0; i < process->GetPropertyObjectCount(key); ++i) {
        TKuvoObject* object = process->GetPropertyObject(i, key);
        if (object == nullptr || ListHas(list, object)) continue;
        TKuvoObject* to_add = object;
        if (!object->IsStub()) {
          const std::pair<int32_t, int32_t> id{object->GetId(), Ord(object->GetObjectClass())};
          if (made.count(id) != 0) continue;
          const int32_t root = GetLongTypeID(object->GetObjectClass());
          std::unique_ptr<TKuvoObject> stub = TModelFactory::CreateObject(GetSTypeID(root));
          stub->SetStub(true);
          stub->Assign(object);
          stub->SetTypeId(root);
          to_add = stub.get();
          made[id] = to_add;
          stubs.push_back(std::move(stub));
        }
        int32_t count = static_cast<int32_t>(list.size());
        to_add->AddToDependencyList(list, count, true, false);
      }
    }
    // Entries may have been inserted before the process.
    const auto at = std::find(list.begin(), list.end(), process);
    index = static_cast<size_t>(at - list.begin());
  }
}

void TObjCache::WriteObjectsToStream(TKuvoFileStream& stream, const TKuvoObjectList& objects,
                                     std::span<const int32_t> types, const TKuvoObjectList* excluded,
                                     TKuvoObject* main_object) {
  const bool processes = std::find(types.begin(), types.end(), kProcessTypeCode) != types.end();
  WriteStreamHeader(stream);

  std::vector<TKuvoObject*> list;
  // The stubs made here are freed on every path, also when writing fails.
  std::vector<std::unique_ptr<TKuvoObject>> stubs;
  {
    TDependencyMarks unmark(list);
    int32_t count = 0;
    for (int i = 0; i < objects.Count(); ++i)
      if (TKuvoObject* object = objects.GetItem(i)) object->AddToDependencyList(list, count, true, processes);
    for (int32_t type : types) {
      for (TKuvoObject* object = FindObjectByName("", type); object != nullptr;
           object = FindNextObjectByName("", object)) {
        count = static_cast<int32_t>(list.size());
        object->AddToDependencyList(list, count, true, processes);
      }
    }
    count = static_cast<int32_t>(list.size());
    AddBuiltInReferencesForExport(*this, list, count);

    // No temporary copy reaches a stream: each stands for its cached object.
    if (TTempObjCache* temp = FindTempObjCache(); temp != nullptr && temp->IsActive()) {
      for (size_t i = list.size(); i-- > 0;) {
        TKuvoObject* entry = list[i];
        if (!temp->Contains(entry)) continue;
        entry->SetInDependencyList(false);
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        TKuvoObject* cached = GetObjectById(entry->GetId(), entry->GetTypeId());
        if (cached != nullptr && !ListHas(list, cached))
          list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), cached);
      }
      // Entries were replaced by hand: the walk's index of the list is stale.
      unmark.ListChanged();
    }
    if (processes) AddPlanStubs(list, stubs);
  }
  if (excluded != nullptr) {
    std::erase_if(list, [excluded](const TKuvoObject* object) {
      for (int i = 0; i < excluded->Count(); ++i) {
        const TKuvoObject* other = excluded->GetItem(i);
        if (other != nullptr && other->GetGuid() == object->GetGuid()) return true;
      }
      return false;
    });
  }
  TKuvoTypeRefList folders;
  for (TKuvoObject* object : list)
    if (TKuvoType* folder = FindType(object->GetTypeId())) folder->AddToSortedTypeList(folders);
  WriteTypes(stream, folders);
  WriteObjects(stream, list, main_object);
}

void TObjCache::InitIdSequences() {
  constexpr int32_t kTypeCount = Ord(kLastObjectType) + 1;
  std::array<int32_t, kTypeCount> highest{};
  highest.fill(1);
  const TIteratorInit init = IteratorInit();
  for (const TKuvoObjectList* list : init.FLists) {
    if (list == nullptr) continue;
    for (int i = 0; i < list->Count(); ++i) {
      TKuvoObject* object = list->GetItem(i);
      const int32_t type = Ord(object->GetObjectClass());
      if (type >= 0 && type < kTypeCount) {
        int32_t& value = highest[static_cast<size_t>(type)];
        value = std::max(value, object->GetId());
      }
    }
  }
  std::map<const TModelClass*, int32_t> starts;
  for (int32_t type = 0; type < kTypeCount; ++type) {
    const TModelClass* model_class = ModelClassOfObjectType(type);
    if (model_class == nullptr) continue;
    // A class shared by several kinds starts above the highest id of any.
    int32_t& start = starts[model_class];
    start = std::max(start, highest[static_cast<size_t>(type)] + 1);
  }
  for (const auto& [model_class, start] : starts) RegisterSequence(model_class, NewSequenceFrom(start));
  for (int32_t list_type_id : {kManualAllocationTypeId, kExtendedAllocationTypeId})
    if (const TModelClass* model_class = TModelFactory::GetModelClass(list_type_id))
      RegisterSequence(model_class, NewAllocationSequence(list_type_id));
}

// ---------------------------------------------------------------- further services

IHistoryManagement& TObjCache::GetHistoryManagement() {
  if (history_ == nullptr) {
    history_ = std::make_unique<THistoryCache>(*this);
    history_->SetDatabaseInfo(TCacheBase::GetDatabaseInfo());
  }
  return *history_;
}

void TObjCache::ResetHistory() {
  if (history_ != nullptr) history_->ClearHistoricMasterCopies();
}

void TObjCache::UpdateHistoryDatabase() {
  if (history_ != nullptr) history_->SetDatabaseInfo(TCacheBase::GetDatabaseInfo());
}

void TObjCache::ApplyGroupFilter(TGroupFilter* filter) {
  if (filter != nullptr) group_filter_ = filter;
  if (const TKuvoObjectList* plans = GetObjectList(kPlanTypeCode)) {
    for (int i = 0; i < plans->Count(); ++i) {
      auto* plan = RememberedCast<ICachePlan>(plans->GetItem(i));
      if (plan == nullptr || !StartGroupFilterWalk(plans->GetItem(i))) continue;
      for (int32_t k = 0; k < plan->GetProcessInstanceCount(); ++k) {
        if (auto* instance = RememberedCast<ICacheProcessInstance>(plan->GetProcessInstance(k))) {
          instance->ClearIOCache();
          instance->SetCalculationState(1);
        }
      }
    }
  }
  if (const TKuvoObjectList* models = GetObjectList(Ord(TObjectType::ProductModel) * kTypeIdFactor)) {
    for (int i = 0; i < models->Count(); ++i)
      if (auto* model = RememberedCast<ICacheProductModel>(models->GetItem(i))) model->ClearPartCaches();
  }
  group_filter_ = filter;
}

void TObjCache::MarkChangedParameters() {
  TChangeReports& reports = GetChangeReports();
  for (int32_t i = 0; i < reports.Count(); ++i) {
    TKuvoChangeReport* report = reports.GetReport(i);
    auto* object = dynamic_cast<TParametrizedKuvoObject*>(report->FChangedObject);
    if (object == nullptr || !report->HasChangedParameters()) continue;
    for (const std::string& name : report->GetChangedParameterNames())
      if (TObjectParameter* parameter = object->FindParameter(name)) parameter->SetEvaluationState(kParamStateChanged);
  }
}

}  // namespace kuvo
