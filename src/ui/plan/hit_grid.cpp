#include "ui/plan/hit_grid.h"

#include <algorithm>

namespace kuvo {

namespace {

// The cell of a coordinate; negative coordinates round down too.
int32_t CellOf(int32_t v) {
  return v >= 0 ? v / TPlanHitGrid::kCellSize : -((-(v + 1)) / TPlanHitGrid::kCellSize) - 1;
}

bool Holds(const TPlanWidget& w, int32_t x, int32_t y) {
  return w.Visible && x >= w.Left && x < w.Left + w.Width && y >= w.Top && y < w.Top + w.Height;
}

void EraseOne(std::vector<TPlanWidget*>& list, const TPlanWidget* element) {
  const auto it = std::find(list.begin(), list.end(), element);
  if (it != list.end()) list.erase(it);
}

}  // namespace

void TPlanHitGrid::Invalidate() {
  FValid = false;
  FNextOrder = 0;
  FEntries.clear();
  FCells.clear();
  FOversize.clear();
}

int64_t TPlanHitGrid::Key(int32_t cx, int32_t cy) {
  return (static_cast<int64_t>(cx) << 32) ^ static_cast<int64_t>(static_cast<uint32_t>(cy));
}

void TPlanHitGrid::Place(TPlanWidget* element, TEntry& entry) {
  entry.Oversize = false;
  entry.X0 = 0;
  entry.X1 = -1;
  if (element->Width <= 0 || element->Height <= 0) return;  // holds no point
  entry.X0 = CellOf(element->Left);
  entry.Y0 = CellOf(element->Top);
  entry.X1 = CellOf(element->Left + element->Width - 1);
  entry.Y1 = CellOf(element->Top + element->Height - 1);
  const int64_t cells =
      (static_cast<int64_t>(entry.X1) - entry.X0 + 1) * (static_cast<int64_t>(entry.Y1) - entry.Y0 + 1);
  if (cells > kMaxCells) {
    entry.Oversize = true;
    FOversize.push_back(element);
    return;
  }
  for (int32_t cx = entry.X0; cx <= entry.X1; ++cx)
    for (int32_t cy = entry.Y0; cy <= entry.Y1; ++cy) FCells[Key(cx, cy)].push_back(element);
}

void TPlanHitGrid::Unplace(const TPlanWidget* element, const TEntry& entry) {
  if (entry.Oversize) {
    EraseOne(FOversize, element);
    return;
  }
  for (int32_t cx = entry.X0; cx <= entry.X1; ++cx)
    for (int32_t cy = entry.Y0; cy <= entry.Y1; ++cy) {
      const auto cell = FCells.find(Key(cx, cy));
      if (cell == FCells.end()) continue;
      EraseOne(cell->second, element);
      if (cell->second.empty()) FCells.erase(cell);
    }
}

void TPlanHitGrid::Add(TPlanWidget* element) {
  if (!FValid || element == nullptr) return;
  auto [it, added] = FEntries.try_emplace(element);
  if (!added) Unplace(element, it->second);
  it->second.Order = FNextOrder++;
  Place(element, it->second);
}

void TPlanHitGrid::Remove(const TPlanWidget* element) {
  const auto it = FEntries.find(element);
  if (it == FEntries.end()) return;
  Unplace(element, it->second);
  FEntries.erase(it);
}

void TPlanHitGrid::Moved(TPlanWidget* element) {
  const auto it = FEntries.find(element);
  if (it == FEntries.end()) return;
  Unplace(element, it->second);
  Place(element, it->second);
}

TPlanWidget* TPlanHitGrid::TopmostAt(int32_t x, int32_t y) const {
  TPlanWidget* best = nullptr;
  uint64_t best_order = 0;
  auto consider = [&](TPlanWidget* element) {
    if (!Holds(*element, x, y)) return;
    const uint64_t order = FEntries.at(element).Order;
    if (best == nullptr || order > best_order) {
      best = element;
      best_order = order;
    }
  };
  if (const auto cell = FCells.find(Key(CellOf(x), CellOf(y))); cell != FCells.end())
    for (TPlanWidget* element : cell->second) consider(element);
  for (TPlanWidget* element : FOversize) consider(element);
  return best;
}

}  // namespace kuvo
