#include "model/scenarios/sub_settings.h"

#include <cmath>

#include "foundation/collation.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/scenarios/scenario_environment.h"

namespace kuvo {

namespace {

constexpr uint8_t kSubGuiTextField = 2;
constexpr uint8_t kSubGuiPulldown = 3;

// The first scenario of the group that matches the model, else the first.
TScenario* MatchingOrFirst(TScenarioGroup& group) {
  for (const auto& scenario : group.Scenarios())
    if (!scenario->HasPendingChanges()) return scenario.get();
  return group.Scenarios().empty() ? nullptr : group.Scenarios().front().get();
}

}  // namespace

// ---------------------------------------------------------------- sub-settings

std::unique_ptr<TScenarioSetting> TSubSetting::NewOfSameClass() const { return std::make_unique<TSubSetting>(); }

void TSubSetting::SyncScenarioModel() {
  if (Scenario == nullptr) return;
  const TKuvoPathEntry* first = Path().GetEntry(0);
  Scenario->BindObject(first != nullptr ? first->GetModelObject() : nullptr);
}

void TSubSetting::SelectGroup(TScenarioGroup* group) {
  if (group == Group) return;
  Group = group;
  Scenario = group != nullptr ? MatchingOrFirst(*group) : nullptr;
}

std::string TSubSetting::GetDefaultAlias() const { return Group != nullptr ? Group->Name : std::string(); }

std::string TSubSetting::GetParameterCaption() const {
  return Group != nullptr && Scenario != nullptr ? Group->Name : std::string();
}

std::string TSubSetting::GetInternalParameterName() const { return GetParameterCaption(); }

double TSubSetting::GetValue() const {
  if (Group == nullptr || Scenario == nullptr) return 0.0;
  return Group->IndexOfScenario(Scenario) + 1;
}

void TSubSetting::SetValue(double value) {
  if (Group == nullptr) return;
  // While the environment loads, scenarios not read yet are held by placeholders.
  Scenario = Group->GetScenario(static_cast<int32_t>(std::trunc(value - 1.0)));
}

void TSubSetting::DeriveValueForKind(uint8_t kind, double x) {
  if (kind == kKindCopy || kind > kKindModelValue)
    SetValue(x);
  else if (kind == kKindModelValue && Group != nullptr)
    Scenario = MatchingOrFirst(*Group);
  else
    Scenario = nullptr;
}

void TSubSetting::RelinkRoot(const TKuvoObject* old_root, TKuvoObject* new_root, TKuvoObject* model_copy) {
  Path().Clear();
  if (model_copy == nullptr) return;
  auto entry = std::make_unique<TKuvoPathEntry>();
  entry->SetObject(model_copy);
  entry->SetOccurrence(1);
  Path().SetEntry(0, std::move(entry));
}

void TSubSetting::Reset() {
  TScenarioSetting::Reset();
  Group = nullptr;
  Scenario = nullptr;
  GuiType = kSubGuiPulldown;
}

void TSubSetting::AssignFrom(const TScenarioSetting& source, uint8_t kind) {
  TScenarioSetting::AssignFrom(source, kind);
  if (const auto* other = dynamic_cast<const TSubSetting*>(&source)) {
    Group = other->Group;
    Scenario = other->Scenario;
    DeriveValueForKind(kind, other->GetValue());
  } else {
    GuiType = kSubGuiPulldown;
  }
}

bool TSubSetting::DiffersFromModel(TScenario* scenario) {
  if (Group == nullptr || Scenario == nullptr) return false;
  SyncScenarioModel();
  return Scenario->HasPendingChanges();
}

void TSubSetting::TakeFromModel() {
  if (Group == nullptr) {
    Scenario = nullptr;
    return;
  }
  if (!DiffersFromModel(nullptr)) return;
  Scenario = nullptr;
  for (const auto& candidate : Group->Scenarios())
    if (!candidate->HasPendingChanges()) {
      Scenario = candidate.get();
      return;
    }
}

bool TSubSetting::SameTarget(const TScenarioSetting& other) const {
  const auto* setting = dynamic_cast<const TSubSetting*>(&other);
  return setting != nullptr && setting->Group == Group;
}

std::string TSubSetting::GetValueText(std::string_view format) const {
  return Scenario != nullptr ? Scenario->Name : std::string();
}

void TSubSetting::SetValueText(const std::string& text) {
  if (Group == nullptr) return;
  for (const auto& scenario : Group->Scenarios())
    if (SameText(scenario->Name, text)) {
      Scenario = scenario.get();
      return;
    }
}

void TSubSetting::SetParameterName(const std::string& name, TScenarioEnvironment* environment) {
  if (environment == nullptr) return;
  TScenarioGroup* group = environment->FindSubSettingsGroupByName(name);
  if (group == nullptr && environment->Loading) group = environment->AddNewSubSettingsGroup(name);
  if (group == nullptr) {
    Group = nullptr;
    Scenario = nullptr;
    return;
  }
  SelectGroup(group);
}

// ---------------------------------------------------------------- part settings

std::unique_ptr<TScenarioSetting> TPMPartSetting::NewOfSameClass() const {
  return std::make_unique<TPMPartSetting>();
}

IScenarioPMNode* TPMPartSetting::GetPart() const {
  const TPathNode target = Path().GetTarget();
  return target.IsNodeOf(TPMNodeKind::Part) ? target.Node : nullptr;
}

IScenarioPMNode* TPMPartSetting::FindMaterial() const {
  IScenarioPMNode* part = GetPart();
  if (Flow == nullptr || part == nullptr) return nullptr;
  for (int32_t i = 0; i < part->GetMaterialCount(); ++i)
    if (IScenarioPMNode* material = part->GetMaterial(i); material != nullptr && IsSameObject(material->GetFlow(), Flow))
      return material;
  for (int32_t i = 0; i < part->GetLubricantCount(); ++i)
    if (IScenarioPMNode* lubricant = part->GetLubricant(i);
        lubricant != nullptr && IsSameObject(lubricant->GetFlow(), Flow))
      return lubricant;
  return nullptr;
}

IScenarioPMNode* TPMPartSetting::FindNamedChild() const {
  IScenarioPMNode* part = GetPart();
  if (Flow != nullptr || ChildName.empty() || part == nullptr) return nullptr;
  for (int32_t i = 0; i < part->GetChildPartCount(); ++i)
    if (IScenarioPMNode* child = part->GetChildPart(i); child != nullptr && SameText(child->GetPartName(), ChildName))
      return child;
  return nullptr;
}

bool TPMPartSetting::ModelAmount(double& amount) const {
  IScenarioPMNode* node = Flow != nullptr ? FindMaterial() : FindNamedChild();
  if (node == nullptr) return false;
  amount = node->GetAmount();
  return true;
}

std::string TPMPartSetting::GetParameterCaption() const { return Flow != nullptr ? Flow->GetName() : ChildName; }

std::string TPMPartSetting::GetInternalParameterName() const {
  return Flow != nullptr ? GuidToStr(Flow->GetGuid()) : ChildName;
}

void TPMPartSetting::SetInternalParameterName(const std::string& text, TScenarioEnvironment* environment) {
  Flow = nullptr;
  ChildName.clear();
  if (text.empty()) return;
  IObjectCache* cache = GetObjectCache();
  if (text.front() == '{') {
    TGUID guid;
    if (!TryStrToGuid(text, guid)) {
      ChildName = text;
      return;
    }
    Flow = cache != nullptr ? cache->GetObjectByGuid(guid, kFlowTypeCode) : nullptr;
    if (auto* flow = dynamic_cast<TFlow*>(Flow))
      if (TQuantity* quantity = flow->GetReferenceQuantity())
        if (TUnit* unit = quantity->GetReferenceUnit()) Comment = "[" + unit->GetReferenceSymbol() + "]";
    return;
  }
  ChildName = text;
}

void TPMPartSetting::DeriveValueForKind(uint8_t kind, double x) {
  double amount = 0.0;
  switch (kind) {
    case kKindModelValue: Value = ModelAmount(amount) ? amount : x; break;
    case kKindMarker: Value = kScenarioMarkerValue; break;
    case kKindCopy: Value = x; break;
    default: break;
  }
}

void TPMPartSetting::Reset() {
  TScenarioSetting::Reset();
  Flow = nullptr;
  ChildName.clear();
  Value = 0.0;
  GuiType = kSubGuiTextField;
}

void TPMPartSetting::AssignFrom(const TScenarioSetting& source, uint8_t kind) {
  TScenarioSetting::AssignFrom(source, kind);
  if (const auto* other = dynamic_cast<const TPMPartSetting*>(&source)) {
    Flow = other->Flow;
    ChildName = other->ChildName;
    DeriveValueForKind(kind, other->Value);
  }
}

bool TPMPartSetting::DiffersFromModel(TScenario* scenario) {
  double amount = 0.0;
  return ModelAmount(amount) && CompareValues(amount, Value) != 0;
}

void TPMPartSetting::TakeFromModel() {
  double amount = 0.0;
  if (ModelAmount(amount)) Value = amount;
}

bool TPMPartSetting::SameTarget(const TScenarioSetting& other) const {
  const auto* setting = dynamic_cast<const TPMPartSetting*>(&other);
  return setting != nullptr && ComparePaths(&Path(), &setting->Path(), kPathsEqual) &&
         IsSameObject(Flow, setting->Flow) && SameText(ChildName, setting->ChildName);
}

void TPMPartSetting::SetValueText(const std::string& text) { Value = TextToFloat(text); }

bool TPMPartSetting::IsResolvable() const { return (Flow != nullptr ? FindMaterial() : FindNamedChild()) != nullptr; }

void TPMPartSetting::ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object) {
  TScenarioSetting::ReplaceReference(old_object, new_object);
  if (Flow != nullptr && Flow == old_object && dynamic_cast<TFlowBase*>(new_object) != nullptr) Flow = new_object;
}

}  // namespace kuvo
