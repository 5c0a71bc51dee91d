#include "model/scenarios/scenario_setting.h"

#include <cmath>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/change_detail.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/flow.h"
#include "model/flows/manual_allocation.h"
#include "model/flows/quantity.h"
#include "model/flows/weighting_set.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/params/parametrized_object.h"
#include "model/plans/basic_process_instance.h"
#include "model/processes/extended_allocation.h"
#include "model/scenarios/scenario.h"
#include "model/scenarios/scenario_environment.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

namespace {

constexpr uint8_t kGuiNone = 0;
constexpr uint8_t kGuiTextField = 2;
constexpr uint8_t kGuiPulldown = 3;

TPathNode BasicObjectOf(TScenarioEnvironment* environment) {
  if (environment == nullptr) return {};
  return TPathNode(static_cast<TKuvoRootObject*>(environment->GetBasicObject()));
}

IObjectCache* Cache() { return GetObjectCache(); }

}  // namespace

// ---------------------------------------------------------------- base

TScenarioSetting::TScenarioSetting() : FPath(std::make_unique<TKuvoPath>()) { TScenarioSetting::Reset(); }

TScenarioSetting::~TScenarioSetting() = default;

std::unique_ptr<TScenarioSetting> TScenarioSetting::NewOfSameClass() const {
  return std::make_unique<TScenarioSetting>();
}

std::unique_ptr<TScenarioSetting> TScenarioSetting::CloneForKind(const TScenarioSetting& source, uint8_t kind) {
  std::unique_ptr<TScenarioSetting> copy = source.NewOfSameClass();
  copy->AssignFrom(source, kind);
  return copy;
}

void TScenarioSetting::TakePath(std::unique_ptr<TKuvoPath> path) {
  if (path != nullptr) FPath = std::move(path);
}

std::string TScenarioSetting::GetAlias() const { return Alias.empty() ? GetDefaultAlias() : Alias; }

std::string TScenarioSetting::GetComment() const { return Comment != kEmptyComment ? Comment : GetDefaultComment(); }

std::string TScenarioSetting::GetGuiTypeCaption(uint8_t gui_type) {
  switch (gui_type) {
    case 0: return "None";
    case 1: return "Slider";
    case 2: return "Text field";
    case 3: return "Pulldown";
    default: return {};
  }
}

void TScenarioSetting::SetInternalParameterName(const std::string& text, TScenarioEnvironment* environment) {
  SetParameterName(text, environment);
}

void TScenarioSetting::RelinkRoot(const TKuvoObject* old_root, TKuvoObject* new_root, TKuvoObject* model_copy) {
  TKuvoPathEntry* first = FPath->GetEntry(0);
  if (first == nullptr || first->GetModelObject() != old_root) return;
  FPath->InvalidateTarget();
  first->SetObject(new_root);
}

void TScenarioSetting::Reset() {
  Id = -1;
  FPath->Clear();
  Comment = std::string(kEmptyComment);
  Alias.clear();
  Level = 0;
  Unfolded = true;
  StreamNumber = 0;
  GuiType = kGuiNone;
  InternalPath.clear();
}

void TScenarioSetting::AssignFrom(const TScenarioSetting& source, uint8_t kind) {
  FPath->Assign(source.Path());
  StreamNumber = source.StreamNumber;
  Alias = source.Alias;
  Comment = source.Comment;
  Level = source.Level;
  Unfolded = source.Unfolded;
  GuiType = source.GuiType;
  Id = source.Id;
  SortOrder = source.SortOrder;
  InternalPath = source.InternalPath;
}

bool TScenarioSetting::SameTarget(const TScenarioSetting& other) const {
  return typeid(*this) == typeid(other) && SameText(GetAlias(), other.GetAlias());
}

void TScenarioSetting::SetValueText(const std::string& text) { throw EKuvoException("Unknown property: Value"); }

std::string TScenarioSetting::GetObjectCaption() const {
  const TPathNode target = FPath->GetTarget();
  std::string caption;
  if (TKuvoObject* object = target.Object())
    caption = object->GetDisplayName();
  else if (TBasicProcessInstance* instance = target.Instance())
    caption = instance->GetDisplayName();
  else
    return FPath->GetDisplayText();
  if (FPath->Count() > 1) caption += "  -  " + FPath->GetDisplayText();
  return caption;
}

void TScenarioSetting::ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object) {
  FPath->ReplaceObject(old_object, new_object);
}

void TScenarioSetting::CompareTo(const TScenarioSetting& other, TKuvoChangeDetailList& details,
                                 bool& sort_order_changed) const {
  details.BeginSection("Scenario setting: " + GetAlias());
  const auto line = [&](const std::string& caption, const std::string& own, const std::string& theirs) {
    if (own != theirs) details.AddDetail(caption, own, theirs);
  };
  line("Alias", GetAlias(), other.GetAlias());
  line("Parameter name", GetParameterCaption(), other.GetParameterCaption());
  line("Value", GetValueText({}), other.GetValueText({}));
  line("Object", FPath->GetDisplayText(), other.Path().GetDisplayText());
  line("Comment", GetComment(), other.GetComment());
  if (GuiType != other.GuiType)
    details.AddDetail("GUI Type", GetGuiTypeCaption(GuiType), GetGuiTypeCaption(other.GuiType));
  details.EndSection();
  if (SortOrder != 0 && other.SortOrder != 0 && SortOrder != other.SortOrder) sort_order_changed = true;
}

std::string TScenarioSetting::FormatValue(double value, std::string_view format) {
  return format.empty() ? FloatToText(value) : FormatPrecision(value, format);
}

// ---- JSON

void TScenarioSetting::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetInteger("settingsType", GetSettingsType());
  adapter.SetString("internalPath", FPath->ToText());
  adapter.SetString("path", FPath->GetDisplayText());
  adapter.SetString("internalParameterName", GetInternalParameterName());
  adapter.SetDouble("value", GetValue());
  adapter.SetString("alias", Alias);
  adapter.SetInteger("level", Level);
  adapter.SetString("comment", Comment);
  adapter.SetBoolean("unfolded", Unfolded);
  adapter.SetInteger("guiType", GuiType);
  adapter.SetInteger("sortOrder", SortOrder);
}

std::unique_ptr<TJSONObjectSOAdapter> TScenarioSetting::CreateJSON() const {
  std::unique_ptr<TJSONObjectSOAdapter> adapter = TJSONObjectSOAdapter::Create();
  WriteToJSON(*adapter);
  return adapter;
}

void TScenarioSetting::ReadFromJSON(const TJSONObjectSOAdapter& adapter, TScenarioEnvironment* environment) {
  Reset();
  InternalPath = adapter.GetString("internalPath", "");
  SetInternalParameterName(adapter.GetString("internalParameterName", ""), environment);
  SetValue(adapter.GetDouble("value", 0.0));
  Alias = adapter.GetString("alias", "");
  Level = adapter.GetInteger("level", 0);
  Comment = adapter.GetString("comment", "");
  Unfolded = adapter.GetBoolean("unfolded", true);
  GuiType = static_cast<uint8_t>(adapter.GetInteger("guiType", 0));
  SortOrder = adapter.GetInteger("sortOrder", 0);
}

// ---- Database

void TScenarioSetting::SaveToDataSet(int32_t scenario_id, int32_t sort_order, IDataSet& dataset) {
  SortOrder = sort_order;
  dataset.BeforeWrite();
  try {
    const IDataFieldConstraintPtr key =
        CreateEqualsConstraint2(fid::xScSettings_xScenario_ID, Variant(scenario_id), fid::xScSettings_xID, Variant(Id));
    if (dataset.Locate(*key)) {
      dataset.Edit();
    } else {
      dataset.Append();
      dataset.SetAsInteger(fid::xScSettings_xScenario_ID, scenario_id);
      dataset.SetAsInteger(fid::xScSettings_xID, Id);
    }
    dataset.SetAsInteger(fid::xScSettings_xLfdNr, SortOrder);
    dataset.SetAsInteger(fid::xScSettings_xTyp, GetSettingsType());
    dataset.SetAsString(fid::xScSettings_xInternalPath, FPath->ToText());
    dataset.SetAsString(fid::xScSettings_xCaption, FPath->GetDisplayText());
    dataset.SetAsFloat(fid::xScSettings_xValue, GetValue());
    dataset.SetAsInteger(fid::xScSettings_xLvl, Level);
    dataset.SetAsString(fid::xScSettings_xKommentar, Comment);
    dataset.SetAsBoolean(fid::xScSettings_xIstOffen, Unfolded);
    dataset.SetAsInteger(fid::xScSettings_xGUItyp, GuiType);
    dataset.SetAsString(fid::xScSettings_xName, GetInternalParameterName());
    dataset.SetAsString(fid::xScSettings_xAlias, Alias);
    dataset.Post();
  } catch (...) {
    dataset.Cancel();
    throw;
  }
}

void TScenarioSetting::LoadFromDataSet(IDataSet& dataset, TScenarioEnvironment* environment) {
  Reset();
  FPath->Parse(dataset.GetAsString(fid::xScSettings_xInternalPath), BasicObjectOf(environment));
  if (FPath->Count() == 0) FPath->SetUnresolvedText(dataset.GetAsString(fid::xScSettings_xCaption));
  SetInternalParameterName(dataset.GetAsString(fid::xScSettings_xName), environment);
  SetValue(dataset.GetAsFloat(fid::xScSettings_xValue));
  Alias = dataset.GetAsString(fid::xScSettings_xAlias);
  Level = dataset.GetAsInteger(fid::xScSettings_xLvl);
  Comment = dataset.GetAsString(fid::xScSettings_xKommentar);
  Unfolded = dataset.GetAsBoolean(fid::xScSettings_xIstOffen);
  GuiType = static_cast<uint8_t>(dataset.GetAsInteger(fid::xScSettings_xGUItyp));
  Id = dataset.GetAsInteger(fid::xScSettings_xID);
  SortOrder = dataset.GetAsInteger(fid::xScSettings_xLfdNr);
}

// ---- Model stream

void TScenarioSetting::WriteToStream(TKuvoFileStream& stream) const {
  std::string line = QuoteField(FPath->ToText());
  line += "," + QuoteField(FPath->GetDisplayText());
  line += "," + IntToText(StreamNumber);
  line += "," + QuoteField(GetInternalParameterName());
  line += "," + QuoteField(FloatToText(GetValue()));
  line += "," + QuoteField(Alias);
  line += "," + IntToText(Level);
  line += "," + QuoteField(Comment);
  line += "," + BoolToField(Unfolded);
  line += "," + IntToText(GuiType);
  stream.WriteLine(line);
}

void TScenarioSetting::ReadFromStream(TKuvoFileStream& stream, TScenarioEnvironment* environment) {
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  const TPathNode root = BasicObjectOf(environment);
  FPath->Parse(GetNextField(line, pos), root);
  const std::string display = GetNextField(line, pos);
  if (FPath->Count() == 0) FPath->ParseDisplayText(display, root);
  StreamNumber = GetNextIntField(line, pos);
  SetInternalParameterName(GetNextField(line, pos), environment);
  const std::string value = GetNextField(line, pos);
  SetValue(TryTextToFloat(value).value_or(TryTextToFloat(value, ',').value_or(0.0)));
  if (stream.Version() <= kShortSettingLineVersion) return;
  Alias = GetNextField(line, pos);
  Level = std::max(0, GetNextIntField(line, pos));
  Comment = GetNextField(line, pos);
  Unfolded = GetNextBoolField(line, pos);
  GuiType = static_cast<uint8_t>(GetNextIntField(line, pos));
}

void TScenarioSetting::RemapPath(IPathObjectLookup* lookup, TKuvoObject* plan) {
  const std::string text = InternalPath.empty() ? FPath->ToText() : InternalPath;
  FPath->Parse(text, TPathNode(static_cast<TKuvoRootObject*>(plan)), lookup);
}

void TScenarioSetting::CollectPathReferences(TRequiredReferenceList& collector, TKuvoObject* plan) {
  const std::string text = InternalPath.empty() ? FPath->ToText() : InternalPath;
  FPath->Parse(text, TPathNode(static_cast<TKuvoRootObject*>(plan)), nullptr, &collector);
}

// ---------------------------------------------------------------- parameters

std::unique_ptr<TScenarioSetting> TParameterSetting::NewOfSameClass() const {
  return std::make_unique<TParameterSetting>();
}

TObjectParameter* TParameterSetting::GetParameter() const {
  if (ParameterName.empty()) return nullptr;
  const TPathNode target = Path().GetTarget();
  if (TBasicProcessInstance* instance = target.Instance()) return instance->FindParameterByName(ParameterName);
  if (auto* parametrized = dynamic_cast<TParametrizedKuvoObject*>(target.Root))
    return parametrized->FindParameter(ParameterName);
  if (target.IsNodeOf(TPMNodeKind::ModuleLink)) return target.Node->GetOrAddParameter(ParameterName);
  return nullptr;
}

std::string TParameterSetting::GetDefaultComment() const {
  const TObjectParameter* parameter = GetParameter();
  return parameter != nullptr ? parameter->GetComment() : std::string();
}

void TParameterSetting::DeriveValueForKind(uint8_t kind, double x) {
  if (kind == kKindMarker) {
    Value = kScenarioMarkerValue;
    return;
  }
  const TObjectParameter* parameter = kind == kKindCopy ? nullptr : GetParameter();
  if (parameter == nullptr) {
    Value = x;
    return;
  }
  const double v = parameter->GetValue();
  const double d = parameter->GetStandardDeviation() / 100.0;
  switch (kind) {
    case kKindMinusDeviation: Value = -d; break;
    case kKindPlusDeviation: Value = d; break;
    case kKindLowerBound: Value = v * (1.0 - d); break;
    case kKindUpperBound: Value = v * (1.0 + d); break;
    case kKindModelValue: Value = v; break;
    default: Value = x; break;
  }
}

void TParameterSetting::Reset() {
  TScenarioSetting::Reset();
  ParameterName.clear();
  Value = 0.0;
  GuiType = kGuiTextField;
}

void TParameterSetting::AssignFrom(const TScenarioSetting& source, uint8_t kind) {
  TScenarioSetting::AssignFrom(source, kind);
  if (const auto* other = dynamic_cast<const TParameterSetting*>(&source)) {
    ParameterName = other->ParameterName;
    DeriveValueForKind(kind, other->Value);
  }
}

bool TParameterSetting::DiffersFromModel(TScenario* scenario) {
  if (scenario != nullptr && IsGlobalParameterSetting())
    if (const TScenarioSetting* applied = scenario->FindAppliedSetting(*this))
      return CompareValues(applied->GetValue(), Value) != 0;
  const TObjectParameter* parameter = GetParameter();
  return parameter != nullptr && CompareValues(parameter->GetValue(), Value) != 0;
}

void TParameterSetting::TakeFromModel() {
  if (const TObjectParameter* parameter = GetParameter()) Value = parameter->GetValue();
}

bool TParameterSetting::SameTarget(const TScenarioSetting& other) const {
  const auto* setting = dynamic_cast<const TParameterSetting*>(&other);
  return setting != nullptr && ComparePaths(&Path(), &setting->Path(), kPathsEqual) &&
         SameText(ParameterName, setting->ParameterName);
}

void TParameterSetting::SetValueText(const std::string& text) { SetValue(TextToFloat(text)); }

bool TParameterSetting::IsGlobalParameterSetting() const {
  const TKuvoPathEntry* last = Path().LastEntry();
  return last != nullptr && dynamic_cast<TGlobalParam*>(last->GetModelObject()) != nullptr;
}

// ---------------------------------------------------------------- allocations

namespace {

bool IsExtendedOrManual(const TKuvoObject* key) {
  return dynamic_cast<const TExtendedAllocation*>(key) != nullptr ||
         dynamic_cast<const TManualAllocation*>(key) != nullptr;
}

TKuvoObject* QuantityById(int32_t id) {
  IObjectCache* cache = Cache();
  return cache != nullptr ? cache->GetObjectById(id, Ord(TObjectType::Quantity)) : nullptr;
}

}  // namespace

std::unique_ptr<TScenarioSetting> TAllocSetting::NewOfSameClass() const { return std::make_unique<TAllocSetting>(); }

std::string TAllocSetting::AllocKindCaption(uint8_t kind) {
  switch (kind) {
    case 0: return "Allocation";
    case 1: return "LCA standard allocation";
    case 2: return "LCC allocation";
    case 3: return "LCWE allocation";
    default: return {};
  }
}

TKuvoObject* TAllocSetting::ResolveAllocation(TKuvoObject* extended_allocation, int32_t number) {
  if (number < 0) {
    auto* extended = dynamic_cast<TExtendedAllocation*>(extended_allocation);
    if (extended == nullptr) return nullptr;
    const TManualAllocationList& manual = extended->GetManualAllocations();
    for (int32_t i = 0; i < manual.Count(); ++i)
      if (manual.Get(i) != nullptr && manual.Get(i)->GetId() == -number) return manual.Get(i);
    return nullptr;
  }
  return QuantityById(number);
}

std::string TAllocSetting::GetInternalParameterName() const { return IntToText(AllocKind); }

void TAllocSetting::SetInternalParameterName(const std::string& text, TScenarioEnvironment* environment) {
  if (std::optional<int32_t> kind = TryTextToInt(text)) AllocKind = static_cast<uint8_t>(*kind);
}

double TAllocSetting::GetValue() const {
  if (AllocationKey == nullptr) return 0.0;
  return IsExtendedOrManual(AllocationKey) ? -AllocationKey->GetId() : AllocationKey->GetId();
}

void TAllocSetting::SetValue(double x) {
  TBasicProcessInstance* instance = Path().GetTarget().Instance();
  if (instance == nullptr) return;
  const int32_t number = static_cast<int32_t>(std::trunc(x));
  if (AllocKind >= 1 && AllocKind <= 3) {
    AllocationKey = instance->GetExtendedAllocation() != nullptr
                        ? ResolveAllocation(instance->GetExtendedAllocation(), number)
                        : nullptr;
    return;
  }
  AllocationKey = x < 0 ? instance->GetExtendedAllocation() : QuantityById(number);
}

void TAllocSetting::DeriveValueForKind(uint8_t kind, double x) {
  if (kind == kKindMarker || kind == kKindCopy)
    SetValue(x);
  else
    TakeFromModel();
}

void TAllocSetting::Reset() {
  TScenarioSetting::Reset();
  AllocKind = 0;
  AllocationKey = nullptr;
  GuiType = kGuiPulldown;
}

void TAllocSetting::AssignFrom(const TScenarioSetting& source, uint8_t kind) {
  TScenarioSetting::AssignFrom(source, kind);
  if (const auto* other = dynamic_cast<const TAllocSetting*>(&source)) {
    AllocKind = other->AllocKind;
    // A copy keeps the source's key even where the path finds no instance.
    AllocationKey = other->AllocationKey;
    DeriveValueForKind(kind, other->GetValue());
  }
}

TKuvoObject* TAllocSetting::ModelAllocation() const {
  TBasicProcessInstance* instance = Path().GetTarget().Instance();
  if (instance == nullptr) return nullptr;
  if (AllocKind == 0) return instance->GetAllocationKey();
  TExtendedAllocation* extended = instance->GetExtendedAllocation();
  if (extended == nullptr) return nullptr;
  switch (AllocKind) {
    case 1: return extended->GetStandardAllocation();
    case 2: return extended->GetCostAllocation();
    case 3: return extended->GetLCWEAllocation();
    default: return nullptr;
  }
}

bool TAllocSetting::DiffersFromModel(TScenario* scenario) {
  TBasicProcessInstance* instance = Path().GetTarget().Instance();
  if (instance == nullptr) return false;
  if (AllocKind == 0) return !IsSameObject(instance->GetAllocationKey(), AllocationKey);
  if (dynamic_cast<TExtendedAllocation*>(instance->GetAllocationKey()) == nullptr) return false;
  return !IsSameObject(ModelAllocation(), AllocationKey);
}

void TAllocSetting::TakeFromModel() {
  TBasicProcessInstance* instance = Path().GetTarget().Instance();
  if (instance == nullptr) return;
  if (AllocKind == 0 || instance->GetExtendedAllocation() != nullptr) AllocationKey = ModelAllocation();
}

bool TAllocSetting::SameTarget(const TScenarioSetting& other) const {
  const auto* setting = dynamic_cast<const TAllocSetting*>(&other);
  return setting != nullptr && setting->AllocKind == AllocKind &&
         ComparePaths(&Path(), &setting->Path(), kPathsEqual);
}

std::string TAllocSetting::GetValueText(std::string_view format) const {
  if (AllocationKey == nullptr) return {};
  if (dynamic_cast<const TExtendedAllocation*>(AllocationKey) != nullptr) return "Extended allocation";
  return AllocationKey->GetName();
}

void TAllocSetting::ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object) {
  TScenarioSetting::ReplaceReference(old_object, new_object);
  if (AllocationKey == old_object && dynamic_cast<TAllocationKey*>(new_object) != nullptr) AllocationKey = new_object;
}

// ---------------------------------------------------------------- quantities and weights

std::unique_ptr<TScenarioSetting> TQWSetting::NewOfSameClass() const { return std::make_unique<TQWSetting>(); }

bool TQWSetting::ModelFactor(double& factor, int32_t& deviation) const {
  if (Quantity == nullptr) return false;
  const TPathNode target = Path().GetTarget();
  if (auto* flow = dynamic_cast<TFlow*>(target.Root)) {
    for (int32_t i = 0; i < flow->GetConversionCount(); ++i) {
      const TFlowQuantityConversion* conversion = flow->GetConversion(i);
      if (conversion->GetQuantity() != Quantity) continue;
      factor = flow->GetConversionFactor(Quantity, nullptr);
      deviation = conversion->GetVariation();
      return true;
    }
    return false;
  }
  if (auto* weighting = dynamic_cast<TInterpretation*>(target.Root)) {
    for (int32_t i = 0; i < weighting->GetWeightCount(); ++i) {
      const TWeight* weight = weighting->GetWeight(i);
      if (weight == nullptr || weight->FQuantity != Quantity) continue;
      factor = weighting->GetReciprocalFactor(Quantity);
      deviation = weight->FVariation;
      return true;
    }
    return false;
  }
  return false;
}

std::string TQWSetting::GetDefaultAlias() const {
  std::string alias = Path().GetDisplayText();
  if (Quantity != nullptr) alias += "." + Quantity->GetDisplayName();
  return alias;
}

std::string TQWSetting::GetParameterCaption() const {
  return Quantity != nullptr ? Quantity->GetDisplayName() : std::string();
}

std::string TQWSetting::GetInternalParameterName() const {
  return Quantity != nullptr ? IntToText(Quantity->GetId()) : "0";
}

void TQWSetting::SetInternalParameterName(const std::string& text, TScenarioEnvironment* environment) {
  const std::optional<int32_t> id = TryTextToInt(text);
  if (!id || *id <= 0) return;
  Quantity = dynamic_cast<TQuantity*>(QuantityById(*id));
}

void TQWSetting::DeriveValueForKind(uint8_t kind, double x) {
  if (kind == kKindMarker) {
    Value = kScenarioMarkerValue;
    return;
  }
  if (kind == kKindCopy) {
    Value = x;
    return;
  }
  const TPathNode target = Path().GetTarget();
  const bool has_target =
      dynamic_cast<TFlow*>(target.Root) != nullptr || dynamic_cast<TInterpretation*>(target.Root) != nullptr;
  if (!has_target || Quantity == nullptr) {
    Value = x;
    return;
  }
  double factor = 0.0;
  int32_t deviation = 0;
  if (!ModelFactor(factor, deviation)) {
    Value = 0.0;
    return;
  }
  const double d = deviation / 100.0;
  switch (kind) {
    case kKindMinusDeviation: Value = -d; break;
    case kKindPlusDeviation: Value = d; break;
    case kKindLowerBound: Value = factor * (1.0 - d); break;
    case kKindUpperBound: Value = factor * (1.0 + d); break;
    case kKindModelValue: Value = factor; break;
    default: Value = x; break;
  }
}

void TQWSetting::Reset() {
  TScenarioSetting::Reset();
  Quantity = nullptr;
  Value = 0.0;
  GuiType = kGuiTextField;
}

void TQWSetting::AssignFrom(const TScenarioSetting& source, uint8_t kind) {
  TScenarioSetting::AssignFrom(source, kind);
  if (const auto* other = dynamic_cast<const TQWSetting*>(&source)) {
    Quantity = other->Quantity;
    DeriveValueForKind(kind, other->Value);
  }
}

bool TQWSetting::DiffersFromModel(TScenario* scenario) {
  double factor = 0.0;
  int32_t deviation = 0;
  const TPathNode target = Path().GetTarget();
  if (dynamic_cast<TFlow*>(target.Root) == nullptr && dynamic_cast<TInterpretation*>(target.Root) == nullptr)
    return false;
  if (!ModelFactor(factor, deviation)) factor = 0.0;
  return CompareValues(Value, factor) != 0;
}

void TQWSetting::TakeFromModel() {
  double factor = 0.0;
  int32_t deviation = 0;
  if (ModelFactor(factor, deviation)) Value = factor;
}

bool TQWSetting::SameTarget(const TScenarioSetting& other) const {
  const auto* setting = dynamic_cast<const TQWSetting*>(&other);
  return setting != nullptr && ComparePaths(&setting->Path(), &Path(), kPathsEqual) &&
         IsSameObject(Quantity, setting->Quantity);
}

void TQWSetting::SetValueText(const std::string& text) { SetValue(TextToFloat(text)); }

std::string TQWSetting::GetObjectCaption() const {
  if (auto* flow = dynamic_cast<TFlowBase*>(Path().GetTarget().Root)) return flow->GetDisplayNameWithType();
  return TScenarioSetting::GetObjectCaption();
}

bool TQWSetting::IsResolvable() const { return !Path().GetTarget().IsNull() && Quantity != nullptr; }

void TQWSetting::ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object) {
  TScenarioSetting::ReplaceReference(old_object, new_object);
  if (Quantity == old_object)
    if (auto* quantity = dynamic_cast<TQuantity*>(new_object)) Quantity = quantity;
}

uint8_t TQWSetting::GetSettingsType() const {
  return dynamic_cast<TInterpretation*>(Path().GetTarget().Root) != nullptr ? kWeightingSetting : kQuantitySetting;
}

}  // namespace kuvo
