// The plan control in its Qt widget, driven with synthetic mouse and key
// events as a user would: a rubber band, moving a box with its arrow,
// connecting two boxes, deleting with the question answered, a plan that
// cannot be edited, and zooming with Ctrl+wheel; pictures of the plan.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "model/plans/flow_instance.h"
#include "ui/plan/plan_gestures.h"
#include "ui/qt/plan_view_widget.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"
#include "../plan/ui_plan_fixture.h"

namespace kuvo {
namespace plan_view_widget_test {
namespace {

class PlanViewWidgetTest : public test::UiPlanTest {
 protected:
  void SetUp() override {
    plan_ = AddTwoBoxPlan();
    control_->LoadPlan(plan_, true);
    widget_ = std::make_unique<TPlanViewWidget>(*control_);
    widget_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget_.get()));
  }
  void TearDown() override { widget_.reset(); }

  void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers keys = {}) {
    QTest::mousePress(widget_.get(), Qt::LeftButton, keys, from);
    QTest::mouseMove(widget_.get(), (from + to) / 2);
    QTest::mouseMove(widget_.get(), to);
    QTest::mouseRelease(widget_.get(), Qt::LeftButton, keys, to);
  }
  TProzessInstanz* Box(int index) const { return control_->FindBox(plan_->GetProcessInstance(index)); }

  TPlan2* plan_ = nullptr;
  std::unique_ptr<TPlanViewWidget> widget_;
};

TEST_F(PlanViewWidgetTest, ARubberBandDrawnWithTheMouseSelectsTheBoxesInside) {
  EXPECT_EQ(widget_->width(), control_->Width);
  QTest::mousePress(widget_.get(), Qt::LeftButton, {}, QPoint(260, 160));
  QTest::mouseMove(widget_.get(), QPoint(150, 120));
  QTest::mouseMove(widget_.get(), QPoint(90, 90));
  EXPECT_TRUE(widget_->Gestures().RubberBandActive());
  EXPECT_TRUE(SaveWidgetPicture(*widget_, test::PicturePath("plan_rubber_band")));
  QTest::mouseRelease(widget_.get(), Qt::LeftButton, {}, QPoint(90, 90));
  EXPECT_TRUE(Box(0)->Selected());
  EXPECT_FALSE(Box(1)->Selected());
  EXPECT_FALSE(widget_->Gestures().RubberBandActive());
}

TEST_F(PlanViewWidgetTest, DraggingABoxMovesItAndItsArrowsEnd) {
  QTest::mouseClick(widget_.get(), Qt::LeftButton, {}, QPoint(150, 110));
  ASSERT_TRUE(Box(0)->Selected());
  Drag({150, 110}, {200, 210});
  TBasicProcessInstance* mill = plan_->GetProcessInstance(0);
  EXPECT_EQ(mill->GetLeft(), 150);
  EXPECT_EQ(mill->GetTop(), 200);
  const TFlowInstance& link = *plan_->GetFlowInstance(0);
  bool end_inside = false;
  for (int p = 0; p < link.GetPointCount(); ++p)
    if (link.GetPoint(p)->ProcessInstance == mill)
      end_inside = link.GetPoint(p)->x >= 150 && link.GetPoint(p)->x <= 300 && link.GetPoint(p)->y >= 200 &&
                   link.GetPoint(p)->y <= 242;
  EXPECT_TRUE(end_inside);
  EXPECT_TRUE(control_->GetChange());
  EXPECT_TRUE(SaveWidgetPicture(*widget_, test::PicturePath("plan_moved_box")));
}

// Delete the arrow, connect the boxes again from the press's input handle,
// then delete the mill after answering the question.
TEST_F(PlanViewWidgetTest, ConnectingAndDeletingWithTheMouseAndTheKeyboard) {
  test::TAnsweringUI messages(IDYES);
  TScopedService<IKuvoMessageUI> registered(MessageUISlot(), &messages);
  const int32_t y = plan_->GetFlowInstance(0)->GetPoint(0)->y;
  QTest::mouseClick(widget_.get(), Qt::LeftButton, {}, QPoint(320, y));
  ASSERT_TRUE(control_->Arrows[0]->Selected());
  QTest::keyClick(widget_.get(), Qt::Key_Delete);
  EXPECT_EQ(plan_->GetFlowInstanceCount(), 0);

  QTest::mouseClick(widget_.get(), Qt::LeftButton, {}, QPoint(450, 110));
  const TVerbindAnfasser* input = Box(1)->InputHandle();
  ASSERT_NE(input, nullptr);
  Drag({input->Left + 2, input->Top + 10}, {150, 120});
  ASSERT_EQ(plan_->GetFlowInstanceCount(), 1);
  EXPECT_TRUE(plan_->GetFlowInstance(0)->IsConnected(plan_->GetProcessInstance(0), false));
  EXPECT_TRUE(messages.Texts.empty());
  EXPECT_TRUE(SaveWidgetPicture(*widget_, test::PicturePath("plan_connected")));

  QTest::mouseClick(widget_.get(), Qt::LeftButton, {}, QPoint(150, 110));
  QTest::keyClick(widget_.get(), Qt::Key_Delete);
  EXPECT_EQ(plan_->GetProcessInstanceCount(), 1);
  EXPECT_EQ(plan_->GetFlowInstanceCount(), 0);
}

TEST_F(PlanViewWidgetTest, APlanThatCannotBeEditedOnlySelects) {
  control_->Editable = false;
  QTest::mouseClick(widget_.get(), Qt::LeftButton, {}, QPoint(150, 110));
  EXPECT_TRUE(Box(0)->Selected());
  Drag({150, 110}, {250, 250});
  QTest::keyClick(widget_.get(), Qt::Key_Delete);
  EXPECT_EQ(plan_->GetProcessInstance(0)->GetLeft(), 100);
  EXPECT_EQ(plan_->GetProcessInstanceCount(), 2);
  EXPECT_FALSE(control_->GetChange());
}

// The platform's double-click comes with the press of its second click:
// the double-click handles it, so that press neither selects nor moves.
TEST_F(PlanViewWidgetTest, ADoubleClickOnABoxSwallowsItsSecondPress) {
  QTest::mouseClick(widget_.get(), Qt::LeftButton, {}, QPoint(150, 110));  // the first click
  QTest::mouseDClick(widget_.get(), Qt::LeftButton, {}, QPoint(150, 110));
  QTest::mouseRelease(widget_.get(), Qt::LeftButton, {}, QPoint(150, 110));
  EXPECT_FALSE(IgnoreNextMouseDown);
  EXPECT_TRUE(Box(0)->Selected());
  Drag({150, 110}, {250, 250});
  EXPECT_EQ(plan_->GetProcessInstance(0)->GetLeft(), 200);  // a later press moves as usual
}

TEST_F(PlanViewWidgetTest, CtrlAndTheWheelZoomTheView) {
  QWheelEvent zoom_out(QPointF(100, 100), widget_->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120 * 5),
                       Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget_.get(), &zoom_out);
  EXPECT_EQ(control_->ViewScale(), 50);
  EXPECT_EQ(Box(1)->Left, 200);
  // At 50 % the press lies at half its place; a click there selects it.
  QTest::mouseClick(widget_.get(), Qt::LeftButton, {}, QPoint(210, 55));
  EXPECT_TRUE(Box(1)->Selected());
  EXPECT_TRUE(SaveWidgetPicture(*widget_, test::PicturePath("plan_zoomed_50")));
}

}  // namespace
}  // namespace plan_view_widget_test
}  // namespace kuvo
