// The flow editor form as real widgets under the offscreen platform: checking
// a category with the keyboard stores the checked indexes, Enter commits the
// name and keeps the focus, Escape puts the committed text back, a guest
// cannot check anything, the grid copies and pastes through the clipboard;
// and a picture of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTableWidget>
#include <QListWidget>
#include <QTest>

#include "ui/common/flow_editor_form.h"
#include "ui/common/flow_form_fixture.h"
#include "ui/qt/form_window.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace {

class FlowEditorWindowTest : public test::FlowFormTest {
 protected:
  std::unique_ptr<TFlowEditorForm> Open(int32_t id) {
    auto form = std::make_unique<TFlowEditorForm>();
    form->Create();
    int32_t object_id = id;
    form->LoadObject(400000, object_id, false);
    form->UpdateCaption();
    return form;
  }
  // The forms reach the system clipboard, as in the program.
  TQtClipboard clipboard_;
  TScopedService<IClipboard> registered_clipboard_{ClipboardSlot(), &clipboard_};

  static void Activate(TFormWindow& window) {
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
};

TEST_F(FlowEditorWindowTest, SpaceOnACategoryChecksItAndStoresTheCheckedIndexes) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(1)->SetStringProperty(7, "0,2");
  auto form = Open(1);
  TFormWindow window(*form);
  Activate(window);
  auto* list = dynamic_cast<QListWidget*>(window.WidgetOf(form->lbCategories));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 5);
  EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
  EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
  list->setFocus();
  list->setCurrentRow(1);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(Flow(1)->GetStringProperty(7), "0,1,2");
  EXPECT_TRUE(window.ActionOf(TKuvoAction::acSave)->isEnabled());
  messages_.answer = IDNO;
  EXPECT_TRUE(window.close());
}

TEST_F(FlowEditorWindowTest, EnterCommitsTheNameInPlaceAndEscapeReturnsToIt) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(1);
  TFormWindow window(*form);
  Activate(window);
  auto* name = dynamic_cast<QLineEdit*>(window.WidgetOf(form->edName));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  ASSERT_TRUE(name->hasFocus());
  name->selectAll();
  QTest::keyClicks(name, "Iron");
  QTest::keyClick(name, Qt::Key_Return);
  EXPECT_EQ(Flow(1)->GetName(), "Iron");
  EXPECT_TRUE(name->hasFocus());
  EXPECT_EQ(form->ActiveControl, form->edName);
  QTest::keyClicks(name, " ore");
  EXPECT_EQ(name->text(), "Iron ore");
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_EQ(name->text(), "Iron");
  EXPECT_TRUE(window.ActionOf(TKuvoAction::acSave)->isEnabled());
  EXPECT_EQ(Flow(1)->GetName(), "Iron");
  messages_.answer = IDNO;
  EXPECT_TRUE(window.close());
}

TEST_F(FlowEditorWindowTest, AGuestCannotCheckACategory) {
  LogInAs(TKuvoUserRights::gurGuest);
  auto form = Open(1);
  TFormWindow window(*form);
  Activate(window);
  auto* list = dynamic_cast<QListWidget*>(window.WidgetOf(form->lbCategories));
  ASSERT_NE(list, nullptr);
  for (int i = 0; i < list->count(); ++i) EXPECT_FALSE(list->item(i)->flags() & Qt::ItemIsEnabled) << i;
  list->setFocus();
  list->setCurrentRow(1);
  QTest::keyClick(list, Qt::Key_Space);
  EXPECT_EQ(Flow(1)->GetStringProperty(7), "");
  EXPECT_TRUE(window.close());
}

TEST_F(FlowEditorWindowTest, CtrlCInTheGridCopiesTheSelectedRowsAndTheToolBarCopiesAnEditsSelection) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(2);  // Methane: one conversion, Global warming 25
  TFormWindow window(*form);
  Activate(window);
  auto* table = dynamic_cast<QTableWidget*>(window.WidgetOf(form->ggConversions));
  ASSERT_NE(table, nullptr);
  table->setFocus();
  table->setCurrentCell(1, 1);
  table->setRangeSelected(QTableWidgetSelectionRange(1, 1, 1, 3), true);
  QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Global warming\t25\tkg");

  // Pasting one value into the current factor cell changes that factor.
  table->setCurrentCell(1, 2);
  table->clearSelection();
  QApplication::clipboard()->setText("28");
  QTest::keyClick(table, Qt::Key_V, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(Flow(2)->GetConversion(0)->GetFactor(), 28);
  EXPECT_EQ(table->item(1, 2)->text(), "28");

  auto* name = dynamic_cast<QLineEdit*>(window.WidgetOf(form->edName));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->setSelection(0, 4);
  window.ActionOf(TKuvoAction::acCopy)->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "Meth");
  messages_.answer = IDNO;
  EXPECT_TRUE(window.close());
}

TEST_F(FlowEditorWindowTest, APictureOfTheFlowEditor) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(1)->SetStringProperty(7, "0,2");
  auto form = Open(1);
  TFormWindow window(*form);
  window.show();
  EXPECT_TRUE(SaveWidgetPicture(window, test::PicturePath("flow_editor_form")));
  EXPECT_TRUE(window.close());
}

}  // namespace
}  // namespace kuvo
