// Results and method lists of TKuvoSFCalculation.
#include "engine/calculation.h"
#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "platform/xml/xml.h"

namespace kuvo {

namespace {

constexpr const char* kMaterialGroupPlanMissing = "Material group plan \"%s\" does not exist in plan \"%s\".";
constexpr const char* kMaterialPlanMissing = "Material plan \"%s\" does not exist in material group plan \"%s\".";

// Fills the "%s" places of a pattern in order.
std::string FormatText(std::string_view pattern, std::initializer_list<std::string_view> args) {
  std::string out;
  auto arg = args.begin();
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 's' && arg != args.end()) {
      out.append(*arg++);
      ++i;
    } else {
      out.push_back(pattern[i]);
    }
  }
  return out;
}

std::string JoinLines(const std::vector<std::string>& items) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += items[i];
  }
  return TrimWhite(text);
}

// Installs the phase's group filter for its lifetime; removal runs on every
// path, exceptions included.
class TPhaseFilterScope {
 public:
  TPhaseFilterScope(IEngineModelSession& session, int32_t phase) : session_(session) {
    if (phase == KuvoSFPhaseTotal) return;
    session_.SetPhaseFilter(KuvoSFPhaseName(phase));
    installed_ = true;
  }
  ~TPhaseFilterScope() {
    if (installed_) session_.ClearPhaseFilter();
  }
  TPhaseFilterScope(const TPhaseFilterScope&) = delete;
  TPhaseFilterScope& operator=(const TPhaseFilterScope&) = delete;

 private:
  IEngineModelSession& session_;
  bool installed_ = false;
};

}  // namespace

const char* KuvoSFPhaseName(int32_t phase) {
  switch (phase) {
    case KuvoSFPhaseMaterial:
      return "Material";
    case KuvoSFPhaseManufacturing:
      return "Manufacturing";
    case KuvoSFPhaseTransport:
      return "Transport";
    case KuvoSFPhaseUse:
      return "Use";
    case KuvoSFPhaseDisposal:
      return "Disposal";
    default:
      return "";
  }
}

int32_t TKuvoSFCalculation::getAssessmentMethods(std::string& assessmentMethods) {
  assessmentMethods.clear();
  return Guarded([&]() -> int32_t {
    if (int32_t s = CheckInitialised()) return s;
    if (fLastException.code == KuvoSF_Err_FileUnknown) return KuvoSF_Err_FileUnknown;
    ClearError();
    assessmentMethods = JoinLines(session_->AssessmentMethodNames());
    return 0;
  });
}

int32_t TKuvoSFCalculation::getIndicators(const std::string& assessmentMethod, std::string& indicators) {
  indicators.clear();
  return Guarded([&]() -> int32_t {
    if (int32_t s = CheckInitialised()) return s;
    if (fLastException.code == KuvoSF_Err_FileUnknown) return KuvoSF_Err_FileUnknown;
    ClearError();
    const std::string name = TrimWhite(assessmentMethod);
    TEngineAssessmentMethod method = session_->FindAssessmentMethod(name);
    if (!method.Handle)
      return SetErrorText(FormatText(KuvoSFErr_AssessmentMethodUnknown.message, {name}),
                          KuvoSF_Err_AssessmentMethodUnknown);
    std::vector<std::string> names;
    for (const auto& indicator : session_->Indicators(method)) names.push_back(indicator.Name);
    indicators = JoinLines(names);
    return 0;
  });
}

int32_t TKuvoSFCalculation::getResults(const std::string& assessmentMethod, const std::string& indicators,
                                       int32_t phases, int32_t levelOfDetail, std::string& resultsXML) {
  resultsXML.clear();
  return Guarded([&]() -> int32_t {
    if (int32_t s = CheckInitialised()) return s;
    if (fLastException.code == KuvoSF_Err_FileUnknown) return KuvoSF_Err_FileUnknown;
    if (!fHasResult) return 0;
    ClearError();
    xml::Document document;
    xml::Element root = document.CreateRoot("KuvoSFResults");
    root.SetAttribute("formatVersion", "1.0.0");
    TEngineAssessmentMethod method = session_->FindAssessmentMethod(assessmentMethod);
    if (!method.Handle)
      return SetErrorText(FormatText(KuvoSFErr_AssessmentMethodUnknown.message, {assessmentMethod}),
                          KuvoSF_Err_AssessmentMethodUnknown);
    xml::Element method_element = root.AppendChild("assessmentMethod");
    method_element.SetAttribute("name", method.Name);
    method_element.SetAttribute("GUID", method.Guid);
    const std::vector<TEngineIndicator> weights = session_->Indicators(method);
    for (const std::string& line : SplitTextLines(indicators)) {
      const std::string wanted = TrimWhite(line);
      // Among equal names the last weight counts.
      for (size_t i = weights.size(); i-- > 0;) {
        if (SameText(weights[i].Name, wanted)) {
          AddIndicatorResults(method_element, weights[i], phases, levelOfDetail);
          break;
        }
      }
    }
    if (fLastException.code == 0) addZrmDescriptionNode(root);
    resultsXML = EngineXmlText(document);
    return fLastException.code;
  });
}

void TKuvoSFCalculation::AddIndicatorResults(xml::Element method_element, const TEngineIndicator& indicator,
                                             int32_t phases, int32_t levelOfDetail) {
  xml::Element indicator_element = method_element.AppendChild("indicator");
  indicator_element.SetAttribute("name", indicator.Name);
  indicator_element.SetAttribute("GUID", indicator.Guid);
  indicator_element.SetAttribute("accuracyIntervall", IntToText(indicator.Variation));
  for (int32_t phase : {KuvoSFPhaseTotal, KuvoSFPhaseMaterial, KuvoSFPhaseManufacturing, KuvoSFPhaseTransport,
                        KuvoSFPhaseUse, KuvoSFPhaseDisposal}) {
    if ((phases & phase) == 0) continue;
    xml::Element result = indicator_element.AppendChild("result");
    if (phase != KuvoSFPhaseTotal) result.SetAttribute("phase", KuvoSFPhaseName(phase));
    double value;
    {
      TPhaseFilterScope filter(*session_, phase);
      if (phase == KuvoSFPhaseMaterial || phase == KuvoSFPhaseDisposal)
        value = AddMaterialGroupResults(result, indicator, phase, levelOfDetail);
      else
        value = session_->PlanTotal(indicator);
    }
    result.SetAttribute("value", FloatToText(value));
  }
}

double TKuvoSFCalculation::AddMaterialGroupResults(xml::Element result_element, const TEngineIndicator& indicator,
                                                   int32_t phase, int32_t levelOfDetail) {
  double total = 0.0;
  for (const TEngineMaterialGroupResult& group : session_->MaterialGroupResults(indicator, phase)) {
    if (!group.PlanFound) {
      SetErrorText(FormatText(kMaterialGroupPlanMissing, {group.Name, group.ParentPlanName}),
                   KuvoSF_Err_InvalidModelStructure);
      continue;
    }
    xml::Element group_element;
    auto ensure_group_element = [&] {
      if (group_element) return;
      group_element = result_element.AppendChild("matGroup");
      group_element.SetAttribute("name", group.Name);
    };
    double value = 0.0;
    if (phase == KuvoSFPhaseDisposal) {
      value = group.Value;
      if (levelOfDetail >= 1) ensure_group_element();
    } else {
      for (const TEngineMaterialResult& material : group.Materials) {
        double material_value = material.Value;
        if (!material.PlanFound) {
          SetErrorText(FormatText(kMaterialPlanMissing, {material.Name, material.GroupPlanName}),
                       KuvoSF_Err_InvalidModelStructure);
          material_value = 0.0;
        }
        if (levelOfDetail >= 2) {
          ensure_group_element();
          xml::Element mat = group_element.AppendChild("mat");
          mat.SetAttribute("name", material.Name);
          mat.SetAttribute("value", FormatPrecision(material_value, "%g"));
        }
        value += material_value;
      }
    }
    if (group_element) group_element.SetAttribute("value", FormatPrecision(value, "%g"));
    total += value;
  }
  return total;
}

}  // namespace kuvo
