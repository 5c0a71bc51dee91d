// Manual allocations: factors, the allocation walks, the three stored forms,
// the comparison and the saver of the factor rows.
#include "model/flows/manual_allocation.h"

#include <array>
#include <cmath>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow_base.h"
#include "model/params/formula_objects.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

const TResStringRec SManualAllocationCaption = {"Manual allocation"};

namespace {

constexpr std::string_view kNameKey = "name";
constexpr std::string_view kUuidKey = "uuid";
constexpr std::string_view kValuesKey = "values";
constexpr std::string_view kFlowRefKey = "flow-ref";
constexpr std::string_view kValueKey = "value";

// Referenced flows are needed as strongly as the conversions need theirs.
constexpr uint8_t kRequiredStateFlow = kRequiredStateFolder;

// xA_Key stores neither flags, version, object state, object class, QA
// status nor group: field id 0 is the placeholder that reads and writes nothing.
constexpr std::array<int32_t, kCommonFieldCount> kManualAllocationFieldIds = {
    fid::xA_Key_xID, fid::xA_Key_xTyp, fid::xA_Key_xBenutzer_ID, fid::xA_Key_xDatum_Zeit,
    fid::xA_Key_xName, fid::xA_Key_xGUID, 0, 0, 0, 0, 0, 0,
};

// One row of xA_KeyVal: the flow id (the key beside the owner) and the factor.
struct TManualAllocEntry {
  int32_t FlowId = 0;
  double Factor = 0;
};

class TSaveManualAllocationFactors final : public TBaseSaveAllocationKey<TManualAllocEntry, TManualAllocation> {
 public:
  using TBaseSaveAllocationKey::TBaseSaveAllocationKey;

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TManualAllocEntry& entry) override {
    return CreateEqualsConstraint2(fid::xA_KeyVal_xID, FWhoSaves.GetId(), fid::xA_KeyVal_xF_ID, entry.FlowId);
  }
  IDataSetPtr OpenOwnerRows() override { return OpenRowsOfOwner(fid::xA_KeyVal_xID, Variant(FWhoSaves.GetId())); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtMAValues; }
  TEntryComparer MyComparer() const override {
    return [](const TManualAllocEntry& a, const TManualAllocEntry& b) { return a.FlowId == b.FlowId ? 0 : 1; };
  }
  void CollectEntries() override {
    for (int32_t i = 0; i < FWhoSaves.GetFactorCount(); ++i) {
      const TFlowWeight* factor = FWhoSaves.GetFactor(i);
      if (factor->HasNoFlow()) continue;
      ClassifyEntry({factor->GetFlow()->GetId(), factor->GetValue()});
    }
  }
  TManualAllocEntry ReadRowKey(IDataSet& data_set) override {
    return {data_set.GetAsInteger(fid::xA_KeyVal_xF_ID), 0};
  }
  void WriteEntry(IDataSet& data_set, const TManualAllocEntry& entry) override {
    data_set.SetAsInteger(fid::xA_KeyVal_xID, FWhoSaves.GetId());
    data_set.SetAsInteger(fid::xA_KeyVal_xF_ID, entry.FlowId);
    data_set.SetAsFloat(fid::xA_KeyVal_xBFaktor, entry.Factor);
  }
  std::string DescribeEntryLines(const TManualAllocEntry& entry) const override {
    return "FlowId: " + IntToText(entry.FlowId) + "\n\r" + "Value: " + FloatToFixed(entry.Factor, 6) + "\n\r";
  }
};

// The first flow entry whose effective flow satisfies `matches`; nil when none.
template <class F>
const TPIFlow* FindEntry(const TPIFlowList& entries, F&& matches) {
  for (const auto& entry : entries)
    if (entry != nullptr && entry->GetEffectiveFlow() != nullptr && matches(entry->GetEffectiveFlow()))
      return entry.get();
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------- TFlowWeight

std::unique_ptr<TFlowWeight> TFlowWeight::Clone() const { return std::make_unique<TFlowWeight>(FFlow, FValue); }

void TFlowWeight::Assign(const TFlowWeight& other) {
  FFlow = other.FFlow;
  FValue = other.FValue;
}

void TFlowWeight::RelinkFlow(const TReferenceResolver& resolver, TKuvoObject* requester) {
  if (FFlow == nullptr) return;
  IChangeTrackedObj* found = resolver(requester, FFlow->GetGuid());
  if (found == nullptr || found->GetState() == TObjectState::os_Deleted) {
    FFlow = nullptr;
    return;
  }
  auto* flow = dynamic_cast<TFlowBase*>(found);
  if (flow == nullptr) throw EInvalidCast("Invalid class typecast");
  FFlow = flow;
}

void TFlowWeight::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRequiredStateFlow, TObjectType::Flow);
}

bool TFlowWeight::SameAs(const TFlowWeight& other) const {
  const TGUID own = FFlow != nullptr ? FFlow->GetGuid() : TGUID{};
  const TGUID theirs = other.FFlow != nullptr ? other.FFlow->GetGuid() : TGUID{};
  return own == theirs && FValue == other.FValue;  // NaN compares unequal
}

// ---------------------------------------------------------------- TManualAllocation

TManualAllocation::TManualAllocation() { SetTypeId(kManualAllocationTypeId); }

TManualAllocation::~TManualAllocation() = default;

std::span<const int32_t> TManualAllocation::GetFieldIds() const { return kManualAllocationFieldIds; }

std::string TManualAllocation::GetKindCaption() const { return LoadResText(SManualAllocationCaption); }

// ---- Factors ----

TFlowWeight* TManualAllocation::GetFactor(int32_t index) const {
  if (index < 0 || index >= GetFactorCount()) return nullptr;
  return FFactors[static_cast<size_t>(index)].get();
}

int32_t TManualAllocation::AddFactor(std::unique_ptr<TFlowWeight> factor) {
  FFactors.push_back(std::move(factor));
  return GetFactorCount() - 1;
}

void TManualAllocation::DeleteFactor(int32_t index) {
  if (index < 0 || index >= GetFactorCount()) return;
  FFactors.erase(FFactors.begin() + index);
}

bool TManualAllocation::SameContent(const TManualAllocation& other) const {
  if (GetName() != other.GetName() || GetFactorCount() != other.GetFactorCount()) return false;
  for (size_t i = 0; i < FFactors.size(); ++i)
    if (!FFactors[i]->SameAs(*other.FFactors[i])) return false;
  return true;
}

const TFlowWeight* TManualAllocation::FactorByFlowId(int32_t flow_id) const {
  for (const auto& factor : FFactors)
    if (factor->GetFlow() != nullptr && factor->GetFlow()->GetId() == flow_id) return factor.get();
  return nullptr;
}

const TFlowWeight* TManualAllocation::FactorByFlowGuid(const TGUID& guid) const {
  for (const auto& factor : FFactors)
    if (factor->GetFlow() != nullptr && factor->GetFlow()->GetGuid() == guid) return factor.get();
  return nullptr;
}

void TManualAllocation::RelinkFlows(const TReferenceResolver& resolver, TKuvoObject* requester) {
  for (int32_t i = GetFactorCount() - 1; i >= 0; --i) {
    TFlowWeight& factor = *FFactors[static_cast<size_t>(i)];
    factor.RelinkFlow(resolver, requester);
    if (factor.HasNoFlow()) DeleteFactor(i);
  }
}

// ---- Allocation key ----

double TManualAllocation::GetAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                              bool only_valuable) {
  double sum = 0;
  for (size_t i = 0; i < exchanges.GetExchangeCount(); ++i) {
    if (!IsAllocationExchange(exchanges.GetExchangeIOType(i), false, only_valuable)) continue;
    const TKuvoObject* flow = exchanges.GetExchangeFlow(i);
    if (flow == nullptr) continue;
    const int32_t flow_id = flow->GetId();
    const TPIFlow* entry =
        FindEntry(entries, [&](const TFlowBase* effective) { return effective->GetId() == flow_id; });
    const TFlowWeight* factor = FactorByFlowId(flow_id);
    if (entry != nullptr && factor != nullptr) sum += entry->GetValue() * factor->GetValue();
  }
  return sum;
}

double TManualAllocation::GetFlowAllocationFactor(const TKuvoObject* flow, const TKuvoObject* /*exchange_flow*/,
                                                  const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                                  int32_t /*direction*/, bool only_valuable) {
  if (flow == nullptr) return 0;
  double sum = 0;
  for (size_t i = 0; i < exchanges.GetExchangeCount(); ++i) {
    if (!IsAllocationExchange(exchanges.GetExchangeIOType(i), false, only_valuable)) continue;
    const TKuvoObject* exchange_flow = exchanges.GetExchangeFlow(i);
    if (exchange_flow == nullptr || exchange_flow->GetGuid() != flow->GetGuid()) continue;
    const TPIFlow* entry =
        FindEntry(entries, [&](const TFlowBase* effective) { return effective == exchange_flow; });
    const TFlowWeight* factor = FactorByFlowGuid(exchange_flow->GetGuid());
    if (entry != nullptr && factor != nullptr) sum += factor->GetValue();
  }
  return sum;
}

double TManualAllocation::GetCostAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                                  bool only_valuable) {
  return GetAllocationFactor(entries, exchanges, only_valuable);
}

double TManualAllocation::GetLCWEAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                                  bool only_valuable) {
  return GetAllocationFactor(entries, exchanges, only_valuable);
}

// ---- Rows ----

void TManualAllocation::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TAllocationKey::ReadFromDataSet(dataset);
    FExtAllocID = dataset.GetAsInteger(fid::xA_Key_xAEXT_ID);
  });
  SetTypeId(kManualAllocationTypeId);
}

void TManualAllocation::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TAllocationKey::WriteToDataSet(dataset);  // EInvalidID for a negative id
    dataset.Edit();
    dataset.SetAsInteger(fid::xA_Key_xAEXT_ID, FExtAllocID);
    dataset.Post();
  });
}

// ---- JSON ----

void TManualAllocation::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  adapter.SetString(kNameKey, GetName());
  adapter.SetGuid(kUuidKey, GetGuid());
  TJSONArraySOAdapter* values = adapter.AddArray(kValuesKey);
  for (const auto& factor : FFactors) {
    TJSONObjectSOAdapter* item = values->AddObject();
    item->SetGuid(kFlowRefKey, factor->GetFlow() != nullptr ? factor->GetFlow()->GetGuid() : TGUID{});
    item->SetDouble(kValueKey, factor->GetValue());
  }
}

// ---- Model text stream ----

void TManualAllocation::WriteToStream(TKuvoFileStream& stream) {
  TAllocationKey::WriteToStream(stream);
  if (IsStub()) return;
  std::vector<const TFlowWeight*> linked;
  for (const auto& factor : FFactors)
    if (!factor->HasNoFlow()) linked.push_back(factor.get());
  stream.WriteLine(IntToText(FExtAllocID) + "," + IntToText(static_cast<int64_t>(linked.size())));
  for (const TFlowWeight* factor : linked)
    stream.WriteLine(IntToText(factor->GetFlow()->GetId()) + "," + QuoteField(FloatToText(factor->GetValue())));
}

void TManualAllocation::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TAllocationKey::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  FFactors.clear();
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  FExtAllocID = GetNextIntField(line, pos);
  const int32_t count = stream.ReadCountField(line, pos, "allocation factor");
  IObjectCache* cache = GetObjectCache();
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    pos = 0;
    const int32_t flow_id = GetNextIntField(line, pos);
    const double value = GetNextFloatField(line, pos);
    auto* flow = cache != nullptr ? dynamic_cast<TFlowBase*>(cache->GetObjectById(flow_id, kFlowTypeCode)) : nullptr;
    if (flow == nullptr) {
      // The factor cannot stand without its flow; say what was lost.
      AppendToMessageLog("Manual allocation \"" + GetName() + "\" (ID " + IntToText(FId) +
                         "): the factor of the flow with ID " + IntToText(flow_id) +
                         " was removed, the flow does not exist.");
      continue;
    }
    AddFactor(std::make_unique<TFlowWeight>(flow, value));
  }
}

// ---- Copy, clear, references ----

void TManualAllocation::Assign(const TKuvoObject* source) {
  if (source == this) return;
  TAllocationKey::Assign(source);
  if (IsStub()) return;
  if (PlanCopyInProgress()) FId = -1;
  const auto* other = dynamic_cast<const TManualAllocation*>(source);
  if (other == nullptr) return;
  FExtAllocID = other->FExtAllocID;
  for (const auto& factor : other->FFactors) AddFactor(factor->Clone());
}

void TManualAllocation::Clear() {
  TAllocationKey::Clear();
  while (!FFactors.empty()) FFactors.pop_back();
}

bool TManualAllocation::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (TAllocationKey::UsesObject(other, mode)) return true;
  return dynamic_cast<const TFlowBase*>(other) != nullptr && FactorByFlowGuid(other->GetGuid()) != nullptr;
}

void TManualAllocation::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TAllocationKey::ReplaceReference(old_object, new_object, mode);
  if (new_object == nullptr || new_object->IsStub()) return;
  auto* new_flow = dynamic_cast<TFlowBase*>(new_object);
  if (new_flow == nullptr || dynamic_cast<TFlowBase*>(old_object) == nullptr) return;
  const TGUID old_guid = old_object->GetGuid();
  for (int32_t i = 0; i < GetFactorCount(); ++i) {
    TFlowWeight& factor = *FFactors[static_cast<size_t>(i)];
    if (factor.GetFlow() == nullptr || factor.GetFlow()->GetGuid() != old_guid) continue;
    if (old_guid != new_flow->GetGuid() && UsesObject(new_flow, 0))
      DeleteFactor(i);
    else
      factor.SetFlow(new_flow);
    return;
  }
}

bool TManualAllocation::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                            bool with_references, bool skip_process_links) {
  const bool added = TAllocationKey::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (added && !IsStub())
    for (const auto& factor : FFactors)
      if (factor->GetFlow() != nullptr)
        factor->GetFlow()->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  return added;
}

void TManualAllocation::CollectRequiredReferences(TRequiredReferenceList& list) {
  for (auto it = FFactors.rbegin(); it != FFactors.rend(); ++it) (*it)->CollectRequiredReferences(list);
}

void TManualAllocation::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TAllocationKey::ResolveReferencesFromCache(resolver);
  RelinkFlows(resolver, this);
}

// ---- Database ----

void TManualAllocation::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TAllocationKey::SaveDetailsToDB(store);
  TSaveManualAllocationFactors saver(*this, store);
  saver.Execute();
}

bool TManualAllocation::DeleteFromDB(TDatabaseInfoBase& store) {
  bool deleted = false;
  RunInStoreTransaction(store, ClassName() + ".DeleteFromDB: ID=" + IntToText(GetId()), [&] {
    store.DeleteRows(TKuvoDBTables::zdbtMAValues, CreateEqualsConstraint(fid::xA_KeyVal_xID, GetId()));
    deleted = TAllocationKey::DeleteFromDB(store);
  });
  return deleted;
}

// ---- Comparison ----

void TManualAllocation::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  const auto* edited = dynamic_cast<const TManualAllocation*>(&other);
  if (edited == nullptr) return;
  const bool names_differ = !SameText(GetName(), edited->GetName());
  const auto find_in = [](const TManualAllocation& allocation, const TFlowBase* flow) -> const TFlowWeight* {
    for (const auto& factor : allocation.FFactors)
      if (factor->GetFlow() != nullptr && IsSameRootObject(factor->GetFlow(), flow)) return factor.get();
    return nullptr;
  };
  bool factors_differ = false;
  for (const auto& own : FFactors) {
    const TFlowWeight* counterpart = find_in(*edited, own->GetFlow());
    if (counterpart == nullptr || CompareValues(own->GetValue(), counterpart->GetValue()) != 0) {
      factors_differ = true;
      break;
    }
  }
  if (!factors_differ)
    for (const auto& theirs : edited->FFactors)
      if (find_in(*this, theirs->GetFlow()) == nullptr) {
        factors_differ = true;
        break;
      }
  if (factors_differ)
    report.FCompletelyChanged = true;
  else if (names_differ)
    report.FDataChanged = true;
  if (factors_differ || names_differ) {
    report.GetDetails().AddChangedDetail(StripHotkeyText(LoadResText(SManualAllocationCaption)));
    report.FChangedObject = const_cast<TManualAllocation*>(this);
  }
}

// ---------------------------------------------------------------- TManualAllocationList

TManualAllocation* TManualAllocationList::Get(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FItems[static_cast<size_t>(index)].get();
}

int32_t TManualAllocationList::Add(std::unique_ptr<TManualAllocation> allocation) {
  allocation->FHeldByList = true;
  FItems.push_back(std::move(allocation));
  return Count() - 1;
}

int32_t TManualAllocationList::IndexOf(const TKuvoObject* allocation) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == allocation) return static_cast<int32_t>(i);
  return -1;
}

void TManualAllocationList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  FItems.erase(FItems.begin() + index);
}

void TManualAllocationList::Clear() {
  while (!FItems.empty()) FItems.pop_back();
}

void TManualAllocationList::CollectRequiredReferences(TRequiredReferenceList& list) const {
  for (const auto& allocation : FItems) allocation->CollectRequiredReferences(list);
}

bool TManualAllocationList::SameContent(const TManualAllocationList& other) const {
  if (Count() != other.Count()) return false;
  for (size_t i = 0; i < FItems.size(); ++i)
    if (!FItems[i]->SameContent(*other.FItems[i])) return false;
  return true;
}

void TManualAllocationList::RelinkFlows(const TReferenceResolver& resolver, TKuvoObject* requester) const {
  for (const auto& allocation : FItems) allocation->RelinkFlows(resolver, requester);
}

}  // namespace kuvo
