// The hit grid gives the answers of a plain scan of every element from the
// top down: over random points and overlapping, moved, hidden, removed,
// empty and huge rectangles, also at negative coordinates and on cell edges.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "ui/plan/hit_grid.h"

namespace kuvo {
namespace hit_grid_test {
namespace {

// The scan the grid stands in for: the last visible element holding the point.
TPlanWidget* ScanAt(const std::vector<std::unique_ptr<TPlanWidget>>& elements, int32_t x, int32_t y) {
  for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
    const TPlanWidget& w = **it;
    if (w.Visible && x >= w.Left && x < w.Left + w.Width && y >= w.Top && y < w.Top + w.Height) return it->get();
  }
  return nullptr;
}

class HitGridTest : public ::testing::Test {
 protected:
  TPlanWidget* AddWidget(int32_t left, int32_t top, int32_t width, int32_t height) {
    elements_.push_back(std::make_unique<TPlanWidget>());
    elements_.back()->SetBounds(left, top, width, height);
    grid_.Add(elements_.back().get());
    return elements_.back().get();
  }
  void RandomBounds(TPlanWidget& w) {
    std::uniform_int_distribution<int32_t> pos(-300, 2000);
    std::uniform_int_distribution<int32_t> size(0, 400);
    w.SetBounds(pos(random_), pos(random_), size(random_), size(random_));
  }
  // Compares the grid with the scan over random points and the corners of
  // every element (inside and just outside).
  void ExpectSameAnswers() {
    std::uniform_int_distribution<int32_t> pos(-400, 2500);
    for (int i = 0; i < 3000; ++i) {
      const int32_t x = pos(random_);
      const int32_t y = pos(random_);
      ASSERT_EQ(grid_.TopmostAt(x, y), ScanAt(elements_, x, y)) << x << "," << y;
    }
    for (const auto& w : elements_)
      for (const int32_t x : {w->Left - 1, w->Left, w->Left + w->Width - 1, w->Left + w->Width})
        for (const int32_t y : {w->Top - 1, w->Top, w->Top + w->Height - 1, w->Top + w->Height})
          ASSERT_EQ(grid_.TopmostAt(x, y), ScanAt(elements_, x, y)) << x << "," << y;
  }

  std::mt19937 random_{35};
  std::vector<std::unique_ptr<TPlanWidget>> elements_;
  TPlanHitGrid grid_;
};

TEST_F(HitGridTest, AnswersAsTheScanOverOverlappingMovedHiddenAndRemovedElements) {
  grid_.Rebuild(elements_);
  for (int i = 0; i < 300; ++i) {
    TPlanWidget* w = AddWidget(0, 0, 0, 0);
    RandomBounds(*w);
    grid_.Moved(w);
  }
  AddWidget(-5000, -5000, 20000, 20000);  // reaches into far more cells than a grid keeps per element
  AddWidget(-1, -1, 1, 1);                // the cell left of and above the origin
  AddWidget(127, 127, 2, 2);              // across a cell corner
  ExpectSameAnswers();

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    for (size_t i = 0; i < elements_.size(); i += 3) {
      RandomBounds(*elements_[i]);
      grid_.Moved(elements_[i].get());
    }
    for (size_t i = 1; i < elements_.size(); i += 7) elements_[i]->Visible = !elements_[i]->Visible;
    for (int k = 0; k < 20 && !elements_.empty(); ++k) {
      const size_t i = (static_cast<size_t>(k) * 13 + static_cast<size_t>(round)) % elements_.size();
      grid_.Remove(elements_[i].get());
      elements_.erase(elements_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    ExpectSameAnswers();
  }

  // A rebuild from the same elements gives the same answers.
  grid_.Rebuild(elements_);
  ExpectSameAnswers();
}

// An invalid grid holds nothing and takes no additions until it is rebuilt.
TEST_F(HitGridTest, AnInvalidGridHoldsNothing) {
  TPlanWidget* box = AddWidget(10, 10, 50, 50);
  EXPECT_FALSE(grid_.Valid());
  EXPECT_EQ(grid_.TopmostAt(20, 20), nullptr);
  grid_.Rebuild(elements_);
  EXPECT_EQ(grid_.TopmostAt(20, 20), box);
  grid_.Invalidate();
  EXPECT_EQ(grid_.TopmostAt(20, 20), nullptr);
}

}  // namespace
}  // namespace hit_grid_test
}  // namespace kuvo
