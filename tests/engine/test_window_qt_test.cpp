// The Qt test window offscreen on the real model road: its controls at
// start, a model loaded through its own calculation object, and the answers
// of the version and section buttons for the bundled example; preparing a
// model opens the model export's window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>
#include <memory>

#include "engine/model_session.h"
#include "support/temp_dir.h"
#include "test_window_qt.h"
#include "ui/qt/exchange/zrm_export_window.h"

namespace kuvo {
namespace test_window_qt_test {
namespace {

class TestWindowQtTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    RegisterEngineModelRoad();
    static int argc = 1;
    static char name[] = "engine_window_tests";
    static char* argv[] = {name, nullptr};
    application_ = std::make_unique<QApplication>(argc, argv);
  }
  // The application goes before the program's exit: Qt's input devices do
  // not survive being destroyed among the static objects.
  static void TearDownTestSuite() { application_.reset(); }
  static inline std::unique_ptr<QApplication> application_;
  test::ScopedTimeZone utc_{"UTC"};
};

TEST_F(TestWindowQtTest, TheWindowLoadsAModelAndAnswersItsButtons) {
  TKuvoSFEngineMainWindow window("/opt/kuvo/kuvo-engine");
  std::vector<std::string> messages;
  window.MessageShower = [&](const std::string& text, const std::string& caption, TBenchIcon) {
    messages.push_back(caption + ": " + text);
  };
  window.FileChooser = [](const std::string&, std::string& chosen) {
    chosen = std::string(KUVO_SOURCE_DIR) + "/examples/garden-bench.zrm";
    return true;
  };
  window.show();
  EXPECT_EQ(window.width(), 643);
  EXPECT_TRUE(window.Button(TBenchButton::InitKuvoSFEngine)->isEnabled());
  EXPECT_FALSE(window.Button(TBenchButton::GetParameterSection)->isEnabled());
  EXPECT_EQ(window.Button(TBenchButton::ReliabilityAndStressTest)->text().toStdString(),
            "Reliability and stress tests");
  EXPECT_EQ(window.CountEdit()->value(), 100);

  window.Button(TBenchButton::InitKuvoSFEngine)->click();
  EXPECT_EQ(window.MemoText(), "OK");
  EXPECT_NE(window.windowTitle().toStdString().find("garden-bench.zrm"), std::string::npos);
  EXPECT_TRUE(window.Button(TBenchButton::GetParameterSection)->isEnabled());
  EXPECT_TRUE(window.CountEdit()->isEnabled());

  // The example's version and its parameter section.
  window.Button(TBenchButton::GetZRMVersion)->click();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "getZRMVersion: ZRMVersion: 1.0\n\rRelease-Date: 2026-12-01");
  window.Button(TBenchButton::GetParameterSection)->click();
  EXPECT_NE(window.MemoText().find("<Parameter Alias=\"Load factor\""), std::string::npos) << window.MemoText();
  EXPECT_TRUE(window.Button(TBenchButton::SetParameterSection)->isEnabled());

  // Its methods: one, so the stress test says why it does not start.
  window.Button(TBenchButton::ReliabilityAndStressTest)->click();
  EXPECT_FALSE(window.Controller().StressTestRunning());
  EXPECT_NE(messages.back().find("at least two assessment methods"), std::string::npos) << messages.back();
}

// "optimizeModel" prepares the loaded model and opens the export window for
// the object above the master plan; closing it writes nothing.
TEST_F(TestWindowQtTest, PreparingAModelOpensTheExportWindow) {
  const TTestWindowExport model_export;
  TKuvoSFEngineMainWindow window("/opt/kuvo/kuvo-engine");
  std::vector<std::string> messages;
  window.MessageShower = [&](const std::string& text, const std::string& caption, TBenchIcon) {
    messages.push_back(caption + ": " + text);
  };
  window.FileChooser = [](const std::string&, std::string& chosen) {
    chosen = test::DataPath("engine/prepare.zrm");
    return true;
  };
  window.show();
  window.Button(TBenchButton::InitKuvoSFEngine)->click();
  ASSERT_EQ(window.MemoText(), "OK");
  ASSERT_TRUE(window.Button(TBenchButton::OptimizeModel)->isEnabled());

  std::string shown;
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* exporter = dynamic_cast<TZRMExportWindow*>(widget);
      if (exporter == nullptr || !exporter->isVisible()) continue;
      shown = exporter->windowTitle().toStdString() + ": " +
              exporter->ExportForm().Options().ModelNode()->Text;
      exporter->findChild<QPushButton*>("bnClose")->click();
    }
  });
  window.Button(TBenchButton::OptimizeModel)->click();
  EXPECT_EQ(shown, "Export model file: Bicycle");
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
}  // namespace test_window_qt_test
}  // namespace kuvo
