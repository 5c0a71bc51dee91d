// How arrows paint: heads and the room their bands leave for them, rounded
// bends, dotted and hatched bands, the name label's lines and the amount
// labels at the box ends, checked on the recording canvas.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/plan/arrow_drawing.h"
#include "ui/recording_canvas.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace {

constexpr TColor kBlue = 0xFF0000;

std::vector<std::string> CallsStartingWith(const test::TRecordingCanvas& canvas, const std::string& prefix) {
  std::vector<std::string> calls;
  for (const std::string& call : canvas.Calls)
    if (call.rfind(prefix, 0) == 0) calls.push_back(call);
  return calls;
}

class ArrowDrawingTest : public test::UiPlanTest {
 protected:
  ArrowDrawingTest() {
    plan_ = AddPlan(1, "Arrows");
    plan_->SetVisibleQuantity(mass_);
    plan_->SetIntProperty(1, 7);  // the widest flow is 7 units wide
    mill_box_ = Instance(mill_, 100, 100);
    press_box_ = Instance(press_, 400, 100, 2.5);
  }
  TBasicProcessInstance* Instance(TProcess* process, int32_t left, int32_t top, double scale = 1.0) {
    TBasicProcessInstance* instance = AddInstance(*plan_, process, scale, true);
    instance->SetBox(left, top, left + 150, top + 42);
    return instance;
  }
  // A flow instance of steel along the points, the first a source of the
  // mill, the last a sink of the press, the others inner points.
  TFlowInstance* Route(const std::vector<TPoint>& points) {
    TFlowInstance* fi = plan_->AddFlowInstance(std::make_unique<TFlowInstance>(plan_));
    fi->SetFlow(steel_);
    TFIPoint* previous = nullptr;
    for (size_t i = 0; i < points.size(); ++i) {
      const bool first = i == 0;
      const bool last = i + 1 == points.size();
      TFIPoint* p = fi->AddPoint(points[i].X, points[i].Y,
                                 first  ? TFIPointType::FISource
                                 : last ? TFIPointType::FISink
                                        : TFIPointType::FIInner,
                                 first ? mill_box_ : last ? press_box_ : nullptr);
      if (previous != nullptr) fi->AddStretch(previous, p);
      previous = p;
    }
    return fi;
  }
  TFlussInstanz& Show(int index = 0) {
    control_->LoadPlan(plan_, false);
    return *control_->Arrows.at(index);
  }

  TPlan2* plan_ = nullptr;
  TBasicProcessInstance* mill_box_ = nullptr;
  TBasicProcessInstance* press_box_ = nullptr;
  test::TRecordingCanvas canvas_;
};

TEST_F(ArrowDrawingTest, AHeadOfSevenLeavesFourUnitsAndPutsItsTipOneBeforeTheSink) {
  Route({{250, 121}, {400, 121}});
  TFlussInstanz& arrow = Show();
  const TzrStretch& band = *arrow.GetStretch(0);
  ASSERT_DOUBLE_EQ(band.Width, 7.0);
  EXPECT_DOUBLE_EQ(arrow.GetHeadSize(7.0), 7.0);
  // Laid out by the width pass already, so a plan never painted is hit as
  // it will be drawn.
  EXPECT_EQ(band.RangeStart, 250);
  EXPECT_EQ(band.RangeEnd, 396);

  arrow.Draw(canvas_);
  EXPECT_EQ(band.RangeEnd, 396);
  // Halo first (one pixel outside the slanted sides), then the head: 3 long,
  // 6 wide, its tip at 399.
  const std::vector<std::string> halo = CallsStartingWith(canvas_, "polyline");
  ASSERT_EQ(halo.size(), 1u);
  EXPECT_EQ(halo[0], "polyline 396,125 400,121 396,117 pen 16777215 brush 16777215");
  const std::vector<std::string> shapes = CallsStartingWith(canvas_, "polygon");
  ASSERT_EQ(shapes.size(), 2u);  // the band's halo and the head
  EXPECT_EQ(shapes[0], "polygon 250,117 396,117 396,125 250,125 pen 16777215 brush 16777215");
  EXPECT_EQ(shapes[1].substr(0, shapes[1].find(" pen")), "polygon 396,118 396,124 399,121");
  // The band: 7 units (121 ± 3), shaded along the route.
  EXPECT_NE(std::find(canvas_.Calls.begin(), canvas_.Calls.end(), "move 250,118"), canvas_.Calls.end());
}

TEST_F(ArrowDrawingTest, HeadsOfBrokenFlowsAndPlainPlansAreAtLeastElevenAndOdd) {
  TFlowInstance* fi = Route({{250, 121}, {400, 121}});
  struct TCase {
    const char* what;
    bool broken;
    bool visible;
    int32_t max_pixel;
    double head;
  };
  const TCase cases[] = {
      {"plain flow", false, true, 7, 7.0},
      {"broken, small max pixel", true, true, 20, 11.0},
      {"no visible quantity", false, false, 20, 11.0},
      {"broken, max pixel 60: 15", true, true, 60, 15.0},
      {"broken, max pixel 48: 12 made odd", true, true, 48, 13.0},
  };
  for (const TCase& c : cases) {
    fi->SetBroken(c.broken);
    plan_->SetVisibleQuantity(c.visible ? mass_ : nullptr);
    plan_->SetIntProperty(1, c.max_pixel);
    TFlussInstanz& arrow = Show();
    EXPECT_DOUBLE_EQ(arrow.GetHeadSize(3.0), c.head) << c.what;
    control_->LoadPlan(nullptr, false);
  }
  // A broken flow's head is filled in the inverse of its colour (at the
  // sink, 60 % blue and 40 % white).
  fi->SetBroken(true);
  plan_->SetVisibleQuantity(mass_);
  TFlussInstanz& arrow = Show();
  arrow.Draw(canvas_);
  const std::vector<std::string> shapes = CallsStartingWith(canvas_, "polygon");
  ASSERT_FALSE(shapes.empty());
  EXPECT_NE(shapes.back().find("brush " + std::to_string(0xFF6666 ^ 0xFFFFFF)), std::string::npos) << shapes.back();
}

TEST_F(ArrowDrawingTest, EmptyUnconvertibleAndNegativeBandsHaveTheirOwnLook) {
  // Nothing flows (unbalanced, not broken): a dotted one-pixel line, a pixel
  // at every even co-ordinate.
  press_box_->SetScale(1.0);
  Route({{250, 121}, {260, 121}});
  {
    TFlussInstanz& arrow = Show();
    ASSERT_DOUBLE_EQ(arrow.GetStretch(0)->Width, 0.0);
    arrow.Draw(canvas_);
    std::vector<std::string> pixels = CallsStartingWith(canvas_, "pixel");
    // Drawn in both passes; the range leaves room for a head of 7.
    EXPECT_EQ(arrow.GetStretch(0)->RangeEnd, 260 - 4);
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(pixels[0].substr(0, 13), "pixel 250,121");
    EXPECT_EQ(pixels[1].substr(0, 13), "pixel 252,121");
  }
  // A flow the shown quantity cannot express: a dotted pen line.
  canvas_.Calls.clear();
  plan_->SetVisibleQuantity(AddQuantity(2, "Volume", AddUnit(2, "Volume", "m3")));
  press_box_->SetScale(2.5);
  {
    TFlussInstanz& arrow = Show();
    ASSERT_TRUE(arrow.NoAmount());
    arrow.Draw(canvas_);
    EXPECT_TRUE(canvas_.Drew("line ")) << "no line";
    for (const std::string& line : CallsStartingWith(canvas_, "line ")) EXPECT_NE(line.find("dotted"), std::string::npos);
  }
  // A negative amount: band and head hatched.
  canvas_.Calls.clear();
  plan_->SetVisibleQuantity(mass_);
  {
    TFlussInstanz& arrow = Show();
    arrow.GetStretch(0)->Width = -7.0;
    arrow.Draw(canvas_);
    const std::vector<std::string> shapes = CallsStartingWith(canvas_, "polygon");
    ASSERT_GE(shapes.size(), 2u);
    EXPECT_NE(shapes[shapes.size() - 2].find("hatched"), std::string::npos) << shapes[shapes.size() - 2];
    EXPECT_NE(shapes.back().find("hatched"), std::string::npos) << shapes.back();
  }
}

TEST_F(ArrowDrawingTest, ABendGetsAQuarterDiscOfTheNarrowerBandAndBothBandsMeetIt) {
  // From the source right to K = (300,121), then down to the sink: legs left
  // and down from K (corner type 2), widths 10 (across) and 6 (down).
  Route({{250, 121}, {300, 121}, {300, 300}});
  TFlussInstanz& arrow = Show();
  TzrStretch& across = *arrow.GetStretch(0);
  TzrStretch& down = *arrow.GetStretch(1);
  across.Width = 10;
  across.Lane = 121;
  down.Width = 6;
  down.Lane = 300;
  arrow.Draw(canvas_);
  const std::vector<std::string> pies = CallsStartingWith(canvas_, "pie");
  ASSERT_EQ(pies.size(), 2u);
  // Radius value 6: R = 2 × 3 - 2 = 4 around the inner corner (298,125), the
  // top-right quadrant; the halo one pixel larger.
  EXPECT_EQ(pies[0], "pie 293,120-304,131 0+90 pen 16777215 brush 16777215");
  EXPECT_EQ(pies[1].substr(0, pies[1].find(" pen")), "pie 294,121-303,130 0+90");
  // Each band stops one unit past the other band's edge.
  EXPECT_EQ(across.RangeEnd, 300 - 2 - 1);
  EXPECT_EQ(down.RangeStart, 121 + 4 + 1);
  EXPECT_TRUE(across.EndCornerDone);
  EXPECT_TRUE(down.StartCornerDone);
}

TEST(ArrowLabelText, IsWrappedBeforeTheTwentiethCharacter) {
  struct TCase {
    std::string text;
    std::vector<std::string> lines;
  };
  const std::vector<TCase> cases = {
      // blanks at 12, 17 and 21: the break after 17
      {"Electricity high vol griddAC", {"Electricity high", "vol griddAC"}},
      {std::string(30, 'x'), {std::string(19, 'x'), std::string(11, 'x')}},
      {"Steel", {"Steel"}},
      {"", {}},
      // the first blank at 20: cut after 19
      {std::string(19, 'a') + " bbbb", {std::string(19, 'a'), "bbbb"}},
      // 19 characters are one line
      {std::string(19, 'c'), {std::string(19, 'c')}},
  };
  // The first case's blanks are where the comment says.
  ASSERT_EQ(cases[0].text.size(), 28u);
  ASSERT_EQ(cases[0].text.find(' '), 11u);
  ASSERT_EQ(cases[0].text.rfind(' '), 20u);
  for (const TCase& c : cases) EXPECT_EQ(WrapLabelText(c.text), c.lines) << c.text;
}

TEST_F(ArrowDrawingTest, TheNameLabelSitsOnTheLongestHorizontalStretch) {
  Route({{250, 121}, {300, 121}, {300, 200}, {400, 200}});
  TFlussInstanz& arrow = Show();
  arrow.Draw(canvas_);
  canvas_.Calls.clear();
  EXPECT_EQ(LabelStretchIndex(arrow), 2);
  arrow.DrawNameLabel(canvas_);
  EXPECT_EQ(canvas_.Texts(), std::vector<std::string>{"Steel"});
}

TEST_F(ArrowDrawingTest, AmountLabelsStandAtTheSourceOfAPlainArrowAndAtEveryEndOtherwise) {
  // Mill 10 → press (2.5 × 4 = 10): one label, at the source.
  TFlowInstance* fi = Route({{250, 121}, {400, 121}});
  {
    TFlussInstanz& arrow = Show();
    arrow.DrawAmountLabels(canvas_);
    EXPECT_EQ(canvas_.Texts(), std::vector<std::string>{"10 kg"});
    // Right of the source, below the band's middle line by half its width.
    EXPECT_TRUE(canvas_.Drew("text 252,127 10 kg")) << canvas_.Calls[0];
  }
  // Broken: every box end.
  canvas_.Calls.clear();
  fi->SetBroken(true);
  {
    TFlussInstanz& arrow = Show();
    arrow.DrawAmountLabels(canvas_);
    EXPECT_EQ(canvas_.Texts().size(), 2u);
  }
  // Two sinks: three labels.
  canvas_.Calls.clear();
  fi->SetBroken(false);
  TBasicProcessInstance* second = Instance(press_, 400, 300, 1.0);
  fi->Connect(second, TFIPointType::FISink, false, false);
  {
    TFlussInstanz& arrow = Show();
    arrow.DrawAmountLabels(canvas_);
    EXPECT_EQ(canvas_.Texts().size(), 3u);
  }
}

}  // namespace
}  // namespace kuvo
