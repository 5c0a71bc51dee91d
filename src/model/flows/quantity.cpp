// Quantities: reference unit group, the conversions and reference flows they
// list, allocation by quantity, and their stored forms.
#include "model/flows/quantity.h"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <vector>

#include "foundation/debug_log.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"
#include "model/flows/unit_group.h"
#include "model/params/formula_objects.h"
#include "model/params/quality_indicator.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

const TResStringRec SQuantityKindCaption = {"Quantity"};
const TResStringRec SQuantityContinuousCaption = {"continuous quantity"};
const TResStringRec SQuantityFlowCaption = {"Flow"};

namespace {

constexpr std::array<int32_t, kCommonFieldCount> kQuantityFieldIds = {
    fid::xGroessen_xID,          fid::xGroessen_xTyp,         fid::xGroessen_xBenutzer_ID,
    fid::xGroessen_xDatum_Zeit,  fid::xGroessen_xName,        fid::xGroessen_xGUID,
    fid::xGroessen_xFlags,       fid::xGroessen_xVersionNo,   fid::xGroessen_xObjectState,
    fid::xGroessen_xObjectClass, fid::xGroessen_xQAStatus,    fid::xGroessen_xGroup,
};

constexpr int32_t kUnitTypeCode = 600000;
constexpr int32_t kContinuousFlagVersion = 4107;
constexpr int32_t kIOTypeVersion = 4119;
constexpr int32_t kSecondUnitGroupId = 2;

TUnit* UnitById(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? dynamic_cast<TUnit*>(cache->GetObjectById(id, kUnitTypeCode)) : nullptr;
}

TUnit* FirstUnit() {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? dynamic_cast<TUnit*>(cache->FindObjectByName("", kUnitTypeCode)) : nullptr;
}

std::string SymbolOfUnit(const TUnit* unit) { return unit != nullptr ? unit->GetReferenceSymbol() : std::string(); }

std::string UnitNameOf(const TUnit* unit) { return unit != nullptr ? unit->GetName() : std::string(); }

}  // namespace

std::string FormatConversionForQuantity(const TFlowQuantityConversion& conversion,
                                        std::string_view precision_fmt) {
  TFlow* flow = conversion.GetFlow();
  const TQuantity* quantity = conversion.GetQuantity();
  const double factor = conversion.GetFactor();
  TQuantity* flow_quantity = flow != nullptr ? flow->GetReferenceQuantity() : nullptr;
  return (flow != nullptr ? flow->GetDisplayNameWithType() : std::string()) + "\t" +
         (conversion.GetDynamic() ? "X" : "") + "\t" +
         FormatPrecision(factor != 0 ? 1.0 / factor : 0.0, precision_fmt) + "\t" +
         SymbolOfUnit(flow_quantity != nullptr ? flow_quantity->GetReferenceUnit() : nullptr) + "/" +
         SymbolOfUnit(quantity != nullptr ? quantity->GetReferenceUnit() : nullptr) + "\t" +
         IntToText(conversion.GetVariation()) + " %";
}

// ---- TAllocationKey ----

void TAllocationKey::WriteToDataSet(IDataSet& dataset) {
  TScaleableKuvoObject::WriteToDataSet(dataset);
  if (!HasValidID())
    throw EInvalidID("Cannot save " + ClassName() + " instance with ID=" + IntToText(FId));
}

bool TAllocationKey::IsAllocationExchange(int32_t io_type, bool excluded, bool only_valuable) {
  if (excluded) return false;
  return IOTypeRank(static_cast<TIOType>(io_type)) >=
         IOTypeRank(only_valuable ? TIOType::iotValuable : TIOType::iotSecondary);
}

// ---- Construction ----

TQuantity::TQuantity() {
  SetObjectClass(TObjectType::Quantity);
  EnsureReferenceUnit();
}

TQuantity::~TQuantity() = default;

std::span<const int32_t> TQuantity::GetFieldIds() const { return kQuantityFieldIds; }

std::string TQuantity::GetKindCaption() const { return LoadResText(SQuantityKindCaption); }

// ---- Reference unit group ----

void TQuantity::EnsureReferenceUnit() {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return;
  FReferenceUnit = dynamic_cast<TUnit*>(cache->GetObjectByGuid(kDefaultUnitGroupGuid, kUnitTypeCode));
  if (GetReferenceUnit() == nullptr) FReferenceUnit = UnitById(kSecondUnitGroupId);
  if (GetReferenceUnit() == nullptr) FReferenceUnit = FirstUnit();
}

void TQuantity::LoadReferenceUnit(IDataSet& dataset) {
  FReferenceUnit = UnitById(dataset.GetAsInteger(fid::xGroessen_xSE_ID));
}

TUnit* TQuantity::GetReferenceUnit() const { return FReferenceUnit != nullptr ? FReferenceUnit : GetDefaultUnit(); }

TUnit* TQuantity::GetDefaultUnit() const {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? dynamic_cast<TUnit*>(cache->GetObjectByGuid(kDefaultUnitGroupGuid, kUnitTypeCode))
                          : nullptr;
}

int32_t TQuantity::GetReferenceUnitID() const { return FReferenceUnit != nullptr ? FReferenceUnit->GetId() : -1; }

// ---- Lists ----

void TQuantity::AddConversion(TFlowQuantityConversion* conversion) {
  if (conversion != nullptr) FConversions.push_back(conversion);
}

// The removals search from the end: the cache frees flows last first, so the
// entry of the flow going is at the end and freeing many flows stays linear.
namespace {
template <class T>
void EraseLastOccurrence(std::vector<T*>& list, const T* item) {
  const auto found = std::find(list.rbegin(), list.rend(), item);
  if (found != list.rend()) list.erase(std::next(found).base());
}
}  // namespace

void TQuantity::RemoveConversion(TFlowQuantityConversion* conversion, bool free) {
  EraseLastOccurrence(FConversions, conversion);
  if (!free || conversion == nullptr) return;
  const auto clone = std::find_if(FOwnedClones.begin(), FOwnedClones.end(),
                                  [&](const auto& owned) { return owned.get() == conversion; });
  if (clone != FOwnedClones.end()) {
    FOwnedClones.erase(clone);
  } else if (TFlow* flow = conversion->GetFlow()) {
    flow->RemoveConversion(conversion, false);  // the answer frees it
  }
}

int32_t TQuantity::IndexOfConversion(const TFlowQuantityConversion* conversion) const {
  for (int32_t i = GetConversionCount() - 1; i >= 0; --i)
    if (FConversions[static_cast<size_t>(i)] == conversion) return i;
  return -1;
}

void TQuantity::DeleteConversion(int32_t index, bool free) {
  if (index < 0 || index >= GetConversionCount()) return;
  TFlowQuantityConversion* conversion = FConversions[static_cast<size_t>(index)];
  FConversions.erase(FConversions.begin() + index);
  if (free && conversion->GetFlow() != nullptr) conversion->GetFlow()->RemoveConversion(conversion, false);
}

void TQuantity::AddReferenceFlow(TFlow* flow) {
  if (flow != nullptr) FReferenceFlows.push_back(flow);
}

void TQuantity::RemoveReferenceFlow(TFlow* flow) { EraseLastOccurrence(FReferenceFlows, flow); }

bool TQuantity::IsReferenceFlow(const TKuvoObject* flow) const {
  return std::find(FReferenceFlows.begin(), FReferenceFlows.end(), flow) != FReferenceFlows.end();
}

// ---- Allocation ----

double TQuantity::AllocationWalk(const TKuvoObject* flow, const TPIFlowList& entries,
                                 IFormulaExchangeList& exchanges, bool only_valuable) const {
  double numerator = 0;
  double denominator = 0;
  for (size_t i = 0; i < exchanges.GetExchangeCount(); ++i) {
    if (!IsAllocationExchange(exchanges.GetExchangeIOType(i), false, only_valuable)) continue;
    TKuvoObject* exchange_flow = exchanges.GetExchangeFlow(i);
    const TPIFlow* entry = nullptr;
    for (const auto& candidate : entries)
      if (candidate != nullptr && candidate->GetEffectiveFlow() != nullptr &&
          candidate->GetEffectiveFlow() == exchange_flow) {
        entry = candidate.get();
        break;
      }
    if (entry == nullptr) continue;
    auto* effective = dynamic_cast<TFlow*>(entry->GetEffectiveFlow());
    if (effective == nullptr) continue;
    bool mixed = false;
    const double w = exchanges.GetEffectiveAmount(i) *
                     effective->GetConversionFactor(const_cast<TQuantity*>(this), nullptr, mixed, nullptr, 0, nullptr);
    denominator += w;
    if (flow == nullptr)
      numerator += entry->GetValue() * w;
    else if (effective == flow)
      numerator += w;
  }
  return denominator > 0 ? numerator / denominator : 0.0;
}

double TQuantity::GetAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                      bool only_valuable) {
  return AllocationWalk(nullptr, entries, exchanges, only_valuable);
}

double TQuantity::GetFlowAllocationFactor(const TKuvoObject* flow, const TKuvoObject* /*exchange_flow*/,
                                          const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                          int32_t /*direction*/, bool only_valuable) {
  if (flow == nullptr) return 0.0;
  return AllocationWalk(flow, entries, exchanges, only_valuable);
}

double TQuantity::GetCostAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                          bool only_valuable) {
  return GetAllocationFactor(entries, exchanges, only_valuable);
}

double TQuantity::GetLCWEAllocationFactor(const TPIFlowList& entries, IFormulaExchangeList& exchanges,
                                          bool only_valuable) {
  return GetAllocationFactor(entries, exchanges, only_valuable);
}

// ---- Properties ----

int32_t TQuantity::GetIntProperty(int32_t index) const {
  if (index == 0) return FInputOutputType;
  if (index == 1) return FPublicationStatus;
  return TAllocationKey::GetIntProperty(index);
}

void TQuantity::SetIntProperty(int32_t index, int32_t value) {
  if (index == 0) {
    FInputOutputType = static_cast<uint8_t>(value);
  } else if (index == 1) {
    FPublicationStatus = value;
  } else {
    TAllocationKey::SetIntProperty(index, value);
  }
}

std::string TQuantity::GetStringProperty(int32_t index) const {
  if (index == 0) return FComment;
  if (index == 1) return FSynonyms;
  return TAllocationKey::GetStringProperty(index);
}

void TQuantity::SetStringProperty(int32_t index, const std::string& text) {
  if (index == 0) {
    FComment = TrimRight(text);
  } else if (index == 1) {
    FSynonyms = TrimRight(text);
  } else {
    TAllocationKey::SetStringProperty(index, text);
  }
}

// ---- Rows ----

void TQuantity::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TAllocationKey::ReadFromDataSet(dataset);
    LoadReferenceUnit(dataset);
    FContinuous = dataset.GetAsBoolean(fid::xGroessen_xIstZSBGroesse);
    FInputOutputType = static_cast<uint8_t>(dataset.GetAsInteger(fid::xGroessen_xIOTyp));
    FPublicationStatus = dataset.GetAsInteger(fid::xGroessen_xPubStatus);
    FComment = dataset.GetAsString(fid::xGroessen_xKommentar);
    FSynonyms = dataset.GetAsString(fid::xGroessen_xSynonyme);
  });
}

void TQuantity::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TAllocationKey::WriteToDataSet(dataset);
    if (!IsStub()) {
      dataset.Edit();
      // Without any unit group the column holds -1, which names none.
      const TUnit* unit = GetReferenceUnit();
      dataset.SetAsInteger(fid::xGroessen_xSE_ID, unit != nullptr ? unit->GetId() : -1);
      dataset.SetAsBoolean(fid::xGroessen_xIstZSBGroesse, FContinuous);
      dataset.SetAsInteger(fid::xGroessen_xIOTyp, FInputOutputType);
      dataset.SetAsInteger(fid::xGroessen_xPubStatus, FPublicationStatus);
      dataset.SetAsString(fid::xGroessen_xKommentar, FComment);
      dataset.SetAsString(fid::xGroessen_xSynonyme, FSynonyms);
      dataset.Post();
    }
  });
}

// ---- JSON ----

void TQuantity::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TAllocationKey::WriteToJSON(adapter);
  const TUnit* unit = GetReferenceUnit();
  adapter.SetGuid("referenceUnit-ref", IsStub() || unit == nullptr ? TGUID{} : unit->GetGuid());
  adapter.SetBoolean("isZSBQuantity", FContinuous);
  adapter.SetInteger("inputOutputType", FInputOutputType);
  adapter.SetInteger("publicationStatus", FPublicationStatus);
  adapter.SetString("comment", FComment);
  adapter.SetString("synonyms", FSynonyms);
}

void TQuantity::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TAllocationKey::ReadFromJSON(adapter);
  FContinuous = adapter.GetBoolean("isZSBQuantity", false);
  FInputOutputType = static_cast<uint8_t>(adapter.GetInteger("inputOutputType", 0));
  FPublicationStatus = adapter.GetInteger("publicationStatus", 0);
  FComment = adapter.GetString("comment", "");
  FSynonyms = adapter.GetString("synonyms", "");
}

// ---- Model text stream ----

void TQuantity::WriteToStream(TKuvoFileStream& stream) {
  TAllocationKey::WriteToStream(stream);
  if (IsStub()) return;
  const TUnit* unit = GetReferenceUnit();
  stream.WriteLine(IntToText(unit != nullptr ? unit->GetId() : -1) + "," + BoolToField(FContinuous) + "," +
                   IntToText(FInputOutputType));
}

void TQuantity::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TAllocationKey::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  FReferenceUnit = UnitById(GetNextIntField(line, pos));
  if (GetReferenceUnit() == nullptr) FReferenceUnit = FirstUnit();
  FContinuous = stream.Version() < kContinuousFlagVersion ? true : GetNextBoolField(line, pos);
  FInputOutputType = stream.Version() < kIOTypeVersion ? 0 : static_cast<uint8_t>(GetNextIntField(line, pos));
}

// ---- Copy ----

void TQuantity::Assign(const TKuvoObject* source) {
  if (source == this) return;
  std::vector<TFlow*> kept_flows;
  kept_flows.swap(FReferenceFlows);
  TAllocationKey::Assign(source);
  const auto* other = dynamic_cast<const TQuantity*>(source);
  if (other != nullptr && !IsStub()) {
    FReferenceUnit = other->GetReferenceUnit();
    FContinuous = other->FContinuous;
    FReferenceFlows = other->FReferenceFlows;
    // Clones keep the source's flows and are not entered in those flows'
    // lists; whoever takes the copy into use links them.
    for (TFlowQuantityConversion* conversion : other->FConversions) {
      std::unique_ptr<TFlowQuantityConversion> clone = conversion->Clone();
      clone->SetQuantity(this);
      FOwnedClones.push_back(std::move(clone));
      FConversions.push_back(FOwnedClones.back().get());
    }
  }
  for (TFlow* flow : kept_flows)
    if (flow != nullptr && flow->GetReferenceQuantity() == this && !IsReferenceFlow(flow))
      FReferenceFlows.push_back(flow);
}

TKuvoObject* TQuantity::AssignWithoutReferences(TKuvoObject* source) {
  auto* other = dynamic_cast<TQuantity*>(source);
  const int32_t id = FId;
  const int32_t type_id = FTypeId;
  TKuvoObject* owner = FOwner;
  TUnit* unit = FReferenceUnit;
  std::vector<TFlowQuantityConversion*> conversions;
  std::vector<TFlow*> flows;
  std::vector<std::unique_ptr<TFlowQuantityConversion>> clones;
  conversions.swap(FConversions);
  flows.swap(FReferenceFlows);
  clones.swap(FOwnedClones);
  std::vector<TFlowQuantityConversion*> other_conversions;
  std::vector<TFlow*> other_flows;
  if (other != nullptr) {
    other_conversions.swap(other->FConversions);
    other_flows.swap(other->FReferenceFlows);
  }
  TKuvoObject* result = nullptr;
  try {
    result = TAllocationKey::AssignWithoutReferences(source);
  } catch (...) {
    conversions.swap(FConversions);
    flows.swap(FReferenceFlows);
    clones.swap(FOwnedClones);
    if (other != nullptr) {
      other_conversions.swap(other->FConversions);
      other_flows.swap(other->FReferenceFlows);
    }
    throw;
  }
  FOwnedClones.clear();
  FConversions.swap(conversions);
  FReferenceFlows.swap(flows);
  FOwnedClones.swap(clones);
  if (other != nullptr) {
    other->FConversions.swap(other_conversions);
    other->FReferenceFlows.swap(other_flows);
  }
  FId = id;
  FTypeId = type_id;
  FOwner = owner;
  FReferenceUnit = unit;
  return result;
}

void TQuantity::Clear() {
  TAllocationKey::Clear();
  for (int32_t i = GetConversionCount() - 1; i >= 0; --i) {
    TFlowQuantityConversion* conversion = FConversions[static_cast<size_t>(i)];
    FConversions.erase(FConversions.begin() + i);
    if (conversion->GetFlow() != nullptr && conversion->GetFlow()->IndexOfConversion(conversion) >= 0)
      conversion->GetFlow()->RemoveConversion(conversion, true);
  }
  FConversions.clear();
  FOwnedClones.clear();
  FReferenceFlows.clear();
  FContinuous = true;
  FInputOutputType = 0;
}

std::unique_ptr<TKuvoObject> TQuantity::CreateDuplicate() const {
  std::unique_ptr<TKuvoObject> duplicate = TAllocationKey::CreateDuplicate();
  if (auto* quantity = dynamic_cast<TQuantity*>(duplicate.get())) quantity->FReferenceFlows.clear();
  return duplicate;
}

// ---- References ----

bool TQuantity::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == this) return false;
  if (other != nullptr && other == GetReferenceUnit()) return true;
  if (mode != 0 && dynamic_cast<const TFlow*>(other) != nullptr) {
    if (IsReferenceFlow(other)) return true;
    for (const TFlowQuantityConversion* conversion : FConversions)
      if (conversion->GetFlow() == other) return true;
  }
  return TAllocationKey::UsesObject(other, mode);
}

bool TQuantity::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                    bool skip_process_links) {
  const bool added = TAllocationKey::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (added && !IsStub())
    if (TUnit* unit = GetReferenceUnit())
      unit->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  return added;
}

bool TQuantity::AddWithDependents(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                  bool skip_process_links) {
  const bool added = TAllocationKey::AddWithDependents(list, sorted_count, with_references, skip_process_links);
  for (TFlowQuantityConversion* conversion : FConversions)
    if (TFlow* flow = conversion->GetFlow())
      flow->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  return added;
}

void TQuantity::CollectRequiredReferences(TRequiredReferenceList& list) {
  TAllocationKey::CollectRequiredReferences(list);
  if (const TUnit* unit = GetReferenceUnit())
    list.Add(unit->GetGuid(), kRequiredStateFolder, TObjectType::StandardUnit);
}

void TQuantity::CollectAffectedObjects(TAffectedObjList& list) {
  for (const TFlowQuantityConversion* conversion : FConversions)
    if (const TFlow* flow = conversion->GetFlow()) list.push_back({flow->GetGuid(), flow->GetSTypeId()});
}

void TQuantity::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TAllocationKey::ResolveReferencesFromCache(resolver);
  if (FReferenceUnit == nullptr || !resolver) return;
  IChangeTrackedObj* found = resolver(this, FReferenceUnit->GetGuid());
  if (found == nullptr) return;
  if (found->GetState() == TObjectState::os_Deleted)
    FReferenceUnit = nullptr;
  else if (auto* unit = dynamic_cast<TUnit*>(found))
    FReferenceUnit = unit;
}

void TQuantity::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TAllocationKey::ReplaceReference(old_object, new_object, mode);
  if (new_object == nullptr || new_object->IsStub()) return;
  if (auto* new_unit = dynamic_cast<TUnit*>(new_object); new_unit != nullptr && dynamic_cast<TUnit*>(old_object)) {
    if (old_object == GetReferenceUnit()) FReferenceUnit = new_unit;
    return;
  }
  auto* old_flow = dynamic_cast<TFlow*>(old_object);
  auto* new_flow = dynamic_cast<TFlow*>(new_object);
  if (old_flow == nullptr || new_flow == nullptr) return;
  for (int32_t i = 0; i < GetConversionCount(); ++i) {
    TFlowQuantityConversion* conversion = FConversions[static_cast<size_t>(i)];
    if (conversion->GetFlow() != old_flow) continue;
    if (new_flow->UsesObject(this, 0)) {
      DeleteConversion(i, true);
    } else {
      std::unique_ptr<TFlowQuantityConversion> owned = old_flow->RemoveConversion(conversion, false);
      if (owned) new_flow->AddConversion(std::move(owned));
    }
    break;
  }
}

bool TQuantity::RescaleUnit(TKuvoObject* unit, double factor) {
  bool changed = false;
  const bool own = GetReferenceUnit() == unit;
  for (TFlowQuantityConversion* conversion : FConversions) {
    TFlow* flow = conversion->GetFlow();
    TQuantity* flow_quantity = flow != nullptr ? flow->GetReferenceQuantity() : nullptr;
    const TUnit* flow_unit = flow_quantity != nullptr ? flow_quantity->GetReferenceUnit() : nullptr;
    const double before = conversion->GetFactor();
    if (flow_unit == unit && !own)
      conversion->SetFactor(before / factor);
    else if (flow_unit != unit && own)
      conversion->SetFactor(before * factor);
    if (conversion->GetFactor() != before) changed = true;
  }
  return changed;
}

bool TQuantity::IsAffectedBy(const TKuvoChangeReport& report) const {
  if (TAllocationKey::IsAffectedBy(report)) return true;
  if (!report.HasChangedReferences()) return false;
  return const_cast<TKuvoChangeReport&>(report).GetChangedReferences().IndexOf(const_cast<TQuantity*>(this)) >= 0;
}

std::string TQuantity::GetHintText(bool plain) const {
  std::string hint = SymbolOfUnit(GetReferenceUnit());
  if (!FSynonyms.empty())
    hint += std::string(plain ? "|" : "<font color=\"clblack\"> | </font>") + ReplaceAllText(FSynonyms, "\r\n", " ");
  return hint;
}

std::string TQuantity::GetHint() const { return GetHintText(false); }

// ---- Comparison ----

void TQuantity::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TAllocationKey::CompareTo(other, report);
  const auto* edited = dynamic_cast<const TQuantity*>(&other);
  if (edited != nullptr) {
    TKuvoChangeDetailList& details = report.GetDetails();
    const TUnit* unit = GetReferenceUnit();
    const TUnit* edited_unit = edited->GetReferenceUnit();
    if (!IsSameRootObject(unit, edited_unit)) {
      report.FDataChanged = true;
      DebugLog("UnitObj.Name=" + UnitNameOf(unit));
      DebugLog("q.UnitObj.Name=" + UnitNameOf(edited_unit));
      details.AddDetail(StripHotkeyText(LoadResText(SUnitKindCaption)), UnitNameOf(unit), UnitNameOf(edited_unit));
    }
    if (FContinuous != edited->FContinuous) {
      report.FCompletelyChanged = true;
      details.AddDetail(LoadResText(SQuantityContinuousCaption), FContinuous ? "X" : "",
                        edited->FContinuous ? "X" : "");
    }
    {  // the lists are always compared: the report has no switch for it
      const std::string pattern = FlowDetailPrecisionFmt();
      const std::string not_present = LoadResText(SUnitNotPresent);
      TKuvoObjectList& changed = report.GetChangedReferences();
      auto add_changed = [&](TKuvoObject* object) {
        if (object != nullptr && changed.IndexOf(object) < 0) changed.Add(object);
      };
      details.BeginSection(StripHotkeyText(LoadResText(SQuantityFlowCaption)));
      for (const TFlowQuantityConversion* conversion : FConversions) {
        const TFlowQuantityConversion* match = nullptr;
        for (const TFlowQuantityConversion* candidate : edited->FConversions)
          if (IsSameRootObject(candidate->GetFlow(), conversion->GetFlow())) {
            match = candidate;
            break;
          }
        const std::string caption = GetObjectDisplayName(conversion->GetFlow(), false);
        if (match != nullptr && CompareValues(match->GetFactor(), conversion->GetFactor()) == 0 &&
            match->GetDynamic() == conversion->GetDynamic()) {
          if (match->GetVariation() != conversion->GetVariation()) {
            report.FDataChanged = true;
            details.AddDetail(caption, FormatConversionForQuantity(*conversion, pattern),
                              FormatConversionForQuantity(*match, pattern));
          }
          continue;
        }
        add_changed(conversion->GetFlow());
        details.AddDetail(caption, FormatConversionForQuantity(*conversion, pattern),
                          match != nullptr ? FormatConversionForQuantity(*match, pattern) : not_present);
      }
      for (const TFlowQuantityConversion* conversion : edited->FConversions) {
        bool found = false;
        for (const TFlowQuantityConversion* candidate : FConversions)
          if (IsSameRootObject(candidate->GetFlow(), conversion->GetFlow())) {
            found = true;
            break;
          }
        if (found) continue;
        add_changed(conversion->GetFlow());
        details.AddDetail(GetObjectDisplayName(conversion->GetFlow(), false), not_present,
                          FormatConversionForQuantity(*conversion, pattern));
      }
      std::vector<TFlow*> work = edited->FReferenceFlows;
      for (TFlow* flow : FReferenceFlows) {
        auto match = std::find_if(work.begin(), work.end(),
                                  [&](const TFlow* f) { return f != nullptr && f->GetId() == flow->GetId(); });
        if (match == work.end())
          match = std::find_if(work.begin(), work.end(), [&](const TFlow* f) { return IsSameRootObject(f, flow); });
        if (match != work.end()) {
          work.erase(match);
          continue;
        }
        add_changed(flow);
        details.AddDetail(flow->GetDisplayNameWithType(), flow->GetDisplayNameWithType(), not_present);
      }
      for (TFlow* flow : work) {
        if (flow == nullptr) continue;
        add_changed(flow);
        details.AddDetail(flow->GetDisplayNameWithType(), not_present, flow->GetDisplayNameWithType());
      }
      details.EndSection();
    }
  }
  if (report.HasChanges()) report.FChangedObject = const_cast<TQuantity*>(this);
}

// ---- Rows in the database ----

void TQuantity::DeleteDetailsFromDB() {
  TAllocationKey::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtQuantity, CreateGuidEqualsConstraint(fid::xGroessen_xGUID, FGuid),
                        nullptr);
}

void TQuantity::DeleteConversionRows(TDatabaseInfoBase& store) {
  std::string ids;
  for (const TFlowQuantityConversion* conversion : FConversions)
    if (const TFlow* flow = conversion->GetFlow()) ids += (ids.empty() ? "" : ",") + IntToText(flow->GetId());
  store.DeleteRows(TKuvoDBTables::zdbtFQConversion,
                   CombineConstraintsAnd(CreateEqualsConstraint(fid::xUmrechF_xG_ID, Variant(FId)),
                                         std::make_shared<TDataFieldConstraint>(
                                             fid::xUmrechF_xF_ID, TDataFieldRelation::drNotIn, Variant(ids))));
}

void TQuantity::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TAllocationKey::SaveDetailsToDB(store);
  DeleteConversionRows(store);
  if (FConversions.empty()) return;
  IDataSetPtr dataset =
      store.OpenTable(TKuvoDBTables::zdbtFQConversion, CreateEqualsConstraint(fid::xUmrechF_xG_ID, Variant(FId)));
  if (!dataset) return;
  WithStoreDataSet(store, dataset, [&](IDataSet& rows) {
    rows.BeforeWrite();
    for (const TFlowQuantityConversion* conversion : FConversions) {
      const TFlow* flow = conversion->GetFlow();
      if (flow == nullptr || flow->GetId() < 1) continue;
      if (rows.Locate(*CreateEqualsConstraint(fid::xUmrechF_xF_ID, Variant(flow->GetId())))) {
        if (rows.GetAsInteger(fid::xUmrechF_xG_ID) == FId &&
            rows.GetAsInteger(fid::xUmrechF_xF_ID) == flow->GetId() &&
            rows.GetAsFloat(fid::xUmrechF_xUmrechnungsFaktor) == conversion->GetFactor() &&
            rows.GetAsInteger(fid::xUmrechF_xStreubreite) == conversion->GetVariation() &&
            rows.GetAsBoolean(fid::xUmrechF_xistDyna) == conversion->GetDynamic())
          continue;
        rows.Edit();
      } else {
        rows.Append();
      }
      rows.SetAsInteger(fid::xUmrechF_xG_ID, FId);
      rows.SetAsInteger(fid::xUmrechF_xF_ID, flow->GetId());
      rows.SetAsFloat(fid::xUmrechF_xUmrechnungsFaktor, conversion->GetFactor());
      rows.SetAsInteger(fid::xUmrechF_xStreubreite, conversion->GetVariation());
      rows.SetAsBoolean(fid::xUmrechF_xistDyna, conversion->GetDynamic());
      rows.Post();
    }
  });
}

bool TQuantity::DeleteFromDB(TDatabaseInfoBase& store) {
  TStoreTransaction transaction(store, "TQuantity.DeleteFromDB");
  store.DeleteRows(TKuvoDBTables::zdbtFQConversion, CreateEqualsConstraint(fid::xUmrechF_xG_ID, Variant(FId)));
  const bool result = TAllocationKey::DeleteFromDB(store);
  transaction.Commit();
  return result;
}

}  // namespace kuvo
