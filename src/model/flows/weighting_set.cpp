// Weighting sets: weights, the kind rule, the three stored forms, the
// comparison of weights and the assessment-method lookups of the engine.
#include "model/flows/weighting_set.h"

#include <algorithm>
#include <array>
#include <exception>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"
#include "model/core/search_criteria.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/quality_indicator.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/row_saver.h"

namespace kuvo {

const TResStringRec SWeightingCaption = {"Weighting"};
const TResStringRec SNormalizationCaption = {"Normalization"};
const TResStringRec SInterpretationCaption = {"Interpretation"};
const TResStringRec SWeightQuantityCaption = {"Quantity"};
const TResStringRec SWeightNotPresent = {"not present"};
const TResStringRec SInterpretationClassUnknown = {"The ObjectClass of this class can not be determined"};

namespace {

constexpr std::string_view kWeightsKey = "weights";
constexpr std::string_view kQuantityRefKey = "quantity-ref";
constexpr std::string_view kFactorKey = "factor";
constexpr std::string_view kVariationKey = "variation";
constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kHintSeparator = ", ";

constexpr std::array<int32_t, kCommonFieldCount> kInterpretationFieldIds = {
    fid::xBewert_xID,          fid::xBewert_xTyp,         fid::xBewert_xBenutzer_ID, fid::xBewert_xDatum_Zeit,
    fid::xBewert_xName,        fid::xBewert_xGUID,        fid::xBewert_xFlags,       fid::xBewert_xVersionNo,
    fid::xBewert_xObjectState, fid::xBewert_xObjectClass, fid::xBewert_xQAStatus,    fid::xBewert_xGroup,
};

// "n %".
std::string VariationText(int32_t variation) { return IntToText(variation) + " %"; }

// The "not in" list of the quantity ids of the weights.
std::string QuantityIdList(const std::vector<std::unique_ptr<TWeight>>& weights) {
  std::string list;
  for (const auto& weight : weights) {
    if (weight->FQuantity == nullptr) continue;
    if (!list.empty()) list += ',';
    list += IntToText(weight->FQuantity->GetId());
  }
  return list;
}

}  // namespace

// ---------------------------------------------------------------- TWeight

std::unique_ptr<TWeight> TWeight::Clone() const {
  auto copy = std::make_unique<TWeight>(nullptr, 0, 0);
  copy->Assign(*this);
  return copy;
}

void TWeight::Assign(const TWeight& other) {
  FQuantity = other.FQuantity;
  FFactor = other.FFactor;
  FVariation = other.FVariation;
  FPendingGuid = other.FPendingGuid;
}

TGUID TWeight::GetQuantityGUID() const { return FQuantity != nullptr ? FQuantity->GetGuid() : FPendingGuid; }

void TWeight::RelinkQuantity(const TReferenceResolver& resolver, TKuvoObject* requester) {
  const TGUID guid = GetQuantityGUID();
  if (FQuantity == nullptr && IsNullGuid(guid)) return;
  IChangeTrackedObj* found = resolver(requester, guid);
  if (found == nullptr || found->GetState() == TObjectState::os_Deleted) {
    FQuantity = nullptr;
    FPendingGuid = guid;
    return;
  }
  auto* quantity = dynamic_cast<TQuantity*>(found);
  if (quantity == nullptr) throw EInvalidCast("Invalid class typecast");
  FQuantity = quantity;
  FPendingGuid = TGUID{};
}

// ---------------------------------------------------------------- TInterpretation

TInterpretation::TInterpretation() { SetObjectClass(TObjectType::Interpretation); }

TInterpretation::~TInterpretation() = default;

std::span<const int32_t> TInterpretation::GetFieldIds() const { return kInterpretationFieldIds; }

TObjectType TInterpretation::GetObjectClass() const {
  const TObjectType stored = TScaleableKuvoObject::GetObjectClass();
  if (stored != TObjectType::Unknown) return stored;
  if (GetObjectCache() == nullptr) return TObjectType::Interpretation;
  if (IsOfType(kNormalizationFolderId)) return TObjectType::Normalization;
  if (IsOfType(kWeightingFolderId)) return TObjectType::Weighting;
  throw EInvalidObjectClass(LoadResText(SInterpretationClassUnknown));
}

std::string TInterpretation::GetKindCaption() const {
  switch (GetObjectClass()) {
    case TObjectType::Weighting:
      return LoadResText(SWeightingCaption);
    case TObjectType::Normalization:
      return LoadResText(SNormalizationCaption);
    default:
      return LoadResText(SInterpretationCaption);
  }
}

// ---- Weights ----

TWeight* TInterpretation::GetWeight(int32_t index) const {
  if (index < 0 || index >= GetWeightCount()) return nullptr;
  return FWeights[static_cast<size_t>(index)].get();
}

int32_t TInterpretation::AddWeight(std::unique_ptr<TWeight> weight) {
  FWeights.push_back(std::move(weight));
  return GetWeightCount() - 1;
}

void TInterpretation::DeleteWeight(int32_t index) {
  if (index < 0 || index >= GetWeightCount()) return;
  FWeights.erase(FWeights.begin() + index);
}

TWeight* TInterpretation::FindWeight(const TKuvoObject* quantity) const {
  for (const auto& weight : FWeights)
    if (weight->FQuantity != nullptr && weight->FQuantity == quantity) return weight.get();
  return nullptr;
}

double TInterpretation::GetReciprocalFactor(const TQuantity* quantity) const {
  const TWeight* weight = quantity != nullptr ? FindWeight(quantity) : nullptr;
  if (weight == nullptr || weight->FFactor == 0) return 0;
  return 1 / weight->FFactor;
}

std::string TInterpretation::FormatWeightLine(const TWeight& weight) const {
  return FormatWeightLine(weight, CurrentPrecisionFmt());
}

std::string TInterpretation::FormatWeightLine(const TWeight& weight, std::string_view precision_fmt) const {
  std::string symbol;
  if (weight.FQuantity != nullptr)
    if (const TUnit* unit = weight.FQuantity->GetReferenceUnit()) symbol = unit->GetReferenceSymbol();
  return FormatPrecision(weight.FFactor, precision_fmt) + "\t" + symbol + "\t" + VariationText(weight.FVariation);
}

// ---- The set as an assessment method ----

std::vector<std::string> TInterpretation::GetIndicatorNames() const {
  std::vector<std::string> names;
  for (const auto& weight : FWeights)
    if (weight->FQuantity != nullptr) names.push_back(weight->FQuantity->GetName());
  return names;
}

std::string TInterpretation::GetIndicatorList() const {
  std::string list;
  for (const std::string& name : GetIndicatorNames()) {
    if (!list.empty()) list += kLineBreak;
    list += name;
  }
  return list;
}

TWeight* TInterpretation::FindIndicatorWeight(std::string_view name) const {
  const std::string wanted = TrimWhite(name);
  for (auto it = FWeights.rbegin(); it != FWeights.rend(); ++it)
    if ((*it)->FQuantity != nullptr && SameText((*it)->FQuantity->GetName(), wanted)) return it->get();
  return nullptr;
}

// ---- Linking ----

void TInterpretation::RelinkWeights(const TReferenceResolver& resolver) {
  for (const auto& weight : FWeights) weight->RelinkQuantity(resolver, this);
  for (int32_t i = GetWeightCount() - 1; i >= 0; --i) {
    const TWeight& weight = *FWeights[static_cast<size_t>(i)];
    if (weight.FQuantity != nullptr) continue;
    AppendToMessageLog("Weighting \"" + GetName() + "\": the weight of the quantity " +
                       GuidToStr(weight.GetQuantityGUID()) + " was removed, the quantity does not exist.");
    DeleteWeight(i);
  }
}

void TInterpretation::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TScaleableKuvoObject::ResolveReferencesFromCache(resolver);
  RelinkWeights(resolver);
}

// ---- JSON ----

void TInterpretation::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TScaleableKuvoObject::WriteToJSON(adapter);
  TJSONArraySOAdapter* array = adapter.AddArray(kWeightsKey);
  for (const auto& weight : FWeights) {
    TJSONObjectSOAdapter* item = array->AddObject();
    item->SetGuid(kQuantityRefKey, weight->GetQuantityGUID());
    item->SetDouble(kFactorKey, weight->FFactor);
    item->SetInteger(kVariationKey, weight->FVariation);
  }
}

void TInterpretation::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TScaleableKuvoObject::ReadFromJSON(adapter);
  if (IsStub()) return;
  TJSONArraySOAdapter* array = adapter.GetArray(kWeightsKey);
  if (array == nullptr) return;
  FWeights.clear();
  IObjectCache* cache = GetObjectCache();
  for (int32_t i = 0; i < array->Count(); ++i) {
    TJSONObjectSOAdapter* item = array->GetItem(i);
    const TGUID guid = item->GetGuid(kQuantityRefKey, TGUID{});  // raises EConvertError for a bad GUID text
    auto* quantity = cache != nullptr ? dynamic_cast<TQuantity*>(cache->GetObjectByGuid(guid, kQuantityTypeCode))
                                      : nullptr;
    auto weight = std::make_unique<TWeight>(quantity, item->GetDouble(kFactorKey, 0),
                                            item->GetInteger(kVariationKey, 0));
    if (quantity == nullptr) weight->SetPendingQuantityGUID(guid);
    AddWeight(std::move(weight));
  }
}

// ---- Model text stream ----

void TInterpretation::WriteToStream(TKuvoFileStream& stream) {
  TScaleableKuvoObject::WriteToStream(stream);
  if (IsStub()) return;
  std::vector<const TWeight*> linked;
  for (const auto& weight : FWeights)
    if (weight->FQuantity != nullptr) linked.push_back(weight.get());
  stream.WriteLine(IntToText(static_cast<int64_t>(linked.size())));
  for (const TWeight* weight : linked)
    stream.WriteLine(IntToText(weight->FQuantity->GetId()) + "," + QuoteField(FloatToText(weight->FFactor)) + "," +
                     IntToText(weight->FVariation));
}

void TInterpretation::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TScaleableKuvoObject::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  FWeights.clear();
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  const int32_t count = stream.ReadCountField(line, pos, "weight");
  IObjectCache* cache = GetObjectCache();
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    pos = 0;
    const int32_t quantity_id = GetNextIntField(line, pos);
    const double factor = GetNextFloatField(line, pos);
    const int32_t variation = GetNextIntField(line, pos);
    auto* quantity =
        cache != nullptr ? dynamic_cast<TQuantity*>(cache->GetObjectById(quantity_id, kQuantityTypeCode)) : nullptr;
    if (quantity == nullptr) continue;  // a quantity the model does not hold: the weight is dropped
    AddWeight(std::make_unique<TWeight>(quantity, factor, variation));
  }
}

// ---- Copy, clear, references ----

void TInterpretation::Assign(const TKuvoObject* source) {
  if (source == this) return;
  TScaleableKuvoObject::Assign(source);
  const auto* other = dynamic_cast<const TInterpretation*>(source);
  if (other == nullptr || IsStub()) return;
  for (const auto& weight : other->FWeights) AddWeight(weight->Clone());
}

void TInterpretation::Clear() {
  TScaleableKuvoObject::Clear();
  while (!FWeights.empty()) FWeights.pop_back();
}

bool TInterpretation::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (TScaleableKuvoObject::UsesObject(other, mode)) return true;
  return dynamic_cast<const TQuantity*>(other) != nullptr && FindWeight(other) != nullptr;
}

void TInterpretation::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TScaleableKuvoObject::ReplaceReference(old_object, new_object, mode);
  if (new_object == nullptr || new_object->IsStub()) return;
  auto* new_quantity = dynamic_cast<TQuantity*>(new_object);
  if (new_quantity == nullptr || dynamic_cast<TQuantity*>(old_object) == nullptr) return;
  for (int32_t i = 0; i < GetWeightCount(); ++i) {
    TWeight& weight = *FWeights[static_cast<size_t>(i)];
    if (weight.FQuantity != old_object) continue;
    if (UsesObject(new_quantity, 0))
      DeleteWeight(i);
    else
      weight.FQuantity = new_quantity;
    return;
  }
}

bool TInterpretation::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                          bool with_references, bool skip_process_links) {
  const bool added = TScaleableKuvoObject::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (added && !IsStub())
    for (const auto& weight : FWeights)
      if (weight->FQuantity != nullptr)
        weight->FQuantity->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  return added;
}

std::string TInterpretation::GetHint() const {
  std::string hint;
  for (const std::string& name : GetIndicatorNames()) {
    if (!hint.empty()) hint += kHintSeparator;
    hint += name;
  }
  return hint;
}

void TInterpretation::CollectRequiredReferences(TRequiredReferenceList& list) {
  TScaleableKuvoObject::CollectRequiredReferences(list);
  for (const auto& weight : FWeights)
    list.Add(weight->GetQuantityGUID(), kRequiredStateReference, TObjectType::Quantity);
  list.Normalize();
}

// ---- Search ----

void TInterpretation::FillSearchPropertyNodes(TUVSPTree& tree) const {
  TScaleableKuvoObject::FillSearchPropertyNodes(tree);
  AddCommonSearchProperty(tree, kSearchPropertyWeightedQuantity);
}

bool TInterpretation::MatchesReferencesEx(TSearchCriteria& criteria) const {
  if (TScaleableKuvoObject::MatchesReferencesEx(criteria)) return true;
  const bool asked = std::any_of(criteria.ReferenceProperties.begin(), criteria.ReferenceProperties.end(),
                                 [](const auto& description) {
                                   return description->PropertyId == kSearchPropertyWeightedQuantity;
                                 });
  if (!asked) return false;
  for (const TGUID& guid : criteria.ReferencedObjects)
    for (const auto& weight : FWeights)
      if (weight->FQuantity != nullptr && weight->FQuantity->GetGuid() == guid) {
        if (criteria.AddFoundReference(guid)) return true;
        break;
      }
  return false;
}

// ---- Database ----

void TInterpretation::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TScaleableKuvoObject::SaveDetailsToDB(store);
  const int32_t id = GetId();
  IDataFieldConstraintPtr own_rows = CreateEqualsConstraint(fid::xBFaktor_xBew_ID, id);
  const std::string kept = QuantityIdList(FWeights);
  store.DeleteRows(TKuvoDBTables::zdbtEvalFactors,
                   kept.empty() ? own_rows
                                : CombineConstraintsAnd(own_rows, std::make_shared<TDataFieldConstraint>(
                                                                      fid::xBFaktor_xG_ID,
                                                                      TDataFieldRelation::drNotIn, Variant(kept))));
  if (kept.empty()) return;
  IDataSetPtr rows = store.OpenTable(TKuvoDBTables::zdbtEvalFactors, own_rows);
  if (rows == nullptr) {
    row_saver::CheckNoTableToWrite(store, TKuvoDBTables::zdbtEvalFactors);
    return;
  }
  row_saver::WriteRows(store, rows, [&](IDataSet& data) {
    for (const auto& weight : FWeights) {
      if (weight->FQuantity == nullptr) continue;
      const int32_t quantity_id = weight->FQuantity->GetId();
      if (data.Locate(*CreateEqualsConstraint(fid::xBFaktor_xG_ID, quantity_id)))
        data.Edit();
      else
        data.Append();
      data.SetAsInteger(fid::xBFaktor_xBew_ID, id);
      data.SetAsInteger(fid::xBFaktor_xG_ID, quantity_id);
      data.SetAsFloat(fid::xBFaktor_xBFaktor, weight->FFactor);
      data.SetAsInteger(fid::xBFaktor_xStreubreite, weight->FVariation);
      data.Post();
    }
  });
}

void TInterpretation::DeleteDetailsFromDB() {
  TScaleableKuvoObject::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtEvalFactors, CreateEqualsConstraint(fid::xBFaktor_xBew_ID, GetId()),
                        nullptr);
  store->SetObjectState(TKuvoDBTables::zdbtInterpretation, CreateGuidEqualsConstraint(fid::xBewert_xGUID, FGuid),
                        nullptr);
}

bool TInterpretation::DeleteFromDB(TDatabaseInfoBase& store) {
  bool deleted = false;
  RunInStoreTransaction(store, ClassName() + ".DeleteFromDB: ID=" + IntToText(GetId()), [&] {
    store.DeleteRows(TKuvoDBTables::zdbtEvalFactors, CreateEqualsConstraint(fid::xBFaktor_xBew_ID, GetId()));
    deleted = TScaleableKuvoObject::DeleteFromDB(store);
  });
  return deleted;
}

// ---- Comparison ----

void TInterpretation::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TScaleableKuvoObject::CompareTo(other, report);
  if (const auto* set = dynamic_cast<const TInterpretation*>(&other))
    CompareWeights(*set, report, CurrentPrecisionFmt());
}

void TInterpretation::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report,
                                std::string_view precision_fmt) const {
  TScaleableKuvoObject::CompareTo(other, report);
  if (const auto* set = dynamic_cast<const TInterpretation*>(&other)) CompareWeights(*set, report, precision_fmt);
}

// This set is the stored state, `other` the edited one. A changed variation
// is a data change; a changed factor or a weight only one side has is a
// changed reference (the quantity), which users of the set must follow.
void TInterpretation::CompareWeights(const TInterpretation& other, TKuvoChangeReport& report,
                                     std::string_view precision_fmt) const {
  TKuvoChangeDetailList& details = report.GetDetails();
  const std::string not_present = LoadResText(SWeightNotPresent);
  details.BeginSection(StripHotkeyText(LoadResText(SWeightQuantityCaption)));
  const auto find_in = [](const TInterpretation& set, const TQuantity* quantity) -> const TWeight* {
    for (const auto& weight : set.FWeights)
      if (weight->FQuantity != nullptr && IsSameRootObject(weight->FQuantity, quantity)) return weight.get();
    return nullptr;
  };
  for (const auto& own : FWeights) {
    if (own->FQuantity == nullptr) continue;
    const std::string name = GetObjectDisplayName(own->FQuantity, false);
    const TWeight* counterpart = find_in(other, own->FQuantity);
    if (counterpart == nullptr) {
      report.GetChangedReferences().Add(own->FQuantity);
      details.AddDetail(name, FormatWeightLine(*own, precision_fmt), not_present);
    } else if (CompareValues(own->FFactor, counterpart->FFactor) == 0) {
      if (own->FVariation != counterpart->FVariation) {
        report.FDataChanged = true;
        details.AddDetail(name, FormatWeightLine(*own, precision_fmt), FormatWeightLine(*counterpart, precision_fmt));
      }
    } else {
      report.GetChangedReferences().Add(own->FQuantity);
      details.AddDetail(name, FormatWeightLine(*own, precision_fmt), FormatWeightLine(*counterpart, precision_fmt));
    }
  }
  for (const auto& theirs : other.FWeights) {
    if (theirs->FQuantity == nullptr || find_in(*this, theirs->FQuantity) != nullptr) continue;
    report.GetChangedReferences().Add(theirs->FQuantity);
    details.AddDetail(GetObjectDisplayName(theirs->FQuantity, false), not_present,
                      FormatWeightLine(*theirs, precision_fmt));
  }
  details.EndSection();
  if (report.HasChangedReferences()) report.FChangedObject = const_cast<TInterpretation*>(this);
}

// ---- Units ----

bool TInterpretation::RescaleUnit(TKuvoObject* unit, double factor) {
  bool changed = false;
  for (const auto& weight : FWeights) {
    if (weight->FQuantity == nullptr || weight->FQuantity->GetReferenceUnit() != unit) continue;
    weight->FFactor *= factor;
    changed = true;
  }
  return changed;
}

// ---------------------------------------------------------------- assessment methods

std::vector<TInterpretation*> GetAssessmentMethods(IObjectCache& cache) {
  std::vector<TInterpretation*> methods;
  for (TKuvoObject* object = cache.GetFirstObjectInFolder(kWeightingFolderId); object != nullptr;
       object = cache.GetNextObjectInFolder(object)) {
    auto* method = dynamic_cast<TInterpretation*>(object);
    if (method != nullptr && method->GetVisible() && !method->GetBlackBox()) methods.push_back(method);
  }
  return methods;
}

std::string GetAssessmentMethodList(IObjectCache& cache) {
  std::string list;
  for (const TInterpretation* method : GetAssessmentMethods(cache)) {
    if (!list.empty()) list += kLineBreak;
    list += method->GetName();
  }
  return TrimWhite(list);
}

TInterpretation* FindAssessmentMethod(IObjectCache& cache, std::string_view name) {
  for (TKuvoObject* object = cache.FindObjectByName(name, kWeightingFolderId); object != nullptr;
       object = cache.FindNextObjectByName(name, object)) {
    // The same sets as GetAssessmentMethods: the name search covers the whole
    // kind, normalisation sets and sub-folders included.
    auto* method = dynamic_cast<TInterpretation*>(object);
    if (method == nullptr || method->GetBlackBox() || method->GetTypeId() != kWeightingFolderId) continue;
    if (SameText(method->GetName(), name)) return method;
  }
  return nullptr;
}

}  // namespace kuvo
