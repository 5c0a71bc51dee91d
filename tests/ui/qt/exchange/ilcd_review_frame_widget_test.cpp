// The review frame's widgets under the offscreen platform: one panel per
// review, a choice of review type and a text edit written into the object's
// record text, the methods editor of a scope cell, adding and deleting
// reviews, the read-only look; a picture of a frame with two reviews.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

#include "exchange/review_frame_fixture.h"
#include "ui/qt/exchange/ilcd_review_frame_widget.h"
#include "ui/qt/qt_images.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace {

class ILCDReviewFrameWidgetTest : public test::ReviewFrameTest {
 protected:
  static void SetUpTestSuite() { InstallImageResources(); }
  static constexpr const char* kTwoReviews =
      "2,\"1,\"\"0,\"\"\"\"0,4\"\"\"\"\"\",0,1,a,b,0\",\"1,\"\"3,7\"\",1,\"\"4,1\"\",2,c,d,0\"";
};

TEST_F(ILCDReviewFrameWidgetTest, EditsReachTheRecordAndTheObjectsText) {
  Open(kTwoReviews);
  TILCDReviewFrameWidget widget(frame_);
  widget.resize(767, 100);
  widget.show();
  ASSERT_EQ(widget.Panels().size(), 2u);
  EXPECT_EQ(widget.height(), frame_.FrameHeight());
  const auto& first = widget.Panels()[0];
  EXPECT_EQ(first.details->toPlainText(), "a");
  EXPECT_EQ(first.scopes->item(1, 1)->text(), "Raw data");
  EXPECT_EQ(first.scopes->item(1, 2)->text(), "Validation of data sources, Cross-check with other source");
  ASSERT_EQ(first.reviewers->count(), 1);
  EXPECT_EQ(first.reviewers->item(0)->text(), "Add");

  // The review type chosen in the combo box.
  const int type = frame_.Validation()->GetReview(0)->ReviewType;
  first.type->setFocus();
  QTest::keyClick(first.type, Qt::Key_Down);
  EXPECT_EQ(frame_.Validation()->GetReview(0)->ReviewType, type + 1);
  EXPECT_EQ(Stored(), frame_.Validation()->ToText());

  // A details text that changes only the letter case is stored.
  first.details->selectAll();
  QTest::keyClicks(first.details, "A");
  QFocusEvent leave(QEvent::FocusOut);
  QApplication::sendEvent(first.details, &leave);
  EXPECT_EQ(frame_.Validation()->GetReview(0)->Texts[TILCDReview::ILCDrspDetails], "A");
  EXPECT_EQ(Stored(), frame_.Validation()->ToText());

  // The methods editor of the second review's scope cell holds its methods;
  // a check mark set there is stored.
  QListWidget* editor = widget.OpenCellEditor(TILCDReviewFrame::gkScopes, 1, 4);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(editor->count(), 12);
  for (int m = 0; m < 12; ++m) EXPECT_EQ(editor->item(m)->checkState() == Qt::Checked, m == 7) << m;
  editor->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(frame_.Validation()->GetReview(1)->GetScopeMethods(3), (1u << 0) | (1u << 7));
  EXPECT_EQ(widget.Panels()[1].scopes->item(4, 2)->text().toStdString(),
            frame_.GetReviewCellText(TILCDReviewFrame::gkScopes, 1, 2, 4));
  editor->hide();
  EXPECT_EQ(widget.OpenCellEditor(TILCDReviewFrame::gkScopes, 1, 0), nullptr);
  EXPECT_TRUE(SaveWidgetPicture(widget, test::PicturePath("ilcd_review_frame")));

  // Adding a review adds a panel; deleting the first one leaves two.
  QTest::mouseClick(widget.AddReviewButton(), Qt::LeftButton);
  ASSERT_EQ(widget.Panels().size(), 3u);
  EXPECT_EQ(frame_.Validation()->Count(), 3);
  QTest::mouseClick(widget.Panels()[0].delete_review, Qt::LeftButton);
  ASSERT_EQ(widget.Panels().size(), 2u);
  EXPECT_EQ(frame_.Validation()->Count(), 2);
  EXPECT_EQ(Stored(), frame_.Validation()->ToText());
  EXPECT_EQ(widget.height(), frame_.FrameHeight());
}

TEST_F(ILCDReviewFrameWidgetTest, AReadOnlyFormOffersNoEditorsAndOnlyDetails) {
  Open(kTwoReviews);
  host_.read_only = true;
  TILCDReviewFrameWidget widget(frame_);
  widget.show();
  EXPECT_EQ(widget.OpenCellEditor(TILCDReviewFrame::gkScopes, 0, 1), nullptr);
  EXPECT_FALSE(widget.Panels()[0].type->isEnabled());
  EXPECT_TRUE(widget.Panels()[0].details->isReadOnly());
  EXPECT_FALSE(widget.AddReviewButton()->isEnabled());
  // Every value cell looks disabled, as the captions do.
  EXPECT_EQ(widget.Panels()[0].scopes->item(1, 2)->background(), widget.Panels()[0].scopes->item(1, 1)->background());
  std::unique_ptr<QMenu> menu = widget.CreateReviewerMenu(0);
  std::vector<bool> enabled;
  for (QAction* action : menu->actions()) enabled.push_back(action->isEnabled());
  EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, true}));
}

TEST_F(ILCDReviewFrameWidgetTest, AReportNameOfNoCitationIsNotTaken) {
  Open(kTwoReviews);
  TILCDReviewFrameWidget widget(frame_);
  widget.show();
  QLineEdit* report = widget.Panels()[0].report;
  report->setFocus();
  QTest::keyClicks(report, "Audit 2024");
  QTest::keyClick(report, Qt::Key_Return);
  EXPECT_EQ(object_.GetPropertyObject(0, kILCDReportKey), &report_);
  report->setFocus();
  report->selectAll();
  QTest::keyClicks(report, "Nobody's report");
  QTest::keyClick(report, Qt::Key_Return);
  EXPECT_EQ(report->text(), "Audit 2024");
  EXPECT_EQ(object_.GetPropertyObject(0, kILCDReportKey), &report_);
}

}  // namespace
}  // namespace kuvo
