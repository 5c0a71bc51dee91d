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
// Scenario environments are not part of this session yet: a model loads
// without one (the calculation object then answers the parameter calls with
// -2 and reads no version), and results are the totals of the root plan. The
// material groups of the Material and Disposal phases come from the last
// parameter import, so they stay empty.
//
// Threads: the thread of the calculation object that owns the session. The
// caches are process-wide, so one session works at a time per process (the
// server has one calculation object).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/engine_model_session.h"
#include "engine/plan_replacement.h"

namespace kuvo {

class TKuvoObject;
class TPlan2;
class TGroupFilter;
class TKuvoFileStream;
class TSearchTreeNode;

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
  // The plan replacements of the loaded model (nil before a load).
  TPlan2ReplacementList* Replacements() const { return replacements_.get(); }
  IPlanReplacementEnvironment& Environment() { return environment_; }
  // Puts the reduced model for `used_tree` in place (see
  // ActivateReducedModel); true when it is.
  bool ActivateReducedModel(const TSearchTreeNode* master_tree, const TSearchTreeNode& used_tree);

 private:
  // The model's basic object as the replacements see it. Without a scenario
  // environment no setting refers to a plan, so nothing is re-pointed.
  class TBasicObjectHolder : public IPlanReplacementEnvironment {
   public:
    TKuvoObject* GetBasicObject() const override { return object_; }
    void SetBasicObject(TKuvoObject* object) override { object_ = object; }
    void ReplaceObject(TKuvoObject*, TKuvoObject*) override {}

   private:
    TKuvoObject* object_ = nullptr;
  };

  // The basic object as a plan; raises when it is none.
  TPlan2& BasicPlan() const;
  void InstallFilter(TGroupFilter* filter);

  TBasicObjectHolder environment_;
  std::unique_ptr<TPlan2ReplacementList> replacements_;
  bool reduced_model_active_ = false;
  std::unique_ptr<TGroupFilter> phase_filter_;
};

// The model classes, the cache layer and the factory of real sessions: what
// the engine program's start-up registers so that calculation objects load
// model files.
void RegisterEngineModelRoad();

}  // namespace kuvo
