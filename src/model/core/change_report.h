// The result of comparing the stored state of a model object with an edited
// copy, and the list in which the object cache keeps the reports of a save.
//
// When an edited copy is saved, the cache lets the cached object compare
// itself with the copy (TOwnedKuvoObject::CompareTo and the classes'
// overrides). The report says what kind of change happened (four flags), which
// referenced objects and which parameters changed (so that objects using this
// one can answer IsAffectedBy), and holds readable detail lines in nested
// sections (change_detail.h). The cache keeps the reports in a TChangeReports
// until it clears them; plans and flows read them meanwhile to reconcile
// their instances (UpdateFromChanges).
//
// The flags and the two settings are plain public fields: every comparison of
// every model class sets them directly.
//
// Ownership: a report owns its lists and its details; it never owns the
// changed object, the objects in the changed-reference list, or the
// parameter-rename map (the cache's). TChangeReports owns its reports.
// Threads: none of their own; built and read on the thread that saves objects
// through the object cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/core/change_detail.h"
#include "model/core/kuvo_object_list.h"

namespace kuvo {

class TKuvoObject;
// The cache's map of renamed parameters (model/params/param_list.h).
class TParameterRenames;

// The names of parameters a report lists.
using TParameterNameList = std::vector<std::string>;

class TKuvoChangeReport {
 public:
  // No lists, no details, no changed object, all four flags false, with
  // details, the copy suffix counts.
  TKuvoChangeReport() = default;
  TKuvoChangeReport(const TKuvoChangeReport&) = delete;
  TKuvoChangeReport& operator=(const TKuvoChangeReport&) = delete;

  // Makes the report reusable: the three lists (when they exist) and the
  // details are emptied (the section state of the detail list stays), the
  // changed object becomes nil, the four flags false and FWithDetails true.
  // FParameterRenames and FIgnoreCopySuffix keep their values.
  void Clear();

  // Referenced objects that were added, removed or changed (flows of an
  // exchange list, quantities of conversions ...); created empty on first
  // use. Callers add to it directly; it owns none of its objects.
  TKuvoObjectList& GetChangedReferences();
  // Names of parameters that were added, removed or changed.
  TParameterNameList& GetChangedParameterNames();
  // Names of parameters that gained or lost their formula.
  TParameterNameList& GetFormulaChangedParameterNames();
  // The list exists and holds an entry.
  bool HasChangedReferences() const;
  bool HasChangedParameters() const;
  bool HasFormulaChanges() const;
  // Any of the four flags, an entry in any of the three lists, or a line.
  bool HasChanges() const;

  TKuvoChangeDetailList& GetDetails() { return FDetails; }
  const TKuvoChangeDetailList& GetDetails() const { return FDetails; }

  // The rename map the object cache hands over; nil when none. Not owned.
  TParameterRenames* FParameterRenames = nullptr;
  // The object the report is about (the cached object); nil until a
  // comparison found a change. Not owned.
  TKuvoObject* FChangedObject = nullptr;
  // The names differ.
  bool FNameChanged = false;
  // A stored attribute other than the name changed in a way that objects
  // using this one must recalculate.
  bool FDataChanged = false;
  // The object counts as changed as a whole; no item-by-item comparison.
  bool FCompletelyChanged = false;
  // The variable flow quantities or the utilisation quotes of a process changed.
  bool FVariableQuantitiesChanged = false;
  // Comparisons that support it also record their item-by-item lines.
  bool FWithDetails = true;
  // The name comparison ignores the copy suffix of the database language.
  bool FIgnoreCopySuffix = false;

 private:
  std::unique_ptr<TKuvoObjectList> FChangedReferences;
  std::unique_ptr<TParameterNameList> FChangedParameterNames;
  std::unique_ptr<TParameterNameList> FFormulaChangedParameterNames;
  TKuvoChangeDetailList FDetails;
};

// The evaluation state a parameter has when it is up to date.
inline constexpr uint8_t kParameterStateUpToDate = 2;

// The reports of one save cycle of the object cache.
class TChangeReports {
 public:
  TChangeReports() = default;
  TChangeReports(const TChangeReports&) = delete;
  TChangeReports& operator=(const TChangeReports&) = delete;

  // Appends; a nil report is ignored.
  void Add(std::unique_ptr<TKuvoChangeReport> report);
  int32_t Count() const { return static_cast<int32_t>(FReports.size()); }
  // The report; nil outside 0 .. Count - 1. Valid until Clear.
  TKuvoChangeReport* GetReport(int32_t index) const;
  // Ends the cycle: every parameter of a parametrised object that a report
  // names as changed with changed parameter names becomes up to date
  // (state 2); then all reports are freed.
  void Clear();

 private:
  std::vector<std::unique_ptr<TKuvoChangeReport>> FReports;
};

}  // namespace kuvo
