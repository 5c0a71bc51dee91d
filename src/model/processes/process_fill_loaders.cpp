#include "model/processes/process_fill_loaders.h"

#include <memory>
#include <utility>
#include <vector>

#include "model/cache/cache_fill.h"
#include "model/cache/obj_cache.h"
#include "model/core/object_type.h"
#include "model/flows/flow_base.h"
#include "model/flows/manual_allocation.h"
#include "model/flows/quantity.h"
#include "model/params/evaluation_context.h"
#include "model/params/object_parameter.h"
#include "model/processes/exchange.h"
#include "model/processes/extended_allocation.h"
#include "model/processes/flow_lcc.h"
#include "model/processes/process.h"
#include "model/processes/process_cost_rows.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

constexpr int32_t kFlowTypeCode = Ord(TObjectType::Flow) * kTypeIdFactor;
constexpr int32_t kQuantityTypeCode = Ord(TObjectType::Quantity) * kTypeIdFactor;
// Dynamic flow specifications and quotes are stored from this version on.
constexpr int32_t kFirstVersionWithDynamicFlows = 4100;

TFlowBase* FlowById(IObjectCache& cache, int32_t id) {
  return dynamic_cast<TFlowBase*>(cache.GetObjectById(id, kFlowTypeCode));
}

// ---- cost objects of flows

template <class TCostClass>
void LoadCosts(const TFillContext& context, TKuvoDBTables table, int32_t flow_field) {
  ForEachTableRow(context.Database, table, nullptr, 0, [&](IDataSet& row) {
    TFlowBase* flow = FlowById(context.Cache, row.GetAsInteger(flow_field));
    if (flow == nullptr) return;
    auto cost = std::make_unique<TCostClass>();
    cost->ReadFromDataSet(row);
    // An empty flow cost leaves the flow without cost object; the other
    // kinds are kept as they are.
    if (cost->IsEmpty() && std::is_same_v<TCostClass, TFlowCost>)
      flow->SetCost(nullptr);
    else
      flow->SetCost(std::move(cost));
  });
}

void LoadFlowCosts(const TFillContext& context) {
  // A flow with rows in several tables keeps the last one read.
  LoadCosts<TFlowCost>(context, TKuvoDBTables::zdbtFlowCost, fid::xFlowCost_xF_ID);
  LoadCosts<TMachCost>(context, TKuvoDBTables::zdbtMachCost, fid::xMachCost_xF_ID);
  LoadCosts<TPersCost>(context, TKuvoDBTables::zdbtPersCost, fid::xPersCost_xF_ID);
}

// ---- process details

void LoadProcessParameters(const TFillContext& context) {
  static const TParameterFieldIds kFields{fid::xParam_xName,    fid::xParam_xGleichung, fid::xParam_xWert,
                                          fid::xParam_xMinimum, fid::xParam_xMaximum,   fid::xParam_xKommentar,
                                          fid::xParam_xStreubreite, fid::xParam_xNameHistory};
  TFillRowOwner<TProcess> owner(context.Cache, TObjectType::Process);
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtProcessParameters, nullptr, fid::xParam_xP_ID,
                  [&](IDataSet& row) {
                    TProcess* process = owner.Get(row.GetAsInteger(fid::xParam_xP_ID));
                    if (process == nullptr) return;
                    const TEvaluationContextGuard evaluation(process);
                    if (TObjectParameter* parameter = process->FindParameter(row.GetAsString(fid::xParam_xName)))
                      parameter->LoadFromRecord(kFields, row, false);
                    else
                      process->AddParameter(TObjectParameter::CreateFromRecord(kFields, row, false));
                  });
}

void LoadExchanges(const TFillContext& context, bool is_input) {
  const TKuvoDBTables table = is_input ? TKuvoDBTables::zdbtInputs : TKuvoDBTables::zdbtOutputs;
  const int32_t owner_field = is_input ? fid::xInputs_xP_ID : fid::xOutputs_xP_ID;
  TFillRowOwner<TProcess> owner(context.Cache, TObjectType::Process);
  ForEachTableRow(context.Database, table, nullptr, owner_field, [&](IDataSet& row) {
    TProcess* process = owner.Get(row.GetAsInteger(owner_field));
    if (process == nullptr) return;
    if (std::unique_ptr<TInOutput> exchange = TInOutput::FromRow(row, is_input, process))
      (is_input ? process->GetInputs() : process->GetOutputs()).Add(exchange.release());
  });
}

void LoadExchangeComments(const TFillContext& context) {
  TFillRowOwner<TProcess> owner(context.Cache, TObjectType::Process);
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtIOComments, nullptr, fid::xIOComment_xP_ID,
                  [&](IDataSet& row) {
                    TProcess* process = owner.Get(row.GetAsInteger(fid::xIOComment_xP_ID));
                    if (process == nullptr) return;
                    // Stored inverted: 0 marks an input.
                    TIOList& list = row.GetAsInteger(fid::xIOComment_xIstInput) == 0 ? process->GetInputs()
                                                                                     : process->GetOutputs();
                    const int index = list.IndexOfFlowID(row.GetAsInteger(fid::xIOComment_xF_ID), TIOType::iotPlain);
                    if (index >= 0) list[index]->SetComment(row.GetAsString(fid::xIOComment_xKommentar));
                  });
}

// Rows of a process's child table whose entry the process takes as it is.
template <class F>
void LoadProcessRows(const TFillContext& context, TKuvoDBTables table, int32_t owner_field, F&& take) {
  TFillRowOwner<TProcess> owner(context.Cache, TObjectType::Process);
  ForEachTableRow(context.Database, table, nullptr, owner_field, [&](IDataSet& row) {
    if (TProcess* process = owner.Get(row.GetAsInteger(owner_field))) take(*process, row);
  });
}

void LoadProcessDetails(const TFillContext& context) {
  LoadProcessParameters(context);
  LoadExchanges(context, true);
  context.SetStage(3599);
  LoadExchanges(context, false);
  context.SetStage(3399);
  LoadExchangeComments(context);
  context.SetStage(3199);
  LoadProcessRows(context, TKuvoDBTables::zdbtProcessLCWT, fid::xProcLCWT_xP_ID, [](TProcess& process, IDataSet& row) {
    process.AddLCWT(TLCWT::FromRow(row, &process));
  });
  LoadProcessRows(context, TKuvoDBTables::zdbtProcessMC, fid::xProcMC_xP_ID, [](TProcess& process, IDataSet& row) {
    if (row.GetAsInteger(fid::xProcMC_xF_ID) > 0)
      process.GetMachCosts().push_back(TProcMachCost::CreateFromDataSet(row, &process));
  });
  LoadProcessRows(context, TKuvoDBTables::zdbtProcessPC, fid::xProcPC_xP_ID, [](TProcess& process, IDataSet& row) {
    if (row.GetAsInteger(fid::xProcPC_xF_ID) > 0)
      process.GetPersCosts().push_back(TProcPersCost::CreateFromDataSet(row, &process));
  });
  if (context.Database.GetVersion() >= kFirstVersionWithDynamicFlows) {
    LoadProcessRows(context, TKuvoDBTables::zdbtDFSpecs, fid::xDFspec_xP_ID, [](TProcess& process, IDataSet& row) {
      const TEvaluationContextGuard evaluation(&process);
      if (std::unique_ptr<TDFSpec> spec = TDFSpec::FromRow(row, &process)) process.AddDFSpec(std::move(spec));
    });
    LoadProcessRows(context, TKuvoDBTables::zdbtUtilquotes, fid::xUtilQuote_xP_ID,
                    [](TProcess& process, IDataSet& row) {
                      const TEvaluationContextGuard evaluation(&process);
                      if (std::unique_ptr<TUtilquote> quote = TUtilquote::FromRow(row, &process))
                        process.AddUtilQuote(std::move(quote));
                    });
  }
  // A life-cycle working-time factor bound to a parameter takes its value.
  if (const TKuvoObjectList* processes = context.Cache.GetObjectList(Ord(TObjectType::Process) * kTypeIdFactor))
    for (int i = 0; i < processes->Count(); ++i)
      if (auto* process = dynamic_cast<TProcess*>(processes->GetItem(i)); process != nullptr)
        if (const TObjectParameter* alias = process->GetLCWEAlias()) process->SetLCWEFactor(alias->GetValue());
}

// ---- allocations

void LoadAllocations(const TFillContext& context) {
  TObjCache& cache = context.Cache;
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtManAlloc, nullptr, 0, [&](IDataSet& row) {
    auto manual = std::make_unique<TManualAllocation>();
    manual->ReadFromDataSet(row);
    cache.InsertObject(std::move(manual));
  });
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtMAValues, nullptr, 0, [&](IDataSet& row) {
    auto* manual =
        dynamic_cast<TManualAllocation*>(cache.GetObjectById(row.GetAsInteger(fid::xA_KeyVal_xID), kManualAllocationTypeId));
    TFlowBase* flow = FlowById(cache, row.GetAsInteger(fid::xA_KeyVal_xF_ID));
    if (manual != nullptr && flow != nullptr)
      manual->AddFactor(std::make_unique<TFlowWeight>(flow, row.GetAsFloat(fid::xA_KeyVal_xBFaktor)));
  });
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtExtAlloc, nullptr, 0, [&](IDataSet& row) {
    auto extended = std::make_unique<TExtendedAllocation>();
    extended->ReadFromDataSet(row);
    cache.InsertObject(std::move(extended));
  });
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtEAValues, nullptr, 0, [&](IDataSet& row) {
    auto* extended = dynamic_cast<TExtendedAllocation*>(
        cache.GetObjectById(row.GetAsInteger(fid::xA_ExtVal_xID), kExtendedAllocationTypeId));
    TFlowBase* flow = FlowById(cache, row.GetAsInteger(fid::xA_ExtVal_xF_ID));
    const int32_t key_id = row.GetAsInteger(fid::xA_ExtVal_xAlloc);
    TAllocationKey* key =
        row.GetAsBoolean(fid::xA_ExtVal_xIstGroesse)
            ? static_cast<TAllocationKey*>(dynamic_cast<TQuantity*>(cache.GetObjectById(key_id, kQuantityTypeCode)))
            : dynamic_cast<TManualAllocation*>(cache.GetObjectById(key_id, kManualAllocationTypeId));
    if (extended == nullptr || flow == nullptr || key == nullptr) return;
    extended->AddFlowAlloc(
        std::make_unique<TFlowAlloc>(flow, row.GetAsInteger(fid::xA_ExtVal_xIstInput) == 0, key));
  });
  // Each manual allocation goes into the extended allocation it belongs to;
  // one whose extended allocation is gone is deleted from the database (the
  // cache frees it with the lists).
  std::vector<TManualAllocation*> manuals;
  if (const TKuvoObjectList* list = cache.GetObjectList(kManualAllocationTypeId))
    for (int i = 0; i < list->Count(); ++i)
      if (auto* manual = dynamic_cast<TManualAllocation*>(list->GetItem(i))) manuals.push_back(manual);
  for (TManualAllocation* manual : manuals) {
    if (manual->IsHeldByList()) continue;
    auto* extended = dynamic_cast<TExtendedAllocation*>(
        cache.GetObjectById(manual->GetExtAllocID(), kExtendedAllocationTypeId));
    if (extended != nullptr)
      extended->AddManualAllocation(std::unique_ptr<TManualAllocation>(manual));
    else
      manual->DeleteFromDB(context.Database);
  }
  std::vector<TKuvoObject*> extended_list;
  if (const TKuvoObjectList* list = cache.GetObjectList(kExtendedAllocationTypeId))
    for (int i = 0; i < list->Count(); ++i) extended_list.push_back(list->GetItem(i));
  for (TKuvoObject* extended : extended_list) cache.AddExtendedAllocation(extended, true);
}

}  // namespace

void RegisterProcessFillLoaders() {
  RegisterFillLoader(TFillLoader::FlowCosts, LoadFlowCosts);
  RegisterFillLoader(TFillLoader::ProcessDetails, LoadProcessDetails);
  RegisterFillLoader(TFillLoader::Allocations, LoadAllocations);
}

}  // namespace kuvo
