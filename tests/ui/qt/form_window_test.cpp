// The editor form's window under the offscreen platform: a flow form shown
// as real widgets, typing into an edit and leaving it, the read-only look of
// a user without rights, the question on close, Copy all and Insert total
// through the clipboard, and a picture of the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include "ui/common/flow_form_fixture.h"
#include "ui/qt/form_window.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace form_window_test {
namespace {

using test::FlowFormTest;

// The flow form with its controls laid out as a person would see them.
void LayOut(test::TFlowForm& form) {
  form.SetBounds(TRect::Bounds(20, 20, 560, 420));
  form.plSide->Visible = false;
  form.plBottom->Visible = false;
  form.lblName->SetBounds(10, 12, 90, 20);
  form.edName->SetBounds(110, 10, 300, 22);
  form.lblComment->SetBounds(10, 42, 90, 20);
  form.mComment->SetBounds(110, 40, 430, 60);
  form.lblCas->SetBounds(10, 112, 90, 20);
  form.edCas->SetBounds(110, 110, 150, 22);
  form.lblFormula->SetBounds(280, 112, 70, 20);
  form.edFormula->SetBounds(360, 110, 180, 22);
  form.lblType->SetBounds(10, 142, 90, 20);
  form.edType->SetBounds(110, 140, 60, 22);
  form.lblTexts->SetBounds(10, 172, 120, 20);
  form.ggTexts->SetBounds(10, 195, 530, 170);
  form.ggTexts->ColWidths = {15, 120, 370};
}

class FormWindowTest : public FlowFormTest {
 protected:
  std::unique_ptr<test::TFlowForm> OpenLaidOut(int32_t id) {
    auto form = OpenFlow(id);
    LayOut(*form);
    return form;
  }
  static QLineEdit* Edit(TFormWindow& window, const TFormControl* control) {
    return dynamic_cast<QLineEdit*>(window.WidgetOf(control));
  }
};

TEST_F(FormWindowTest, TheWindowShowsTheFlowAndTypingIntoAnEditMarksItModified) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = OpenLaidOut(1);
  TFormWindow window(*form);
  window.show();
  EXPECT_EQ(window.windowTitle(), "Steel [Flows] -- DB Flow");
  QLineEdit* formula = Edit(window, form->edFormula);
  ASSERT_NE(formula, nullptr);
  EXPECT_EQ(formula->text(), "Fe");
  EXPECT_FALSE(window.ActionOf(TKuvoAction::acSave)->isEnabled());

  formula->setFocus();
  formula->selectAll();
  QTest::keyClicks(formula, "FeO");
  QTest::keyClick(formula, Qt::Key_Return);
  EXPECT_EQ(Flow(1)->GetStringProperty(1), "FeO");
  EXPECT_TRUE(window.ActionOf(TKuvoAction::acSave)->isEnabled());

  // Closing asks; Cancel keeps the window open, Yes saves and closes it.
  messages_.answer = IDCANCEL;
  EXPECT_FALSE(window.close());
  EXPECT_EQ(messages_.texts.back(), "Save changes in Steel?");
  messages_.answer = IDYES;
  EXPECT_TRUE(window.close());
  EXPECT_EQ(form->stored, 1);
  EXPECT_EQ(form->Object(), nullptr);
}

TEST_F(FormWindowTest, EscapeInAnEditPutsItsTextBack) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = OpenLaidOut(1);
  TFormWindow window(*form);
  window.show();
  QLineEdit* cas = Edit(window, form->edCas);
  ASSERT_NE(cas, nullptr);
  const QString before = cas->text();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  cas->setFocus();
  ASSERT_TRUE(cas->hasFocus());
  QTest::keyClicks(cas, "99");
  EXPECT_TRUE(window.ActionOf(TKuvoAction::acSave)->isEnabled());
  QTest::keyClick(cas, Qt::Key_Escape);
  EXPECT_EQ(cas->text(), before);
  EXPECT_FALSE(window.ActionOf(TKuvoAction::acSave)->isEnabled());
  EXPECT_TRUE(window.close());
}

TEST_F(FormWindowTest, AGuestSeesReadOnlyFieldsAndNoSave) {
  LogInAs(TKuvoUserRights::gurGuest);
  auto form = OpenLaidOut(2);
  TFormWindow window(*form);
  window.show();
  QLineEdit* name = Edit(window, form->edName);
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(name->isReadOnly());
  EXPECT_FALSE(window.ActionOf(TKuvoAction::acSave)->isEnabled());
  EXPECT_FALSE(window.ActionOf(TKuvoAction::acPasteAll)->isEnabled());
  EXPECT_TRUE(window.close());
}

TEST_F(FormWindowTest, CopyAllAndInsertTotalGoThroughTheClipboard) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(1)->SetStringProperty(4, "hot\r\nrolled\twide");
  auto source = OpenLaidOut(1);
  TFormWindow source_window(*source);
  source_window.ActionOf(TKuvoAction::acCopyAll)->trigger();
  EXPECT_TRUE(QApplication::clipboard()->text().startsWith("Kuvo\r\n"));

  auto target = OpenLaidOut(3);
  TFormWindow target_window(*target);
  target_window.ActionOf(TKuvoAction::acPasteAll)->trigger();
  EXPECT_EQ(Flow(3)->GetName(), "Steel");
  EXPECT_EQ(Flow(3)->GetStringProperty(4), "hot\r\nrolled\twide");
  EXPECT_EQ(Edit(target_window, target->edName)->text(), "Steel");
  auto* table = dynamic_cast<QTableWidget*>(target_window.WidgetOf(target->ggTexts));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->item(2, 2)->text(), "hot\r\nrolled\twide");
  EXPECT_TRUE(target_window.ActionOf(TKuvoAction::acSave)->isEnabled());
  messages_.answer = IDNO;
}

TEST_F(FormWindowTest, APictureOfTheFlowForm) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(1)->SetStringProperty(3, "Iron, steel sheet");
  auto form = OpenLaidOut(1);
  TFormWindow window(*form);
  const QImage image = RenderWidget(window);
  EXPECT_GE(image.width(), 560);
  EXPECT_TRUE(SaveWidgetPicture(window, test::PicturePath("flow_form")));
}

}  // namespace
}  // namespace form_window_test
}  // namespace kuvo
