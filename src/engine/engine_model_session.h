// What the calculation object needs of the model: one narrow interface over
// the model road (the model file, the process-wide object cache, the scenario
// environment, the parameter-section export and import, the plan totals).
//
// The calculation object owns the interface's protocol: statuses, the last
// error, the order of checks, the results document and the progress relay.
// An implementation does the model work and reports by return values and
// exceptions; every exception it raises becomes the status the calculation
// object defines for the step ("Exception occurred: " + message).
//
// The executable's start-up registers the factory of the real session
// (RegisterEngineModelSessionFactory); tests register a small fake. Without
// a registration, loading raises EModelRoadUnavailable, so a model file loads
// with status 0 and the last error -1.
//
// Threads: a session is used by the thread that calls its calculation object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/errors.h"

namespace kuvo {

namespace xml {
class Document;
}

KUVO_DECLARE_EXCEPTION(EModelRoadUnavailable, Exception);

struct TEngineModelLoad {
  bool HasScenarioEnvironment = false;  // the root object has a scenario environment
  bool HasCurrentScenario = false;      // ... with a current scenario (loading succeeded)
};

// An assessment method that the engine may see (visible, not a black box).
// `Handle` is the session's own reference, valid until the next load.
struct TEngineAssessmentMethod {
  std::string Name;
  std::string Guid;  // braced, upper-case
  const void* Handle = nullptr;
};

// One weight of an assessment method: its indicator quantity.
struct TEngineIndicator {
  std::string Name;
  std::string Guid;
  int32_t Variation = 0;  // the weight's variation in percent
  size_t WeightIndex = 0;
  const void* Quantity = nullptr;  // the session's reference to the quantity
};

// A material of a touched material group (Material phase).
struct TEngineMaterialResult {
  std::string Name;           // the material heading's alias
  bool PlanFound = false;     // the group plan has an instance of that name
  std::string GroupPlanName;  // for the error text when not found
  double Value = 0.0;         // factor times plan total; 0 when not found
};

// A material group of the current scenario's material heading that the last
// import touched, in setting order.
struct TEngineMaterialGroupResult {
  std::string Name;             // the group heading's alias
  bool PlanFound = false;       // the root plan has an instance of that name
  std::string ParentPlanName;   // the basic object's name, for the error text
  double Value = 0.0;           // Disposal: factor times the group plan's total
  std::vector<TEngineMaterialResult> Materials;  // Material phase only, "EoL" left out
};

// The calculation object's progress relay: progress in per mille, and the
// application's cancel flag, which the relay may set (never clears).
using TEngineProgressRelay = std::function<void(int32_t permil, bool& cancel)>;

class IEngineModelSession {
 public:
  virtual ~IEngineModelSession() = default;

  // ---- loading ----
  // Everything loading does besides the calculation object's own checks:
  // the controller and settings, resetting the work state, reading the
  // stream with `password` into the object cache, pruning the environment to
  // its active group and scenario and applying it, the master scenario, the
  // search trees, the plan replacements, the current user and the trailing
  // black-box section. Raises on any failure.
  virtual TEngineModelLoad LoadModel(const std::string& path, const std::string& password) = 0;
  // The model's version and release date from its description: 0, or -6
  // when the description is missing or incomplete. Raises on a description
  // that is no XML.
  virtual int32_t GetVersion(std::string& version, std::string& releaseDate) = 0;

  // ---- the parameter cycle ----
  // Removes the working scenario, used tree and reduced model of the last
  // cycle, so that the model is in its master state.
  virtual void ResetWorkState() = 0;
  // Writes the parameter section of the environment's active group into
  // `document` (root "KuvoInputSection"). Raises when it cannot be built; the
  // calculation object then tells its client "Creation of the XML file failed"
  // and writes the cause to the message log.
  virtual void ExportParameterSection(xml::Document& document) = 0;
  // Builds a fresh working scenario and imports `text` into it. Returns the
  // import's result: 0, a set of warning bits, or -1; `log` gets the import's
  // log. Raises on a document it cannot read.
  virtual int32_t ImportParameterValues(const std::string& text, std::string& log) = 0;
  // Puts the reduced model in place, activates the working scenario and
  // applies the environment (parameters only), calling `progress` as it goes.
  // False when the application failed.
  virtual bool ApplyParameterValues(const TEngineProgressRelay& progress) = 0;

  // ---- methods and results ----
  // The names of the visible, non-black-box assessment methods in cache order.
  virtual std::vector<std::string> AssessmentMethodNames() = 0;
  // The first visible, non-black-box method whose whole name equals `name`
  // without regard to case; Handle nullptr when there is none.
  virtual TEngineAssessmentMethod FindAssessmentMethod(const std::string& name) = 0;
  // The method's weights in weight order.
  virtual std::vector<TEngineIndicator> Indicators(const TEngineAssessmentMethod& method) = 0;
  // Installs the object cache's group filter for the phase name (level-2
  // grouping text), and removes it again. The calculation object pairs them
  // on every path.
  virtual void SetPhaseFilter(const std::string& phaseName) = 0;
  virtual void ClearPhaseFilter() = 0;
  // The total of the basic object (root plan or its reduced copy) over all
  // flows in the indicator quantity, unweighted, under the installed filter.
  virtual double PlanTotal(const TEngineIndicator& indicator) = 0;
  // The touched material groups with their values for the Material (2) or
  // Disposal (32) phase under the installed filter.
  virtual std::vector<TEngineMaterialGroupResult> MaterialGroupResults(const TEngineIndicator& indicator,
                                                                       int32_t phase) = 0;
};

using TEngineModelSessionFactory = std::function<std::unique_ptr<IEngineModelSession>()>;

// Registers the factory used by new calculation objects (an empty function
// restores the default); returns the one registered before.
TEngineModelSessionFactory RegisterEngineModelSessionFactory(TEngineModelSessionFactory factory);
// A new session from the registered factory, else the default one without a
// model road.
std::unique_ptr<IEngineModelSession> CreateEngineModelSession();

}  // namespace kuvo
