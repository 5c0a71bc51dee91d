// Applying a scenario: its settings are written into the basic object by one
// walk down the model's structure. Each node takes from the settings it was
// handed only those whose paths name it (and hands those that name
// something below it on to its children), so the settings are matched
// against ever smaller collections and subtrees without settings are left
// alone. A shared sub-plan is copied privately (a copy kept in the
// temporary-object cache) only at the occurrences whose settings differ
// from the model, so the other occurrences keep the shared plan.
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/collation.h"
#include "model/cache/object_cache.h"
#include "model/cache/plan_services.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/change_report.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/remembered_cast.h"
#include "model/flows/flow.h"
#include "model/flows/flow_base.h"
#include "model/flows/quantity.h"
#include "model/flows/weighting_set.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/processes/extended_allocation.h"
#include "model/processes/process.h"
#include "model/scenarios/object_settings_collection.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/sub_settings.h"

namespace kuvo {

namespace {

// Appends `item` unless the list holds it already (lists of a few product
// models).
template <class T>
void AddOnce(std::vector<T>& list, T item) {
  if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

// Above this many children and settings, a node splits the settings by
// the occurrence number of the child they run through.
constexpr int32_t kSplitChildren = 8;

// Exact comparison of the write: a NaN differs from everything.
bool Differs(double a, double b) { return !(a == b); }

bool IsCollected(const TScenarioSetting& setting, bool global_parameters_only) {
  const uint8_t type = setting.GetSettingsType();
  if (type != kParameterSetting && type != kAllocSetting && type != kPartSetting) return false;
  return !global_parameters_only || setting.IsGlobalParameterSetting();
}

// The quantity setting's target flow; nil when it has none.
TFlow* TargetFlow(const TScenarioSetting& setting) {
  return dynamic_cast<TFlow*>(setting.Path().GetTarget().Root);
}

// The global parameter object a global-parameter setting names.
TKuvoObject* GlobalParamObject(const TScenarioSetting& setting) {
  const TKuvoPathEntry* last = setting.Path().LastEntry();
  return last != nullptr ? last->GetModelObject() : nullptr;
}

// The parameter list of a node, nil when it has none.
TParamList* ParametersOf(const TPathNode& node) {
  if (TBasicProcessInstance* instance = node.Instance()) return &instance->GetParameters();
  if (auto* parametrized = dynamic_cast<TParametrizedKuvoObject*>(node.Root)) return &parametrized->GetParameters();
  return nullptr;
}

// Restores a flag of the temporary-object cache on every way out.
class TKeepPlansBatch {
 public:
  explicit TKeepPlansBatch(TTempObjCache& temp) : temp_(temp), saved_(temp.GetKeepPlans()) { temp.SetKeepPlans(true); }
  ~TKeepPlansBatch() { temp_.SetKeepPlans(saved_); }
  TKeepPlansBatch(const TKeepPlansBatch&) = delete;
  TKeepPlansBatch& operator=(const TKeepPlansBatch&) = delete;

 private:
  TTempObjCache& temp_;
  bool saved_;
};

class TBrokenFlowsQuiet {
 public:
  explicit TBrokenFlowsQuiet(TTempObjCache& temp) : temp_(temp), saved_(temp.RaiseBrokenFlows) {
    temp.RaiseBrokenFlows = false;
  }
  ~TBrokenFlowsQuiet() { temp_.RaiseBrokenFlows = saved_; }
  TBrokenFlowsQuiet(const TBrokenFlowsQuiet&) = delete;
  TBrokenFlowsQuiet& operator=(const TBrokenFlowsQuiet&) = delete;

 private:
  TTempObjCache& temp_;
  bool saved_;
};

// Stops a scenario from being collected inside its own collection.
class TCollectingGuard {
 public:
  explicit TCollectingGuard(bool& flag) : flag_(flag) { flag_ = true; }
  ~TCollectingGuard() { flag_ = false; }
  TCollectingGuard(const TCollectingGuard&) = delete;
  TCollectingGuard& operator=(const TCollectingGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------- collecting

std::unique_ptr<TScenarioSetting> TScenario::WorkingCopy(const TScenarioSetting& setting,
                                                         const TScenario& source) const {
  std::unique_ptr<TScenarioSetting> copy = TScenarioSetting::CloneForKind(setting, kKindCopy);
  TKuvoObject* from = source.GetBasicObject();
  TKuvoObject* to = GetBasicObject();
  if (from != to) copy->RelinkRoot(from, to, FModelCopy);
  return copy;
}

void TScenario::CollectSettings(TScenario* source, TSettingList& list, bool global_parameters_only) {
  if (source == nullptr || source->FCollecting) return;
  TCollectingGuard guard(source->FCollecting);
  auto* group = dynamic_cast<TScenarioGroup*>(source->Owner);
  if (group != nullptr && &group->GlobalSettings() != source)
    CollectSettings(&group->GlobalSettings(), list, global_parameters_only);
  for (const auto& setting : source->FSettings) {
    if (IsCollected(*setting, global_parameters_only)) {
      list.push_back(WorkingCopy(*setting, *source));
    } else if (auto* sub = dynamic_cast<TSubSetting*>(setting.get()); sub != nullptr && sub->Scenario != nullptr) {
      sub->SyncScenarioModel();
      CollectSettings(sub->Scenario, list, global_parameters_only);
    }
  }
  if (source != this) return;
  TScenarioEnvironment* environment = GetEnvironment();
  if (environment == nullptr || &environment->GlobalScenario() == this) return;
  if (auto* own_group = dynamic_cast<TScenarioGroup*>(Owner)) {
    // Sub-settings and min/max scenarios get no environment basics.
    if (environment->GetGroupCount() < 2) return;
    const auto& groups = environment->Groups();
    if (std::none_of(groups.begin(), groups.end(), [&](const auto& g) { return g.get() == own_group; })) return;
  }
  const TScenario& global = environment->GlobalScenario();
  const size_t own_count = list.size();
  for (const auto& setting : global.FSettings) {
    if (!IsCollected(*setting, global_parameters_only)) continue;
    bool set = false;
    for (size_t i = 0; i < own_count && !set; ++i) set = list[i]->SameTarget(*setting);
    if (!set) list.push_back(WorkingCopy(*setting, global));
  }
}

bool TScenario::HasPendingChanges(const TSettingList* settings) {
  TSettingList collected;
  if (settings == nullptr) {
    CollectSettings(this, collected, false);
    settings = &collected;
  }
  for (auto it = settings->rbegin(); it != settings->rend(); ++it)
    if ((*it)->DiffersFromModel(this)) return true;
  for (auto it = FQuantitySettings.rbegin(); it != FQuantitySettings.rend(); ++it)
    if ((*it)->DiffersFromModel(this)) return true;
  for (auto it = FWeightingSettings.rbegin(); it != FWeightingSettings.rend(); ++it)
    if ((*it)->DiffersFromModel(this)) return true;
  return false;
}

// ---------------------------------------------------------------- the batch

void TScenario::RenewAfterApply(TKuvoObject* basic) {
  TTempObjCache& temp = GetTempObjCache();
  if (auto* parametrized = dynamic_cast<TParametrizedKuvoObject*>(basic)) parametrized->UpdateParameterStates();
  // Every product model the settings reached takes the written values into
  // its modules and drops what it derived from the old ones; one that the
  // basic object only uses numbers its disassembly again here, since the
  // re-evaluation below walks plans only (the basic model's own walk does
  // that itself).
  std::vector<ICacheProductModel*> models = std::move(FReachedProductModels);
  FReachedProductModels.clear();
  auto* own = dynamic_cast<ICacheProductModel*>(basic);
  if (own != nullptr && std::find(models.begin(), models.end(), own) == models.end())
    models.insert(models.begin(), own);
  const bool wide = FWideChange;
  const bool outside = FOutsideChange;
  FWideChange = false;
  FOutsideChange = false;
  for (ICacheProductModel* model : models) {
    if (wide) model->MarkAllChainsChanged();
    model->RecalculateParameters();
    model->ClearPartCaches();
    // A process, plan or flow may feed any chain's plan; the chains' own
    // changes reach only theirs.
    if (wide || outside)
      model->InvalidateResults(true);
    else
      model->InvalidateChangedResults(true);
    if (model != own && model->GetDisassemblyPlan() != nullptr) model->UpdateDisassembly();
  }
  if (!temp.IsFreeOfTempPlans(basic)) temp.ReleaseKeptPlans();
  temp.Recalculate(basic);
  if (IObjectCache* cache = GetObjectCache()) cache->SetGlobalParametersChangeState(kParamStateUpToDate);
  temp.PreparedInstances.clear();
}

bool TScenario::Apply(bool parameters_only, const TSettingList* settings) {
  TSettingList collected;
  if (settings == nullptr) {
    CollectSettings(this, collected, false);
    settings = &collected;
  }
  if (!HasPendingChanges(settings)) {
    // Global parameters are shared with other models: written every time.
    ClearAppliedSettings();
    CollectSettings(this, FAppliedSettings, true);
    if (FAppliedSettings.empty()) return true;
  }
  TTempObjCache& temp = GetTempObjCache();
  TKeepPlansBatch batch(temp);
  try {
    ApplySettings(parameters_only, settings);
    RenewAfterApply(GetBasicObject());
    return true;
  } catch (const EBrokenFlowException&) {
    temp.PreparedInstances.clear();
  }
  // The model is left in the state the global scenario describes, written
  // over what the first pass managed to write.
  TBrokenFlowsQuiet quiet(temp);
  TScenarioEnvironment* environment = GetEnvironment();
  if (environment != nullptr) {
    // Models the first pass changed are renewed too, with those the global
    // scenario's pass reaches.
    std::vector<ICacheProductModel*> reached = std::move(FReachedProductModels);
    TScenario& global = environment->GlobalScenario();
    global.ApplySettings(parameters_only, nullptr);
    for (ICacheProductModel* model : global.FReachedProductModels) AddOnce(reached, model);
    global.FReachedProductModels.clear();
    if (global.FWideChange) FWideChange = true;
    if (global.FOutsideChange) FOutsideChange = true;
    global.FWideChange = false;
    global.FOutsideChange = false;
    FReachedProductModels = std::move(reached);
  }
  RenewAfterApply(GetBasicObject());
  return false;
}

// ---------------------------------------------------------------- writing

bool TScenario::ApplySettings(bool parameters_only, const TSettingList* settings) {
  FReachedProductModels.clear();
  bool changed = parameters_only ? false : ApplyQuantitySettings(nullptr);
  if (changed) FWideChange = true;
  if (!parameters_only && !FQuantitySettings.empty()) {
    if (auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache())) {
      TKuvoChangeReport report;
      for (const auto& setting : FQuantitySettings) {
        const auto* qw = static_cast<const TQWSetting*>(setting.get());
        TFlow* flow = TargetFlow(*qw);
        if (flow == nullptr || qw->Quantity == nullptr) continue;
        report.Clear();
        report.FChangedObject = flow;
        report.GetChangedReferences().Clear();
        report.GetChangedReferences().Add(qw->Quantity);
        cache->PropagateChangeReport(report);
      }
    }
  }
  TSettingList working;
  if (settings != nullptr) {
    working.reserve(settings->size());
    for (const auto& setting : *settings) working.push_back(TScenarioSetting::CloneForKind(*setting, kKindCopy));
  } else {
    CollectSettings(this, working, false);
  }
  Cancelled = false;
  ProgressTotal = 0;
  TScenarioEnvironment* environment = GetEnvironment();
  if (environment != nullptr && environment->OnProgress) {
    for (const auto& setting : working)
      if (setting->DiffersFromModel(this)) ++ProgressTotal;
    ProgressPosition = 0;
  }
  struct TProgressReset {
    int32_t& total;
    ~TProgressReset() { total = 0; }
  } progress_reset{ProgressTotal};
  changed = ApplyGlobalParameterSettings(nullptr, working) || changed;
  changed = ApplyToObject(TPathNode(static_cast<TKuvoRootObject*>(GetBasicObject())), parameters_only, nullptr, true,
                          &working, nullptr) ||
            changed;
  // A product model that the basic object reaches only through its
  // end-of-life plan is named at the start of its settings' paths: it is
  // walked from there, so that its parts and links take their values too.
  std::vector<TKuvoObject*> models;
  for (const auto& setting : working) {
    const TKuvoPathEntry* first = setting->Path().Count() > 0 ? setting->Path().GetEntry(0) : nullptr;
    TKuvoObject* object = first != nullptr ? first->GetModelObject() : nullptr;
    if (object != nullptr && object != GetBasicObject() && dynamic_cast<ICacheProductModel*>(object) != nullptr)
      AddOnce(models, object);
  }
  for (TKuvoObject* model : models)
    changed = ApplyToObject(TPathNode(static_cast<TKuvoRootObject*>(model)), parameters_only, nullptr, true, &working,
                            nullptr) ||
              changed;
  if (!parameters_only && ApplyWeightingSettings(nullptr)) {
    changed = true;
    FOutsideChange = true;
  }
  return changed;
}

void TScenario::StepProgress() {
  if (ProgressTotal <= 0) return;
  ++ProgressPosition;
  TScenarioEnvironment* environment = GetEnvironment();
  if (environment == nullptr || !environment->OnProgress) return;
  const auto permil = static_cast<uint32_t>(static_cast<int64_t>(ProgressPosition) * 1000 / ProgressTotal);
  environment->OnProgress(*this, permil, Cancelled);
}

bool TScenario::ApplyQuantitySettings(TKuvoObject* filter) {
  bool changed = false;
  for (const auto& setting : FQuantitySettings) {
    const auto* qw = static_cast<const TQWSetting*>(setting.get());
    if (qw->Quantity == nullptr || (filter != nullptr && !IsSameObject(qw->Quantity, filter))) continue;
    TFlow* flow = TargetFlow(*qw);
    if (flow == nullptr) continue;
    for (int32_t i = 0; i < qw->Quantity->GetConversionCount(); ++i) {
      TFlowQuantityConversion* conversion = qw->Quantity->GetConversion(i);
      if (conversion == nullptr || !SameModelObject(conversion->GetFlow(), flow)) continue;
      conversion->SetFactor(qw->Value);
      changed = true;
      break;
    }
  }
  return changed;
}

bool TScenario::ApplyWeightingSettings(TKuvoObject* filter) {
  bool changed = false;
  for (const auto& setting : FWeightingSettings) {
    const auto* qw = static_cast<const TQWSetting*>(setting.get());
    const TPathNode target = qw->Path().GetTarget();
    auto* weighting = dynamic_cast<TInterpretation*>(target.Root);
    if (weighting == nullptr || (filter != nullptr && !SameModelObject(filter, weighting))) continue;
    for (int32_t i = 0; i < weighting->GetWeightCount(); ++i) {
      TWeight* weight = weighting->GetWeight(i);
      if (weight == nullptr || !IsSameObject(weight->FQuantity, qw->Quantity)) continue;
      weight->FFactor = qw->Value != 0.0 ? 1.0 / qw->Value : 0.0;
      changed = true;
      break;
    }
  }
  return changed;
}

bool TScenario::ApplyGlobalParameterSettings(TKuvoObject* filter, const TSettingList& settings) {
  ClearAppliedSettings();
  bool changed = false;
  for (const auto& entry : settings) {
    if (Cancelled) break;
    auto* setting = dynamic_cast<TParameterSetting*>(entry.get());
    if (setting == nullptr || setting->Path().Count() == 0 || !setting->IsGlobalParameterSetting()) continue;
    auto* target = dynamic_cast<TGlobalParam*>(GlobalParamObject(*setting));
    if (target == nullptr || (filter != nullptr && !SameModelObject(filter, target))) continue;
    TObjectParameter* parameter = target->FindParameter(setting->GetParameterCaption());
    if (parameter == nullptr) continue;
    FAppliedSettings.push_back(TScenarioSetting::CloneForKind(*setting, kKindCopy));
    if (Differs(parameter->GetValue(), setting->Value)) FWideChange = true;
    parameter->SetValue(setting->Value);
    parameter->SetEvaluationState(kParamStateChanged);
    changed = true;
    StepProgress();
  }
  if (FQuantitySettings.empty()) return changed;
  // Formulas of global parameters that convert a changed flow.
  std::vector<TGlobalParam*> objects;
  if (auto* own = dynamic_cast<TGlobalParam*>(filter)) {
    objects.push_back(own);
  } else if (IObjectCache* cache = GetObjectCache()) {
    const int32_t type = Ord(TObjectType::GlobalParameter) * kTypeIdFactor;
    for (TKuvoObject* object = cache->FindObjectByName("", type); object != nullptr;
         object = cache->FindNextObjectByName("", object))
      if (auto* global = dynamic_cast<TGlobalParam*>(object)) objects.push_back(global);
  }
  for (TGlobalParam* object : objects) {
    for (TObjectParameter* parameter : object->GetParameters()) {
      const TKuvoToken* formula = parameter->GetFormula();
      if (formula == nullptr) continue;
      for (const auto& setting : FQuantitySettings) {
        const auto* qw = static_cast<const TQWSetting*>(setting.get());
        TFlow* flow = TargetFlow(*qw);
        if (flow == nullptr || qw->Quantity == nullptr) continue;
        if (formula->DependsOnObject(qw->Quantity) && formula->DependsOnObject(flow)) {
          parameter->SetEvaluationState(kParamStateChanged);
          changed = true;
          break;
        }
      }
    }
  }
  return changed;
}

namespace {

// The formula of a parameter names what a global-parameter setting sets, or
// converts the flow of a quantity setting.
bool FormulaAffected(const TKuvoToken& formula, const TObjectSettingsCollection& own, const TSettingList& quantities) {
  for (int32_t i = 0; i < own.GlobalParameterCount(); ++i) {
    const TParameterSetting* setting = own.GetGlobalParameterSetting(i);
    if (formula.ReferencesParameter(GlobalParamObject(*setting), setting->ParameterName)) return true;
  }
  for (const auto& setting : quantities) {
    const auto* qw = static_cast<const TQWSetting*>(setting.get());
    TFlow* flow = TargetFlow(*qw);
    if (flow != nullptr && qw->Quantity != nullptr && formula.DependsOnObject(qw->Quantity) &&
        formula.DependsOnObject(flow))
      return true;
  }
  return false;
}

// Writes a parameter's new value; false when it is the same.
bool WriteParameter(const TPathNode& node, TObjectParameter& parameter, double value) {
  if (!Differs(parameter.GetValue(), value)) return false;
  if (TBasicProcessInstance* instance = node.Instance()) {
    instance->SetInstanceParameterValue(parameter.GetName(), value);
  } else {
    parameter.SetValue(value);
    parameter.SetEvaluationState(kParamStateChanged);
  }
  return true;
}

// A node whose settings below may call for a private copy of what it refers
// to: a process instance over a plan that others use too, or a product-model
// module link whose module is such a plan.
TPlan2* SharedSubPlan(const TPathNode& node) {
  TKuvoObject* referenced = nullptr;
  if (TBasicProcessInstance* instance = node.Instance())
    referenced = instance->GetReferencedObject();
  else if (node.IsNodeOf(TPMNodeKind::ModuleLink))
    referenced = node.Node->GetModule();
  auto* plan = dynamic_cast<TPlan2*>(referenced);
  return plan != nullptr && plan->GetUseCount() > 1 ? plan : nullptr;
}

bool AnyDiffers(const TObjectSettingsCollection& settings, TScenario* scenario) {
  for (int32_t i = 0; i < settings.AllocationCount(); ++i)
    if (settings.GetAllocationSetting(i)->DiffersFromModel(scenario)) return true;
  for (int32_t i = 0; i < settings.ParameterCount(); ++i)
    if (settings.GetParameterSetting(i)->DiffersFromModel(scenario)) return true;
  for (int32_t i = 0; i < settings.PartCount(); ++i)
    if (settings.GetPartSetting(i)->DiffersFromModel(scenario)) return true;
  return false;
}

bool IsDescendedWithoutWholeTree(const TPathNode& node) {
  if (dynamic_cast<TPlan2*>(node.Root) != nullptr || node.ProductModel() != nullptr) return true;
  return node.IsNodeOf(TPMNodeKind::Part) || node.IsNodeOf(TPMNodeKind::Material) ||
         node.IsNodeOf(TPMNodeKind::Lubricant) || node.IsNodeOf(TPMNodeKind::ModuleChain);
}

}  // namespace

bool TScenario::ApplyToObject(const TPathNode& node, bool parameters_only, TKuvoPath* path, bool whole_tree,
                              TSettingList* source_list, TObjectSettingsCollection* source_collection) {
  if (node.IsNull() || Cancelled) return false;

  // The collection this node works on, and what goes back to the source.
  std::unique_ptr<TObjectSettingsCollection> made;
  TObjectSettingsCollection* collection = source_collection;
  if (collection == nullptr) {
    if (source_list != nullptr) {
      made = std::make_unique<TObjectSettingsCollection>(source_list);
    } else {
      TSettingList collected;
      CollectSettings(this, collected, false);
      made = std::make_unique<TObjectSettingsCollection>(&collected);
    }
    collection = made.get();
  }
  struct TGiveBack {
    std::unique_ptr<TObjectSettingsCollection>& made;
    TSettingList* list;
    ~TGiveBack() {
      if (made == nullptr) return;
      if (list != nullptr)
        made->MoveAllTo(*list);
      else
        made->Clear(true);
    }
  } give_back{made, source_list};

  std::unique_ptr<TKuvoPath> own_path;
  if (path == nullptr) {
    own_path = std::make_unique<TKuvoPath>();
    own_path->AppendEntry({}, node);
    path = own_path.get();
  }

  bool changed = false;
  TBasicProcessInstance* instance = node.Instance();
  const bool has_quantities = !FQuantitySettings.empty();

  if (ParametersOf(node) != nullptr || node.IsNodeOf(TPMNodeKind::ModuleLink) || node.IsNodeOf(TPMNodeKind::Part)) {
    std::unique_ptr<TObjectSettingsCollection> own = collection->ExtractByPath(*path, kPathsEqual);
    TParamList* parameters = ParametersOf(node);
    if (parameters != nullptr && parameters->Count() > 0 &&
        (own->ParameterCount() > 0 || (!parameters_only && has_quantities))) {
      for (TObjectParameter* parameter : *parameters) {
        if (parameter->GetFormula() != nullptr) {
          if (!parameters_only && FormulaAffected(*parameter->GetFormula(), *own, FQuantitySettings)) {
            parameter->SetEvaluationState(kParamStateChanged);
            changed = true;
          }
          continue;
        }
        if (Cancelled || own->ParameterCount() == 0) continue;
        for (int32_t i = 0; i < own->ParameterCount(); ++i) {
          const TParameterSetting* setting = own->GetParameterSetting(i);
          if (!SameText(setting->ParameterName, parameter->GetName())) continue;
          if (WriteParameter(node, *parameter, setting->Value)) {
            changed = true;
            StepProgress();
          }
          own->DeleteParameterSetting(i, true);
          break;
        }
      }
    }
    if (own->PartCount() > 0 && node.IsNodeOf(TPMNodeKind::Part)) {
      IScenarioPMNode& part = *node.Node;
      for (int32_t i = 0; i < own->PartCount() && !Cancelled; ++i) {
        const TPMPartSetting* setting = own->GetPartSetting(i);
        IScenarioPMNode* found = nullptr;
        if (setting->Flow != nullptr) {
          for (int32_t m = 0; m < part.GetMaterialCount() && found == nullptr; ++m)
            if (IScenarioPMNode* material = part.GetMaterial(m); material != nullptr &&
                IsSameObject(material->GetFlow(), setting->Flow))
              found = material;
          for (int32_t m = 0; m < part.GetLubricantCount() && found == nullptr; ++m)
            if (IScenarioPMNode* lubricant = part.GetLubricant(m); lubricant != nullptr &&
                IsSameObject(lubricant->GetFlow(), setting->Flow))
              found = lubricant;
        } else {
          for (int32_t c = 0; c < part.GetChildPartCount() && found == nullptr; ++c)
            if (IScenarioPMNode* child = part.GetChildPart(c);
                child != nullptr && SameText(child->GetPartName(), setting->ChildName))
              found = child;
        }
        if (found != nullptr && Differs(found->GetAmount(), setting->Value)) {
          found->SetAmount(setting->Value);
          changed = true;
          StepProgress();
        }
      }
    }
    if (node.IsNodeOf(TPMNodeKind::ModuleLink)) {
      for (int32_t i = own->ParameterCount() - 1; i >= 0; --i) {
        if (Cancelled) break;
        const TParameterSetting* setting = own->GetParameterSetting(i);
        TObjectParameter* parameter = node.Node->GetOrAddParameter(setting->ParameterName);
        if (parameter == nullptr) continue;
        if (WriteParameter(node, *parameter, setting->Value)) {
          changed = true;
          StepProgress();
        }
        own->DeleteParameterSetting(i, true);
      }
    }
    if (instance != nullptr && instance->GetAllocationKey() != nullptr && own->AllocationCount() > 0) {
      const TAllocSetting* setting = own->GetAllocationSetting(0);
      changed = true;
      auto* key = dynamic_cast<TAllocationKey*>(setting->AllocationKey);
      if (setting->AllocKind == 0 && key != nullptr && !IsSameObject(key, instance->GetAllocationKey())) {
        if (auto* extended = dynamic_cast<TExtendedAllocation*>(key)) {
          std::unique_ptr<TKuvoObject> copy = extended->Clone();
          instance->SetExtendedAllocation(
              std::unique_ptr<TExtendedAllocation>(static_cast<TExtendedAllocation*>(copy.release())));
        } else {
          instance->SetAllocationQuantity(key);
        }
        StepProgress();
      } else if (TExtendedAllocation* extended = instance->GetExtendedAllocation();
                 extended != nullptr && extended == instance->GetAllocationKey()) {
        switch (setting->AllocKind) {
          case 1: extended->SetStandardAllocation(key); break;
          case 2: extended->SetCostAllocation(key); break;
          case 3: extended->SetLCWEAllocation(key); break;
          default: break;
        }
        NoteInstanceAmountsChanged();
        StepProgress();
      }
      own->DeleteAllocationSetting(0, true);
    }
    own->Clear(false);
  }
  // What a process, plan or instance takes may reach any plan built from it.
  if (changed && node.Node == nullptr) FOutsideChange = true;

  std::unique_ptr<TObjectSettingsCollection> below = collection->ExtractByPath(*path, kPathIsProperPrefix);
  if ((below->Count() > 0 || has_quantities) && (whole_tree || IsDescendedWithoutWholeTree(node))) {
    TTempObjCache& temp = GetTempObjCache();
    const bool is_link = node.IsNodeOf(TPMNodeKind::ModuleLink);
    if (temp.IsActive() && (instance != nullptr || is_link)) {
      if (TPlan2* shared = SharedSubPlan(node)) {
        const bool needs_copy =
            AnyDiffers(*below, this) || IsParameterPathAffected(*path) || IsQuantityPathAffected(*path);
        if (needs_copy) {
          std::unique_ptr<TKuvoObject> clone = shared->Clone();
          auto* copy = static_cast<TPlan2*>(clone.get());
          copy->PrivateCopy = true;
          temp.Add(clone.release());
          if (instance != nullptr) {
            instance->SwitchToPlan(copy);
          } else {
            // The copy keeps the module's id, so that the paths that name
            // the link still find it; only the link uses it.
            copy->UseCount = 0;
            node.Node->SetModule(copy);
          }
        }
      }
      if (instance != nullptr && RememberedCast<TPlan2>(instance->GetReferencedObject()) != nullptr) {
        TKuvoRootObject* element = instance;
        if (std::find(temp.PreparedInstances.begin(), temp.PreparedInstances.end(), element) ==
            temp.PreparedInstances.end())
          temp.PreparedInstances.push_back(element);
      }
    }
    bool child_changed = false;
    const int32_t count = GetStructureChildCount(node);
    // Many children: each is handed only the settings of its occurrence
    // number, so a wide plan does not match every setting at every child.
    TObjectSettingsCollection::TOccurrenceParts parts;
    std::unique_ptr<TObjectSettingsCollection> no_part;
    // (Children of plans, instances and product models each take a step of
    // the path; nodes of a part tree may not.)
    const bool split = node.Node == nullptr && count > kSplitChildren &&
                       below->Count() - below->GlobalParameterCount() > kSplitChildren;
    if (split) {
      below->SplitByOccurrence(path->Count(), parts);
      no_part = below->NewSharing();
    }
    struct TRejoin {
      TObjectSettingsCollection& below;
      TObjectSettingsCollection::TOccurrenceParts& parts;
      ~TRejoin() {
        for (auto& [occurrence, part] : parts) below.Absorb(*part);
      }
    } rejoin{*below, parts};
    // A child that no setting names needs no visit unless global-parameter
    // or quantity settings may flag its formulas.
    const bool skip_unnamed = split && below->GlobalParameterCount() == 0 && !has_quantities;
    const std::vector<int32_t> occurrences = split ? InstanceOccurrenceNumbers(node) : std::vector<int32_t>();
    for (int32_t i = 0; i < count && !Cancelled; ++i) {
      if (i == 0 && temp.IsActive() && instance != nullptr) temp.RedirectPlanInstance(instance, false);
      const TPathNode child = GetStructureChild(node, i);
      if (child.IsNull()) continue;
      // A chain is no step of a path; a link's module is one (resolving a
      // path takes the entry after a link for its module), so that settings
      // inside a plan module match the walk.
      const bool steps = !child.IsNodeOf(TPMNodeKind::ModuleChain);
      const int32_t occurrence =
          child.Instance() != nullptr && i < static_cast<int32_t>(occurrences.size()) ? occurrences[static_cast<size_t>(i)] : 0;
      if (steps) path->AppendEntry(node, child, occurrence);
      TObjectSettingsCollection* handed = below.get();
      if (split && steps) {
        const auto found = parts.find(path->LastEntry()->Occurrence());
        if (found == parts.end() && skip_unnamed) {
          path->RemoveLastEntry();
          continue;
        }
        handed = found != parts.end() ? found->second.get() : no_part.get();
      }
      try {
        if (ApplyToObject(child, parameters_only, path, whole_tree, nullptr, handed)) child_changed = true;
      } catch (...) {
        if (steps) path->RemoveLastEntry();
        throw;
      }
      if (steps) path->RemoveLastEntry();
    }
    if (child_changed) changed = true;
    // A module written below its link lies outside the plans that the
    // renewal re-evaluates: its formulas (dynamic conversions among them,
    // which the items read through it) take the new values here.
    if (child_changed && node.IsNodeOf(TPMNodeKind::ModuleLink))
      if (auto* module = RememberedCast<TParametrizedKuvoObject>(node.Node->GetModule())) module->EvaluateParameters();
  }
  below->Clear(false);

  if (changed) {
    TKuvoObject* stands_for = instance != nullptr ? instance->GetReferencedObject() : node.Object();
    if (auto* model = RememberedCast<ICacheProductModel>(stands_for)) AddOnce(FReachedProductModels, model);
    if (instance != nullptr) {
      if (TProcess* process = instance->GetProcess()) process->UpdateParameterStates();
      instance->UpdateParameterStates();
    } else if (auto* parametrized = RememberedCast<TParametrizedKuvoObject>(node.Root)) {
      parametrized->UpdateParameterStates();
    }
  }
  return changed;
}

// ---------------------------------------------------------------- affected paths

bool TScenario::IsParameterPathAffected(const TKuvoPath& path) {
  return Owner == nullptr || Owner->IsParameterPathAffected(path, kPathIsPrefix);
}

bool TScenario::IsQuantityPathAffected(const TKuvoPath& path) {
  return Owner == nullptr || Owner->IsQuantityPathAffected(path, kPathIsPrefix);
}

namespace {

using TAffectedTest = std::function<bool(const TParamList&)>;

void CollectAffectedPaths(const TPathNode& node, TKuvoPath& path, const TAffectedTest& affected,
                          std::vector<std::unique_ptr<TKuvoPath>>& cache) {
  if (const TParamList* parameters = ParametersOf(node); parameters != nullptr && parameters->Count() > 0)
    if (affected(*parameters)) cache.push_back(TKuvoPath::Clone(path));
  const int32_t count = GetStructureChildCount(node);
  for (int32_t i = 0; i < count; ++i) {
    const TPathNode child = GetStructureChild(node, i);
    if (child.IsNull()) continue;
    const bool steps = !child.IsNodeOf(TPMNodeKind::ModuleChain);
    if (steps) path.AppendEntry(node, child);
    CollectAffectedPaths(child, path, affected, cache);
    if (steps) path.RemoveLastEntry();
  }
}

}  // namespace

void TScenarioEnvironmentOrGroup::ClearPathCaches() {
  FParameterPaths.reset();
  FQuantityPaths.reset();
}

const TScenarioEnvironmentOrGroup::TPathCache& TScenarioEnvironmentOrGroup::PathCache(bool quantity) {
  std::unique_ptr<TPathCache>& cache = quantity ? FQuantityPaths : FParameterPaths;
  if (cache != nullptr) return *cache;
  cache = std::make_unique<TPathCache>();
  TScenario* reference = GetPathCacheReference();
  TKuvoObject* basic = GetBasicObject();
  if (reference == nullptr || basic == nullptr) return *cache;

  TAffectedTest affected;
  TSettingList globals;
  std::vector<std::pair<TFlow*, TQuantity*>> conversions;
  if (quantity) {
    for (int32_t i = 0; i < reference->GetQuantitySettingCount(); ++i) {
      const auto* qw = static_cast<const TQWSetting*>(reference->GetQuantitySetting(i));
      if (TFlow* flow = TargetFlow(*qw); flow != nullptr && qw->Quantity != nullptr)
        conversions.emplace_back(flow, qw->Quantity);
    }
    if (conversions.empty()) return *cache;
    affected = [&](const TParamList& parameters) {
      return std::any_of(conversions.begin(), conversions.end(),
                         [&](const auto& c) { return parameters.FormulaUsesFlow(c.first, c.second); });
    };
  } else {
    reference->CollectSettings(reference, globals, true);
    if (globals.empty()) return *cache;
    affected = [&](const TParamList& parameters) {
      for (const TObjectParameter* parameter : parameters) {
        const TKuvoToken* formula = parameter->GetFormula();
        if (formula == nullptr) continue;
        for (const auto& setting : globals)
          if (formula->ReferencesParameter(GlobalParamObject(*setting), setting->GetParameterCaption())) return true;
      }
      return false;
    };
  }
  TKuvoPath path;
  const TPathNode root(static_cast<TKuvoRootObject*>(basic));
  path.AppendEntry({}, root);
  CollectAffectedPaths(root, path, affected, *cache);
  return *cache;
}

bool TScenarioEnvironmentOrGroup::IsParameterPathAffected(const TKuvoPath& path, int32_t mode) {
  const TPathCache& cache = PathCache(false);
  return std::any_of(cache.begin(), cache.end(), [&](const auto& cached) { return ComparePaths(&path, cached.get(), mode); });
}

bool TScenarioEnvironmentOrGroup::IsQuantityPathAffected(const TKuvoPath& path, int32_t mode) {
  const TPathCache& cache = PathCache(true);
  return std::any_of(cache.begin(), cache.end(), [&](const auto& cached) { return ComparePaths(&path, cached.get(), mode); });
}

// ---------------------------------------------------------------- groups and the environment

bool TScenarioGroup::HasPendingChanges() {
  if (FScenarios.empty()) return FGlobalSettings->HasPendingChanges();
  return std::any_of(FScenarios.begin(), FScenarios.end(),
                     [](const auto& scenario) { return scenario->Enabled && scenario->HasPendingChanges(); });
}

bool TScenarioGroup::ApplyGroup(bool parameters_only) {
  TScenario* active = GetActiveScenario();
  if (active == nullptr) return true;
  // The active scenario works on the model itself.
  active->ReleaseModelCopy();
  bool result = active->Apply(parameters_only, nullptr);
  TKuvoObject* basic = GetBasicObject();
  for (const auto& scenario : FScenarios) {
    if (scenario.get() == active || !scenario->Enabled) continue;
    if (scenario->GetModelCopy() == nullptr) scenario->CreateModelCopy(basic);
    if (!scenario->Apply(parameters_only, nullptr)) result = false;
  }
  if (!FScenarios.empty()) {
    // The alternatives share the global parameters with the model.
    TSettingList collected;
    active->CollectSettings(active, collected, false);
    active->ApplyGlobalParameterSettings(nullptr, collected);
    if (IObjectCache* cache = GetObjectCache()) cache->SetGlobalParametersChangeState(kParamStateUpToDate);
  }
  return result;
}

bool TScenarioEnvironment::NeedsApply(int32_t mode, const TSettingList* settings) {
  if (mode == 0) {
    TScenario* current = GetCurrentScenario();
    return current == nullptr || current->HasPendingChanges(settings);
  }
  if (mode != 1) return false;
  if (GlobalMode) return FGlobalScenario->HasPendingChanges();
  TScenarioGroup* group = GetActiveGroup();
  return group == nullptr || group->HasPendingChanges();
}

bool TScenarioEnvironment::ApplyScenarios(bool whole_group, bool parameters_only, const TSettingList* settings) {
  // The model copies given up here are freed only after the application, on
  // every way out.
  std::vector<std::unique_ptr<TKuvoObject>> release;
  bool result = true;
  {
    struct TFreeReleased {
      std::vector<std::unique_ptr<TKuvoObject>>& list;
      ~TFreeReleased() {
        while (!list.empty()) {
          FreeModelCopy(std::move(list.back()));
          list.pop_back();
        }
      }
    } free_released{release};

    const auto detach = [&](TScenario* scenario) {
      if (scenario == nullptr || scenario->GetModelCopy() == nullptr) return;
      if (std::unique_ptr<TKuvoObject> copy = scenario->DetachModelCopy()) release.push_back(std::move(copy));
    };

    const bool group_mode = whole_group && !GlobalMode;
    if (!whole_group) ClearAppliedSettings();
    TScenario* current = GetCurrentScenario();
    if (current != nullptr && !current->Enabled) {
      if (TScenarioGroup* group = GetActiveGroup(); group != nullptr && group->GetScenarioCount(true) > 0) {
        current = group->GetEnabledScenario(0);
        current->Activate();
      }
    }
    detach(current);
    for (const auto& group : FSubSettingsGroups) group->UnbindScenarios();
    if (group_mode) {
      if (TScenarioGroup* group = GetActiveGroup()) result = group->ApplyGroup(parameters_only);
    } else if (current != nullptr) {
      result = current->Apply(parameters_only, settings);
    }
    if (current != FGlobalScenario.get()) detach(FGlobalScenario.get());
    for (auto& special : FSpecial) detach(special.get());
    for (int32_t g = 0; g < GetGroupCount(); ++g) {
      TScenarioGroup* group = GetGroup(g);
      if (group_mode && group == GetActiveGroup()) continue;
      if (!whole_group) detach(&group->GlobalSettings());
      for (const auto& scenario : group->Scenarios())
        if (whole_group || scenario.get() != current) detach(scenario.get());
    }
    InvalidatePathTargets();
    // Once more on the targets found anew; a cancelled application stays
    // cancelled.
    TScenario* now = GetCurrentScenario();
    if (now != nullptr && !(now == current && current->Cancelled)) now->Apply(parameters_only, settings);
    if (OnChange) OnChange(*this);
  }
  GetTempObjCache().FreeUnusedPlans();
  return result;
}

void TScenarioEnvironment::ReleaseScenarioModels() {
  for (const auto& group : FSubSettingsGroups) group->UnbindScenarios();
  ForEachScenario([](TScenario& scenario) { scenario.ReleaseModelCopy(); });
  InvalidatePathTargets();
  if (OnChange) OnChange(*this);
}

}  // namespace kuvo
