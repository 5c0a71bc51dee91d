// The editor form's window with radio groups and buttons, a check list box
// and a scroll box, under the offscreen platform: clicks reach the flow, the
// mouse wheel scrolls the box through the form, the form's keys work from
// any control (Ctrl+Tab through the window administrator, the test
// exception reported as an error instead of leaving the event handler), and
// a picture of the window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

#include "ui/common/flow_form_fixture.h"
#include "ui/common/form_services.h"
#include "ui/qt/form_window.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace form_window_kinds_test {
namespace {

using test::FlowFormTest;

constexpr int32_t kUsesText = 9;

class TKindsForm : public TKuvoForm {
 public:
  TKindsForm() {
    SetBounds(TRect::Bounds(30, 30, 420, 300));
    TFormControl& root = Root();
    lblName = root.Add(TControlKind::Label, "lblName");
    lblName->Caption = "&Name:";
    lblName->SetBounds(10, 12, 60, 20);
    edName = root.Add(TControlKind::Edit, "edName");
    edName->SetBounds(80, 10, 200, 22);
    rgKind = root.Add(TControlKind::RadioGroup, "rgKind");
    rgKind->Caption = "&Kind";
    rgKind->Items = {"&Elementary", "&Product", "&Waste"};
    rgKind->SetBounds(10, 40, 180, 90);
    sbMore = root.Add(TControlKind::ScrollBox, "sbMore");
    sbMore->SetBounds(200, 40, 200, 120);
    clbUses = sbMore->Add(TControlKind::CheckListBox, "clbUses");
    clbUses->Items = {"Energy", "Transport", "Water"};
    clbUses->SetBounds(0, 0, 170, 70);
    rbHazard = sbMore->Add(TControlKind::RadioButton, "rbHazard");
    rbHazard->Caption = "Hazardous";
    rbHazard->SetBounds(0, 380, 150, 20);  // far below: the box scrolls
    olObjects = root.Add<TOutlookListControl>("olObjects");
    olObjects->SetBounds(10, 170, 390, 110);
    olObjects->Data.Columns = {{""}, {"Name"}, {"Amount"}};
    TOutlookItem group;
    group.IsGroup = true;
    group.Texts = {"Materials"};
    for (const char* name : {"Steel", "Water"}) {
      TOutlookItem row;
      row.Texts = {name, "1"};
      group.Children.push_back(row);
    }
    group.Children[0].Selected = true;
    olObjects->Data.Items = {group};
  }

  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    using T = TCopyPasteFieldType;
    using S = TCopyPasteSeparatorType;
    description.SetNameLabel(lblName);
    description.AddKeyControl(edName);
    description.AddField(rgKind, T::cpftConst, S::cpstTab);
    description.AddField(rgKind, T::cpftString, S::cpstCRLF, 0, kValueKindEnumeration);
    description.AddField(clbUses, T::cpftString, S::cpstCRLF, kUsesText, kValueKindText);
  }

  TFormControl* lblName;
  TFormControl* edName;
  TFormControl* rgKind;
  TFormControl* sbMore;
  TFormControl* clbUses;
  TFormControl* rbHazard;
  TOutlookListControl* olObjects;
};

class TNextWindowAdmin : public IFormWindowAdmin {
 public:
  void ShowNextWindow(TKuvoFormBase&) override { ++next; }
  void ShowPreviousWindow(TKuvoFormBase&) override { ++previous; }
  void PopupWindowMenu(TKuvoFormBase&) override {}
  void ShowInfo() override {}
  void OpenWindow(int32_t, int32_t) override {}
  void ShowObjectLocation(TKuvoObject*) override {}
  bool ShowDocumentation(TKuvoObject*, bool) override { return false; }
  void UnregisterWindow(TKuvoFormBase&) override {}
  int next = 0;
  int previous = 0;

 private:
  TScopedService<IFormWindowAdmin> registered_{FormWindowAdminSlot(), this};
};

class FormWindowKindsTest : public FlowFormTest {
 protected:
  void SetUp() override {
    FlowFormTest::SetUp();
    LogInAs(TKuvoUserRights::gurAdmin);
    Flow(1)->SetIntProperty(0, 1);
    Flow(1)->SetStringProperty(kUsesText, "2");
  }
  std::unique_ptr<TKindsForm> Open(int32_t id) { return OpenFlowIn<TKindsForm>(id); }
};

TEST_F(FormWindowKindsTest, ClicksOnARadioGroupAndACheckListReachTheFlow) {
  auto form = Open(1);
  TFormWindow window(*form);
  window.show();
  auto* group = dynamic_cast<QListWidget*>(window.WidgetOf(form->rgKind));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->count(), 3);
  EXPECT_EQ(group->currentRow(), 1);
  group->setCurrentRow(2);
  EXPECT_EQ(Flow(1)->GetIntProperty(0), 2);
  EXPECT_TRUE(form->IsModified());

  auto* list = dynamic_cast<QListWidget*>(window.WidgetOf(form->clbUses));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
  list->item(0)->setCheckState(Qt::Checked);
  EXPECT_EQ(Flow(1)->GetStringProperty(kUsesText), "0,2");
  messages_.answer = IDNO;
}

TEST_F(FormWindowKindsTest, TheMouseWheelScrollsTheBoxThroughTheForm) {
  auto form = Open(1);
  TFormWindow window(*form);
  window.show();
  auto* area = dynamic_cast<QScrollArea*>(window.WidgetOf(form->sbMore));
  ASSERT_NE(area, nullptr);
  ASSERT_GT(area->verticalScrollBar()->maximum(), 40);
  const QPointF at(10, 10);
  QWheelEvent down(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(area->viewport(), &down);
  EXPECT_EQ(form->sbMore->VertScrollPosition, 40);
  EXPECT_EQ(area->verticalScrollBar()->value(), 40);
  messages_.answer = IDNO;
}

TEST_F(FormWindowKindsTest, TheFormsKeysWorkFromAnEditAndTheTestExceptionIsReported) {
  TNextWindowAdmin admin;
  auto form = Open(1);
  TFormWindow window(*form);
  window.show();
  auto* name = dynamic_cast<QLineEdit*>(window.WidgetOf(form->edName));
  ASSERT_NE(name, nullptr);
  QTest::keyClick(name, Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(&window, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(admin.next, 1);
  EXPECT_EQ(admin.previous, 1);

  QTest::keyClick(name, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  QTest::keyClick(&window, Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
  EXPECT_EQ(messages_.texts, (std::vector<std::string>{"Test Exception", "Test Exception"}));
  EXPECT_EQ(name->text(), "Steel");  // the keys typed nothing
}

TEST_F(FormWindowKindsTest, ARightPressOnAnOutlookRowSelectsItAlone) {
  auto form = Open(1);
  TFormWindow window(*form);
  window.show();
  auto* tree = dynamic_cast<QTreeWidget*>(window.WidgetOf(form->olObjects));
  ASSERT_NE(tree, nullptr);
  ASSERT_EQ(tree->topLevelItemCount(), 1);
  QTreeWidgetItem* water = tree->topLevelItem(0)->child(1);
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->text(1), "Water");
  QTest::mousePress(tree->viewport(), Qt::RightButton, {}, tree->visualItemRect(water).center());
  const auto& rows = form->olObjects->Data.Items[0].Children;
  EXPECT_FALSE(rows[0].Selected);
  EXPECT_TRUE(rows[1].Selected);
  EXPECT_TRUE(tree->topLevelItem(0)->child(1)->isSelected());
}

TEST_F(FormWindowKindsTest, APictureOfTheFurtherKinds) {
  auto form = Open(1);
  TFormWindow window(*form);
  EXPECT_TRUE(SaveWidgetPicture(window, test::PicturePath("form_control_kinds")));
}

}  // namespace
}  // namespace form_window_kinds_test
}  // namespace kuvo
