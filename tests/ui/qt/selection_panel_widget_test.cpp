// The selection panel's Qt frame: it follows the panel (mode page, caption,
// "differs"), and edits made in its controls reach the selected objects.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTest>

#include "model/core/folder.h"
#include "model/core/grouping.h"
#include "model/flows/quantity.h"
#include "ui/plan/selection_panel.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/selection_panel_widget.h"
#include "ui/qt/widget_picture.h"
#include "../plan/ui_plan_fixture.h"

namespace kuvo {
namespace selection_panel_widget_test {
namespace {

class SelectionPanelWidgetTest : public test::UiPlanTest {
 protected:
  void SetUp() override {
    plan_ = AddPlan(2, "Loose");
    AddInstance(*plan_, mill_, 1.0, true)->SetBox(100, 100, 250, 142);
    AddInstance(*plan_, shop_, 2.0, true)->SetBox(400, 100, 550, 142);
    control_->LoadPlan(plan_, false);
    control_->AttachSelectionPanel(std::make_unique<TSelectionSupportFrame>(*control_));
    widget_ = std::make_unique<TSelectionPanelWidget>(*control_->SelectionPanel());
    widget_->resize(300, 420);
  }
  void TearDown() override { widget_.reset(); }

  TPlan2* plan_ = nullptr;
  std::unique_ptr<TSelectionPanelWidget> widget_;
};

TEST_F(SelectionPanelWidgetTest, TheFrameFollowsTheSelectionAndShowsDiffers) {
  EXPECT_EQ(widget_->Pages->currentIndex(), static_cast<int>(TSelectionMode::Plan));
  EXPECT_EQ(widget_->Caption->text(), "Selection: Loose");
  control_->FindBox(plan_->GetProcessInstance(0))->Select();
  control_->FindBox(plan_->GetProcessInstance(1))->Select();
  EXPECT_EQ(widget_->Pages->currentIndex(), static_cast<int>(TSelectionMode::Modules));
  EXPECT_EQ(widget_->Scale->text(), "differs");
  EXPECT_EQ(widget_->Fixed->checkState(), Qt::Checked);
  EXPECT_TRUE(widget_->Scale->isEnabled());
  EXPECT_TRUE(SaveWidgetPicture(*widget_, test::PicturePath("selection_panel_modules")));

  // A scale typed and committed goes into both instances.
  widget_->Scale->setText("3");
  emit widget_->Scale->editingFinished();
  EXPECT_EQ(plan_->GetProcessInstance(0)->GetScale(), 3.0);
  EXPECT_EQ(plan_->GetProcessInstance(1)->GetScale(), 3.0);
  EXPECT_EQ(widget_->Scale->text(), "3");
}

TEST_F(SelectionPanelWidgetTest, ATypedCategoryIsCommittedWhenItsBoxIsLeft) {
  control_->FindBox(plan_->GetProcessInstance(0))->Select();
  QComboBox* nation = widget_->Categories[0];
  nation->setEditText("Norway");
  QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
  QApplication::sendEvent(nation->lineEdit(), &leave);
  EXPECT_EQ(std::as_const(*plan_->GetProcessInstance(0)).GetCategories().GetGroup(1), "Norway");
  EXPECT_GE(nation->findText("Norway"), 0);
}

TEST_F(SelectionPanelWidgetTest, OnAPlanThatCannotBeEditedTheControlsAreDisabled) {
  control_->Editable = false;
  control_->FindBox(plan_->GetProcessInstance(0))->Select();
  EXPECT_FALSE(widget_->Scale->isEnabled());
  EXPECT_FALSE(widget_->Fixed->isEnabled());
}

// The preview check box switches the plan control's preview and the tree
// with it; choosing a quantity in the tree makes it what the preview shows.
TEST_F(SelectionPanelWidgetTest, ThePreviewControlsSwitchAndChooseThePlansPreview) {
  const TGUID impacts_guid = NewGuid();
  control_->SelectionPanel()->LciaPreviewFolderGuids = {impacts_guid, TGUID{}};
  test::AddFolder(cache_, 500001, "Impacts", dynamic_cast<TKuvoType*>(cache_.GetTypeById(500000)), impacts_guid);
  TQuantity* climate = AddQuantity(7, "Climate change", kg_, NewGuid(), 500001);
  control_->RefillSelectionPanel();
  EXPECT_EQ(widget_->LciaPreview->text(), "LCIA preview: ");
  EXPECT_TRUE(widget_->LciaPreview->isEnabled());
  EXPECT_FALSE(widget_->LciaPreview->isChecked());
  EXPECT_FALSE(widget_->LciaPreviewTree->isEnabled());
  ASSERT_EQ(widget_->LciaPreviewTree->count(), 2);
  EXPECT_EQ(widget_->LciaPreviewTree->itemText(1), "  Climate change");

  widget_->LciaPreview->click();
  EXPECT_TRUE(control_->LCIAPreviewActive);
  EXPECT_TRUE(widget_->LciaPreviewTree->isEnabled());
  emit widget_->LciaPreviewTree->activated(1);
  EXPECT_EQ(control_->LCIAPreviewGUID, climate->GetGuid());
  EXPECT_EQ(widget_->LciaPreviewTree->currentText(), "Climate change");
}

}  // namespace
}  // namespace selection_panel_widget_test
}  // namespace kuvo
