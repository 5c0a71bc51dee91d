// Process cost rows: calculation, copies, references, the text line and the
// dataset row.
#include "model/processes/process_cost_rows.h"

#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow_base.h"
#include "model/params/formula_objects.h"
#include "model/params/object_parameter.h"
#include "model/params/utilisation_quote.h"
#include "model/processes/exchange.h"
#include "model/processes/flow_lcc.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

TFlowBase* CachedFlow(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr || id <= 0) return nullptr;
  return dynamic_cast<TFlowBase*>(cache->GetObjectById(id, kFlowTypeCode));
}

bool KnowsParameters(TKuvoRootObject* owner) {
  return dynamic_cast<IFormulaParameterOwner*>(owner) != nullptr ||
         dynamic_cast<IFormulaProcessInstance*>(owner) != nullptr;
}

// A flow id that names no flow leaves the row without flow; the message log
// says which row lost it (the process drops such rows when it re-links).
void LogUnknownFlow(const TProcCostBase& row, int32_t id, TKuvoRootObject* owner) {
  if (row.GetFlow() != nullptr || id <= 0) return;
  std::string who = "Cost row";
  if (auto* object = dynamic_cast<TKuvoObject*>(owner))
    who = object->GetClassCaption() + " \"" + object->GetName() + "\" (id " + IntToText(object->GetId()) + ")";
  AppendToMessageLog(who + ": the cost row's flow id " + IntToText(id) + " names no flow; the row has no flow.");
}

}  // namespace

// ---- The base ----

int32_t TProcCostBase::GetFlowId() const { return FFlow != nullptr ? FFlow->GetId() : -1; }

void TProcCostBase::ResolveReferences(const TReferenceResolver& resolver, IChangeTrackedObj* owner) {
  if (FFlow == nullptr) return;
  FFlow = dynamic_cast<TFlowBase*>(ResolveRecordObject(FFlow, owner, resolver));
}

void TProcCostBase::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRecordReferenceRequiredState, TObjectType::Flow);
}

void TProcCostBase::SetFlow(TFlowBase* flow) {
  FFlow = flow;
  if (flow == nullptr) return;
  if (flow->GetCost() == nullptr) {
    flow->SetCost(CreateCostOfKind(GetCostKind()));
    flow->UpdateCostConversion();
  }
  if (TCost* cost = FlowCost()) FTotal = cost->GetTotal() * GetEffectiveCycleTime();
}

void TProcCostBase::Assign(const TProcCostBase& other, TKuvoRootObject* owner) {
  if (&other == this) return;
  FFlow = other.FFlow;
  FTotal = other.FTotal;
  FCycleTime = other.FCycleTime;
  if (owner == nullptr)
    FParameter = other.FParameter;
  else if (other.FParameter != nullptr && KnowsParameters(owner))
    FParameter = FindOwnerParameter(owner, other.FParameter->GetName());
}

double TProcCostBase::GetEffectiveCycleTime() const {
  return FParameter != nullptr ? FCycleTime * FParameter->GetValue() : FCycleTime;
}

void TProcCostBase::SetCycleTime(double value) {
  const double divisor = FParameter != nullptr ? FParameter->GetValue() : 0.0;
  FCycleTime = divisor != 0 ? value / divisor : value;
  if (TCost* cost = FlowCost()) FTotal = cost->GetTotal() * GetEffectiveCycleTime();
}

double TProcCostBase::CalcTotal() {
  TCost* cost = FlowCost();
  FTotal = cost != nullptr ? cost->GetTotal() * GetEffectiveCycleTime() : 0.0;
  return FTotal;
}

TCost* TProcCostBase::FlowCost() const {
  return FFlow != nullptr ? dynamic_cast<TCost*>(FFlow->GetCost()) : nullptr;
}

std::string TProcCostBase::ToTextLine() {
  const std::string name = FParameter != nullptr ? FParameter->GetName() : std::string();
  return QuoteField(name) + "," + QuoteField(FloatToText(CalcTotal())) + "," + QuoteField(FloatToText(FCycleTime)) +
         "," + IntToText(GetFlowId());
}

void TProcCostBase::WriteToText(TKuvoFileStream& stream) { stream.WriteLine(ToTextLine()); }

void TProcCostBase::ReadFromText(std::string_view line, TKuvoRootObject* owner) {
  size_t pos = 0;
  FParameter = FindOwnerParameter(owner, GetNextField(line, pos));
  FTotal = GetNextFloatField(line, pos);
  FCycleTime = GetNextFloatField(line, pos);
  const int32_t flow_id = GetNextIntField(line, pos);
  FFlow = CachedFlow(flow_id);
  LogUnknownFlow(*this, flow_id, owner);
}

void TProcCostBase::ReadRow(IDataSet& row, TKuvoRootObject* owner, int32_t flow_field, int32_t alias_field,
                            int32_t cycle_field) {
  const int32_t flow_id = row.GetAsInteger(flow_field);
  FFlow = nullptr;
  if (TFlowBase* flow = CachedFlow(flow_id)) SetFlow(flow);
  LogUnknownFlow(*this, flow_id, owner);
  const std::string alias = row.GetAsString(alias_field);
  SetParameter(alias.empty() ? nullptr : FindOwnerParameter(owner, alias));
  SetCycleTime(row.GetAsFloat(cycle_field));
}

// ---- Machine rows ----

std::unique_ptr<TProcMachCost> TProcMachCost::CreateFromDataSet(IDataSet& row, TKuvoRootObject* owner) {
  auto cost_row = std::make_unique<TProcMachCost>();
  cost_row->ReadFromDataSet(row, owner);
  return cost_row;
}

void TProcMachCost::ReadFromDataSet(IDataSet& row, TKuvoRootObject* owner) {
  ReadRow(row, owner, fid::xProcMC_xF_ID, fid::xProcMC_xAlias, fid::xProcMC_xZyklus);
}

std::unique_ptr<TProcCostBase> TProcMachCost::Clone(TKuvoRootObject* owner) const {
  auto copy = std::make_unique<TProcMachCost>();
  copy->Assign(*this, owner);
  return copy;
}

double TProcMachCost::GetRate() const {
  const auto* cost = dynamic_cast<const TMachCost*>(FlowCost());
  return cost != nullptr ? cost->GetMachRate() : 0.0;
}

void TProcMachCost::SetRate(double value) {
  auto* cost = dynamic_cast<TMachCost*>(FlowCost());
  if (cost == nullptr) return;
  cost->SetMachRate(value);
  FTotal = cost->GetTotal() * GetEffectiveCycleTime();
}

int32_t TProcMachCost::GetCostKind() const { return kCostKindMachine; }

// ---- Personnel rows ----

std::unique_ptr<TProcPersCost> TProcPersCost::CreateFromDataSet(IDataSet& row, TKuvoRootObject* owner) {
  auto cost_row = std::make_unique<TProcPersCost>();
  cost_row->ReadFromDataSet(row, owner);
  return cost_row;
}

void TProcPersCost::ReadFromDataSet(IDataSet& row, TKuvoRootObject* owner) {
  ReadRow(row, owner, fid::xProcPC_xF_ID, fid::xProcPC_xAlias, fid::xProcPC_xZyklus);
}

std::unique_ptr<TProcCostBase> TProcPersCost::Clone(TKuvoRootObject* owner) const {
  auto copy = std::make_unique<TProcPersCost>();
  copy->Assign(*this, owner);
  return copy;
}

double TProcPersCost::GetRate() const {
  const auto* cost = dynamic_cast<const TPersCost*>(FlowCost());
  return cost != nullptr ? cost->GetDirectPersCost() : 0.0;
}

void TProcPersCost::SetRate(double value) {
  auto* cost = dynamic_cast<TPersCost*>(FlowCost());
  if (cost == nullptr) return;
  cost->SetDirectPersCost(value);
  FTotal = cost->GetTotal() * GetEffectiveCycleTime();
}

int32_t TProcPersCost::GetCostKind() const { return kCostKindPersonnel; }

}  // namespace kuvo
