#include "model/plans/equation_system.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <utility>

namespace kuvo {

// ---- TEquationObject ----

void TEquationObject::Init(double aStartValue) {
  link_ = nullptr;
  value_ = aStartValue;
  startValue_ = aStartValue;
  known_ = false;
}

TEquationObject* TEquationObject::GetLink() const {
  return link_ == nullptr ? nullptr : TEquationSystem::FindRoot(this);
}

double TEquationObject::GetValue() const {
  if (link_ != nullptr && !known_) TEquationSystem::FindRoot(this);
  return value_;
}

void TEquationObject::SetValue(double aValue) {
  if (link_ != nullptr && !known_) TEquationSystem::FindRoot(this);
  value_ = aValue;
}

void TEquationObject::OnConflictingEquation(TEquation& /*aRow*/) {}

void TEquationObject::OnUndetermined() { known_ = true; }

bool TEquationObject::ApplyValue() { return false; }

// ---- TEquation ----

TEquation* TEquation::Create(void* aTag, TEquationSystem& aSystem) { return aSystem.NewRow(aTag); }

const TEquationElement* TEquation::GetElement(int aPos) const {
  if (aPos < 0 || aPos >= GetCount()) return nullptr;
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

bool TEquation::Holds(int32_t aIndex) const {
  auto it = LowerBound(elements_, aIndex);
  return it != elements_.end() && it->unknownIndex == aIndex;
}

double TEquation::GetCoefficient(int32_t aIndex) const {
  auto it = LowerBound(elements_, aIndex);
  return it != elements_.end() && it->unknownIndex == aIndex ? it->coefficient : 0.0;
}

void TEquation::SizeChanged(size_t aOldSize) {
  if (system_ != nullptr) system_->NoteSizeChanged(*this, aOldSize);
}

void TEquation::AddTerm(int32_t aIndex, double aValue) {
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
  auto it = LowerBound(elements_, aIndex);
  if (it == elements_.end() || it->unknownIndex != aIndex) return;
  const size_t oldSize = elements_.size();
  elements_.erase(it);
  SizeChanged(oldSize);
}

void TEquation::AddCoefficient(int32_t aIndex, double aValue) {
  if (aValue == 0.0 || system_ == nullptr || aIndex < 0 || aIndex >= system_->GetUnknownCount()) return;
  if (system_->unknowns_[static_cast<size_t>(aIndex)]->link_ != nullptr) system_->RedirectToRoot(aValue, aIndex);
  AddTerm(aIndex, aValue);
}

void TEquation::SetCoefficient(int32_t aIndex, double aValue) {
  if (system_ == nullptr || aIndex < 0 || aIndex >= system_->GetUnknownCount()) return;
  if (system_->unknowns_[static_cast<size_t>(aIndex)]->link_ != nullptr) {
    RemoveTerm(aIndex);
    system_->RedirectToRoot(aValue, aIndex);
    AddCoefficient(aIndex, aValue);
    return;
  }
  if (aValue == 0.0) {
    RemoveTerm(aIndex);
    return;
  }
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
  const size_t oldSize = elements_.size();
  elements_.clear();
  SizeChanged(oldSize);
}

void TEquation::EliminateWith(const TEquation& aPivot, int32_t aIndex) {
  const double b = aPivot.GetCoefficient(aIndex);
  const double c = GetCoefficient(aIndex);
  if (b == 0.0 || c == 0.0) return;
  const double g = -c / b;
  if (&aPivot == this || system_ == nullptr) {
    const std::vector<TEquationElement> pivot(aPivot.elements_.begin(), aPivot.elements_.end());
    for (const TEquationElement& e : pivot) AddCoefficient(e.unknownIndex, e.coefficient * g);
    return;
  }
  // Each pivot term touches only its own index, so a merge of the two sorted
  // term lists gives what one AddCoefficient per pivot term gives. Terms that
  // would need redirection (not met in a reduced system) take the plain way.
  const int32_t unknownCount = system_->GetUnknownCount();
  for (const TEquationElement& e : aPivot.elements_) {
    if (e.unknownIndex < 0 || e.unknownIndex >= unknownCount ||
        system_->unknowns_[static_cast<size_t>(e.unknownIndex)]->link_ != nullptr) {
      const std::vector<TEquationElement> pivot(aPivot.elements_.begin(), aPivot.elements_.end());
      for (const TEquationElement& p : pivot) AddCoefficient(p.unknownIndex, p.coefficient * g);
      return;
    }
  }
  const size_t oldSize = elements_.size();
  std::vector<TEquationElement>& merged = system_->mergeScratch_;
  merged.clear();
  merged.reserve(elements_.size() + aPivot.elements_.size());
  auto own = elements_.begin();
  for (const TEquationElement& p : aPivot.elements_) {
    const double x = p.coefficient * g;
    while (own != elements_.end() && own->unknownIndex < p.unknownIndex) merged.push_back(*own++);
    if (x == 0.0) continue;
    if (own != elements_.end() && own->unknownIndex == p.unknownIndex) {
      const double sum = own->coefficient + x;
      if (!Cancels(sum, x)) merged.emplace_back(p.unknownIndex, sum);
      ++own;
    } else {
      merged.emplace_back(p.unknownIndex, x);
      system_->NoteTermAdded(*this, p.unknownIndex);
    }
  }
  merged.insert(merged.end(), own, elements_.end());
  elements_.assign(merged.data(), merged.data() + merged.size());
  SizeChanged(oldSize);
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
  while (!unknowns_.empty()) unknowns_.pop_back();
}

int32_t TEquationSystem::AddUnknown(std::unique_ptr<TEquationObject> aUnknown) {
  if (aUnknown == nullptr) return -1;
  assert(aUnknown->index_ < 0 && "an unknown belongs to one system");
  aUnknown->index_ = GetUnknownCount();
  unknowns_.push_back(std::move(aUnknown));
  rowsOfUnknown_.emplace_back();
  return unknowns_.back()->index_;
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
    rowBlocks_.emplace_back(static_cast<unsigned char*>(::operator new[](sizeof(TEquation) * kBlockRows, kBlockAlign)));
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
  aRow->elements_.release();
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
  rowsOfUnknown_[static_cast<size_t>(aIndex)].push_back(aRow.id_);
}

void TEquationSystem::NoteSizeChanged(TEquation& aRow, size_t aOldSize) {
  const size_t size = aRow.elements_.size();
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
  TInlineVector<int32_t, 3>& ids = rowsOfUnknown_[static_cast<size_t>(aIndex)];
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

TEquationObject* TEquationSystem::FindRoot(const TEquationObject* aUnknown) {
  TEquationObject* parent = aUnknown->link_;
  if (parent == nullptr) return const_cast<TEquationObject*>(aUnknown);
  if (parent->link_ == nullptr) return parent;
  // Path compression: each factor becomes the product of the factors up to
  // the root. Only open unknowns have longer paths.
  static thread_local std::vector<const TEquationObject*> path;
  path.clear();
  const TEquationObject* x = aUnknown;
  while (x->link_ != nullptr) {
    path.push_back(x);
    x = x->link_;
  }
  TEquationObject* root = const_cast<TEquationObject*>(x);
  for (size_t k = path.size() - 1; k-- > 0;) {
    const TEquationObject* node = path[k];
    node->value_ = node->value_ * node->link_->value_;
    node->link_ = root;
  }
  return root;
}

void TEquationSystem::RedirectToRoot(double& aCoefficient, int32_t& aIndex) const {
  const TEquationObject* u = GetUnknown(aIndex);
  if (u == nullptr || u->link_ == nullptr) return;
  TEquationObject* root = FindRoot(u);
  const double value = u->GetValue();
  if (u->known_ && value != 0.0) {
    if (root->value_ == 0.0) return;
    aCoefficient = aCoefficient * value / root->value_;
  } else {
    aCoefficient = aCoefficient * value;
  }
  aIndex = root->index_;
}

void TEquationSystem::MaterialiseDependents(TEquationObject& aRoot, double aRootValue, TEquationObject& aNewRoot) {
  // Compress every path first: a factor must not be read after its owner
  // has taken its own value.
  for (TEquationObject* m = aRoot.firstDependent_; m != nullptr; m = m->nextDependent_) {
    if (!m->known_) FindRoot(m);
  }
  for (TEquationObject* m = aRoot.firstDependent_; m != nullptr; m = m->nextDependent_) {
    if (m->known_) continue;
    m->value_ = m->value_ * aRootValue;
    m->link_ = &aNewRoot;
    m->known_ = true;
  }
}

void TEquationSystem::ResolveLinkedUnknowns(TEquationObject& aRoot) {
  MaterialiseDependents(aRoot, aRoot.value_, aRoot);
}

void TEquationSystem::FixToZero(TEquationObject& aRoot) {
  aRoot.value_ = 0.0;
  aRoot.known_ = true;
  for (TEquationObject* m = aRoot.firstDependent_; m != nullptr; m = m->nextDependent_) {
    if (m->known_) continue;
    m->value_ = 0.0;
    m->link_ = &aRoot;
    m->known_ = true;
  }
}

void TEquationSystem::LinkUnknowns(TEquationObject* aRef, TEquationObject* aDep, double aFactor) {
  TEquationObject* r = aRef;
  TEquationObject* d = aDep;
  double c = aFactor;
  // From here on c is d's factor against r, or d's own value when r is known.
  if (r->link_ != nullptr) {
    c *= r->GetValue();
    r = FindRoot(r);
  } else if (r->known_) {
    c *= r->value_;
  }
  if (d->link_ != nullptr) {
    const double dv = d->GetValue();
    c = dv == 0.0 ? 0.0 : c / dv;
    d = FindRoot(d);
  }
  // Both in one group already: linking would close a cycle. Rows hold roots
  // only, so a row never names two members of one group.
  if (d == r) return;

  if (r->known_) MaterialiseDependents(*d, c, *r);
  d->link_ = r;
  d->value_ = c;
  d->known_ = r->known_;
  // d and its group join r's group.
  TEquationObject* first = d;
  TEquationObject* last = d->lastDependent_ != nullptr ? d->lastDependent_ : d;
  d->nextDependent_ = d->firstDependent_;
  d->firstDependent_ = d->lastDependent_ = nullptr;
  if (r->lastDependent_ != nullptr) r->lastDependent_->nextDependent_ = first;
  else r->firstDependent_ = first;
  r->lastDependent_ = last;
  last->nextDependent_ = nullptr;

  if (r->known_) c = r->value_ == 0.0 ? 0.0 : c / r->value_;

  // Every row holding d now refers to r; the row that made the link empties.
  std::vector<int32_t>& holding = linkScratch_;
  RowsHolding(d->index_, holding);
  const bool dropRef = r->known_ && r->value_ == 0.0;
  for (int32_t id : holding) {
    TEquation* row = RowById(id);
    if (!row->live_) continue;
    const double a = row->GetCoefficient(d->index_);
    if (a == 0.0) continue;
    if (dropRef) row->SetCoefficient(r->index_, 0.0);
    else row->AddCoefficient(r->index_, a * c);
    row->SetCoefficient(d->index_, 0.0);
  }
  rowsOfUnknown_[static_cast<size_t>(d->index_)].clear();
}

// ---- TEquationSystem: reduction on entry ----

bool TEquationSystem::ReduceOnEntry(TEquation& aRow) {
  const int count = aRow.GetCount();
  if (count == 1) {
    TEquationObject* u = GetUnknown(aRow.elements_[0].unknownIndex);
    if (u != nullptr && !u->known_) {
      FixToZero(*FindRoot(u));
      aRow.Clear();
    } else if (u != nullptr && u->GetValue() == 0.0) {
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
  TEquationObject* p = GetUnknown(aRow.elements_[0].unknownIndex);
  TEquationObject* q = GetUnknown(aRow.elements_[1].unknownIndex);
  if (p == nullptr || q == nullptr) return false;
  if (p->known_ && q->known_) {
    // Relative to the first term only: with v = 0 any non-zero second term
    // is a contradiction.
    const double v = c0 * p->GetValue();
    if (std::fabs(v + c1 * q->GetValue()) > kEquationTolerance * std::fabs(v)) {
      p->OnConflictingEquation(aRow);
      return true;
    }
    aRow.Clear();
    return false;
  }
  // The known one is the reference; with neither known the higher index
  // becomes dependent on the lower.
  if (q->known_) LinkUnknowns(q, p, -c1 / c0);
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
  Compact();
  const int32_t unknownCount = GetUnknownCount();
  size_t pivotSlot = 0;
  std::vector<std::pair<int64_t, int32_t>> below;
  std::vector<int32_t> holding;
  for (int32_t i = 0; i < unknownCount; ++i) {
    TEquationObject* u = unknowns_[static_cast<size_t>(i)].get();
    if (u->known_ || u->link_ != nullptr) continue;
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
      u->OnUndetermined();
      if (u->known_) ResolveLinkedUnknowns(*u);
      continue;
    }
    SwapRows(pivotSlot, best->slot_);
    TEquation* pivot = rows_[pivotSlot];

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
      next->EliminateWith(*pivot, i);
      if (next->GetCount() == 1) u->OnConflictingEquation(*next);
      if (next->GetCount() == 0) FreeRow(next);
    }
    ++pivotSlot;
  }
  if (unknownCount == 0) return;
  // Rows left over contradict the solution.
  const size_t end = rows_.size();
  for (size_t slot = pivotSlot; slot < end; ++slot) {
    if (rows_[slot] != nullptr) unknowns_[0]->OnConflictingEquation(*rows_[slot]);
  }
}

void TEquationSystem::BackSubstitute() {
  for (size_t slot = rows_.size(); slot-- > 0;) {
    const TEquation* row = rows_[slot];
    if (row == nullptr) continue;
    double sum = 0.0;
    TEquationObject* open = nullptr;
    double a = 0.0;
    for (const TEquationElement& e : row->elements_) {
      TEquationObject* u = GetUnknown(e.unknownIndex);
      if (u == nullptr) continue;
      if (u->known_) {
        sum += e.coefficient * u->GetValue();
      } else if (open == nullptr) {
        open = u;
        a = e.coefficient;
      }
    }
    // Rows hold roots only; an open linked unknown would be resolved with its
    // root, never on its own.
    if (open == nullptr || a == 0.0 || open->link_ != nullptr) continue;
    open->value_ = sum / -a;
    open->known_ = true;
    MaterialiseDependents(*open, open->value_, *open);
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
  for (const auto& u : unknowns_) {
    if (!u->known_) ++count;
  }
  return count;
}

}  // namespace kuvo
