#include "engine/client/calculation_proxy.h"

#include "foundation/system_info.h"

namespace kuvo {

namespace {

using com::ERpcError;
using com::ParamInt32;

TJsonValue Params() { return TJsonValue::NewObject(); }

void PutText(TJsonValue& params, const char* name, const std::string& value) {
  params.Put(name, TJsonValue::NewString(value));
}

std::string OutText(const TJsonValue& result, const char* name) {
  TJsonValue v = result.Get(name);
  return v && v.IsString() ? v.AsString() : std::string();
}

int32_t Status(const TJsonValue& result) { return ParamInt32(result, "status"); }

}  // namespace

com::TComRegistry KuvoComRegistry() {
  std::string user = GetSpecialFolder(sfAppData);
  std::string machine = GetSpecialFolder(sfCommonAppData);
  return com::TComRegistry(user.empty() ? std::string() : user + "/kuvo/com",
                           machine.empty() ? std::string() : machine + "/kuvo/com");
}

TKuvoSFCalculationProxy::TKuvoSFCalculationProxy(std::unique_ptr<com::TComConnection> connection)
    : connection_(std::move(connection)) {
  connection_->SetRequestHandler([this](const std::string& method, const TJsonValue& params) -> TJsonValue {
    if (method != "OnProgressStep") throw ERpcError(com::kMethodNotFound, "Method not found: " + method);
    if (!sink_) throw ERpcError(com::kInternalError, "No event handler is set");
    const int32_t permil = ParamInt32(params, "permil");
    int32_t next = ParamInt32(params, "nextEventPermil");
    uint8_t abort = 0;
    HRESULT hr = sink_->OnProgressStep(permil, abort, next);
    TJsonValue result = TJsonValue::NewObject();
    result.Put("hresult", TJsonValue::NewInteger(hr));
    result.Put("doAbort", TJsonValue::NewInteger(abort));
    result.Put("nextEventPermil", TJsonValue::NewInteger(next));
    return result;
  });
}

TKuvoSFCalculationProxy::~TKuvoSFCalculationProxy() = default;

int32_t TKuvoSFCalculationProxy::getParameterSection(std::string& parameterXML) {
  parameterXML.clear();
  TJsonValue r = connection_->Call("getParameterSection", Params());
  parameterXML = OutText(r, "parameterXML");
  return Status(r);
}

int32_t TKuvoSFCalculationProxy::setParameterValues(const std::string& parameterXML) {
  TJsonValue p = Params();
  PutText(p, "parameterXML", parameterXML);
  return Status(connection_->Call("setParameterValues", p));
}

int32_t TKuvoSFCalculationProxy::getResults(const std::string& assessmentMethod, const std::string& indicators,
                                            int32_t phases, int32_t levelOfDetail, std::string& resultsXML) {
  resultsXML.clear();
  TJsonValue p = Params();
  PutText(p, "assessmentMethod", assessmentMethod);
  PutText(p, "indicators", indicators);
  p.Put("phases", TJsonValue::NewInteger(phases));
  p.Put("levelOfDetail", TJsonValue::NewInteger(levelOfDetail));
  TJsonValue r = connection_->Call("getResults", p);
  resultsXML = OutText(r, "resultsXML");
  return Status(r);
}

int32_t TKuvoSFCalculationProxy::getAssessmentMethods(std::string& assessmentMethods) {
  assessmentMethods.clear();
  TJsonValue r = connection_->Call("getAssessmentMethods", Params());
  assessmentMethods = OutText(r, "assessmentMethods");
  return Status(r);
}

int32_t TKuvoSFCalculationProxy::getIndicators(const std::string& assessmentMethod, std::string& indicators) {
  indicators.clear();
  TJsonValue p = Params();
  PutText(p, "assessmentMethod", assessmentMethod);
  TJsonValue r = connection_->Call("getIndicators", p);
  indicators = OutText(r, "indicators");
  return Status(r);
}

int32_t TKuvoSFCalculationProxy::getLastError(std::string& errorText) {
  errorText.clear();
  TJsonValue r = connection_->Call("getLastError", Params());
  errorText = OutText(r, "errorText");
  return Status(r);
}

int32_t TKuvoSFCalculationProxy::setEventHandler(std::shared_ptr<IKuvoSFEventHandler2017> eventHandler) {
  TJsonValue p = Params();
  if (eventHandler) {
    TJsonValue ref = TJsonValue::NewObject();
    ref.Put("interface", TJsonValue::NewString(IID_IKuvoSFEventHandler2017));
    p.Put("eventHandler", ref);
  } else {
    p.Put("eventHandler", TJsonValue::NewNull());
  }
  int32_t status = Status(connection_->Call("setEventHandler", p));
  // The sink is kept only when the engine took it.
  if (status == KuvoSF_OK) sink_ = std::move(eventHandler);
  return status;
}

int32_t TKuvoSFCalculationProxy::getZRMVersion(std::string& ZRMVersion, std::string& ZRMReleaseDate) {
  ZRMVersion.clear();
  ZRMReleaseDate.clear();
  TJsonValue r = connection_->Call("getZRMVersion", Params());
  ZRMVersion = OutText(r, "ZRMVersion");
  ZRMReleaseDate = OutText(r, "ZRMReleaseDate");
  return Status(r);
}

int32_t TKuvoSFCalculationProxy::initKuvoSFEngine(const std::string& ZRMFile) {
  TJsonValue p = Params();
  PutText(p, "ZRMFile", ZRMFile);
  return Status(connection_->Call("initKuvoSFEngine", p));
}

std::unique_ptr<TKuvoSFCalculationProxy> CreateKuvoSFCalculation2017(const com::TComRegistry& registry,
                                                                     const com::TComTimeouts& timeouts) {
  return std::make_unique<TKuvoSFCalculationProxy>(
      com::CreateComInstance(registry, CLASS_KuvoSFCalculation2017, {}, timeouts));
}

std::unique_ptr<TKuvoSFCalculationProxy> CreateKuvoSFCalculation2017(const com::TComTimeouts& timeouts) {
  return CreateKuvoSFCalculation2017(KuvoComRegistry(), timeouts);
}

int32_t InitKuvoSFEngineChecked(IKuvoSFCalculation2017& calculation, const std::string& ZRMFile,
                                std::string& errorText) {
  errorText.clear();
  int32_t status = calculation.initKuvoSFEngine(ZRMFile);
  int32_t last = calculation.getLastError(errorText);
  if (status != KuvoSF_OK) return status;
  if (last != KuvoSF_OK) return last;
  errorText.clear();
  return KuvoSF_OK;
}

}  // namespace kuvo
