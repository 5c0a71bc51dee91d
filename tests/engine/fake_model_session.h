// A model session without a model road, for the engine's tests: the "model
// file" is a small JSON document that says what loading finds, which
// assessment methods and indicators exist, the parameters, and the plan totals
// per indicator and phase (each multiplied by the parameter "Scale", 1 unless
// set). It records what the calculation object asked of it, so that tests can
// check the protocol (filters paired, work state reset, password handed on).
//
//   {
//     "loadError": "text",                  raise while loading
//     "loadSeconds": 30,                    take that long to load (a server that hangs)
//     "environment": true, "currentScenario": true,
//     "version": "2.1", "releaseDate": "2020-05-01",    absent: -6
//     "exportError": "cause",               raise while exporting
//     "applyFails": false,                  the application fails (-5)
//     "progress": [0, 250, 500, 750, 1000], per-mille steps while applying
//     "parameters": {"Scale": 1, "Length": 2},
//     "methods": [{"name": "...", "guid": "{...}", "blackBox": false,
//                  "indicators": [{"name": "...", "guid": "{...}", "variation": 10}]}],
//     "totals": {"<indicator>": {"Total": 1, "Manufacturing": 2, "Transport": 3, "Use": 4}},
//     "materialGroups": [{"name": "...", "planFound": true, "disposal": {"<indicator>": 1},
//                         "materials": [{"name": "...", "planFound": true, "values": {"<indicator>": 1}}]}],
//     "throwInTotal": "text",              raise while a total is computed
//     "printToStdout": true,               write to standard output while loading
//     "dieInApply": true                   end the process while applying
//   }
//
// Material groups count only after a successful parameter import (the used
// tree is empty right after loading), as in the engine.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/engine_model_session.h"
#include "platform/json/json_value.h"

namespace kuvo::test {

struct TFakeSessionLog {
  std::string password;        // handed to the last LoadModel
  int loads = 0;
  int resets = 0;
  int filters_set = 0;
  int filters_cleared = 0;
  std::string active_filter;   // "" when none is installed
  std::vector<int32_t> progress_heard;  // steps the relay was called with
  bool aborted = false;        // the last application was cancelled
};

class TFakeModelSession : public IEngineModelSession {
 public:
  // `log` outlives the session (may be nullptr).
  explicit TFakeModelSession(TFakeSessionLog* log = nullptr) : log_(log ? log : &own_log_) {}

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

 private:
  double Scale() const;
  TJsonValue Method(const void* handle) const;

  TFakeSessionLog own_log_;
  TFakeSessionLog* log_;
  TJsonValue model_;
  std::map<std::string, double> values_;   // applied parameter values
  std::map<std::string, double> pending_;  // imported, not yet applied
  bool materials_touched_ = false;
  bool pending_materials_ = false;
};

// Registers a factory of fake sessions for every new calculation object; the
// sessions share `log` (nullptr: no log).
void RegisterFakeModelSessions(TFakeSessionLog* log = nullptr);

}  // namespace kuvo::test
