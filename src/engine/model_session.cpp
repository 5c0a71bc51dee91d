#include "engine/model_session.h"

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/calculation.h"
#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/guid.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "engine/model_cache_access.h"
#include "model/cache/cache_factory.h"
#include "model/cache/temp_obj_cache.h"
#include "model/core/application_controller.h"
#include "model/core/grouping.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/register_core_classes.h"
#include "model/flows/flow_name_proposals.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/weighting_set.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_eval.h"
#include "model/params/formula_token.h"
#include "model/params/object_parameter.h"
#include "model/params/param_list.h"
#include "model/params/parametrized_object.h"
#include "model/params/register_params_classes.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/plans/plan_services.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "model/product/product_model.h"
#include "model/product/register_product_classes.h"
#include "model/scenarios/scenario_cache.h"
#include "model/scenarios/scenario_environment.h"
#include "platform/xml/xml.h"

namespace kuvo {

namespace {

constexpr const char* kMasterPlanName = "Stoneframe Add-In (grouped mfg)";
constexpr const char* kWorkingSuffix = " [variante]";

IObjectCache& RequireObjectCache() {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) throw EModelRoadUnavailable("No object cache is installed");
  return *cache;
}

// Plans see the object cache's group filter through the plan calculation
// services, which the cache layer registers. Where it has not, the engine's
// start-up registers these: the filter of the process-wide TObjCache, the
// temporary-object cache's calculation mode.
class TEngineFilterServices : public IPlanCalculationServices {
 public:
  TGroupFilter* GetGroupFilter() override { return CacheGroupFilter(); }
  void SetGroupFilter(TGroupFilter* filter) override { ApplyCacheGroupFilter(filter); }
  bool IsTempCacheCalculating() override { return IsTempObjCacheCalculating(); }
  void NotifyPlanOutdated(TKuvoObject&) override {}
};

bool IsAssessmentMethodVisible(const TKuvoObject* object) {
  return object != nullptr && object->GetVisible() && !object->GetBlackBox();
}

// Calculates the plan after every plan its instances use, each once: the
// scales stored in a file need not be the solution of its plans.
void CalculateBottomUp(TPlan2& root) {
  std::vector<TPlan2*> order;
  std::vector<std::pair<TPlan2*, int>> stack{{&root, 0}};
  std::unordered_set<TPlan2*> seen{&root};
  while (!stack.empty()) {
    auto& [plan, next] = stack.back();
    if (next < plan->GetProcessInstanceCount()) {
      TPlan2* sub_plan = plan->GetProcessInstance(next++)->GetSubPlan();
      if (sub_plan != nullptr && seen.insert(sub_plan).second) stack.emplace_back(sub_plan, 0);
      continue;
    }
    order.push_back(plan);
    stack.pop_back();
  }
  for (TPlan2* plan : order) {
    plan->MarkInstancesOutdated();
    plan->Calculate();
  }
}

// End-of-life placeholders take their amounts from the parts they are
// linked to, and only numbering a product model's disassembly links them:
// every model whose disassembly is outdated numbers it before the plans
// calculate.
void UpdateProductModelDisassemblies(IObjectCache& cache) {
  for (TKuvoObject* object = cache.FindObjectByName("", kProductModelTypeId); object != nullptr;
       object = cache.FindNextObjectByName("", object)) {
    auto* model = dynamic_cast<TProductModel*>(object);
    if (model != nullptr && model->GetDisassemblyPlan() != nullptr && !model->IsDisassemblyCurrent())
      model->UpdateDisassembly();
  }
}

}  // namespace

// ---------------------------------------------------------------- the model file

int32_t ReadZRMDescription(const std::string& text, std::string& version, std::string& releaseDate) {
  version.clear();
  releaseDate.clear();
  const xml::Document document = xml::Document::Parse(text);
  xml::Element description;
  // The description is a child of the document element.
  for (const xml::Element& child : document.Root().Children())
    if (child.Name() == "ZRMDescription") {
      description = child;
      break;
    }
  if (!description) return KuvoSF_Err_NoZRMVersionFound;
  bool found_version = false;
  bool found_date = false;
  for (const xml::Element& child : description.Children()) {
    if (!found_version && child.Name() == "Version") {
      version = child.FirstText();
      found_version = true;
    } else if (!found_date && child.Name() == "ReleaseDate") {
      releaseDate = child.FirstText();
      found_date = true;
    }
  }
  return found_version && found_date ? 0 : KuvoSF_Err_NoZRMVersionFound;
}

// A file that the stream reads without error but that holds no model (an
// XML document, any text, an empty file) or ends before its last section
// would load as an empty or smaller model and answer every later call with
// totals of nothing: the load is refused instead.
void RequireWholeModel(const TKuvoFileStream& stream, const TKuvoObject* root) {
  if (root == nullptr)
    throw EReadError("\"" + stream.FileName() + "\" is no model file: no model object could be read from it");
  if (stream.ReadPastEnd())
    throw EReadError("Model file \"" + stream.FileName() + "\" ends before its last section: it is cut off or damaged");
}

// The first formula parameter of `owner` whose formula depends on the
// parameter itself, directly or through other formulas; nullptr for none.
const TObjectParameter* SelfReferringParameter(TKuvoRootObject& owner, const TParamList& parameters) {
  TEvaluationContextGuard context(&owner);
  for (const TObjectParameter* parameter : parameters) {
    const TKuvoToken* formula = parameter->GetFormula();
    if (formula != nullptr && formula->DependsOnParameter(parameter)) return parameter;
  }
  return nullptr;
}

// A formula that refers to its own parameter has no value: evaluating it
// answers whatever its stored value and the order of evaluation give, and
// each parameter cycle would move the results. The load is refused with the
// evaluator's text, naming the parameter.
void RequireNoSelfReferringFormula(IObjectCache& cache) {
  const auto refuse = [](const std::string& where, const TObjectParameter& parameter) {
    throw EReadError(std::string("Invalid cross reference! ") + where + "." + parameter.GetName());
  };
  for (const TObjectType kind : {TObjectType::GlobalParameter, TObjectType::Process, TObjectType::Plan}) {
    for (TKuvoObject* object = cache.FindObjectByName("", GetLongTypeID(Ord(kind))); object != nullptr;
         object = cache.FindNextObjectByName("", object)) {
      auto* owner = dynamic_cast<TParametrizedKuvoObject*>(object);
      if (owner == nullptr) continue;
      if (const TObjectParameter* parameter = SelfReferringParameter(*owner, owner->GetParameters()))
        refuse("\"" + owner->GetDisplayName() + "\"", *parameter);
      auto* plan = dynamic_cast<TPlan2*>(owner);
      for (int i = 0; plan != nullptr && i < plan->GetProcessInstanceCount(); ++i) {
        TBasicProcessInstance& instance = *plan->GetProcessInstance(i);
        if (const TObjectParameter* parameter = SelfReferringParameter(instance, instance.GetParameters()))
          refuse("\"" + plan->GetDisplayName() + "\".\"" + instance.GetDisplayName() + "\"", *parameter);
      }
    }
  }
}

void ReadBlackBoxSection(TKuvoFileStream& stream) {
  if (stream.Eof()) return;
  const std::string option_line = stream.ReadLine();
  size_t pos = 0;
  GetNextField(option_line, pos);
  const size_t count_pos = pos;
  GetNextIntField(option_line, pos);
  if (pos < option_line.size()) {
    GetNextBoolField(option_line, pos);
    GetNextBoolField(option_line, pos);
  } else {
    pos = count_pos;
  }
  // A list whose lines are all cut off is reported below as a cut file; a
  // count the rest of the file cannot hold is damage.
  const std::optional<int32_t> listed = GetNextCountField(option_line, pos);
  const int32_t count = listed && stream.Eof() ? *listed : stream.CheckCount(listed, "black-box object");
  IObjectCache& cache = RequireObjectCache();
  for (int32_t i = 0; i < count; ++i) {
    // Fewer lines than the count: the file is cut off in its last section.
    if (stream.Eof())
      throw EReadError("Model file \"" + stream.FileName() + "\" ends after " + IntToText(i) + " of " +
                       IntToText(count) + " lines of its black-box list: it is cut off or damaged");
    const std::string line = stream.ReadLine();
    size_t line_pos = 0;
    const int32_t type_code = GetNextIntField(line, line_pos);
    const int32_t id = GetNextIntField(line, line_pos);
    if (TKuvoObject* object = cache.GetObjectById(id, type_code)) object->SetBlackBox(true);
  }
}

// ---------------------------------------------------------------- the session

TKuvoSFModelSession::TKuvoSFModelSession() = default;

TKuvoSFModelSession::~TKuvoSFModelSession() {
  // A filter of this session never outlives it.
  if (phase_filter_ != nullptr) {
    try {
      ClearPhaseFilter();
    } catch (...) {
    }
  }
  replacements_.reset();
}

TEngineModelLoad TKuvoSFModelSession::LoadModel(const std::string& path, const std::string& password) {
  if (phase_filter_ != nullptr) ClearPhaseFilter();
  // The replacement plans belong to the temporary-object cache and the
  // working scenario to the scenario cache that the controller is about to
  // free: they go first.
  ResetWorkState();
  replacements_.reset();
  environment_.Attach(nullptr, nullptr);
  scenario_environment_ = nullptr;
  master_scenario_ = nullptr;
  for (auto& trees : search_trees_) trees.clear();
  TKuvoController::Instance().Initialize(nullptr);
  SetWarnOnDivByZero(false);

  TKuvoFileStreamOptions options;
  options.Password = password;
  options.Compressed = true;
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(path, fmOpenRead, options);

  TKuvoObject* root = LoadModelIntoObjCache(*stream);
  RequireWholeModel(*stream, root);
  IObjectCache& cache = RequireObjectCache();
  RequireNoSelfReferringFormula(cache);

  TEngineModelLoad outcome;
  TScenarioCache* scenarios = GetScenarioCache();
  scenario_environment_ = scenarios != nullptr ? scenarios->FindScenarioEnvironment(root, false) : nullptr;
  if (scenario_environment_ != nullptr) {
    outcome.HasScenarioEnvironment = true;
    outcome.HasCurrentScenario = TakeScenarioEnvironment(*scenario_environment_);
  }
  environment_.Attach(scenario_environment_, root);
  replacements_ = std::make_unique<TPlan2ReplacementList>(&environment_);

  // The current user: the first user of the model.
  if (TKuvoObject* user = cache.FindObjectByName("", kUserTypeCode))
    TKuvoController::Instance().GetAuthentication().SetGuid(user->GetGuid());
  ReadBlackBoxSection(*stream);
  RequireWholeModel(*stream, root);
  stream.reset();

  UpdateProductModelDisassemblies(cache);
  if (auto* plan = dynamic_cast<TPlan2*>(BasicObject())) CalculateBottomUp(*plan);
  return outcome;
}

bool TKuvoSFModelSession::TakeScenarioEnvironment(TScenarioEnvironment& environment) {
  if (environment.GlobalMode && environment.GetGroupCount() > 0) environment.GetGroup(0)->Activate();
  // Only the active group stays, and in it only its active scenario.
  TScenarioGroup* active = environment.GetActiveGroup();
  for (int32_t i = 0; i < environment.GetGroupCount() && environment.GetGroupCount() > 1;) {
    TScenarioGroup* group = environment.GetGroup(i);
    if (group != active)
      environment.RemoveGroup(group).reset();
    else
      ++i;
  }
  if (active != nullptr) {
    if (active->ActiveIndex < 0 && active->GetScenarioCount() > 0) active->SetActiveIndex(0);
    TScenario* keep = active->GetActiveScenario();
    for (size_t i = active->Scenarios().size(); i-- > 0;) {
      TScenario* scenario = active->Scenarios()[i].get();
      if (scenario != keep) active->RemoveScenario(scenario).reset();
    }
    if (keep != nullptr) active->SetActiveScenario(keep);
  }
  if (environment.GetCurrentScenario() == nullptr) return false;
  if (environment.NeedsApply(0, nullptr)) environment.ApplyScenarios(false, true, nullptr);

  TScenarioGroup* first = environment.GetGroup(0);
  master_scenario_ = first != nullptr ? first->GetScenario(0) : nullptr;
  for (int32_t j = 0; j < environment.GetGroupCount(); ++j) {
    search_trees_[0].push_back(BuildSearchTree(*environment.GetGroup(j), false));
    search_trees_[1].push_back(BuildSearchTree(*environment.GetGroup(j), true));
  }
  return true;
}

int32_t TKuvoSFModelSession::GetVersion(std::string& version, std::string& releaseDate) {
  version.clear();
  releaseDate.clear();
  IObjectCache& cache = RequireObjectCache();
  TPlan2* master = nullptr;
  for (TKuvoObject* object = cache.FindObjectByName("", kPlanTypeCode); object != nullptr;
       object = cache.FindNextObjectByName("", object)) {
    DebugLog(GuidToStr(object->GetGuid()) + "  " + object->GetName());
    if (master == nullptr && FoldCase(object->GetName()).starts_with(FoldCase(kMasterPlanName)))
      master = dynamic_cast<TPlan2*>(object);
  }
  if (master == nullptr) return KuvoSF_Err_NoZRMVersionFound;
  const std::string guid = FoldCase(kZRMDescriptionGuid);
  for (int i = 0; i < master->GetCommentCount(); ++i) {
    const std::string& text = master->GetComment(i)->GetText();
    if (FoldCase(text).find(guid) != std::string::npos) return ReadZRMDescription(text, version, releaseDate);
  }
  return KuvoSF_Err_NoZRMVersionFound;
}

void TKuvoSFModelSession::ResetWorkState() {
  if (reduced_model_active_ && replacements_ != nullptr) replacements_->Clear(true);
  reduced_model_active_ = false;
  used_tree_ = std::make_unique<TSearchTreeNode>();
  ClearImportPosition();
  RestoreScenarioStates();
  if (working_scenario_ == nullptr) return;
  TScenario* working = std::exchange(working_scenario_, nullptr);
  working->BindObject(nullptr);
  auto* group = dynamic_cast<TScenarioGroup*>(working->Owner);
  if (group != nullptr) {
    group->RemoveScenario(working).reset();
    if (scenario_environment_ != nullptr) scenario_environment_->RemoveGroup(group).reset();
  }
  if (master_scenario_ != nullptr) {
    if (auto* master_group = dynamic_cast<TScenarioGroup*>(master_scenario_->Owner))
      master_group->Name = orig_group_name_;
    master_scenario_->Activate();
  }
}

namespace {

// Every scenario of the environment's groups and sub-settings groups.
template <class TVisit>
void ForEachGroupScenario(TScenarioEnvironment& environment, TVisit&& visit) {
  for (int32_t i = 0; i < environment.GetGroupCount(); ++i)
    for (const auto& scenario : environment.GetGroup(i)->Scenarios()) visit(*scenario);
  for (int32_t i = 0; i < environment.GetSubSettingsGroupCount(); ++i)
    for (const auto& scenario : environment.GetSubSettingsGroup(i)->Scenarios()) visit(*scenario);
}

}  // namespace

void TKuvoSFModelSession::KeepScenarioStates() {
  scenario_states_.clear();
  if (scenario_environment_ == nullptr) return;
  ForEachGroupScenario(*scenario_environment_, [this](TScenario& scenario) {
    scenario_states_.push_back({&scenario, scenario.Name, scenario.Enabled});
  });
}

void TKuvoSFModelSession::RestoreScenarioStates() {
  if (scenario_environment_ != nullptr && !scenario_states_.empty()) {
    // Only scenarios still in the environment are touched.
    ForEachGroupScenario(*scenario_environment_, [this](TScenario& scenario) {
      for (const TScenarioState& kept : scenario_states_) {
        if (kept.Scenario != &scenario) continue;
        scenario.Name = kept.Name;
        scenario.Enabled = kept.Enabled;
        break;
      }
    });
  }
  scenario_states_.clear();
}

void TKuvoSFModelSession::ClearImportPosition() {
  search_mat_settings_ = search_mat_grp_ = search_mat_ = nullptr;
  found_mat_grp_ = found_mat_ = nullptr;
}

bool TKuvoSFModelSession::ActivateReducedModel(const TSearchTreeNode* master_tree, const TSearchTreeNode& used_tree) {
  if (replacements_ == nullptr) return false;
  if (!kuvo::ActivateReducedModel(*replacements_, master_tree, used_tree)) return false;
  reduced_model_active_ = true;
  return true;
}

void TKuvoSFModelSession::ExportParameterSection(xml::Document& document) {
  if (scenario_environment_ == nullptr) throw EModelRoadUnavailable("The model has no scenario environment");
  WriteParameterSection(*scenario_environment_, document, true);
}

int32_t TKuvoSFModelSession::ImportParameterValues(const std::string& text, std::string& log) {
  if (scenario_environment_ == nullptr) throw EModelRoadUnavailable("The model has no scenario environment");
  // A "Scenarios" element renames, enables and disables scenarios for this
  // cycle only: the next cycle starts from the model's own list again.
  KeepScenarioStates();
  working_scenario_ = CreateWorkingScenario();
  if (working_scenario_ == nullptr) {
    // Loading found no scenario: there is nothing to vary.
    log = KuvoSFErr_NoScenarioFound.message;
    return -1;
  }
  TParameterImportEvents events;
  events.OnFindSearchTree = [this](TScenarioGroup&, bool global) { return FindSearchTree(global); };
  events.OnResolveSetting = [this](TSearchTreeNode& node, bool global, bool for_value) {
    return ResolveSetting(node, global, for_value);
  };
  events.OnCommitSetting = [this](TResolvedSetting& resolved, bool global) { CommitSetting(resolved, global); };
  return ImportParameterSectionText(text, *scenario_environment_, log, events);
}

bool TKuvoSFModelSession::ApplyParameterValues(const TEngineProgressRelay& progress) {
  if (scenario_environment_ == nullptr) throw EModelRoadUnavailable("The model has no scenario environment");
  TScenarioEnvironment& environment = *scenario_environment_;
  ActivateReducedModel(FindSearchTree(false), *used_tree_);
  if (working_scenario_ != nullptr) working_scenario_->Activate();
  struct TProgressHook {
    TScenarioEnvironment& environment;
    ~TProgressHook() { environment.OnProgress = nullptr; }
  } hook{environment};
  environment.OnProgress = [&progress](TScenario&, uint32_t permil, bool& cancel) {
    if (progress) progress(static_cast<int32_t>(permil), cancel);
  };
  if (!environment.ApplyScenarios(false, true, nullptr)) return false;
  // Values that leave the model (or its reduced copy) without a solution
  // fail the application like a broken flow inside it.
  try {
    UpdateProductModelDisassemblies(RequireObjectCache());
    if (auto* plan = dynamic_cast<TPlan2*>(BasicObject())) CalculateBottomUp(*plan);
  } catch (const EBrokenFlowException& error) {
    AppendToMessageLog("The model cannot be calculated with the values set: plan \"" + error.PlanText() +
                       "\", flow \"" + error.FlowText() + "\" is broken.");
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- the working scenario

TScenario* TKuvoSFModelSession::CreateWorkingScenario() {
  if (master_scenario_ == nullptr) return nullptr;
  auto* master_group = dynamic_cast<TScenarioGroup*>(master_scenario_->Owner);
  if (master_group == nullptr) return nullptr;
  orig_group_name_ = master_group->Name;
  TScenarioEnvironment& environment = *scenario_environment_;
  const std::string group_name = orig_group_name_ + kWorkingSuffix;
  const int32_t index = environment.AddGroup(std::make_unique<TScenarioGroup>(&environment, group_name));
  TScenarioGroup* group = environment.GetGroup(index);
  group->Name = group_name;
  TScenario* scenario = group->AddScenario(master_scenario_->Name, master_scenario_->Kind);
  scenario->Name = master_scenario_->Name + kWorkingSuffix;
  environment.SetActiveGroup(group);
  group->SetActiveScenario(scenario);
  idx_mat_spec_sets_ = idx_mat_grp_ = idx_mat_ = -1;
  return scenario;
}

TSearchTreeNode* TKuvoSFModelSession::FindSearchTree(bool global) const {
  // After loading only the master scenario's group is left: its tree is the
  // one, whatever group the document names.
  const auto& trees = search_trees_[global ? 1 : 0];
  return trees.empty() ? nullptr : trees.front().get();
}

TResolvedSetting TKuvoSFModelSession::ResolveSetting(TSearchTreeNode& node, bool global, bool for_value) {
  TResolvedSetting resolved;
  switch (node.Level()) {
    case 0:
      if (SameText(node.Name(), kMaterialSpecificSettings)) {
        search_mat_settings_ = &node;
      } else {
        ClearImportPosition();
      }
      break;
    case 1:
      if (search_mat_settings_ != nullptr) {
        search_mat_grp_ = &node;
        search_mat_ = found_mat_grp_ = found_mat_ = nullptr;
      }
      break;
    case 2:
      if (search_mat_grp_ != nullptr) {
        search_mat_ = &node;
        found_mat_ = nullptr;
      }
      break;
    case 3:
    case 4:
      // Inside the branch a value equal to the master's is not taken.
      if (search_mat_ != nullptr) resolved = CopyMasterSetting(node, global, for_value);
      break;
    default:
      break;
  }
  if (search_mat_settings_ == nullptr && node.SettingIndex() >= 0) {
    resolved = CopyMasterSetting(node, global, for_value);
    resolved.CommitAlways = true;
  }
  return resolved;
}

TResolvedSetting TKuvoSFModelSession::CopyMasterSetting(const TSearchTreeNode& node, bool global,
                                                        bool for_value) const {
  TResolvedSetting resolved;
  if (master_scenario_ == nullptr || !for_value) return resolved;
  // The tree of a basic-settings section indexes the group's basic settings.
  const TScenario* source = master_scenario_;
  if (global) {
    auto* group = dynamic_cast<TScenarioGroup*>(master_scenario_->Owner);
    if (group == nullptr) return resolved;
    source = &group->GlobalSettings();
  }
  const TScenarioSetting* setting = source->GetSetting(node.SettingIndex());
  if (setting == nullptr) return resolved;
  resolved.Owned = TScenarioSetting::CloneForKind(*setting, kKindCopy);
  resolved.Setting = resolved.Owned.get();
  return resolved;
}

void TKuvoSFModelSession::CommitSetting(TResolvedSetting& resolved, bool global) {
  if (resolved.Owned == nullptr) resolved.Owned = TScenarioSetting::CloneForKind(*resolved.Setting, kKindCopy);
  if (global) {
    if (auto* group = dynamic_cast<TScenarioGroup*>(working_scenario_->Owner))
      group->GlobalSettings().AddSetting(std::move(resolved.Owned), false, true);
    return;
  }
  if (found_mat_grp_ == nullptr && search_mat_grp_ != nullptr) {
    auto copy = std::make_unique<TSearchTreeNode>();
    copy->Assign(*search_mat_grp_);
    found_mat_grp_ = used_tree_->AddChild(std::move(copy));
    if (idx_mat_spec_sets_ < 0) idx_mat_spec_sets_ = AddGroupingSetting(kMaterialSpecificSettings, 0);
    const int32_t group_heading = EnsureHeading(idx_mat_grp_, search_mat_grp_->Name(), 1);
    // A material heading belongs to its group: a material of the same name
    // in the next group gets a heading of its own.
    if (group_heading != idx_mat_grp_) idx_mat_ = -1;
    idx_mat_grp_ = group_heading;
    found_mat_grp_->SetSettingIndex(idx_mat_grp_);
  }
  if (found_mat_ == nullptr && search_mat_ != nullptr && found_mat_grp_ != nullptr) {
    auto copy = std::make_unique<TSearchTreeNode>();
    copy->Assign(*search_mat_);
    found_mat_ = found_mat_grp_->AddChild(std::move(copy));
    idx_mat_ = EnsureHeading(idx_mat_, search_mat_->Name(), 2);
    found_mat_->SetSettingIndex(idx_mat_);
  }
  working_scenario_->AddSetting(std::move(resolved.Owned), false, true);
}

int32_t TKuvoSFModelSession::EnsureHeading(int32_t index, const std::string& name, int32_t level) {
  const TScenarioSetting* heading = index >= 0 ? working_scenario_->GetSetting(index) : nullptr;
  if (heading != nullptr && SameText(heading->GetAlias(), name)) return index;
  return AddGroupingSetting(name, level);
}

int32_t TKuvoSFModelSession::AddGroupingSetting(const std::string& name, int32_t level) {
  TScenarioSetting* added = working_scenario_->AddSetting(std::make_unique<TScenarioSetting>(), false, false).Filed;
  const int32_t index = working_scenario_->IndexOfSetting(added);
  working_scenario_->SetSettingAlias(index, name);
  if (level > 0) working_scenario_->ChangeLevel(index, level);
  return index;
}

// ---------------------------------------------------------------- the replacements' environment

void TKuvoSFModelSession::TReplacementEnvironment::Attach(TScenarioEnvironment* environment, TKuvoObject* object) {
  environment_ = environment;
  object_ = object;
}

TKuvoObject* TKuvoSFModelSession::TReplacementEnvironment::GetBasicObject() const {
  return environment_ != nullptr ? environment_->GetBasicObject() : object_;
}

void TKuvoSFModelSession::TReplacementEnvironment::SetBasicObject(TKuvoObject* object) {
  if (environment_ != nullptr)
    environment_->SetBasicObject(object);
  else
    object_ = object;
}

void TKuvoSFModelSession::TReplacementEnvironment::ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object) {
  if (environment_ != nullptr) environment_->ReplaceObject(old_object, new_object);
}

// ---------------------------------------------------------------- methods and results

std::vector<std::string> TKuvoSFModelSession::AssessmentMethodNames() {
  std::vector<std::string> names;
  IObjectCache& cache = RequireObjectCache();
  for (TKuvoObject* object = cache.FindObjectByName("", kAssessmentMethodTypeCode); object != nullptr;
       object = cache.FindNextObjectByName("", object))
    if (IsAssessmentMethodVisible(object)) names.push_back(object->GetName());
  return names;
}

TEngineAssessmentMethod TKuvoSFModelSession::FindAssessmentMethod(const std::string& name) {
  IObjectCache& cache = RequireObjectCache();
  for (TKuvoObject* object = cache.FindObjectByName(name, kAssessmentMethodTypeCode); object != nullptr;
       object = cache.FindNextObjectByName(name, object)) {
    if (!IsAssessmentMethodVisible(object) || !SameText(object->GetName(), name)) continue;
    if (dynamic_cast<TInterpretation*>(object) == nullptr) continue;
    return TEngineAssessmentMethod{object->GetName(), GuidToStr(object->GetGuid()), object};
  }
  return {};
}

std::vector<TEngineIndicator> TKuvoSFModelSession::Indicators(const TEngineAssessmentMethod& method) {
  std::vector<TEngineIndicator> indicators;
  const auto* interpretation =
      dynamic_cast<const TInterpretation*>(static_cast<const TKuvoObject*>(method.Handle));
  if (interpretation == nullptr) return indicators;
  for (int32_t i = 0; i < interpretation->GetWeightCount(); ++i) {
    const TWeight* weight = interpretation->GetWeight(i);
    TQuantity* quantity = weight->FQuantity;
    if (quantity == nullptr) continue;
    indicators.push_back(TEngineIndicator{quantity->GetName(), GuidToStr(quantity->GetGuid()), weight->FVariation,
                                          static_cast<size_t>(i), quantity});
  }
  return indicators;
}

void TKuvoSFModelSession::InstallFilter(TGroupFilter* filter) {
  // Installing or removing the phase's filter outdates the cached lists of
  // every instance: a sub-plan's balance depends on the filter.
  ApplyCacheGroupFilter(filter);
}

void TKuvoSFModelSession::SetPhaseFilter(const std::string& phaseName) {
  auto filter = std::make_unique<TGroupFilter>();
  auto grouping = std::make_unique<TKuvoGrouping>();
  grouping->SetGroup(2, phaseName);
  filter->Add(std::move(grouping));
  InstallFilter(filter.get());
  phase_filter_ = std::move(filter);
}

void TKuvoSFModelSession::ClearPhaseFilter() {
  InstallFilter(nullptr);
  phase_filter_.reset();
}

TPlan2& TKuvoSFModelSession::BasicPlan() const {
  auto* plan = dynamic_cast<TPlan2*>(BasicObject());
  if (plan == nullptr) throw EModelRoadUnavailable("The model's root object is no plan");
  return *plan;
}

double TKuvoSFModelSession::SubPlanTotal(TPlan2& plan, const TEngineIndicator& indicator) const {
  IObjectCache& cache = RequireObjectCache();
  auto* quantity = const_cast<TQuantity*>(static_cast<const TQuantity*>(indicator.Quantity));
  if (quantity == nullptr) throw EModelRoadUnavailable("Unknown indicator \"" + indicator.Name + "\"");
  IFolder* flows = cache.GetTypeById(kFlowTypeCode);
  bool failure = false;
  return plan.GetFlowTotal(flows, quantity, nullptr, kTotalBoth, true, failure);
}

double TKuvoSFModelSession::PlanTotal(const TEngineIndicator& indicator) {
  return SubPlanTotal(BasicPlan(), indicator);
}

namespace {

// The first instance of `plan` over a plan whose display name is `name`
// (case ignored); nil when there is none.
TBasicProcessInstance* FindSubPlanInstance(const TPlan2& plan, const std::string& name) {
  for (int32_t i = 0; i < plan.GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* instance = plan.GetProcessInstance(i);
    if (instance->GetSubPlan() != nullptr && SameText(instance->GetDisplayName(), name)) return instance;
  }
  return nullptr;
}

// The index of the current scenario's material heading: the first grouping
// whose alias begins with "Material" (case ignored); -1 when there is none.
int32_t FindMaterialHeading(const TScenario& scenario) {
  for (int32_t i = 0; i < scenario.GetSettingCount(); ++i) {
    const TScenarioSetting& setting = *scenario.GetSetting(i);
    if (setting.IsGrouping() && SameText(setting.GetAlias().substr(0, 8), "Material")) return i;
  }
  return -1;
}

}  // namespace

std::vector<TEngineMaterialGroupResult> TKuvoSFModelSession::MaterialGroupResults(const TEngineIndicator& indicator,
                                                                                  int32_t phase) {
  // Only the material groups and materials that the last import touched
  // count: they are the headings of the current scenario that the used tree
  // names.
  std::vector<TEngineMaterialGroupResult> groups;
  if (scenario_environment_ == nullptr) return groups;
  TScenario* scenario = scenario_environment_->GetCurrentScenario();
  if (scenario == nullptr) return groups;
  const int32_t heading = FindMaterialHeading(*scenario);
  if (heading < 0) return groups;
  const int32_t count = scenario->GetSettingCount();
  const int32_t heading_level = scenario->GetSetting(heading)->Level;
  auto* basic_plan = dynamic_cast<TPlan2*>(BasicObject());
  const std::string basic_name = BasicObject() != nullptr ? BasicObject()->GetName() : std::string();
  // The root's sub-plan instances with their display names, in plan order,
  // looked up once for all groups: the root of a large model holds many.
  // Folding keeps the length of a plain ASCII text, so two of them that
  // differ in length never name the same.
  auto is_ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) == 0; });
  };
  struct TRootSubPlan {
    TBasicProcessInstance* instance;
    std::string name;
    bool ascii;
  };
  std::vector<TRootSubPlan> root_sub_plans;
  for (int32_t i = 0; basic_plan != nullptr && i < basic_plan->GetProcessInstanceCount(); ++i) {
    TBasicProcessInstance* instance = basic_plan->GetProcessInstance(i);
    if (instance->GetSubPlan() == nullptr) continue;
    std::string name = instance->GetDisplayName();
    const bool ascii = is_ascii(name);
    root_sub_plans.push_back({instance, std::move(name), ascii});
  }
  auto find_group_instance = [&](const std::string& name) -> TBasicProcessInstance* {
    const bool ascii = is_ascii(name);
    for (const TRootSubPlan& entry : root_sub_plans) {
      if (ascii && entry.ascii && entry.name.size() != name.size()) continue;
      if (SameText(entry.name, name)) return entry.instance;
    }
    return nullptr;
  };

  for (int32_t g = heading + 1; g < count && scenario->GetSetting(g)->Level > heading_level; ++g) {
    const TScenarioSetting& group_setting = *scenario->GetSetting(g);
    if (group_setting.Level != heading_level + 1 || !group_setting.IsGrouping()) continue;
    const TSearchTreeNode* used_group = used_tree_->FindGroupingByName(group_setting.GetAlias());
    if (used_group == nullptr) continue;

    TEngineMaterialGroupResult group;
    group.Name = group_setting.GetAlias();
    group.ParentPlanName = basic_name;
    TBasicProcessInstance* group_instance = find_group_instance(group.Name);
    if (group_instance == nullptr) {
      groups.push_back(std::move(group));
      continue;
    }
    group.PlanFound = true;
    TPlan2& group_plan = *group_instance->GetSubPlan();
    const double group_factor = group_instance->GetScale();
    if (phase == KuvoSFPhaseDisposal) {
      group.Value = group_factor == 0.0 ? 0.0 : group_factor * SubPlanTotal(group_plan, indicator);
    } else {
      const int32_t group_level = group_setting.Level;
      for (int32_t m = g + 1; m < count && scenario->GetSetting(m)->Level >= group_level + 1; ++m) {
        const TScenarioSetting& material_setting = *scenario->GetSetting(m);
        const std::string alias = material_setting.GetAlias();
        if (material_setting.Level != group_level + 1 || SameText(alias, "EoL") ||
            used_group->FindGroupingByName(alias) == nullptr)
          continue;
        TEngineMaterialResult material;
        material.Name = alias;
        material.GroupPlanName = group_plan.GetName();
        if (group_factor == 0.0) {
          material.PlanFound = true;
        } else if (TBasicProcessInstance* material_instance = FindSubPlanInstance(group_plan, alias)) {
          material.PlanFound = true;
          const double factor = group_factor * material_instance->GetScale();
          material.Value = factor == 0.0 ? 0.0 : factor * SubPlanTotal(*material_instance->GetSubPlan(), indicator);
        }
        group.Value += material.Value;
        group.Materials.push_back(std::move(material));
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

// ---------------------------------------------------------------- start-up

void RegisterEngineModelRoad() {
  RegisterCoreClasses();
  RegisterParamsClasses();
  RegisterFlowClasses();
  // Before the controller sets up its observer centre, which takes the
  // proposals in among its observers.
  if (FlowProposalsSlot().Get() == nullptr) RegisterFlowNameProposals();
  RegisterProcessClasses();
  RegisterPlanClasses();
  RegisterCacheClasses();
  RegisterScenarioClasses();
  // Models may hold product models: their parts feed end-of-life plans and
  // their module chains build plans during a calculation.
  RegisterProductClasses();
  if (PlanCalculationServicesSlot().Get() == nullptr) {
    static TEngineFilterServices services;
    PlanCalculationServicesSlot().Register(&services);
  }
  RegisterEngineModelSessionFactory([] { return std::make_unique<TKuvoSFModelSession>(); });
}

}  // namespace kuvo
