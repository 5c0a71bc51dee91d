#include "model/processes/process_base.h"

#include <exception>

#include "foundation/json_adapter.h"
#include "foundation/strings.h"
#include "model/core/path_macros.h"
#include "platform/json/json_value.h"
#include "storage/dataset_wrapper.h"

namespace kuvo {

const std::array<std::string_view, kProcessIntPropertyCount> kProcessIntKeys = {
    "year",           "lifeCycleWorkingEnvironmentYear", "processType",       "dynamicFlowType",
    "referenceType",  "copyright",                       "publicationStatus", "validUntil",
    "lifeCycleInventoryPrinciple", "coverage",           "licenseType",       "infrastructureProcess"};

const std::array<int32_t, kProcessIntPropertyCount> kProcessIntFieldIds = {466, 470, 486, 481, 491, 525,
                                                                           526, 493, 501, 513, 524, 528};

const std::array<std::string_view, kProcessStringPropertyCount> kProcessTextKeys = {
    "comment",
    "synonyms",
    "dataSource",
    "nation",
    "lifeCycleCostsComment",
    "lifeCycleWorkingEnvironmentComment",
    "graphicUri",
    "dynamicFlowComment",
    "accessRestrictions",
    "treatmentStandards",
    "mixTypes",
    "additions",
    "statisticalClass",
    "functionalUnit",
    "timeRepresentativity",
    "geographicalRestrictions",
    "technology",
    "applicability",
    "flowDiagramFilenames",
    "modelDescription",
    "lifeCycleInventoryPrincipleDeviation",
    "allocationPrinciple",
    "allocationPrincipleDeviation",
    "modellingConstant",
    "modellingConstantDeviation",
    "completenessPrinciple",
    "completenessPrincipleDeviation",
    "dataSelection",
    "dataSelectionDeviation",
    "dataTreatment",
    "dataTreatmentDeviation",
    "annualVolume",
    "dataSampling",
    "dataCollectionPeriod",
    "uncertaintyAdjustment",
    "useAdvice",
    "reviews",
    "compliance",
    "project",
    "intendedApplication",
    "registrationNumber"};

const std::array<int32_t, kProcessStringPropertyCount> kProcessTextFieldIds = {
    469, 476, 477, 475, 478, 472, 479, 482, 523, 487, 488, 489, 490, 492, 494, 495, 496, 498, 499, 500, 502,
    503, 504, 505, 506, 507, 508, 509, 510, 511, 512, 514, 515, 516, 517, 518, 519, 520, 521, 522, 527};

namespace {

// Lines of a text; CR LF, a lone CR and a lone LF all end a line; a final
// line break adds no empty line.
std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\r' || text[i] == '\n') {
      lines.emplace_back(text.substr(start, i - start));
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool IsIntIndex(int32_t index) { return index >= 0 && index < kProcessIntPropertyCount; }
bool IsTextIndex(int32_t index) { return index >= 0 && index < kProcessStringPropertyCount; }

}  // namespace

TBasicProcess::TBasicProcess() = default;

TBasicProcess::~TBasicProcess() = default;

// ---- Indexed properties ----

int32_t TBasicProcess::GetIntProperty(int32_t index) const {
  if (IsIntIndex(index)) return FInts[static_cast<size_t>(index)];
  return TParametrizedKuvoObject::GetIntProperty(index);
}

void TBasicProcess::SetIntProperty(int32_t index, int32_t value) {
  if (!IsIntIndex(index)) return TParametrizedKuvoObject::SetIntProperty(index, value);
  FInts[static_cast<size_t>(index)] = value;
}

std::string TBasicProcess::GetStringProperty(int32_t index) const {
  if (!IsTextIndex(index)) return TParametrizedKuvoObject::GetStringProperty(index);
  if (index == kProcFlowDiagrams) return GetFlowDiagramText();
  return FTexts[static_cast<size_t>(index)];
}

void TBasicProcess::SetStringProperty(int32_t index, const std::string& text) {
  if (!IsTextIndex(index)) return TParametrizedKuvoObject::SetStringProperty(index, text);
  std::string trimmed = TrimRight(text);
  if (index == kProcFlowDiagrams)
    SetFlowDiagramText(trimmed);
  else
    FTexts[static_cast<size_t>(index)] = std::move(trimmed);
}

void TBasicProcess::SetFlowDiagramText(std::string_view text) { FFlowDiagrams = SplitLines(text); }

std::string TBasicProcess::GetFlowDiagramText() const {
  std::string text;
  for (const std::string& line : FFlowDiagrams) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// ---- Copy ----

void TBasicProcess::Assign(const TKuvoObject* source) {
  if (source == this || source == nullptr) return;
  TParametrizedKuvoObject::Assign(source);
  const auto* other = dynamic_cast<const TBasicProcess*>(source);
  if (other == nullptr || IsStub()) return;
  FInts = other->FInts;
  FTexts = other->FTexts;
  FFlowDiagrams = other->FFlowDiagrams;
}

// ---- Row ----

void TBasicProcess::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TParametrizedKuvoObject::ReadFromDataSet(dataset);
    for (int32_t i = 0; i < kProcessIntPropertyCount; ++i)
      FInts[static_cast<size_t>(i)] = dataset.GetAsInteger(kProcessIntFieldIds[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < kProcessStringPropertyCount; ++i) {
      std::string text = dataset.GetAsString(kProcessTextFieldIds[static_cast<size_t>(i)]);
      if (i == kProcFlowDiagrams)
        SetFlowDiagramText(text);
      else
        FTexts[static_cast<size_t>(i)] = std::move(text);
    }
  });
}

void TBasicProcess::WriteToDataSet(IDataSet& dataset) {
  // Held open, so that the inherited Post waits for the own columns.
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TParametrizedKuvoObject::WriteToDataSet(dataset);
    if (!IsStub()) {
      dataset.Edit();
      for (int32_t i = 0; i < kProcessIntPropertyCount; ++i)
        dataset.SetAsInteger(kProcessIntFieldIds[static_cast<size_t>(i)], FInts[static_cast<size_t>(i)]);
      for (int32_t i = 0; i < kProcessStringPropertyCount; ++i)
        dataset.SetAsString(kProcessTextFieldIds[static_cast<size_t>(i)],
                            i == kProcFlowDiagrams ? GetFlowDiagramText() : FTexts[static_cast<size_t>(i)]);
      dataset.Post();
    }
  });
}

// ---- JSON ----

void TBasicProcess::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TParametrizedKuvoObject::WriteToJSON(adapter);
  for (size_t i = 0; i < FInts.size(); ++i) adapter.SetInteger(kProcessIntKeys[i], FInts[i]);
  auto write_text = [&](int32_t index) {
    const std::string& text = FTexts[static_cast<size_t>(index)];
    adapter.SetString(kProcessTextKeys[static_cast<size_t>(index)],
                      index == kProcGraphic ? MacroPathToUri(text) : text);
  };
  for (int32_t i = 0; i < kProcFlowDiagrams; ++i) write_text(i);
  TJSONArraySOAdapter* diagrams = adapter.AddArray(kProcessTextKeys[kProcFlowDiagrams]);
  for (const std::string& name : FFlowDiagrams) diagrams->AddString(MacroPathToUri(name));
  for (int32_t i = kProcFlowDiagrams + 1; i < kProcReview; ++i) write_text(i);
  // The review record of the data-set exchange format is not part of this
  // library; the array stays empty (it is not read back either).
  adapter.AddArray(kProcessTextKeys[kProcReview]);
  for (int32_t i = kProcReview + 1; i < kProcessStringPropertyCount; ++i) write_text(i);
}

void TBasicProcess::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TParametrizedKuvoObject::ReadFromJSON(adapter);
  for (size_t i = 0; i < FInts.size(); ++i) {
    const int32_t def = static_cast<int32_t>(i) == kProcessIntPropertyCount - 1 ? FInts[i] : 0;
    FInts[i] = adapter.GetInteger(kProcessIntKeys[i], def);
  }
  for (int32_t i = 0; i < kProcessStringPropertyCount; ++i) {
    if (i == kProcFlowDiagrams || i == kProcReview) continue;
    std::string text = adapter.GetString(kProcessTextKeys[static_cast<size_t>(i)], "");
    FTexts[static_cast<size_t>(i)] = i == kProcGraphic ? UriToMacroPath(text) : std::move(text);
  }
  const TJsonValue diagrams = adapter.Value().Get(kProcessTextKeys[kProcFlowDiagrams]);
  if (diagrams.IsAssigned() && diagrams.IsArray()) {
    for (size_t i = 0; i < diagrams.Count(); ++i) {
      const TJsonValue item = diagrams.Item(i);
      if (item.IsString()) FFlowDiagrams.push_back(UriToMacroPath(item.AsString()));
    }
  }
  ReadJSONHook(adapter);
}

}  // namespace kuvo
