#include "engine/calculation_server.h"

#include "platform/com/framing.h"
#include "platform/com/json_rpc.h"

namespace kuvo {

namespace {

using com::ERpcError;
using com::ParamInt32;
using com::ParamText;

// The client's sink, called through the channel. An error answer of the
// client is a failing call (E_FAIL); a client that has gone raises.
class TRemoteEventHandler : public IKuvoSFEventHandler2017 {
 public:
  explicit TRemoteEventHandler(com::IComClientSite& site) : site_(site) {}

  HRESULT OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t& nextEventPermil) override {
    TJsonValue params = TJsonValue::NewObject();
    params.Put("permil", TJsonValue::NewInteger(permil));
    params.Put("nextEventPermil", TJsonValue::NewInteger(nextEventPermil));
    TJsonValue result;
    try {
      result = site_.CallClient(EventHandlerMethod().Name, params);
    } catch (const ERpcError&) {
      return E_FAIL;
    }
    if (!result.IsObject()) return E_FAIL;
    try {
      HRESULT hr = com::HasParam(result, "hresult") ? ParamInt32(result, "hresult") : S_OK;
      int32_t abort = com::HasParam(result, "doAbort") ? ParamInt32(result, "doAbort") : 0;
      if (com::HasParam(result, "nextEventPermil")) nextEventPermil = ParamInt32(result, "nextEventPermil");
      doAbort = static_cast<uint8_t>(abort != 0 ? 1 : 0);
      return hr;
    } catch (const ERpcError&) {
      return E_FAIL;
    }
  }

 private:
  com::IComClientSite& site_;
};

TJsonValue Result(int32_t status) {
  TJsonValue r = TJsonValue::NewObject();
  r.Put("status", TJsonValue::NewInteger(status));
  return r;
}

void PutText(TJsonValue& result, const char* name, const std::string& text) {
  result.Put(name, TJsonValue::NewString(text));
}

const char* DirectionText(TKuvoParamDirection d) {
  switch (d) {
    case TKuvoParamDirection::In:
      return "in";
    case TKuvoParamDirection::Out:
      return "out";
    case TKuvoParamDirection::InOut:
      return "inout";
  }
  return "in";
}

TJsonValue MethodDescription(const TKuvoMethodInfo& info) {
  TJsonValue m = TJsonValue::NewObject();
  m.Put("name", TJsonValue::NewString(info.Name));
  m.Put("slot", TJsonValue::NewInteger(info.Slot));
  m.Put("memberId", TJsonValue::NewInteger(info.MemberId));
  TJsonValue params = TJsonValue::NewArray();
  for (const auto& p : info.Params) {
    TJsonValue v = TJsonValue::NewObject();
    v.Put("name", TJsonValue::NewString(p.Name));
    v.Put("direction", TJsonValue::NewString(DirectionText(p.Direction)));
    v.Put("type", TJsonValue::NewString(p.Type));
    params.Append(v);
  }
  m.Put("params", params);
  return m;
}

TJsonValue EnumDescription(const char* name, const char* guid,
                           std::initializer_list<std::pair<const char*, int32_t>> members) {
  TJsonValue e = TJsonValue::NewObject();
  e.Put("name", TJsonValue::NewString(name));
  e.Put("guid", TJsonValue::NewString(guid));
  TJsonValue list = TJsonValue::NewObject();
  for (const auto& [member, value] : members) list.Put(member, TJsonValue::NewInteger(value));
  e.Put("members", list);
  return e;
}

}  // namespace

TKuvoSFCalculationStub::TKuvoSFCalculationStub(com::IComClientSite& site,
                                               std::unique_ptr<TKuvoSFCalculation> calculation)
    : site_(site), calculation_(std::move(calculation)) {}

TJsonValue TKuvoSFCalculationStub::Invoke(const std::string& method, const TJsonValue& params) {
  TKuvoSFCalculation& c = *calculation_;
  if (method == "getParameterSection") {
    std::string xml;
    TJsonValue r = Result(c.getParameterSection(xml));
    PutText(r, "parameterXML", xml);
    return r;
  }
  if (method == "setParameterValues") return Result(c.setParameterValues(ParamText(params, "parameterXML")));
  if (method == "getResults") {
    const std::string assessment = ParamText(params, "assessmentMethod");
    const std::string indicators = ParamText(params, "indicators");
    const int32_t phases = ParamInt32(params, "phases");
    const int32_t level = ParamInt32(params, "levelOfDetail");
    std::string xml;
    TJsonValue r = Result(c.getResults(assessment, indicators, phases, level, xml));
    PutText(r, "resultsXML", xml);
    return r;
  }
  if (method == "getAssessmentMethods") {
    std::string text;
    TJsonValue r = Result(c.getAssessmentMethods(text));
    PutText(r, "assessmentMethods", text);
    return r;
  }
  if (method == "getIndicators") {
    const std::string assessment = ParamText(params, "assessmentMethod");
    std::string text;
    TJsonValue r = Result(c.getIndicators(assessment, text));
    PutText(r, "indicators", text);
    return r;
  }
  if (method == "getLastError") {
    std::string text;
    TJsonValue r = Result(c.getLastError(text));
    PutText(r, "errorText", text);
    return r;
  }
  if (method == "setEventHandler") {
    TJsonValue sink = params ? params.Get("eventHandler") : TJsonValue();
    if (!sink) throw ERpcError(com::kInvalidParams, "Parameter \"eventHandler\" is missing");
    std::shared_ptr<IKuvoSFEventHandler2017> handler;
    if (sink.IsObject() || (sink.Kind() == TJsonKind::Boolean && sink.AsBoolean()))
      handler = std::make_shared<TRemoteEventHandler>(site_);
    else if (!sink.IsNull() && !(sink.Kind() == TJsonKind::Boolean))
      throw ERpcError(com::kInvalidParams, "Parameter \"eventHandler\" must be an object reference or null");
    return Result(c.setEventHandler(std::move(handler)));
  }
  if (method == "getZRMVersion") {
    std::string version, date;
    TJsonValue r = Result(c.getZRMVersion(version, date));
    PutText(r, "ZRMVersion", version);
    PutText(r, "ZRMReleaseDate", date);
    return r;
  }
  if (method == "initKuvoSFEngine") return Result(c.initKuvoSFEngine(ParamText(params, "ZRMFile")));
  throw ERpcError(com::kMethodNotFound, "Method not found: " + method);
}

void RegisterKuvoSFengineClasses() {
  com::TComClassEntry entry;
  entry.ClassId = CLASS_KuvoSFCalculation2017;
  entry.Name = KuvoSFCalculation2017Name;
  entry.ThreadingModel = "Apartment";
  entry.SingleInstance = true;
  entry.TypeLibrary = LIBID_KuvoSFengine2017;
  entry.Version = "1.0";
  entry.Create = [](com::IComClientSite& site) -> std::unique_ptr<com::IComObject> {
    return std::make_unique<TKuvoSFCalculationStub>(site, std::make_unique<TKuvoSFCalculation>());
  };
  com::RegisterComClass(std::move(entry));
}

TJsonValue KuvoSFengineTypeLibraryDescription() {
  TJsonValue lib = TJsonValue::NewObject();
  lib.Put("name", TJsonValue::NewString("KuvoSFengine2017"));
  lib.Put("libraryId", TJsonValue::NewString(LIBID_KuvoSFengine2017));
  lib.Put("version", TJsonValue::NewString("1.0"));
  lib.Put("locale", TJsonValue::NewInteger(KuvoSFengine2017Locale));
  lib.Put("helpString", TJsonValue::NewString(KuvoSFengine2017HelpString));

  TJsonValue calc = TJsonValue::NewObject();
  calc.Put("name", TJsonValue::NewString("IKuvoSFCalculation2017"));
  calc.Put("iid", TJsonValue::NewString(IID_IKuvoSFCalculation2017));
  calc.Put("helpString", TJsonValue::NewString(IKuvoSFCalculation2017HelpString));
  calc.Put("returns", TJsonValue::NewString("int32 status"));
  TJsonValue calc_methods = TJsonValue::NewArray();
  for (const auto& m : CalculationMethods()) calc_methods.Append(MethodDescription(m));
  calc.Put("methods", calc_methods);

  TJsonValue sink = TJsonValue::NewObject();
  sink.Put("name", TJsonValue::NewString("IKuvoSFEventHandler2017"));
  sink.Put("iid", TJsonValue::NewString(IID_IKuvoSFEventHandler2017));
  sink.Put("returns", TJsonValue::NewString("HRESULT"));
  TJsonValue sink_methods = TJsonValue::NewArray();
  sink_methods.Append(MethodDescription(EventHandlerMethod()));
  sink.Put("methods", sink_methods);

  TJsonValue interfaces = TJsonValue::NewArray();
  interfaces.Append(calc);
  interfaces.Append(sink);
  lib.Put("interfaces", interfaces);

  TJsonValue cls = TJsonValue::NewObject();
  cls.Put("name", TJsonValue::NewString(KuvoSFCalculation2017Name));
  cls.Put("classId", TJsonValue::NewString(CLASS_KuvoSFCalculation2017));
  cls.Put("helpString", TJsonValue::NewString(KuvoSFCalculation2017Name));
  cls.Put("defaultInterface", TJsonValue::NewString("IKuvoSFCalculation2017"));
  TJsonValue classes = TJsonValue::NewArray();
  classes.Append(cls);
  lib.Put("classes", classes);

  TJsonValue enums = TJsonValue::NewArray();
  enums.Append(EnumDescription("KuvoSFPhases", GUID_KuvoSFPhases,
                               {{"KuvoSFPhaseTotal", KuvoSFPhaseTotal},
                                {"KuvoSFPhaseMaterial", KuvoSFPhaseMaterial},
                                {"KuvoSFPhaseManufacturing", KuvoSFPhaseManufacturing},
                                {"KuvoSFPhaseTransport", KuvoSFPhaseTransport},
                                {"KuvoSFPhaseUse", KuvoSFPhaseUse},
                                {"KuvoSFPhaseDisposal", KuvoSFPhaseDisposal},
                                {"KuvoSFPhaseAll", KuvoSFPhaseAll}}));
  enums.Append(EnumDescription("KuvoSFErrorCodes", GUID_KuvoSFErrorCodes,
                               {{"KuvoSF_OK", KuvoSF_OK},
                                {"KuvoSF_Err_FileUnknown", KuvoSF_Err_FileUnknown},
                                {"KuvoSF_Err_NoScenarioEnvFound", KuvoSF_Err_NoScenarioEnvFound},
                                {"KuvoSF_Err_SeriousImportError", KuvoSF_Err_SeriousImportError},
                                {"KuvoSF_Err_AssessmentMethodUnknown", KuvoSF_Err_AssessmentMethodUnknown},
                                {"KuvoSF_Err_InvalidModelStructure", KuvoSF_Err_InvalidModelStructure},
                                {"KuvoSF_Err_NoZRMVersionFound", KuvoSF_Err_NoZRMVersionFound},
                                {"KuvoSF_Err_ZRMFileNotFound", KuvoSF_Err_ZRMFileNotFound},
                                {"KuvoSF_Err_KuvoSFengineNotInitialized", KuvoSF_Err_KuvoSFengineNotInitialized},
                                {"KuvoSF_Err_ZRMFileTooNew", KuvoSF_Err_ZRMFileTooNew},
                                {"KuvoSF_Err_UnspecifiedSeriousError", KuvoSF_Err_UnspecifiedSeriousError},
                                {"KuvoSF_Wrn_ParameterGroupUnknown", KuvoSF_Wrn_ParameterGroupUnknown},
                                {"KuvoSF_Wrn_ParameterUnknown", KuvoSF_Wrn_ParameterUnknown},
                                {"KUVoSF_Wrn_ParameterValueOutOfRange", KUVoSF_Wrn_ParameterValueOutOfRange},
                                {"KuvoSF_Wrn_InvalidNumberFormat", KuvoSF_Wrn_InvalidNumberFormat},
                                {"KuvoSF_Wrn_ScenarioGroupUnknown", KuvoSF_Wrn_ScenarioGroupUnknown},
                                {"KuvoSF_Wrn_ScenarioUnknown", KuvoSF_Wrn_ScenarioUnknown}}));
  lib.Put("enumerations", enums);
  return lib;
}

void RegisterKuvoSFengineServer(const com::TComRegistry& registry, com::TComScope scope, const std::string& server) {
  com::TComClassRecord record;
  record.ClassId = CLASS_KuvoSFCalculation2017;
  record.Name = KuvoSFCalculation2017Name;
  record.Server = server;
  record.ThreadingModel = "Apartment";
  record.Instancing = "SingleInstance";
  record.TypeLibrary = LIBID_KuvoSFengine2017;
  record.Version = "1.0";
  registry.RegisterTypeLibrary(LIBID_KuvoSFengine2017, KuvoSFengineTypeLibraryDescription(), scope);
  registry.RegisterClass(record, scope);
}

void UnregisterKuvoSFengineServer(const com::TComRegistry& registry, com::TComScope scope) {
  registry.UnregisterClass(CLASS_KuvoSFCalculation2017, scope);
  registry.UnregisterTypeLibrary(LIBID_KuvoSFengine2017, scope);
}

}  // namespace kuvo
