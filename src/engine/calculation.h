// TKuvoSFCalculation: the engine's calculation object, one per client
// connection. It implements the calculation interface with its calling
// protocol: every method clears its out texts, catches every exception and
// turns it into a status and the last error, and checks, in this order,
// "not initialised" (-8), the failed-load lock (-1: after a failed load or a
// failed parameter-section export every data call answers -1 until a model
// loads again) and its own preconditions. The model work is done by an
// IEngineModelSession (engine_model_session.h).
//
// Progress: while parameter values are applied, the session reports per-mille
// progress; when a sink is set and the progress has reached the position the
// sink asked for, the sink's OnProgressStep is called, and a non-zero
// doAbort stops the application.
//
// Threads: one thread at a time (the server's main thread, or the test
// window's worker for the window's own object).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/client/type_library.h"
#include "engine/engine_model_session.h"

namespace kuvo {

namespace xml {
class Element;
}

// The description element's identifying GUID (root of a model's
// "ZRMDescription" and of the element the engine appends to its documents).
inline constexpr const char* kZRMDescriptionGuid = "{8D7D459B-7736-4583-A541-6AE633BDA315}";
// The release date reported for a model without a version description.
inline constexpr const char* kNoZRMReleaseDate = "1999-01-01";

// The head text the client gets when the parameter section cannot be built.
inline constexpr const char* kParameterSectionFailed = "Creation of the XML file failed";

KUVO_DECLARE_EXCEPTION(EEventHandlerFailed, Exception);

class TKuvoSFCalculation : public IKuvoSFCalculation2017 {
 public:
  // With a session of the registered factory.
  TKuvoSFCalculation();
  explicit TKuvoSFCalculation(std::unique_ptr<IEngineModelSession> session);
  ~TKuvoSFCalculation() override;
  TKuvoSFCalculation(const TKuvoSFCalculation&) = delete;
  TKuvoSFCalculation& operator=(const TKuvoSFCalculation&) = delete;

  int32_t getParameterSection(std::string& parameterXML) override;
  int32_t setParameterValues(const std::string& parameterXML) override;
  int32_t getResults(const std::string& assessmentMethod, const std::string& indicators, int32_t phases,
                     int32_t levelOfDetail, std::string& resultsXML) override;
  int32_t getAssessmentMethods(std::string& assessmentMethods) override;
  int32_t getIndicators(const std::string& assessmentMethod, std::string& indicators) override;
  int32_t getLastError(std::string& errorText) override;
  int32_t setEventHandler(std::shared_ptr<IKuvoSFEventHandler2017> eventHandler) override;
  int32_t getZRMVersion(std::string& ZRMVersion, std::string& ZRMReleaseDate) override;
  int32_t initKuvoSFEngine(const std::string& ZRMFile) override;

  bool KuvoSFengineInitialized() const { return !FZRMFile.empty(); }
  const TKuvoSFError& LastError() const { return fLastException; }

  // ---- error convention ----
  int32_t ClearError();
  int32_t SetPredefinedError(const TKuvoSFError& error);
  // Code -5 collects: the texts of successive -5 errors are listed under the
  // head line "Invalid model structure"; every other code replaces.
  int32_t SetErrorText(const std::string& text, int32_t code);
  int32_t SetErrorFromException(const std::exception& e, int32_t code);

  // Appends the "ZRMDescription" element with the loaded model's version.
  void addZrmDescriptionNode(xml::Element parent) const;

 private:
  // Runs a method's body; every exception becomes status -99.
  int32_t Guarded(const std::function<int32_t()>& body);
  // The checks shared by the data methods; 0 when the work may go on.
  int32_t CheckInitialised();
  void LoadModel();
  void ReadZRMVersion();
  void OnEnvironmentProgress(int32_t permil, bool& cancel);
  // The results document is written from values computed beforehand, phase
  // by phase for all indicators (getResults).
  struct TPhaseResult;
  void AddIndicatorResults(xml::Element method_element, const TEngineIndicator& indicator,
                           const std::array<TPhaseResult, 6>& computed, int32_t phases, int32_t levelOfDetail);
  double AddMaterialGroupResults(xml::Element result_element, const std::vector<TEngineMaterialGroupResult>& groups,
                                 int32_t phase, int32_t levelOfDetail);

  std::unique_ptr<IEngineModelSession> session_;
  TKuvoSFError fLastException;
  bool fHasScenarioEnvironment = false;
  std::shared_ptr<IKuvoSFEventHandler2017> fEventHandler;
  int32_t fNextProgressPosEvent = 0;
  bool fHasResult = false;
  std::string FZRMFile;
  std::string FZRMVersion;
  std::string FZRMReleaseDate;
};

// The name of a single phase bit as results and group filters use it; "" for
// Total and for anything that is no single phase.
const char* KuvoSFPhaseName(int32_t phase);

// An XML document's text as the engine hands it out: declaration with version
// "1.0" and encoding "UTF-8", indented elements.
std::string EngineXmlText(const xml::Document& document);

}  // namespace kuvo
