// The grid's slider: the scale and frequency a real step gives, the value a
// position stands for when the step changes, snapping (a step of 0 snaps
// nowhere), the position tool tip, and a slider cell committing its value.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "support/temp_dir.h"
#include "ui/common/kuvo_grid.h"

namespace kuvo {
namespace {

class TrackBarTest : public ::testing::Test {
 protected:
  TKuvoGrid grid{"grSlider"};
  TKuvoTrackBar& slider = grid.Slider();
};

TEST_F(TrackBarTest, TheStepGivesScaleAndFrequency) {
  struct TCase {
    double step;
    int32_t scale;
    int32_t frequency;
    double real_step;
  };
  const std::vector<TCase> cases = {
      {0.25, 1000, 250, 0.25}, {0.1, 1000, 100, 0.1}, {2, 1, 2, 2},       {1, 1, 1, 1},
      {0.5, 1000, 500, 0.5},   {-0.5, 1000, 500, 0.5}, {0.001, 100000, 100, 0.001}, {0, 1, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.step);
    slider.SetMinimum(0);
    slider.SetMaximum(10);
    slider.SetStep(c.step);
    EXPECT_EQ(slider.Scale(), c.scale);
    EXPECT_EQ(slider.Frequency(), c.frequency);
    EXPECT_NEAR(slider.Step(), c.real_step, 1e-12);
    EXPECT_EQ(slider.Max(), 10 * c.scale);
  }
}

TEST_F(TrackBarTest, ANewScaleKeepsTheValueThePositionStandsFor) {
  slider.SetMaximum(10);
  slider.SetStep(0.5);
  slider.SetValue(1.5);
  ASSERT_EQ(slider.Position(), 1500);
  // 1500 × 1 / 1000 rounds half away from zero.
  slider.SetStep(1);
  EXPECT_EQ(slider.Position(), 2);
  EXPECT_DOUBLE_EQ(slider.GetValue(), 2);
  slider.SetStep(0.25);
  EXPECT_EQ(slider.Position(), 2000);
}

TEST_F(TrackBarTest, PositionsSnapToTheStepBelowUnlessInTheLastQuarter) {
  slider.SetMinimum(1);
  slider.SetMaximum(20);
  slider.SetStep(4);
  struct TCase {
    int32_t moved_to;
    int32_t snapped;
  };
  // Steps lie at 1, 5, 9 ...; a quarter of a step is one position; the
  // range's end holds even where it is no step.
  for (const TCase& c : std::vector<TCase>{{5, 5}, {6, 5}, {7, 5}, {8, 9}, {12, 13}, {-3, 1}, {19, 17}, {40, 20}}) {
    slider.SetPosition(c.moved_to);
    EXPECT_EQ(slider.Position(), c.snapped) << "moved to " << c.moved_to;
  }
}

TEST_F(TrackBarTest, AStepOfZeroSnapsNowhere) {
  slider.SetMaximum(10);
  slider.SetStep(0);
  for (int32_t position : {0, 3, 7, 10}) {
    slider.SetPosition(position);
    EXPECT_EQ(slider.Position(), position);
  }
}

TEST_F(TrackBarTest, TheToolTipShowsTheRealValueOnlyWithAScale) {
  slider.SetMaximum(10);
  slider.SetStep(1);
  slider.SetValue(3);
  EXPECT_EQ(slider.PositionHint(), "");
  slider.SetStep(0.1);
  slider.SetValue(0.3);
  EXPECT_EQ(slider.PositionHint(), "0.3");
  EXPECT_EQ(TKuvoTrackBar::Hint(), "Test");
}

TEST_F(TrackBarTest, HalfwayValuesRoundToEven) {
  slider.SetMaximum(10);
  slider.SetStep(0);
  slider.SetValue(2.5);
  EXPECT_EQ(slider.Position(), 2);
  slider.SetValue(3.5);
  EXPECT_EQ(slider.Position(), 4);
}

// A grid whose column 1 holds sliders from 0 to 1 in steps of 0.25.
class SliderCellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.SetColCount(3);
    grid.RowCount = 3;
    grid.SetBounds(0, 0, 300, 100);
    grid.OnGetEditText = [this](int32_t col, int32_t row) { return texts[{col, row}]; };
    grid.OnGetAssistant = [](int32_t col, int32_t, TGridAssistant& assistant) {
      assistant.CellType = col == 1 ? TCellType::ctpSlider : TCellType::ctpText;
    };
    grid.OnGetSliderRange = [](int32_t, int32_t, double& min, double& max, double& step) {
      min = 0;
      max = 1;
      step = 0.25;
    };
    grid.OnChangeCell = [this](int32_t col, int32_t row, std::string& value, bool& can_change) {
      committed.push_back(value);
      can_change = value != "1";
      if (can_change) texts[{col, row}] = value;
    };
    texts[{1, 1}] = "0.5";
    texts[{1, 2}] = "no number";
  }

  // The user drags the thumb to a position and lets go.
  void Drag(int32_t position) {
    grid.Slider().SetPosition(position);
    grid.Slider().MouseUp();
  }

  TKuvoGrid grid{"grSliders"};
  std::map<std::pair<int32_t, int32_t>, std::string> texts;
  std::vector<std::string> committed;
};

TEST_F(SliderCellTest, ASliderCellShowsItsValueAndCommitsEveryChangeOnRelease) {
  grid.FocusEnter();
  TKuvoTrackBar& slider = grid.Slider();
  ASSERT_TRUE(slider.Visible);
  EXPECT_EQ(slider.Scale(), 1000);
  EXPECT_EQ(slider.LineSize, 250);
  EXPECT_DOUBLE_EQ(slider.GetValue(), 0.5);
  EXPECT_EQ(slider.Bounds, TRect::Bounds(16, 17, 100, 23));
  Drag(780);
  EXPECT_EQ(committed, (std::vector<std::string>{"0.75"}));
  // Back to the first value is a change too.
  Drag(500);
  EXPECT_EQ(committed, (std::vector<std::string>{"0.75", "0.5"}));
  EXPECT_EQ(texts[std::make_pair(1, 1)], "0.5");
  // A release without a move asks nothing.
  Drag(500);
  EXPECT_EQ(committed.size(), 2u);
}

TEST_F(SliderCellTest, ARefusedValueSendsTheSliderBackAndKeepsItOnItsCell) {
  grid.FocusEnter();
  Drag(1000);
  EXPECT_EQ(committed, (std::vector<std::string>{"1"}));
  EXPECT_DOUBLE_EQ(grid.Slider().GetValue(), 0.5);
  EXPECT_TRUE(grid.Slider().Visible);
}

TEST_F(SliderCellTest, TabCommitsAndMovesOnAndACellWithoutANumberStartsAtTheMinimum) {
  grid.FocusEnter();
  grid.Slider().SetPosition(250);
  EXPECT_EQ(grid.Slider().KeyDown(VK_TAB, {}), TKeyOutcome::Used);
  EXPECT_EQ(committed, (std::vector<std::string>{"0.25"}));
  EXPECT_EQ(grid.Col, 2);
  EXPECT_FALSE(grid.Slider().Visible);
  grid.FocusCell(1, 2);
  ASSERT_TRUE(grid.Slider().Visible);
  EXPECT_DOUBLE_EQ(grid.Slider().GetValue(), 0);
  EXPECT_EQ(grid.Slider().KeyDown(VK_RETURN, {}), TKeyOutcome::Used);
}

TEST_F(SliderCellTest, ValuesReadAndWriteWithAPointUnderACommaLocale) {
  test::ScopedLocale german("de_DE.UTF-8");
  grid.FocusEnter();
  EXPECT_DOUBLE_EQ(grid.Slider().GetValue(), 0.5);
  Drag(250);
  EXPECT_EQ(committed, (std::vector<std::string>{"0.25"}));
  grid.Slider().SetStep(0.1);
  grid.Slider().SetValue(0.3);
  EXPECT_EQ(grid.Slider().PositionHint(), "0.3");
}

}  // namespace
}  // namespace kuvo
