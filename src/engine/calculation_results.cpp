// Results and method lists of TKuvoSFCalculation.
#include "engine/calculation.h"

#include <array>
#include <vector>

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

// The phases of a results document, in document order.
constexpr std::array<int32_t, 6> kPhases = {KuvoSFPhaseTotal,     KuvoSFPhaseMaterial, KuvoSFPhaseManufacturing,
                                            KuvoSFPhaseTransport, KuvoSFPhaseUse,      KuvoSFPhaseDisposal};

// Keeps the filter of the phase being computed installed and removes it on
// every path, exceptions included. Every change of the filter outdates the
// cached balances of all instances, so a change to the next phase's filter
// goes there directly, not through the unfiltered state.
class TPhaseFilterScope {
 public:
  explicit TPhaseFilterScope(IEngineModelSession& session) : session_(session) {}
  ~TPhaseFilterScope() {
    if (installed_) session_.ClearPhaseFilter();
  }
  TPhaseFilterScope(const TPhaseFilterScope&) = delete;
  TPhaseFilterScope& operator=(const TPhaseFilterScope&) = delete;

  void Switch(int32_t phase) {
    if (phase != KuvoSFPhaseTotal) {
      session_.SetPhaseFilter(KuvoSFPhaseName(phase));
      installed_ = true;
    } else if (installed_) {
      installed_ = false;
      session_.ClearPhaseFilter();
    }
  }

 private:
  IEngineModelSession& session_;
  bool installed_ = false;
};

}  // namespace

// One indicator's result in one phase: the value, or for the material and
// disposal phases the groups it is summed from.
struct TKuvoSFCalculation::TPhaseResult {
  double value = 0.0;
  std::vector<TEngineMaterialGroupResult> groups;
};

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
    std::vector<const TEngineIndicator*> wanted;
    for (const std::string& line : SplitTextLines(indicators)) {
      const std::string name = TrimWhite(line);
      // Among equal names the last weight counts.
      for (size_t i = weights.size(); i-- > 0;) {
        if (SameText(weights[i].Name, name)) {
          wanted.push_back(&weights[i]);
          break;
        }
      }
    }
    // Phase by phase, each phase's filter installed once for all indicators;
    // the document is written afterwards in its own order (indicator, then
    // phase), and so are the errors.
    std::vector<std::array<TPhaseResult, kPhases.size()>> computed(wanted.size());
    {
      TPhaseFilterScope filter(*session_);
      for (size_t p = 0; p < kPhases.size(); ++p) {
        const int32_t phase = kPhases[p];
        if ((phases & phase) == 0) continue;
        filter.Switch(phase);
        for (size_t i = 0; i < wanted.size(); ++i) {
          TPhaseResult& result = computed[i][p];
          if (phase == KuvoSFPhaseMaterial || phase == KuvoSFPhaseDisposal)
            result.groups = session_->MaterialGroupResults(*wanted[i], phase);
          else
            result.value = session_->PlanTotal(*wanted[i]);
        }
      }
    }
    for (size_t i = 0; i < wanted.size(); ++i)
      AddIndicatorResults(method_element, *wanted[i], computed[i], phases, levelOfDetail);
    if (fLastException.code == 0) addZrmDescriptionNode(root);
    resultsXML = EngineXmlText(document);
    return fLastException.code;
  });
}

void TKuvoSFCalculation::AddIndicatorResults(xml::Element method_element, const TEngineIndicator& indicator,
                                             const std::array<TPhaseResult, 6>& computed, int32_t phases,
                                             int32_t levelOfDetail) {
  xml::Element indicator_element = method_element.AppendChild("indicator");
  indicator_element.SetAttribute("name", indicator.Name);
  indicator_element.SetAttribute("GUID", indicator.Guid);
  indicator_element.SetAttribute("accuracyIntervall", IntToText(indicator.Variation));
  for (size_t p = 0; p < kPhases.size(); ++p) {
    const int32_t phase = kPhases[p];
    if ((phases & phase) == 0) continue;
    xml::Element result = indicator_element.AppendChild("result");
    if (phase != KuvoSFPhaseTotal) result.SetAttribute("phase", KuvoSFPhaseName(phase));
    double value = computed[p].value;
    if (phase == KuvoSFPhaseMaterial || phase == KuvoSFPhaseDisposal)
      value = AddMaterialGroupResults(result, computed[p].groups, phase, levelOfDetail);
    result.SetAttribute("value", FloatToText(value));
  }
}

double TKuvoSFCalculation::AddMaterialGroupResults(xml::Element result_element,
                                                   const std::vector<TEngineMaterialGroupResult>& groups,
                                                   int32_t phase, int32_t levelOfDetail) {
  double total = 0.0;
  for (const TEngineMaterialGroupResult& group : groups) {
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
