#include "model/core/change_report.h"

#include "model/core/kuvo_object.h"
#include "model/core/model_interfaces.h"

namespace kuvo {

// ---- TKuvoChangeReport ----

void TKuvoChangeReport::Clear() {
  if (FChangedReferences) FChangedReferences->Clear();
  if (FChangedParameterNames) FChangedParameterNames->clear();
  if (FFormulaChangedParameterNames) FFormulaChangedParameterNames->clear();
  FDetails.Clear();
  FChangedObject = nullptr;
  FNameChanged = false;
  FDataChanged = false;
  FCompletelyChanged = false;
  FVariableQuantitiesChanged = false;
  FWithDetails = true;
}

TKuvoObjectList& TKuvoChangeReport::GetChangedReferences() {
  if (!FChangedReferences) FChangedReferences = std::make_unique<TKuvoObjectList>();
  return *FChangedReferences;
}

TParameterNameList& TKuvoChangeReport::GetChangedParameterNames() {
  if (!FChangedParameterNames) FChangedParameterNames = std::make_unique<TParameterNameList>();
  return *FChangedParameterNames;
}

TParameterNameList& TKuvoChangeReport::GetFormulaChangedParameterNames() {
  if (!FFormulaChangedParameterNames) FFormulaChangedParameterNames = std::make_unique<TParameterNameList>();
  return *FFormulaChangedParameterNames;
}

bool TKuvoChangeReport::HasChangedReferences() const {
  return FChangedReferences != nullptr && FChangedReferences->Count() > 0;
}

bool TKuvoChangeReport::HasChangedParameters() const {
  return FChangedParameterNames != nullptr && !FChangedParameterNames->empty();
}

bool TKuvoChangeReport::HasFormulaChanges() const {
  return FFormulaChangedParameterNames != nullptr && !FFormulaChangedParameterNames->empty();
}

bool TKuvoChangeReport::HasChanges() const {
  return FNameChanged || FDataChanged || FCompletelyChanged || FVariableQuantitiesChanged ||
         HasChangedReferences() || HasChangedParameters() || HasFormulaChanges() || !FDetails.IsEmpty();
}

// ---- TChangeReports ----

void TChangeReports::Add(std::unique_ptr<TKuvoChangeReport> report) {
  if (report) FReports.push_back(std::move(report));
}

TKuvoChangeReport* TChangeReports::GetReport(int32_t index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return FReports[static_cast<size_t>(index)].get();
}

void TChangeReports::Clear() {
  for (const auto& report : FReports) {
    if (!report->HasChangedParameters()) continue;
    if (auto* parametrized = dynamic_cast<IParametrizedObject*>(report->FChangedObject))
      parametrized->SetParameterStates(kParameterStateUpToDate);
  }
  FReports.clear();
}

}  // namespace kuvo
