// The flow editor form as real widgets under the offscreen platform: checking
// a category with the keyboard stores the checked indexes, Enter commits the
// name and keeps the focus, Escape puts the committed text back, a guest
// cannot check anything, the grid copies and pastes through the clipboard;
// and a picture of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "model/core/citation.h"
#include "support/cache_builders.h"
#include "ui/common/editor_windows.h"
#include "ui/common/flow_editor_form.h"
#include "ui/common/flow_form_fixture.h"
#include "ui/qt/form_window.h"
#include "ui/qt/kuvo_grid_widget.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace flow_editor_window_test {
namespace {

class FlowEditorWindowTest : public test::FlowFormTest {
 protected:
  std::unique_ptr<TFlowEditorForm> Open(int32_t id) { return OpenFlowIn<TFlowEditorForm>(id); }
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

TEST_F(FlowEditorWindowTest, TheConversionGridCopiesItsRowsPastesAFactorAndTheToolBarCopiesAnEditsSelection) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(2);  // Methane: one conversion, Global warming 25
  TFormWindow window(*form);
  Activate(window);
  auto* grid = dynamic_cast<TKuvoGridWidget*>(window.WidgetOf(form->ggConversions));
  ASSERT_NE(grid, nullptr);
  grid->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(form->ActiveControl, form->ggConversions);
  form->ggConversions->FocusCell(1, 1);
  form->ggConversions->FocusCell(3, 1, true);
  grid->Sync();
  QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Global warming\t25\tkg");

  // Pasting one value into the current factor cell changes that factor.
  form->ggConversions->FocusCell(TFlowEditorForm::kFactorColumn, 1);
  grid->Sync();
  QApplication::clipboard()->setText("28");
  QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
  EXPECT_DOUBLE_EQ(Flow(2)->GetConversion(0)->GetFactor(), 28);
  EXPECT_EQ(form->ggConversions->GetEditText(TFlowEditorForm::kFactorColumn, 1), "28");

  auto* name = dynamic_cast<QLineEdit*>(window.WidgetOf(form->edName));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->setSelection(0, 4);
  window.ActionOf(TKuvoAction::acCopy)->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "Meth");
  messages_.answer = IDNO;
  EXPECT_TRUE(window.close());
}

// Picks the citation it was given in place of a search window.
class TPickingWindows : public IEditorWindows {
 public:
  TKuvoForm* OpenObject(TKuvoObject*) override { return nullptr; }
  TKuvoObject* SelectObject(const std::shared_ptr<ISearchWinParametrization>&) override { return pick; }
  TKuvoObject* CreateNewObject(int32_t, const std::string&) override { return nullptr; }
  TKuvoObject* pick = nullptr;

 private:
  TScopedService<IEditorWindows> registered_{EditorWindowsSlot(), this};
};

TEST_F(FlowEditorWindowTest, TheReferenceListsPopupMenuAddsAndDeletesEntries) {
  LogInAs(TKuvoUserRights::gurAdmin);
  test::AddFolder(cache_, 1300000, "Citations");
  auto citation = std::make_unique<TCitation>();
  citation->SetId(1);
  citation->SetName("ISO 14040");
  citation->SetTypeId(1300000);
  TCitation* iso = test::InsertObject(cache_, std::move(citation));
  TPickingWindows windows;
  windows.pick = iso;

  auto form = Open(1);
  TFormWindow window(*form);
  Activate(window);
  auto* list = dynamic_cast<QListWidget*>(window.WidgetOf(form->lbSpecification));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->contextMenuPolicy(), Qt::CustomContextMenu);
  std::unique_ptr<QMenu> menu(window.PopupMenuOf(form->lbSpecification));
  ASSERT_NE(menu, nullptr);
  QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), 6);
  EXPECT_EQ(actions[0]->text(), "Add");
  EXPECT_EQ(actions[2]->text(), "Move up");
  EXPECT_FALSE(actions[4]->isEnabled());  // Details: nothing selected
  actions[0]->trigger();
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), "ISO 14040 [Citations]");
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 0), iso);

  list->setCurrentRow(0);
  menu.reset(window.PopupMenuOf(form->lbSpecification));
  actions = menu->actions();
  EXPECT_TRUE(actions[4]->isEnabled());
  actions[1]->trigger();  // Delete
  EXPECT_EQ(list->count(), 1);
  EXPECT_EQ(Flow(1)->GetPropertyObjectCount(0), 0);

  // The menu's keys on the list: PgUp moves the selected entry up, Del deletes it.
  auto second = std::make_unique<TCitation>();
  second->SetId(2);
  second->SetName("ISO 14044");
  second->SetTypeId(1300000);
  TCitation* iso44 = test::InsertObject(cache_, std::move(second));
  actions[0]->trigger();
  windows.pick = iso44;
  actions[0]->trigger();
  ASSERT_EQ(list->count(), 3);
  list->setFocus();
  list->setCurrentRow(1);
  QTest::keyClick(list, Qt::Key_PageUp);
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 0), iso44);
  EXPECT_EQ(list->item(0)->text(), "ISO 14044 [Citations]");
  EXPECT_EQ(list->currentRow(), 0);
  QTest::keyClick(list, Qt::Key_Delete);
  EXPECT_EQ(Flow(1)->GetPropertyObjectCount(0), 1);
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 0), iso);
  EXPECT_EQ(list->count(), 2);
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
}  // namespace flow_editor_window_test
}  // namespace kuvo
