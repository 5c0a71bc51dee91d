#include "model/processes/process_fill_loaders.h"

#include <memory>
#include <optional>
#include <string>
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

// Where the rows of a process's detail tables come from: every row of each
// table, each given to the cache's process of its owner id (the fill), or
// the rows of one process (ReadProcessDetails).
class TProcessRowSource {
 public:
  TProcessRowSource(TDatabaseInfoBase& database, IObjectCache& cache)
      : Database(database), owner_(std::in_place, cache, TObjectType::Process) {}
  TProcessRowSource(TDatabaseInfoBase& database, TProcess& process) : Database(database), process_(&process) {}

  // The rows of `table` whose owner column is `owner_field`, `take(process,
  // row)` for each row whose process is there, in owner order for the fill.
  template <class F>
  void ForEachRow(TKuvoDBTables table, int32_t owner_field, F&& take) {
    IDataFieldConstraintPtr rows =
        process_ != nullptr ? CreateEqualsConstraint(owner_field, process_->GetId()) : nullptr;
    ForEachTableRow(Database, table, std::move(rows), process_ != nullptr ? 0 : owner_field, [&](IDataSet& row) {
      TProcess* process = process_ != nullptr ? process_ : owner_->Get(row.GetAsInteger(owner_field));
      if (process != nullptr) take(*process, row);
    });
  }

  TDatabaseInfoBase& Database;

 private:
  std::optional<TFillRowOwner<TProcess>> owner_;
  TProcess* process_ = nullptr;
};

void LoadProcessParameters(TProcessRowSource& source) {
  static const TParameterFieldIds kFields{fid::xParam_xName,    fid::xParam_xGleichung, fid::xParam_xWert,
                                          fid::xParam_xMinimum, fid::xParam_xMaximum,   fid::xParam_xKommentar,
                                          fid::xParam_xStreubreite, fid::xParam_xNameHistory};
  source.ForEachRow(TKuvoDBTables::zdbtProcessParameters, fid::xParam_xP_ID, [&](TProcess& process, IDataSet& row) {
    const TEvaluationContextGuard evaluation(&process);
    if (TObjectParameter* parameter = process.FindParameter(row.GetAsString(fid::xParam_xName)))
      parameter->LoadFromRecord(kFields, row, false);
    else
      process.AddParameter(TObjectParameter::CreateFromRecord(kFields, row, false));
  });
}

void LoadExchanges(TProcessRowSource& source, bool is_input) {
  const TKuvoDBTables table = is_input ? TKuvoDBTables::zdbtInputs : TKuvoDBTables::zdbtOutputs;
  const int32_t owner_field = is_input ? fid::xInputs_xP_ID : fid::xOutputs_xP_ID;
  source.ForEachRow(table, owner_field, [&](TProcess& process, IDataSet& row) {
    if (std::unique_ptr<TInOutput> exchange = TInOutput::FromRow(row, is_input, &process))
      (is_input ? process.GetInputs() : process.GetOutputs()).Add(exchange.release());
  });
}

void LoadExchangeComments(TProcessRowSource& source) {
  source.ForEachRow(TKuvoDBTables::zdbtIOComments, fid::xIOComment_xP_ID, [](TProcess& process, IDataSet& row) {
    // Stored inverted: 0 marks an input.
    TIOList& list =
        row.GetAsInteger(fid::xIOComment_xIstInput) == 0 ? process.GetInputs() : process.GetOutputs();
    const int index = list.IndexOfFlowID(row.GetAsInteger(fid::xIOComment_xF_ID), TIOType::iotPlain);
    if (index >= 0) list[index]->SetComment(row.GetAsString(fid::xIOComment_xKommentar));
  });
}

// Every row of the process detail tables, in the fill's order; `set_stage`
// reports progress between the tables.
template <class F>
void LoadProcessDetailRows(TProcessRowSource& source, F&& set_stage) {
  LoadProcessParameters(source);
  LoadExchanges(source, true);
  set_stage(3599);
  LoadExchanges(source, false);
  set_stage(3399);
  LoadExchangeComments(source);
  set_stage(3199);
  source.ForEachRow(TKuvoDBTables::zdbtProcessLCWT, fid::xProcLCWT_xP_ID, [](TProcess& process, IDataSet& row) {
    process.AddLCWT(TLCWT::FromRow(row, &process));
  });
  source.ForEachRow(TKuvoDBTables::zdbtProcessMC, fid::xProcMC_xP_ID, [](TProcess& process, IDataSet& row) {
    if (row.GetAsInteger(fid::xProcMC_xF_ID) > 0)
      process.GetMachCosts().push_back(TProcMachCost::CreateFromDataSet(row, &process));
  });
  source.ForEachRow(TKuvoDBTables::zdbtProcessPC, fid::xProcPC_xP_ID, [](TProcess& process, IDataSet& row) {
    if (row.GetAsInteger(fid::xProcPC_xF_ID) > 0)
      process.GetPersCosts().push_back(TProcPersCost::CreateFromDataSet(row, &process));
  });
  if (source.Database.GetVersion() >= kFirstVersionWithDynamicFlows) {
    source.ForEachRow(TKuvoDBTables::zdbtDFSpecs, fid::xDFspec_xP_ID, [](TProcess& process, IDataSet& row) {
      const TEvaluationContextGuard evaluation(&process);
      if (std::unique_ptr<TDFSpec> spec = TDFSpec::FromRow(row, &process)) process.AddDFSpec(std::move(spec));
    });
    source.ForEachRow(TKuvoDBTables::zdbtUtilquotes, fid::xUtilQuote_xP_ID, [](TProcess& process, IDataSet& row) {
      const TEvaluationContextGuard evaluation(&process);
      if (std::unique_ptr<TUtilquote> quote = TUtilquote::FromRow(row, &process))
        process.AddUtilQuote(std::move(quote));
    });
  }
}

// A life-cycle working-time factor bound to a parameter takes its value.
void TakeLCWEAliasValue(TProcess& process) {
  if (const TObjectParameter* alias = process.GetLCWEAlias()) process.SetLCWEFactor(alias->GetValue());
}

void LoadProcessDetails(const TFillContext& context) {
  TProcessRowSource source(context.Database, context.Cache);
  LoadProcessDetailRows(source, [&](int32_t stage) { context.SetStage(stage); });
  if (const TKuvoObjectList* processes = context.Cache.GetObjectList(Ord(TObjectType::Process) * kTypeIdFactor))
    for (int i = 0; i < processes->Count(); ++i)
      if (auto* process = dynamic_cast<TProcess*>(processes->GetItem(i)); process != nullptr)
        TakeLCWEAliasValue(*process);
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

void ReadProcessDetails(TProcess& process, TDatabaseInfoBase& store) {
  // What the rows hold is taken anew; exchanges, specifications and quotes
  // go before the parameters they may be bound to.
  const TObjectParameter* alias = process.GetLCWEAlias();
  const std::string alias_name = alias != nullptr ? alias->GetName() : std::string();
  process.GetIOs().Clear(true);
  while (process.GetLCWTCount() > 0) process.DeleteLCWT(process.GetLCWTCount() - 1);
  process.GetMachCosts().clear();
  process.GetPersCosts().clear();
  process.GetDFSpecList().reset();
  process.GetUtilQuoteList().reset();
  process.SetLCWEAlias(nullptr);
  process.GetParameters().ClearList(true);
  if (!alias_name.empty()) {
    // As the process's row reads it: the alias stands for 1 until its row.
    process.SetParameterValue(alias_name, 1.0);
    process.SetLCWEAlias(process.FindParameter(alias_name));
  }
  TProcessRowSource source(store, process);
  LoadProcessDetailRows(source, [](int32_t) {});
  TakeLCWEAliasValue(process);
}

void RegisterProcessFillLoaders() {
  RegisterFillLoader(TFillLoader::FlowCosts, LoadFlowCosts);
  RegisterFillLoader(TFillLoader::ProcessDetails, LoadProcessDetails);
  RegisterFillLoader(TFillLoader::Allocations, LoadAllocations);
}

}  // namespace kuvo
