// A whole model file through the engine, as a client drives it: the input is
// written to a file and loaded by a calculation object with the real model
// road (initialise), then the parameter section is read and set, and the
// results of every indicator of the first assessment methods are asked for
// in all phases at the deepest level of detail.
//
// The values set are the text after a line "#kuvo-fuzz-values" in the input
// (the model is what stands before it); without that line the section the
// engine handed out is set back unchanged.
//
// Properties: every call answers 0 or one of the engine's statuses (the
// guard of each call turns any exception into one), never a crash, a hang
// or undefined behaviour; every document answered with status 0 is empty or
// well-formed XML.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/calculation.h"
#include "engine/client/type_library.h"
#include "engine/model_session.h"
#include "foundation/strings.h"
#include "fuzz_common.h"
#include "platform/xml/xml.h"

namespace {

using namespace kuvo;

constexpr std::string_view kValuesLine = "\n#kuvo-fuzz-values\n";
// Enough to reach every kind of result without letting a model of many
// methods make one input slow.
constexpr size_t kMaxMethods = 3;

void CheckStatus(const char* call, int32_t status) {
  switch (status) {
    case 0:
    case KuvoSF_Err_FileUnknown:
    case KuvoSF_Err_NoScenarioEnvFound:
    case KuvoSF_Err_SeriousImportError:
    case KuvoSF_Err_AssessmentMethodUnknown:
    case KuvoSF_Err_InvalidModelStructure:
    case KuvoSF_Err_NoZRMVersionFound:
    case KuvoSF_Err_ZRMFileNotFound:
    case KuvoSF_Err_KuvoSFengineNotInitialized:
    case KuvoSF_Err_ZRMFileTooNew:
    case KuvoSF_Err_NoScenarioFound:
    case KuvoSF_Err_UnspecifiedSeriousError:
      return;
    default:
      fuzz::PropertyFailed("a call answered an unexpected status", std::string(call) + ": " + std::to_string(status));
  }
}

void CheckDocument(const char* call, const std::string& text) {
  // Results stay empty while values that failed to import wait for better
  // ones.
  if (text.empty()) return;
  try {
    (void)xml::Document::Parse(text);
  } catch (const xml::Error& error) {
    fuzz::PropertyFailed("a document answered with status 0 is no XML", std::string(call) + ": " + error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  namespace fs = std::filesystem;
  const fs::path scratch = fuzz::PrepareFuzzEnvironment();
  static const bool registered = [] {
    RegisterEngineModelRoad();
    return true;
  }();
  (void)registered;

  const std::string input = fuzz::Bytes(data, size);
  const size_t split = input.find(kValuesLine);
  const std::string model = input.substr(0, split);
  const std::string path = (scratch / "fuzz.zrm").string();
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(model.data(), static_cast<std::streamsize>(model.size()));
  }

  TKuvoSFCalculation calc;
  std::string text;
  CheckStatus("initKuvoSFEngine", calc.initKuvoSFEngine(path));
  CheckStatus("getLastError", calc.getLastError(text));
  std::string version, date;
  CheckStatus("getZRMVersion", calc.getZRMVersion(version, date));

  std::string section;
  const int32_t section_status = calc.getParameterSection(section);
  CheckStatus("getParameterSection", section_status);
  if (section_status == 0) CheckDocument("getParameterSection", section);
  const std::string values = split == std::string::npos ? section : input.substr(split + kValuesLine.size());
  if (!values.empty()) CheckStatus("setParameterValues", calc.setParameterValues(values));

  std::string methods;
  const int32_t methods_status = calc.getAssessmentMethods(methods);
  CheckStatus("getAssessmentMethods", methods_status);
  if (methods_status != 0) return 0;
  size_t asked = 0;
  for (const std::string& method : SplitTextLines(methods)) {
    if (method.empty()) continue;
    if (++asked > kMaxMethods) break;
    std::string indicators;
    const int32_t indicators_status = calc.getIndicators(method, indicators);
    CheckStatus("getIndicators", indicators_status);
    if (indicators_status != 0) continue;
    std::string results;
    const int32_t results_status = calc.getResults(method, indicators, KuvoSFPhaseAll, 3, results);
    CheckStatus("getResults", results_status);
    if (results_status == 0) CheckDocument("getResults", results);
  }
  std::error_code ec;
  fs::remove(path, ec);
  return 0;
}
