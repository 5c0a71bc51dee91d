#include "engine/model_session.h"

#include <unordered_set>
#include <utility>

#include "engine/calculation.h"
#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/guid.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/stream_fields.h"
#include "engine/model_cache_access.h"
#include "model/cache/cache_factory.h"
#include "model/core/application_controller.h"
#include "model/core/grouping.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/core/register_core_classes.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/weighting_set.h"
#include "model/params/formula_eval.h"
#include "model/params/register_params_classes.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/plans/plan_services.h"
#include "model/plans/register_plan_classes.h"
#include "model/processes/register_process_classes.h"
#include "platform/xml/xml.h"

namespace kuvo {

namespace {

constexpr int32_t kPlanTypeCode = GetLongTypeID(Ord(TObjectType::Plan));
constexpr int32_t kAllFlowsTypeCode = GetLongTypeID(Ord(TObjectType::Flow));
// Assessment methods are the weighting sets.
constexpr int32_t kAssessmentMethodTypeCode = kWeightingFolderId;
constexpr const char* kMasterPlanName = "Stoneframe Add-In (grouped mfg)";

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

void ReadBlackBoxSection(TKuvoFileStream& stream) {
  if (stream.Eof()) return;
  const std::string option_line = stream.ReadLine();
  size_t pos = 0;
  GetNextField(option_line, pos);
  int32_t count = GetNextIntField(option_line, pos);
  if (pos < option_line.size()) {
    GetNextBoolField(option_line, pos);
    GetNextBoolField(option_line, pos);
    count = GetNextIntField(option_line, pos);
  }
  IObjectCache& cache = RequireObjectCache();
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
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
  // The replacement plans belong to the temporary-object cache that the
  // controller is about to free: they go first.
  ResetWorkState();
  replacements_.reset();
  environment_.SetBasicObject(nullptr);
  TKuvoController::Instance().Initialize(nullptr);
  SetWarnOnDivByZero(false);

  TKuvoFileStreamOptions options;
  options.Password = password;
  options.Compressed = true;
  std::unique_ptr<TKuvoFileStream> stream = TKuvoFileStream::Create(path, fmOpenRead, options);

  TKuvoObject* root = LoadModelIntoObjCache(*stream);
  IObjectCache& cache = RequireObjectCache();

  // The current user: the first user of the model.
  if (TKuvoObject* user = cache.FindObjectByName("", kUserTypeCode))
    TKuvoController::Instance().GetAuthentication().SetGuid(user->GetGuid());
  ReadBlackBoxSection(*stream);
  stream.reset();

  environment_.SetBasicObject(root);
  replacements_ = std::make_unique<TPlan2ReplacementList>(&environment_);
  if (auto* plan = dynamic_cast<TPlan2*>(root)) CalculateBottomUp(*plan);
  // No scenario environment: the parameter calls answer -2.
  return TEngineModelLoad{};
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
}

bool TKuvoSFModelSession::ActivateReducedModel(const TSearchTreeNode* master_tree, const TSearchTreeNode& used_tree) {
  if (replacements_ == nullptr) return false;
  if (!kuvo::ActivateReducedModel(*replacements_, master_tree, used_tree)) return false;
  reduced_model_active_ = true;
  return true;
}

void TKuvoSFModelSession::ExportParameterSection(xml::Document&) {
  throw EModelRoadUnavailable("The model has no scenario environment");
}

int32_t TKuvoSFModelSession::ImportParameterValues(const std::string&, std::string&) {
  throw EModelRoadUnavailable("The model has no scenario environment");
}

bool TKuvoSFModelSession::ApplyParameterValues(const TEngineProgressRelay&) {
  throw EModelRoadUnavailable("The model has no scenario environment");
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
  if (IPlanCalculationServices* services = PlanCalculationServicesSlot().Get()) {
    services->SetGroupFilter(filter);
    return;
  }
  TEngineFilterServices().SetGroupFilter(filter);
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

double TKuvoSFModelSession::PlanTotal(const TEngineIndicator& indicator) {
  TPlan2& plan = BasicPlan();
  IObjectCache& cache = RequireObjectCache();
  auto* quantity = const_cast<TQuantity*>(static_cast<const TQuantity*>(indicator.Quantity));
  if (quantity == nullptr) throw EModelRoadUnavailable("Unknown indicator \"" + indicator.Name + "\"");
  IFolder* flows = cache.GetTypeById(kAllFlowsTypeCode);
  bool failure = false;
  return plan.GetFlowTotal(flows, quantity, nullptr, kTotalBoth, true, failure);
}

std::vector<TEngineMaterialGroupResult> TKuvoSFModelSession::MaterialGroupResults(const TEngineIndicator&,
                                                                                  int32_t) {
  // The touched material groups come from the last parameter import; none
  // without a scenario environment.
  return {};
}

// ---------------------------------------------------------------- start-up

void RegisterEngineModelRoad() {
  RegisterCoreClasses();
  RegisterParamsClasses();
  RegisterFlowClasses();
  RegisterProcessClasses();
  RegisterPlanClasses();
  RegisterCacheClasses();
  if (PlanCalculationServicesSlot().Get() == nullptr) {
    static TEngineFilterServices services;
    PlanCalculationServicesSlot().Register(&services);
  }
  RegisterEngineModelSessionFactory([] { return std::make_unique<TKuvoSFModelSession>(); });
}

}  // namespace kuvo
