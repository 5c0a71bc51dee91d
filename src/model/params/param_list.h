// Parameter lists: the parameters of a parametrised object, ordered by name
// without regard to case so that formula variables find their parameter by
// halving search; scratch lists for comparisons and value transfers; and the
// map of parameter renames a change report carries.
//
// Names are compared without regard to case by the locale's collation
// (CompareText of collation.h) everywhere in a list: order, search and
// equality agree.
//
// Ownership: a new TParamList does not own its parameters (the generic
// default). A parametrised object frees its parameters through
// ClearList (true); scratch lists that point to other lists' parameters are
// freed without freeing them. Parameters handed out stay owned by whoever
// owns them in the list, valid while they are in it.
//
// Threads: the one thread that does all formula work; no lock.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/core/model_interfaces.h"
#include "model/core/typed_list.h"
#include "model/params/object_parameter.h"

namespace kuvo {

class TKuvoRootObject;

// The generic list of parameters with visiting.
class TBaseParamList : public TTypedList<TObjectParameter>, public IVisitableDataModelElement {
 public:
  // EArgumentException ("aVisitor") for a nil visitor. A parameter visitor
  // (IDataModelParameterVisitor) visits every parameter in list order; any
  // other visitor sees nothing.
  void Accept(IDataModelVisitor* visitor) override;
};

class TParamList : public TBaseParamList {
 public:
  // Empty, sorted, not owning.
  TParamList() = default;

  // ---- The list's order ----

  // The names without regard to case: negative, 0 or positive.
  int CompareItems(TObjectParameter* left, TObjectParameter* right) const override;
  // A parameter list never keeps a key dictionary.
  bool UsesKeyDictionary() const override { return false; }
  // Sorted: inserted at FindNamePosition of its name (in front of a
  // parameter of the same name); unsorted: appended.
  void Add(TObjectParameter* parameter) override;
  // The generic exchange; the list is no longer sorted when the names now at
  // the two positions differ.
  void Exchange(int index1, int index2) override;
  // The generic changes; each one moves ParameterLayoutStamp on, so that no
  // variable keeps a parameter this list no longer holds where it was.
  void Insert(int index, TObjectParameter* parameter) override;
  void SetItem(int index, TObjectParameter* parameter) override;
  void Delete(int index, bool free_item = false) override;
  int Remove(TObjectParameter* parameter) override;
  void Clear() override;
  void Sort() override;
  void SortBy(const TComparison& comparison) override;

  // ---- Lookup by name ----

  static const std::string& GetItemName(const TObjectParameter& parameter) { return parameter.GetName(); }
  // Sorted: the position of a parameter with that name (the first one the
  // halving search meets), else where Add would insert it. Unsorted: the
  // first parameter with that name, Count when none.
  int FindNamePosition(std::string_view name) const;
  // The position of a parameter with that name; -1 when none.
  int IndexOfName(std::string_view name) const;
  // The parameter with that name; nil for an empty name and when none.
  TObjectParameter* FindByName(std::string_view name) const;
  // The position of that very parameter object (identity, not name); -1
  // when it is not in the list or nil. Only the parameters of its name
  // around FindNamePosition are searched (unsorted: the run of that name
  // from its first occurrence).
  int IndexOf(const TObjectParameter* parameter) const;

  // ---- Maintenance ----

  // Empties the list; frees the parameters only when free_items is true.
  // The list's own ownership flag is the same afterwards.
  void ClearList(bool free_items);
  // The evaluation state of every parameter.
  void SetStates(uint8_t state);
  void CollectReferences(TRequiredReferenceList& list) const;
  // The number of parameters without formula.
  int CountFreeParameters() const;

  // ---- Formula queries (formulas in list order, stopping at the first true)

  // False unless `object` is a flow, a quantity or a global parameter set;
  // then whether a formula names its parameter `name`.
  bool FormulaReferencesParameter(const TKuvoRootObject* object, std::string_view name) const;
  // Whether a formula's flow function applies to the flow and quantity.
  bool FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const;

  // ---- Value transfer between two lists ----
  //
  // A parameter of `other` matches here when IndexOfName finds its name here
  // and the parameter found is free; values differ when CompareValues (1e-9
  // relative) does not give 0. A nil `other` matches nothing.

  // Whether some parameter of `other` has a match here whose value differs.
  bool HasDeviatingValues(const TParamList* other) const;
  // Each matching parameter here whose value differs takes other's value and
  // state 1 (changed); in other's order.
  void TakeDeviatingValues(const TParamList* other);
  // For each parameter of `other` whose match here differs, in other's
  // order: a copy of other's parameter without formula, state 2, added to
  // `result`. With a nil `result` a new list is made and handed out only
  // when it got a copy (else `result` stays nil); that new list owns its
  // copies (clear its OwnsObjects to take them over). Copies added to a list
  // handed in belong to whoever owns that list's items.
  void CollectDeviatingValues(const TParamList* other, std::unique_ptr<TParamList>& result) const;
};

// The renames of parameters, old name -> new name, in the order they were
// made. A change report carries one without owning it.
class TParameterRenames {
 public:
  using TRename = std::pair<std::string, std::string>;  // old name, new name

  void Add(std::string old_name, std::string new_name) {
    renames_.emplace_back(std::move(old_name), std::move(new_name));
  }
  int Count() const { return static_cast<int>(renames_.size()); }
  void Clear() { renames_.clear(); }
  // The pair at `index`; nil outside 0 .. Count - 1.
  const TRename* GetRename(int index) const;
  // The new name of the first pair whose old name equals `name` with regard
  // to case; `name` itself when none.
  std::string MapName(std::string_view name) const;

 private:
  std::vector<TRename> renames_;
};

// Each parameter of the list gets its mapped name through SetName (a
// renamed parameter keeps its old name in its history); then the list is
// sorted.
void ApplyParameterRenames(const TParameterRenames& renames, TParamList& list);

}  // namespace kuvo
