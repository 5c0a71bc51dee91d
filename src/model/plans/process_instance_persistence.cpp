// The stored forms of process instances (stream lines, xProzInst rows,
// JSON), copying and comparison, and their references into the model.
#include <cmath>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_token.h"
#include "model/params/quality_indicator.h"
#include "model/plans/plan.h"
#include "model/processes/extended_allocation.h"
#include "model/processes/process.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

// Databases and streams from this version on carry the disassembling groups.
constexpr int32_t kDisassemblingGroupsVersion = 4105;

std::string FloatText(double value) { return QuoteField(FloatToText(value)); }

TKuvoObject* CachedObject(int32_t id, int32_t type_code) {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr && id != 0 ? cache->GetObjectById(id, type_code) : nullptr;
}

TDQI* CachedIndicator(int32_t id) { return dynamic_cast<TDQI*>(CachedObject(id, kQualityIndicatorTypeCode)); }

TFlowBase* CachedFlowOfId(int32_t id) { return dynamic_cast<TFlowBase*>(CachedObject(id, kFlowTypeCode)); }

int32_t IdOf(const TKuvoObject* object) { return object != nullptr ? object->GetId() : 0; }

TGUID GuidOrNull(const TKuvoObject* object) { return object != nullptr ? object->GetGuid() : TGUID{}; }

}  // namespace

// ---------------------------------------------------------------- stream

void TBasicProcessInstance::WriteToStream(TKuvoFileStream& stream) const {
  TInstanceObject::WriteToStream(stream);
  const int32_t referenced = FReferencedObject != nullptr ? FReferencedObject->GetId() : -FEndOfLifeType;
  const bool is_plan = GetSubPlan() != nullptr ||
                       (FEndOfLifeType == kEndOfLifeDisassembling && !FAllDisassembledAsOutputs);
  int32_t allocation = 0;
  if (auto* extended = dynamic_cast<TExtendedAllocation*>(FAllocationKey))
    allocation = -extended->GetId();
  else if (FAllocationKey != nullptr)
    allocation = FAllocationKey->GetId();
  const std::vector<std::string> groups =
      FDisassemblingGroups.empty() ? std::vector<std::string>{} : SplitTextLines(FDisassemblingGroups);
  std::string line = QuoteField(FName) + "," + IntToText(referenced) + "," + IntToText(FColor) + "," +
                     FloatText(FScale) + "," + IntToText(FLeft) + "," + IntToText(FTop) + "," +
                     IntToText(FRight - FLeft) + "," + IntToText(FBottom - FTop) + "," + BoolToField(FFixed) + "," +
                     BoolToField(is_plan) + "," + IntToText(allocation) + "," + IntToText(IdOf(FLocalRepr)) + "," +
                     IntToText(IdOf(FTimeRepr)) + "," + IntToText(IdOf(FTechnicalRepr)) + "," +
                     IntToText(IdOf(FExtendedAllocation.get()));
  for (int level = 1; level <= kGroupingLevels; ++level) line += "," + QuoteField(FCategories.GetGroup(level));
  line += "," + QuoteField(FGraphicUri) + "," + IntToText(static_cast<int64_t>(groups.size()));
  stream.WriteLine(line);
  for (const std::string& group : groups) stream.WriteLine(QuoteField(group));

  auto* owner = dynamic_cast<TParametrizedKuvoObject*>(FReferencedObject);
  TEvaluationContextGuard context(const_cast<TBasicProcessInstance*>(this));
  stream.WriteLine(IntToText(FParameters.Count()));
  for (TObjectParameter* parameter : FParameters) {
    std::string formula;
    if (parameter->GetFormula() != nullptr && (owner == nullptr || !owner->HasFormula(parameter->GetName())))
      formula = parameter->GetFormula()->GetStreamText();
    stream.WriteLine(QuoteField(parameter->GetName()) + "," + QuoteField(formula) + "," +
                     FloatText(parameter->GetValue()) + "," + IntToText(parameter->GetStandardDeviation()) + "," +
                     QuoteField(EscapeLineBreaks(parameter->GetComment())));
  }
  stream.WriteLine(IntToText(GetFlowReplacementCount()));
  for (const auto& entry : FFlowEntries)
    stream.WriteLine(IntToText(entry->GetFlowID()) + "," + IntToText(IdOf(entry->GetSecondFlow())) + "," +
                     FloatText(entry->GetValue()));
}

// What an instance stands for is read before the plan that uses it, so a
// reference that finds nothing is a damaged file (or a plan that would use
// itself): the instance is kept without it, as the file says, and the message
// log names it, since the plan's totals now lack what it stood for.
void TBasicProcessInstance::ReportMissingReference(int32_t referenced, bool is_plan, const std::string& name) const {
  const TPlan2* plan = GetOwningPlan();
  std::string text = "Plan \"" + (plan != nullptr ? plan->GetName() : std::string()) + "\", process instance " +
                     IntToText(GetInstanceId());
  if (!name.empty()) text += " \"" + name + "\"";
  if (is_plan && plan != nullptr && referenced == plan->GetId())
    text += ": uses its own plan";
  else
    text += std::string(": ") + (is_plan ? "sub-plan " : "process ") + IntToText(referenced) +
            " is not among the objects read before it";
  ShowWarningMessage(text + "; the instance is read without it and contributes nothing.");
}

void TBasicProcessInstance::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  MarkRowsChanged();
  TInstanceObject::ReadFromStream(first_line, stream);
  std::string line = stream.ReadLine();
  size_t pos = 0;
  const std::string name = GetNextField(line, pos);
  const int32_t referenced = GetNextIntField(line, pos);
  const int32_t color = GetNextIntField(line, pos);
  const double scale = GetNextFloatField(line, pos);
  const int32_t left = GetNextIntField(line, pos);
  const int32_t top = GetNextIntField(line, pos);
  const int32_t width = GetNextIntField(line, pos);
  const int32_t height = GetNextIntField(line, pos);
  FFixed = GetNextBoolField(line, pos);
  const bool is_plan = GetNextBoolField(line, pos);
  const int32_t allocation = GetNextIntField(line, pos);
  const int32_t local = GetNextIntField(line, pos);
  const int32_t time = GetNextIntField(line, pos);
  const int32_t technical = GetNextIntField(line, pos);
  const int32_t extended_id = GetNextIntField(line, pos);
  std::array<std::string, kGroupingLevels> categories;
  for (std::string& category : categories) category = GetNextField(line, pos);
  const std::string graphic = GetNextField(line, pos);
  const int32_t group_lines = stream.ReadCountField(line, pos, "disassembling group line");

  if (referenced < 1) {
    SetReferencedObject(nullptr);
    SetEndOfLifeType(static_cast<uint8_t>(-referenced));
    FAllDisassembledAsOutputs = !is_plan;
  } else {
    TKuvoObject* object = CachedObject(referenced, is_plan ? kPlanTypeCode : kProcessTypeCode);
    if (object == nullptr) ReportMissingReference(referenced, is_plan, name);
    SetReferencedObject(object);
    SetEndOfLifeType(kEndOfLifeNone);
  }
  SetInstanceName(name);
  FColor = color;
  FScale = scale;
  SetBox(left, top, left + width, top + height);
  FLocalRepr = CachedIndicator(local);
  FTimeRepr = CachedIndicator(time);
  FTechnicalRepr = CachedIndicator(technical);
  if (extended_id != 0)
    if (auto* extended = dynamic_cast<TExtendedAllocation*>(CachedObject(extended_id, kExtendedAllocationTypeId))) {
      // The instance keeps a copy of its own; the one read stays unclaimed,
      // so the cache frees it with its temporary list.
      std::unique_ptr<TExtendedAllocation> own(static_cast<TExtendedAllocation*>(extended->Clone().release()));
      own->SetTakenOver(true);
      FExtendedAllocation = std::move(own);
    }
  for (int level = 1; level <= kGroupingLevels; ++level)
    FCategories.SetGroup(level, categories[static_cast<size_t>(level - 1)]);
  FGraphicUri = graphic;
  FDisassemblingGroups.clear();
  if (stream.Version() >= kDisassemblingGroupsVersion)
    for (int32_t i = 0; i < group_lines; ++i) {
      stream.RequireItem(i, group_lines, "disassembling group lines");
      const std::string group_line = stream.ReadLine();
      size_t group_pos = 0;
      if (i > 0) FDisassemblingGroups += "\r\n";
      FDisassemblingGroups += GetNextField(group_line, group_pos);
    }

  line = stream.ReadLine();
  pos = 0;
  const int32_t parameter_count = stream.ReadCountField(line, pos, "instance parameter");
  {
    TEvaluationContextGuard context(this);
    for (int32_t i = 0; i < parameter_count; ++i) {
      stream.RequireItem(i, parameter_count, "instance parameters");
      const std::string parameter_line = stream.ReadLine();
      size_t name_pos = 0;
      const std::string parameter_name = GetNextField(parameter_line, name_pos);
      if (parameter_name.empty()) continue;
      TObjectParameter* parameter = FindParameterByName(parameter_name);
      if (parameter == nullptr) {
        SetInstanceParameterValue(parameter_name, 0);
        parameter = FindParameterByName(parameter_name);
      }
      TKuvoTokenPtr kept = nullptr;
      const bool had_formula = parameter->GetFormula() != nullptr;
      // An empty formula field keeps the formula taken from the object.
      size_t formula_pos = name_pos;
      const std::string formula = GetNextField(parameter_line, formula_pos);
      if (formula.empty() && had_formula) {
        const double value = GetNextFloatField(parameter_line, formula_pos);
        parameter->SetValue(value);
        parameter->SetStandardDeviation(GetNextIntField(parameter_line, formula_pos));
        parameter->SetComment(UnescapeLineBreaks(GetNextField(parameter_line, formula_pos)));
      } else {
        parameter->ReadFromStreamText(parameter_line, false);
      }
    }
  }
  line = stream.ReadLine();
  pos = 0;
  const int32_t entry_count = stream.ReadCountField(line, pos, "flow replacement");
  for (int32_t i = 0; i < entry_count; ++i) {
    stream.RequireItem(i, entry_count, "flow replacements");
    const std::string entry_line = stream.ReadLine();
    size_t entry_pos = 0;
    TFlowBase* first = CachedFlowOfId(GetNextIntField(entry_line, entry_pos));
    TFlowBase* second = CachedFlowOfId(GetNextIntField(entry_line, entry_pos));
    if (second == first) second = nullptr;
    const double value = GetNextFloatField(entry_line, entry_pos);
    if (first != nullptr && (value != kPureReplacementScale || second != nullptr))
      AddFlowReplacement(std::make_unique<TPIFlow>(first, second, value));
  }
  if (allocation < 0)
    FAllocationKey = FExtendedAllocation.get();
  else if (allocation > 0)
    FAllocationKey = dynamic_cast<TQuantity*>(CachedObject(allocation, kQuantityTypeCode));
  else
    FAllocationKey = nullptr;
  if (FAllocationKey != nullptr)
    FScale = GetAllocationFactorOf(*FAllocationKey, FAllocationKey->GetAllocationIOType() == 1);
  FCalcState = kInstanceStateOutdated;
  FFlowState = kInstanceStateOutdated;
}

// ---------------------------------------------------------------- JSON

void TBasicProcessInstance::WriteJSON(TJSONObjectSOAdapter& adapter) const {
  TInstanceObject::WriteJSON(adapter);
  adapter.SetString("name", FName);
  adapter.SetGuid("process-ref", GuidOrNull(FReferencedObject));
  adapter.SetInteger("endOfLifeType", FEndOfLifeType);
  adapter.SetInteger("color", FColor);
  adapter.SetDouble("scale", FScale);
  adapter.SetInteger("left", FLeft);
  adapter.SetInteger("top", FTop);
  adapter.SetInteger("width", FRight - FLeft);
  adapter.SetInteger("height", FBottom - FTop);
  adapter.SetBoolean("fixed", FFixed);
  adapter.SetBoolean("plan", GetSubPlan() != nullptr ||
                                 (FEndOfLifeType == kEndOfLifeDisassembling && !FAllDisassembledAsOutputs));
  const bool extended = dynamic_cast<TExtendedAllocation*>(FAllocationKey) != nullptr;
  adapter.SetString("allocationType", FAllocationKey == nullptr ? "none" : extended ? "extended" : "quantity");
  adapter.SetGuid("allocationQuantity", extended ? TGUID{} : GuidOrNull(FAllocationKey));
  adapter.SetGuid("localRepresentativness-ref", GuidOrNull(FLocalRepr));
  adapter.SetGuid("timeRepresentativness-ref", GuidOrNull(FTimeRepr));
  adapter.SetGuid("technicalRepresentativness-ref", GuidOrNull(FTechnicalRepr));
  adapter.SetString("categoryNation", FCategories.GetGroup(1));
  adapter.SetString("categoryType", FCategories.GetGroup(2));
  adapter.SetString("categoryEnterprise", FCategories.GetGroup(3));
  adapter.SetString("categoryUserDefined", FCategories.GetGroup(4));
  if (FExtendedAllocation != nullptr)
    adapter.SetObject("extendedAllocation", FExtendedAllocation->ToJSONObject());
  else
    adapter.SetNull("extendedAllocation");
  adapter.SetString("graphicUri", FGraphicUri);
  adapter.SetString("disassemblingGroups", FDisassemblingGroups);
  TJSONArraySOAdapter* flows = adapter.AddArray("processInstanceFlows");
  for (const auto& entry : FFlowEntries) {
    TJSONObjectSOAdapter* item = flows->AddObject();
    item->SetGuid("firstFlow-ref", GuidOrNull(entry->GetFlow()));
    item->SetGuid("secondFlow-ref", GuidOrNull(entry->GetSecondFlow()));
    item->SetDouble("allocationScale", entry->GetValue());
  }
  TEvaluationContextGuard context(const_cast<TBasicProcessInstance*>(this));
  TJSONArraySOAdapter* parameters = adapter.AddArray("processInstanceParameters");
  for (TObjectParameter* parameter : FParameters) parameter->WriteJSON(*parameters->AddObject());
}

// ---------------------------------------------------------------- rows

void TBasicProcessInstance::LoadFromDataSet(IDataSet& dataset) {
  MarkRowsChanged();
  WithOpenDataSet(dataset, [&] {
    TInstanceObject::LoadFromDataSet(dataset);
    FColor = dataset.GetAsInteger(fid::xProzInst_xColor);
    FCalcState = kInstanceStateOutdated;
    FFlowState = kInstanceStateOutdated;
    const int32_t referenced = dataset.GetAsInteger(fid::xProzInst_xP_ID);
    const bool is_plan = dataset.GetAsBoolean(fid::xProzInst_xIsPlan);
    if (referenced < 1) {
      SetReferencedObject(nullptr);
      SetEndOfLifeType(static_cast<uint8_t>(-referenced));
      FAllDisassembledAsOutputs = !is_plan;
    } else {
      SetEndOfLifeType(kEndOfLifeNone);
      if (auto* object = dynamic_cast<TParametrizedKuvoObject*>(
              CachedObject(referenced, is_plan ? kPlanTypeCode : kProcessTypeCode)))
        SetReferencedObject(object);
    }
    const std::string name = dataset.GetAsString(fid::xProzInst_xName);
    if (!name.empty()) SetInstanceName(name);
    FScale = FReferencedObject == nullptr ? 1.0 : dataset.GetAsFloat(fid::xProzInst_xScale);
    FTop = dataset.GetAsInteger(fid::xProzInst_xTop);
    FLeft = dataset.GetAsInteger(fid::xProzInst_xLeft);
    FRight = FLeft + dataset.GetAsInteger(fid::xProzInst_xWidth);
    FBottom = FTop + dataset.GetAsInteger(fid::xProzInst_xHeight);
    FFixed = dataset.GetAsBoolean(fid::xProzInst_xFixed);
    FLocalRepr = CachedIndicator(dataset.GetAsInteger(fid::xProzInst_xOrtRepr));
    FTechnicalRepr = CachedIndicator(dataset.GetAsInteger(fid::xProzInst_xTechRepr));
    FTimeRepr = CachedIndicator(dataset.GetAsInteger(fid::xProzInst_xZeitRepr));
    FCategories.SetGroup(1, dataset.GetAsString(fid::xProzInst_xCategory1));
    FCategories.SetGroup(2, dataset.GetAsString(fid::xProzInst_xCategory2));
    FCategories.SetGroup(3, dataset.GetAsString(fid::xProzInst_xCategory3));
    FCategories.SetGroup(4, dataset.GetAsString(fid::xProzInst_xCategory4));
    const int32_t allocation = dataset.GetAsInteger(fid::xProzInst_xAlloc);
    if (allocation > 0)
      FAllocationKey = dynamic_cast<TQuantity*>(CachedObject(allocation, kQuantityTypeCode));
    else if (allocation < 0)
      FAllocationKey = FExtendedAllocation.get();
    else
      FAllocationKey = nullptr;
    FGraphicUri = dataset.GetAsString(fid::xProzInst_xGrafik);
    FIOCacheValid = true;
    FDisassemblingGroups = dataset.GetAsString(fid::xProzInst_xDGruppen);
  });
}

void TBasicProcessInstance::SaveToDataSet(IDataSet& dataset) {
  SaveRowWithColumns(dataset, true, [&] { WriteColumns(dataset); });
}

void TBasicProcessInstance::WriteColumns(IDataSet& dataset) const {
  int32_t allocation = 0;
  if (auto* extended = dynamic_cast<TExtendedAllocation*>(FAllocationKey))
    allocation = -extended->GetId();
  else if (FAllocationKey != nullptr)
    allocation = FAllocationKey->GetId();
  dataset.SetAsString(fid::xProzInst_xName, FName);
  dataset.SetAsInteger(fid::xProzInst_xP_ID,
                       FReferencedObject != nullptr ? FReferencedObject->GetId() : -FEndOfLifeType);
  dataset.SetAsString(fid::xProzInst_xColor, IntToText(FColor));
  dataset.SetAsFloat(fid::xProzInst_xScale, FScale);
  dataset.SetAsInteger(fid::xProzInst_xLeft, FLeft);
  dataset.SetAsInteger(fid::xProzInst_xTop, FTop);
  dataset.SetAsInteger(fid::xProzInst_xWidth, FRight - FLeft);
  dataset.SetAsInteger(fid::xProzInst_xHeight, FBottom - FTop);
  dataset.SetAsBoolean(fid::xProzInst_xFixed, FFixed);
  dataset.SetAsBoolean(fid::xProzInst_xIsPlan,
                       GetSubPlan() != nullptr ||
                           (FEndOfLifeType == kEndOfLifeDisassembling && !FAllDisassembledAsOutputs));
  dataset.SetAsInteger(fid::xProzInst_xAlloc, allocation);
  dataset.SetAsInteger(fid::xProzInst_xOrtRepr, IdOf(FLocalRepr));
  dataset.SetAsInteger(fid::xProzInst_xZeitRepr, IdOf(FTimeRepr));
  dataset.SetAsInteger(fid::xProzInst_xTechRepr, IdOf(FTechnicalRepr));
  dataset.SetAsString(fid::xProzInst_xCategory1, FCategories.GetGroup(1));
  dataset.SetAsString(fid::xProzInst_xCategory2, FCategories.GetGroup(2));
  dataset.SetAsString(fid::xProzInst_xCategory3, FCategories.GetGroup(3));
  dataset.SetAsString(fid::xProzInst_xCategory4, FCategories.GetGroup(4));
  dataset.SetAsInteger(fid::xProzInst_xExtAlloc, IdOf(FExtendedAllocation.get()));
  dataset.SetAsString(fid::xProzInst_xGrafik, FGraphicUri);
  dataset.SetAsString(fid::xProzInst_xDGruppen, FDisassemblingGroups);
}

// ---------------------------------------------------------------- copying and comparing

void TBasicProcessInstance::Assign(const TInstanceObject* source) {
  MarkRowsChanged();
  NoteInstanceAmountsChanged();
  if (source == nullptr || source == this) return;
  TInstanceObject::Assign(source);
  const auto* other = dynamic_cast<const TBasicProcessInstance*>(source);
  if (other == nullptr) return;
  ChangePlanCounter(FReferencedObject, -1);
  SetReferencedObjectField(other->FReferencedObject);
  ChangePlanCounter(FReferencedObject, +1);
  FName = other->FName;
  FColor = other->FColor;
  FScale = other->FScale;
  SetBox(other->FLeft, other->FTop, other->FRight, other->FBottom);
  FFixed = other->FFixed;
  FLocalRepr = other->FLocalRepr;
  FTimeRepr = other->FTimeRepr;
  FTechnicalRepr = other->FTechnicalRepr;
  FCategories.Assign(other->FCategories);
  FGraphicUri = other->FGraphicUri;
  FEndOfLifeType = other->FEndOfLifeType;
  FDisassemblingGroups = other->FDisassemblingGroups;
  FAllDisassembledAsOutputs = other->FAllDisassembledAsOutputs;
  if (other->FAllocationKey == nullptr || dynamic_cast<TQuantity*>(other->FAllocationKey) != nullptr)
    FAllocationKey = other->FAllocationKey;
  FParameters.ClearList(true);
  for (TObjectParameter* parameter : other->FParameters) {
    std::unique_ptr<TObjectParameter> copy = parameter->Clone(other, this, false);
    FParameters.Add(copy.release());
  }
  FFlowEntries.clear();
  for (const auto& entry : other->FFlowEntries) AddFlowReplacement(entry->Clone());
  FIOCache.reset();
  FIOCacheValid = other->FIOCacheValid;
  FExtendedAllocation.reset();
  if (other->FExtendedAllocation != nullptr) {
    FExtendedAllocation.reset(static_cast<TExtendedAllocation*>(other->FExtendedAllocation->Clone().release()));
    FExtendedAllocation->SetTakenOver(true);
    if (other->FAllocationKey == other->FExtendedAllocation.get()) FAllocationKey = FExtendedAllocation.get();
  }
  CopyFlowSpecsOf(*other);
}

void TBasicProcessInstance::CompareTo(const TInstanceObject& other, TKuvoChangeReport& report) const {
  const auto* stored = dynamic_cast<const TBasicProcessInstance*>(&other);
  if (stored == nullptr) return;
  if (!IsSameRootObject(FReferencedObject, stored->FReferencedObject) ||
      CompareValues(FScale, stored->FScale) != 0 || FFixed != stored->FFixed ||
      FAllDisassembledAsOutputs != stored->FAllDisassembledAsOutputs)
    report.FCompletelyChanged = true;
  const bool graphic = FColor != stored->FColor || FLeft != stored->FLeft || FTop != stored->FTop ||
                       FRight != stored->FRight || FBottom != stored->FBottom || FGraphicUri != stored->FGraphicUri;
  if (graphic || FName != stored->FName || !(FCategories == stored->FCategories) ||
      FDisassemblingGroups != stored->FDisassemblingGroups || FLocalRepr != stored->FLocalRepr ||
      FTimeRepr != stored->FTimeRepr || FTechnicalRepr != stored->FTechnicalRepr)
    report.FDataChanged = true;
  TKuvoChangeDetailList& details = report.GetDetails();
  if (GetDisplayName() != stored->GetDisplayName())
    details.AddDetail("Local name", GetDisplayName(), stored->GetDisplayName());
  if (CompareValues(FScale, stored->FScale) != 0)
    details.AddDetail("Scale", FloatToText(FScale), FloatToText(stored->FScale));
  if (FFixed != stored->FFixed) details.AddDetail("Fixed", FFixed ? "Yes" : "No", stored->FFixed ? "Yes" : "No");
  if (graphic) details.AddDetail("", "graphic changes", "graphic changes");
  const char* const captions[] = {"Nation", "Type", "Enterprise", "User defined"};
  for (int level = 1; level <= kGroupingLevels; ++level)
    if (FCategories.GetGroup(level) != stored->FCategories.GetGroup(level))
      details.AddDetail(captions[level - 1], FCategories.GetGroup(level), stored->FCategories.GetGroup(level));
  if (!report.FCompletelyChanged) {
    for (TObjectParameter* parameter : FParameters) {
      const TObjectParameter* match = stored->FParameters.FindByName(parameter->GetName());
      if (match == nullptr || parameter->CompareTo(*match, this, stored) != 0)
        report.GetChangedParameterNames().push_back(parameter->GetName());
    }
    for (TObjectParameter* parameter : stored->FParameters)
      if (FParameters.FindByName(parameter->GetName()) == nullptr)
        report.GetChangedParameterNames().push_back(parameter->GetName());
  }
  if (!IsSameRootObject(FAllocationKey, stored->FAllocationKey)) report.FCompletelyChanged = true;
}

// ---------------------------------------------------------------- references

TKuvoRootObject* TBasicProcessInstance::FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) {
  std::string_view plain = name;
  if (plain.size() >= 2 && (plain.front() == '\'' || plain.front() == '"') && plain.back() == plain.front())
    plain = plain.substr(1, plain.size() - 2);
  auto holds = [&](TObjectType kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  if ((holds(TObjectType::Process) || holds(TObjectType::Plan)) && SameText(GetDisplayName(), plain)) return this;
  if (holds(TObjectType::Process) || holds(TObjectType::Plan))
    if (TPlan2* plan = GetOwningPlan())
      if (TKuvoRootObject* found = plan->FindObjectByName(name, kinds)) return found;
  IObjectCache* cache = GetObjectCache();
  TKuvoObject* found = cache != nullptr ? cache->FindObjectByQualifiedName(name, kinds) : nullptr;
  if (auto* flow = dynamic_cast<TFlowBase*>(found)) return ForwardMapFlow(flow);
  return found;
}

bool TBasicProcessInstance::UsesObject(const TKuvoObject* object, int32_t mode) const {
  if (object == nullptr) return false;
  if (object == FReferencedObject) return true;
  if (object == FAllocationKey || object == FExtendedAllocation.get()) return true;
  if (object == FLocalRepr || object == FTimeRepr || object == FTechnicalRepr) return true;
  for (const auto& entry : FFlowEntries)
    if (entry->GetFlow() == object || entry->GetSecondFlow() == object) return true;
  if (FExtendedAllocation != nullptr && FExtendedAllocation->UsesObject(object, mode)) return true;
  return false;
}

void TBasicProcessInstance::ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object, bool keep_states) {
  NoteInstanceAmountsChanged();
  if (old_object == nullptr || new_object == nullptr || old_object == new_object) return;
  if (old_object == FAllocationKey)
    if (auto* key = dynamic_cast<TAllocationKey*>(new_object)) SetAllocationQuantity(key);
  if (auto* old_flow = dynamic_cast<TFlowBase*>(old_object)) {
    auto* new_flow = dynamic_cast<TFlowBase*>(new_object);
    if (new_flow == nullptr) return;
    ClearIOCache();
    for (int i = GetFlowReplacementCount() - 1; i >= 0; --i) {
      TPIFlow& entry = *FFlowEntries[static_cast<size_t>(i)];
      const bool maps_pair = (entry.GetFlow() == old_flow && entry.GetSecondFlow() == new_flow) ||
                             (entry.GetFlow() == new_flow && entry.GetSecondFlow() == old_flow);
      if (maps_pair) {
        if (entry.GetValue() >= 0) {
          entry.SetSecondFlow(nullptr);
          if (entry.GetFlow() == old_flow) entry.SetFlow(new_flow);
        } else {
          DeleteFlowReplacement(i);
        }
        continue;
      }
      if (entry.GetFlow() == old_flow) entry.SetFlow(new_flow);
      if (entry.GetSecondFlow() == old_flow) entry.SetSecondFlow(new_flow);
    }
    return;
  }
  if (old_object == FReferencedObject) SetReferencedObject(new_object);
  if (auto* indicator = dynamic_cast<TDQI*>(new_object)) {
    if (old_object == FLocalRepr) FLocalRepr = indicator;
    if (old_object == FTimeRepr) FTimeRepr = indicator;
    if (old_object == FTechnicalRepr) FTechnicalRepr = indicator;
  }
}

bool TBasicProcessInstance::CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                                     bool with_references, bool skip_process_links) {
  bool result = false;
  if (FReferencedObject != nullptr)
    result = FReferencedObject->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  for (TKuvoObject* object : {static_cast<TKuvoObject*>(FLocalRepr), static_cast<TKuvoObject*>(FTimeRepr),
                              static_cast<TKuvoObject*>(FTechnicalRepr), static_cast<TKuvoObject*>(FAllocationKey)})
    if (object != nullptr) object->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  for (const auto& entry : FFlowEntries) {
    if (entry->GetFlow() != nullptr)
      entry->GetFlow()->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
    if (entry->GetSecondFlow() != nullptr)
      entry->GetSecondFlow()->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  }
  return result;
}

void TBasicProcessInstance::AfterLoad(const TReferenceResolver& resolver) {
  if (!resolver) return;
  if (FReferencedObject != nullptr) {
    auto* found = dynamic_cast<TKuvoObject*>(resolver(FPlan, FReferencedObject->GetGuid()));
    if (found != FReferencedObject) SetReferencedObject(found);
  }
  for (TObjectParameter* parameter : FParameters) parameter->RemapReferences(resolver, FPlan);
  RelinkAllocation(resolver);
  for (TDQI** indicator : {&FLocalRepr, &FTimeRepr, &FTechnicalRepr})
    if (*indicator != nullptr) *indicator = dynamic_cast<TDQI*>(resolver(FPlan, (*indicator)->GetGuid()));
  for (int i = GetFlowReplacementCount() - 1; i >= 0; --i) {
    TPIFlow& entry = *FFlowEntries[static_cast<size_t>(i)];
    entry.RelinkFlows(resolver);
    if (entry.GetFlow() == nullptr) DeleteFlowReplacement(i);
  }
}

}  // namespace kuvo
