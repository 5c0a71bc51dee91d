// The boxes on a plan: view arithmetic, grab handles, moving and resizing,
// the process box's hint and painting, and the comment box's painting.
#include <gtest/gtest.h>

#include <vector>

#include "model/plans/plan_comment.h"
#include "ui/recording_canvas.h"
#include "ui_plan_fixture.h"

namespace kuvo {
namespace plan_element_control_test {
namespace {

class PlanElementTest : public test::UiPlanTest {
 protected:
  PlanElementTest() { control_->LoadPlan(std::make_unique<TPlan2>(), false); }
};

TEST(PlanViewScale, RoundsHalvesToEven) {
  struct TCase {
    int32_t v;
    int32_t scale;
    int32_t view;
    int32_t model;
  };
  const TCase cases[] = {{5, 50, 2, 10},   {7, 50, 4, 14},    {3, 50, 2, 6},       {150, 50, 75, 300},
                         {42, 50, 21, 84}, {100, 100, 100, 100}, {15, 150, 22, 10}, {-5, 50, -2, -10}};
  for (const TCase& c : cases) {
    EXPECT_EQ(ToView(c.v, c.scale), c.view) << c.v << " at " << c.scale;
    EXPECT_EQ(ToModel(c.v, c.scale), c.model) << c.v << " at " << c.scale;
  }
}

TEST_F(PlanElementTest, ABoxMirrorsItsModelRectangleAtTheZoom) {
  TProzessInstanz* box = TProzessInstanz::Create(*control_, nullptr);
  ASSERT_NE(box->BasicPI(), nullptr);
  EXPECT_EQ(control_->BasicP()->GetProcessInstance(0), box->BasicPI());
  EXPECT_EQ(TRect({box->Left, box->Top, box->Width, box->Height}), TRect({100, 100, 150, 42}));
  control_->SetViewScale(50);
  EXPECT_EQ(TRect({box->Left, box->Top, box->Width, box->Height}), TRect({50, 50, 75, 21}));
  control_->SetViewScale(0);
  EXPECT_EQ(control_->ViewScale(), 25);

  control_->SetViewScale(100);
  int changes = 0;
  control_->OnChanged = [&changes] { ++changes; };
  box->MoveTo(300, 40);
  EXPECT_EQ(TRect({box->Left, box->Top, box->Width, box->Height}), TRect({300, 40, 150, 42}));
  EXPECT_EQ(box->BasicPI()->GetRight(), 450);
  EXPECT_EQ(changes, 0);
  EXPECT_FALSE(control_->GetChange());
  EXPECT_TRUE(box->IsInside(300, 40, 450, 82));
  EXPECT_FALSE(box->IsInside(301, 40, 450, 82));
}

TEST_F(PlanElementTest, SelectedBoxesCarryEightHandlesAroundThem) {
  TProzessInstanz* box = TProzessInstanz::Create(*control_, nullptr);
  box->MoveTo(100, 101);  // height 42 → 43 view rows: integer halves
  box->Select();
  const TPoint centres[8] = {{100, 101}, {175, 101}, {250, 101}, {100, 122},
                             {250, 122}, {100, 143}, {175, 143}, {250, 143}};
  for (int i = 1; i <= 8; ++i) {
    ASSERT_NE(box->GetHandle(i), nullptr);
    EXPECT_EQ(TPoint({box->GetHandle(i)->X(), box->GetHandle(i)->Y()}), centres[i - 1]) << i;
    EXPECT_TRUE(box->GetHandle(i)->Visible);
  }
  EXPECT_EQ(box->InputHandle()->Left, 106);
  EXPECT_EQ(box->OutputHandle()->Left, 100 + 150 - 14);
  EXPECT_EQ(control_->GetSelectionList().size(), 1u);
  box->Deselect();
  EXPECT_EQ(box->GetHandle(1), nullptr);
  EXPECT_EQ(box->InputHandle(), nullptr);
  EXPECT_TRUE(control_->GetSelectionList().empty());
}

TEST_F(PlanElementTest, AHandleBeingDraggedOutlivesItsBoxsSelection) {
  TProzessInstanz* box = TProzessInstanz::Create(*control_, nullptr);
  box->Select();
  TAnfasser* dragged = box->GetHandle(8);
  control_->SetActiveAnfasser(dragged);
  box->Deselect();
  EXPECT_EQ(control_->activeAnfasser(), dragged);
  EXPECT_FALSE(dragged->Visible);  // still alive (the sanitizers would see a freed one)
  EXPECT_TRUE(dragged->HideOnMouseUp);
  control_->SetActiveAnfasser(nullptr);  // now the control frees it
}

TEST_F(PlanElementTest, ResizingNeverGoesBelowTheMinimumAndKeepsTheOppositeCorner) {
  TProzessInstanz* box = TProzessInstanz::Create(*control_, nullptr);
  box->Select();
  box->BeginResize(1);
  box->ResizeBy(500, 500);
  EXPECT_EQ(TRect({box->Left, box->Top, box->Width, box->Height}), TRect({235, 125, 15, 17}));  // the top edge snaps up to 125
  box->FinishResize();
  box->ApplyMoveOrResize();
  EXPECT_EQ(box->BasicPI()->GetRight(), 250);
  EXPECT_EQ(box->BasicPI()->GetBottom(), 142);
  EXPECT_TRUE(control_->GetChange());
}

TEST_F(PlanElementTest, ResizedEdgesLandOnTheGridUnlessSnappingIsSuspended) {
  TProzessInstanz* box = TProzessInstanz::Create(*control_, nullptr);
  box->Select();
  box->BeginResize(8);
  box->ResizeBy(13, 7);  // right 263 → 260, bottom 149 → 145; 3 and 4 wait
  EXPECT_EQ(box->Left + box->Width, 260);
  EXPECT_EQ(box->Top + box->Height, 145);
  box->ResizeBy(2, 1);  // the remainders come back: 265, 150
  EXPECT_EQ(box->Left + box->Width, 265);
  EXPECT_EQ(box->Top + box->Height, 150);
  control_->GridSnapSuspended = true;
  box->ResizeBy(3, 1);
  EXPECT_EQ(box->Left + box->Width, 268);
  EXPECT_EQ(box->Top + box->Height, 151);
}

TEST_F(PlanElementTest, APressMovesTheSelectionOnlyBeyondFourPixels) {
  struct TCase {
    int32_t dx;
    int32_t dy;
    bool moves;
    int32_t left;  // model left after the mouse-up (grid 5)
  };
  const TCase cases[] = {{4, 4, false, 100}, {-4, 4, false, 100}, {5, 0, true, 105}, {0, -5, true, 100},
                         {13, 0, true, 110}};
  const TShiftState left{.Left = true};
  for (const TCase& c : cases) {
    TProzessInstanz* box = control_->AddProcessBox(mill_, 100, 100);
    control_->SetChange(false);
    box->MouseDown(TMouseButton::Left, left, 10, 10);
    box->MouseMove(left, 10 + c.dx, 10 + c.dy);
    EXPECT_EQ(box->Moving(), c.moves) << c.dx << "," << c.dy;
    box->MouseUp(TMouseButton::Left, {}, 10 + c.dx, 10 + c.dy);
    EXPECT_EQ(box->BasicPI()->GetLeft(), c.left) << c.dx << "," << c.dy;
    EXPECT_EQ(box->BasicPI()->GetRight() - box->BasicPI()->GetLeft(), 150);
    EXPECT_EQ(control_->GetChange(), c.moves);
    EXPECT_FALSE(box->Moving());
  }
}

TEST_F(PlanElementTest, ShiftClicksToggleAndAPlainClickOnASelectedBoxKeepsTheSelection) {
  TProzessInstanz* a = control_->AddProcessBox(mill_, 100, 100);
  TProzessInstanz* b = control_->AddProcessBox(press_, 400, 100);
  const TShiftState plain{};
  const TShiftState shift{.Shift = true};
  auto click = [](TProzessInstanz* box, TShiftState state) {
    box->MouseDown(TMouseButton::Left, state, 5, 5);
    box->MouseUp(TMouseButton::Left, state, 5, 5);
  };
  auto selected = [this] { return control_->GetSelectionList().size(); };
  click(a, plain);
  EXPECT_EQ(selected(), 1u);
  click(b, shift);
  EXPECT_EQ(selected(), 2u);
  click(a, plain);
  EXPECT_EQ(selected(), 2u);
  click(a, shift);
  EXPECT_FALSE(a->Selected());
  EXPECT_TRUE(b->Selected());
  click(a, plain);
  EXPECT_TRUE(a->Selected());
  EXPECT_FALSE(b->Selected());
  TProzessInstanz* opened = nullptr;
  control_->OnOpenInstance = [&opened](TProzessInstanz* box) { opened = box; };
  b->DblClick();  // the click before it left no Ctrl
  EXPECT_EQ(opened, nullptr);
  click(b, plain);  // the mouse-down of the double-click is ignored
  EXPECT_FALSE(b->Selected());
  EXPECT_FALSE(IgnoreNextMouseDown);
  click(b, TShiftState{.Ctrl = true});
  b->DblClick();
  EXPECT_EQ(opened, b);
  IgnoreNextMouseDown = false;
}

// A box takes the focus when a click selects it and again at the mouse-up
// on an editable plan; whatever the toolkit does to the scroll box while
// focusing, the plan stays where it was scrolled. A box that goes hands the
// focus back to the control; without a hosting window no box takes it.
TEST_F(PlanElementTest, FocusingABoxNeverScrollsThePlan) {
  TProzessInstanz* a = control_->AddProcessBox(mill_, 100, 100);
  TProzessInstanz* b = control_->AddProcessBox(press_, 400, 100);
  a->Select();
  EXPECT_EQ(control_->FocusedElement(), nullptr);
  a->Deselect();

  test::TFakeScrollBox scroll;
  control_->ScrollBox = &scroll;
  std::vector<TKuvoPlanControl*> focused;
  control_->OnFocusElement = [&](TKuvoPlanControl& box) {
    focused.push_back(&box);
    scroll.SetScrollPosition(0, 900);  // brought into view
  };
  auto click = [](TProzessInstanz* box) {
    box->MouseDown(TMouseButton::Left, TShiftState{}, 5, 5);
    box->MouseUp(TMouseButton::Left, TShiftState{}, 5, 5);
  };
  click(b);
  EXPECT_EQ(focused, (std::vector<TKuvoPlanControl*>{b, b}));
  EXPECT_EQ(control_->FocusedElement(), b);
  EXPECT_EQ(scroll.X, 30);
  EXPECT_EQ(scroll.Y, 40);
  control_->Editable = false;
  click(a);  // selecting still focuses; the mouse-up does not
  EXPECT_EQ(focused.size(), 3u);
  EXPECT_EQ(control_->FocusedElement(), a);
  control_->Editable = true;
  control_->DeleteSelection();
  EXPECT_EQ(control_->FocusedElement(), nullptr);
  EXPECT_EQ(scroll.X, 30);
  EXPECT_EQ(scroll.Y, 40);
  control_->OnFocusElement = nullptr;
  control_->ScrollBox = nullptr;
}

TEST_F(PlanElementTest, AGrabHandleResizesTheSelectedBoxesThroughThePlan) {
  TProzessInstanz* box = control_->AddProcessBox(mill_, 100, 100);
  box->Select();
  TAnfasser* handle = box->GetHandle(8);
  const TShiftState left{.Left = true};
  handle->MouseDown(left, 2, 2);
  handle->MouseMove(left, 2 + 13, 2 + 7);
  EXPECT_EQ(box->Left + box->Width, 260);
  EXPECT_EQ(box->Top + box->Height, 145);
  handle->MouseUp({}, 2 + 13, 2 + 7);
  EXPECT_EQ(box->BasicPI()->GetRight(), 260);
  EXPECT_EQ(box->BasicPI()->GetBottom(), 145);
  EXPECT_EQ(box->BasicPI()->GetLeft(), 100);
  EXPECT_TRUE(control_->GetChange());
}

TEST_F(PlanElementTest, TheHintNamesWhatTheInstanceStandsFor) {
  TProzessInstanz* box = control_->AddProcessBox(mill_, 10, 10);
  EXPECT_EQ(box->Hint, mill_->GetDisplayName());
  box->BasicPI()->SetEndOfLifeType(kEndOfLifeRest);
  box->SetProcess(nullptr);
  EXPECT_EQ(box->Hint, "Rest");
  EXPECT_EQ(box->ImageIndex(), 116);
}

TEST_F(PlanElementTest, AProcessBoxWrapsItsNameAndShowsItsMarkers) {
  // Box font: 8 points, 11 pixels high, n characters 6.6 × n pixels wide
  // (rounded down); the text width of a 150 × 42 box is 141 (9 for the right
  // margin), room for 21 characters.
  TProzessInstanz* box = control_->AddProcessBox(mill_, 0, 0);
  struct TCase {
    const char* name;
    bool fixed;
    std::vector<std::string> texts;
  };
  const TCase cases[] = {
      {"Short name", false, {"Short name"}},
      {"Steel sheet rolling mill number", false, {"Steel sheet rolling", "mill number"}},
      {"Abcdefghijklmnopqrstuvwxyzabcdefghij", false, {"Abcdefghijklmnopqrstu", "vwxyzabcdefghij"}},
      {"Fixed", true, {"X", "Fixed"}},
  };
  for (const TCase& c : cases) {
    box->BasicPI()->SetInstanceName(c.name);
    box->BasicPI()->SetFixed(c.fixed);
    test::TRecordingCanvas canvas;
    box->Paint(canvas);
    EXPECT_EQ(canvas.Texts(), c.texts) << c.name;
    EXPECT_EQ(canvas.Calls.front(), "fill 0,0-150,42") << c.name;
  }
}

TEST_F(PlanElementTest, ACommentShowsOneParagraphPerLineAndAFrameWhenFramedOrZoomedOut) {
  TKommentar* box = TKommentar::Create(*control_, nullptr);
  ASSERT_EQ(control_->BasicP()->GetCommentCount(), 1);
  box->BasicC()->SetText("First line\r\nSecond");
  box->BasicC()->SetFramed(false);
  test::TRecordingCanvas plain;
  box->Paint(plain);
  EXPECT_EQ(plain.Texts(), (std::vector<std::string>{"First line", "Second"}));
  EXPECT_FALSE(plain.Drew("frame"));

  box->BasicC()->SetFramed(true);
  test::TRecordingCanvas framed;
  box->Paint(framed);
  EXPECT_TRUE(framed.Drew("frame 0,0-200,150"));

  box->BasicC()->SetFramed(false);
  control_->SetViewScale(50);
  test::TRecordingCanvas zoomed;
  box->Paint(zoomed);
  // Drawn at model size off screen, scaled down to the box, framed with the
  // frame's left edge one pixel in.
  ASSERT_GE(zoomed.Calls.size(), 2u);
  EXPECT_EQ(zoomed.Calls[0], "bitmap 200x150");
  EXPECT_EQ(zoomed.Calls[1], "halftone 0,0-100,75 from 0,0-200,150");
  EXPECT_EQ(zoomed.Calls.back(), "frame 1,0-100,75");
  EXPECT_TRUE(zoomed.Drew("  text 5,5 First line"));
}

}  // namespace
}  // namespace plan_element_control_test
}  // namespace kuvo
