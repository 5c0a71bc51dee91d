// TPlanHitGrid: finds the topmost element under a point without testing
// every element. The plan's area is cut into square cells of view pixels;
// each cell lists the elements whose rectangle reaches into it, and a point
// only tests the elements of its own cell. An element that spans a great
// many cells (a huge comment) is kept in one short list that every point
// tests instead.
//
// The answers are those of a scan of all elements from the top down: an
// element counts when it is visible and the point lies in its rectangle
// (right and bottom edges excluded); of several, the one added last wins.
// The grid must hear of every element added, removed or given new bounds;
// Invalidate makes the next Rebuild start afresh.
//
// Ownership: the grid borrows the elements. Threads: the plan control's.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "ui/plan/plan_control_base.h"

namespace kuvo {

class TPlanHitGrid {
 public:
  // The side of a cell in view pixels.
  static constexpr int32_t kCellSize = 128;
  // An element reaching into more cells than this goes into the short list.
  static constexpr int64_t kMaxCells = 1024;

  bool Valid() const { return FValid; }
  // Forgets every element; until the next Rebuild the grid is not valid.
  void Invalidate();
  // Starts afresh with the elements, the first lowest.
  template <class TRange>
  void Rebuild(const TRange& elements) {
    Invalidate();
    FValid = true;
    for (const auto& element : elements) Add(&*element);
  }
  // A new element on top of all others.
  void Add(TPlanWidget* element);
  void Remove(const TPlanWidget* element);
  // The element's bounds changed; one the grid does not hold is ignored.
  void Moved(TPlanWidget* element);
  // The topmost visible element whose rectangle holds (x, y); nil when none.
  TPlanWidget* TopmostAt(int32_t x, int32_t y) const;

 private:
  struct TEntry {
    uint64_t Order = 0;
    // The cells the rectangle reaches (inclusive); empty when X0 > X1.
    int32_t X0 = 0;
    int32_t Y0 = 0;
    int32_t X1 = -1;
    int32_t Y1 = -1;
    bool Oversize = false;
  };
  static int64_t Key(int32_t cx, int32_t cy);
  void Place(TPlanWidget* element, TEntry& entry);
  void Unplace(const TPlanWidget* element, const TEntry& entry);

  bool FValid = false;
  uint64_t FNextOrder = 0;
  std::unordered_map<const TPlanWidget*, TEntry> FEntries;
  std::unordered_map<int64_t, std::vector<TPlanWidget*>> FCells;
  std::vector<TPlanWidget*> FOversize;
};

}  // namespace kuvo
