// The details panel widget: a click on the caption bar folds it (and the
// enclosing panel with it), a click below does not, and pictures of an open
// and a folded panel.
#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "ui/qt/details_panel_widget.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace details_panel_widget_test {
namespace {

TEST(DetailsPanelWidget, AClickOnTheCaptionBarFoldsThePanelAndItsParentFollows) {
  TDetailsPanel outer("dpOptions");
  outer.SetBounds(0, 0, 260, 200);
  outer.SetCaptionHeight(22);
  outer.Caption = "Selection Options";
  auto* inner = outer.Add<TDetailsPanel>("dpMore");
  inner->SetBounds(10, 30, 240, 120);
  inner->SetCaptionHeight(22);
  inner->Caption = "More";
  inner->SetCaptionBackground(0xF0D0B0);
  inner->SetCaptionBackgroundTo(0xC09060);

  TDetailsPanelWidget outer_widget(outer);
  TDetailsPanelWidget inner_widget(*inner, &outer_widget);
  auto* label = new QLabel("Only the inner panel's content", &inner_widget);
  label->move(10, 40);
  outer_widget.show();
  EXPECT_TRUE(SaveWidgetPicture(outer_widget, test::PicturePath("details_panel_open")));

  // Below the caption bar: nothing happens.
  QTest::mouseClick(&inner_widget, Qt::LeftButton, {}, QPoint(50, 60));
  EXPECT_TRUE(inner->Expanded());
  QTest::mouseMove(&inner_widget, QPoint(50, 10));
  QTest::mouseClick(&inner_widget, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_FALSE(inner->Expanded());
  EXPECT_EQ(inner_widget.height(), 22);
  EXPECT_EQ(outer.Height(), 200 - 98);
  EXPECT_EQ(outer_widget.height(), 102);
  EXPECT_TRUE(SaveWidgetPicture(outer_widget, test::PicturePath("details_panel_folded")));

  QTest::mouseClick(&inner_widget, Qt::LeftButton, {}, QPoint(50, 10));
  EXPECT_TRUE(inner->Expanded());
  EXPECT_EQ(outer_widget.height(), 200);
}

}  // namespace
}  // namespace details_panel_widget_test
}  // namespace kuvo
