// The plan's own stream lines, JSON keys and rows, copying and references.
#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/cache/object_iterator.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/application_controller.h"
#include "model/core/change_report.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/formula_token.h"
#include "model/params/quality_indicator.h"
#include "model/plans/p2p_history.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/plans/plan_setting_paths.h"
#include "model/plans/process_instance.h"
#include "storage/dataset_wrapper.h"

namespace kuvo {

namespace {

// The quality-indicator folders whose indicators every plan takes along
// when it is collected for a save or an export, in this order.
constexpr int32_t kQualityIndicatorFolderA = 900004;
constexpr int32_t kQualityIndicatorFolderB = 900003;
// Streams from this version on carry the plan-to-process history.
constexpr int32_t kHistoryVersion = 4117;
// The text key of the copy suffix of names.
constexpr int32_t kCopySuffixTextKey = 2352;
// What a comparison shows for a missing quality indicator.
constexpr const char* kNoEntryText = "<none>";

// An old stream's unit-symbol field is a number: the position of the symbol
// among the unit group's conversions (1 .. count-1), else the reference.
std::string SymbolFromOldField(const std::string& field, TQuantity* quantity) {
  if (quantity == nullptr) return {};
  TUnit* unit = quantity->GetReferenceUnit();
  if (unit == nullptr) return {};
  size_t pos = 0;
  const int32_t k = GetNextIntField(field, pos);
  // The group's symbols are its reference symbol followed by its conversions.
  const int32_t count = unit->GetSymbolCount() + 1;
  if (k >= 2 && k <= count - 1) return unit->GetSymbol(k - 2).GetSymbol();
  return unit->GetReferenceSymbol();
}

bool IsIntegerText(const std::string& text) {
  if (text.empty()) return false;
  size_t start = text[0] == '-' ? 1 : 0;
  if (start == text.size()) return false;
  for (size_t i = start; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

}  // namespace

void TPlan2::WriteToStream(TKuvoFileStream& stream) {
  TBasicPlan::WriteToStream(stream);
  if (IsStub()) return;
  // The symbol goes through the field quoting, so a symbol holding a comma
  // survives; readers take the quoted and the plain form.
  stream.WriteLine(IntToText(FColor) + "," + IntToText(FMaxPixel) + "," + IntToText(FVisibleQuantityId) + "," +
                   IntToText(FDQIId) + "," + QuoteField(FGraphicUri) + "," + QuoteField(FVisibleQuantityUnitSymbol));
  stream.WriteLine(IntToText(GetProcessInstanceCount()));
  for (const auto& instance : FProcessInstances) instance->WriteToStream(stream);
  stream.WriteLine(IntToText(GetFlowInstanceCount()));
  for (const auto& flow_instance : FFlowInstances) flow_instance->WriteToStream(stream);
  stream.WriteLine(IntToText(GetCommentCount()));
  for (const auto& comment : FComments) comment->WriteToStream(stream);
  FHistory->WriteToStream(stream);
}

void TPlan2::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TBasicPlan::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  ClearNetwork();
  FHistory->Clear();
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  FColor = GetNextIntField(line, pos);
  FMaxPixel = GetNextIntField(line, pos);
  const int32_t quantity_id = GetNextIntField(line, pos);
  FDQIId = GetNextIntField(line, pos);
  FGraphicUri = GetNextField(line, pos);
  IObjectCache* cache = GetObjectCache();
  SetVisibleQuantity(cache != nullptr && quantity_id >= 0
                         ? dynamic_cast<TQuantity*>(cache->GetObjectById(quantity_id, kQuantityTypeCode))
                         : nullptr);
  if (FVisibleQuantity == nullptr) FVisibleQuantityId = quantity_id;
  FVisibleQuantityUnitSymbol.clear();
  if (pos < line.size()) {
    const bool quoted = line.find('"', pos) != std::string::npos;
    std::string symbol = GetNextField(line, pos);
    if (!quoted && IsIntegerText(symbol)) symbol = SymbolFromOldField(symbol, FVisibleQuantity);
    FVisibleQuantityUnitSymbol = symbol;
  }

  const int32_t instance_count = stream.ReadCountLine("process instance");
  for (int32_t i = 0; i < instance_count && !stream.Eof(); ++i) {
    auto instance = std::make_unique<TProcessInstance>(this);
    instance->ReadFromStream(stream.ReadLine(), stream);
    AddProcessInstance(std::move(instance));
  }
  const int32_t flow_instance_count = stream.ReadCountLine("flow instance");
  for (int32_t i = 0; i < flow_instance_count && !stream.Eof(); ++i) {
    auto flow_instance = std::make_unique<TFlowInstance>(this);
    flow_instance->ReadFromStream(stream.ReadLine(), stream);
    AddFlowInstance(std::move(flow_instance));
  }
  const int32_t comment_count = stream.ReadCountLine("comment");
  for (int32_t i = 0; i < comment_count && !stream.Eof(); ++i) {
    auto comment = std::make_unique<TComment>(this);
    comment->ReadFromStream(stream.ReadLine(), stream);
    AddComment(std::move(comment));
  }
  if (stream.Version() >= kHistoryVersion && !stream.Eof()) FHistory->ReadFromStream(stream.ReadLine(), stream);
  ResetIdSequences();
}

void TPlan2::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TBasicPlan::WriteToJSON(adapter);
  adapter.SetGuid("visibleQuantity-ref", FVisibleQuantity != nullptr ? FVisibleQuantity->GetGuid() : TGUID{});
  adapter.SetString("visibleQuantityUnitSymbol", GetVisibleUnitSymbol());
  IObjectCache* cache = GetObjectCache();
  TKuvoObject* indicator = cache != nullptr && FDQIId != 0
                               ? cache->GetObjectById(FDQIId, kQualityIndicatorTypeCode)
                               : nullptr;
  adapter.SetGuid("dataQualityIndicator-ref", indicator != nullptr ? indicator->GetGuid() : TGUID{});
  TJSONArraySOAdapter* instances = adapter.AddArray("processInstances");
  for (const auto& instance : FProcessInstances) instance->WriteJSON(*instances->AddObject());
  TJSONArraySOAdapter* flow_instances = adapter.AddArray("flowInstances");
  for (const auto& flow_instance : FFlowInstances) flow_instance->WriteJSON(*flow_instances->AddObject());
  TJSONArraySOAdapter* comments = adapter.AddArray("commentInstances");
  for (const auto& comment : FComments) comment->WriteJSON(*comments->AddObject());
  FHistory->AddToJSONArray(*adapter.AddArray("planToProcessHistory"));
}

void TPlan2::ReadFromDataSet(IDataSet& dataset) {
  TBasicPlan::ReadFromDataSet(dataset);
  IObjectCache* cache = GetObjectCache();
  FVisibleQuantity = cache != nullptr && FVisibleQuantityId >= 0
                         ? dynamic_cast<TQuantity*>(cache->GetObjectById(FVisibleQuantityId, kQuantityTypeCode))
                         : nullptr;
  FReferenceCount = 0;
  FFlags = 0;
  FPinned = false;
}

void TPlan2::Assign(const TKuvoObject* source) {
  if (source == this || source == nullptr) return;
  TBasicPlan::Assign(source);
  const auto* other = dynamic_cast<const TPlan2*>(source);
  if (other == nullptr || IsStub()) return;
  ClearNetwork();
  FInstanceIds = NewSequence(other->FInstanceIds->Current(), kMaxPlanInstanceId);
  FCommentIds = NewSequence(other->FCommentIds->Current(), kMaxPlanInstanceId);
  FFlowInstanceIds = NewSequence(other->FFlowInstanceIds->Current(), kMaxPlanInstanceId);
  FVisibleQuantity = other->FVisibleQuantity;
  FVisibleQuantityId = other->FVisibleQuantityId;
  FVisibleQuantityUnitSymbol = other->FVisibleQuantityUnitSymbol;
  FDQIId = other->FDQIId;
  for (const auto& instance : other->FProcessInstances) {
    std::unique_ptr<TInstanceObject> copy = instance->CreateCopy(this);
    AddProcessInstance(std::unique_ptr<TBasicProcessInstance>(static_cast<TBasicProcessInstance*>(copy.release())));
  }
  for (const auto& flow_instance : other->FFlowInstances) {
    std::unique_ptr<TInstanceObject> copy = flow_instance->CreateCopy(this);
    AddFlowInstance(std::unique_ptr<TFlowInstance>(static_cast<TFlowInstance*>(copy.release())));
  }
  // The copies' formulas read this plan's parameters, not the source's.
  for (const auto& instance : FProcessInstances) instance->ReplaceObjectInFormulas(other, this);
  // The plan's own formulas were copied before the instances were there to
  // point at: now they too read the copy's instances.
  for (TObjectParameter* parameter : FParameters)
    if (TKuvoToken* formula = parameter->GetFormula()) formula->RetargetToPlan(other, this);
  for (const auto& instance : FProcessInstances) instance->EvaluateParameters();
  for (const auto& comment : other->FComments) {
    std::unique_ptr<TInstanceObject> copy = comment->CreateCopy(this);
    AddComment(std::unique_ptr<TComment>(static_cast<TComment*>(copy.release())));
  }
  FHistory->Assign(*other->FHistory);
}

void TPlan2::Clear() {
  NoteInstanceAmountsChanged();
  FFlags |= 1;
  TBasicPlan::Clear();
  ClearNetwork();
  if (FHistory->GetCount() > 0) FHistory->Clear();
  FFlags &= ~1u;
}

bool TPlan2::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                 bool skip_process_links) {
  IObjectCache* cache = GetObjectCache();
  // While calculation copies stand in, the plan the cache holds under this
  // id is the one that is stored.
  if (const TTempObjCache* temporary = FindTempObjCache(); temporary != nullptr && temporary->IsActive()) {
    TKuvoObject* held = cache != nullptr ? cache->GetObjectById(FId, Get_I_TYPE()) : nullptr;
    if (held != this)
      return held != nullptr && held->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  }
  const bool added = TBasicPlan::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (!added || IsStub()) return added;
  // Every quality indicator goes with a plan: the indicators of its
  // instances are chosen from these folders.
  if (cache != nullptr)
    for (const int32_t folder : {kQualityIndicatorFolderA, kQualityIndicatorFolderB})
      for (TKuvoObject* indicator = cache->GetFirstObjectInFolder(folder); indicator != nullptr;
           indicator = cache->GetNextObjectInFolder(indicator))
        indicator->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  // sorted_count moves with every insertion, so what the plan adds here
  // keeps the caller's count right without a correction afterwards.
  if (TKuvoObject* indicator = FindQualityIndicator())
    indicator->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (FVisibleQuantity != nullptr)
    FVisibleQuantity->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  for (const auto& flow_instance : FFlowInstances)
    flow_instance->CollectReferencedObjects(list, sorted_count, with_references, skip_process_links);
  for (const auto& instance : FProcessInstances)
    instance->CollectReferencedObjects(list, sorted_count, with_references, skip_process_links);
  return added;
}

TKuvoObject* TPlan2::FindQualityIndicator() const {
  IObjectCache* cache = GetObjectCache();
  if (FDQIId == 0 || cache == nullptr) return nullptr;
  return cache->GetObjectById(FDQIId, kQualityIndicatorTypeCode);
}

void TPlan2::CollectRequiredReferences(TRequiredReferenceList& list) {
  TBasicPlan::CollectRequiredReferences(list);
  IObjectCache* cache = GetObjectCache();
  TKuvoObject* quantity = FVisibleQuantity;
  if (cache != nullptr && GetVisibleQuantityId() > 0)
    quantity = cache->GetObjectById(GetVisibleQuantityId(), Ord(TObjectType::Quantity) * kTypeIdFactor);
  if (quantity != nullptr) list.Add(quantity->GetGuid(), 2, TObjectType::Quantity);
  for (const auto& instance : FProcessInstances) instance->CollectReferences(list);
  for (const auto& flow_instance : FFlowInstances) flow_instance->CollectReferences(list);
  for (const TObjectParameter* parameter : GetParameters()) parameter->CollectReferences(list);
  if (const TKuvoObject* indicator = FindQualityIndicator())
    list.Add(indicator->GetGuid(), 2, TObjectType::QualityIndicator);
  if (IPlanSettingPaths* paths = PlanSettingPathsSlot().Get()) paths->CollectSettingPathReferences(*this, list);
}

void TPlan2::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  TBasicPlan::ResolveReferencesFromCache(resolver);
  for (int i = GetProcessInstanceCount() - 1; i >= 0; --i) FProcessInstances[static_cast<size_t>(i)]->AfterLoad(resolver);
  for (int i = GetFlowInstanceCount() - 1; i >= 0; --i) FFlowInstances[static_cast<size_t>(i)]->AfterLoad(resolver);
  if (IPlanSettingPaths* paths = PlanSettingPathsSlot().Get()) paths->ResolveSettingPaths(*this, resolver);
}

bool TPlan2::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == nullptr || other == this) return false;
  if (TBasicPlan::UsesObject(other, mode)) return true;
  for (const auto& instance : FProcessInstances)
    if (instance->UsesObject(other, mode)) return true;
  for (const auto& flow_instance : FFlowInstances)
    if (flow_instance->UsesObject(other, mode)) return true;
  if (FDQIId != 0 && other->GetId() == FDQIId &&
      GetSTypeID(other->GetTypeId()) == Ord(TObjectType::QualityIndicator))
    return true;
  return mode == 1 && other == FVisibleQuantity;
}

// ---------------------------------------------------------------- duplicate and comparison

std::unique_ptr<TKuvoObject> TPlan2::CreateDuplicate() const {
  struct TCopyScope {
    TCopyScope() { SetPlanCopyInProgress(true); }
    ~TCopyScope() { SetPlanCopyInProgress(false); }
  };
  std::unique_ptr<TKuvoObject> duplicate;
  {
    const TCopyScope scope;
    duplicate = TBasicPlan::CreateDuplicate();
  }
  if (auto* plan = dynamic_cast<TPlan2*>(duplicate.get()); plan != nullptr && plan->FHistory->GetCount() > 0)
    plan->FHistory->Clear();
  return duplicate;
}

int ComparePlanItemNames(const std::string& a, const std::string& b) {
  const int result = CompareText(a, b);
  if (result == 0) return 0;
  IObjectCache* cache = GetObjectCache();
  const std::string language = cache != nullptr ? cache->GetDatabaseLanguageCode() : std::string();
  const std::string suffix = LookupTextByKey(kCopySuffixTextKey, language);
  const std::string& smaller = result < 0 ? a : b;
  const std::string& larger = result < 0 ? b : a;
  return SameText(smaller + " " + suffix, larger) ? 0 : result;
}

namespace {

// The position of the first item of `items` not yet taken that `matches`;
// -1 when none.
template <class T, class Matches>
int FirstUnmatched(const std::vector<std::unique_ptr<T>>& items, const std::vector<bool>& taken, Matches matches) {
  for (size_t k = 0; k < items.size(); ++k)
    if (!taken[k] && matches(*items[k])) return static_cast<int>(k);
  return -1;
}

std::string IndicatorName(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  TKuvoObject* indicator = cache != nullptr && id != 0 ? cache->GetObjectById(id, kQualityIndicatorTypeCode) : nullptr;
  return indicator != nullptr ? indicator->GetDisplayName() : std::string(kNoEntryText);
}

}  // namespace

void TPlan2::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  if (&other == this) {
    report.FCompletelyChanged = true;
    report.FChangedObject = const_cast<TPlan2*>(this);
    return;
  }
  TBasicPlan::CompareTo(other, report);
  const auto* stored = dynamic_cast<const TPlan2*>(&other);
  if (stored == nullptr || report.FCompletelyChanged) return;
  TKuvoChangeDetailList& details = report.GetDetails();

  if (FDQIId != stored->FDQIId) {
    details.AddDetail("Completeness", IndicatorName(FDQIId), IndicatorName(stored->FDQIId));
    report.FDataChanged = true;
  }
  if (!IsSameRootObject(FVisibleQuantity, stored->FVisibleQuantity) ||
      FVisibleQuantityUnitSymbol != stored->FVisibleQuantityUnitSymbol) {
    details.AddDetail("", "graphic changes", "graphic changes");
    report.FDataChanged = true;
  }

  // Comments, matched by id.
  std::vector<bool> taken(stored->FComments.size(), false);
  for (const auto& comment : FComments) {
    if (report.FCompletelyChanged) break;
    const int match = FirstUnmatched(stored->FComments, taken, [&](const TComment& candidate) {
      return candidate.GetInstanceId() == comment->GetInstanceId();
    });
    if (match < 0) {
      details.AddDetail("Comment", comment->GetText(), "not present");
      continue;
    }
    taken[static_cast<size_t>(match)] = true;
    comment->CompareTo(*stored->FComments[static_cast<size_t>(match)], report);
  }
  for (size_t k = 0; k < stored->FComments.size() && !report.FCompletelyChanged; ++k)
    if (!taken[k]) {
      report.FDataChanged = true;
      details.AddDetail("Comment", "not present", stored->FComments[k]->GetText());
    }

  // Flow instances, matched by flow (by flow name where the other has none).
  taken.assign(stored->FFlowInstances.size(), false);
  for (const auto& flow_instance : FFlowInstances) {
    const std::string name = flow_instance->GetName();
    const int match = FirstUnmatched(stored->FFlowInstances, taken, [&](const TFlowInstance& candidate) {
      return candidate.GetFlow() != nullptr ? IsSameRootObject(flow_instance->GetFlow(), candidate.GetFlow())
                                            : ComparePlanItemNames(name, candidate.GetName()) == 0;
    });
    if (match < 0) {
      report.FCompletelyChanged = true;
      details.AddDetail("Flow instance", name, "not present");
      continue;
    }
    taken[static_cast<size_t>(match)] = true;
    details.BeginSection("Flow instance '" + name + "'");
    flow_instance->CompareTo(*stored->FFlowInstances[static_cast<size_t>(match)], report);
    details.EndSection();
  }
  for (size_t k = 0; k < stored->FFlowInstances.size(); ++k)
    if (!taken[k]) {
      report.FCompletelyChanged = true;
      details.AddDetail("Flow instance", "not present", stored->FFlowInstances[k]->GetName());
    }

  // Process instances, matched by referenced object (or display name).
  auto caption_of = [](const TBasicProcessInstance& instance) {
    return std::string(instance.GetSubPlan() != nullptr ? "Plan instance" : "Process instance");
  };
  taken.assign(stored->FProcessInstances.size(), false);
  for (const auto& instance : FProcessInstances) {
    const std::string name = instance->GetDisplayName();
    const int match = FirstUnmatched(stored->FProcessInstances, taken, [&](const TBasicProcessInstance& candidate) {
      return (instance->GetReferencedObject() != nullptr &&
              IsSameRootObject(instance->GetReferencedObject(), candidate.GetReferencedObject())) ||
             ComparePlanItemNames(name, candidate.GetDisplayName()) == 0;
    });
    if (match < 0) {
      report.FCompletelyChanged = true;
      details.AddDetail(caption_of(*instance), name, "not present");
      continue;
    }
    taken[static_cast<size_t>(match)] = true;
    details.BeginSection(caption_of(*instance) + " '" + name + "'");
    instance->CompareTo(*stored->FProcessInstances[static_cast<size_t>(match)], report);
    details.EndSection();
  }
  for (size_t k = 0; k < stored->FProcessInstances.size(); ++k)
    if (!taken[k])
      details.AddDetail(caption_of(*stored->FProcessInstances[k]), "not present",
                        stored->FProcessInstances[k]->GetDisplayName());

  if (report.HasChanges()) report.FChangedObject = const_cast<TPlan2*>(this);
}

}  // namespace kuvo
