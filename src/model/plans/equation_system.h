// The linear equation system that scales the process instances of a plan.
//
// Every row states that a weighted sum of unknowns is zero (sum a*x = 0); a
// right-hand side arises only from unknowns whose values are already known.
// Plan networks are mostly chains of two-term rows (one producer, one consumer
// of a flow), so rows of one or two terms are resolved the moment they are
// added: a one-term row fixes its unknown to 0, a two-term row makes one
// unknown depend on another with a factor. Gaussian elimination with partial
// pivoting then works on the rows of three or more terms that are left, and
// back substitution finishes. A large core of such rows (LCA databases,
// recycling loops) goes to a sparse LU factorisation instead when that can
// tell that elimination would report nothing (equation_system_core.cpp):
// the handlers see what elimination gives them, and the values agree with
// elimination's within its cancellation rule.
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
// in the number of rows. Large systems are bound by memory traffic, so rows
// live in blocks owned by the system, keep a few terms inline, and the rows of
// up to two (one) terms are marked in bitsets instead of ordered trees; what
// the reduction keeps of an unknown (link, factor or value, group, rows)
// fills one cache line in blocks by index, apart from the unknown objects;
// and blocks pass from one system to the next on the same thread.
//
// Threads: a system, its rows and its unknowns belong to one thread; nothing
// is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace kuvo {

class TEquation;
class TEquationSystem;
class TTermSlots;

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
// An unknown belongs to at most one system, which owns it. Once added, its
// value, known flag and link live in the system (next to the other
// unknowns' state, where the reduction reads them); the accessors here reach
// them there. The setters are for subclasses preparing the unknown before it
// is added and for the handlers; they do not update dependent unknowns (see
// TEquationSystem::ResolveLinkedUnknowns).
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
  bool IsKnown() const;
  // Position in the owning system; -1 before it is added.
  int32_t GetIndex() const { return index_; }

  // For a linked unknown that is not known this sets its factor.
  void SetValue(double aValue);
  void SetStartValue(double aValue) { startValue_ = aValue; }
  void SetKnown(bool aKnown);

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

  TEquationSystem* system_ = nullptr;
  int32_t index_ = -1;
  // Until the unknown is added; then the system keeps them.
  double value_ = 0.0;
  bool known_ = false;
  double startValue_ = 0.0;
};

// A vector of trivially copyable values that keeps up to N of them inside the
// object (no allocation) and moves to the heap beyond. Internal storage of the
// solver's rows and of its index from unknowns to rows. Erasing near the front
// moves the values before the erased one (the vector may start past the
// beginning of its storage), so dropping the first terms of a long row costs
// what lies before them.
template <typename T, uint32_t N>
class TInlineVector {
  static_assert(std::is_trivially_copyable_v<T> && N > 0);

 public:
  TInlineVector() = default;
  ~TInlineVector() { Free(heap_); }
  TInlineVector(TInlineVector&& aOther) noexcept
      : heap_(aOther.heap_), size_(aOther.size_), capacity_(aOther.capacity_), front_(aOther.front_) {
    if (heap_ == nullptr) std::memcpy(buffer_, aOther.buffer_, sizeof buffer_);
    aOther.heap_ = nullptr;
    aOther.size_ = 0;
    aOther.capacity_ = N;
    aOther.front_ = 0;
  }
  TInlineVector(const TInlineVector&) = delete;
  TInlineVector& operator=(const TInlineVector&) = delete;
  TInlineVector& operator=(TInlineVector&&) = delete;

  T* begin() { return Data(); }
  T* end() { return Data() + size_; }
  const T* begin() const { return Data(); }
  const T* end() const { return Data() + size_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T& operator[](size_t aPos) { return Data()[aPos]; }
  const T& operator[](size_t aPos) const { return Data()[aPos]; }

  void clear() {
    size_ = 0;
    front_ = 0;
  }
  // Empties the vector and gives back its heap storage.
  void release() {
    Free(heap_);
    heap_ = nullptr;
    size_ = 0;
    capacity_ = N;
    front_ = 0;
  }
  // Room for aCapacity values from begin() on.
  void reserve(size_t aCapacity) {
    if (front_ + aCapacity <= capacity_) return;
    if (aCapacity <= capacity_) {
      // Room enough once the values move back to the start.
      std::memmove(static_cast<void*>(Base()), Data(), sizeof(T) * size_);
      front_ = 0;
      return;
    }
    size_t capacity = capacity_ * size_t{2};
    if (capacity < aCapacity) capacity = aCapacity;
    T* grown = static_cast<T*>(::operator new[](sizeof(T) * capacity));
    std::memcpy(static_cast<void*>(grown), Data(), sizeof(T) * size_);
    Free(heap_);
    heap_ = grown;
    capacity_ = static_cast<uint32_t>(capacity);
    front_ = 0;
  }
  // Sets the size within the room reserve() made; new values are undefined
  // until written.
  void resize(size_t aSize) { size_ = static_cast<uint32_t>(aSize); }
  void push_back(const T& aValue) {
    if (front_ + size_ == capacity_) reserve(size_t{size_} + 1);
    Data()[size_++] = aValue;
  }
  T* insert(T* aPos, const T& aValue) {
    const size_t at = static_cast<size_t>(aPos - Data());
    if (front_ + size_ == capacity_) reserve(size_t{size_} + 1);
    T* data = Data();
    std::memmove(static_cast<void*>(data + at + 1), data + at, sizeof(T) * (size_ - at));
    data[at] = aValue;
    ++size_;
    return data + at;
  }
  void erase(T* aPos) {
    T* data = Data();
    const size_t at = static_cast<size_t>(aPos - data);
    if (at < size_ / 2) {
      std::memmove(static_cast<void*>(data + 1), data, sizeof(T) * at);
      ++front_;
    } else {
      std::memmove(static_cast<void*>(data + at), data + at + 1, sizeof(T) * (size_ - at - 1));
    }
    --size_;
  }
  // Exchanges contents (inline buffers included) without allocating.
  void swap(TInlineVector& aOther) noexcept {
    unsigned char buffer[sizeof buffer_];
    std::memcpy(buffer, buffer_, sizeof buffer);
    std::memcpy(buffer_, aOther.buffer_, sizeof buffer);
    std::memcpy(aOther.buffer_, buffer, sizeof buffer);
    std::swap(heap_, aOther.heap_);
    std::swap(size_, aOther.size_);
    std::swap(capacity_, aOther.capacity_);
    std::swap(front_, aOther.front_);
  }
  void assign(const T* aFirst, const T* aLast) {
    const size_t count = static_cast<size_t>(aLast - aFirst);
    clear();
    reserve(count);
    std::memcpy(static_cast<void*>(Data()), aFirst, sizeof(T) * count);
    size_ = static_cast<uint32_t>(count);
  }

 private:
  static void Free(T* aHeap) {
    if (aHeap != nullptr) ::operator delete[](static_cast<void*>(aHeap));
  }
  T* Base() { return heap_ != nullptr ? heap_ : std::launder(reinterpret_cast<T*>(buffer_)); }
  const T* Base() const { return heap_ != nullptr ? heap_ : std::launder(reinterpret_cast<const T*>(buffer_)); }
  T* Data() { return Base() + front_; }
  const T* Data() const { return Base() + front_; }

  T* heap_ = nullptr;
  uint32_t size_ = 0;
  uint32_t capacity_ = N;
  uint32_t front_ = 0;  // values start this far into the storage
  alignas(T) unsigned char buffer_[sizeof(T) * N];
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

  ~TEquation();
  TEquation(const TEquation&) = delete;
  TEquation& operator=(const TEquation&) = delete;

  int GetCount() const { return dense_ != nullptr ? denseCount_ : static_cast<int>(elements_.size()); }
  // The term at a position; nil out of range. Valid until the row changes.
  const TEquationElement* GetElement(int aPos) const;
  // The coefficient of exactly that unknown index (no redirection through
  // links); 0 when the row has no such term.
  double GetCoefficient(int32_t aIndex) const;
  // Sets the coefficient; a linked unknown's term goes to its root. 0 removes.
  void SetCoefficient(int32_t aIndex, double aValue);
  // Adds to the coefficient; a linked unknown's term goes to its root. A sum
  // smaller than kEquationTolerance times the added value removes the term.
  // A long row that takes terms before its last one while the system is
  // built stops keeping them in order until they are read by position (see
  // slots_): filling or linking costs the same at any row length.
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

  // Rows of at least this many terms may turn unordered.
  static constexpr size_t kUnorderedFrom = 32;

  bool Holds(int32_t aIndex) const;
  // An unordered row orders its terms again and drops its table.
  void Settle() const {
    if (slots_ != nullptr) SettleNow();
  }
  void SettleNow() const;
  void MakeUnordered();
  // AddTerm, RemoveTerm and SetCoefficient on an unordered row.
  void UnorderedAdd(int32_t aIndex, double aValue);
  void UnorderedSet(int32_t aIndex, double aValue);
  void UnorderedRemove(int32_t aIndex);
  void UnorderedErase(int32_t aSlot);
  // On an unordered row, aFrom's term times aFactor goes to aTo (a root) and
  // aFrom's term goes: what AddCoefficient(aTo, a * aFactor) then
  // SetCoefficient(aFrom, 0) give, up to the order of the terms. Nothing
  // when the row lacks aFrom.
  void UnorderedMoveTerm(int32_t aFrom, int32_t aTo, double aFactor);
  // row := row + aFactor * pivot, for the pivot the system prepared
  // (PreparePivot: terms in range on unknowns without link) and a finite
  // factor: what one AddCoefficient per pivot term gives.
  void AddScaled(double aFactor);
  void AddScaledDense(double aFactor);
  void AddTerm(int32_t aIndex, double aValue);  // AddCoefficient without redirection
  void RemoveTerm(int32_t aIndex);
  void SizeChanged(size_t aOldSize);

  // What the index from unknowns to rows looks at comes first, next to the
  // terms: a row's visit touches as few cache lines as it can.
  bool live_ = true;    // false once freed (its storage stays until the system goes)
  int32_t id_ = -1;     // stable identity within the system
  uint64_t stamp_ = 0;  // RowsHolding's visit mark
  TEquationSystem* system_;
  // Plan rows join a producer with one to three consumers.
  TInlineVector<TEquationElement, 4> elements_;
  // During elimination a long row keeps its terms by core column in a dense
  // array instead (elements_ is then empty and denseCount_ counts the terms):
  // an update then costs what the pivot holds, not what the row holds.
  double* dense_ = nullptr;
  int32_t denseCount_ = 0;
  // A long row that takes terms in no order while the system is built keeps
  // them unordered (a removal moves the last term into the gap), with this
  // table from unknown index to position: an addition, removal or lookup
  // then costs the same at any length, where an ordered insertion moves half
  // the row. Every coefficient is still the sum of the same additions in the
  // same order. Anything that reads the terms by position or in order
  // orders them first (Settle); elimination and back substitution order
  // every row. Nil for an ordered row.
  TTermSlots* slots_ = nullptr;
  void* tag_;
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

  // Rows the last Eliminate updated with a pivot row (a measure of its work).
  int64_t GetRowUpdateCount() const { return rowUpdates_; }
  // Whether the last Eliminate left the core to the sparse factorisation
  // (see equation_system_core.cpp), and the terms of its factors.
  bool GetCoreFactored() const { return !factorSolution_.empty(); }
  int64_t GetFactorTermCount() const { return factorTerms_; }
  // The componentwise condition of the core that the last Eliminate offered
  // to the factorisation (0: none was measured), and whether it was computed
  // (the core's inverse is one-signed) rather than estimated.
  double GetCoreCondition() const { return coreCondition_; }
  bool GetCoreConditionComputed() const { return coreConditionComputed_; }
  // Cores with fewer open unknowns than this are always eliminated; the
  // default is kFactorCoreFrom. 0 offers every square core to the
  // factorisation, INT32_MAX none.
  void SetFactorCoreFrom(int32_t aOpenUnknowns) { factorCoreFrom_ = aOpenUnknowns; }
  static constexpr int32_t kFactorCoreFrom = 200;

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

  // A set of row orders (0 <= order < capacity) as bitsets in three levels:
  // a bit above stands for a non-empty word below, so the next member after an
  // order is found in a few word steps.
  class TOrderSet {
   public:
    void Reserve(int64_t aCapacity);
    void Insert(int64_t aOrder);
    void Erase(int64_t aOrder);
    bool Contains(int64_t aOrder) const;
    // The smallest member >= aFrom; -1 when there is none.
    int64_t Next(int64_t aFrom) const;

   private:
    static constexpr int kLevels = 3;
    int64_t NextAt(int aLevel, int64_t aFrom) const;
    std::vector<uint64_t> levels_[kLevels];
  };

  // Rows are kept in blocks of a fixed number (small enough to come from the
  // heap, not from fresh mapped pages); the block of id k is k / kBlockRows.
  static constexpr int32_t kBlockRows = 256;
  // Unknown states likewise, kStateBlock to a block.
  static constexpr int32_t kStateBlock = 1024;
  // Blocks go back to a store of the thread when the system goes, and the
  // next system on the thread takes them from there: a plan recalculated
  // over and over reuses warm memory instead of fresh pages every time.
  struct TRowBlockDeleter {
    void operator()(unsigned char* aBlock) const;
  };
  struct TStateBlockDeleter {
    void operator()(unsigned char* aBlock) const;
  };
  static unsigned char* TakeRowBlock();
  static unsigned char* TakeStateBlock();

  // What the reduction keeps of each unknown, by index: one cache line, so a
  // row's visit to an unknown costs one memory access. Internally links form
  // a union-find forest: link may name a non-root ancestor with value the
  // factor against it; FindRoot compresses the path first. Known linked
  // unknowns always name their root.
  struct alignas(64) TUnknownState {
    int32_t link = -1;
    // Members of a root's group, as an intrusive list (roots only).
    int32_t firstDependent = -1;
    int32_t lastDependent = -1;
    int32_t nextDependent = -1;
    double value = 0.0;
    bool known = false;
    TInlineVector<int32_t, 3> rows;  // ids of rows that held it; may be stale
  };

  int32_t FindRoot(int32_t aIndex) const;
  // GetValue of the unknown at aIndex.
  double ValueOf(int32_t aIndex) const;

  TEquation* RowById(int32_t aId) const;
  TEquation* NewRow(void* aTag);
  void FreeRow(TEquation* aRow);
  void Compact();
  void SwapRows(size_t aSlotA, size_t aSlotB);
  void NoteTermAdded(TEquation& aRow, int32_t aIndex);
  // Rows that turned unordered (some may be ordered again since, some
  // named twice); elimination and back substitution order them all, and
  // from elimination on no row turns unordered.
  void OrderAllRows();
  std::vector<TEquation*> unorderedRows_;
  bool keepOrdered_ = false;
  void NoteSizeChanged(TEquation& aRow, size_t aOldSize);
  // The live rows that hold the unknown, each once, into aIds (the stored list
  // is cleaned on the way).
  void RowsHolding(int32_t aIndex, std::vector<int32_t>& aIds);

  bool ReduceOnEntry(TEquation& aRow);  // true when a conflict was reported
  void LinkUnknowns(int32_t aRef, int32_t aDep, double aFactor);
  void FixToZero(int32_t aRoot);
  // Makes every dependent of a root that is not known yet known with
  // value := its factor times aRootValue, pointing at aNewRoot.
  void MaterialiseDependents(int32_t aRoot, double aRootValue, int32_t aNewRoot);
  void Reexamine();
  // Solves the rows left for elimination with a sparse LU factorisation when
  // that gives what elimination would: no report and the same values. False
  // (nothing changed) otherwise.
  bool FactorCore();
  // What FactorCore found: the values of the core's unknowns, written by
  // BackSubstitute.
  std::vector<std::pair<int32_t, double>> factorSolution_;
  int64_t factorTerms_ = 0;
  double coreCondition_ = 0.0;
  bool coreConditionComputed_ = false;
  int32_t factorCoreFrom_ = kFactorCoreFrom;

  std::vector<std::unique_ptr<TEquationObject>> unknowns_;
  TUnknownState& State(int32_t aIndex) const {
    const auto i = static_cast<size_t>(aIndex);
    return std::launder(reinterpret_cast<TUnknownState*>(stateBlocks_[i / kStateBlock].get()))[i % kStateBlock];
  }
  // The states of unknowns 0 .. count-1, constructed in place; FindRoot
  // compresses paths through const access.
  std::vector<std::unique_ptr<unsigned char[], TStateBlockDeleter>> stateBlocks_;
  mutable std::vector<int32_t> pathScratch_;
  // Storage of every row ever created, by id; a freed row's place is not
  // reused (its id may still stand in rowsOfUnknown_). Live rows are those in
  // rows_; each is constructed in place and destroyed when freed.
  std::vector<std::unique_ptr<unsigned char[], TRowBlockDeleter>> rowBlocks_;
  int32_t rowCount_ = 0;                               // ids handed out
  std::vector<TEquation*> rows_;                       // the row list; nil holes until compacted
  std::vector<TEquation*> rowOfOrder_;                 // nil once freed
  int liveRows_ = 0;
  size_t holes_ = 0;
  int64_t nextOrder_ = 0;
  uint64_t stampNow_ = 0;
  TOrderSet upToTwoTerms_;  // orders of the rows of 0 to 2 terms
  TOrderSet upToOneTerm_;   // orders of the rows of 0 or 1 term
  std::vector<int32_t> linkScratch_;
  // The pivot of an update: its terms in order (pivotTerms_), their core
  // columns, and its coefficients by unknown index (0 elsewhere) in
  // pivotValue_ until ReleasePivot; the mark of the last update that met each
  // index; the terms an update adds.
  void PreparePivot(const TEquation& aPivot);
  void ReleasePivot();
  uint32_t NextUpdateMark();
  std::vector<TEquationElement> pivotTerms_;
  std::vector<int32_t> pivotColumns_;
  std::vector<double> pivotValue_;
  std::vector<uint32_t> metInUpdate_;
  uint32_t updateMark_ = 0;
  std::vector<TEquationElement> fillScratch_;
  // Dense rows: the core columns are the unknowns the rows hold when
  // elimination starts, in index order (coreColumn_ by unknown, -1 for
  // others; coreUnknown_ by column); rows of more than denseFrom_ terms go
  // dense. Outside Eliminate every row is sparse.
  void SetUpCoreColumns();
  void Densify(TEquation& aRow);
  void Sparsify(TEquation& aRow) const;
  void SparsifyAll();
  std::vector<int32_t> coreColumn_;
  std::vector<int32_t> coreUnknown_;
  size_t denseFrom_ = SIZE_MAX;
  mutable int denseRows_ = 0;
  int64_t rowUpdates_ = 0;
};

}  // namespace kuvo
