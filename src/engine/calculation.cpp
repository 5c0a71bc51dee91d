#include "engine/calculation.h"

#include "engine/engine_settings.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "platform/xml/xml.h"

namespace kuvo {

namespace {

constexpr const char* kExceptionOccurred = "Exception occurred: ";
constexpr const char* kFileDoesNotExist = "File \"%s\" does not exist.";

std::string HResultText(HRESULT hr) {
  static const char* digits = "0123456789ABCDEF";
  std::string text = "0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += digits[(static_cast<uint32_t>(hr) >> shift) & 0xF];
  return text;
}

}  // namespace

std::string EngineXmlText(const xml::Document& document) {
  xml::SaveOptions options;
  options.declaration = false;
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + document.ToText(options);
}

TKuvoSFCalculation::TKuvoSFCalculation() : TKuvoSFCalculation(CreateEngineModelSession()) {}

TKuvoSFCalculation::TKuvoSFCalculation(std::unique_ptr<IEngineModelSession> session)
    : session_(std::move(session)) {}

TKuvoSFCalculation::~TKuvoSFCalculation() = default;

// ---- error convention ----

int32_t TKuvoSFCalculation::ClearError() {
  fLastException = TKuvoSFError{};
  return 0;
}

int32_t TKuvoSFCalculation::SetPredefinedError(const TKuvoSFError& error) {
  fLastException = error;
  return error.code;
}

int32_t TKuvoSFCalculation::SetErrorText(const std::string& text, int32_t code) {
  const int32_t structure = KuvoSF_Err_InvalidModelStructure;
  if (code == structure && fLastException.code == structure) {
    fLastException.message += "\r\n" + text;
  } else if (code == structure) {
    fLastException.message = KuvoSFErr_InvalidModelStructure.message + "\r\n" + text;
    fLastException.code = structure;
  } else {
    fLastException.message = text;
    fLastException.code = code;
  }
  return fLastException.code;
}

int32_t TKuvoSFCalculation::SetErrorFromException(const std::exception& e, int32_t code) {
  fLastException.message = std::string(kExceptionOccurred) + e.what();
  fLastException.code = code;
  return code;
}

int32_t TKuvoSFCalculation::Guarded(const std::function<int32_t()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return SetErrorFromException(e, KuvoSF_Err_UnspecifiedSeriousError);
  } catch (...) {
    fLastException = TKuvoSFError{KuvoSF_Err_UnspecifiedSeriousError, std::string(kExceptionOccurred) + "unknown"};
    return fLastException.code;
  }
}

int32_t TKuvoSFCalculation::CheckInitialised() {
  if (!KuvoSFengineInitialized()) return SetPredefinedError(KuvoSFErr_KuvoSFengineNotInitialized);
  return 0;
}

void TKuvoSFCalculation::addZrmDescriptionNode(xml::Element parent) const {
  xml::Element description = parent.AppendChild("ZRMDescription");
  description.SetAttribute("GUID", kZRMDescriptionGuid);
  xml::Element version = description.AppendChild("Version");
  if (!FZRMVersion.empty()) version.AppendText(FZRMVersion);
  xml::Element date = description.AppendChild("ReleaseDate");
  if (!FZRMReleaseDate.empty()) date.AppendText(FZRMReleaseDate);
}

// ---- loading ----

int32_t TKuvoSFCalculation::initKuvoSFEngine(const std::string& ZRMFile) {
  int32_t status = Guarded([&]() -> int32_t {
    if (ZRMFile.empty() || !FileExistsLong(ZRMFile)) return SetPredefinedError(KuvoSFErr_ZRMFileNotFound);
    FZRMFile = ZRMFile;
    LoadModel();
    return 0;
  });
  // A load that failed reports through the last error only.
  return status == KuvoSF_Err_ZRMFileNotFound ? status : 0;
}

void TKuvoSFCalculation::LoadModel() {
  fHasResult = true;
  ClearError();
  fHasScenarioEnvironment = false;
  FZRMVersion.clear();
  FZRMReleaseDate.clear();
  try {
    if (!FileExistsLong(FZRMFile)) {
      SetErrorText(ReplaceAllText(kFileDoesNotExist, "%s", FZRMFile), KuvoSF_Err_FileUnknown);
      return;
    }
    TEngineModelLoad outcome = session_->LoadModel(FZRMFile, GetEngineModelPassword());
    fHasScenarioEnvironment = outcome.HasScenarioEnvironment;
    if (outcome.HasScenarioEnvironment) {
      if (outcome.HasCurrentScenario)
        ReadZRMVersion();
      else
        SetPredefinedError(KuvoSFErr_NoScenarioFound);
    }
  } catch (const std::exception& e) {
    SetErrorFromException(e, KuvoSF_Err_FileUnknown);
  }
}

void TKuvoSFCalculation::ReadZRMVersion() {
  FZRMVersion.clear();
  FZRMReleaseDate.clear();
  if (session_->GetVersion(FZRMVersion, FZRMReleaseDate) == KuvoSF_Err_NoZRMVersionFound) {
    FZRMVersion.clear();
    FZRMReleaseDate = kNoZRMReleaseDate;
  }
}

int32_t TKuvoSFCalculation::getZRMVersion(std::string& ZRMVersion, std::string& ZRMReleaseDate) {
  ZRMVersion.clear();
  ZRMReleaseDate.clear();
  return Guarded([&]() -> int32_t {
    if (int32_t s = CheckInitialised()) return s;
    if (FZRMVersion.empty()) return KuvoSF_Err_NoZRMVersionFound;
    ZRMVersion = FZRMVersion;
    ZRMReleaseDate = FZRMReleaseDate;
    return 0;
  });
}

int32_t TKuvoSFCalculation::getLastError(std::string& errorText) {
  errorText.clear();
  try {
    errorText = fLastException.message;
    return fLastException.code;
  } catch (const std::exception& e) {
    errorText = std::string("Exception while getting last error: ") + e.what();
    return KuvoSF_Err_UnspecifiedSeriousError;
  }
}

int32_t TKuvoSFCalculation::setEventHandler(std::shared_ptr<IKuvoSFEventHandler2017> eventHandler) {
  return Guarded([&]() -> int32_t {
    if (int32_t s = CheckInitialised()) return s;
    fEventHandler = std::move(eventHandler);
    return 0;
  });
}

void TKuvoSFCalculation::OnEnvironmentProgress(int32_t permil, bool& cancel) {
  if (!fEventHandler || permil < fNextProgressPosEvent) return;
  uint8_t abort = 0;
  HRESULT hr = fEventHandler->OnProgressStep(permil, abort, fNextProgressPosEvent);
  if (hr < 0) throw EEventHandlerFailed("The event handler failed with " + HResultText(hr));
  if (abort != 0) cancel = true;
}

// ---- the parameter cycle ----

int32_t TKuvoSFCalculation::getParameterSection(std::string& parameterXML) {
  parameterXML.clear();
  return Guarded([&]() -> int32_t {
    if (int32_t s = CheckInitialised()) return s;
    fHasResult = false;
    if (fLastException.code == KuvoSF_Err_FileUnknown) return KuvoSF_Err_FileUnknown;
    if (!fHasScenarioEnvironment) return SetPredefinedError(KuvoSFErr_NoScenarioEnvFound);
    ClearError();
    SetParameterSectionEncoding("UTF-8");
    session_->ResetWorkState();
    xml::Document document;
    try {
      session_->ExportParameterSection(document);
    } catch (const std::exception& e) {
      // The client gets the fixed text; the cause goes to the message log.
      AppendToMessageLog(std::string(kParameterSectionFailed) + ": " + e.what());
      return SetErrorText(kParameterSectionFailed, KuvoSF_Err_FileUnknown);
    }
    if (!document.Root()) document.CreateRoot("KuvoInputSection").SetAttribute("FormatVersion", "3");
    addZrmDescriptionNode(document.Root());
    parameterXML = EngineXmlText(document);
    return 0;
  });
}

int32_t TKuvoSFCalculation::setParameterValues(const std::string& parameterXML) {
  return Guarded([&]() -> int32_t {
    if (int32_t s = CheckInitialised()) return s;
    fHasResult = false;
    if (fLastException.code == KuvoSF_Err_FileUnknown) return KuvoSF_Err_FileUnknown;
    if (!fHasScenarioEnvironment) return SetPredefinedError(KuvoSFErr_NoScenarioEnvFound);
    fNextProgressPosEvent = 0;
    ClearError();
    SetParameterSectionEncoding("UTF-8");
    session_->ResetWorkState();
    std::string log;
    int32_t imported;
    try {
      imported = session_->ImportParameterValues(parameterXML, log);
    } catch (const std::exception& e) {
      return SetErrorFromException(e, KuvoSF_Err_SeriousImportError);
    }
    if (imported != 0) return SetErrorText(log, KuvoSF_Err_SeriousImportError);
    bool applied = session_->ApplyParameterValues(
        [this](int32_t permil, bool& cancel) { OnEnvironmentProgress(permil, cancel); });
    if (!applied) return SetPredefinedError(KuvoSFErr_InvalidModelStructure);
    fHasResult = true;
    return 0;
  });
}

}  // namespace kuvo
