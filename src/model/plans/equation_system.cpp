#include "model/plans/equation_system.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <utility>

namespace kuvo {

// ---- TEquationObject ----

void TEquationObject::Init(double aStartValue) {
  startValue_ = aStartValue;
  if (system_ == nullptr) {
    value_ = aStartValue;
    known_ = false;
    return;
  }
  TEquationSystem::TUnknownState& state = system_->State(index_);
  state.link = -1;
  state.value = aStartValue;
  state.known = false;
}

TEquationObject* TEquationObject::GetLink() const {
  if (system_ == nullptr || system_->State(index_).link < 0) return nullptr;
  return system_->unknowns_[static_cast<size_t>(system_->FindRoot(index_))].get();
}

double TEquationObject::GetValue() const { return system_ == nullptr ? value_ : system_->ValueOf(index_); }

bool TEquationObject::IsKnown() const {
  return system_ == nullptr ? known_ : system_->State(index_).known;
}

void TEquationObject::SetValue(double aValue) {
  if (system_ == nullptr) {
    value_ = aValue;
    return;
  }
  TEquationSystem::TUnknownState& state = system_->State(index_);
  if (state.link >= 0 && !state.known) system_->FindRoot(index_);
  state.value = aValue;
}

void TEquationObject::SetKnown(bool aKnown) {
  if (system_ == nullptr)
    known_ = aKnown;
  else
    system_->State(index_).known = aKnown;
}

void TEquationObject::OnConflictingEquation(TEquation& /*aRow*/) {}

void TEquationObject::OnUndetermined() { SetKnown(true); }

bool TEquationObject::ApplyValue() { return false; }

// ---- TEquation ----

TEquation* TEquation::Create(void* aTag, TEquationSystem& aSystem) { return aSystem.NewRow(aTag); }

const TEquationElement* TEquation::GetElement(int aPos) const {
  Settle();
  if (aPos < 0 || aPos >= GetCount()) return nullptr;
  if (dense_ != nullptr) system_->Sparsify(const_cast<TEquation&>(*this));
  return &elements_[static_cast<size_t>(aPos)];
}

namespace {

template <typename Terms>
auto LowerBound(Terms& elements, int32_t index) {
  return std::lower_bound(elements.begin(), elements.end(), index,
                          [](const TEquationElement& e, int32_t i) { return e.unknownIndex < i; });
}

// The cancellation rule shared by AddCoefficient and elimination.
bool Cancels(double sum, double added) { return std::fabs(sum) < kEquationTolerance * std::fabs(added); }

}  // namespace

// Positions of an unordered row's terms by unknown index: open addressing
// with linear probing, at most half full; a removal shifts the following
// cells of its run back, so no cell is ever marked deleted.
class TTermSlots {
 public:
  explicit TTermSlots(size_t aTerms) { Resize(aTerms); }

  int32_t Find(int32_t aIndex) const {
    if (aIndex < 0) return -1;  // -1 marks empty cells
    for (size_t i = Home(aIndex);; i = (i + 1) & mask_) {
      if (cells_[i].index == aIndex) return cells_[i].slot;
      if (cells_[i].index < 0) return -1;
    }
  }
  // aIndex is not in the table yet.
  void Insert(int32_t aIndex, int32_t aSlot) {
    if ((used_ + 1) * 2 > cells_.size()) Resize(used_ + 1);
    size_t i = Home(aIndex);
    while (cells_[i].index >= 0) i = (i + 1) & mask_;
    cells_[i] = {aIndex, aSlot};
    ++used_;
  }
  // aIndex is in the table.
  void Update(int32_t aIndex, int32_t aSlot) { cells_[Cell(aIndex)].slot = aSlot; }
  void Erase(int32_t aIndex) {
    size_t i = Cell(aIndex);
    for (size_t j = (i + 1) & mask_; cells_[j].index >= 0; j = (j + 1) & mask_) {
      // The cell at j may fill the gap at i when its home does not lie
      // between them.
      const size_t home = Home(cells_[j].index);
      if (((j - home) & mask_) >= ((j - i) & mask_)) {
        cells_[i] = cells_[j];
        i = j;
      }
    }
    cells_[i].index = -1;
    --used_;
  }

 private:
  struct TCell {
    int32_t index = -1;  // -1: empty
    int32_t slot = 0;
  };

  size_t Home(int32_t aIndex) const {
    return static_cast<size_t>((uint64_t{static_cast<uint32_t>(aIndex)} * 0x9E3779B97F4A7C15ULL) >> shift_);
  }
  size_t Cell(int32_t aIndex) const {
    size_t i = Home(aIndex);
    while (cells_[i].index != aIndex) i = (i + 1) & mask_;
    return i;
  }
  void Resize(size_t aTerms) {
    int bits = 4;
    while ((size_t{1} << bits) < aTerms * 4) ++bits;
    std::vector<TCell> old = std::move(cells_);
    cells_.assign(size_t{1} << bits, TCell{});
    mask_ = cells_.size() - 1;
    shift_ = 64 - bits;
    used_ = 0;
    for (const TCell& c : old) {
      if (c.index < 0) continue;
      size_t i = Home(c.index);
      while (cells_[i].index >= 0) i = (i + 1) & mask_;
      cells_[i] = c;
      ++used_;
    }
  }

  std::vector<TCell> cells_;
  size_t mask_ = 0;
  int shift_ = 64;
  size_t used_ = 0;
};

bool TEquation::Holds(int32_t aIndex) const {
  if (slots_ != nullptr) return slots_->Find(aIndex) >= 0;
  if (dense_ != nullptr) return GetCoefficient(aIndex) != 0.0;
  auto it = LowerBound(elements_, aIndex);
  return it != elements_.end() && it->unknownIndex == aIndex;
}

double TEquation::GetCoefficient(int32_t aIndex) const {
  if (slots_ != nullptr) {
    const int32_t slot = slots_->Find(aIndex);
    return slot < 0 ? 0.0 : elements_[static_cast<size_t>(slot)].coefficient;
  }
  if (dense_ != nullptr) {
    const int32_t column = aIndex >= 0 && aIndex < system_->GetUnknownCount()
                               ? system_->coreColumn_[static_cast<size_t>(aIndex)]
                               : -1;
    return column < 0 ? 0.0 : dense_[column];
  }
  auto it = LowerBound(elements_, aIndex);
  return it != elements_.end() && it->unknownIndex == aIndex ? it->coefficient : 0.0;
}

void TEquation::SizeChanged(size_t aOldSize) {
  if (system_ != nullptr) system_->NoteSizeChanged(*this, aOldSize);
}

void TEquation::AddTerm(int32_t aIndex, double aValue) {
  if (slots_ != nullptr) {
    UnorderedAdd(aIndex, aValue);
    return;
  }
  if (dense_ != nullptr) system_->Sparsify(*this);
  const size_t oldSize = elements_.size();
  auto it = LowerBound(elements_, aIndex);
  if (it != elements_.end() && it->unknownIndex == aIndex) {
    const double sum = it->coefficient + aValue;
    if (Cancels(sum, aValue)) {
      elements_.erase(it);
      SizeChanged(oldSize);
    } else {
      it->coefficient = sum;
    }
    return;
  }
  elements_.insert(it, TEquationElement(aIndex, aValue));
  if (system_ != nullptr) system_->NoteTermAdded(*this, aIndex);
  SizeChanged(oldSize);
}

void TEquation::RemoveTerm(int32_t aIndex) {
  if (slots_ != nullptr) {
    UnorderedRemove(aIndex);
    return;
  }
  if (dense_ != nullptr) system_->Sparsify(*this);
  auto it = LowerBound(elements_, aIndex);
  if (it == elements_.end() || it->unknownIndex != aIndex) return;
  const size_t oldSize = elements_.size();
  elements_.erase(it);
  SizeChanged(oldSize);
}

void TEquation::AddCoefficient(int32_t aIndex, double aValue) {
  if (aValue == 0.0 || system_ == nullptr || aIndex < 0 || aIndex >= system_->GetUnknownCount()) return;
  if (system_->State(aIndex).link >= 0) system_->RedirectToRoot(aValue, aIndex);
  if (slots_ == nullptr && dense_ == nullptr && !system_->keepOrdered_ && elements_.size() >= kUnorderedFrom &&
      aIndex < elements_[elements_.size() - 1].unknownIndex)
    MakeUnordered();
  AddTerm(aIndex, aValue);
}

void TEquation::SetCoefficient(int32_t aIndex, double aValue) {
  if (system_ == nullptr || aIndex < 0 || aIndex >= system_->GetUnknownCount()) return;
  if (system_->State(aIndex).link >= 0) {
    RemoveTerm(aIndex);
    system_->RedirectToRoot(aValue, aIndex);
    AddCoefficient(aIndex, aValue);
    return;
  }
  if (aValue == 0.0) {
    RemoveTerm(aIndex);
    return;
  }
  if (slots_ != nullptr) {
    UnorderedSet(aIndex, aValue);
    return;
  }
  if (dense_ != nullptr) system_->Sparsify(*this);
  auto it = LowerBound(elements_, aIndex);
  if (it != elements_.end() && it->unknownIndex == aIndex) {
    it->coefficient = aValue;
    return;
  }
  const size_t oldSize = elements_.size();
  elements_.insert(it, TEquationElement(aIndex, aValue));
  system_->NoteTermAdded(*this, aIndex);
  SizeChanged(oldSize);
}

void TEquation::Clear() {
  Settle();  // nothing to order: it only drops the table
  if (dense_ != nullptr) system_->Sparsify(*this);
  const size_t oldSize = elements_.size();
  elements_.clear();
  SizeChanged(oldSize);
}

void TEquation::EliminateWith(const TEquation& aPivot, int32_t aIndex) {
  const double b = aPivot.GetCoefficient(aIndex);
  const double c = GetCoefficient(aIndex);
  if (b == 0.0 || c == 0.0) return;
  const double g = -c / b;
  Settle();
  aPivot.Settle();
  if (system_ != nullptr) {
    system_->Sparsify(*this);
    system_->Sparsify(const_cast<TEquation&>(aPivot));
  }
  // Each pivot term touches only its own index, so a merge of the two ordered
  // term lists gives what one AddCoefficient per pivot term gives. Terms that
  // would need redirection (not met in a reduced system) take the plain way.
  bool plain = &aPivot == this || system_ == nullptr;
  if (!plain) {
    const int32_t unknownCount = system_->GetUnknownCount();
    for (const TEquationElement& e : aPivot.elements_) {
      if (e.unknownIndex < 0 || e.unknownIndex >= unknownCount || system_->State(e.unknownIndex).link >= 0) {
        plain = true;
        break;
      }
    }
  }
  if (plain) {
    const std::vector<TEquationElement> pivot(aPivot.elements_.begin(), aPivot.elements_.end());
    for (const TEquationElement& e : pivot) AddCoefficient(e.unknownIndex, e.coefficient * g);
    return;
  }
  if (!std::isfinite(g)) {
    for (const TEquationElement& e : aPivot.elements_) AddCoefficient(e.unknownIndex, e.coefficient * g);
    return;
  }
  system_->PreparePivot(aPivot);
  AddScaled(g);
  system_->ReleasePivot();
}

// ---- Unordered rows ----

TEquation::~TEquation() {
  delete[] dense_;
  delete slots_;
}

void TEquation::MakeUnordered() {
  slots_ = new TTermSlots(elements_.size());
  for (size_t k = 0; k < elements_.size(); ++k) slots_->Insert(elements_[k].unknownIndex, static_cast<int32_t>(k));
  system_->unorderedRows_.push_back(this);
}

void TEquation::SettleNow() const {
  auto& row = const_cast<TEquation&>(*this);
  std::sort(row.elements_.begin(), row.elements_.end(),
            [](const TEquationElement& a, const TEquationElement& b) { return a.unknownIndex < b.unknownIndex; });
  delete row.slots_;
  row.slots_ = nullptr;
}

void TEquation::UnorderedErase(int32_t aSlot) {
  const auto at = static_cast<size_t>(aSlot);
  const int32_t index = elements_[at].unknownIndex;
  const size_t last = elements_.size() - 1;
  if (at != last) {
    elements_[at] = elements_[last];
    slots_->Update(elements_[at].unknownIndex, aSlot);
  }
  elements_.resize(last);
  slots_->Erase(index);
}

void TEquation::UnorderedAdd(int32_t aIndex, double aValue) {
  const size_t oldSize = elements_.size();
  const int32_t slot = slots_->Find(aIndex);
  if (slot < 0) {
    elements_.push_back(TEquationElement(aIndex, aValue));
    slots_->Insert(aIndex, static_cast<int32_t>(oldSize));
    system_->NoteTermAdded(*this, aIndex);
    SizeChanged(oldSize);
    return;
  }
  TEquationElement& e = elements_[static_cast<size_t>(slot)];
  const double sum = e.coefficient + aValue;
  if (Cancels(sum, aValue)) {
    UnorderedErase(slot);
    SizeChanged(oldSize);
  } else {
    e.coefficient = sum;
  }
}

void TEquation::UnorderedSet(int32_t aIndex, double aValue) {
  const int32_t slot = slots_->Find(aIndex);
  if (slot >= 0) {
    elements_[static_cast<size_t>(slot)].coefficient = aValue;
    return;
  }
  const size_t oldSize = elements_.size();
  elements_.push_back(TEquationElement(aIndex, aValue));
  slots_->Insert(aIndex, static_cast<int32_t>(oldSize));
  system_->NoteTermAdded(*this, aIndex);
  SizeChanged(oldSize);
}

void TEquation::UnorderedRemove(int32_t aIndex) {
  const int32_t slot = slots_->Find(aIndex);
  if (slot < 0) return;
  const size_t oldSize = elements_.size();
  UnorderedErase(slot);
  SizeChanged(oldSize);
}

void TEquation::UnorderedMoveTerm(int32_t aFrom, int32_t aTo, double aFactor) {
  const int32_t from = slots_->Find(aFrom);
  if (from < 0) return;
  const double add = elements_[static_cast<size_t>(from)].coefficient * aFactor;
  if (add != 0.0) {
    // Where the row lacks aTo (the usual case), aTo takes aFrom's place: one
    // lookup of each and no term moved. The size does not change, and long
    // enough rows (more than 3 terms) pass no mark of short rows on the way.
    const int32_t to = slots_->Find(aTo);
    if (to < 0 && elements_.size() > 3) {
      elements_[static_cast<size_t>(from)] = TEquationElement(aTo, add);
      slots_->Erase(aFrom);
      slots_->Insert(aTo, from);
      system_->NoteTermAdded(*this, aTo);
      return;
    }
    // Where it holds aTo (rows of heavily used products mostly do) and the
    // sum stands, aFrom's term goes by its slot.
    if (to >= 0) {
      TEquationElement& e = elements_[static_cast<size_t>(to)];
      const double sum = e.coefficient + add;
      if (!Cancels(sum, add)) {
        e.coefficient = sum;
        const size_t oldSize = elements_.size();
        UnorderedErase(from);
        SizeChanged(oldSize);
        return;
      }
    }
    UnorderedAdd(aTo, add);
  }
  UnorderedRemove(aFrom);
}

void TEquationSystem::OrderAllRows() {
  for (TEquation* row : unorderedRows_) row->Settle();
  unorderedRows_.clear();
}

// The row is updated where it stands, looking each of its terms up in the
// scattered pivot: no step depends on the one before, and a long row that
// takes a short pivot moves nothing. Each term gets what AddCoefficient would
// add (nothing for a product that underflows to 0; a term the pivot lacks
// gets 0), a sum that cancels removes the term, and terms of the pivot that
// the row lacks are merged in after.
void TEquation::AddScaled(double aFactor) {
  const std::vector<TEquationElement>& pivot = system_->pivotTerms_;
  const size_t oldSize = elements_.size();
  const double* pivotValue = system_->pivotValue_.data();
  uint32_t* met = system_->metInUpdate_.data();
  const uint32_t mark = system_->NextUpdateMark();
  TEquationElement* cancelled = nullptr;
  size_t cancelledCount = 0;
  size_t hits = 0;
  for (TEquationElement* e = elements_.begin(), *end = elements_.end(); e != end; ++e) {
    const auto k = static_cast<size_t>(e->unknownIndex);
    const double u = pivotValue[k];
    const double add = u * aFactor;
    const double sum = e->coefficient + add;
    e->coefficient = sum;
    hits += u != 0.0 ? 1 : 0;
    met[k] = mark;
    if (Cancels(sum, add)) [[unlikely]] {
      if (cancelledCount++ == 0) cancelled = e;
      e->unknownIndex = -1;  // dropped below
    }
  }
  if (cancelledCount == 1) {
    elements_.erase(cancelled);
  } else if (cancelledCount > 1) {
    TEquationElement* w = cancelled;
    for (TEquationElement* e = cancelled, *end = elements_.end(); e != end; ++e) {
      if (e->unknownIndex >= 0) *w++ = *e;
    }
    elements_.resize(static_cast<size_t>(w - elements_.begin()));
  }
  if (hits == pivot.size()) {
    SizeChanged(oldSize);
    return;
  }
  std::vector<TEquationElement>& fill = system_->fillScratch_;
  fill.clear();
  for (const TEquationElement& p : pivot) {
    if (met[static_cast<size_t>(p.unknownIndex)] == mark) continue;
    const double x = p.coefficient * aFactor;
    if (x != 0.0) fill.emplace_back(p.unknownIndex, x);
  }
  if (!fill.empty()) {
    // Both lists are ordered: merge from the back into the grown row.
    const size_t kept = elements_.size();
    elements_.reserve(kept + fill.size());
    elements_.resize(kept + fill.size());
    TEquationElement* data = elements_.begin();
    ptrdiff_t i = static_cast<ptrdiff_t>(kept) - 1;
    ptrdiff_t j = static_cast<ptrdiff_t>(fill.size()) - 1;
    for (ptrdiff_t w = static_cast<ptrdiff_t>(kept + fill.size()) - 1; j >= 0; --w) {
      if (i >= 0 && data[i].unknownIndex > fill[static_cast<size_t>(j)].unknownIndex) data[w] = data[i--];
      else data[w] = fill[static_cast<size_t>(j--)];
    }
    for (const TEquationElement& f : fill) system_->NoteTermAdded(*this, f.unknownIndex);
  }
  SizeChanged(oldSize);
}

// A dense row looks each pivot term up by its column: the cost is what the
// pivot holds. Same sums, same cancellation as AddScaled.
void TEquation::AddScaledDense(double aFactor) {
  const int oldCount = denseCount_;
  const std::vector<TEquationElement>& pivot = system_->pivotTerms_;
  const int32_t* columns = system_->pivotColumns_.data();
  double* dense = dense_;
  int count = denseCount_;
  for (size_t j = 0; j < pivot.size(); ++j) {
    const double x = pivot[j].coefficient * aFactor;
    if (x == 0.0) continue;
    double& v = dense[columns[j]];
    if (v == 0.0) {
      v = x;
      ++count;
      system_->NoteTermAdded(*this, pivot[j].unknownIndex);
      continue;
    }
    const double sum = v + x;
    if (Cancels(sum, x)) {
      v = 0.0;
      --count;
    } else {
      v = sum;
    }
  }
  denseCount_ = count;
  SizeChanged(static_cast<size_t>(oldCount));
}

// ---- TEquationSystem: block stores ----

namespace {

constexpr std::align_val_t kBlockAlign{64};
// What a thread keeps for the next system, per kind of block: enough for
// plans of a few hundred thousand rows; beyond it blocks are freed.
constexpr size_t kKeptBytes = size_t{64} << 20;

// Blocks of one size that the systems of a thread hand on to each other.
class TBlockStore {
 public:
  explicit TBlockStore(size_t aBytes) : bytes_(aBytes) {}
  ~TBlockStore() {
    for (unsigned char* block : kept_) ::operator delete[](block, kBlockAlign);
  }
  TBlockStore(const TBlockStore&) = delete;
  TBlockStore& operator=(const TBlockStore&) = delete;

  unsigned char* Take() {
    if (kept_.empty()) return static_cast<unsigned char*>(::operator new[](bytes_, kBlockAlign));
    unsigned char* block = kept_.back();
    kept_.pop_back();
    return block;
  }
  void Give(unsigned char* aBlock) {
    if (aBlock == nullptr) return;
    if ((kept_.size() + 1) * bytes_ > kKeptBytes) {
      ::operator delete[](aBlock, kBlockAlign);
      return;
    }
    kept_.push_back(aBlock);
  }

 private:
  size_t bytes_;
  std::vector<unsigned char*> kept_;
};

template <size_t Bytes>
TBlockStore& StoreFor() {
  thread_local TBlockStore store(Bytes);
  return store;
}

}  // namespace

unsigned char* TEquationSystem::TakeRowBlock() { return StoreFor<sizeof(TEquation) * kBlockRows>().Take(); }

unsigned char* TEquationSystem::TakeStateBlock() { return StoreFor<sizeof(TUnknownState) * kStateBlock>().Take(); }

void TEquationSystem::TRowBlockDeleter::operator()(unsigned char* aBlock) const {
  StoreFor<sizeof(TEquation) * kBlockRows>().Give(aBlock);
}

void TEquationSystem::TStateBlockDeleter::operator()(unsigned char* aBlock) const {
  StoreFor<sizeof(TUnknownState) * kStateBlock>().Give(aBlock);
}

// ---- TEquationSystem: unknowns and rows ----

TEquationSystem::~TEquationSystem() {
  for (size_t slot = rows_.size(); slot-- > 0;) {
    if (rows_[slot] != nullptr) rows_[slot]->~TEquation();
  }
  // Freed rows were released, not destroyed.
  for (int32_t id = rowCount_; id-- > 0;) {
    TEquation* row = RowById(id);
    if (!row->live_) row->~TEquation();
  }
  for (int32_t i = GetUnknownCount(); i-- > 0;) State(i).~TUnknownState();
  while (!unknowns_.empty()) unknowns_.pop_back();
}

int32_t TEquationSystem::AddUnknown(std::unique_ptr<TEquationObject> aUnknown) {
  if (aUnknown == nullptr) return -1;
  assert(aUnknown->system_ == nullptr && "an unknown belongs to one system");
  const int32_t index = GetUnknownCount();
  if (static_cast<size_t>(index) / kStateBlock == stateBlocks_.size()) stateBlocks_.emplace_back(TakeStateBlock());
  TUnknownState& state = *new (&State(index)) TUnknownState();
  state.value = aUnknown->value_;
  state.known = aUnknown->known_;
  aUnknown->system_ = this;
  aUnknown->index_ = index;
  unknowns_.push_back(std::move(aUnknown));
  return index;
}

TEquationObject* TEquationSystem::GetUnknown(int32_t aIndex) const {
  if (aIndex < 0 || aIndex >= GetUnknownCount()) return nullptr;
  return unknowns_[static_cast<size_t>(aIndex)].get();
}

TEquation* TEquationSystem::RowById(int32_t aId) const {
  const auto id = static_cast<size_t>(aId);
  return std::launder(reinterpret_cast<TEquation*>(rowBlocks_[id / kBlockRows].get()) + id % kBlockRows);
}

TEquation* TEquationSystem::NewRow(void* aTag) {
  // Positions are used only through GetEquation and elimination, so holes
  // left by freed rows are closed lazily.
  if (holes_ > 1024 && holes_ > static_cast<size_t>(liveRows_)) Compact();
  const int32_t id = rowCount_;
  const size_t block = static_cast<size_t>(id) / kBlockRows;
  if (block == rowBlocks_.size()) {
    rowBlocks_.emplace_back(TakeRowBlock());
  }
  ++rowCount_;
  unsigned char* place = rowBlocks_[block].get() + sizeof(TEquation) * (static_cast<size_t>(id) % kBlockRows);
  TEquation* row = new (place) TEquation(aTag, this);
  row->id_ = id;
  row->slot_ = rows_.size();
  row->order_ = nextOrder_++;
  rows_.push_back(row);
  rowOfOrder_.push_back(row);
  ++liveRows_;
  upToTwoTerms_.Reserve(nextOrder_);
  upToOneTerm_.Reserve(nextOrder_);
  upToTwoTerms_.Insert(row->order_);
  upToOneTerm_.Insert(row->order_);
  return row;
}

void TEquationSystem::FreeRow(TEquation* aRow) {
  assert(aRow->system_ == this && aRow->live_ && rows_[aRow->slot_] == aRow);
  upToTwoTerms_.Erase(aRow->order_);
  upToOneTerm_.Erase(aRow->order_);
  rowOfOrder_[static_cast<size_t>(aRow->order_)] = nullptr;
  rows_[aRow->slot_] = nullptr;
  ++holes_;
  --liveRows_;
  delete aRow->slots_;
  aRow->slots_ = nullptr;
  aRow->elements_.release();
  if (aRow->dense_ != nullptr) {
    delete[] aRow->dense_;
    aRow->dense_ = nullptr;
    --denseRows_;
  }
  aRow->live_ = false;
}

void TEquationSystem::RemoveEquation(TEquation* aRow) {
  if (aRow != nullptr) FreeRow(aRow);
}

void TEquationSystem::Compact() {
  if (holes_ == 0) return;
  size_t w = 0;
  for (TEquation* row : rows_) {
    if (row == nullptr) continue;
    row->slot_ = w;
    rows_[w++] = row;
  }
  rows_.resize(w);
  holes_ = 0;
}

TEquation* TEquationSystem::GetEquation(int aPos) {
  if (aPos < 0 || aPos >= liveRows_) return nullptr;
  Compact();
  return rows_[static_cast<size_t>(aPos)];
}

void TEquationSystem::SwapRows(size_t aSlotA, size_t aSlotB) {
  if (aSlotA == aSlotB) return;
  TEquation* a = rows_[aSlotA];
  TEquation* b = rows_[aSlotB];
  // The marks go with the rows: swap them along with the orders.
  const bool a2 = upToTwoTerms_.Contains(a->order_), a1 = upToOneTerm_.Contains(a->order_);
  const bool b2 = upToTwoTerms_.Contains(b->order_), b1 = upToOneTerm_.Contains(b->order_);
  std::swap(a->order_, b->order_);
  std::swap(a->slot_, b->slot_);
  std::swap(rows_[aSlotA], rows_[aSlotB]);
  rowOfOrder_[static_cast<size_t>(a->order_)] = a;
  rowOfOrder_[static_cast<size_t>(b->order_)] = b;
  if (a2 != b2) {
    if (a2) upToTwoTerms_.Insert(a->order_), upToTwoTerms_.Erase(b->order_);
    else upToTwoTerms_.Insert(b->order_), upToTwoTerms_.Erase(a->order_);
  }
  if (a1 != b1) {
    if (a1) upToOneTerm_.Insert(a->order_), upToOneTerm_.Erase(b->order_);
    else upToOneTerm_.Insert(b->order_), upToOneTerm_.Erase(a->order_);
  }
}

void TEquationSystem::NoteTermAdded(TEquation& aRow, int32_t aIndex) {
  State(aIndex).rows.push_back(aRow.id_);
}

void TEquationSystem::NoteSizeChanged(TEquation& aRow, size_t aOldSize) {
  const auto size = static_cast<size_t>(aRow.GetCount());
  if ((aOldSize <= 2) != (size <= 2)) {
    if (size <= 2) upToTwoTerms_.Insert(aRow.order_);
    else upToTwoTerms_.Erase(aRow.order_);
  }
  if ((aOldSize <= 1) != (size <= 1)) {
    if (size <= 1) upToOneTerm_.Insert(aRow.order_);
    else upToOneTerm_.Erase(aRow.order_);
  }
}

void TEquationSystem::RowsHolding(int32_t aIndex, std::vector<int32_t>& aIds) {
  TInlineVector<int32_t, 3>& ids = State(aIndex).rows;
  ++stampNow_;
  size_t w = 0;
  for (int32_t id : ids) {
    TEquation* row = RowById(id);
    if (!row->live_ || row->stamp_ == stampNow_ || !row->Holds(aIndex)) continue;
    row->stamp_ = stampNow_;
    ids[w++] = id;
  }
  ids.resize(w);
  aIds.assign(ids.begin(), ids.end());
}

void TEquationSystem::PreparePivot(const TEquation& aPivot) {
  const auto count = static_cast<size_t>(GetUnknownCount());
  if (pivotValue_.size() < count) {
    pivotValue_.resize(count, 0.0);
    metInUpdate_.resize(count, 0);
  }
  pivotTerms_.clear();
  pivotColumns_.clear();
  if (aPivot.dense_ != nullptr) {
    const double* dense = aPivot.dense_;
    for (size_t column = 0; column < coreUnknown_.size(); ++column) {
      if (dense[column] == 0.0) continue;
      pivotTerms_.emplace_back(coreUnknown_[column], dense[column]);
      pivotColumns_.push_back(static_cast<int32_t>(column));
    }
  } else {
    pivotTerms_.assign(aPivot.elements_.begin(), aPivot.elements_.end());
    // Rows may go dense during this pivot's updates.
    if (denseFrom_ != SIZE_MAX) {
      for (const TEquationElement& e : pivotTerms_) pivotColumns_.push_back(coreColumn_[static_cast<size_t>(e.unknownIndex)]);
    }
  }
  for (const TEquationElement& e : pivotTerms_) pivotValue_[static_cast<size_t>(e.unknownIndex)] = e.coefficient;
}

void TEquationSystem::ReleasePivot() {
  for (const TEquationElement& e : pivotTerms_) pivotValue_[static_cast<size_t>(e.unknownIndex)] = 0.0;
}

void TEquationSystem::SetUpCoreColumns() {
  const auto count = static_cast<size_t>(GetUnknownCount());
  coreColumn_.assign(count, -1);
  coreUnknown_.clear();
  for (const TEquation* row : rows_) {
    if (row == nullptr) continue;
    for (const TEquationElement& e : row->elements_) coreColumn_[static_cast<size_t>(e.unknownIndex)] = 0;
  }
  for (size_t i = 0; i < count; ++i) {
    if (coreColumn_[i] < 0) continue;
    coreColumn_[i] = static_cast<int32_t>(coreUnknown_.size());
    coreUnknown_.push_back(static_cast<int32_t>(i));
  }
  // A dense row takes 8 bytes a column, a term 16: beyond a quarter of the
  // columns the dense form costs at most twice the memory.
  denseFrom_ = coreUnknown_.size() >= 256 ? coreUnknown_.size() / 4 : SIZE_MAX;
}

void TEquationSystem::Densify(TEquation& aRow) {
  for (const TEquationElement& e : aRow.elements_) {
    if (coreColumn_[static_cast<size_t>(e.unknownIndex)] < 0) return;  // a term a handler added
  }
  auto* dense = new double[coreUnknown_.size()]();
  for (const TEquationElement& e : aRow.elements_) dense[coreColumn_[static_cast<size_t>(e.unknownIndex)]] = e.coefficient;
  aRow.denseCount_ = static_cast<int32_t>(aRow.elements_.size());
  aRow.elements_.release();
  aRow.dense_ = dense;
  ++denseRows_;
}

void TEquationSystem::Sparsify(TEquation& aRow) const {
  if (aRow.dense_ == nullptr) return;
  aRow.elements_.clear();
  aRow.elements_.reserve(static_cast<size_t>(aRow.denseCount_));
  for (size_t column = 0; column < coreUnknown_.size(); ++column) {
    if (aRow.dense_[column] != 0.0) aRow.elements_.push_back(TEquationElement(coreUnknown_[column], aRow.dense_[column]));
  }
  delete[] aRow.dense_;
  aRow.dense_ = nullptr;
  aRow.denseCount_ = 0;
  --denseRows_;
}

void TEquationSystem::SparsifyAll() {
  if (denseRows_ == 0) return;
  for (TEquation* row : rows_) {
    if (row != nullptr) Sparsify(*row);
  }
}

uint32_t TEquationSystem::NextUpdateMark() {
  if (++updateMark_ == 0) {
    std::fill(metInUpdate_.begin(), metInUpdate_.end(), 0);
    updateMark_ = 1;
  }
  return updateMark_;
}

// ---- TEquationSystem::TOrderSet ----

void TEquationSystem::TOrderSet::Reserve(int64_t aCapacity) {
  auto words = static_cast<size_t>((aCapacity + 63) / 64);
  if (words <= levels_[0].size()) return;
  words = std::max(words, levels_[0].size() * 2);
  for (std::vector<uint64_t>& level : levels_) {
    level.resize(words, 0);
    words = (words + 63) / 64;
  }
}

void TEquationSystem::TOrderSet::Insert(int64_t aOrder) {
  auto bit = static_cast<uint64_t>(aOrder);
  for (std::vector<uint64_t>& level : levels_) {
    level[bit / 64] |= uint64_t{1} << (bit % 64);
    bit /= 64;
  }
}

void TEquationSystem::TOrderSet::Erase(int64_t aOrder) {
  auto bit = static_cast<uint64_t>(aOrder);
  for (std::vector<uint64_t>& level : levels_) {
    uint64_t& word = level[bit / 64];
    word &= ~(uint64_t{1} << (bit % 64));
    if (word != 0) return;
    bit /= 64;
  }
}

bool TEquationSystem::TOrderSet::Contains(int64_t aOrder) const {
  const auto bit = static_cast<uint64_t>(aOrder);
  return bit / 64 < levels_[0].size() && (levels_[0][bit / 64] >> (bit % 64) & 1) != 0;
}

int64_t TEquationSystem::TOrderSet::Next(int64_t aFrom) const { return NextAt(0, std::max<int64_t>(aFrom, 0)); }

int64_t TEquationSystem::TOrderSet::NextAt(int aLevel, int64_t aFrom) const {
  const std::vector<uint64_t>& level = levels_[aLevel];
  auto word = static_cast<size_t>(aFrom / 64);
  if (word >= level.size()) return -1;
  const uint64_t bits = level[word] & (~uint64_t{0} << (aFrom % 64));
  if (bits != 0) return static_cast<int64_t>(word * 64) + std::countr_zero(bits);
  if (aLevel + 1 == kLevels) {
    for (++word; word < level.size(); ++word) {
      if (level[word] != 0) return static_cast<int64_t>(word * 64) + std::countr_zero(level[word]);
    }
    return -1;
  }
  // The next non-empty word of this level, found one level up.
  const int64_t next = NextAt(aLevel + 1, static_cast<int64_t>(word) + 1);
  if (next < 0) return -1;
  return next * 64 + std::countr_zero(level[static_cast<size_t>(next)]);
}

// ---- TEquationSystem: links ----

int32_t TEquationSystem::FindRoot(int32_t aIndex) const {
  const int32_t parent = State(aIndex).link;
  if (parent < 0) return aIndex;
  if (State(parent).link < 0) return parent;
  // Path compression: each factor becomes the product of the factors up to
  // the root. Only open unknowns have longer paths.
  std::vector<int32_t>& path = pathScratch_;
  path.clear();
  int32_t x = aIndex;
  while (State(x).link >= 0) {
    path.push_back(x);
    x = State(x).link;
  }
  const int32_t root = x;
  for (size_t k = path.size() - 1; k-- > 0;) {
    TUnknownState& node = State(path[k]);
    node.value = node.value * State(node.link).value;
    node.link = root;
  }
  return root;
}

double TEquationSystem::ValueOf(int32_t aIndex) const {
  const TUnknownState& state = State(aIndex);
  if (state.link >= 0 && !state.known) FindRoot(aIndex);
  return state.value;
}

void TEquationSystem::RedirectToRoot(double& aCoefficient, int32_t& aIndex) const {
  if (aIndex < 0 || aIndex >= GetUnknownCount()) return;
  const TUnknownState& u = State(aIndex);
  if (u.link < 0) return;
  const int32_t root = FindRoot(aIndex);
  const double value = u.value;  // the path is compressed: the factor against the root
  const double rootValue = State(root).value;
  if (u.known && value != 0.0) {
    if (rootValue == 0.0) return;
    aCoefficient = aCoefficient * value / rootValue;
  } else {
    aCoefficient = aCoefficient * value;
  }
  aIndex = root;
}

void TEquationSystem::MaterialiseDependents(int32_t aRoot, double aRootValue, int32_t aNewRoot) {
  // One walk over the group: a member's factor is against its parent, so its
  // value is the factor times the parent's value, which the root gives or
  // an ancestor materialised before it. A path to the root is settled from
  // the top down, so no factor is read after its owner took its value.
  std::vector<int32_t>& path = pathScratch_;
  for (int32_t m = State(aRoot).firstDependent; m >= 0;
       m = State(m).nextDependent) {
    if (State(m).known) continue;
    path.clear();
    double base = aRootValue;
    for (int32_t x = m;;) {
      const TUnknownState& node = State(x);
      if (x == aRoot || node.link < 0) break;
      if (node.known) {
        base = node.value;
        break;
      }
      path.push_back(x);
      x = node.link;
    }
    for (size_t k = path.size(); k-- > 0;) {
      TUnknownState& node = State(path[k]);
      node.value = node.value * base;
      node.link = aNewRoot;
      node.known = true;
      base = node.value;
    }
  }
}

void TEquationSystem::ResolveLinkedUnknowns(TEquationObject& aRoot) {
  assert(aRoot.system_ == this);
  MaterialiseDependents(aRoot.index_, State(aRoot.index_).value, aRoot.index_);
}

void TEquationSystem::FixToZero(int32_t aRoot) {
  TUnknownState& root = State(aRoot);
  root.value = 0.0;
  root.known = true;
  for (int32_t m = root.firstDependent; m >= 0; m = State(m).nextDependent) {
    TUnknownState& member = State(m);
    if (member.known) continue;
    member.value = 0.0;
    member.link = aRoot;
    member.known = true;
  }
}

void TEquationSystem::LinkUnknowns(int32_t aRef, int32_t aDep, double aFactor) {
  int32_t r = aRef;
  int32_t d = aDep;
  double c = aFactor;
  // From here on c is d's factor against r, or d's own value when r is known.
  if (State(r).link >= 0) {
    c *= ValueOf(r);
    r = FindRoot(r);
  } else if (State(r).known) {
    c *= State(r).value;
  }
  if (State(d).link >= 0) {
    const double dv = ValueOf(d);
    c = dv == 0.0 ? 0.0 : c / dv;
    d = FindRoot(d);
  }
  // Both in one group already: linking would close a cycle. Rows hold roots
  // only, so a row never names two members of one group.
  if (d == r) return;

  TUnknownState& rs = State(r);
  TUnknownState& ds = State(d);
  if (rs.known) MaterialiseDependents(d, c, r);
  ds.link = r;
  ds.value = c;
  ds.known = rs.known;
  // d and its group join r's group.
  const int32_t first = d;
  const int32_t last = ds.lastDependent >= 0 ? ds.lastDependent : d;
  ds.nextDependent = ds.firstDependent;
  ds.firstDependent = ds.lastDependent = -1;
  if (rs.lastDependent >= 0)
    State(rs.lastDependent).nextDependent = first;
  else
    rs.firstDependent = first;
  rs.lastDependent = last;
  State(last).nextDependent = -1;

  if (rs.known) c = rs.value == 0.0 ? 0.0 : c / rs.value;

  // Every row holding d now refers to r; the row that made the link empties.
  std::vector<int32_t>& holding = linkScratch_;
  RowsHolding(d, holding);
  const bool dropRef = rs.known && rs.value == 0.0;
  for (int32_t id : holding) {
    TEquation* row = RowById(id);
    if (!row->live_) continue;
    if (row->slots_ != nullptr && !dropRef) {
      row->UnorderedMoveTerm(d, r, c);
      continue;
    }
    const double a = row->GetCoefficient(d);
    if (a == 0.0) continue;
    if (dropRef) row->SetCoefficient(r, 0.0);
    else row->AddCoefficient(r, a * c);
    row->SetCoefficient(d, 0.0);
  }
  State(d).rows.clear();
}

// ---- TEquationSystem: reduction on entry ----

bool TEquationSystem::ReduceOnEntry(TEquation& aRow) {
  const int count = aRow.GetCount();
  if (count <= 2) aRow.Settle();
  if (count == 1) {
    const int32_t index = aRow.elements_[0].unknownIndex;
    TEquationObject* u = GetUnknown(index);
    if (u != nullptr && !State(index).known) {
      FixToZero(FindRoot(index));
      aRow.Clear();
    } else if (u != nullptr && ValueOf(index) == 0.0) {
      aRow.Clear();
    } else {
      TEquationObject* reporter = u != nullptr ? u : GetUnknown(0);
      if (reporter != nullptr) {
        reporter->OnConflictingEquation(aRow);
        return true;
      }
    }
    return false;
  }
  if (count != 2) return false;

  const double c0 = aRow.elements_[0].coefficient;
  const double c1 = aRow.elements_[1].coefficient;
  const int32_t p = aRow.elements_[0].unknownIndex;
  const int32_t q = aRow.elements_[1].unknownIndex;
  if (GetUnknown(p) == nullptr || GetUnknown(q) == nullptr) return false;
  const bool qKnown = State(q).known;
  if (State(p).known && qKnown) {
    // Relative to the first term only: with v = 0 any non-zero second term
    // is a contradiction.
    const double v = c0 * ValueOf(p);
    if (std::fabs(v + c1 * ValueOf(q)) > kEquationTolerance * std::fabs(v)) {
      GetUnknown(p)->OnConflictingEquation(aRow);
      return true;
    }
    aRow.Clear();
    return false;
  }
  // The known one is the reference; with neither known the higher index
  // becomes dependent on the lower.
  if (qKnown) LinkUnknowns(q, p, -c1 / c0);
  else LinkUnknowns(p, q, -c0 / c1);
  return false;
}

void TEquationSystem::AddEquation(TEquation* aRow) {
  if (aRow == nullptr) return;
  assert(aRow->system_ == this);
  const bool conflict = ReduceOnEntry(*aRow);
  if (aRow->GetCount() > 0) return;
  FreeRow(aRow);
  if (!conflict) Reexamine();
}

// Examining every row again from the first after a row was freed, as a loop:
// rows of three or more terms are left alone by the reduction, so only rows
// of up to two terms are visited, in list order. A freed row starts the
// examination over from the first row; a row freed after its conflict was
// reported (its handler cleared it) ends the examination.
void TEquationSystem::Reexamine() {
  for (;;) {
    bool restart = false;
    int64_t order = upToTwoTerms_.Next(0);
    while (order >= 0) {
      TEquation* row = rowOfOrder_[static_cast<size_t>(order)];
      const bool conflict = ReduceOnEntry(*row);
      if (row->GetCount() == 0) {
        FreeRow(row);
        if (conflict) return;
        restart = true;
        break;
      }
      order = upToTwoTerms_.Next(row->order_ + 1);
    }
    if (!restart) return;
  }
}

// ---- TEquationSystem: elimination and back substitution ----

void TEquationSystem::Eliminate() {
  keepOrdered_ = true;
  OrderAllRows();
  Compact();
  rowUpdates_ = 0;
  factorSolution_.clear();
  factorTerms_ = 0;
  coreCondition_ = 0.0;
  coreConditionComputed_ = false;
  if (FactorCore()) return;
  SetUpCoreColumns();
  const int32_t unknownCount = GetUnknownCount();
  size_t pivotSlot = 0;
  std::vector<std::pair<int64_t, int32_t>> below;
  std::vector<int32_t> holding;
  for (int32_t i = 0; i < unknownCount; ++i) {
    if (State(i).known || State(i).link >= 0) continue;
    TEquationObject* u = unknowns_[static_cast<size_t>(i)].get();
    while (pivotSlot < rows_.size() && rows_[pivotSlot] == nullptr) ++pivotSlot;

    // The row with the greatest |coefficient| from the pivot position on; the
    // first of equal magnitudes wins.
    TEquation* best = nullptr;
    double bestAbs = 0.0;
    holding.clear();
    if (pivotSlot < rows_.size()) {
      RowsHolding(i, holding);
      const int64_t from = rows_[pivotSlot]->order_;
      for (int32_t id : holding) {
        TEquation* row = RowById(id);
        if (row->order_ < from) continue;
        const double a = std::fabs(row->GetCoefficient(i));
        if (a > bestAbs || (best != nullptr && a == bestAbs && row->order_ < best->order_)) {
          best = row;
          bestAbs = a;
        }
      }
    }
    if (best == nullptr) {
      SparsifyAll();  // the handler sees rows as always
      u->OnUndetermined();
      if (State(i).known) ResolveLinkedUnknowns(*u);
      continue;
    }
    SwapRows(pivotSlot, best->slot_);
    TEquation* pivot = rows_[pivotSlot];
    const double b = pivot->GetCoefficient(i);
    // Rows of a reduced system hold unknowns without link only; a pivot that
    // holds others takes EliminateWith's plain way.
    bool plainPivot = false;
    if (pivot->dense_ == nullptr) {
      for (const TEquationElement& e : pivot->elements_) {
        if (GetUnknown(e.unknownIndex) == nullptr || State(e.unknownIndex).link >= 0) plainPivot = true;
      }
    }
    if (!plainPivot) PreparePivot(*pivot);

    // Rows after the pivot change only where they hold the unknown; besides
    // those, rows of one term are reported and empty rows freed, in list order.
    below.clear();
    for (int32_t id : holding) {
      const TEquation* row = RowById(id);
      if (row->order_ > pivot->order_) below.emplace_back(row->order_, id);
    }
    std::sort(below.begin(), below.end());
    int64_t last = pivot->order_;
    size_t h = 0;
    for (;;) {
      while (h < below.size() && (below[h].first <= last || !RowById(below[h].second)->live_)) ++h;
      TEquation* next = h < below.size() ? RowById(below[h].second) : nullptr;
      const int64_t small = upToOneTerm_.Next(last + 1);
      if (small >= 0 && (next == nullptr || small < next->order_)) next = rowOfOrder_[static_cast<size_t>(small)];
      if (next == nullptr) break;
      last = next->order_;
      if (const double c = next->GetCoefficient(i); c != 0.0) {
        ++rowUpdates_;
        const double g = -c / b;
        if (plainPivot || !std::isfinite(g)) {
          next->EliminateWith(*pivot, i);
        } else if (next->dense_ != nullptr) {
          next->AddScaledDense(g);
        } else {
          next->AddScaled(g);
          if (static_cast<size_t>(next->GetCount()) > denseFrom_) Densify(*next);
        }
      }
      if (next->GetCount() == 1) {
        Sparsify(*next);
        u->OnConflictingEquation(*next);
      }
      if (next->GetCount() == 0) FreeRow(next);
    }
    if (!plainPivot) ReleasePivot();
    ++pivotSlot;
  }
  SparsifyAll();
  if (unknownCount == 0) return;
  // Rows left over contradict the solution.
  const size_t end = rows_.size();
  for (size_t slot = pivotSlot; slot < end; ++slot) {
    if (rows_[slot] != nullptr) unknowns_[0]->OnConflictingEquation(*rows_[slot]);
  }
}

void TEquationSystem::BackSubstitute() {
  OrderAllRows();
  // A factored core's unknowns are solved already; its rows then hold no
  // open unknown and the walk below leaves them alone.
  for (const auto& [index, value] : factorSolution_) {
    TUnknownState& solved = State(index);
    solved.value = value;
    solved.known = true;
    MaterialiseDependents(index, value, index);
  }
  for (size_t slot = rows_.size(); slot-- > 0;) {
    const TEquation* row = rows_[slot];
    if (row == nullptr) continue;
    double sum = 0.0;
    int32_t open = -1;
    double a = 0.0;
    for (const TEquationElement& e : row->elements_) {
      if (GetUnknown(e.unknownIndex) == nullptr) continue;
      if (State(e.unknownIndex).known) {
        sum += e.coefficient * ValueOf(e.unknownIndex);
      } else if (open < 0) {
        open = e.unknownIndex;
        a = e.coefficient;
      }
    }
    // Rows hold roots only; an open linked unknown would be resolved with its
    // root, never on its own.
    if (open < 0 || a == 0.0) continue;
    TUnknownState& solved = State(open);
    if (solved.link >= 0) continue;
    solved.value = sum / -a;
    solved.known = true;
    MaterialiseDependents(open, solved.value, open);
  }
}

bool TEquationSystem::ApplySolution() {
  bool changed = false;
  for (const auto& u : unknowns_) {
    if (u->ApplyValue()) changed = true;
  }
  return changed;
}

int TEquationSystem::CountOpenUnknowns() const {
  int count = 0;
  for (int32_t i = 0; i < GetUnknownCount(); ++i) {
    if (!State(i).known) ++count;
  }
  return count;
}

}  // namespace kuvo
