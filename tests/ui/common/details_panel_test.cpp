// The details panel: folding to the caption bar and back, a nested panel
// resizing its parent and moving the controls below it, the hot caption bar,
// the caption colour rule, the caption height from the font, and what it
// paints.
#include <gtest/gtest.h>

#include "ui/common/details_panel.h"
#include "ui/common/graphics.h"
#include "ui/recording_canvas.h"

namespace kuvo {
namespace details_panel_test {
namespace {

TEST(DetailsPanelTest, ClosingLeavesTheCaptionBarAndAnEnclosingPanelShrinksWithIt) {
  TDetailsPanel outer("dpOuter");
  outer.SetBounds(0, 0, 300, 400);
  outer.SetCaptionHeight(22);
  auto* inner = outer.Add<TDetailsPanel>("dpInner");
  inner->SetBounds(0, 30, 300, 200);
  inner->SetCaptionHeight(22);
  inner->BorderWidth = 2;
  TFormControl* below = outer.Add(TControlKind::Edit, "edBelow");
  below->SetBounds(10, 240, 100, 24);
  TFormControl* beside = outer.Add(TControlKind::Edit, "edBeside");
  beside->SetBounds(10, 40, 100, 24);  // above the inner panel's caption bottom + 1: stays

  int compressed = 0;
  int expanded = 0;
  inner->OnCompress = [&](TDetailsPanel&) { ++compressed; };
  inner->OnExpand = [&](TDetailsPanel&) { ++expanded; };

  inner->SetExpanded(false);
  EXPECT_EQ(inner->Height(), 26);  // 200 + 22 - 196
  EXPECT_EQ(inner->ExpandedHeight(), 200);
  EXPECT_EQ(outer.Height(), 400 - 174);
  EXPECT_EQ(below->Top(), 240 - 174);
  EXPECT_EQ(beside->Top(), 40);
  EXPECT_EQ(compressed, 1);

  // Closing a closed panel does nothing and fires nothing.
  inner->SetExpanded(false);
  EXPECT_EQ(compressed, 1);
  EXPECT_EQ(outer.Height(), 226);

  inner->SetExpanded(true);
  EXPECT_EQ(inner->Height(), 200);
  EXPECT_EQ(outer.Height(), 400);
  EXPECT_EQ(below->Top(), 240);
  EXPECT_EQ(expanded, 1);
  inner->SetExpanded(true);
  EXPECT_EQ(expanded, 1);
}

TEST(DetailsPanelTest, OnlyAClickOnTheCaptionBarFoldsThePanel) {
  TDetailsPanel panel("dp");
  panel.SetBounds(0, 0, 200, 120);
  panel.SetCaptionHeight(22);
  int repaints = 0;
  panel.OnRepaint = [&](TDetailsPanel&) { ++repaints; };

  panel.MouseMove(50, 60);
  panel.Click();
  EXPECT_TRUE(panel.Expanded());
  EXPECT_FALSE(panel.Hot());

  panel.MouseMove(50, 10);
  EXPECT_TRUE(panel.Hot());
  EXPECT_EQ(repaints, 1);
  panel.MouseMove(60, 12);  // still hot: no repaint
  EXPECT_EQ(repaints, 1);
  panel.Click();
  EXPECT_FALSE(panel.Expanded());
  EXPECT_EQ(panel.Height(), 22);
  panel.MouseLeave();
  EXPECT_FALSE(panel.Hot());

  // A disabled panel does not get hot.
  panel.Enabled = false;
  panel.MouseMove(50, 10);
  EXPECT_FALSE(panel.Hot());
}

TEST(DetailsPanelTest, CaptionColoursAreUsedOnlyWhenTheyDifferFromThePanelColour) {
  TDetailsPanel panel("dp");
  panel.SetColor(clSilver);
  panel.SetCaptionBackground(clSilver);
  panel.SetCaptionBackgroundTo(clNone);
  EXPECT_FALSE(panel.UseCaptionColors());
  panel.SetCaptionBackgroundTo(clWhite);
  EXPECT_TRUE(panel.UseCaptionColors());

  // Without colours of its own the caption follows the panel colour.
  TDetailsPanel plain("dp2");
  plain.SetColor(clYellow);
  EXPECT_EQ(plain.CaptionBackground(), clYellow);
  EXPECT_EQ(plain.CaptionBackgroundTo(), clYellow);
  EXPECT_FALSE(plain.UseCaptionColors());
}

TEST(DetailsPanelTest, AnOpenPanelFollowsItsBoundsAndTheCaptionHeightComesFromTheFont) {
  TDetailsPanel panel("dp");
  panel.SetBounds(0, 0, 100, 150);
  EXPECT_EQ(panel.ExpandedHeight(), 150);
  panel.SetExpandedHeight(180);
  EXPECT_EQ(panel.Height(), 180);

  test::TRecordingCanvas canvas;
  panel.Placed(canvas);
  canvas.Font.Assign(panel.CaptionFont);
  const int32_t line = canvas.TextHeight("Xy");
  EXPECT_EQ(panel.CaptionHeight(), (line * 5 + 1) / 3);
  panel.SetCaptionHeight(22);
  panel.Placed(canvas);
  EXPECT_EQ(panel.CaptionHeight(), 22);
}

TEST(DetailsPanelTest, PaintsTheCaptionBarTheButtonTheArrowsAndTheCaption) {
  TDetailsPanel panel("dp");
  panel.SetBounds(0, 0, 200, 100);
  panel.SetCaptionHeight(22);
  panel.Caption = "Selection &Options";
  panel.SetColor(clWhite);
  test::TRecordingCanvas canvas;
  canvas.RecordFillColors = true;
  panel.Paint(canvas);
  // The plain caption bar in the panel colour, then the button.
  ASSERT_FALSE(canvas.Calls.empty());
  EXPECT_EQ(canvas.Calls[0], "fill 0,0-200,22 c" + std::to_string(clWhite));
  EXPECT_TRUE(canvas.Drew("fill 184,2-189,3"));  // the button's top row
  // Open: the chevrons point up, two passes each.
  EXPECT_TRUE(canvas.Drew("move 183,9"));
  EXPECT_EQ(canvas.Texts(), std::vector<std::string>{"Selection Options"});

  // Different caption colours: 16 bands from the upper to the lower colour.
  panel.SetCaptionBackground(clBlack);
  panel.SetCaptionBackgroundTo(clWhite);
  test::TRecordingCanvas banded;
  banded.RecordFillColors = true;
  panel.Paint(banded);
  EXPECT_EQ(banded.Calls[0], "fill 0,0-200,2 c0");
  EXPECT_EQ(banded.Calls[15].substr(0, 11), "fill 0,21-2");
}

// Each band is one pixel longer than the band size, so the last one ends one
// pixel past the rectangle.
TEST(DetailsPanelTest, GradientBandsStepEachChannelByEqualPartsAndOverlapByOnePixel) {
  struct Case {
    int32_t n;
    TRect rect;
    bool horizontal;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {4, TRect{0, 0, 40, 10}, true,
       {"fill 0,0-11,10 c0", "fill 10,0-21,10 c64", "fill 20,0-31,10 c128", "fill 30,0-41,10 c191"}},
      {4, TRect{0, 0, 100, 10}, true,
       {"fill 0,0-26,10 c0", "fill 25,0-51,10 c64", "fill 50,0-76,10 c128", "fill 75,0-101,10 c191"}},
      // Vertical and offset; a band size of 3.33 starts the bands at 0, 3 and 7.
      {3, TRect{3, 10, 8, 20}, false, {"fill 3,10-8,14 c0", "fill 3,13-8,17 c85", "fill 3,17-8,21 c170"}},
      // n of 0 counts as 1.
      {0, TRect{0, 0, 10, 4}, false, {"fill 0,0-10,5 c0"}},
  };
  for (const Case& c : cases) {
    test::TRecordingCanvas canvas;
    canvas.RecordFillColors = true;
    DrawGradientBands(canvas, 0x000000, 0x0000FF, c.n, c.rect, c.horizontal);
    EXPECT_EQ(canvas.Calls, c.calls) << c.n << " bands over " << c.rect.Width() << " x " << c.rect.Height();
  }
  test::TRecordingCanvas single;
  single.RecordFillColors = true;
  DrawGradientBands(single, clRed, clNone, 4, TRect{0, 0, 40, 10}, true);
  EXPECT_EQ(single.Calls, std::vector<std::string>{"fill 0,0-40,10 c255"});
}

}  // namespace
}  // namespace details_panel_test
}  // namespace kuvo
