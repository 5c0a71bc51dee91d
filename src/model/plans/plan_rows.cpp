// A plan's child rows: saved through the plan's savers (plan_savers.h)
// after the plan's own row, deleted with it in one transaction, and read
// back. Names and texts reach SQL only as bound values.
#include <functional>

#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_token.h"
#include "model/plans/p2p_history.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/plans/plan_savers.h"
#include "model/plans/process_instance.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/row_saver.h"

namespace kuvo {

namespace {

// Walks the rows of a table that match the constraint.
void ForEachRow(TDatabaseInfoBase& store, TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                const std::function<void(IDataSet&)>& read) {
  IDataSetPtr rows = store.OpenTable(table, std::move(constraint));
  if (rows == nullptr) return;
  row_saver::ReadRows(store, rows, read);
}

TFlowBase* CachedFlow(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr && id > 0 ? dynamic_cast<TFlowBase*>(cache->GetObjectById(id, kFlowTypeCode)) : nullptr;
}

}  // namespace

void TPlan2::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TBasicPlan::SaveDetailsToDB(store);
  if (FStoredRows == nullptr) FStoredRows = std::make_shared<TStoredRowMemory>();
  TStoredRowMemory* memory = FStoredRows.get();
  {
    TEvaluationContextGuard context(this);
    TSavePlanParameterEntry(*this, store).Save(memory);
  }
  const std::optional<TChangedInstances> changed = ChangedProcessInstances(*this, *memory, store);
  {
    TSaveProcessInstance instances(*this, store, changed ? &*changed : nullptr);
    instances.SaveExtendedAllocations();
    instances.Save(memory);
    instances.SaveInstanceRows(memory);
  }
  TDeleteOrphanedFlowInstances(*this, store).Save(memory);
  SaveFlowInstanceRows(*this, store, memory);
  TSavePlanCommentEntry(*this, store).Save(memory);
  TSaveP2PHistoryEntry(*this, store).Save(memory);
  NoteProcessInstancesSaved(*this, *memory, changed ? &*changed : nullptr);
}

void TPlan2::ForgetStoredRows() {
  if (FStoredRows != nullptr) FStoredRows->Clear();
}

void TPlan2::NoteInstanceRowsChanged(int32_t instance_id) {
  if (FStoredRows != nullptr) FStoredRows->NoteInstanceChanged(instance_id);
}

bool TPlan2::DeleteFromDB(TDatabaseInfoBase& store) {
  ForgetStoredRows();
  bool result = false;
  RunInStoreTransaction(store, "", [&] {
    const std::pair<TKuvoDBTables, int32_t> children[] = {
        {TKuvoDBTables::zdbtP2PHistory, fid::xP2PHistory_xPl_ID}, {TKuvoDBTables::zdbtPlanComments, fid::xPlCmnt_xPl_ID},
        {TKuvoDBTables::zdbtFIPoints, fid::xFlInstPt_xPl_ID},     {TKuvoDBTables::zdbtFIStretches, fid::xFlInstSt_xPl_ID},
        {TKuvoDBTables::zdbtFInstances, fid::xFlusInst_xPl_ID},   {TKuvoDBTables::zdbtPIFlows, fid::xPsInstFl_xPl_ID},
        {TKuvoDBTables::zdbtPIParameters, fid::xInstParm_xPl_ID}, {TKuvoDBTables::zdbtPInstances, fid::xProzInst_xPl_ID},
        {TKuvoDBTables::zdbtPlanParameters, fid::xPlanParm_xPl_ID},
    };
    for (const auto& [table, field] : children) store.DeleteRows(table, CreateEqualsConstraint(field, FId));
    result = TBasicPlan::DeleteFromDB(store);
  });
  return result;
}

void TPlan2::LoadDetailsFromDB(TDatabaseInfoBase& store) {
  ForgetStoredRows();
  ClearNetwork();
  FHistory->Clear();
  ForEachRow(store, TKuvoDBTables::zdbtPlanParameters, CreateEqualsConstraint(fid::xPlanParm_xPl_ID, FId),
             [this](IDataSet& row) {
               SetParameterValue(row.GetAsString(fid::xPlanParm_xName), row.GetAsFloat(fid::xPlanParm_xWert));
             });
  ForEachRow(store, TKuvoDBTables::zdbtPInstances, CreateEqualsConstraint(fid::xProzInst_xPl_ID, FId),
             [this](IDataSet& row) {
               auto instance = std::make_unique<TProcessInstance>(this);
               instance->LoadFromDataSet(row);
               instance->SetPlan(this);
               AddProcessInstance(std::move(instance));
             });
  ForEachRow(store, TKuvoDBTables::zdbtPIParameters, CreateEqualsConstraint(fid::xInstParm_xPl_ID, FId),
             [this](IDataSet& row) {
               if (TBasicProcessInstance* instance = FindProcessInstanceById(row.GetAsInteger(fid::xInstParm_xInstanz_ID))) {
                 const std::string name = row.GetAsString(fid::xInstParm_xParam);
                 instance->SetInstanceParameterValue(name, row.GetAsFloat(fid::xInstParm_xWert));
                 TObjectParameter* parameter = instance->FindParameterByName(name);
                 parameter->SetStandardDeviation(row.GetAsInteger(fid::xInstParm_xStreubreite));
                 // A formula of the instance's own; an empty field keeps the
                 // one taken from the referenced object.
                 const std::string formula = row.GetAsString(fid::xInstParm_xGleichung);
                 if (!formula.empty()) {
                   const TEvaluationContextGuard context(instance);
                   TKuvoTokenPtr token;
                   ParseFormula(formula, token);  // a text that does not parse leaves the value
                   if (token != nullptr) parameter->SetFormula(std::move(token));
                 }
                 parameter->SetEvaluationState(kParamStateUpToDate);
               }
             });
  ForEachRow(store, TKuvoDBTables::zdbtPIFlows, CreateEqualsConstraint(fid::xPsInstFl_xPl_ID, FId),
             [this](IDataSet& row) {
               TBasicProcessInstance* instance = FindProcessInstanceById(row.GetAsInteger(fid::xPsInstFl_xInstanz_ID));
               TFlowBase* first = CachedFlow(row.GetAsInteger(fid::xPsInstFl_xF_ID));
               if (instance == nullptr || first == nullptr) return;
               TFlowBase* second = CachedFlow(row.GetAsInteger(fid::xPsInstFl_xSecondF_ID));
               if (second == first) second = nullptr;
               const double scale = row.GetAsFloat(fid::xPsInstFl_xAllocScale);
               if (scale == kPureReplacementScale && second == nullptr) return;
               instance->AddFlowReplacement(std::make_unique<TPIFlow>(first, second, scale));
             });
  for (const auto& instance : FProcessInstances) instance->RecomputeAllocationScale();
  ForEachRow(store, TKuvoDBTables::zdbtFInstances, CreateEqualsConstraint(fid::xFlusInst_xPl_ID, FId),
             [this](IDataSet& row) {
               auto flow_instance = std::make_unique<TFlowInstance>(this);
               flow_instance->LoadFromDataSet(row);
               flow_instance->SetPlan(this);
               AddFlowInstance(std::move(flow_instance));
             });
  for (const auto& flow_instance : FFlowInstances) {
    const int32_t id = flow_instance->GetInstanceId();
    ForEachRow(store, TKuvoDBTables::zdbtFIPoints,
               CreateEqualsConstraint2(fid::xFlInstPt_xPl_ID, FId, fid::xFlInstPt_xInstanz_ID, id),
               [&](IDataSet& row) { flow_instance->ReadPoint(row); });
    ForEachRow(store, TKuvoDBTables::zdbtFIStretches,
               CreateEqualsConstraint2(fid::xFlInstSt_xPl_ID, FId, fid::xFlInstSt_xInstanz_ID, id),
               [&](IDataSet& row) { flow_instance->ReadStretch(row); });
  }
  ForEachRow(store, TKuvoDBTables::zdbtPlanComments, CreateEqualsConstraint(fid::xPlCmnt_xPl_ID, FId),
             [this](IDataSet& row) {
               auto comment = std::make_unique<TComment>(this);
               comment->LoadFromDataSet(row);
               comment->SetPlan(this);
               AddComment(std::move(comment));
             });
  IDataSetPtr history = store.OpenTable(TKuvoDBTables::zdbtP2PHistory, CreateEqualsConstraint(fid::xP2PHistory_xPl_ID, FId));
  if (history != nullptr) {
    struct TRelease {
      TDatabaseInfoBase& store;
      const IDataSetPtr& rows;
      ~TRelease() { store.ReleaseDataSet(rows); }
    } release{store, history};
    FHistory->ReadFromDataSet(history.get());
  }
  ResetIdSequences();
}

}  // namespace kuvo
