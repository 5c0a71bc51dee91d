// Parametrised model objects: lazy evaluation, state bookkeeping, cycle
// repair and the parameters in every form of the object.
#include "model/params/parametrized_object.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/translation.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_eval.h"
#include "model/params/formula_token.h"

namespace kuvo {

namespace {

// The caption of the parameter section of change reports (a resource text
// with its accelerator marker).
constexpr std::string_view kParameterSectionCaption = "&Parameter";
constexpr std::string_view kVersionCaption = "Version";
constexpr std::string_view kNotPresentText = "not present";
constexpr const char* kParametersKey = "parameters";

// The SaveObject mode that stores without comparing (a whole change).
constexpr int32_t kSaveWithoutCompare = 0;

bool IsKind(const TKuvoObject* object, TObjectType kind) {
  return object != nullptr && object->GetSTypeId() == Ord(kind);
}

// Flows, quantities and global parameter sets: the objects whose parameters
// or identity formulas name besides their own object.
bool IsFormulaTargetKind(const TKuvoObject* object) {
  return IsKind(object, TObjectType::Flow) || IsKind(object, TObjectType::Quantity) ||
         IsKind(object, TObjectType::GlobalParameter);
}

bool SameFormulaTargetKind(const TKuvoObject* a, const TKuvoObject* b) {
  for (TObjectType kind : {TObjectType::Flow, TObjectType::Quantity, TObjectType::GlobalParameter})
    if (IsKind(a, kind) && IsKind(b, kind)) return true;
  return false;
}

IParameterCacheServices* ParameterCacheServices() { return dynamic_cast<IParameterCacheServices*>(GetObjectCache()); }

// A walk over the parameters of a list in name order: the list itself when
// it is sorted, else a sorted scratch list that does not own them.
class TSortedView {
 public:
  explicit TSortedView(const TParamList& list) : list_(&list) {
    if (list.Sorted()) return;
    copy_ = std::make_unique<TParamList>();
    copy_->SetSorted(false);
    for (TObjectParameter* parameter : list) copy_->Add(parameter);
    copy_->Sort();
    list_ = copy_.get();
  }
  const TParamList& List() const { return *list_; }

 private:
  const TParamList* list_;
  std::unique_ptr<TParamList> copy_;
};

// The tabbed display line of a parameter, its formula written in terms of
// its owner.
std::string TabbedText(const TObjectParameter& parameter, const TKuvoRootObject* owner) {
  TEvaluationContextGuard guard(const_cast<TKuvoRootObject*>(owner));
  return ParameterToTabbedText(parameter);
}

}  // namespace

std::string VersionText(int32_t version) {
  std::string digits = IntToText(version);
  if (digits.size() < 9) digits.insert(0, 9 - digits.size(), '0');
  for (char& c : digits)
    if (c == ' ') c = '0';
  if (digits.size() != 9) return digits;  // wider than the field: as it is
  return digits.substr(0, 3) + "." + digits.substr(3, 3) + "." + digits.substr(6, 3);
}

// ---- Construction ----

TParametrizedKuvoObject::TParametrizedKuvoObject() { FParameters.SetSorted(true); }

TParametrizedKuvoObject::~TParametrizedKuvoObject() { FreeParameters(); }

void TParametrizedKuvoObject::FreeParameters() {
  FParameters.ClearList(true);
  name_index_.clear();
  index_count_ = -1;
}

void TParametrizedKuvoObject::Clear() {
  TScaleableKuvoObject::Clear();
  FreeParameters();
}

// ---- Lookup ----

void TParametrizedKuvoObject::RebuildNameIndex() const {
  name_index_.clear();
  const int count = FParameters.Count();
  name_index_.reserve(static_cast<size_t>(count));
  // The first parameter of a name wins, as the list's own search answers.
  for (int i = 0; i < count; ++i) name_index_.emplace(FoldCase(FParameters.GetItem(i)->GetName()), i);
  index_count_ = count;
}

void TParametrizedKuvoObject::UpdateNameIndex() const {
  const int count = FParameters.Count();
  if (index_count_ < 0 || index_count_ > count) {
    RebuildNameIndex();
    return;
  }
  // Entries already there win: the first parameter of a name is the one found.
  for (int i = index_count_; i < count; ++i) name_index_.emplace(FoldCase(FParameters.GetItem(i)->GetName()), i);
  index_count_ = count;
}

// Evaluation looks names up over and over: in a large list each halving step
// reads another parameter (a cache miss), so a found name's position is
// remembered. Positions shift when the list changes; a remembered position
// counts only while the parameter there still has the name.
TObjectParameter* TParametrizedKuvoObject::LookupSortedParameter(std::string_view name) const {
  constexpr int kRememberedFromCount = 64;  // below, the halving search is as quick
  if (FParameters.Count() < kRememberedFromCount) return FParameters.FindByName(name);
  std::string key = FoldCase(name);
  auto it = known_positions_.find(key);
  if (it != known_positions_.end() && it->second < FParameters.Count()) {
    TObjectParameter* candidate = FParameters.GetItem(it->second);
    if (CompareText(candidate->GetName(), name) == 0) return candidate;
  }
  const int position = FParameters.IndexOfName(name);
  if (position < 0) return nullptr;
  known_positions_[std::move(key)] = position;
  return FParameters.GetItem(position);
}

TObjectParameter* TParametrizedKuvoObject::LookupParameter(std::string_view name) const {
  if (name.empty()) return nullptr;
  if (FParameters.Sorted()) return LookupSortedParameter(name);
  if (index_count_ != FParameters.Count()) UpdateNameIndex();
  auto it = name_index_.find(FoldCase(name));
  if (it != name_index_.end() && it->second < FParameters.Count()) {
    TObjectParameter* candidate = FParameters.GetItem(it->second);
    if (CompareText(candidate->GetName(), name) == 0) return candidate;
  }
  // Not in the index, or the index is out of date (a rename): the list's
  // own search decides; a hit means the index must be rebuilt.
  TObjectParameter* found = FParameters.FindByName(name);
  if (found != nullptr) RebuildNameIndex();
  return found;
}

TObjectParameter* TParametrizedKuvoObject::FindParameter(std::string_view name) { return LookupParameter(name); }

const TObjectParameter* TParametrizedKuvoObject::FindParameter(std::string_view name) const {
  return LookupParameter(name);
}

TObjectParameter* TParametrizedKuvoObject::GetParameter(size_t index) {
  if (index >= static_cast<size_t>(FParameters.Count())) return nullptr;
  return FParameters.GetItem(static_cast<int>(index));
}

void TParametrizedKuvoObject::AddParameter(std::unique_ptr<TObjectParameter> parameter) {
  if (parameter == nullptr) return;
  FParameters.Add(parameter.get());
  (void)parameter.release();  // the object frees it in Clear
}

bool TParametrizedKuvoObject::HasFormulaParameters() const {
  return std::any_of(FParameters.begin(), FParameters.end(),
                     [](const TObjectParameter* p) { return p->GetFormula() != nullptr; });
}

bool TParametrizedKuvoObject::HasFormula(std::string_view name) const {
  const TObjectParameter* parameter = LookupParameter(name);
  return parameter != nullptr && parameter->GetFormula() != nullptr;
}

// ---- Values and states ----

double TParametrizedKuvoObject::GetParameterValue(std::string_view name) {
  TObjectParameter* parameter = LookupParameter(name);
  return parameter != nullptr ? GetParameterValueOf(parameter) : 0;
}

double TParametrizedKuvoObject::GetParameterValueOf(IFormulaParameter* formula_parameter) {
  // FindParameter of this object hands out its own parameters only.
  auto* parameter = static_cast<TObjectParameter*>(formula_parameter);
  const uint8_t state = parameter->GetEvaluationState();
  if (state == kParamStateUpToDate || state == kParamStateEvaluating || parameter->GetFormula() == nullptr)
    return parameter->GetValue();
  parameter->SetEvaluationState(kParamStateEvaluating);
  parameter->SetValue(parameter->GetFormula()->Evaluate());
  parameter->SetEvaluationState(kParamStateUpToDate);
  return parameter->GetValue();
}

void TParametrizedKuvoObject::SetParameterValue(std::string_view name, double value) {
  TObjectParameter* parameter = LookupParameter(name);
  if (parameter == nullptr) {
    auto created = std::make_unique<TObjectParameter>(std::string(name));
    created->SetValue(value);
    created->SetEvaluationState(kParamStateChanged);
    AddParameter(std::move(created));
    return;
  }
  // Exact comparison: NaN differs from everything, itself included.
  if (!(parameter->GetValue() == value)) parameter->SetEvaluationState(kParamStateChanged);
  parameter->SetValue(value);
}

void TParametrizedKuvoObject::EvaluateParameters() {
  TEvaluationContextGuard guard(this);
  const int count = FParameters.Count();
  for (int i = 0; i < count && i < FParameters.Count(); ++i) {
    TObjectParameter* parameter = FParameters.GetItem(i);
    if (parameter->GetEvaluationState() == kParamStateUpToDate) continue;
    if (TKuvoToken* formula = parameter->GetFormula()) {
      SetFormulaErrorCode(kFormulaErrorNone);
      parameter->SetValue(formula->Evaluate());
      if (FormulaErrorCode() != kFormulaErrorNone)
        ReportFormulaError(GetDisplayName(), parameter->GetName(), formula->GetText());
    }
    parameter->SetEvaluationState(kParamStateUpToDate);
  }
}

void TParametrizedKuvoObject::UpdateParameterStates() {
  TEvaluationContextGuard guard(this);
  for (TObjectParameter* parameter : FParameters)
    if (parameter->GetFormula() != nullptr && parameter->GetEvaluationState() != kParamStateChanged)
      parameter->SetEvaluationState(kParamStateUndecided);
  // A parameter settled on the way by an earlier formula's check is no
  // longer undecided and is not checked again, so the pass stays linear.
  for (TObjectParameter* parameter : FParameters) {
    if (parameter->GetFormula() == nullptr || parameter->GetEvaluationState() != kParamStateUndecided) continue;
    const bool constant = parameter->GetFormula()->IsConstant();
    parameter->SetEvaluationState(constant ? kParamStateUpToDate : kParamStateChanged);
  }
}

void TParametrizedKuvoObject::CheckFormulaReferences() {
  for (TObjectParameter* parameter : FParameters)
    parameter->SetEvaluationState(parameter->GetFormula() != nullptr ? kParamStateUndecided : kParamStateUpToDate);
  bool renamed = false;
  {
    TEvaluationContextGuard guard(this);
    TParameterChain chain;
    for (TObjectParameter* parameter : FParameters) {
      if (parameter->GetEvaluationState() != kParamStateUndecided) continue;
      chain.assign(1, TParameterChainLink{this, parameter->GetName()});
      if (parameter->GetFormula() != nullptr && parameter->GetFormula()->CheckVariables(chain)) renamed = true;
      parameter->SetEvaluationState(kParamStateUpToDate);
      chain.clear();
    }
  }
  if (!renamed) return;
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return;
  IParameterCacheServices* services = ParameterCacheServices();
  if (services != nullptr) services->SetUpdatesSuppressed(true);
  try {
    cache->SaveObject(this, kSaveWithoutCompare, 0);
  } catch (...) {
    if (services != nullptr) services->SetUpdatesSuppressed(false);
    throw;
  }
  if (services != nullptr) {
    services->SetUpdatesSuppressed(false);
    services->ClearChangeReports();
  }
}

// ---- Formula queries ----

bool TParametrizedKuvoObject::FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const {
  return FParameters.FormulaUsesFlow(flow, quantity);
}

bool TParametrizedKuvoObject::FormulaRefersToObject(const TKuvoRootObject* object) const {
  return std::any_of(FParameters.begin(), FParameters.end(), [&](const TObjectParameter* p) {
    return p->GetFormula() != nullptr && p->GetFormula()->RefersToObject(object);
  });
}

bool TParametrizedKuvoObject::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == this) return false;
  if (TScaleableKuvoObject::UsesObject(other, mode)) return true;
  if (!IsFormulaTargetKind(other)) return false;
  return std::any_of(FParameters.begin(), FParameters.end(), [&](const TObjectParameter* p) {
    return p->GetFormula() != nullptr && p->GetFormula()->DependsOnObject(other);
  });
}

bool TParametrizedKuvoObject::UsesParameter(const TKuvoRootObject* owner, std::string_view name) const {
  return TScaleableKuvoObject::UsesParameter(owner, name) || FParameters.FormulaReferencesParameter(owner, name);
}

void TParametrizedKuvoObject::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TScaleableKuvoObject::ReplaceReference(old_object, new_object, mode);
  if (new_object == nullptr || new_object->IsStub() || !SameFormulaTargetKind(old_object, new_object)) return;
  bool changed = false;
  for (TObjectParameter* parameter : FParameters) {
    TKuvoToken* formula = parameter->GetFormula();
    if (formula == nullptr || !formula->DependsOnObject(old_object)) continue;
    formula->ReplaceObject(old_object, new_object);
    TEvaluationContextGuard guard(this);
    if (formula->IsConstant()) {
      const double value = formula->Evaluate();
      if (CompareValues(value, parameter->GetValue()) != 0) {
        parameter->SetEvaluationState(kParamStateChanged);
        changed = true;
      }
    } else {
      parameter->SetEvaluationState(kParamStateChanged);
      changed = true;
    }
  }
  if (changed) {
    UpdateParameterStates();
    EvaluateParameters();
  }
}

void TParametrizedKuvoObject::RelinkTypeReferences() {
  TScaleableKuvoObject::RelinkTypeReferences();
  for (TObjectParameter* parameter : FParameters)
    if (parameter->GetFormula() != nullptr) parameter->GetFormula()->ResolveReferences();
}

bool TParametrizedKuvoObject::MatchesText(std::string_view text, int32_t mode) const {
  const std::string lowered = LowerCaseStr(text);
  if (TScaleableKuvoObject::MatchesText(lowered, mode)) return true;
  if (mode != 0) return false;
  return std::any_of(FParameters.begin(), FParameters.end(), [&](const TObjectParameter* p) {
    return LowerCaseStr(p->GetName()).find(lowered) != std::string::npos ||
           LowerCaseStr(p->GetComment()).find(lowered) != std::string::npos;
  });
}

bool TParametrizedKuvoObject::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                                  bool with_references, bool skip_process_links) {
  const bool added = TScaleableKuvoObject::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (!IsStub() && added)
    for (TObjectParameter* parameter : FParameters)
      if (parameter->GetFormula() != nullptr)
        parameter->GetFormula()->CollectReferencedObjects(list, sorted_count, with_references, skip_process_links);
  return added;
}

void TParametrizedKuvoObject::SortLists() {
  TScaleableKuvoObject::SortLists();
  if (FParameters.Sorted()) FParameters.Sort();
}

bool TParametrizedKuvoObject::CollectUsedTypes(std::vector<TKuvoType*>& types, IObjectCache& cache) {
  bool result = TScaleableKuvoObject::CollectUsedTypes(types, cache);
  const std::vector<IFolder*> folders(types.begin(), types.end());
  for (TObjectParameter* parameter : FParameters)
    if (parameter->GetFormula() != nullptr && parameter->GetFormula()->UsesFolder(folders)) result = true;
  return result;
}

// ---- Visiting and copying ----

void TParametrizedKuvoObject::Accept(IDataModelVisitor* visitor) {
  TScaleableKuvoObject::Accept(visitor);
  FParameters.Accept(visitor);
}

void TParametrizedKuvoObject::Assign(const TKuvoObject* source) {
  if (source == this || source == nullptr) return;
  TScaleableKuvoObject::Assign(source);  // clears: the own parameters are freed
  const auto* parametrized = dynamic_cast<const TParametrizedKuvoObject*>(source);
  if (parametrized == nullptr || IsStub()) return;
  SetVersion(parametrized->GetVersion());
  TEvaluationContextGuard guard(this);
  FParameters.SetSorted(parametrized->FParameters.Sorted());
  for (const TObjectParameter* parameter : parametrized->FParameters)
    AddParameter(parameter->Clone(parametrized, this, false));
  FParameters.Sort();
}

// ---- JSON ----

void TParametrizedKuvoObject::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TScaleableKuvoObject::WriteToJSON(adapter);
  TJSONArraySOAdapter* array = adapter.AddArray(kParametersKey);
  TEvaluationContextGuard guard(this);
  for (const TObjectParameter* parameter : FParameters)
    if (!parameter->GetName().empty()) parameter->WriteJSON(*array->AddObject());
}

void TParametrizedKuvoObject::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TScaleableKuvoObject::ReadFromJSON(adapter);
  TJSONArraySOAdapter* array = nullptr;
  try {
    array = adapter.GetArray(kParametersKey);
  } catch (const Exception&) {
    return;  // "parameters" is no array: nothing to read
  }
  if (array == nullptr) return;
  TEvaluationContextGuard guard(this);
  for (int32_t i = 0; i < array->Count(); ++i) {
    TJSONObjectSOAdapter* element = array->GetItem(i);
    if (element == nullptr) continue;
    auto parameter = std::make_unique<TLazyObjectParameter>();
    parameter->LoadFromJSON(*element);
    AddParameter(std::move(parameter));
  }
}

// ---- Model text stream ----

void TParametrizedKuvoObject::WriteToStream(TKuvoFileStream& stream) {
  TScaleableKuvoObject::WriteToStream(stream);
  if (IsStub()) return;
  stream.WriteLine(IntToText(FParameters.Count()));
  TEvaluationContextGuard guard(this);
  for (TObjectParameter* parameter : FParameters) stream.WriteLine(parameter->ToStreamText());
}

void TParametrizedKuvoObject::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TScaleableKuvoObject::ReadFromStream(first_line, stream);
  if (IsStub()) return;
  const std::string count_line = stream.ReadLine();
  size_t pos = 0;
  const int32_t count = stream.ReadCountField(count_line, pos, "parameter");
  TEvaluationContextGuard guard(this);
  // A count beyond the stream's end (a cut or damaged file) reads what is
  // there and stops at the end.
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    const std::string line = stream.ReadLine();
    auto parameter = std::make_unique<TObjectParameter>();
    parameter->ReadFromStreamText(line, FKeepFormulasInComments);
    if (!parameter->GetName().empty()) AddParameter(std::move(parameter));
  }
}

// ---- Comparison ----

void TParametrizedKuvoObject::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TScaleableKuvoObject::CompareTo(other, report);
  const auto* edited = dynamic_cast<const TParametrizedKuvoObject*>(&other);
  if (edited == nullptr) return;
  TKuvoChangeDetailList& details = report.GetDetails();
  if (GetVersion() != edited->GetVersion()) {
    report.FDataChanged = true;
    details.AddDetail(std::string(kVersionCaption), VersionText(GetVersion()), VersionText(edited->GetVersion()));
  }

  const TSortedView mine_view(FParameters);
  const TSortedView theirs_view(edited->FParameters);
  const TParamList& mine = mine_view.List();
  const TParamList& theirs = theirs_view.List();

  details.BeginSection(StripHotkeyText(kParameterSectionCaption));
  int i = 0;
  int j = 0;
  while (i < mine.Count() || j < theirs.Count()) {
    const bool mine_left = i < mine.Count();
    const bool theirs_left = j < theirs.Count();
    const int order =
        mine_left && theirs_left ? CompareStr(mine.GetItem(i)->GetName(), theirs.GetItem(j)->GetName()) : 0;
    if (!mine_left || (theirs_left && order > 0)) {
      const TObjectParameter& added = *theirs.GetItem(j);
      report.GetChangedParameterNames().push_back(added.GetName());
      details.AddDetail(added.GetName(), std::string(kNotPresentText), TabbedText(added, edited));
      ++j;
    } else if (!theirs_left || order < 0) {
      const TObjectParameter& removed = *mine.GetItem(i);
      report.GetChangedParameterNames().push_back(removed.GetName());
      details.AddDetail(removed.GetName(), TabbedText(removed, this), std::string(kNotPresentText));
      ++i;
    } else {
      const TObjectParameter& old_version = *mine.GetItem(i);
      const TObjectParameter& new_version = *theirs.GetItem(j);
      if (old_version.CompareTo(new_version, this, edited) != 0) {
        report.GetChangedParameterNames().push_back(old_version.GetName());
        if ((old_version.GetFormula() == nullptr) != (new_version.GetFormula() == nullptr))
          report.GetFormulaChangedParameterNames().push_back(old_version.GetName());
        details.AddDetail(old_version.GetName(), TabbedText(old_version, this), TabbedText(new_version, edited));
      }
      ++i;
      ++j;
    }
  }
  details.EndSection();

  if (report.HasChangedParameters()) {
    report.FChangedObject = const_cast<TParametrizedKuvoObject*>(this);
    IParameterCacheServices* services = ParameterCacheServices();
    report.FParameterRenames = services != nullptr ? services->GetParameterRenames() : nullptr;
  }
}

bool TParametrizedKuvoObject::IsAffectedBy(const TKuvoChangeReport& report) const {
  bool affected = TScaleableKuvoObject::IsAffectedBy(report);
  const TKuvoObject* changed = report.FChangedObject;
  for (const TObjectParameter* parameter : FParameters) {
    if (affected) break;
    const TKuvoToken* formula = parameter->GetFormula();
    if (formula == nullptr || !formula->DependsOnObject(changed)) continue;
    if (report.HasChangedReferences() || report.FCompletelyChanged) {
      if (report.FCompletelyChanged) {
        affected = true;
      } else {
        // The report's list is only read here.
        auto& references = const_cast<TKuvoChangeReport&>(report).GetChangedReferences();
        affected = std::any_of(references.begin(), references.end(),
                               [&](const TKuvoObject* object) { return formula->DependsOnObject(object); });
      }
    }
    if (!affected && report.HasChangedParameters()) {
      auto& names = const_cast<TKuvoChangeReport&>(report).GetChangedParameterNames();
      affected = std::any_of(names.begin(), names.end(),
                             [&](const std::string& name) { return formula->ReferencesParameter(changed, name); });
    }
  }
  return affected;
}

}  // namespace kuvo
