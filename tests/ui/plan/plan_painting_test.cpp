// How the plan control paints a plan: its header lines, the labels it shows
// only at 100 % and above, the zoom, and the picture below 100 % as the
// 100 % picture drawn off screen and scaled down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/service_slot.h"
#include "model/cache/obj_cache.h"
#include "ui/recording_canvas.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace {

bool HasText(const test::TRecordingCanvas& canvas, const std::string& text) {
  const std::vector<std::string> texts = canvas.Texts();
  return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The y of the first text call drawing `text`; -1 when none.
int32_t TextY(const test::TRecordingCanvas& canvas, const std::string& text) {
  for (const std::string& call : canvas.Calls) {
    if (call.rfind("text ", 0) != 0 || call.substr(call.find(' ', 5) + 1) != text) continue;
    const size_t comma = call.find(',');
    return std::stoi(call.substr(comma + 1));
  }
  return -1;
}

class PlanPaintingTest : public test::UiPlanTest {
 protected:
  PlanPaintingTest() {
    plan_ = AddTwoBoxPlan();
    control_->LoadPlan(plan_, true);
  }
  TPlan2* plan_ = nullptr;
  test::TRecordingCanvas canvas_;
};

TEST_F(PlanPaintingTest, TheSubtitleNamesTheVisibleQuantityOrTheReferenceQuantities) {
  EXPECT_EQ(control_->GetSubtitle(), "Process plan:Reference quantities");
  control_->PaintPlan(canvas_, kNoRect, false, true);
  EXPECT_TRUE(HasText(canvas_, "Two boxes"));
  EXPECT_TRUE(HasText(canvas_, "Process plan:Reference quantities"));

  plan_->SetVisibleQuantity(mass_);
  EXPECT_EQ(control_->GetSubtitle(), "Process plan: Mass [" + plan_->GetVisibleUnitSymbol() + "]");
}

TEST_F(PlanPaintingTest, ThePreviewLineAndTheNamesNoteStackUnderTheSubtitle) {
  TObjCache cache;
  TScopedService<IObjectCache> registered{ObjectCacheSlot(), &cache};
  control_->LCIAPreviewActive = true;
  control_->ShowProcessNames = true;
  control_->PaintPlan(canvas_, kNoRect, false, true);
  const int32_t subtitle = TextY(canvas_, control_->GetSubtitle());
  const int32_t preview = TextY(canvas_, "LCIA preview: (not defined)");
  const int32_t note = TextY(canvas_, "The names of the basic processes are shown.");
  ASSERT_GE(subtitle, 0);
  EXPECT_GT(preview, subtitle);
  EXPECT_GT(note, preview);
  // Without the preview the note takes the preview's place.
  canvas_.Calls.clear();
  control_->LCIAPreviewActive = false;
  control_->PaintPlan(canvas_, kNoRect, false, true);
  EXPECT_EQ(TextY(canvas_, "The names of the basic processes are shown."), preview);
  EXPECT_FALSE(canvas_.Drew("text 6," + std::to_string(note)));
}

TEST_F(PlanPaintingTest, ThePreviewLineNamesThePreviewObject) {
  control_->LCIAPreviewActive = true;
  control_->LCIAPreviewGUID = mass_->GetGuid();
  EXPECT_EQ(control_->GetPreviewObjectName(), "Mass");
  control_->PaintPlan(canvas_, kNoRect, false, true);
  EXPECT_TRUE(HasText(canvas_, "LCIA preview: Mass"));
  control_->LCIAPreviewGUID = TGUID{};
  EXPECT_EQ(control_->GetPreviewObjectName(), "(not defined)");
}

TEST_F(PlanPaintingTest, LabelsAreDrawnOnlyAtAHundredPercentAndAbove) {
  control_->ShowFlowNames = true;
  control_->ShowFlowAmounts = true;
  control_->PaintPlan(canvas_, kNoRect, false, true);
  EXPECT_TRUE(HasText(canvas_, "Steel"));

  canvas_.Calls.clear();
  control_->SetViewScale(50);
  control_->PaintPlan(canvas_, kNoRect, false, true);
  for (const std::string& call : canvas_.Calls) EXPECT_EQ(call.find("Steel"), std::string::npos) << call;
  EXPECT_TRUE(canvas_.Drew("halftone"));
}

TEST_F(PlanPaintingTest, AtFiftyPercentThePictureIsTheHundredPercentPictureScaledDown) {
  control_->PaintPlan(canvas_, kNoRect, false, true);
  const std::vector<std::string> full = canvas_.Calls;
  int32_t width = 0;
  int32_t height = 0;
  control_->GetExtent(width, height);

  canvas_.Calls.clear();
  control_->SetViewScale(50);
  control_->PaintPlan(canvas_, kNoRect, false, true);
  // A bitmap of the plan's extent, filled, the 100 % drawing on it, copied
  // at half the size.
  ASSERT_GE(canvas_.Calls.size(), 2u);
  EXPECT_EQ(canvas_.Calls[0], "bitmap " + std::to_string(width) + "x" + std::to_string(height));
  const std::string copy = "halftone 0,0-" + std::to_string(ToView(width, 50)) + "," +
                           std::to_string(ToView(height, 50)) + " from 0,0-" + std::to_string(width) + "," +
                           std::to_string(height);
  EXPECT_EQ(canvas_.Calls[1], copy);
  std::vector<std::string> scaled;
  for (size_t i = 2; i < canvas_.Calls.size(); ++i) scaled.push_back(canvas_.Calls[i].substr(2));
  ASSERT_FALSE(scaled.empty());
  EXPECT_EQ(scaled.front(), "fill 0,0-" + std::to_string(width) + "," + std::to_string(height));
  scaled.erase(scaled.begin());
  EXPECT_EQ(scaled, full);
  EXPECT_EQ(control_->ViewScale(), 50);
}

TEST_F(PlanPaintingTest, ZoomKeepsTheSelectionOnlyWhenNothingChanges) {
  int invalidated = 0;
  control_->OnInvalidate = [&invalidated] { ++invalidated; };
  TKuvoPlanControl* box = control_->GetElement(0);
  box->Select();
  control_->SetViewScale(100);
  EXPECT_TRUE(box->Selected());
  EXPECT_EQ(invalidated, 0);

  control_->SetViewScale(0);
  EXPECT_EQ(control_->ViewScale(), 25);
  EXPECT_FALSE(box->Selected());
  EXPECT_EQ(box->Width, ToView(150, 25));
  EXPECT_EQ(invalidated, 1);
  control_->SetViewScale(-10);
  EXPECT_EQ(control_->ViewScale(), 25);

  box->Select();
  control_->SetViewScale(400);
  EXPECT_FALSE(box->Selected());
  EXPECT_TRUE(control_->GetSelectionList().empty());
  // The control grows to the plan at the new zoom (the press box ends at 550).
  EXPECT_GE(control_->Width, 550 * 4);
  const int32_t grown = control_->Width;
  control_->SetViewScale(100);
  EXPECT_EQ(control_->Width, grown);  // never shrinks
}

TEST_F(PlanPaintingTest, TheControlPaintsItsBackgroundAndThePlanWithoutItsBoxes) {
  control_->Paint(canvas_);
  ASSERT_FALSE(canvas_.Calls.empty());
  EXPECT_EQ(canvas_.Calls[0], "rectangle 0,0-0,0");
  // The boxes paint themselves: their names are not drawn by the control.
  EXPECT_FALSE(HasText(canvas_, "Mill <u-so>"));
  canvas_.Calls.clear();
  control_->PaintPlan(canvas_, kNoRect, true, true);
  EXPECT_TRUE(HasText(canvas_, "Mill <u-so>"));
  EXPECT_TRUE(HasText(canvas_, "Press <u-so>"));
}

TEST_F(PlanPaintingTest, AboveAHundredPercentBoxesAndArrowsMeetInThePicture) {
  // The mill box (100,100)-(250,142) and the steel arrow leaving its right
  // side at 250: at 200 % both at twice their model co-ordinates.
  control_->SetViewScale(200);
  control_->PaintPlan(canvas_, kNoRect, true, true);
  EXPECT_TRUE(canvas_.Drew("fill 200,200-500,284"));
  EXPECT_TRUE(canvas_.Drew("polygon 500,239 778,239 778,245 500,245"));
}

TEST_F(PlanPaintingTest, GesturesDrawOnAnOverlayBlendedOverTheSavedPicture) {
  // Without a window canvas (the building road) there is no overlay.
  control_->StartDragOverlay();
  EXPECT_EQ(control_->DragCanvas(), nullptr);
  control_->DrawRubberBand({10, 10, 50, 40});

  canvas_.Clip = {0, 0, 200, 100};
  control_->SetCanvas(&canvas_);
  control_->StartDragOverlay();
  ASSERT_NE(control_->DragCanvas(), nullptr);
  EXPECT_EQ(std::count(canvas_.Calls.begin(), canvas_.Calls.end(), "bitmap 200x100"), 3);

  // A band of no size draws nothing; one of no width but some height does,
  // normalised.
  canvas_.Calls.clear();
  control_->DrawRubberBand({30, 30, 30, 30});
  EXPECT_TRUE(canvas_.Calls.empty());
  control_->DrawRubberBand({30, 60, 30, 20});
  const std::vector<std::string> shown = canvas_.Calls;
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0], "copy 0,0-200,100 from 0,0-200,100");
  auto has = [&shown](const std::string& call) { return std::find(shown.begin(), shown.end(), call) != shown.end(); };
  EXPECT_TRUE(has("  blend 0,0-200,100 c32768 a130"));
  EXPECT_TRUE(has("    fill 0,0-200,100"));
  EXPECT_TRUE(has("    rectangle 30,20-30,60"));

  // Ending with restore puts the saved picture back; the layer goes.
  canvas_.Calls.clear();
  control_->EndDragOverlay(true);
  EXPECT_EQ(control_->DragCanvas(), nullptr);
  ASSERT_FALSE(canvas_.Calls.empty());
  EXPECT_EQ(canvas_.Calls[0], "copy 0,0-200,100 from 0,0-200,100");
  canvas_.Calls.clear();
  control_->DrawConnectLine({0, 0}, {10, 10});
  EXPECT_TRUE(canvas_.Calls.empty());
  control_->SetCanvas(nullptr);
}

TEST_F(PlanPaintingTest, ADraggedPointShowsTheRouteOnTheOverlay) {
  canvas_.Clip = {0, 0, 600, 200};
  control_->SetCanvas(&canvas_);
  TFlussInstanz& arrow = *control_->Arrows.at(0);
  arrow.Select();
  control_->StartDragOverlay();
  canvas_.Calls.clear();
  arrow.BeginPointDrag(0);
  // Each stretch twice (a white line under a coloured one), blended in.
  int lines = 0;
  for (const std::string& call : canvas_.Calls)
    if (call.rfind("    line ", 0) == 0) ++lines;
  EXPECT_EQ(lines, 2 * arrow.StretchCount());
  EXPECT_NE(std::find(canvas_.Calls.begin(), canvas_.Calls.end(), "  blend 0,0-600,200 c32768 a130"),
            canvas_.Calls.end());
  arrow.EndPointDrag();
  control_->EndDragOverlay(false);
  control_->SetCanvas(nullptr);
}

}  // namespace
}  // namespace kuvo
