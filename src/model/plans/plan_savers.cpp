#include "model/plans/plan_savers.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "model/params/evaluation_context.h"
#include "model/params/formula_token.h"
#include "model/params/parametrized_object.h"
#include "model/plans/p2p_history.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/processes/extended_allocation.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

size_t HashKeyValues(const std::vector<Variant>& key) {
  size_t hash = 0;
  for (const Variant& value : key) {
    size_t one = static_cast<size_t>(value.VarType());
    switch (value.VarType()) {
      case TVarType::varString:
        one ^= std::hash<std::string>()(value.AsString());
        break;
      case TVarType::varFloat:
      case TVarType::varDateTime:
        one ^= std::hash<double>()(value.VarType() == TVarType::varFloat ? value.AsFloat() : value.AsDateTime());
        break;
      default:
        one ^= std::hash<int64_t>()(value.AsInteger() + value.AsCurrencyUnits() + (value.AsBoolean() ? 1 : 0));
        break;
    }
    hash = hash * 1000003u ^ one;
  }
  return hash;
}

// ---------------------------------------------------------------- memory of stored rows

namespace {

void PutBytes(std::string& out, const void* bytes, size_t size) {
  out.append(static_cast<const char*>(bytes), size);
}

// Kind, then the value's bytes; texts with their length first, so that no
// two different value lists encode alike.
void PutVariant(std::string& out, const Variant& value) {
  const TVarType kind = value.VarType();
  out += static_cast<char>(kind);
  switch (kind) {
    case TVarType::varString: {
      const std::string& text = value.AsString();
      const uint64_t size = text.size();
      PutBytes(out, &size, sizeof size);
      out += text;
      break;
    }
    case TVarType::varFloat: {
      const double number = value.AsFloat();
      PutBytes(out, &number, sizeof number);
      break;
    }
    case TVarType::varDateTime: {
      const double number = value.AsDateTime();
      PutBytes(out, &number, sizeof number);
      break;
    }
    case TVarType::varEmpty:
    case TVarType::varNull:
      break;
    default: {
      const int64_t number = value.AsInteger() + value.AsCurrencyUnits() + (value.AsBoolean() ? 1 : 0);
      PutBytes(out, &number, sizeof number);
      break;
    }
  }
}

}  // namespace

std::string EncodeRowValues(const std::vector<Variant>& values) {
  std::string out;
  for (const Variant& value : values) PutVariant(out, value);
  return out;
}

std::string EncodeRowValues(const std::vector<std::pair<int32_t, Variant>>& fields) {
  std::string out;
  for (const auto& [field, value] : fields) {
    PutBytes(out, &field, sizeof field);
    PutVariant(out, value);
  }
  return out;
}

bool TStoredRowMemory::Matches(TDatabaseInfoBase& store) const {
  return store_ == &store && database_ == store.DatabaseGuid && rollbacks_ == store.RollbackCount();
}

TStoredRowMemory::TRows* TStoredRowMemory::Find(TDatabaseInfoBase& store, TKuvoDBTables table,
                                                const std::string& owner) {
  if (!Matches(store)) {
    Clear();
    return nullptr;
  }
  auto rows = tables_.find({table, owner});
  return rows == tables_.end() ? nullptr : &rows->second;
}

TStoredRowMemory::TRows& TStoredRowMemory::Reset(TDatabaseInfoBase& store, TKuvoDBTables table,
                                                 const std::string& owner) {
  if (!Matches(store)) {
    Clear();
    store_ = &store;
    database_ = store.DatabaseGuid;
    rollbacks_ = store.RollbackCount();
  }
  TRows& rows = tables_[{table, owner}];
  rows.clear();
  return rows;
}

void TStoredRowMemory::Forget(TKuvoDBTables table, const std::string& owner) { tables_.erase({table, owner}); }

void TStoredRowMemory::Clear() {
  tables_.clear();
  store_ = nullptr;
  tracking_ = false;
  changed_ids_.clear();
  dependent_ids_.clear();
}

std::vector<int32_t> TStoredRowMemory::InstancesToCompare() const {
  std::vector<int32_t> ids(changed_ids_.begin(), changed_ids_.end());
  for (int32_t id : dependent_ids_)
    if (!changed_ids_.contains(id)) ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

void TStoredRowMemory::StartTracking() {
  tracking_ = true;
  changed_ids_.clear();
  dependent_ids_.clear();
}

void TStoredRowMemory::NoteInstanceSaved(int32_t id, bool dependent) {
  if (dependent)
    dependent_ids_.insert(id);
  else
    dependent_ids_.erase(id);
}

void TStoredRowMemory::NoteInstanceRemoved(int32_t id) { dependent_ids_.erase(id); }

void TRowImage::Put(char kind, int32_t field_id, const void* bytes, size_t size) {
  image_ += kind;
  PutBytes(image_, &field_id, sizeof field_id);
  PutBytes(image_, bytes, size);
}

void TRowImage::SetAsBoolean(int32_t field_id, bool value) { Put('B', field_id, &value, sizeof value); }
void TRowImage::SetAsCurrency(int32_t field_id, double value) { Put('C', field_id, &value, sizeof value); }
void TRowImage::SetAsDateTime(int32_t field_id, TDateTime value) { Put('D', field_id, &value, sizeof value); }
void TRowImage::SetAsFloat(int32_t field_id, double value) { Put('F', field_id, &value, sizeof value); }
void TRowImage::SetAsInteger(int32_t field_id, int32_t value) { Put('I', field_id, &value, sizeof value); }
void TRowImage::SetAsGuid(int32_t field_id, const TGUID& value) { Put('G', field_id, &value, sizeof value); }

void TRowImage::SetAsString(int32_t field_id, const std::string& value) {
  const uint64_t size = value.size();
  Put('S', field_id, &size, sizeof size);
  image_ += value;
}

void TRowImage::SetAsVariant(int32_t field_id, const Variant& value) {
  Put('V', field_id, nullptr, 0);
  PutVariant(image_, value);
}

namespace {

// One row below a process instance: the instance and its entry.
template <class T>
struct TInstanceEntry {
  TBasicProcessInstance* Instance = nullptr;
  T* Entry = nullptr;
};

// The rows below the plan's process instances (parameters, flow entries),
// all instances in one saver: one read of the plan's rows, not one per
// instance. Keyed by instance id and the entry's key.
template <class T>
class TSaveInstanceRows : public TKeyedRowSaver<TPlan2, TInstanceEntry<T>> {
 public:
  using TBase = TKeyedRowSaver<TPlan2, TInstanceEntry<T>>;
  TSaveInstanceRows(TPlan2& plan, TDatabaseInfoBase& store, TKuvoDBTables table, int32_t plan_field,
                    int32_t instance_field, int32_t key_field, const TChangedInstances* changed)
      : TBase(plan, store, table, {{plan_field, Variant(plan.GetId())}}, {instance_field, key_field}),
        FChanged(changed) {}

 protected:
  // The instance's entries.
  virtual void EntriesOf(TBasicProcessInstance& instance, std::vector<T*>& entries) const = 0;
  virtual Variant EntryKey(const T& entry) const = 0;

  void CollectEntries() override {
    FItems.clear();
    std::vector<T*> entries;
    for (int i = 0; i < this->FWhoSaves.GetProcessInstanceCount(); ++i) {
      TBasicProcessInstance* instance = this->FWhoSaves.GetProcessInstance(i);
      entries.clear();
      EntriesOf(*instance, entries);
      for (T* entry : entries) FItems.push_back({instance, entry});
    }
    for (TInstanceEntry<T>& item : FItems) this->Add(item);
  }
  // The entries of the changed instances; their ids are the groups.
  bool CollectChangedEntries(std::vector<std::string>& groups) override {
    if (FChanged == nullptr) return false;
    FItems.clear();
    std::vector<T*> entries;
    for (TBasicProcessInstance* instance : FChanged->Instances) {
      groups.push_back(EncodeRowValues(std::vector<Variant>{Variant(instance->GetInstanceId())}));
      entries.clear();
      EntriesOf(*instance, entries);
      for (T* entry : entries) FItems.push_back({instance, entry});
    }
    for (int32_t id : FChanged->RemovedIds) groups.push_back(EncodeRowValues(std::vector<Variant>{Variant(id)}));
    for (TInstanceEntry<T>& item : FItems) this->Add(item);
    return true;
  }
  std::vector<Variant> KeyOf(const TInstanceEntry<T>& item) const override {
    return {Variant(item.Instance->GetInstanceId()), EntryKey(*item.Entry)};
  }

 private:
  // Filled once per run before the entries point into it.
  std::vector<TInstanceEntry<T>> FItems;
  const TChangedInstances* FChanged;
};

// The instances' parameters: a formula the referenced object has is not
// stored again.
class TSaveInstanceParameters final : public TSaveInstanceRows<TObjectParameter> {
 public:
  TSaveInstanceParameters(TPlan2& plan, TDatabaseInfoBase& store, const TChangedInstances* changed)
      : TSaveInstanceRows(plan, store, TKuvoDBTables::zdbtPIParameters, fid::xInstParm_xPl_ID,
                          fid::xInstParm_xInstanz_ID, fid::xInstParm_xParam, changed) {}

 protected:
  void EntriesOf(TBasicProcessInstance& instance, std::vector<TObjectParameter*>& entries) const override {
    const TBasicProcessInstance& owner = instance;
    for (TObjectParameter* parameter : owner.GetParameters()) entries.push_back(parameter);
  }
  Variant EntryKey(const TObjectParameter& parameter) const override { return Variant(parameter.GetName()); }
  void WriteColumns(IDataSet& row, TInstanceEntry<TObjectParameter>& item) override {
    const TObjectParameter& parameter = *item.Entry;
    auto* owner = dynamic_cast<TParametrizedKuvoObject*>(item.Instance->GetReferencedObject());
    const bool own_formula =
        parameter.GetFormula() != nullptr && (owner == nullptr || !owner->HasFormula(parameter.GetName()));
    TEvaluationContextGuard context(item.Instance);
    row.SetAsString(fid::xInstParm_xGleichung, own_formula ? parameter.GetFormula()->GetStreamText() : std::string());
    row.SetAsFloat(fid::xInstParm_xWert, parameter.GetValue());
    row.SetAsInteger(fid::xInstParm_xStreubreite, parameter.GetStandardDeviation());
  }
};

// The instances' flow entries (replacements and allocation scales).
class TSaveInstanceFlowEntries final : public TSaveInstanceRows<TPIFlow> {
 public:
  TSaveInstanceFlowEntries(TPlan2& plan, TDatabaseInfoBase& store, const TChangedInstances* changed)
      : TSaveInstanceRows(plan, store, TKuvoDBTables::zdbtPIFlows, fid::xPsInstFl_xPl_ID, fid::xPsInstFl_xInstanz_ID,
                          fid::xPsInstFl_xF_ID, changed) {}

 protected:
  void EntriesOf(TBasicProcessInstance& instance, std::vector<TPIFlow*>& entries) const override {
    for (const auto& entry : instance.GetFlowReplacementList()) entries.push_back(entry.get());
  }
  Variant EntryKey(const TPIFlow& entry) const override { return Variant(entry.GetFlowID()); }
  void WriteColumns(IDataSet& row, TInstanceEntry<TPIFlow>& item) override {
    const TPIFlow& entry = *item.Entry;
    row.SetAsInteger(fid::xPsInstFl_xSecondF_ID, entry.GetSecondFlow() != nullptr ? entry.GetSecondFlow()->GetId() : 0);
    row.SetAsFloat(fid::xPsInstFl_xAllocScale, entry.GetValue());
  }
};

int32_t FlowIdOf(const TFlowInstance& instance) {
  return instance.GetFlow() != nullptr ? instance.GetFlow()->GetId() : -1;
}

// The rows of the current flow instances; after the orphans are gone every
// entry has its row or none.
class TSaveFlowInstanceRows final : public TBaseSavePlan<TFlowInstance> {
 public:
  TSaveFlowInstanceRows(TPlan2& plan, TDatabaseInfoBase& database)
      : TBaseSavePlan(plan, database, TKuvoDBTables::zdbtFInstances, fid::xFlusInst_xPl_ID,
                      {fid::xFlusInst_xInstanz_ID, fid::xFlusInst_xF_ID}) {}

 protected:
  const char* ClassName() const override { return "TSaveFlowInstanceRows"; }
  void CollectEntries() override {
    for (int i = 0; i < FWhoSaves.GetFlowInstanceCount(); ++i) Add(*FWhoSaves.GetFlowInstance(i));
  }
  std::vector<Variant> KeyOf(const TFlowInstance& instance) const override {
    return {Variant(instance.GetInstanceId()), Variant(FlowIdOf(instance))};
  }
  void WriteColumns(IDataSet& row, TFlowInstance& instance) override { instance.WriteColumns(row); }
};

}  // namespace

// ---------------------------------------------------------------- TBaseSavePlan

template <class T>
TBaseSavePlan<T>::TBaseSavePlan(TPlan2& plan, TDatabaseInfoBase& database, TKuvoDBTables table, int32_t plan_field,
                                std::vector<int32_t> key_fields)
    : TKeyedRowSaver<TPlan2, T>(plan, database, table, {{plan_field, Variant(plan.GetId())}},
                                std::move(key_fields)) {}

template <class T>
int32_t TBaseSavePlan<T>::PlanId() const {
  return this->FWhoSaves.GetId();
}

template class TBaseSavePlan<TObjectParameter>;
template class TBaseSavePlan<TBasicProcessInstance>;
template class TBaseSavePlan<TFlowInstance>;
template class TBaseSavePlan<TComment>;
template class TBaseSavePlan<TPlan2ProcesHistoryEntry>;

// ---------------------------------------------------------------- parameters

TSavePlanParameterEntry::TSavePlanParameterEntry(TPlan2& plan, TDatabaseInfoBase& database)
    : TBaseSavePlan(plan, database, TKuvoDBTables::zdbtPlanParameters, fid::xPlanParm_xPl_ID, {fid::xPlanParm_xName}) {}

void TSavePlanParameterEntry::CollectEntries() {
  for (TObjectParameter* parameter : FWhoSaves.GetParameters()) Add(*parameter);
}

std::vector<Variant> TSavePlanParameterEntry::KeyOf(const TObjectParameter& parameter) const {
  return {Variant(parameter.GetName())};
}

void TSavePlanParameterEntry::WriteColumns(IDataSet& row, TObjectParameter& parameter) {
  row.SetAsString(fid::xPlanParm_xGleichung,
                  parameter.GetFormula() != nullptr ? parameter.GetFormula()->GetStreamText() : std::string());
  row.SetAsFloat(fid::xPlanParm_xWert, parameter.GetValue());
  row.SetAsInteger(fid::xPlanParm_xStreubreite, parameter.GetStandardDeviation());
  row.SetAsString(fid::xPlanParm_xKommentar, parameter.GetComment());
  row.SetAsFloat(fid::xPlanParm_xMinimum, parameter.GetMin());
  row.SetAsFloat(fid::xPlanParm_xMaximum, parameter.GetMax());
  row.SetAsString(fid::xPlanParm_xNameHistory, parameter.GetNameHistory());
}

// ---------------------------------------------------------------- process instances

TSaveProcessInstance::TSaveProcessInstance(TPlan2& plan, TDatabaseInfoBase& database, const TChangedInstances* changed)
    : TBaseSavePlan(plan, database, TKuvoDBTables::zdbtPInstances, fid::xProzInst_xPl_ID, {fid::xProzInst_xInstanz_ID}),
      FChanged(changed) {}

void TSaveProcessInstance::CollectEntries() {
  for (int i = 0; i < FWhoSaves.GetProcessInstanceCount(); ++i) Add(*FWhoSaves.GetProcessInstance(i));
}

bool TSaveProcessInstance::CollectChangedEntries(std::vector<std::string>& groups) {
  if (FChanged == nullptr) return false;
  for (TBasicProcessInstance* instance : FChanged->Instances) {
    groups.push_back(EncodeRowValues(KeyOf(*instance)));
    Add(*instance);
  }
  for (int32_t id : FChanged->RemovedIds) groups.push_back(EncodeRowValues(std::vector<Variant>{Variant(id)}));
  return true;
}

std::vector<Variant> TSaveProcessInstance::KeyOf(const TBasicProcessInstance& instance) const {
  return {Variant(instance.GetInstanceId())};
}

void TSaveProcessInstance::WriteColumns(IDataSet& row, TBasicProcessInstance& instance) { instance.WriteColumns(row); }

void TSaveProcessInstance::DeleteDependentRows(const TEntry& entry) {
  FDatastore.DeleteRows(TKuvoDBTables::zdbtPIFlows,
                        CreateEqualsConstraint2(fid::xPsInstFl_xPl_ID, PlanId(), fid::xPsInstFl_xInstanz_ID, entry.Key[0]));
  FDatastore.DeleteRows(TKuvoDBTables::zdbtPIParameters,
                        CreateEqualsConstraint2(fid::xInstParm_xPl_ID, PlanId(), fid::xInstParm_xInstanz_ID, entry.Key[0]));
}

void TSaveProcessInstance::SaveExtendedAllocations() {
  auto save = [this](TBasicProcessInstance& instance) {
    if (TExtendedAllocation* allocation = instance.GetExtendedAllocation()) allocation->SaveToDB(FDatastore);
  };
  if (FChanged != nullptr) {
    // An instance with an extended allocation is always among them.
    for (TBasicProcessInstance* instance : FChanged->Instances) save(*instance);
    return;
  }
  for (int i = 0; i < FWhoSaves.GetProcessInstanceCount(); ++i) save(*FWhoSaves.GetProcessInstance(i));
}

void TSaveProcessInstance::SaveInstanceRows(TStoredRowMemory* memory) {
  TSaveInstanceParameters(FWhoSaves, FDatastore, FChanged).Save(memory);
  TSaveInstanceFlowEntries(FWhoSaves, FDatastore, FChanged).Save(memory);
}

std::optional<TChangedInstances> ChangedProcessInstances(TPlan2& plan, TStoredRowMemory& memory,
                                                         TDatabaseInfoBase& store) {
  const std::string owner =
      EncodeRowValues(std::vector<std::pair<int32_t, Variant>>{{fid::xProzInst_xPl_ID, Variant(plan.GetId())}});
  const TStoredRowMemory::TRows* rows = memory.Find(store, TKuvoDBTables::zdbtPInstances, owner);
  if (rows == nullptr || !memory.TracksInstances()) return std::nullopt;
  TChangedInstances changed;
  // The instance rows once this save is done: they must be the plan's.
  size_t expected = rows->size();
  for (int32_t id : memory.InstancesToCompare()) {
    const bool stored = rows->contains(EncodeRowValues(std::vector<Variant>{Variant(id)}));
    if (TBasicProcessInstance* instance = plan.FindProcessInstanceById(id)) {
      changed.Instances.push_back(instance);
      if (!stored) ++expected;
    } else {
      changed.RemovedIds.push_back(id);
      if (stored) --expected;
    }
  }
  if (expected != static_cast<size_t>(plan.GetProcessInstanceCount())) return std::nullopt;
  return changed;
}

void NoteProcessInstancesSaved(TPlan2& plan, TStoredRowMemory& memory, const TChangedInstances* changed) {
  if (changed == nullptr) {
    memory.StartTracking();
    for (int i = 0; i < plan.GetProcessInstanceCount(); ++i) {
      TBasicProcessInstance* instance = plan.GetProcessInstance(i);
      instance->MarkRowsSaved();
      if (instance->RowsDependOnOtherObjects()) memory.NoteInstanceSaved(instance->GetInstanceId(), true);
    }
    return;
  }
  memory.ClearChangedInstances();
  for (TBasicProcessInstance* instance : changed->Instances) {
    instance->MarkRowsSaved();
    memory.NoteInstanceSaved(instance->GetInstanceId(), instance->RowsDependOnOtherObjects());
  }
  for (int32_t id : changed->RemovedIds) memory.NoteInstanceRemoved(id);
}

// ---------------------------------------------------------------- flow instances

TDeleteOrphanedFlowInstances::TDeleteOrphanedFlowInstances(TPlan2& plan, TDatabaseInfoBase& database)
    : TBaseSavePlan(plan, database, TKuvoDBTables::zdbtFInstances, fid::xFlusInst_xPl_ID,
                    {fid::xFlusInst_xInstanz_ID, fid::xFlusInst_xF_ID}) {}

void TDeleteOrphanedFlowInstances::CollectEntries() {
  for (int i = 0; i < FWhoSaves.GetFlowInstanceCount(); ++i) Add(*FWhoSaves.GetFlowInstance(i));
}

std::vector<Variant> TDeleteOrphanedFlowInstances::KeyOf(const TFlowInstance& instance) const {
  return {Variant(instance.GetInstanceId()), Variant(FlowIdOf(instance))};
}

void TDeleteOrphanedFlowInstances::WriteColumns(IDataSet& row, TFlowInstance& instance) { instance.WriteColumns(row); }

void TDeleteOrphanedFlowInstances::DeleteDependentRows(const TEntry& entry) {
  FDatastore.DeleteRows(TKuvoDBTables::zdbtFIPoints,
                        CreateEqualsConstraint2(fid::xFlInstPt_xPl_ID, PlanId(), fid::xFlInstPt_xInstanz_ID, entry.Key[0]));
  FDatastore.DeleteRows(TKuvoDBTables::zdbtFIStretches,
                        CreateEqualsConstraint2(fid::xFlInstSt_xPl_ID, PlanId(), fid::xFlInstSt_xInstanz_ID, entry.Key[0]));
  if (TStoredRowMemory* memory = Memory()) {
    memory->Forget(TKuvoDBTables::zdbtFIPoints, EncodeRowValues({{fid::xFlInstPt_xPl_ID, Variant(PlanId())},
                                                                 {fid::xFlInstPt_xInstanz_ID, entry.Key[0]}}));
    memory->Forget(TKuvoDBTables::zdbtFIStretches, EncodeRowValues({{fid::xFlInstSt_xPl_ID, Variant(PlanId())},
                                                                    {fid::xFlInstSt_xInstanz_ID, entry.Key[0]}}));
  }
}

void SaveFlowInstanceRows(TPlan2& plan, TDatabaseInfoBase& database, TStoredRowMemory* memory) {
  TSaveFlowInstanceRows(plan, database).Save(memory);
  for (int i = 0; i < plan.GetFlowInstanceCount(); ++i) {
    TFlowInstance& flow_instance = *plan.GetFlowInstance(i);
    TSaveFlowPoints(flow_instance, database).Save(memory);
    TSaveFlowStretches(flow_instance, database).Save(memory);
  }
}

// ---------------------------------------------------------------- comments and history

TSavePlanCommentEntry::TSavePlanCommentEntry(TPlan2& plan, TDatabaseInfoBase& database)
    : TBaseSavePlan(plan, database, TKuvoDBTables::zdbtPlanComments, fid::xPlCmnt_xPl_ID, {fid::xPlCmnt_xInstanz_ID}) {}

void TSavePlanCommentEntry::CollectEntries() {
  for (int i = 0; i < FWhoSaves.GetCommentCount(); ++i) Add(*FWhoSaves.GetComment(i));
}

std::vector<Variant> TSavePlanCommentEntry::KeyOf(const TComment& comment) const {
  return {Variant(comment.GetInstanceId())};
}

void TSavePlanCommentEntry::WriteColumns(IDataSet& row, TComment& comment) { comment.WriteColumns(row); }

TSaveP2PHistoryEntry::TSaveP2PHistoryEntry(TPlan2& plan, TDatabaseInfoBase& database)
    : TBaseSavePlan(plan, database, TKuvoDBTables::zdbtP2PHistory, fid::xP2PHistory_xPl_ID, {fid::xP2PHistory_xGUID}) {}

void TSaveP2PHistoryEntry::CollectEntries() {
  TP2PHistoryList& history = FWhoSaves.GetHistory();
  for (int i = 0; i < history.GetCount(); ++i) Add(history.GetEntry(i));
}

std::vector<Variant> TSaveP2PHistoryEntry::KeyOf(const TPlan2ProcesHistoryEntry& entry) const {
  return {Variant(GuidToStr(entry.GetProcessGuid()))};
}

void TSaveP2PHistoryEntry::WriteColumns(IDataSet& row, TPlan2ProcesHistoryEntry& entry) { entry.WriteColumns(row); }

// ---------------------------------------------------------------- route savers

TSaveFlowPoints::TSaveFlowPoints(TFlowInstance& flow_instance, TDatabaseInfoBase& database)
    : TKeyedRowSaver(flow_instance, database, TKuvoDBTables::zdbtFIPoints,
                     {{fid::xFlInstPt_xPl_ID, Variant(flow_instance.GetPlan()->GetId())},
                      {fid::xFlInstPt_xInstanz_ID, Variant(flow_instance.GetInstanceId())}},
                     {fid::xFlInstPt_xNr}) {}

void TSaveFlowPoints::CollectEntries() {
  FWhoSaves.NumberPoints();
  for (int i = 0; i < FWhoSaves.GetPointCount(); ++i) Add(*FWhoSaves.GetPoint(i));
}

std::vector<Variant> TSaveFlowPoints::KeyOf(const TFIPoint& point) const { return {Variant(point.iNumber)}; }

void TSaveFlowPoints::WriteColumns(IDataSet& row, TFIPoint& point) {
  row.SetAsInteger(fid::xFlInstPt_xX, point.x);
  row.SetAsInteger(fid::xFlInstPt_xY, point.y);
  row.SetAsInteger(fid::xFlInstPt_xPInst_ID,
                   point.ProcessInstance != nullptr ? point.ProcessInstance->GetInstanceId() : -1);
  row.SetAsInteger(fid::xFlInstPt_xPtTyp, static_cast<int32_t>(point.PointType));
}

namespace {

int32_t PointNumber(const TFIPoint* point) { return point != nullptr ? point->iNumber : -1; }

}  // namespace

TSaveFlowStretches::TSaveFlowStretches(TFlowInstance& flow_instance, TDatabaseInfoBase& database)
    : TKeyedRowSaver(flow_instance, database, TKuvoDBTables::zdbtFIStretches,
                     {{fid::xFlInstSt_xPl_ID, Variant(flow_instance.GetPlan()->GetId())},
                      {fid::xFlInstSt_xInstanz_ID, Variant(flow_instance.GetInstanceId())}},
                     {fid::xFlInstSt_xOriginPt, fid::xFlInstSt_xTargetPt}) {}

void TSaveFlowStretches::CollectEntries() {
  for (int i = 0; i < FWhoSaves.GetStretchCount(); ++i) Add(*FWhoSaves.GetStretch(i));
}

std::vector<Variant> TSaveFlowStretches::KeyOf(const TFIStretch& stretch) const {
  return {Variant(PointNumber(stretch.StartPoint)), Variant(PointNumber(stretch.EndPoint))};
}

void TSaveFlowStretches::WriteColumns(IDataSet&, TFIStretch&) {}

}  // namespace kuvo
