// Extended allocations: the keys and their fallbacks, the special
// allocations, the three stored forms, copy and comparison, and the savers of
// the special-allocation rows and of the manual allocations dropped.
#include "model/processes/extended_allocation.h"

#include <array>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow_base.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

const TResStringRec SExtendedAllocationCaption = {"Extended allocation"};

namespace {

// Referenced keys and flows are needed as strongly as conversions need theirs.
constexpr uint8_t kRequiredStateKey = kRequiredStateFolder;

// xA_Ext keeps id, type and owner; its date and name columns are not used,
// and it has no GUID, flags, version, state, class, QA or group column.
constexpr std::array<int32_t, kCommonFieldCount> kExtendedAllocationFieldIds = {
    fid::xA_Ext_xID, fid::xA_Ext_xTyp, fid::xA_Ext_xBenutzer_ID, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

constexpr std::string_view kQuantityKeyKind = "quantity";
constexpr std::string_view kManualKind = "manual";

bool IsQuantity(const TKuvoObject* key) { return dynamic_cast<const TQuantity*>(key) != nullptr; }
int32_t KeyId(const TKuvoObject* key) { return key != nullptr ? key->GetId() : 0; }

// The resolver's answer for the object's GUID as a T; nil when there is no
// answer, it is deleted or it is no T.
template <class T>
T* Relinked(const TReferenceResolver& resolver, TKuvoObject* context, const TKuvoObject* object) {
  if (object == nullptr) return nullptr;
  IChangeTrackedObj* found = resolver(context, object->GetGuid());
  if (found == nullptr || found->GetState() == TObjectState::os_Deleted) return nullptr;
  return dynamic_cast<T*>(found);
}

// One row of xA_ExtVal; the key of a row is the flow with the input flag.
struct TSpecialIOAllocEntry {
  int32_t AllocationId = 0;
  int32_t FlowId = 0;
  bool IsQuantity = false;
  bool Input = false;
};

std::string BoolText(bool value) { return value ? "-1" : "0"; }

class TSaveSpecialIOAllocs final : public TBaseSaveAllocationKey<TSpecialIOAllocEntry, TExtendedAllocation> {
 public:
  using TBaseSaveAllocationKey::TBaseSaveAllocationKey;

 protected:
  // The row as it was read: owner, flow, allocation object, is-quantity flag
  // and input flag. The flag is compared in the store's own Boolean form
  // (true is 1), the form WriteEntry gave it, so a stale quantity row matches.
  IDataFieldConstraintPtr CreateRowConstraint(const TSpecialIOAllocEntry& entry) override {
    return CombineConstraintsAnd(
        CombineConstraintsAnd(
            CreateEqualsConstraint2(fid::xA_ExtVal_xID, FWhoSaves.GetId(), fid::xA_ExtVal_xF_ID, entry.FlowId),
            CreateEqualsConstraint2(fid::xA_ExtVal_xAlloc, entry.AllocationId, fid::xA_ExtVal_xIstGroesse,
                                    Variant(entry.IsQuantity))),
        CreateEqualsConstraint(fid::xA_ExtVal_xIstInput, entry.Input ? 0 : 1));
  }
  IDataSetPtr OpenOwnerRows() override { return OpenRowsOfOwner(fid::xA_ExtVal_xID, Variant(FWhoSaves.GetId())); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtEAValues; }
  TEntryComparer MyComparer() const override {
    return [](const TSpecialIOAllocEntry& a, const TSpecialIOAllocEntry& b) {
      return a.FlowId == b.FlowId && a.Input == b.Input ? 0 : 1;
    };
  }
  void CollectEntries() override {
    for (int32_t i = 0; i < FWhoSaves.GetFlowAllocCount(); ++i) {
      const TFlowAlloc* entry = FWhoSaves.GetFlowAlloc(i);
      if (entry->GetFlow() == nullptr || entry->GetAllocation() == nullptr) continue;
      ClassifyEntry({entry->GetAllocation()->GetId(), entry->GetFlow()->GetId(), IsQuantity(entry->GetAllocation()),
                     entry->GetInput()});
    }
  }
  TSpecialIOAllocEntry ReadRowKey(IDataSet& data_set) override {
    return {data_set.GetAsInteger(fid::xA_ExtVal_xAlloc), data_set.GetAsInteger(fid::xA_ExtVal_xF_ID),
            data_set.GetAsBoolean(fid::xA_ExtVal_xIstGroesse), data_set.GetAsInteger(fid::xA_ExtVal_xIstInput) == 0};
  }
  void WriteEntry(IDataSet& data_set, const TSpecialIOAllocEntry& entry) override {
    data_set.SetAsInteger(fid::xA_ExtVal_xID, FWhoSaves.GetId());
    data_set.SetAsInteger(fid::xA_ExtVal_xF_ID, entry.FlowId);
    data_set.SetAsInteger(fid::xA_ExtVal_xAlloc, entry.AllocationId);
    data_set.SetAsBoolean(fid::xA_ExtVal_xIstGroesse, entry.IsQuantity);
    data_set.SetAsInteger(fid::xA_ExtVal_xIstInput, entry.Input ? 0 : 1);  // stored inverted
  }
  std::string DescribeEntryLines(const TSpecialIOAllocEntry& entry) const override {
    return "ManualAllocID: " + IntToText(entry.AllocationId) + "\n\r" + "FlowOrQuantityID: " +
           IntToText(entry.FlowId) + "\n\r" + "isQuantity: " + BoolText(entry.IsQuantity) + "\n\r" +
           "isInput: " + BoolText(entry.Input) + "\n\r";
  }
};

// Deletes the manual allocations (their xA_Key rows and factor rows) that
// xA_Key records for the extended allocation but that it no longer owns.
class TDeleteOrphanManualAllocs final : public TBaseSaveAllocationKey<int32_t, TExtendedAllocation> {
 public:
  using TBaseSaveAllocationKey::TBaseSaveAllocationKey;

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const int32_t& id) override {
    return CreateEqualsConstraint(fid::xA_Key_xID, id);
  }
  IDataSetPtr OpenOwnerRows() override { return OpenRowsOfOwner(fid::xA_Key_xAEXT_ID, Variant(FWhoSaves.GetId())); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtManAlloc; }
  TEntryComparer MyComparer() const override {
    return [](const int32_t& a, const int32_t& b) { return a == b ? 0 : 1; };
  }
  void CollectEntries() override {
    const TManualAllocationList& list = FWhoSaves.GetManualAllocations();
    for (int32_t i = 0; i < list.Count(); ++i) ClassifyEntry(list.Get(i)->GetId());
  }
  int32_t ReadRowKey(IDataSet& data_set) override { return data_set.GetAsInteger(fid::xA_Key_xID); }
  void WriteEntry(IDataSet& data_set, const int32_t& id) override {}
  std::string DescribeEntryLines(const int32_t& id) const override {
    return "Orphan Manual Alloc ID: " + IntToText(id);
  }

  void DeleteRemovedRows() override {
    for (const int32_t id : FOrphans) {
      FDatastore.DeleteRows(TKuvoDBTables::zdbtMAValues, CreateEqualsConstraint(fid::xA_KeyVal_xID, id));
      FDatastore.DeleteRows(TKuvoDBTables::zdbtManAlloc, CreateEqualsConstraint(fid::xA_Key_xID, id));
    }
  }
  void UpdateExistingRows() override {}
  void InsertNewRows() override {}
};

}  // namespace

// ---------------------------------------------------------------- TFlowAlloc

std::unique_ptr<TFlowAlloc> TFlowAlloc::Clone() const {
  return std::make_unique<TFlowAlloc>(FFlow, FInput, FAllocation);
}

void TFlowAlloc::Assign(const TFlowAlloc& other) {
  FFlow = other.FFlow;
  FInput = other.FInput;
  FAllocation = other.FAllocation;
}

void TFlowAlloc::Relink(const TReferenceResolver& resolver, TKuvoObject* context) {
  FFlow = Relinked<TFlowBase>(resolver, context, FFlow);
  if (IsQuantity(FAllocation)) FAllocation = Relinked<TQuantity>(resolver, context, FAllocation);
}

void TFlowAlloc::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (IsQuantity(FAllocation)) list.Add(FAllocation->GetGuid(), kRequiredStateKey, TObjectType::Quantity);
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRequiredStateKey, TObjectType::Flow);
}

// ---------------------------------------------------------------- TExtendedAllocation

TExtendedAllocation::TExtendedAllocation() { SetTypeId(kExtendedAllocationTypeId); }

TExtendedAllocation::~TExtendedAllocation() = default;

std::span<const int32_t> TExtendedAllocation::GetFieldIds() const { return kExtendedAllocationFieldIds; }

std::string TExtendedAllocation::GetKindCaption() const { return LoadResText(SExtendedAllocationCaption); }

// ---- Special allocations ----

TFlowAlloc* TExtendedAllocation::GetFlowAlloc(int32_t index) const {
  if (index < 0 || index >= GetFlowAllocCount()) return nullptr;
  return FSpecialAllocations[static_cast<size_t>(index)].get();
}

int32_t TExtendedAllocation::AddFlowAlloc(std::unique_ptr<TFlowAlloc> entry) {
  FSpecialAllocations.push_back(std::move(entry));
  return GetFlowAllocCount() - 1;
}

void TExtendedAllocation::DeleteFlowAlloc(int32_t index) {
  if (index < 0 || index >= GetFlowAllocCount()) return;
  FSpecialAllocations.erase(FSpecialAllocations.begin() + index);
}

TFlowAlloc* TExtendedAllocation::FindFlowAlloc(const TKuvoObject* flow, bool input) const {
  if (flow == nullptr) return nullptr;
  for (const auto& entry : FSpecialAllocations)
    if (entry->GetFlow() != nullptr && entry->GetFlow()->GetGuid() == flow->GetGuid() && entry->GetInput() == input)
      return entry.get();
  return nullptr;
}

// ---- Manual allocations ----

int32_t TExtendedAllocation::AddManualAllocation(std::unique_ptr<TManualAllocation> allocation) {
  return FManualAllocations.Add(std::move(allocation));
}

void TExtendedAllocation::EnsureManualAllocationGuids() {
  for (int32_t i = 0; i < FManualAllocations.Count(); ++i)
    if (IsNullGuid(FManualAllocations.Get(i)->GetGuid())) FManualAllocations.Get(i)->NewGuid();
}

void TExtendedAllocation::EnsureManualAllocationIds() {
  bool unnumbered = false;
  for (int32_t i = 0; i < FManualAllocations.Count() && !unnumbered; ++i)
    unnumbered = FManualAllocations.Get(i)->GetId() <= 0;
  if (!unnumbered) return;
  if (auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache())) {
    cache->AddExtendedAllocation(this, true);
    return;
  }
  for (int32_t i = 0; i < FManualAllocations.Count(); ++i) {
    TManualAllocation* allocation = FManualAllocations.Get(i);
    if (allocation->GetId() > 0) continue;
    allocation->SetId(-1);
    allocation->AssignNewId();
  }
}

bool TExtendedAllocation::IsOwnKey(const TKuvoObject* object) const {
  if (object == nullptr) return false;
  if (object == FStandardAllocation || object == FCostAllocation || object == FLCWEAllocation) return true;
  for (const auto& entry : FSpecialAllocations)
    if (entry->GetAllocation() == object) return true;
  return false;
}

TAllocationKey* TExtendedAllocation::FindKey(int32_t id, bool is_quantity) const {
  if (!is_quantity)
    for (int32_t i = 0; i < FManualAllocations.Count(); ++i)
      if (FManualAllocations.Get(i)->GetId() == id) return FManualAllocations.Get(i);
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return nullptr;
  TKuvoObject* found = cache->GetObjectById(id, is_quantity ? kQuantityTypeCode : kManualAllocationTypeId);
  if (is_quantity) return dynamic_cast<TQuantity*>(found);
  return dynamic_cast<TManualAllocation*>(found);
}

TAllocationKey* TExtendedAllocation::MapKeyFrom(const TExtendedAllocation& other, TAllocationKey* key) const {
  if (key == nullptr || IsQuantity(key)) return key;
  return FManualAllocations.Get(other.FManualAllocations.IndexOf(key));  // nil when `other` does not hold it
}

// ---- Linking ----

void TExtendedAllocation::RelinkReferences(const TReferenceResolver& resolver, TKuvoObject* context) {
  for (TAllocationKey** key : {&FStandardAllocation, &FCostAllocation, &FLCWEAllocation})
    if (IsQuantity(*key)) *key = Relinked<TQuantity>(resolver, context, *key);
  FManualAllocations.RelinkFlows(resolver, context);
  for (int32_t i = GetFlowAllocCount() - 1; i >= 0; --i) {
    TFlowAlloc& entry = *FSpecialAllocations[static_cast<size_t>(i)];
    entry.Relink(resolver, context);
    // FindFlowAlloc and the savers need both.
    if (entry.GetFlow() == nullptr || entry.GetAllocation() == nullptr) DeleteFlowAlloc(i);
  }
}

void TExtendedAllocation::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TAllocationKey::ResolveReferencesFromCache(resolver);
  RelinkReferences(resolver, this);
}

// ---- Allocation key ----

double TExtendedAllocation::GetAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                                bool only_valuable) {
  if (FStandardAllocation == nullptr) return 1;
  return FStandardAllocation->GetAllocationFactor(entries, exchanges, only_valuable);
}

double TExtendedAllocation::GetFlowAllocationFactor(const TKuvoObject* flow, const TKuvoObject* exchange_flow,
                                                    const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                                    int32_t direction, bool only_valuable) {
  if (exchange_flow != nullptr)
    if (const TFlowAlloc* special = FindFlowAlloc(exchange_flow, direction != 0))
      if (special->GetAllocation() != nullptr)
        return special->GetAllocation()->GetFlowAllocationFactor(flow, exchange_flow, entries, exchanges, direction,
                                                                 only_valuable);
  if (FStandardAllocation == nullptr) return 1;
  return FStandardAllocation->GetFlowAllocationFactor(flow, exchange_flow, entries, exchanges, direction,
                                                      only_valuable);
}

double TExtendedAllocation::GetCostAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                                    bool only_valuable) {
  if (FCostAllocation == nullptr) return 1;
  return FCostAllocation->GetCostAllocationFactor(entries, exchanges, only_valuable);
}

double TExtendedAllocation::GetLCWEAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                                    bool only_valuable) {
  if (FLCWEAllocation == nullptr) return 1;
  return FLCWEAllocation->GetLCWEAllocationFactor(entries, exchanges, only_valuable);
}

// ---- Rows ----

void TExtendedAllocation::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TAllocationKey::ReadFromDataSet(dataset);
    // The stored owner stays; only a row that names none takes the user at work.
    if (GetOwner() == nullptr && GetOwnerId() == 0 && TKuvoController::Exists())
      SetOwner(TKuvoController::Instance().GetCurrentUser());
    SetTypeId(kExtendedAllocationTypeId);
    FStandardAllocation =
        FindKey(dataset.GetAsInteger(fid::xA_Ext_xAlloc), dataset.GetAsBoolean(fid::xA_Ext_xIstGroesse));
    if (FStandardAllocation == nullptr)
      if (IObjectCache* cache = GetObjectCache())
        FStandardAllocation = dynamic_cast<TQuantity*>(cache->GetObjectByGuid(kDefaultReferenceQuantityGuid, 0));
    FCostAllocation =
        FindKey(dataset.GetAsInteger(fid::xA_Ext_xCostAlloc), dataset.GetAsBoolean(fid::xA_Ext_xCAIstGroesse));
    if (FCostAllocation == nullptr) FCostAllocation = FStandardAllocation;
    FLCWEAllocation =
        FindKey(dataset.GetAsInteger(fid::xA_Ext_xLCWTAlloc), dataset.GetAsBoolean(fid::xA_Ext_xLCWTAIstGroesse));
    if (FLCWEAllocation == nullptr) FLCWEAllocation = FStandardAllocation;
    FOnlyValuableFlows = dataset.GetAsBoolean(fid::xA_Ext_xOnlyValuables);
  });
}

void TExtendedAllocation::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    if (!IsStub()) EnsureManualAllocationIds();
    TAllocationKey::WriteToDataSet(dataset);  // EInvalidID for a negative id
    if (!IsStub()) {
      dataset.Edit();
      dataset.SetAsBoolean(fid::xA_Ext_xIstGroesse, IsQuantity(FStandardAllocation));
      dataset.SetAsInteger(fid::xA_Ext_xAlloc, KeyId(FStandardAllocation));
      dataset.SetAsBoolean(fid::xA_Ext_xCAIstGroesse, IsQuantity(FCostAllocation));
      dataset.SetAsInteger(fid::xA_Ext_xCostAlloc, KeyId(FCostAllocation));
      dataset.SetAsBoolean(fid::xA_Ext_xLCWTAIstGroesse, IsQuantity(FLCWEAllocation));
      dataset.SetAsInteger(fid::xA_Ext_xLCWTAlloc, KeyId(FLCWEAllocation));
      dataset.SetAsBoolean(fid::xA_Ext_xOnlyValuables, FOnlyValuableFlows);
      dataset.Post();
    }
  });
}

// ---- JSON ----

void TExtendedAllocation::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  EnsureManualAllocationGuids();
  const auto write_key = [&](const std::string& name, const TAllocationKey* key) {
    if (key == nullptr) return;
    adapter.SetString(name + "Type", IsQuantity(key) ? kQuantityKeyKind : kManualKind);
    adapter.SetGuid(name, key->GetGuid());
  };
  write_key("standardAllocation", FStandardAllocation);
  write_key("costAllocation", FCostAllocation);
  write_key("lifeCycleWorkingEnvironmentAllocation", FLCWEAllocation);
  adapter.SetBoolean("onlyValuableFlows", FOnlyValuableFlows);
  TJSONArraySOAdapter* manual = adapter.AddArray("manualAllocations");
  for (int32_t i = 0; i < FManualAllocations.Count(); ++i) FManualAllocations.Get(i)->WriteToJSON(*manual->AddObject());
  TJSONArraySOAdapter* special = adapter.AddArray("specialAllocations");
  for (const auto& entry : FSpecialAllocations) {
    TJSONObjectSOAdapter* item = special->AddObject();
    item->SetGuid("flow-ref", entry->GetFlow() != nullptr ? entry->GetFlow()->GetGuid() : TGUID{});
    item->SetBoolean("input", entry->GetInput());
    item->SetString("allocationType", IsQuantity(entry->GetAllocation()) ? kQuantityKeyKind : kManualKind);
    item->SetGuid("allocation", entry->GetAllocation() != nullptr ? entry->GetAllocation()->GetGuid() : TGUID{});
  }
}

// ---- Model text stream ----

void TExtendedAllocation::WriteToStream(TKuvoFileStream& stream) {
  TAllocationKey::WriteToStream(stream);
  if (IsStub()) return;
  stream.WriteLine(IntToText(FManualAllocations.Count()));
  for (int32_t i = 0; i < FManualAllocations.Count(); ++i)
    stream.WriteLine(IntToText(FManualAllocations.Get(i)->GetId()));
  std::string keys;
  for (const TAllocationKey* key : {FStandardAllocation, FCostAllocation, FLCWEAllocation})
    keys += IntToText(KeyId(key)) + "," + BoolToField(IsQuantity(key)) + ",";
  stream.WriteLine(keys + BoolToField(FOnlyValuableFlows));
  std::vector<const TFlowAlloc*> complete;
  for (const auto& entry : FSpecialAllocations)
    if (entry->GetFlow() != nullptr && entry->GetAllocation() != nullptr) complete.push_back(entry.get());
  stream.WriteLine(IntToText(static_cast<int64_t>(complete.size())));
  for (const TFlowAlloc* entry : complete)
    stream.WriteLine(IntToText(entry->GetFlow()->GetId()) + "," + IntToText(entry->GetAllocation()->GetId()) + "," +
                     BoolToField(IsQuantity(entry->GetAllocation())) + "," + BoolToField(entry->GetInput()));
}

void TExtendedAllocation::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TAllocationKey::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  IObjectCache* cache = GetObjectCache();
  std::string line;
  size_t pos = 0;
  stream.ReadLn(line);
  const int32_t manual_count = stream.ReadCountField(line, pos, "manual allocation");
  for (int32_t i = 0; i < manual_count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    pos = 0;
    const int32_t id = GetNextIntField(line, pos);
    auto* found = cache != nullptr
                      ? dynamic_cast<TManualAllocation*>(cache->GetObjectById(id, kManualAllocationTypeId))
                      : nullptr;
    if (found == nullptr) continue;
    if (!found->IsHeldByList()) {
      // The reader's allocation list does not own what it lists: this
      // allocation takes it over.
      AddManualAllocation(std::unique_ptr<TManualAllocation>(found));
    } else {
      // Another extended allocation owns it already: this one gets its own copy.
      std::unique_ptr<TKuvoObject> copy = found->Clone();
      auto* manual = dynamic_cast<TManualAllocation*>(copy.get());
      if (manual == nullptr) continue;
      copy.release();
      manual->SetExtAllocID(FId);
      AddManualAllocation(std::unique_ptr<TManualAllocation>(manual));
    }
  }
  if (stream.Eof()) return;
  stream.ReadLn(line);
  pos = 0;
  std::array<TAllocationKey*, 3> keys{};
  for (TAllocationKey*& key : keys) {
    const int32_t id = GetNextIntField(line, pos);
    key = FindKey(id, GetNextBoolField(line, pos));
  }
  FStandardAllocation = keys[0];
  FCostAllocation = keys[1];
  FLCWEAllocation = keys[2];
  FOnlyValuableFlows = GetNextBoolField(line, pos);
  if (stream.Eof()) return;
  stream.ReadLn(line);
  pos = 0;
  const int32_t special_count = stream.ReadCountField(line, pos, "special allocation");
  for (int32_t i = 0; i < special_count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    pos = 0;
    const int32_t flow_id = GetNextIntField(line, pos);
    const int32_t key_id = GetNextIntField(line, pos);
    const bool is_quantity = GetNextBoolField(line, pos);
    const bool input = GetNextBoolField(line, pos);
    auto* flow = cache != nullptr ? dynamic_cast<TFlowBase*>(cache->GetObjectById(flow_id, kFlowTypeCode)) : nullptr;
    TAllocationKey* key = FindKey(key_id, is_quantity);
    if (flow != nullptr && key != nullptr) AddFlowAlloc(std::make_unique<TFlowAlloc>(flow, input, key));
  }
}

// ---- Copy, clear, references ----

void TExtendedAllocation::Assign(const TKuvoObject* source) {
  if (source == this) return;
  TAllocationKey::Assign(source);
  if (IsStub()) return;
  if (PlanCopyInProgress()) FId = -1;
  const auto* other = dynamic_cast<const TExtendedAllocation*>(source);
  if (other == nullptr) return;
  for (int32_t i = 0; i < other->FManualAllocations.Count(); ++i) {
    std::unique_ptr<TKuvoObject> copy = other->FManualAllocations.Get(i)->Clone();
    auto* manual = dynamic_cast<TManualAllocation*>(copy.get());
    if (manual == nullptr) continue;
    copy.release();
    AddManualAllocation(std::unique_ptr<TManualAllocation>(manual));
  }
  FOnlyValuableFlows = other->FOnlyValuableFlows;
  FStandardAllocation = MapKeyFrom(*other, other->FStandardAllocation);
  FCostAllocation = MapKeyFrom(*other, other->FCostAllocation);
  FLCWEAllocation = MapKeyFrom(*other, other->FLCWEAllocation);
  FSpecialAllocations.clear();
  for (const auto& entry : other->FSpecialAllocations) AddFlowAlloc(entry->Clone());
  // The special allocations' manual keys become the own copies: by id, else
  // by name (the last match wins); an entry without one goes.
  for (int32_t i = GetFlowAllocCount() - 1; i >= 0; --i) {
    TFlowAlloc& entry = *FSpecialAllocations[static_cast<size_t>(i)];
    const auto* key = dynamic_cast<const TManualAllocation*>(entry.GetAllocation());
    if (key == nullptr) continue;
    TManualAllocation* own = nullptr;
    if (key->GetId() > 0)
      for (int32_t m = 0; m < FManualAllocations.Count() && own == nullptr; ++m)
        if (FManualAllocations.Get(m)->GetId() == key->GetId()) own = FManualAllocations.Get(m);
    if (own == nullptr)
      for (int32_t m = 0; m < FManualAllocations.Count(); ++m)
        if (SameText(FManualAllocations.Get(m)->GetName(), key->GetName())) own = FManualAllocations.Get(m);
    if (own != nullptr)
      entry.SetAllocation(own);
    else
      DeleteFlowAlloc(i);
  }
}

void TExtendedAllocation::Clear() {
  TAllocationKey::Clear();
  // Keys must not outlive the manual allocations they name.
  for (TAllocationKey** key : {&FStandardAllocation, &FCostAllocation, &FLCWEAllocation})
    if (FManualAllocations.IndexOf(*key) >= 0) *key = nullptr;
  FManualAllocations.Clear();
  while (!FSpecialAllocations.empty()) FSpecialAllocations.pop_back();
}

bool TExtendedAllocation::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == nullptr || other == this) return false;
  if (TAllocationKey::UsesObject(other, mode)) return true;
  if (dynamic_cast<const TFlowBase*>(other) != nullptr) {
    for (const auto& entry : FSpecialAllocations)
      if (entry->GetFlow() != nullptr && entry->GetFlow()->GetGuid() == other->GetGuid()) return true;
    for (int32_t i = 0; i < FManualAllocations.Count(); ++i)
      if (FManualAllocations.Get(i)->UsesObject(other, mode)) return true;
    return false;
  }
  if (dynamic_cast<const TAllocationKey*>(other) != nullptr)
    return IsOwnKey(other) || FManualAllocations.IndexOf(other) >= 0;
  return false;
}

void TExtendedAllocation::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TAllocationKey::ReplaceReference(old_object, new_object, mode);
  if (old_object == nullptr || new_object == nullptr || new_object->IsStub()) return;
  auto* new_flow = dynamic_cast<TFlowBase*>(new_object);
  if (new_flow != nullptr && dynamic_cast<TFlowBase*>(old_object) != nullptr) {
    const TGUID old_guid = old_object->GetGuid();
    for (int32_t i = GetFlowAllocCount() - 1; i >= 0; --i) {
      TFlowAlloc& entry = *FSpecialAllocations[static_cast<size_t>(i)];
      if (entry.GetFlow() == nullptr || entry.GetFlow()->GetGuid() != old_guid) continue;
      const TFlowAlloc* taken = FindFlowAlloc(new_flow, entry.GetInput());
      if (taken != nullptr && taken != &entry)
        DeleteFlowAlloc(i);
      else
        entry.SetFlow(new_flow);
    }
    for (int32_t i = 0; i < FManualAllocations.Count(); ++i)
      if (FManualAllocations.Get(i)->UsesObject(old_object, mode))
        FManualAllocations.Get(i)->ReplaceReference(old_object, new_object, mode);
    return;
  }
  auto* new_key = dynamic_cast<TAllocationKey*>(new_object);
  if (new_key == nullptr || dynamic_cast<TAllocationKey*>(old_object) == nullptr) return;
  for (TAllocationKey** key : {&FStandardAllocation, &FCostAllocation, &FLCWEAllocation})
    if (*key == old_object) *key = new_key;
  for (const auto& entry : FSpecialAllocations)
    if (entry->GetAllocation() == old_object) entry->SetAllocation(new_key);
}

bool TExtendedAllocation::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                              bool with_references, bool skip_process_links) {
  const bool added = TAllocationKey::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (!added || IsStub()) return added;
  const auto add = [&](TKuvoObject* object) {
    if (object != nullptr) object->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  };
  for (const auto& entry : FSpecialAllocations) {
    add(entry->GetFlow());
    add(entry->GetAllocation());
  }
  for (int32_t i = 0; i < FManualAllocations.Count(); ++i) add(FManualAllocations.Get(i));
  add(FStandardAllocation);
  add(FCostAllocation);
  add(FLCWEAllocation);
  return added;
}

void TExtendedAllocation::CollectRequiredReferences(TRequiredReferenceList& list) {
  TAllocationKey::CollectRequiredReferences(list);
  for (const TAllocationKey* key : {FStandardAllocation, FCostAllocation, FLCWEAllocation})
    if (IsQuantity(key)) list.Add(key->GetGuid(), kRequiredStateKey, TObjectType::Quantity);
  FManualAllocations.CollectRequiredReferences(list);
  for (const auto& entry : FSpecialAllocations) entry->CollectRequiredReferences(list);
  list.Normalize();
}

// ---- Database ----

void TExtendedAllocation::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TAllocationKey::SaveDetailsToDB(store);
  {
    TDeleteOrphanManualAllocs orphans(*this, store);
    orphans.Execute();
  }
  EnsureManualAllocationIds();
  for (int32_t i = 0; i < FManualAllocations.Count(); ++i) {
    TManualAllocation* manual = FManualAllocations.Get(i);
    manual->SetExtAllocID(FId);
    manual->SaveToDB(store);
  }
  TSaveSpecialIOAllocs special(*this, store);
  special.Execute();
}

bool TExtendedAllocation::DeleteFromDB(TDatabaseInfoBase& store) {
  bool deleted = false;
  RunInStoreTransaction(store, ClassName() + ".DeleteFromDB: ID=" + IntToText(GetId()), [&] {
    for (int32_t i = FManualAllocations.Count() - 1; i >= 0; --i) FManualAllocations.Get(i)->DeleteFromDB(store);
    store.DeleteRows(TKuvoDBTables::zdbtEAValues, CreateEqualsConstraint(fid::xA_ExtVal_xID, GetId()));
    store.DeleteRows(TKuvoDBTables::zdbtExtAlloc, CreateEqualsConstraint(fid::xA_Ext_xID, GetId()));
    deleted = TAllocationKey::DeleteFromDB(store);
  });
  return deleted;
}

// ---- Comparison ----

void TExtendedAllocation::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TAllocationKey::CompareTo(other, report);
  const auto* edited = dynamic_cast<const TExtendedAllocation*>(&other);
  if (edited == nullptr || report.FCompletelyChanged) return;

  // Two keys: manual allocations compare their factors on the report (which
  // then holds a complete change when they differ); any others must be the
  // same object.
  const auto keys_differ = [&](const TAllocationKey* own, const TAllocationKey* theirs) {
    const auto* own_manual = dynamic_cast<const TManualAllocation*>(own);
    const auto* their_manual = dynamic_cast<const TManualAllocation*>(theirs);
    if (own_manual != nullptr && their_manual != nullptr) {
      own_manual->CompareTo(*their_manual, report);
      return report.FCompletelyChanged;
    }
    return !IsSameRootObject(own, theirs);
  };

  bool differ = FOnlyValuableFlows != edited->FOnlyValuableFlows;
  if (!differ) differ = keys_differ(FStandardAllocation, edited->FStandardAllocation);
  if (!differ) differ = keys_differ(FCostAllocation, edited->FCostAllocation);
  if (!differ) differ = keys_differ(FLCWEAllocation, edited->FLCWEAllocation);
  if (!differ) differ = GetFlowAllocCount() != edited->GetFlowAllocCount();
  for (size_t i = 0; i < FSpecialAllocations.size() && !differ; ++i) {
    const TFlowAlloc& own = *FSpecialAllocations[i];
    const TFlowAlloc* partner = nullptr;
    for (const auto& candidate : edited->FSpecialAllocations)
      if (candidate->GetInput() == own.GetInput() && IsSameRootObject(candidate->GetFlow(), own.GetFlow())) {
        partner = candidate.get();
        break;
      }
    differ = partner == nullptr || keys_differ(own.GetAllocation(), partner->GetAllocation());
  }
  if (!differ) differ = !FManualAllocations.SameContent(edited->FManualAllocations);
  const bool lesser = FManualAllocations.Count() != edited->FManualAllocations.Count();

  if (differ)
    report.FCompletelyChanged = true;
  else if (lesser)
    report.FDataChanged = true;
  const bool by_own_manual =
      report.FChangedObject != nullptr && FManualAllocations.IndexOf(report.FChangedObject) >= 0;
  if (differ || lesser) report.GetDetails().AddChangedDetail(StripHotkeyText(LoadResText(SExtendedAllocationCaption)));
  if (differ || lesser || by_own_manual) report.FChangedObject = const_cast<TExtendedAllocation*>(this);
}

bool TExtendedAllocation::IsAffectedBy(const TKuvoChangeReport& report) const {
  const TKuvoObject* changed = report.FChangedObject;
  if (report.FCompletelyChanged) return changed != nullptr && UsesObject(changed, 1);
  if (changed == nullptr || !report.HasChangedReferences()) return false;
  if (dynamic_cast<const TFlowBase*>(changed) != nullptr) {
    auto& references = const_cast<TKuvoChangeReport&>(report).GetChangedReferences();
    for (const TKuvoObject* reference : references)
      if (IsOwnKey(reference)) return true;
    return false;
  }
  if (IsQuantity(changed)) {
    if (changed == FStandardAllocation) return true;
    for (const auto& entry : FSpecialAllocations)
      if (entry->GetAllocation() == changed) return true;
  }
  return false;
}

}  // namespace kuvo
