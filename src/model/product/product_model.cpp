#include "model/product/product_model.h"

#include <algorithm>
#include <array>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"
#include "model/core/search_criteria.h"
#include "model/flows/flow_base.h"
#include "model/plans/plan_base.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "model/product/pm_lookup.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

constexpr std::array<int32_t, kCommonFieldCount> kProductModelFieldIds = {
    fid::xProdmod_xID,         fid::xProdmod_xTyp,        fid::xProdmod_xBenutzer_ID, fid::xProdmod_xDatum_Zeit,
    fid::xProdmod_xName,       fid::xProdmod_xGUID,       fid::xProdmod_xFlags,       fid::xProdmod_xVersionNo,
    fid::xProdmod_xObjectState, fid::xProdmod_xObjectClass, fid::xProdmod_xQAStatus,  fid::xProdmod_xGroup,
};

constexpr int32_t kLinkRecord = 1;
constexpr int32_t kConnectionRecord = 2;
constexpr int32_t kPrecedenceRecord = 3;

bool exporting_product_model = false;

int32_t IdOr(const TKuvoObject* object, int32_t none) { return object != nullptr ? object->GetId() : none; }

// ---- ISO text ----

void WriteLines(std::string& text, const std::string& lines_text) {
  const std::vector<std::string> lines = lines_text.empty() ? std::vector<std::string>{} : SplitTextLines(lines_text);
  text += "," + IntToText(static_cast<int64_t>(lines.size()));
  for (const std::string& line : lines) text += "," + QuoteField(line);
}

std::string ReadLines(std::string_view text, size_t& pos) {
  const int32_t count = GetNextBoundedCountField(text, pos);
  std::string lines;
  for (int32_t i = 0; i < count; ++i) lines += (i > 0 ? "\r\n" : "") + GetNextField(text, pos);
  return lines;
}

void WriteList(std::string& text, const TIsoList& list, bool guid_form) {
  if (list == nullptr) {
    text += ",0";
    return;
  }
  text += "," + IntToText(static_cast<int64_t>(list->size()));
  for (const TIsoListItem& item : *list) {
    if (item.Object != nullptr)
      text += "," + IntToText(item.Object->GetTypeId()) + "," +
              (guid_form ? GuidToStr(item.Object->GetGuid()) : IntToText(item.Object->GetId()));
    else if (item.Folder != nullptr)
      text += ",-1," + (guid_form ? GuidToStr(item.Folder->GetGuid()) : IntToText(item.Folder->GetId()));
    else
      text += ",0,0";
  }
}

TIsoList ReadList(std::string_view text, size_t& pos) {
  const int32_t count = GetNextBoundedCountField(text, pos);
  if (count <= 0) return nullptr;
  auto list = std::make_unique<std::vector<TIsoListItem>>();
  IObjectCache* cache = GetObjectCache();
  for (int32_t i = 0; i < count; ++i) {
    const int32_t kind = GetSTypeID(GetNextIntField(text, pos));
    const int32_t id = GetNextIntField(text, pos);
    if (cache == nullptr) continue;
    TIsoListItem item;
    if (kind < 0)
      item.Folder = cache->GetTypeById(EnsureExtendedRange(id));
    else
      item.Object = cache->GetObjectById(id, kind);
    if (item.Folder != nullptr || item.Object != nullptr) list->push_back(item);
  }
  return list;
}

bool SameLists(const TIsoList& a, const TIsoList& b) {
  if (a == nullptr || b == nullptr) return a == nullptr && b == nullptr;
  if (a->size() != b->size()) return false;
  for (const TIsoListItem& item : *a) {
    const bool found = std::any_of(b->begin(), b->end(), [&](const TIsoListItem& other) {
      return item.Object != nullptr ? IsSameRootObject(item.Object, other.Object)
                                    : other.Object == nullptr && IsSameRootObject(item.Folder, other.Folder);
    });
    if (!found) return false;
  }
  return true;
}

template <class F>
void ForEachIsoList(TIsoInfo& iso, F&& action) {
  for (TIsoList& list : iso.QuantityLists) action(list);
  for (TIsoList& list : iso.FlowListsA) action(list);
  for (TIsoList& list : iso.GroupLists) action(list);
  for (TIsoList& list : iso.FlowListsB) action(list);
}

bool ListHolds(const TIsoList& list, const TKuvoObject* object) {
  return list != nullptr &&
         std::any_of(list->begin(), list->end(), [object](const TIsoListItem& item) { return item.Object == object; });
}

}  // namespace

bool ExportingProductModel() { return exporting_product_model; }
void SetExportingProductModel(bool value) { exporting_product_model = value; }

void TIsoInfo::ClearLists() {
  for (TIsoList& list : QuantityLists) list.reset();
  for (TIsoList& list : FlowListsA) list.reset();
  for (TIsoList& list : FlowListsB) list.reset();
  GroupLists.clear();
  GroupNames.clear();
  GroupValues.clear();
}

// ---------------------------------------------------------------- construction

TProductModel::TProductModel()
    : FLubricantMappings(std::make_unique<TPMLubricantMappings>(this)),
      FPartIdSequence(NewPMSequence(1)),
      FPartTree(std::make_unique<TPMTree>(this)) {
  SetObjectClass(TObjectType::ProductModel);
  CreateRootPart(GetDefaultRootPartName());
}

TProductModel::~TProductModel() {
  FDisassemblyRoot = nullptr;
  FPartTree->Clear();
}

std::span<const int32_t> TProductModel::GetFieldIds() const { return kProductModelFieldIds; }

std::string TProductModel::GetKindCaption() const { return "Product model"; }

int32_t TProductModel::NextPartId() { return FPartIdSequence->Next(); }

void TProductModel::SetPartIdSequence(int32_t next_id) { FPartIdSequence = NewPMSequence(next_id); }

TPMPart* TProductModel::CreateRootPart(const std::string& name) { return FPartTree->NewRootPart(name); }

IScenarioPMNode* TProductModel::GetRootPart(int32_t index) const {
  const TPMPart* part = index >= 0 && index < GetRootPartCount() ? FPartTree->GetRootPart(index) : nullptr;
  return part != nullptr ? part->GetScenarioNode() : nullptr;
}

std::string TProductModel::GetDefaultRootPartName() const {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return {};
  return cache->GetDatabaseLanguageCode() == "EN" ? "New" : "Neu";
}

// ---------------------------------------------------------------- plans and disassembly

void TProductModel::SetDisassemblingPlan(TBasicPlan* plan) {
  if (plan != nullptr && plan->GetId() > 0 &&
      std::none_of(FDisassemblingScenarios.begin(), FDisassemblingScenarios.end(),
                   [plan](const TBasicPlan* member) { return member->GetId() == plan->GetId(); }))
    FDisassemblingScenarios.push_back(plan);
  FDisassemblyPlan = plan;
  SetDisassemblyState(1);
}

std::string TProductModel::GetDisassemblingScenarioIds() const {
  std::string text;
  for (const TBasicPlan* plan : FDisassemblingScenarios) text += (text.empty() ? "" : ",") + IntToText(plan->GetId());
  return text;
}

void TProductModel::SetDisassemblingScenarioIds(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    TBasicPlan* plan = FindPlanById(GetNextIntField(text, pos));
    if (plan != nullptr && std::find(FDisassemblingScenarios.begin(), FDisassemblingScenarios.end(), plan) ==
                               FDisassemblingScenarios.end())
      FDisassemblingScenarios.push_back(plan);
  }
}

TBasicPlan* TProductModel::FindPlanById(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr && id > 0 ? CheckedCast<TBasicPlan>(cache->GetObjectById(id, kPlanTypeCode)) : nullptr;
}

void TProductModel::SetDisassemblyState(uint8_t state) {
  FDisassemblyState = state;
  if (state == 1) FLastDisassemblyStep = 0;
}

TPMPart* TProductModel::GetDisassemblyRoot() const {
  return FDisassemblyRoot != nullptr ? FDisassemblyRoot : FPartTree->GetRootPart(0);
}

void TProductModel::SetDisassemblyRoot(TPMPart* part) {
  if (part == FDisassemblyRoot) return;
  FDisassemblyRoot = part;
  SetDisassemblyState(1);
}

// ---------------------------------------------------------------- catalogue and preferences

void TProductModel::AddCategory(const std::string& text) {
  if (text.empty() || std::find(FCategories.begin(), FCategories.end(), text) != FCategories.end()) return;
  FCategories.push_back(text);
  std::sort(FCategories.begin(), FCategories.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

void TProductModel::AddCategories(const std::string& text) {
  const std::string trimmed = TrimWhite(text);
  if (trimmed.empty()) return;
  for (const std::string& line : SplitTextLines(trimmed)) AddCategory(line);
}

void TProductModel::RebuildCatalogues() {
  for (TPMPart* part : FPartTree->AllParts()) {
    AddCategories(part->GetDismantlingGroups());
    if (!part->IsAlternative()) continue;
    for (int32_t i = 0; i < part->GetChildCount(); ++i)
      if (auto* child = dynamic_cast<TPMPart*>(part->GetChild(i))) RenamePreference("", child->GetAlternativePrefix());
  }
}

namespace {

int32_t IndexOfName(const std::vector<std::string>& names, const std::string& name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameText(names[i], name)) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

void TProductModel::RenamePreference(const std::string& old_name, const std::string& new_name) {
  if (old_name == new_name) return;
  const int32_t old_index = old_name.empty() ? -1 : IndexOfName(FPreferences, old_name);
  if (old_index >= 0 && SameText(old_name, new_name)) {
    FPreferences[static_cast<size_t>(old_index)] = new_name;
    return;
  }
  size_t position = old_index >= 0 ? static_cast<size_t>(old_index) : FPreferences.size();
  if (!new_name.empty() && IndexOfName(FPreferences, new_name) < 0) {
    if (old_index >= 0) {
      FPreferences.insert(FPreferences.begin() + static_cast<std::ptrdiff_t>(position) + 1, new_name);
    } else {
      FPreferences.push_back(new_name);
      ++position;
    }
  }
  if (old_index < 0) return;
  for (TPMPart* part : FPartTree->AllParts())
    if (part->IsUnderAlternativeGroup() && SameText(part->GetAlternativePrefix(), old_name)) return;
  FPreferences.erase(FPreferences.begin() + old_index);
}

int32_t TProductModel::GetPreferredAlternative(const std::vector<std::string>& names) const {
  if (names.empty()) return -1;
  for (const std::string& preferred : FPreferences) {
    const int32_t index = IndexOfName(names, preferred);
    if (index >= 0) return index;
  }
  return 0;
}

std::string TProductModel::GetPreferencesText() const {
  std::string text;
  for (const std::string& name : FPreferences) text += name + "\r\n";
  return text;
}

void TProductModel::SetPreferencesText(std::string_view text) {
  FPreferences.clear();
  for (const std::string& line : SplitTextLines(text))
    if (!line.empty()) FPreferences.push_back(line);
}

// ---------------------------------------------------------------- ISO text

std::string TProductModel::GetIsoText(bool guid_form) const {
  std::string text = QuoteField(FIso.Text1) + "," + QuoteField(FIso.Text2);
  for (const TIsoList& list : FIso.QuantityLists) WriteList(text, list, guid_form);
  WriteLines(text, FIso.LinesA);
  WriteLines(text, FIso.LinesB);
  for (const TIsoList& list : FIso.FlowListsA) WriteList(text, list, guid_form);
  text += "," + IntToText(static_cast<int64_t>(FIso.GroupNames.size()));
  for (const std::string& name : FIso.GroupNames) text += "," + QuoteField(name);
  for (const TIsoList& list : FIso.GroupLists) WriteList(text, list, guid_form);
  for (const std::string& value : FIso.GroupValues) text += "," + QuoteField(value);
  text += "," + QuoteField(FIso.Text3);
  for (double coefficient : FIso.Coefficients) text += "," + QuoteField(FloatToText(coefficient));
  WriteLines(text, FIso.LinesC);
  for (const TIsoList& list : FIso.FlowListsB) WriteList(text, list, guid_form);
  WriteLines(text, FIso.LinesD);
  text += "," + IntToText(FIso.Number);
  return text;
}

void TProductModel::SetIsoText(const std::string* text) {
  FIso.ClearLists();
  if (text == nullptr) {
    FIso.Text1.clear();
    FIso.Text2.clear();
    return;
  }
  const std::string_view line = *text;
  size_t pos = 0;
  FIso.Text1 = GetNextField(line, pos);
  FIso.Text2 = GetNextField(line, pos);
  for (TIsoList& list : FIso.QuantityLists) list = ReadList(line, pos);
  FIso.LinesA = ReadLines(line, pos);
  FIso.LinesB = ReadLines(line, pos);
  for (TIsoList& list : FIso.FlowListsA) list = ReadList(line, pos);
  const int32_t groups = GetNextBoundedCountField(line, pos);
  for (int32_t i = 0; i < groups; ++i) {
    std::string name = GetNextField(line, pos);
    FIso.GroupNames.push_back(name.empty() ? " " : name);
  }
  for (int32_t i = 0; i < groups; ++i) FIso.GroupLists.push_back(ReadList(line, pos));
  for (int32_t i = 0; i < groups; ++i) {
    std::string value = GetNextField(line, pos);
    FIso.GroupValues.push_back(value.empty() ? "0" : value);
  }
  if (pos >= line.size()) {
    // Older texts end after the group values.
    FIso.Text3.clear();
    FIso.Coefficients = TIsoInfo::kDefaultCoefficients;
    FIso.LinesC.clear();
    FIso.LinesD.clear();
    return;
  }
  FIso.Text3 = GetNextField(line, pos);
  for (double& coefficient : FIso.Coefficients) coefficient = GetNextFloatField(line, pos);
  FIso.LinesC = ReadLines(line, pos);
  for (TIsoList& list : FIso.FlowListsB) list = ReadList(line, pos);
  FIso.LinesD = pos < line.size() ? ReadLines(line, pos) : std::string();
  if (pos < line.size()) FIso.Number = GetNextIntField(line, pos);
}

// ---------------------------------------------------------------- model-object chain

TKuvoRootObject* TProductModel::GetInstance(int32_t index) const {
  const int32_t roots = FPartTree->GetRootPartCount();
  if (index < 0) return nullptr;
  // Root parts are no model objects: the part tree gives them.
  if (index < roots) return nullptr;
  index -= roots;
  if (FUsePhasePlan != nullptr) {
    if (index == 0) return FUsePhasePlan;
    --index;
  }
  return index == 0 ? FDisassemblyPlan : nullptr;
}

int32_t TProductModel::GetInstanceCount() const {
  return FPartTree->GetRootPartCount() + (FUsePhasePlan != nullptr ? 1 : 0) + (FDisassemblyPlan != nullptr ? 1 : 0);
}

bool TProductModel::IsEmpty() const {
  return FPartTree->GetRootPartCount() == 0 && FPartTree->GetRelationCount() == 0 && FUsePhasePlan == nullptr &&
         FDisassemblyPlan == nullptr;
}

void TProductModel::Clear() {
  MarkAllChainsChanged();
  SetDisassemblyRoot(nullptr);
  FPartTree->Clear();
  FCategories.clear();
  FUsePhasePlan = nullptr;
  FDisassemblyPlan = nullptr;
  FDisassemblingScenarios.clear();
  FDisassemblyCostRate = kDefaultDisassemblyCostRate;
  SetDisassemblyState(1);
  FIso.ClearLists();
  FLubricantMappings->Clear();
  FPreferences.clear();
  TScenarioKuvoObject::Clear();
}

void TProductModel::Assign(const TKuvoObject* source) {
  TScenarioKuvoObject::Assign(source);
  const auto* other = dynamic_cast<const TProductModel*>(source);
  if (other == nullptr || other == this) return;
  MarkAllChainsChanged();
  FDisassemblyRoot = nullptr;
  FPartTree = other->FPartTree->CloneFor(this);
  FLubricantMappings->Assign(*other->FLubricantMappings);
  FCategories = other->FCategories;
  FUsePhasePlan = other->FUsePhasePlan;
  FDisassemblyPlan = other->FDisassemblyPlan;
  FDisassemblingScenarios = other->FDisassemblingScenarios;
  FIgnorePrecedences = other->FIgnorePrecedences;
  FDisassemblyCostRate = other->FDisassemblyCostRate;
  SetDisassemblyState(other->FDisassemblyState);
  const std::string iso = other->GetIsoText(false);
  SetIsoText(&iso);
  FPreferences = other->FPreferences;
  FPartIdSequence = NewPMSequence(other->FPartIdSequence->Current() + 1);
}

void TProductModel::SortLists() {
  TScenarioKuvoObject::SortLists();
  FPartTree->SortRelations();
}

bool TProductModel::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == this || other == nullptr) return false;
  if (TScenarioKuvoObject::UsesObject(other, mode)) return true;
  if (other == FUsePhasePlan || other == FDisassemblyPlan) return true;
  if (FPartTree->UsesObject(other) || FLubricantMappings->UsesObject(other)) return true;
  for (const TIsoList& list : FIso.QuantityLists)
    if (ListHolds(list, other)) return true;
  for (const TIsoList& list : FIso.GroupLists)
    if (ListHolds(list, other)) return true;
  for (const TIsoList& list : FIso.FlowListsA)
    if (ListHolds(list, other)) return true;
  for (const TIsoList& list : FIso.FlowListsB)
    if (ListHolds(list, other)) return true;
  return false;
}

void TProductModel::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TScenarioKuvoObject::ReplaceReference(old_object, new_object, mode);
  if (old_object == nullptr) return;
  MarkAllChainsChanged();
  FPartTree->ReplaceReference(old_object, new_object);
  FLubricantMappings->ReplaceReference(old_object, new_object);
  if (FUsePhasePlan == old_object) FUsePhasePlan = dynamic_cast<TBasicPlan*>(new_object);
  if (FDisassemblyPlan == old_object) SetDisassemblingPlan(dynamic_cast<TBasicPlan*>(new_object));
  ForEachIsoList(FIso, [&](TIsoList& list) {
    if (list == nullptr) return;
    auto it = std::find_if(list->begin(), list->end(), [&](const TIsoListItem& item) { return item.Object == old_object; });
    if (it == list->end()) return;
    list->erase(it);
    if (new_object != nullptr) list->push_back({new_object, nullptr});
  });
}

bool TProductModel::MatchesText(std::string_view text, int32_t mode) const {
  const std::string lower = LowerCaseStr(text);
  const bool inherited = TScenarioKuvoObject::MatchesText(lower, mode);
  if (inherited || mode != 0) return inherited;
  auto holds = [&](const std::string& value) { return LowerCaseStr(value).find(lower) != std::string::npos; };
  for (int32_t i = 0; i < FPartTree->GetRelationCount(); ++i)
    if (auto* connection = dynamic_cast<TPMConnection*>(FPartTree->GetRelation(i)))
      if (holds(connection->GetName()) || holds(connection->GetComment())) return true;
  return holds(FIso.Text1) || holds(FIso.Text2);
}

bool TProductModel::MatchesPropertyText(const TSearchCriteria& criteria) const {
  if (TScenarioKuvoObject::MatchesPropertyText(criteria)) return true;
  return FPartTree->MatchesPropertyText(criteria) || FLubricantMappings->MatchesPropertyText(criteria);
}

bool TProductModel::MatchesReferences(TSearchCriteria& criteria) const {
  if (TScenarioKuvoObject::MatchesReferences(criteria)) return true;
  for (const auto& entry : criteria.ReferenceProperties) {
    const TSearchablePropertyDescription& description = *entry;
    const int32_t key =
        description.PropertyId == kNoOwnPropertyId ? description.SearchNumber() : description.PropertyId;
    const TBasicPlan* plan =
        key == kSearchUsePhasePlan ? FUsePhasePlan : (key == kSearchDisassemblyPlan ? FDisassemblyPlan : nullptr);
    if (plan == nullptr) continue;
    for (const TGUID& guid : criteria.ReferencedObjects)
      if (SameGuid(guid, plan->GetGuid()) && criteria.AddFoundReference(guid)) return true;
  }
  return FPartTree->MatchesReferences(criteria);
}

bool TProductModel::MatchesReferencesEx(TSearchCriteria& criteria) const {
  if (TScenarioKuvoObject::MatchesReferencesEx(criteria)) return true;
  const bool selected = std::any_of(criteria.ReferenceProperties.begin(), criteria.ReferenceProperties.end(),
                                    [](const auto& d) { return d->PropertyId == kSearchUsesObject; });
  if (!selected) return false;
  TRequiredReferenceList references;
  const_cast<TProductModel*>(this)->CollectRequiredReferences(references);
  for (const TGUID& guid : criteria.ReferencedObjects)
    if (references.ContainsGuid(guid) && criteria.AddFoundReference(guid)) return true;
  return false;
}

bool TProductModel::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                        bool skip_process_links) {
  if (!TScenarioKuvoObject::AddToDependencyList(list, sorted_count, with_references, skip_process_links)) return false;
  FPartTree->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  for (TBasicPlan* plan : {FUsePhasePlan, FDisassemblyPlan})
    if (plan != nullptr) plan->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  ForEachIsoList(FIso, [&](TIsoList& iso_list) {
    if (iso_list == nullptr) return;
    for (const TIsoListItem& item : *iso_list)
      if (item.Object != nullptr) item.Object->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  });
  FLubricantMappings->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  return true;
}

void TProductModel::RelinkTypeReferences() {
  TScenarioKuvoObject::RelinkTypeReferences();
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return;
  const auto relink = [cache](TIsoList& list) {
    if (list == nullptr) return;
    for (TIsoListItem& item : *list)
      if (item.Folder != nullptr)
        if (IFolder* current = cache->GetTypeById(item.Folder->GetId())) item.Folder = current;
  };
  for (TIsoList& list : FIso.QuantityLists) relink(list);
  for (TIsoList& list : FIso.GroupLists) relink(list);
}

void TProductModel::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TScenarioKuvoObject::ResolveReferencesFromCache(resolver);
  MarkAllChainsChanged();
  FUsePhasePlan = ResolveReference<TBasicPlan>(this, resolver, FUsePhasePlan);
  FDisassemblyPlan = ResolveReference<TBasicPlan>(this, resolver, FDisassemblyPlan);
  std::vector<TBasicPlan*> scenarios;
  for (TBasicPlan* plan : FDisassemblingScenarios)
    if (TBasicPlan* resolved = ResolveReference<TBasicPlan>(this, resolver, plan)) scenarios.push_back(resolved);
  FDisassemblingScenarios = std::move(scenarios);
  auto* types = dynamic_cast<ITypeManagement*>(GetObjectCache());
  ForEachIsoList(FIso, [&](TIsoList& list) {
    if (list == nullptr) return;
    std::vector<TIsoListItem> kept;
    for (const TIsoListItem& item : *list) {
      TIsoListItem resolved;
      if (item.Object != nullptr) {
        resolved.Object = ResolveReference<TKuvoObject>(this, resolver, item.Object);
      } else if (item.Folder != nullptr && types != nullptr) {
        IFolder* folder = types->GetTypeByGuid(item.Folder->GetGuid());
        if (folder != nullptr && dynamic_cast<IChangeTrackedObj*>(folder) != nullptr &&
            dynamic_cast<IChangeTrackedObj*>(folder)->GetState() == TObjectState::os_Deleted)
          folder = nullptr;
        resolved.Folder = folder;
      }
      if (resolved.Object != nullptr || resolved.Folder != nullptr) kept.push_back(resolved);
    }
    *list = std::move(kept);
  });
  FPartTree->ResolveReferences(resolver);
  FLubricantMappings->ResolveReferences(this, resolver);
}

void TProductModel::CollectRequiredReferences(TRequiredReferenceList& list) {
  TScenarioKuvoObject::CollectRequiredReferences(list);
  if (FUsePhasePlan != nullptr) list.Add(FUsePhasePlan->GetGuid(), kRequiredStateReference, TObjectType::Plan);
  if (FDisassemblyPlan != nullptr) list.Add(FDisassemblyPlan->GetGuid(), kRequiredStateReference, TObjectType::Plan);
  for (const TBasicPlan* plan : FDisassemblingScenarios)
    list.Add(plan->GetGuid(), kRequiredStateReference, TObjectType::Plan);
  FPartTree->CollectRequiredReferences(list);
  FLubricantMappings->CollectRequiredReferences(list);
  ForEachIsoList(FIso, [&](TIsoList& iso_list) {
    if (iso_list == nullptr) return;
    for (const TIsoListItem& item : *iso_list) {
      if (item.Object != nullptr)
        list.Add(item.Object->GetGuid(), kRequiredStateReference, static_cast<TObjectType>(item.Object->GetSTypeId()));
      else if (item.Folder != nullptr)
        list.Add(item.Folder->GetGuid(), kRequiredStateReference, TObjectType::Folder);
    }
  });
  list.Normalize();
}

void TProductModel::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TScenarioKuvoObject::CompareTo(other, report);
  const auto* model = dynamic_cast<const TProductModel*>(&other);
  if (model == nullptr || report.FCompletelyChanged) return;
  TKuvoChangeDetailList& details = report.GetDetails();
  FPartTree->SortRelations();
  if (CompareValues(FDisassemblyCostRate, model->FDisassemblyCostRate) != 0) {
    report.FDataChanged = true;
    details.AddDetail("Disassembling costs", FloatToText(FDisassemblyCostRate) + " EUR",
                      FloatToText(model->FDisassemblyCostRate) + " EUR");
  }
  FPartTree->CompareTo(*model->FPartTree, report);
  FLubricantMappings->CompareTo(*model->FLubricantMappings, report);
  auto compare_plan = [&](const TBasicPlan* mine, const TBasicPlan* theirs, const char* caption) {
    if (IsSameRootObject(mine, theirs)) return;
    report.GetChangedReferences().Add(const_cast<TBasicPlan*>(mine != nullptr ? mine : theirs));
    details.AddDetail(caption, mine != nullptr ? mine->GetName() : "not present",
                      theirs != nullptr ? theirs->GetName() : "not present");
  };
  compare_plan(FUsePhasePlan, model->FUsePhasePlan, "Use phase");
  compare_plan(FDisassemblyPlan, model->FDisassemblyPlan, "Recycling");
  bool scenarios_differ = report.FDataChanged || FDisassemblingScenarios.size() != model->FDisassemblingScenarios.size();
  for (const TBasicPlan* plan : FDisassemblingScenarios)
    if (std::none_of(model->FDisassemblingScenarios.begin(), model->FDisassemblingScenarios.end(),
                     [plan](const TBasicPlan* other_plan) { return IsSameRootObject(plan, other_plan); }))
      scenarios_differ = true;
  if (scenarios_differ) {
    report.FDataChanged = true;
    details.AddChangedDetail("Disassembling");
  }
  if (!SameText(GetPreferencesText(), model->GetPreferencesText())) {
    report.FCompletelyChanged = true;
    details.AddChangedDetail("Preference list");
  }
  if (!report.FDataChanged) CompareIsoInfo(*model, report);
  if (report.FCompletelyChanged || report.FDataChanged || report.HasChangedReferences())
    report.FChangedObject = const_cast<TProductModel*>(this);
}

void TProductModel::CompareIsoInfo(const TProductModel& other, TKuvoChangeReport& report) const {
  const TIsoInfo& a = FIso;
  const TIsoInfo& b = other.FIso;
  bool differ = a.Text1 != b.Text1 || a.Text2 != b.Text2 || a.GroupNames.size() != b.GroupNames.size() ||
                a.Number != b.Number || a.Text3 != b.Text3;
  for (size_t i = 0; !differ && i < a.Coefficients.size(); ++i)
    differ = CompareValues(a.Coefficients[i], b.Coefficients[i]) != 0;
  for (size_t i = 0; !differ && i < a.QuantityLists.size(); ++i) differ = !SameLists(a.QuantityLists[i], b.QuantityLists[i]);
  for (size_t i = 0; !differ && i < a.FlowListsA.size(); ++i) differ = !SameLists(a.FlowListsA[i], b.FlowListsA[i]);
  for (size_t i = 0; !differ && i < a.FlowListsB.size(); ++i) differ = !SameLists(a.FlowListsB[i], b.FlowListsB[i]);
  for (size_t i = 0; !differ && i < a.GroupNames.size(); ++i)
    differ = std::find(b.GroupNames.begin(), b.GroupNames.end(), a.GroupNames[i]) == b.GroupNames.end() ||
             !SameLists(a.GroupLists[i], b.GroupLists[i]) ||
             std::find(b.GroupValues.begin(), b.GroupValues.end(), a.GroupValues[i]) == b.GroupValues.end();
  if (!differ) return;
  report.FDataChanged = true;
  report.GetDetails().AddChangedDetail("ISO 22628 - settings");
}

bool TProductModel::IsAffectedBy(const TKuvoChangeReport& report) const {
  if (TScenarioKuvoObject::IsAffectedBy(report)) return true;
  if (report.FChangedObject == nullptr) return false;
  return UsesObject(report.FChangedObject, 1) ||
         (IsPlanModule(report.FChangedObject) && IsSameObject(report.FChangedObject, FDisassemblyPlan));
}

// ---------------------------------------------------------------- rows

void TProductModel::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TScenarioKuvoObject::ReadFromDataSet(dataset);
    MarkAllChainsChanged();
    FDisassemblyRoot = nullptr;
    FPartTree->Clear();
    FUsePhasePlan = FindPlanById(dataset.GetAsInteger(fid::xProdmod_xUsePhaseID));
    FDisassemblingScenarios.clear();
    SetDisassemblingScenarioIds(dataset.GetAsString(fid::xProdmod_xDisassPlans));
    SetDisassemblingPlan(FindPlanById(dataset.GetAsInteger(fid::xProdmod_xDisassID)));
    const std::string iso = dataset.GetAsString(fid::xProdmod_xISOinfos);
    SetIsoText(&iso);
    FDisassemblyCostRate = dataset.GetAsFloat(fid::xProdmod_xDisassCosts);
    SetPreferencesText(dataset.GetAsString(fid::xProdmod_xPreference));
    SetPartIdSequence(dataset.GetAsInteger(fid::xProdmod_xNextSubpartID));
  });
}

void TProductModel::WriteToDataSet(IDataSet& dataset) {
  FPartTree->SortChildren(true);
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TScenarioKuvoObject::WriteToDataSet(dataset);
    if (IsStub()) return;
    dataset.Edit();
    dataset.SetAsInteger(fid::xProdmod_xUsePhaseID, IdOr(FUsePhasePlan, 0));
    dataset.SetAsInteger(fid::xProdmod_xDisassID, IdOr(FDisassemblyPlan, 0));
    dataset.SetAsString(fid::xProdmod_xDisassPlans, GetDisassemblingScenarioIds());
    dataset.SetAsString(fid::xProdmod_xISOinfos, GetIsoText(false));
    dataset.SetAsFloat(fid::xProdmod_xDisassCosts, FDisassemblyCostRate);
    dataset.SetAsString(fid::xProdmod_xPreference, GetPreferencesText());
    dataset.SetAsInteger(fid::xProdmod_xNextSubpartID, FPartIdSequence->Current() + 1);
    dataset.Post();
  });
}

// ---------------------------------------------------------------- JSON

void TProductModel::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TScenarioKuvoObject::WriteToJSON(adapter);
  adapter.SetString("isoInfos", GetIsoText(true));
  adapter.SetString("preference", GetPreferencesText());
  adapter.SetString("usePhasePlan-ref", GuidOrEmpty(FUsePhasePlan));
  adapter.SetDouble("disassemblingCosts", FDisassemblyCostRate);
  TJSONArraySOAdapter* scenarios = adapter.AddArray("disassemblingScenarios");
  for (const TBasicPlan* plan : FDisassemblingScenarios)
    scenarios->AddObject()->SetString("disassemblingScenario-ref", GuidToStr(plan->GetGuid()));
  adapter.SetString("disassembling-ref", GuidOrEmpty(FDisassemblyPlan));
  FLubricantMappings->WriteToJSON(*adapter.AddArray("lubricantMappings"));
  FPartTree->WriteToJSON(adapter);
}

void TProductModel::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TScenarioKuvoObject::ReadFromJSON(adapter);
  FDisassemblyCostRate = adapter.GetDouble("disassemblingCosts", 0.0);
  FLubricantMappings->ReadFromJSON(adapter);
  FPartTree->ReadRelationsFromJSON(adapter);
}

// ---------------------------------------------------------------- model text stream

void TProductModel::WriteToStream(TKuvoFileStream& stream) {
  TScenarioKuvoObject::WriteToStream(stream);
  if (IsStub()) return;
  const std::vector<TPMPart*> parts = FPartTree->AllParts();
  TPMTree::TIndexScope index(*FPartTree);
  stream.WriteLine(IntToText(static_cast<int64_t>(parts.size())));
  for (const TPMPart* part : parts) part->WriteToStream(stream);
  int32_t records = FPartTree->GetRelationCount();
  for (const TPMPart* part : parts)
    if (part->GetParentPart() != nullptr) ++records;
  stream.WriteLine(IntToText(records));
  // The parts are in pre-order: a part's position is its index.
  for (size_t i = 0; i < parts.size(); ++i) {
    const TPMPart* parent = parts[i]->GetParentPart();
    if (parent == nullptr) continue;
    stream.WriteLine(IntToText(kLinkRecord));
    stream.WriteLine(BoolToField(parts[i]->IsExpanded()) + ",2");
    stream.WriteLine(IntToText(FPartTree->PartPosition(parent)) + "," + IntToText(static_cast<int64_t>(i)));
  }
  for (int32_t i = 0; i < FPartTree->GetRelationCount(); ++i) {
    const TPMRelation* relation = FPartTree->GetRelation(i);
    stream.WriteLine(IntToText(relation->GetRelationType() == kRelationTypePrecedence ? kPrecedenceRecord
                                                                                      : kConnectionRecord));
    relation->WriteToStream(stream);
  }
  // Into a stream of an older version only what that version holds.
  const int32_t version = stream.Version();
  if (version >= kModelPlanLineVersion) {
    std::string plan_line = IntToText(IdOr(FUsePhasePlan, -1)) + "," + IntToText(IdOr(FDisassemblyPlan, -1)) + ",";
    if (version >= kModelScenarioIdsVersion) plan_line += QuoteField(GetDisassemblingScenarioIds());
    stream.WriteLine(plan_line + "," + IntToText(FDisassemblyState) + "," + QuoteField(FloatToText(FDisassemblyCostRate)));
  }
  if (version >= kModelIsoLineVersion) stream.WriteLine(GetIsoText(false));
  if (version < kModelPreferenceVersion) return;
  std::string preferences = IntToText(static_cast<int64_t>(FPreferences.size()));
  for (const std::string& name : FPreferences) preferences += "," + QuoteField(name);
  stream.WriteLine(preferences);
  FLubricantMappings->WriteToStream(stream);
}

void TProductModel::ReadPartsFromStream(TKuvoFileStream& stream) {
  // The stream gives the model exactly its parts: the default root part goes
  // and ids restart, so that the parts and relations read back as written.
  FDisassemblyRoot = nullptr;
  FPartTree->Clear();
  SetPartIdSequence(1);
  const TPMLookupScope lookups;
  // One buffer for every line of the parts and their records.
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  const int32_t count = stream.ReadCountField(line, pos, "part");
  // Read detached; owned here until they join the tree.
  std::vector<std::unique_ptr<TPMPart>> detached;
  std::vector<TPMPart*> parts;
  // Sized once (a bad count in a file does not reserve more than a bound).
  detached.reserve(static_cast<size_t>(std::min(count, 1 << 20)));
  parts.reserve(detached.capacity());
  // Whether a part has dismantling groups or is an alternative group: only
  // then do the catalogues need a walk over the parts (most models have
  // neither, and the walk touches every part once more).
  bool catalogued = false;
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    auto part = std::make_unique<TPMPart>(NextPartId(), nullptr, nullptr);
    part->ReadFromStream(stream, line);
    catalogued = catalogued || part->IsAlternative() || !part->GetDismantlingGroups().empty();
    parts.push_back(part.get());
    detached.push_back(std::move(part));
  }
  // Which parts a record gave a parent, by their index.
  std::vector<bool> joined(parts.size(), false);
  stream.ReadLn(line);
  pos = 0;
  const int32_t records = stream.ReadCountField(line, pos, "part record");
  std::vector<std::unique_ptr<TPMRelation>> relations;
  for (int32_t r = 0; r < records && !stream.Eof(); ++r) {
    stream.ReadLn(line);
    pos = 0;
    const int32_t kind = GetNextIntField(line, pos);
    if (kind == kLinkRecord) {
      stream.ReadLn(line);
      pos = 0;
      const bool expanded = GetNextBoolField(line, pos);
      const std::optional<int32_t> listed = GetNextCountField(line, pos);
      stream.ReadLn(line);
      pos = 0;
      const int32_t entries = stream.CheckFieldCount(listed, line, "link entry");
      const int32_t parent_index = GetNextIntField(line, pos);
      if (parent_index < 0 || parent_index >= static_cast<int32_t>(parts.size())) continue;
      TPMPart* parent = parts[static_cast<size_t>(parent_index)];
      for (int32_t e = 1; e < entries; ++e) {
        const int32_t child_index = GetNextIntField(line, pos);
        if (child_index < 0 || child_index >= static_cast<int32_t>(parts.size())) continue;
        TPMPart* child = parts[static_cast<size_t>(child_index)];
        if (child == parent || parent->IsDescendantOf(child)) continue;
        child->SetExpanded(expanded);
        child->SetParent(parent);
        joined[static_cast<size_t>(child_index)] = true;
      }
      continue;
    }
    std::unique_ptr<TPMRelation> relation;
    if (kind == kPrecedenceRecord)
      relation = std::make_unique<TPMprecedence>(NextPartId(), FPartTree.get());
    else
      relation = std::make_unique<TPMConnection>(NextPartId(), FPartTree.get());
    relation->ReadFromStream(stream, parts);
    relations.push_back(std::move(relation));
  }
  // Parts that have a parent now belong to it; the others become root parts.
  for (size_t i = 0; i < detached.size(); ++i) {
    TPMPart* raw = detached[i].release();
    if (!joined[i]) raw->SetParent(FPartTree.get());
  }
  for (auto& relation : relations) FPartTree->AdoptRelation(std::move(relation));
  if (catalogued) RebuildCatalogues();
}

void TProductModel::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  // The names the list holds before the read (the inherited read clears it).
  const std::vector<std::string> before = FPreferences;
  TScenarioKuvoObject::ReadFromStream(first_line, stream);
  if (IsStub()) return;
  const int32_t version = stream.Version();
  ReadPartsFromStream(stream);
  MarkAllChainsChanged();
  if (version >= kModelPlanLineVersion) {
    const std::string line = stream.ReadLine();
    size_t pos = 0;
    FUsePhasePlan = FindPlanById(GetNextIntField(line, pos));
    SetDisassemblingPlan(FindPlanById(GetNextIntField(line, pos)));
    const std::string scenario_ids = GetNextField(line, pos);
    if (version >= kModelScenarioIdsVersion) SetDisassemblingScenarioIds(scenario_ids);
    GetNextIntField(line, pos);
    SetDisassemblyState(1);
    if (pos < line.size()) FDisassemblyCostRate = GetNextFloatField(line, pos);
  }
  if (version >= kModelIsoLineVersion) {
    const std::string iso = stream.ReadLine();
    SetIsoText(&iso);
  } else {
    SetIsoText(nullptr);
  }
  if (version >= kModelPreferenceVersion) {
    const std::string line = stream.ReadLine();
    size_t pos = 0;
    const int32_t count = stream.ReadFieldCountField(line, pos, "preference");
    FPreferences.clear();
    for (int32_t i = 0; i < count; ++i) FPreferences.push_back(GetNextField(line, pos));
    for (const std::string& name : before)
      if (IndexOfName(FPreferences, name) < 0) FPreferences.push_back(name);
    FLubricantMappings->ReadFromStream(stream);
  } else {
    FLubricantMappings->Clear();
  }
}

}  // namespace kuvo
