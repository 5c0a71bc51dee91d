// The calling contract between the calculation engine and its clients (the
// type library "KuvoSFengine2017"): identifiers, the calculation interface,
// the event-sink interface, the phase and status enumerations and the
// predefined errors. Clients are built against these values, so every
// identifier, member order and value is fixed for good.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kuvo {

using HRESULT = int32_t;
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);

// ---- Identifiers ----
inline constexpr const char* LIBID_KuvoSFengine2017 = "{B85A4EC5-E458-42B2-AB26-15C834DCDDB2}";
inline constexpr int KuvoSFengine2017MajorVersion = 1;
inline constexpr int KuvoSFengine2017MinorVersion = 0;
inline constexpr int KuvoSFengine2017Locale = 1033;
inline constexpr const char* KuvoSFengine2017HelpString = "KuvoSFengine Library 2017";

inline constexpr const char* IID_IKuvoSFCalculation2017 = "{C53916A8-DBEE-41DC-8A1A-641E83AF2DA8}";
inline constexpr const char* IKuvoSFCalculation2017HelpString = "Interface for 2017 version of KuvoSFCalculation Object";
inline constexpr const char* CLASS_KuvoSFCalculation2017 = "{697582CF-21B2-4FBC-85BD-203EE2A6C939}";
inline constexpr const char* KuvoSFCalculation2017Name = "KuvoSFCalculation2017";
inline constexpr const char* IID_IKuvoSFEventHandler2017 = "{D3ED0110-F32B-4F81-B299-7CD96DD1E642}";
inline constexpr const char* GUID_KuvoSFPhases = "{DE28EB61-99E4-4465-BCB6-C6A7B962EF17}";
inline constexpr const char* KuvoSFPhasesHelpString = "Simply add the values of single phases to build a set of phases";
inline constexpr const char* GUID_KuvoSFErrorCodes = "{CE9BF37B-79E1-434D-AA01-254EA34E193F}";

// ---- KuvoSFPhases: bits; any sum is a set of phases ----
enum KuvoSFPhases : int32_t {
  KuvoSFPhaseTotal = 1,
  KuvoSFPhaseMaterial = 2,
  KuvoSFPhaseManufacturing = 4,
  KuvoSFPhaseTransport = 8,
  KuvoSFPhaseUse = 16,
  KuvoSFPhaseDisposal = 32,
  KuvoSFPhaseAll = 63,
};

// ---- KuvoSFErrorCodes: 0 success, negative errors, positive warning bits ----
enum KuvoSFErrorCodes : int32_t {
  KuvoSF_OK = 0,
  KuvoSF_Err_FileUnknown = -1,
  KuvoSF_Err_NoScenarioEnvFound = -2,
  KuvoSF_Err_SeriousImportError = -3,
  KuvoSF_Err_AssessmentMethodUnknown = -4,
  KuvoSF_Err_InvalidModelStructure = -5,
  KuvoSF_Err_NoZRMVersionFound = -6,
  KuvoSF_Err_ZRMFileNotFound = -7,
  KuvoSF_Err_KuvoSFengineNotInitialized = -8,
  KuvoSF_Err_ZRMFileTooNew = -9,
  KuvoSF_Err_UnspecifiedSeriousError = -99,
  KuvoSF_Wrn_ParameterGroupUnknown = 1,
  KuvoSF_Wrn_ParameterUnknown = 2,
  KUVoSF_Wrn_ParameterValueOutOfRange = 4,
  KuvoSF_Wrn_InvalidNumberFormat = 8,
  KuvoSF_Wrn_ScenarioGroupUnknown = 16,
  KuvoSF_Wrn_ScenarioUnknown = 32,
};
// Used by the engine besides the enumeration: a model loaded without a scenario.
inline constexpr int32_t KuvoSF_Err_NoScenarioFound = -10;

// ---- The client's progress sink ----
class IKuvoSFEventHandler2017 {
 public:
  virtual ~IKuvoSFEventHandler2017() = default;
  // Member id 0xC9. `permil`: progress in thousandths. Setting `doAbort` to
  // non-zero asks the engine to stop; `nextEventPermil` is the position from
  // which on the engine calls next (the sink may move it). A failure HRESULT
  // ends the engine's running call with an error.
  virtual HRESULT OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t& nextEventPermil) = 0;
};

// ---- The calculation interface ----
// Every method returns a status of KuvoSFErrorCodes (never throws for the
// engine's own failures) and sets its out texts, to empty first.
class IKuvoSFCalculation2017 {
 public:
  virtual ~IKuvoSFCalculation2017() = default;
  virtual int32_t getParameterSection(std::string& parameterXML) = 0;                     // 0x65
  virtual int32_t setParameterValues(const std::string& parameterXML) = 0;                // 0x66
  virtual int32_t getResults(const std::string& assessmentMethod, const std::string& indicators, int32_t phases,
                             int32_t levelOfDetail, std::string& resultsXML) = 0;         // 0x67
  virtual int32_t getAssessmentMethods(std::string& assessmentMethods) = 0;               // 0x68
  virtual int32_t getIndicators(const std::string& assessmentMethod, std::string& indicators) = 0;  // 0x69
  virtual int32_t getLastError(std::string& errorText) = 0;                               // 0x6A
  virtual int32_t setEventHandler(std::shared_ptr<IKuvoSFEventHandler2017> eventHandler) = 0;  // 0x6B
  virtual int32_t getZRMVersion(std::string& ZRMVersion, std::string& ZRMReleaseDate) = 0;  // 0x6C
  virtual int32_t initKuvoSFEngine(const std::string& ZRMFile) = 0;                       // 0x6D
};

// ---- Errors ----
struct TKuvoSFError {
  int32_t code = 0;
  std::string message;
};

extern const TKuvoSFError KuvoSFErr_NoScenarioEnvFound;         // -2
extern const TKuvoSFError KuvoSFErr_SeriousImportError;         // -3
extern const TKuvoSFError KuvoSFErr_AssessmentMethodUnknown;    // -4, a format with one text
extern const TKuvoSFError KuvoSFErr_InvalidModelStructure;      // -5
extern const TKuvoSFError KuvoSFErr_NoZRMVersionFound;          // -6
extern const TKuvoSFError KuvoSFErr_ZRMFileNotFound;            // -7
extern const TKuvoSFError KuvoSFErr_KuvoSFengineNotInitialized;  // -8
extern const TKuvoSFError KuvoSFErr_NoScenarioFound;            // -10

// ---- Description of the library (members, parameters, values) ----
enum class TKuvoParamDirection { In, Out, InOut };

struct TKuvoParamInfo {
  const char* Name;
  TKuvoParamDirection Direction;
  const char* Type;  // "text", "int32", "uint8", "IKuvoSFEventHandler2017"
};

struct TKuvoMethodInfo {
  int Slot;
  int MemberId;
  const char* Name;
  std::vector<TKuvoParamInfo> Params;
};

// The calculation interface's methods in slot order.
const std::vector<TKuvoMethodInfo>& CalculationMethods();
// The sink's one method.
const TKuvoMethodInfo& EventHandlerMethod();

}  // namespace kuvo
