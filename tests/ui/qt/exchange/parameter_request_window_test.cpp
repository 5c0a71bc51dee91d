// The free-parameter request's window under the offscreen platform: the
// plan's free parameters in the grid, a click on a selection cell, a comment
// typed into the grid, the description, and "Send request" writing the
// exchange file with only the selected parameter; "Send request" disabled
// while nothing is selected. A picture of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "exchange/export_test_support.h"
#include "exchange/parameter_request_form.h"
#include "foundation/byte_stream.h"
#include "foundation/zip_container.h"
#include "model/params/formula_token.h"
#include "support/param_owner.h"
#include "support/temp_dir.h"
#include "ui/qt/exchange/parameter_request_window.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace {

class ParameterRequestWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plan_.SetName("Frame");
    TObjectParameter& load = plan_.Add("load", 1.5);
    load.SetMin(0.5);
    load.SetMax(2);
    plan_.Add("fuel", 0.3).SetFormula(TKuvoTokenPtr(new TKuvoTokenConst("6")));
    plan_.Add("share", 0.25);
  }

  // The window the request shows, once it is up.
  static TParameterRequestWindow* ShownWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<TParameterRequestWindow*>(widget); window != nullptr && window->isVisible())
        return window;
    return nullptr;
  }

  test::TTestParamOwner plan_;
  test::TempDir dir_;
};

TEST_F(ParameterRequestWindowTest, TheRequestSentFromTheWindowHoldsTheSelectedParameter) {
  // The program's class: this window, then the program's save dialog.
  RegisterExportParametersToTresolClass(QtExportParametersToTresolClass());
  std::unique_ptr<IExportParametersToTresol> exporter = CreateExportParametersToTresol();
  const std::string file = dir_.File("request.qvx");
  test::TFakeFileDialogs dialogs;
  dialogs.save_answer = file;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    TParameterRequestWindow* window = ShownWindow();
    ASSERT_NE(window, nullptr);
    seen = true;
    EXPECT_EQ(window->windowTitle(), "New Tresol parameter request");
    QTableWidget* grid = window->Grid();
    ASSERT_EQ(grid->rowCount(), 3);  // the heading, load and share; fuel has a formula
    EXPECT_EQ(grid->item(1, 1)->text(), "load");
    EXPECT_EQ(grid->item(2, 1)->text(), "share");
    EXPECT_EQ(grid->item(2, 3)->text(), "");
    EXPECT_EQ(grid->item(1, 0)->text(), "X");
    // Unselecting load by a click on its selection cell.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(1, 0)).center());
    EXPECT_EQ(window->Grid()->item(1, 0)->text(), "");
    // A comment typed into share's row; a name cannot be changed.
    window->Grid()->item(2, 6)->setText("  measured ");
    EXPECT_EQ(window->Grid()->item(2, 6)->text(), "measured");
    window->Grid()->item(2, 1)->setText("renamed");
    EXPECT_EQ(window->Grid()->item(2, 1)->text(), "share");
    auto* description = window->findChild<QPlainTextEdit*>("memDescription");
    ASSERT_NE(description, nullptr);
    description->setPlainText("Please measure");
    QFocusEvent leave(QEvent::FocusOut);
    QApplication::sendEvent(description, &leave);
    EXPECT_TRUE(SaveWidgetPicture(*window, test::PicturePath("parameter_request_window")));
    QTest::mouseClick(window->findChild<QPushButton*>("bnSendRequest"), Qt::LeftButton);
  });
  exporter->Execute(plan_);
  RegisterExportParametersToTresolClass([] { return std::make_unique<TExportParametersToTresol>(); });
  ASSERT_TRUE(seen);
  ASSERT_EQ(dialogs.save_requests.size(), 1u);
  EXPECT_EQ(dialogs.save_requests[0].Title, "Save");
  EXPECT_EQ(dialogs.save_requests[0].DefaultExt, "qvx");
  EXPECT_EQ(dialogs.save_requests[0].Filter, "quorvane eXchange file (*.qvx)|*.qvx");

  TZipFileContainer container(file);
  container.EnsureOpen();
  std::string entry;
  for (const std::string& name : container.GetEntryNames())
    if (name.starts_with("data")) entry = "data\\" + name.substr(5);
  ASSERT_FALSE(entry.empty());
  TMemoryStream json;
  container.ExtractToStream(entry, json);
  EXPECT_NE(json.Bytes().find("\"comment\":\"Please measure\""), std::string::npos) << json.Bytes();
  EXPECT_NE(json.Bytes().find("\"name\":\"share\""), std::string::npos) << json.Bytes();
  EXPECT_NE(json.Bytes().find("\"comment\":\"measured\""), std::string::npos) << json.Bytes();
  EXPECT_EQ(json.Bytes().find("\"name\":\"load\""), std::string::npos) << json.Bytes();
  // The plan's own parameter keeps its comment.
  EXPECT_EQ(plan_.GetParameters()[plan_.GetParameters().IndexOfName("share")]->GetComment(), "");
}

TEST_F(ParameterRequestWindowTest, NothingSelectedDisablesSendAndCancelWritesNothing) {
  TExportParametersToTresol exporter;
  exporter.RequestForm = QtParameterRequestForm();
  int saved = 0;
  exporter.SaveDialog = [&](std::string&) {
    ++saved;
    return false;
  };
  QTimer::singleShot(0, [&] {
    TParameterRequestWindow* window = ShownWindow();
    ASSERT_NE(window, nullptr);
    auto* send = window->findChild<QPushButton*>("bnSendRequest");
    EXPECT_TRUE(send->isEnabled());
    for (int row : {1, 2}) {
      QTableWidget* grid = window->Grid();
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(row, 0)).center());
    }
    EXPECT_FALSE(send->isEnabled());
    QTest::mouseClick(window->findChild<QPushButton*>("bnCancel"), Qt::LeftButton);
  });
  exporter.Execute(plan_);
  EXPECT_EQ(saved, 0);
}

}  // namespace
}  // namespace kuvo
