// The linear equation system that scales the process instances of a plan.
//
// Every row states that a weighted sum of unknowns is zero (sum a*x = 0); a
// right-hand side arises only from unknowns whose values are already known.
// Plan networks are mostly chains of two-term rows (one producer, one consumer
// of a flow), so rows of one or two terms are resolved the moment they are
// added: a one-term row fixes its unknown to 0, a two-term row makes one
// unknown depend on another with a factor. Gaussian elimination with partial
// pivoting then works on the rows of three or more terms that are left, and
// back substitution finishes.
//
// Contradictions and unknowns that no row determines are not errors of the
// solver: it hands them to the virtual operations of the unknowns
// (OnConflictingEquation, OnUndetermined), which the plan's unknowns turn into
// messages, broken flow instances or exceptions. The solver raises nothing of
// its own; an exception raised by such a handler passes through and leaves the
// system in a state that can only be destroyed.
//
// The solver knows nothing of plans: a row carries an opaque tag (the plan
// passes the flow instance the row stands for) and an unknown is any subclass
// of TEquationObject.
//
// Calling order: create the system; add every unknown; for each row: create it
// with TEquation::Create, fill it with AddCoefficient, hand it to
// AddEquation; then Eliminate, BackSubstitute, ApplySolution; destroy the
// system.
//
// Cost: an index from each unknown to the rows that hold it and a union-find
// form of the links keep the reduction of plan-shaped systems close to linear
// in the number of rows; rows are sorted vectors of terms.
//
// Threads: a system, its rows and its unknowns belong to one thread; nothing
// is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace kuvo {

class TEquation;
class TEquationSystem;

// The relative tolerance of the solver: a sum cancels when it is smaller than
// this fraction of the added term, and two known unknowns agree with a row when
// the miss is at most this fraction of the first term.
inline constexpr double kEquationTolerance = 1e-5;

// One term of a row: coefficient times the unknown at unknownIndex.
struct TEquationElement {
  TEquationElement() = default;
  TEquationElement(int32_t aUnknownIndex, double aCoefficient)
      : unknownIndex(aUnknownIndex), coefficient(aCoefficient) {}

  int32_t unknownIndex = 0;  // position of the unknown in its system
  double coefficient = 0.0;
};

// One unknown; the base class of the plan's unknowns.
//
// Meaning of the value: for an unknown without link, its current value (the
// solution once known). For a linked unknown that is not known, the factor f
// with x = f * x(link). For a linked unknown that is known, its own value.
// A link always names a root (an unknown without link), and a linked unknown
// is known exactly when its root is.
//
// An unknown belongs to at most one system, which owns it. The setters are for
// subclasses preparing the unknown before it is added and for the handlers;
// they do not update dependent unknowns (see TEquationSystem::ResolveLinkedUnknowns).
class TEquationObject {
 public:
  TEquationObject() = default;
  virtual ~TEquationObject() = default;
  TEquationObject(const TEquationObject&) = delete;
  TEquationObject& operator=(const TEquationObject&) = delete;

  // Link nil, value and start value := aStartValue, not known. Call it before
  // the unknown is added to a system.
  void Init(double aStartValue);

  // The root this unknown depends on; nil for a root.
  TEquationObject* GetLink() const;
  double GetValue() const;
  double GetStartValue() const { return startValue_; }
  bool IsKnown() const { return known_; }
  // Position in the owning system; -1 before it is added.
  int32_t GetIndex() const { return index_; }

  // For a linked unknown that is not known this sets its factor.
  void SetValue(double aValue);
  void SetStartValue(double aValue) { startValue_ = aValue; }
  void SetKnown(bool aKnown) { known_ = aKnown; }

  // A row contradicts the known values. The handler may clear the row (the
  // solver then frees it) but must neither free rows nor add unknowns. The
  // base does nothing.
  virtual void OnConflictingEquation(TEquation& aRow);
  // No row determines this unknown. The base makes it known with its value.
  virtual void OnUndetermined();
  // Writes the solution to whatever the unknown stands for; true when the
  // written value changed. The base returns false.
  virtual bool ApplyValue();

 private:
  friend class TEquationSystem;
  friend class TEquation;

  // Internally links form a union-find forest: link_ may point to a non-root
  // ancestor with value_ the factor against it; GetLink and GetValue compress
  // the path first. Known linked unknowns always point at their root.
  mutable TEquationObject* link_ = nullptr;
  mutable double value_ = 0.0;
  double startValue_ = 0.0;
  bool known_ = false;
  int32_t index_ = -1;
  // Members of a root's group, as an intrusive list (roots only).
  TEquationObject* firstDependent_ = nullptr;
  TEquationObject* lastDependent_ = nullptr;
  TEquationObject* nextDependent_ = nullptr;
};

// One row: terms in ascending order of unknown index, at most one per index.
// A row always belongs to the system it was created with; the system owns it
// and frees it when it is reduced away, removed or when the system goes.
class TEquation {
 public:
  // A new empty row, appended to the system's row list. The pointer stays
  // valid until the row is freed (see TEquationSystem::AddEquation, Eliminate,
  // RemoveEquation). The tag is never looked at by the solver.
  static TEquation* Create(void* aTag, TEquationSystem& aSystem);

  ~TEquation() = default;
  TEquation(const TEquation&) = delete;
  TEquation& operator=(const TEquation&) = delete;

  int GetCount() const { return static_cast<int>(elements_.size()); }
  // The term at a position; nil out of range. Valid until the row changes.
  const TEquationElement* GetElement(int aPos) const;
  // The coefficient of exactly that unknown index (no redirection through
  // links); 0 when the row has no such term.
  double GetCoefficient(int32_t aIndex) const;
  // Sets the coefficient; a linked unknown's term goes to its root. 0 removes.
  void SetCoefficient(int32_t aIndex, double aValue);
  // Adds to the coefficient; a linked unknown's term goes to its root. A sum
  // smaller than kEquationTolerance times the added value removes the term.
  void AddCoefficient(int32_t aIndex, double aValue);
  // Removes every term; the row stays in its system.
  void Clear();
  // row := row - (a/b) * pivot, with b the pivot's and a this row's coefficient
  // of aIndex; nothing when either is 0.
  void EliminateWith(const TEquation& aPivot, int32_t aIndex);

  void* GetTag() const { return tag_; }
  TEquationSystem* GetSystem() const { return system_; }

 private:
  friend class TEquationSystem;
  TEquation(void* aTag, TEquationSystem* aSystem) : system_(aSystem), tag_(aTag) {}

  bool Holds(int32_t aIndex) const;
  void AddTerm(int32_t aIndex, double aValue);  // AddCoefficient without redirection
  void RemoveTerm(int32_t aIndex);
  void SizeChanged(size_t aOldSize);

  std::vector<TEquationElement> elements_;
  TEquationSystem* system_;
  void* tag_;
  int32_t id_ = -1;    // stable identity within the system
  size_t slot_ = 0;    // place in the system's row list
  int64_t order_ = 0;  // increases along the row list
};

// The system: owns its unknowns and rows. Destroying it frees the rows (last
// to first), then the unknowns (last to first).
class TEquationSystem {
 public:
  TEquationSystem() = default;
  ~TEquationSystem();
  TEquationSystem(const TEquationSystem&) = delete;
  TEquationSystem& operator=(const TEquationSystem&) = delete;

  // Appends an unknown (nil is ignored and gives -1); returns its index.
  int32_t AddUnknown(std::unique_ptr<TEquationObject> aUnknown);
  // Nil out of range.
  TEquationObject* GetUnknown(int32_t aIndex) const;
  int32_t GetUnknownCount() const { return static_cast<int32_t>(unknowns_.size()); }

  // Rows by position in the row list; nil out of range.
  TEquation* GetEquation(int aPos);
  int GetEquationCount() const { return liveRows_; }
  // Removes the row from the list and frees it (nil: nothing).
  void RemoveEquation(TEquation* aRow);

  // Reduces a filled row at once: one- and two-term rows are resolved, and
  // when that empties rows the remaining rows are examined again. Nil: nothing.
  void AddEquation(TEquation* aRow);
  void Eliminate();
  void BackSubstitute();
  // ApplyValue on every unknown in order, never stopping early; true when any
  // returned true.
  bool ApplySolution();

  // Every unknown depending on aRoot that is not known yet gets its value
  // (factor times the root's value) and becomes known.
  void ResolveLinkedUnknowns(TEquationObject& aRoot);
  int CountOpenUnknowns() const;
  // For a linked unknown at aIndex: rewrites the coefficient and the index so
  // that the term refers to the root. Nothing for other indices.
  void RedirectToRoot(double& aCoefficient, int32_t& aIndex) const;

 private:
  friend class TEquation;
  friend class TEquationObject;

  struct TOrderLess {
    using is_transparent = void;
    bool operator()(const TEquation* a, const TEquation* b) const { return a->order_ < b->order_; }
    bool operator()(const TEquation* a, int64_t b) const { return a->order_ < b; }
    bool operator()(int64_t a, const TEquation* b) const { return a < b->order_; }
  };

  static TEquationObject* FindRoot(const TEquationObject* aUnknown);

  void RegisterEquation(std::unique_ptr<TEquation> aRow);
  void FreeRow(TEquation* aRow);
  void Compact();
  void SwapRows(size_t aSlotA, size_t aSlotB);
  void NoteTermAdded(TEquation& aRow, int32_t aIndex);
  void NoteSizeChanged(TEquation& aRow, size_t aOldSize);
  // The live rows that hold the unknown, each once (the stored list is
  // cleaned on the way).
  const std::vector<int32_t>& RowsHolding(int32_t aIndex);

  bool ReduceOnEntry(TEquation& aRow);  // true when a conflict was reported
  void LinkUnknowns(TEquationObject* aRef, TEquationObject* aDep, double aFactor);
  void FixToZero(TEquationObject& aRoot);
  // Makes every dependent of a root that is not known yet known with
  // value := its factor times aRootValue, pointing at aNewRoot.
  void MaterialiseDependents(TEquationObject& aRoot, double aRootValue, TEquationObject& aNewRoot);
  void Reexamine();

  std::vector<std::unique_ptr<TEquationObject>> unknowns_;
  std::vector<std::unique_ptr<TEquation>> rowsById_;  // owner; nil once freed
  std::vector<TEquation*> rows_;                      // the row list; nil holes until compacted
  int liveRows_ = 0;
  size_t holes_ = 0;
  int64_t nextOrder_ = 0;
  std::vector<std::vector<int32_t>> rowsOfUnknown_;  // may hold stale ids
  std::vector<uint64_t> rowStamp_;
  uint64_t stampNow_ = 0;
  std::set<TEquation*, TOrderLess> upToTwoTerms_;  // rows of 0 to 2 terms
  std::set<TEquation*, TOrderLess> upToOneTerm_;   // rows of 0 or 1 term
  std::vector<int32_t> linkScratch_;
};

}  // namespace kuvo
