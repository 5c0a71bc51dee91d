// The edit with image buttons as a real QLineEdit under the offscreen
// platform: the text between the images, a click on the right image as a
// button press, Enter without a line break, and a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <string>
#include <vector>

#include "ui/common/image_lists.h"
#include "ui/qt/kuvo_edit_widget.h"
#include "ui/qt/qt_images.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace {

class KuvoEditWidgetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { InstallImageResources(); }
  void SetUp() override {
    edit.SetBounds(0, 0, 240, 22);
    edit.SetImagesL(&KuvoImages().smallImages);
    edit.SetImageIndexL(4);
    edit.SetImagesR(&KuvoImages().smallButtonImages);
    edit.SetImageIndexR(1);
    edit.Text = "Steel, hot rolled";
    edit.OnImageClickR = [this](TKuvoEdit&) { events.push_back("choose"); };
    edit.OnClick = [this](TKuvoEdit&) { events.push_back("click"); };
    edit.OnKeyPress = [this](TKuvoEdit&, char32_t&) { events.push_back("enter"); };
    widget = std::make_unique<TKuvoEditWidget>(edit);
    widget->setText(QString::fromStdString(edit.Text));
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
  }

  TKuvoEdit edit{"edFlow"};
  std::unique_ptr<TKuvoEditWidget> widget;
  std::vector<std::string> events;
};

TEST_F(KuvoEditWidgetTest, TheTextLiesBetweenTheImages) {
  ASSERT_TRUE(KuvoImages().smallImages.HasImage(4));
  EXPECT_EQ(widget->textMargins(), QMargins(18, 0, 18, 0));
  edit.SetImageIndexL(-1);
  EXPECT_EQ(widget->textMargins(), QMargins(0, 0, 18, 0));
}

TEST_F(KuvoEditWidgetTest, AClickOnTheRightImageChoosesAndElsewhereClicks) {
  QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(232, 10));
  QTest::mouseClick(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
  EXPECT_EQ(events, (std::vector<std::string>{"choose", "click"}));
  QTest::mouseMove(widget.get(), QPoint(232, 10));
  EXPECT_EQ(widget->cursor().shape(), Qt::PointingHandCursor);
}

TEST_F(KuvoEditWidgetTest, EnterIsHeardAndTypesNothing) {
  widget->setFocus();
  QTest::keyClick(widget.get(), Qt::Key_End);
  QTest::keyClick(widget.get(), Qt::Key_Return);
  QTest::keyClick(widget.get(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(events, (std::vector<std::string>{"enter"}));
  EXPECT_EQ(widget->text(), "Steel, hot rolled");
}

TEST_F(KuvoEditWidgetTest, APictureOfTheEdit) {
  EXPECT_TRUE(SaveWidgetPicture(*widget, test::PicturePath("kuvo_edit")));
}

}  // namespace
}  // namespace kuvo
