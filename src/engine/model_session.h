// The engine's model session on the real model road: a model file is read
// into the process-wide object cache (TObjCache, made afresh by the
// application controller at every load), its root object becomes the basic
// object of the results, and the plan calculation answers the totals.
//
// What a load does, in order: the controller is initialised again (fresh
// caches), division-by-zero warnings are switched off, the work state of the
// last cycle is dropped, the file is opened as a model text stream with the
// engine's model password, the temporary-object cache and the object cache
// are cleared, the stream is read, the id sequences start above the ids in
// use, calculation mode is switched on, the current user becomes the first
// user of the file, and the objects named in the stream's trailing section
// (type code, id) become black boxes. Then the root plan is calculated.
//
// The model's scenario environment (of the root object) is pruned to its
// active group and that group's active scenario, the master scenario; when
// the master differs from the model it is applied. Each parameter cycle then
// builds a working scenario " [variante]" in a group of its own from copies
// of the master's settings that carry the imported values, puts the reduced
// model in place for the material groups and materials it touched, and
// applies it (parameters only). The next cycle removes it again first.
//
// Threads: the thread of the calculation object that owns the session. The
// caches are process-wide, so one session works at a time per process (the
// server has one calculation object).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_model_session.h"
#include "engine/parameter_section.h"
#include "engine/plan_replacement.h"
#include "engine/search_tree.h"

namespace kuvo {

class TKuvoObject;
class TPlan2;
class TGroupFilter;
class TKuvoFileStream;
class TScenario;
class TScenarioEnvironment;
class TScenarioGroup;

// The text of a model's description (the master plan's comment that holds
// the description GUID): version and release date, 0; -6 when an element is
// missing. Raises xml::Error for a text that is no XML.
int32_t ReadZRMDescription(const std::string& text, std::string& version, std::string& releaseDate);

// Reads the stream's trailing section (an option line whose second field, or
// fifth when it has more than two, is the count; then one "type code,id"
// line per black-box object) and sets the listed objects' black-box flag.
// Nothing when the stream has ended.
void ReadBlackBoxSection(TKuvoFileStream& stream);

class TKuvoSFModelSession : public IEngineModelSession {
 public:
  TKuvoSFModelSession();
  ~TKuvoSFModelSession() override;

  TEngineModelLoad LoadModel(const std::string& path, const std::string& password) override;
  int32_t GetVersion(std::string& version, std::string& releaseDate) override;

  void ResetWorkState() override;
  void ExportParameterSection(xml::Document& document) override;
  int32_t ImportParameterValues(const std::string& text, std::string& log) override;
  bool ApplyParameterValues(const TEngineProgressRelay& progress) override;

  std::vector<std::string> AssessmentMethodNames() override;
  TEngineAssessmentMethod FindAssessmentMethod(const std::string& name) override;
  std::vector<TEngineIndicator> Indicators(const TEngineAssessmentMethod& method) override;
  void SetPhaseFilter(const std::string& phaseName) override;
  void ClearPhaseFilter() override;
  double PlanTotal(const TEngineIndicator& indicator) override;
  std::vector<TEngineMaterialGroupResult> MaterialGroupResults(const TEngineIndicator& indicator,
                                                               int32_t phase) override;

  // The basic object of the results: the model's root object, or its
  // reduced copy while the reduced model is in place; nil before a load.
  TKuvoObject* BasicObject() const { return environment_.GetBasicObject(); }
  // The loaded model's scenario environment (nil when it has none), its
  // master scenario and the working scenario of the current cycle (nil
  // outside a cycle).
  TScenarioEnvironment* ScenarioEnvironment() const { return scenario_environment_; }
  TScenario* MasterScenario() const { return master_scenario_; }
  TScenario* WorkingScenario() const { return working_scenario_; }
  // The material groups and materials the last import touched.
  const TSearchTreeNode& UsedTree() const { return *used_tree_; }
  // The plan replacements of the loaded model (nil before a load).
  TPlan2ReplacementList* Replacements() const { return replacements_.get(); }
  IPlanReplacementEnvironment& Environment() { return environment_; }
  // Puts the reduced model for `used_tree` in place (see
  // ActivateReducedModel); true when it is.
  bool ActivateReducedModel(const TSearchTreeNode* master_tree, const TSearchTreeNode& used_tree);

 private:
  // The model's basic object as the replacements see it: the scenario
  // environment's when there is one (its settings follow the re-pointed
  // plans), else the model's root object.
  class TReplacementEnvironment : public IPlanReplacementEnvironment {
   public:
    void Attach(TScenarioEnvironment* environment, TKuvoObject* object);
    TKuvoObject* GetBasicObject() const override;
    void SetBasicObject(TKuvoObject* object) override;
    void ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object) override;

   private:
    TScenarioEnvironment* environment_ = nullptr;
    TKuvoObject* object_ = nullptr;
  };

  // Loading: the environment pruned to the master scenario, applied when
  // the model differs from it; false when there is no current scenario.
  bool TakeScenarioEnvironment(TScenarioEnvironment& environment);
  // The parameter cycle (see the file comment).
  TScenario* CreateWorkingScenario();
  TSearchTreeNode* FindSearchTree(bool global) const;
  TResolvedSetting ResolveSetting(TSearchTreeNode& node, bool global, bool for_value);
  TResolvedSetting CopyMasterSetting(const TSearchTreeNode& node, bool global, bool for_value) const;
  void CommitSetting(TResolvedSetting& resolved, bool global);
  int32_t AddGroupingSetting(const std::string& name, int32_t level);
  int32_t EnsureHeading(int32_t index, const std::string& name, int32_t level);
  void ClearImportPosition();
  // What an import's "Scenarios" element may change (names and enabled
  // flags of a group's scenarios), kept before the import and put back when
  // its cycle ends.
  void KeepScenarioStates();
  void RestoreScenarioStates();

  // The basic object as a plan; raises when it is none.
  TPlan2& BasicPlan() const;
  // The plan's total of the indicator over all flows, net, unweighted, under
  // the group filter in place.
  double SubPlanTotal(TPlan2& plan, const TEngineIndicator& indicator) const;
  void InstallFilter(TGroupFilter* filter);

  TReplacementEnvironment environment_;
  std::unique_ptr<TPlan2ReplacementList> replacements_;
  bool reduced_model_active_ = false;
  std::unique_ptr<TGroupFilter> phase_filter_;

  // Owned by the scenario cache; nil when the model has none.
  TScenarioEnvironment* scenario_environment_ = nullptr;
  TScenario* master_scenario_ = nullptr;
  TScenario* working_scenario_ = nullptr;  // owned by its group in the environment
  std::string orig_group_name_;
  struct TScenarioState {
    TScenario* Scenario;
    std::string Name;
    bool Enabled;
  };
  std::vector<TScenarioState> scenario_states_;
  // Per group: the tree of its first scenario (0) and of its basic settings (1).
  std::vector<std::unique_ptr<TSearchTreeNode>> search_trees_[2];
  std::unique_ptr<TSearchTreeNode> used_tree_ = std::make_unique<TSearchTreeNode>();
  // The import's position in the material branch of the master tree, and
  // the current nodes of the used tree.
  TSearchTreeNode* search_mat_settings_ = nullptr;
  TSearchTreeNode* search_mat_grp_ = nullptr;
  TSearchTreeNode* search_mat_ = nullptr;
  TSearchTreeNode* found_mat_grp_ = nullptr;
  TSearchTreeNode* found_mat_ = nullptr;
  // Indexes of the material headings in the working scenario; -1 none.
  int32_t idx_mat_spec_sets_ = -1;
  int32_t idx_mat_grp_ = -1;
  int32_t idx_mat_ = -1;
};

// The model classes, the cache layer and the factory of real sessions: what
// the engine program's start-up registers so that calculation objects load
// model files.
void RegisterEngineModelRoad();

}  // namespace kuvo
