// A plan's child rows: saved through row-synchronising savers after the
// plan's own row, deleted with it in one transaction, and read back.
//
// Every child table of a plan is keyed by the plan id (and, below an
// instance, by the instance id) plus a key of its own; one generic saver
// serves them all. Names and texts reach SQL only as bound values.
#include <algorithm>
#include <functional>
#include <limits>

#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_token.h"
#include "model/plans/p2p_history.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/plans/process_instance.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/row_saver.h"

namespace kuvo {

namespace {

constexpr int32_t kFlowTypeCode = Ord(TObjectType::Flow) * kTypeIdFactor;

// The rows of one child table that belong to one owner, and the entries
// they must hold: entry i has the key key_of(i) and is written by write.
struct TChildRows {
  TKuvoDBTables table;
  std::vector<std::pair<int32_t, Variant>> owner;  // owner fields and their values
  std::vector<int32_t> key_fields;
  size_t count = 0;
  std::function<std::vector<Variant>(size_t)> key_of;
  std::function<void(IDataSet&, size_t)> write;
};

struct TChildEntry {
  std::vector<Variant> key;
  size_t index = std::numeric_limits<size_t>::max();  // none for a key read from a row
};

IDataFieldConstraintPtr OwnerConstraint(const TChildRows& rows) {
  IDataFieldConstraintPtr result;
  for (const auto& [field, value] : rows.owner) {
    IDataFieldConstraintPtr one = CreateEqualsConstraint(field, value);
    result = result == nullptr ? std::move(one) : CombineConstraintsAnd(std::move(result), std::move(one));
  }
  return result;
}

class TSaveChildRows final : public TSaveSomething<TChildEntry, const TChildRows> {
 public:
  TSaveChildRows(const TChildRows& rows, TDatabaseInfoBase& store) : TSaveSomething(rows, store) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TChildEntry& entry) override {
    IDataFieldConstraintPtr result = OwnerConstraint(FWhoSaves);
    for (size_t i = 0; i < FWhoSaves.key_fields.size(); ++i)
      result = CombineConstraintsAnd(std::move(result), CreateEqualsConstraint(FWhoSaves.key_fields[i], entry.key[i]));
    return result;
  }
  IDataSetPtr OpenOwnerRows() override { return FDatastore.OpenTable(FWhoSaves.table, OwnerConstraint(FWhoSaves)); }
  TKuvoDBTables GetTable() const override { return FWhoSaves.table; }
  TEntryComparer MyComparer() const override {
    return [](const TChildEntry& a, const TChildEntry& b) { return a.key == b.key ? 0 : 1; };
  }
  void CollectEntries() override {
    for (size_t i = 0; i < FWhoSaves.count; ++i) ClassifyEntry({FWhoSaves.key_of(i), i});
  }
  TChildEntry ReadRowKey(IDataSet& rows) override {
    TChildEntry entry;
    for (int32_t field : FWhoSaves.key_fields) entry.key.push_back(rows.GetAsVariant(field));
    return entry;
  }
  void WriteRow(IDataSet& rows, const TChildEntry& entry) override {
    for (const auto& [field, value] : FWhoSaves.owner) rows.SetAsVariant(field, value);
    FWhoSaves.write(rows, entry.index);
  }
};

// Synchronises the rows; answers the keys of the rows it deleted.
std::vector<std::vector<Variant>> SaveRows(const TChildRows& rows, TDatabaseInfoBase& store) {
  TSaveChildRows saver(rows, store);
  saver.Execute();
  std::vector<std::vector<Variant>> deleted;
  for (const TChildEntry& orphan : saver.Orphans()) deleted.push_back(orphan.key);
  return deleted;
}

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

// The parameters of an owner (plan or instance) as a child table.
TChildRows ParameterRows(TKuvoDBTables table, std::vector<std::pair<int32_t, Variant>> owner, int32_t name_field,
                         const TParamList& parameters, const std::function<void(IDataSet&, const TObjectParameter&)>& write) {
  TChildRows rows{table, std::move(owner), {name_field}, static_cast<size_t>(parameters.Count()), nullptr, nullptr};
  rows.key_of = [&parameters](size_t i) {
    return std::vector<Variant>{Variant(parameters.GetItem(static_cast<int>(i))->GetName())};
  };
  rows.write = [&parameters, write](IDataSet& row, size_t i) { write(row, *parameters.GetItem(static_cast<int>(i))); };
  return rows;
}

}  // namespace

void TPlan2::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TBasicPlan::SaveDetailsToDB(store);
  const Variant plan_id(FId);
  {
    TEvaluationContextGuard context(this);
    SaveRows(ParameterRows(TKuvoDBTables::zdbtPlanParameters, {{fid::xPlanParm_xPl_ID, plan_id}},
                           fid::xPlanParm_xName, FParameters,
                           [](IDataSet& row, const TObjectParameter& parameter) {
                             row.SetAsString(fid::xPlanParm_xName, parameter.GetName());
                             row.SetAsString(fid::xPlanParm_xGleichung, parameter.GetFormula() != nullptr
                                                                            ? parameter.GetFormula()->GetStreamText()
                                                                            : std::string());
                             row.SetAsFloat(fid::xPlanParm_xWert, parameter.GetValue());
                             row.SetAsInteger(fid::xPlanParm_xStreubreite, parameter.GetStandardDeviation());
                             row.SetAsString(fid::xPlanParm_xKommentar, parameter.GetComment());
                             row.SetAsFloat(fid::xPlanParm_xMinimum, parameter.GetMin());
                             row.SetAsFloat(fid::xPlanParm_xMaximum, parameter.GetMax());
                             row.SetAsString(fid::xPlanParm_xNameHistory, parameter.GetNameHistory());
                           }),
             store);
  }

  // Process instances, then their parameters and flow entries; the rows
  // below an instance that is gone go with it.
  TChildRows instances{TKuvoDBTables::zdbtPInstances, {{fid::xProzInst_xPl_ID, plan_id}}, {fid::xProzInst_xInstanz_ID},
                       FProcessInstances.size(), nullptr, nullptr};
  instances.key_of = [this](size_t i) { return std::vector<Variant>{Variant(FProcessInstances[i]->GetInstanceId())}; };
  instances.write = [this](IDataSet& row, size_t i) {
    row.SetAsInteger(fid::xProzInst_xInstanz_ID, FProcessInstances[i]->GetInstanceId());
    FProcessInstances[i]->WriteColumns(row);
  };
  for (const std::vector<Variant>& gone : SaveRows(instances, store)) {
    store.DeleteRows(TKuvoDBTables::zdbtPIParameters,
                     CreateEqualsConstraint2(fid::xInstParm_xPl_ID, FId, fid::xInstParm_xInstanz_ID, gone[0]));
    store.DeleteRows(TKuvoDBTables::zdbtPIFlows,
                     CreateEqualsConstraint2(fid::xPsInstFl_xPl_ID, FId, fid::xPsInstFl_xInstanz_ID, gone[0]));
  }
  for (const auto& instance : FProcessInstances) {
    TBasicProcessInstance& pi = *instance;
    const Variant instance_id(pi.GetInstanceId());
    auto* owner = dynamic_cast<TParametrizedKuvoObject*>(pi.GetReferencedObject());
    TEvaluationContextGuard context(&pi);
    SaveRows(ParameterRows(TKuvoDBTables::zdbtPIParameters,
                           {{fid::xInstParm_xPl_ID, plan_id}, {fid::xInstParm_xInstanz_ID, instance_id}},
                           fid::xInstParm_xParam, pi.GetParameters(),
                           [owner](IDataSet& row, const TObjectParameter& parameter) {
                             // A formula the referenced object has is not stored again.
                             const bool own_formula = parameter.GetFormula() != nullptr &&
                                                      (owner == nullptr || !owner->HasFormula(parameter.GetName()));
                             row.SetAsString(fid::xInstParm_xParam, parameter.GetName());
                             row.SetAsString(fid::xInstParm_xGleichung,
                                             own_formula ? parameter.GetFormula()->GetStreamText() : std::string());
                             row.SetAsFloat(fid::xInstParm_xWert, parameter.GetValue());
                             row.SetAsInteger(fid::xInstParm_xStreubreite, parameter.GetStandardDeviation());
                           }),
             store);
    const TPIFlowList& entries = pi.GetFlowReplacementList();
    TChildRows flows{TKuvoDBTables::zdbtPIFlows,
                     {{fid::xPsInstFl_xPl_ID, plan_id}, {fid::xPsInstFl_xInstanz_ID, instance_id}},
                     {fid::xPsInstFl_xF_ID},
                     entries.size(),
                     [&entries](size_t i) { return std::vector<Variant>{Variant(entries[i]->GetFlowID())}; },
                     [&entries](IDataSet& row, size_t i) {
                       const TPIFlow& entry = *entries[i];
                       row.SetAsInteger(fid::xPsInstFl_xF_ID, entry.GetFlowID());
                       row.SetAsInteger(fid::xPsInstFl_xSecondF_ID,
                                        entry.GetSecondFlow() != nullptr ? entry.GetSecondFlow()->GetId() : 0);
                       row.SetAsFloat(fid::xPsInstFl_xAllocScale, entry.GetValue());
                     }};
    SaveRows(flows, store);
  }

  // Flow instances with their points (numbered by position) and stretches.
  TChildRows flow_instances{TKuvoDBTables::zdbtFInstances, {{fid::xFlusInst_xPl_ID, plan_id}},
                            {fid::xFlusInst_xInstanz_ID}, FFlowInstances.size(), nullptr, nullptr};
  flow_instances.key_of = [this](size_t i) {
    return std::vector<Variant>{Variant(FFlowInstances[i]->GetInstanceId())};
  };
  flow_instances.write = [this](IDataSet& row, size_t i) {
    row.SetAsInteger(fid::xFlusInst_xInstanz_ID, FFlowInstances[i]->GetInstanceId());
    FFlowInstances[i]->WriteColumns(row);
  };
  for (const std::vector<Variant>& gone : SaveRows(flow_instances, store)) {
    store.DeleteRows(TKuvoDBTables::zdbtFIPoints,
                     CreateEqualsConstraint2(fid::xFlInstPt_xPl_ID, FId, fid::xFlInstPt_xInstanz_ID, gone[0]));
    store.DeleteRows(TKuvoDBTables::zdbtFIStretches,
                     CreateEqualsConstraint2(fid::xFlInstSt_xPl_ID, FId, fid::xFlInstSt_xInstanz_ID, gone[0]));
  }
  for (const auto& flow_instance : FFlowInstances) {
    TFlowInstance& fi = *flow_instance;
    fi.NumberPoints();
    const Variant instance_id(fi.GetInstanceId());
    TChildRows points{TKuvoDBTables::zdbtFIPoints,
                      {{fid::xFlInstPt_xPl_ID, plan_id}, {fid::xFlInstPt_xInstanz_ID, instance_id}},
                      {fid::xFlInstPt_xNr},
                      static_cast<size_t>(fi.GetPointCount()),
                      [&fi](size_t i) { return std::vector<Variant>{Variant(fi.GetPoint(static_cast<int>(i))->iNumber)}; },
                      [&fi](IDataSet& row, size_t i) {
                        const TFIPoint& point = *fi.GetPoint(static_cast<int>(i));
                        row.SetAsInteger(fid::xFlInstPt_xNr, point.iNumber);
                        row.SetAsInteger(fid::xFlInstPt_xX, point.x);
                        row.SetAsInteger(fid::xFlInstPt_xY, point.y);
                        row.SetAsInteger(fid::xFlInstPt_xPInst_ID,
                                         point.ProcessInstance != nullptr ? point.ProcessInstance->GetInstanceId() : 0);
                        row.SetAsInteger(fid::xFlInstPt_xPtTyp, static_cast<int32_t>(point.PointType));
                      }};
    SaveRows(points, store);
    auto number = [](const TFIPoint* point) { return point != nullptr ? point->iNumber : -1; };
    TChildRows stretches{TKuvoDBTables::zdbtFIStretches,
                         {{fid::xFlInstSt_xPl_ID, plan_id}, {fid::xFlInstSt_xInstanz_ID, instance_id}},
                         {fid::xFlInstSt_xOriginPt, fid::xFlInstSt_xTargetPt},
                         static_cast<size_t>(fi.GetStretchCount()),
                         [&fi, number](size_t i) {
                           const TFIStretch& s = *fi.GetStretch(static_cast<int>(i));
                           return std::vector<Variant>{Variant(number(s.StartPoint)), Variant(number(s.EndPoint))};
                         },
                         [&fi, number](IDataSet& row, size_t i) {
                           const TFIStretch& s = *fi.GetStretch(static_cast<int>(i));
                           row.SetAsInteger(fid::xFlInstSt_xOriginPt, number(s.StartPoint));
                           row.SetAsInteger(fid::xFlInstSt_xTargetPt, number(s.EndPoint));
                         }};
    SaveRows(stretches, store);
  }

  TChildRows comments{TKuvoDBTables::zdbtPlanComments, {{fid::xPlCmnt_xPl_ID, plan_id}}, {fid::xPlCmnt_xInstanz_ID},
                      FComments.size(), nullptr, nullptr};
  comments.key_of = [this](size_t i) { return std::vector<Variant>{Variant(FComments[i]->GetInstanceId())}; };
  comments.write = [this](IDataSet& row, size_t i) {
    row.SetAsInteger(fid::xPlCmnt_xInstanz_ID, FComments[i]->GetInstanceId());
    FComments[i]->WriteColumns(row);
  };
  SaveRows(comments, store);

  TChildRows history{TKuvoDBTables::zdbtP2PHistory, {{fid::xP2PHistory_xPl_ID, plan_id}}, {fid::xP2PHistory_xGUID},
                     static_cast<size_t>(FHistory->GetCount()), nullptr, nullptr};
  history.key_of = [this](size_t i) {
    return std::vector<Variant>{Variant(GuidToStr(FHistory->GetEntry(static_cast<int>(i)).GetProcessGuid()))};
  };
  history.write = [this](IDataSet& row, size_t i) { FHistory->GetEntry(static_cast<int>(i)).WriteColumns(row); };
  SaveRows(history, store);
}

bool TPlan2::DeleteFromDB(TDatabaseInfoBase& store) {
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
