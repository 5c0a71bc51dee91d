#include "model/params/param_list.h"

#include "foundation/collation.h"
#include "foundation/utils.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/core/object_type.h"

namespace kuvo {

namespace {

bool SameName(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

// Flows (of every flow class), quantities and global parameter sets: the
// objects whose parameters a formula may name besides its own object's.
bool HasReferableParameters(const TKuvoRootObject* object) {
  auto* model_object = dynamic_cast<const TKuvoObject*>(object);
  if (model_object == nullptr) return false;
  const int32_t kind = model_object->GetSTypeId();
  return kind == Ord(TObjectType::Flow) || kind == Ord(TObjectType::Quantity) ||
         kind == Ord(TObjectType::GlobalParameter);
}

}  // namespace

// ---- TBaseParamList ----

void TBaseParamList::Accept(IDataModelVisitor* visitor) {
  CheckArgNotNil(visitor, "aVisitor");
  if (dynamic_cast<IDataModelParameterVisitor*>(visitor) == nullptr) return;
  for (TObjectParameter* parameter : *this) parameter->Accept(visitor);
}

// ---- TParamList ----

int TParamList::CompareItems(TObjectParameter* left, TObjectParameter* right) const {
  return CompareText(left->GetName(), right->GetName());
}

void TParamList::Add(TObjectParameter* parameter) {
  NoteParameterLayoutChange();
  if (Sorted() && parameter != nullptr)
    Insert(FindNamePosition(parameter->GetName()), parameter);
  else
    TBaseParamList::Add(parameter);
}

void TParamList::Insert(int index, TObjectParameter* parameter) {
  NoteParameterLayoutChange();
  TBaseParamList::Insert(index, parameter);
}

void TParamList::SetItem(int index, TObjectParameter* parameter) {
  NoteParameterLayoutChange();
  TBaseParamList::SetItem(index, parameter);
}

void TParamList::Delete(int index, bool free_item) {
  NoteParameterLayoutChange();
  TBaseParamList::Delete(index, free_item);
}

int TParamList::Remove(TObjectParameter* parameter) {
  NoteParameterLayoutChange();
  return TBaseParamList::Remove(parameter);
}

void TParamList::Clear() {
  NoteParameterLayoutChange();
  TBaseParamList::Clear();
}

void TParamList::Sort() {
  NoteParameterLayoutChange();
  TBaseParamList::Sort();
}

void TParamList::SortBy(const TComparison& comparison) {
  NoteParameterLayoutChange();
  TBaseParamList::SortBy(comparison);
}

void TParamList::Exchange(int index1, int index2) {
  NoteParameterLayoutChange();
  TBaseParamList::Exchange(index1, index2);
  if (!SameName(At(index1)->GetName(), At(index2)->GetName())) SetSorted(false);
}

int TParamList::FindNamePosition(std::string_view name) const {
  const int count = Count();
  if (!Sorted()) {
    for (int i = 0; i < count; ++i)
      if (SameName(At(i)->GetName(), name)) return i;
    return count;
  }
  // Halving search that stops at the first equal name it meets; the
  // midpoints are taken as unsigned 32-bit sums.
  int hi = count - 1;
  int mid = static_cast<int>(static_cast<uint32_t>(hi) >> 1);
  if (hi > 0) {
    const std::string* t = &At(mid)->GetName();
    int lo = 0;
    while (lo < hi && !SameName(*t, name)) {
      if (CompareText(*t, name) <= 0)
        lo = mid + 1;
      else
        hi = mid - 1;
      mid = static_cast<int>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
      if (lo < hi) t = &At(mid)->GetName();
    }
  }
  if (count > 0 && hi >= 0) return mid + (CompareText(At(mid)->GetName(), name) < 0 ? 1 : 0);
  return 0;
}

int TParamList::IndexOfName(std::string_view name) const {
  const int p = FindNamePosition(name);
  return (p < Count() && SameName(At(p)->GetName(), name)) ? p : -1;
}

TObjectParameter* TParamList::FindByName(std::string_view name) const {
  if (name.empty()) return nullptr;
  const int p = IndexOfName(name);
  return p < 0 ? nullptr : At(p);
}

int TParamList::IndexOf(const TObjectParameter* parameter) const {
  if (parameter == nullptr) return -1;
  const std::string& name = parameter->GetName();
  const int count = Count();
  int p = FindNamePosition(name);
  if (Sorted())
    while (p > 0 && SameName(At(p - 1)->GetName(), name)) --p;
  for (; p < count && SameName(At(p)->GetName(), name); ++p)
    if (At(p) == parameter) return p;
  return -1;
}

void TParamList::ClearList(bool free_items) {
  const bool owns = OwnsObjects();
  SetOwnsObjects(free_items);
  try {
    Clear();
  } catch (...) {
    SetOwnsObjects(owns);
    throw;
  }
  SetOwnsObjects(owns);
}

void TParamList::SetStates(uint8_t state) {
  for (TObjectParameter* parameter : *this) parameter->SetEvaluationState(state);
}

void TParamList::CollectReferences(TRequiredReferenceList& list) const {
  for (TObjectParameter* parameter : *this) parameter->CollectReferences(list);
}

int TParamList::CountFreeParameters() const {
  int count = 0;
  for (TObjectParameter* parameter : *this)
    if (parameter->IsFree()) ++count;
  return count;
}

bool TParamList::FormulaReferencesParameter(const TKuvoRootObject* object, std::string_view name) const {
  if (!HasReferableParameters(object)) return false;
  for (TObjectParameter* parameter : *this)
    if (parameter->GetFormula() != nullptr && parameter->GetFormula()->ReferencesParameter(object, name))
      return true;
  return false;
}

bool TParamList::FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const {
  for (TObjectParameter* parameter : *this)
    if (parameter->GetFormula() != nullptr && parameter->GetFormula()->FlowFunctionUsesFlow(flow, quantity))
      return true;
  return false;
}

bool TParamList::HasDeviatingValues(const TParamList* other) const {
  if (other == nullptr) return false;
  for (TObjectParameter* theirs : *other) {
    const int i = IndexOfName(theirs->GetName());
    if (i < 0) continue;
    const TObjectParameter* mine = At(i);
    if (mine->IsFree() && CompareValues(mine->GetValue(), theirs->GetValue()) != 0) return true;
  }
  return false;
}

void TParamList::TakeDeviatingValues(const TParamList* other) {
  if (other == nullptr) return;
  for (TObjectParameter* theirs : *other) {
    const int i = IndexOfName(theirs->GetName());
    if (i < 0) continue;
    TObjectParameter* mine = At(i);
    if (mine->IsFree() && CompareValues(mine->GetValue(), theirs->GetValue()) != 0) {
      mine->SetValue(theirs->GetValue());
      mine->SetEvaluationState(kParamStateChanged);
    }
  }
}

void TParamList::CollectDeviatingValues(const TParamList* other, std::unique_ptr<TParamList>& result) const {
  if (other == nullptr) return;
  std::unique_ptr<TParamList> made;
  TParamList* target = result.get();
  for (TObjectParameter* theirs : *other) {
    const int i = IndexOfName(theirs->GetName());
    if (i < 0) continue;
    const TObjectParameter* mine = At(i);
    if (!mine->IsFree() || CompareValues(mine->GetValue(), theirs->GetValue()) == 0) continue;
    std::unique_ptr<TObjectParameter> copy = theirs->Clone(nullptr, nullptr, true);
    copy->SetEvaluationState(kParamStateUpToDate);
    if (target == nullptr) {
      made = std::make_unique<TParamList>();
      made->SetOwnsObjects(true);
      target = made.get();
    }
    target->Add(copy.get());
    (void)copy.release();  // now held by the target list
  }
  if (made != nullptr) result = std::move(made);
}

// ---- TParameterRenames ----

const TParameterRenames::TRename* TParameterRenames::GetRename(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &renames_[static_cast<size_t>(index)];
}

std::string TParameterRenames::MapName(std::string_view name) const {
  for (const TRename& rename : renames_)
    if (CompareStr(rename.first, name) == 0) return rename.second;
  return std::string(name);
}

void ApplyParameterRenames(const TParameterRenames& renames, TParamList& list) {
  for (TObjectParameter* parameter : list) parameter->SetName(renames.MapName(parameter->GetName()));
  list.Sort();
}

}  // namespace kuvo
