// The export window under the offscreen platform, over a loaded fixture
// model: the tree follows the option tree (a click on a state image checks
// and unchecks, parents and every node of the same object follow, the popup
// menu runs its commands, dashboards added through the tree show as items),
// and a model exported through the registered window into a temporary folder
// loads back through the engine. Pictures of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>

#include "engine/calculation.h"
#include "engine/model_session.h"
#include "exchange/export_test_support.h"
#include "exchange/zrm_export_form.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/model_file_password.h"
#include "model/core/kuvo_object.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "ui/common/ui_helpers.h"
#include "ui/qt/exchange/zrm_export_window.h"
#include "ui/qt/painter_canvas.h"
#include "ui/qt/qt_images.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace {

class ZRMExportWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterEngineModelRoad();
    InstallImageResources();
  }

  void SetUp() override {
    root_ = test::LoadIntoCache(test::DataPath("engine/bicycle.zrm"));
    ASSERT_NE(root_, nullptr);
  }

  TExportOptionNode* FindNode(TExportOptionTree& tree, const std::string& text, int nth = 0) {
    for (TExportOptionNode* node : tree.AllNodes())
      if (node->Text == text && nth-- == 0) return node;
    return nullptr;
  }

  void ClickStateImage(TZRMExportWindow& window, TExportOptionNode* node) {
    QTreeWidgetItem* item = window.ItemOf(node);
    ASSERT_NE(item, nullptr) << node->Text;
    window.Tree()->scrollToItem(item);
    const QRect rect = window.StateImageRect(node);
    ASSERT_TRUE(rect.isValid()) << node->Text;
    QTest::mouseClick(window.Tree()->viewport(), Qt::LeftButton, {}, rect.center());
  }

  // The export of the loaded model in its window (not shown yet).
  TZRMExportWindow& OpenWindow() {
    exporter_ = std::make_unique<TZRMExport>();
    exporter_->Prepare(*root_);
    form_ = std::make_unique<TfmZRMExport>(*exporter_);
    form_->Create();
    window_ = std::make_unique<TZRMExportWindow>(*form_);
    return *window_;
  }

  test::ScopedTimeZone utc_{"UTC"};
  test::TempDir dir_;
  test::TMessageRecorder messages_;
  test::TFakeFileDialogs dialogs_;
  TKuvoObject* root_ = nullptr;
  std::unique_ptr<TZRMExport> exporter_;
  std::unique_ptr<TfmZRMExport> form_;
  std::unique_ptr<TZRMExportWindow> window_;
};

TEST_F(ZRMExportWindowTest, ClicksOnStateImagesCheckNodesAndTheirRelativesFollow) {
  TZRMExportWindow& window = OpenWindow();
  TZRMExport& exporter = *exporter_;
  window.resize(467, 569);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Export model file");
  TExportOptionTree& tree = exporter.Options();
  ASSERT_EQ(window.Tree()->topLevelItemCount(), tree.TopCount());
  EXPECT_EQ(window.Tree()->topLevelItem(0)->text(0), "Password: <*****>");

  // Unchecking "Scenarios" makes the explorer partly checked; the option
  // line's restriction follows (parameters and plan: 128 + 256 + 32).
  TExportOptionNode* explorer = tree.FindOptionNode(kOptParameterExplorer, kOptView);
  TExportOptionNode* scenarios = tree.FindOptionNode(kOptScenarios, kOptParameterExplorer);
  window.Tree()->expandItem(window.ItemOf(explorer));
  ClickStateImage(window, scenarios);
  EXPECT_EQ(scenarios->State, nsUnchecked);
  EXPECT_EQ(explorer->State, nsPartly);
  EXPECT_EQ(tree.ParameterExplorerRestriction(), 416);
  // Unchecking the explorer unchecks its parts; checking it checks them all.
  ClickStateImage(window, explorer);
  EXPECT_EQ(explorer->State, nsChecked);
  for (int32_t i = 0; i < explorer->Count(); ++i) EXPECT_EQ(explorer->Child(i)->State, nsChecked);

  // A process shown twice: one click unchecks both nodes.
  TExportOptionNode* plant = FindNode(tree, "Power plant <u-so>");
  TExportOptionNode* second = FindNode(tree, "Power plant <u-so>", 1);
  ASSERT_NE(plant, nullptr);
  ASSERT_NE(second, nullptr);
  for (QTreeWidgetItem* item = window.ItemOf(plant)->parent(); item != nullptr; item = item->parent())
    item->setExpanded(true);
  ClickStateImage(window, plant);
  EXPECT_EQ(plant->State, nsUnchecked);
  EXPECT_EQ(second->State, nsUnchecked);
  // A click on the text beside the image changes nothing.
  const QRect text = window.Tree()->visualItemRect(window.ItemOf(plant));
  QTest::mouseClick(window.Tree()->viewport(), Qt::LeftButton, {}, QPoint(text.right() - 4, text.center().y()));
  EXPECT_EQ(plant->State, nsUnchecked);
  // Space on the current item toggles it back.
  window.Tree()->setCurrentItem(window.ItemOf(plant));
  QTest::keyClick(window.Tree(), Qt::Key_Space);
  EXPECT_EQ(second->State, nsChecked);

  // The popup: on the model (no state) the sub-object items are shown but
  // disabled; on the master plan they uncheck what lies below it. A plan
  // offers no chain marking, an object no Clear.
  auto find_action = [](QMenu& menu, const QString& caption) -> QAction* {
    for (QAction* action : menu.actions())
      if (action->text() == caption) return action;
    return nullptr;
  };
  std::unique_ptr<QMenu> on_model = window.CreatePopupMenu(tree.ModelNode());
  ASSERT_NE(find_action(*on_model, "&Deactivate all sub objects"), nullptr);
  EXPECT_FALSE(find_action(*on_model, "&Deactivate all sub objects")->isEnabled());
  TExportOptionNode* master = FindNode(tree, "Stoneframe Add-In (grouped mfg)");
  ASSERT_NE(master, nullptr);
  ASSERT_GT(master->Count(), 0);
  std::unique_ptr<QMenu> menu = window.CreatePopupMenu(master);
  EXPECT_FALSE(find_action(*menu, "Mark preceding chains as black box")->isVisible());
  EXPECT_FALSE(find_action(*menu, "C&lear")->isVisible());
  QAction* deactivate = find_action(*menu, "&Deactivate all sub objects");
  ASSERT_TRUE(deactivate->isVisible() && deactivate->isEnabled());
  deactivate->trigger();
  EXPECT_EQ(master->State, nsChecked);
  for (int32_t i = 0; i < master->Count(); ++i) EXPECT_EQ(master->Child(i)->State, nsUnchecked);
  EXPECT_TRUE(SaveWidgetPicture(window, test::PicturePath("zrm_export_window")));
}

TEST_F(ZRMExportWindowTest, DelClearsThePasswordAndCtrlBLeavesAnUnusedQuantityOut) {
  TZRMExportWindow& window = OpenWindow();
  TZRMExport& exporter = *exporter_;
  window.show();
  TExportOptionTree& tree = exporter.Options();
  TExportOptionNode* password = tree.Top(0);
  window.Tree()->setCurrentItem(window.ItemOf(password));
  QTest::keyClick(window.Tree(), Qt::Key_Delete);
  EXPECT_EQ(password->Text, "Password: <>");
  EXPECT_EQ(window.ItemOf(password)->text(0), "Password: <>");
  EXPECT_TRUE(tree.Password().empty());

  TExportOptionNode* quantity = nullptr;
  for (TExportOptionNode* node : tree.AllNodes())
    if (tree.IsQuantityNode(node) && !tree.IsUsedQuantity(node->Object)) quantity = node;
  ASSERT_NE(quantity, nullptr);
  window.Tree()->setCurrentItem(window.ItemOf(quantity));
  QTest::keyClick(window.Tree(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(quantity->State, nsDisabled);
  EXPECT_EQ(tree.ExcludedQuantities(), std::vector<TKuvoObject*>{quantity->Object});
  // Del on an object node changes nothing.
  window.Tree()->setCurrentItem(window.ItemOf(tree.ModelNode()));
  QTest::keyClick(window.Tree(), Qt::Key_Delete);
  EXPECT_EQ(tree.ModelNode()->State, nsNone);
}

TEST_F(ZRMExportWindowTest, DashboardsAddedThroughTheTreeShowAndASecondOfTheSameNameIsRefused) {
  const std::string first = dir_.File("a/x.dsb");
  const std::string second = dir_.File("b/X.DSB");
  ForceDirectoriesLong(dir_.File("a"));
  ForceDirectoriesLong(dir_.File("b"));
  test::WriteFileBytes(first, "dashboard a");
  test::WriteFileBytes(second, "dashboard b");
  dialogs_.open_answers = {first, second};

  TZRMExportWindow& window = OpenWindow();
  TZRMExport& exporter = *exporter_;
  window.show();
  TExportOptionTree& tree = exporter.Options();
  TExportOptionNode* dashboards = tree.FindOptionNode(kOptDashboards);
  ClickStateImage(window, FindNode(tree, kOptAddDashboard));
  ASSERT_EQ(dialogs_.open_requests.size(), 1u);
  EXPECT_EQ(dialogs_.open_requests[0].Title, "Add Dashboard");
  ASSERT_EQ(dashboards->Count(), 2);
  EXPECT_EQ(window.ItemOf(dashboards)->childCount(), 2);
  EXPECT_EQ(window.ItemOf(dashboards)->child(0)->text(0), QString::fromStdString(first));
  EXPECT_EQ(window.ItemOf(dashboards)->child(1)->text(0), "Add...");
  EXPECT_EQ(dashboards->State, nsChecked);

  ClickStateImage(window, FindNode(tree, kOptAddDashboard));
  ASSERT_EQ(messages_.titles.size(), 1u);
  EXPECT_EQ(messages_.titles[0], "Dashboard can not be exported");
  EXPECT_EQ(messages_.texts[0],
            "A dashboard named \"X.DSB\" is already included.\r\nPlease rename your dashboard in order to export it.");
  EXPECT_EQ(window.ItemOf(dashboards)->childCount(), 2);
}

TEST_F(ZRMExportWindowTest, AModelExportedThroughTheRegisteredWindowLoadsBack) {
  const std::string target = dir_.File("Bicycle export");
  dialogs_.save_answer = target;
  const TModelExportForm previous = RegisterModelExportForm(QtModelExportForm());
  // The window runs modally: find it once it is up, open the first method
  // for details, then press Start (which asks for the target first).
  int checked = 0;
  QTimer::singleShot(0, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* window = dynamic_cast<TZRMExportWindow*>(widget);
      if (window == nullptr || !window->isVisible()) continue;
      TExportOptionTree& tree = window->ExportForm().Options();
      for (TExportOptionNode* node : tree.AllNodes())
        if (node->Object != nullptr && node->Object->GetName() == "Climate") {
          for (QTreeWidgetItem* item = window->ItemOf(node)->parent(); item != nullptr; item = item->parent())
            item->setExpanded(true);
          ClickStateImage(*window, node);
          checked += node->State == nsChecked;
        }
      QTest::mouseClick(window->findChild<QPushButton*>("bnStart"), Qt::LeftButton);
    }
  });
  ShowModelExportDialog(root_);
  RegisterModelExportForm(previous);
  EXPECT_EQ(checked, 1);
  ASSERT_EQ(dialogs_.save_requests.size(), 1u);
  EXPECT_EQ(dialogs_.save_requests[0].Title, "Export");
  const std::string file = target + ".zrmx";
  ASSERT_TRUE(FileExistsLong(file));
  ASSERT_FALSE(messages_.texts.empty());
  EXPECT_EQ(messages_.texts.back(), "The file \"" + file + "\" was created successfully.");

  const std::string model = dir_.File("model.zrm");
  test::ExtractZipEntry(file, "ZRM\\Bicycle export.zrm", model);
  TKuvoObject* loaded = test::LoadIntoCache(model);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetName(), "Bicycle");
  TKuvoSFCalculation calc;
  EXPECT_EQ(calc.initKuvoSFEngine(model), 0);
  std::string text;
  EXPECT_EQ(calc.getResults("Climate", "Global warming", 0, 0, text), 0) << (calc.getLastError(text), text);
}

TEST_F(ZRMExportWindowTest, ClosingWithoutStartWritesNothing) {
  const TModelExportForm previous = RegisterModelExportForm(QtModelExportForm());
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* window = dynamic_cast<TZRMExportWindow*>(widget); window != nullptr && window->isVisible())
        QTest::mouseClick(window->findChild<QPushButton*>("bnClose"), Qt::LeftButton);
  });
  ShowModelExportDialog(root_);
  RegisterModelExportForm(previous);
  EXPECT_TRUE(dialogs_.save_requests.empty());
  EXPECT_TRUE(messages_.texts.empty());
}

}  // namespace
}  // namespace kuvo
