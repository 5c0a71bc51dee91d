#include "engine/client/type_library.h"

namespace kuvo {

const TKuvoSFError KuvoSFErr_NoScenarioEnvFound{-2, "ZRM ERROR: No scenario environment found."};
const TKuvoSFError KuvoSFErr_SeriousImportError{-3, "Error occurred while importing parameter section."};
const TKuvoSFError KuvoSFErr_AssessmentMethodUnknown{-4, "Assessment method \"%s\" does not exist."};
const TKuvoSFError KuvoSFErr_InvalidModelStructure{-5, "Invalid model structure"};
const TKuvoSFError KuvoSFErr_NoZRMVersionFound{-6, "No ZRM Version found."};
const TKuvoSFError KuvoSFErr_ZRMFileNotFound{-7, "ZRM File not found."};
const TKuvoSFError KuvoSFErr_KuvoSFengineNotInitialized{-8, "KuvoSFengine not initialized!"};
const TKuvoSFError KuvoSFErr_NoScenarioFound{-10, "ZRM ERROR: No scenario found."};

const std::vector<TKuvoMethodInfo>& CalculationMethods() {
  using D = TKuvoParamDirection;
  static const std::vector<TKuvoMethodInfo> methods{
      {3, 0x65, "getParameterSection", {{"parameterXML", D::Out, "text"}}},
      {4, 0x66, "setParameterValues", {{"parameterXML", D::In, "text"}}},
      {5,
       0x67,
       "getResults",
       {{"assessmentMethod", D::In, "text"},
        {"indicators", D::In, "text"},
        {"phases", D::In, "int32"},
        {"levelOfDetail", D::In, "int32"},
        {"resultsXML", D::Out, "text"}}},
      {6, 0x68, "getAssessmentMethods", {{"assessmentMethods", D::Out, "text"}}},
      {7, 0x69, "getIndicators", {{"assessmentMethod", D::In, "text"}, {"indicators", D::Out, "text"}}},
      {8, 0x6A, "getLastError", {{"errorText", D::Out, "text"}}},
      {9, 0x6B, "setEventHandler", {{"eventHandler", D::In, "IKuvoSFEventHandler2017"}}},
      {10, 0x6C, "getZRMVersion", {{"ZRMVersion", D::Out, "text"}, {"ZRMReleaseDate", D::Out, "text"}}},
      {11, 0x6D, "initKuvoSFEngine", {{"ZRMFile", D::In, "text"}}},
  };
  return methods;
}

const TKuvoMethodInfo& EventHandlerMethod() {
  using D = TKuvoParamDirection;
  static const TKuvoMethodInfo method{
      7, 0xC9, "OnProgressStep",
      {{"permil", D::In, "int32"}, {"doAbort", D::Out, "uint8"}, {"nextEventPermil", D::InOut, "int32"}}};
  return method;
}

}  // namespace kuvo
