// Copy all and Insert total of the control kinds beyond edits and grids:
// a tab sheet's caption, a radio group bound to an enumeration, a radio
// button, a check list box bound to a text property (its checked items'
// indexes), a list view and a review frame. A copy pasted into another
// flow gives an equal flow; a text that does not fit leaves the target as it
// was. Also the binding of check list boxes and their read-only state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/core/application_controller.h"
#include "ui/common/flow_form_fixture.h"

namespace kuvo {
namespace form_control_kinds_test {
namespace {

using test::FlowFormTest;

constexpr int32_t kUsesText = 9;
constexpr int32_t kReviewText = 8;

// A review frame that keeps its reviews in a text property of the flow: one
// line "Review" tab text. A text whose first line is not such a line is
// refused.
class TTestReviewFrame : public TReviewFrameControl {
 public:
  TTestReviewFrame(std::string name, TKuvoForm& form) : TReviewFrameControl(std::move(name)), form_(form) {}
  std::string GetCaption() const override { return "Reviews"; }
  std::string ReviewsToText() const override {
    return "Review\t" + (form_.Object() != nullptr ? form_.Object()->GetStringProperty(kReviewText) : "") + "\r\n";
  }
  bool ParseReviewText(const std::string& text, bool apply) override {
    if (text.rfind("Review\t", 0) != 0) return false;
    if (apply && form_.Object() != nullptr) form_.Object()->SetStringProperty(kReviewText, text.substr(7));
    return true;
  }

 private:
  TKuvoForm& form_;
};

class TKindsForm : public TKuvoForm {
 public:
  TKindsForm() {
    TFormControl& root = Root();
    tsGeneral = root.Add(TControlKind::TabSheet, "tsGeneral");
    tsGeneral->Caption = "&General";
    lblName = root.Add(TControlKind::Label, "lblName");
    lblName->Caption = "&Name:";
    edName = root.Add(TControlKind::Edit, "edName");
    rgKind = root.Add(TControlKind::RadioGroup, "rgKind");
    rgKind->Caption = "&Kind";
    rgKind->Items = {"&Elementary", "&Product", "&Waste", "Other"};
    rbHazard = root.Add(TControlKind::RadioButton, "rbHazard");
    rbHazard->Caption = "&Hazardous";
    lblUses = root.Add(TControlKind::Label, "lblUses");
    lblUses->Caption = "Uses";
    clbUses = root.Add(TControlKind::CheckListBox, "clbUses");
    clbUses->Items = {"Energy", "Transport, road", "Water"};
    lblRows = root.Add(TControlKind::Label, "lblRows");
    lblRows->Caption = "Rows";
    lvRows = root.Add<TListViewControl>("lvRows");
    lvRows->Data.Columns = {"Name", "Amount", ""};
    lvRows->Data.Items = {{"Steel", {"2"}}, {"Water", {"5"}}};
    rfReviews = root.Add<TTestReviewFrame>("rfReviews", *this);
  }

  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    using T = TCopyPasteFieldType;
    using S = TCopyPasteSeparatorType;
    description.SetNameLabel(lblName);
    description.AddKeyControl(edName);
    description.AddField(tsGeneral, T::cpftConst, S::cpstCRLF);
    description.AddField(rgKind, T::cpftConst, S::cpstTab);
    description.AddField(rgKind, T::cpftString, S::cpstCRLF, 0, kValueKindEnumeration);
    description.AddField(rbHazard, T::cpftConst, S::cpstTab);
    description.AddField(rbHazard, T::cpftString, S::cpstCRLF);
    description.AddField(lblUses, T::cpftConst, S::cpstTab);
    description.AddField(clbUses, T::cpftString, S::cpstCRLF, kUsesText, kValueKindText);
    description.AddField(lblRows, T::cpftConst, S::cpstCRLF);
    description.AddField(lvRows, T::cpftTable, S::cpstCRLF);
    description.AddField(rfReviews, T::cpftConst, S::cpstCRLF);
    description.AddField(rfReviews, T::cpftMultiline, S::cpstCRLF);
  }

  TFormControl* tsGeneral;
  TFormControl* lblName;
  TFormControl* edName;
  TFormControl* rgKind;
  TFormControl* rbHazard;
  TFormControl* lblUses;
  TFormControl* clbUses;
  TFormControl* lblRows;
  TListViewControl* lvRows;
  TTestReviewFrame* rfReviews;
};

// What the form shows of a flow, in one comparable value.
std::vector<std::string> Content(const TKuvoObject& flow) {
  return {flow.GetName(), std::to_string(flow.GetIntProperty(0)), flow.GetStringProperty(kUsesText),
          flow.GetStringProperty(kReviewText)};
}

class FormControlKindsTest : public FlowFormTest {
 protected:
  void SetUp() override {
    FlowFormTest::SetUp();
    LogInAs(TKuvoUserRights::gurAdmin);
    Flow(1)->SetIntProperty(0, 2);
    Flow(1)->SetStringProperty(kUsesText, "1,2");
    Flow(1)->SetStringProperty(kReviewText, "checked by Anna");
  }

  std::unique_ptr<TKindsForm> Open(int32_t id) { return OpenFlowIn<TKindsForm>(id); }
};

TEST_F(FormControlKindsTest, CopyAllWritesEachKindAsItsText) {
  auto form = Open(1);
  const std::string text = form->CopyAll();
  const size_t body = text.find("\r\n", text.find("\r\nName:\tSteel\t") + 2) + 2;
  EXPECT_EQ(text.substr(body),
            "General\r\n"
            "Kind\tWaste\r\n"
            "Hazardous\tNo\r\n"
            "Uses\t\"Transport, road\",Water\r\n"
            "Rows\r\n"
            "Name\tAmount\r\nSteel\t2\t\t\r\nWater\t5\t\t\r\n"  // no separator after the list
            "Reviews\r\n"
            "Review\tchecked by Anna\r\n");  // nor after the frame's reviews
}

TEST_F(FormControlKindsTest, APastedCopyGivesAnEqualFlow) {
  auto source = Open(1);
  source->rbHazard->Checked = true;
  const std::string text = source->CopyAll();

  auto target = Open(3);
  ASSERT_NE(Content(*Flow(3)), Content(*Flow(1)));
  ASSERT_TRUE(target->PasteAll(text));
  EXPECT_EQ(Content(*Flow(3)), Content(*Flow(1)));
  EXPECT_EQ(target->rgKind->ItemIndex, 2);
  EXPECT_TRUE(target->rbHazard->Checked);
  EXPECT_EQ(target->clbUses->ItemChecked, (std::vector<bool>{false, true, true}));
  EXPECT_TRUE(target->IsModified());
}

TEST_F(FormControlKindsTest, ATextThatDoesNotFitLeavesTheTargetAsItWas) {
  auto source = Open(1);
  const std::string good = source->CopyAll();
  struct Case {
    const char* what;
    std::string from;
    std::string to;
  };
  const Case cases[] = {
      {"another tab sheet", "General\r\n", "Details\r\n"},
      {"another radio group caption", "Kind\t", "Sort\t"},
      {"a review text the frame refuses", "Review\tchecked", "Remark\tchecked"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = good;
    const size_t at = text.find(c.from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, c.from.size(), c.to);
    auto target = Open(3);
    const std::vector<std::string> before = Content(*Flow(3));
    EXPECT_FALSE(target->PasteAll(text));
    EXPECT_EQ(Content(*Flow(3)), before);
    EXPECT_FALSE(target->IsModified());
  }
}

TEST_F(FormControlKindsTest, ARadioGroupTakesTheLastItemOfTheCaptionWhateverItsCase) {
  auto source = Open(1);
  std::string text = source->CopyAll();
  text.replace(text.find("Kind\tWaste"), 10, "Kind\tpRODUCT");
  auto target = Open(3);
  ASSERT_TRUE(target->PasteAll(text));
  EXPECT_EQ(target->rgKind->ItemIndex, 1);
  EXPECT_EQ(Flow(3)->GetIntProperty(0), 1);
}

TEST_F(FormControlKindsTest, ACheckListBoxShowsAndStoresTheIndexesOfItsCheckedItems) {
  Flow(1)->SetStringProperty(kUsesText, "0,2");
  auto form = Open(1);
  EXPECT_EQ(form->clbUses->ItemChecked, (std::vector<bool>{true, false, true}));
  form->clbUses->ItemChecked[1] = true;
  form->clbUses->OnChange(*form->clbUses);
  EXPECT_EQ(Flow(1)->GetStringProperty(kUsesText), "0,1,2");
  EXPECT_TRUE(form->IsModified());
}

TEST_F(FormControlKindsTest, RadioGroupsAndButtonsCaptionTheirOwnFieldAndATabSheetCaptionsNone) {
  auto form = Open(1);
  const TCopyPasteDescription& description = *form->Description();
  EXPECT_EQ(description.GetLabelledFieldIndex(1), 2);   // the radio group
  EXPECT_EQ(description.GetLabelledFieldIndex(3), 4);   // the radio button
  EXPECT_EQ(description.GetLabelledFieldIndex(5), 6);   // a label captions the next value field
  EXPECT_EQ(description.GetLabelledFieldIndex(9), 10);  // the review frame's caption

  // A tab sheet captions no field, even with a value field after it.
  TFormControl sheet(TControlKind::TabSheet, "tsMain");
  TFormControl panel(TControlKind::Panel, "plMain");
  TFormControl edit(TControlKind::Edit, "edValue");
  TCopyPasteDescription bare(nullptr);
  bare.AddField(&sheet, TCopyPasteFieldType::cpftConst, TCopyPasteSeparatorType::cpstTab);
  bare.AddField(&edit, TCopyPasteFieldType::cpftString, TCopyPasteSeparatorType::cpstCRLF);
  bare.AddField(&panel, TCopyPasteFieldType::cpftConst, TCopyPasteSeparatorType::cpstTab);
  bare.AddField(&edit, TCopyPasteFieldType::cpftString, TCopyPasteSeparatorType::cpstCRLF);
  EXPECT_EQ(bare.GetLabelledFieldIndex(0), -1);
  EXPECT_EQ(bare.GetLabelledFieldIndex(2), 3);
}

TEST_F(FormControlKindsTest, AReadOnlyFormShowsTheCheckListItemsDisabled) {
  LogInAs(TKuvoUserRights::gurGuest);
  auto form = Open(1);
  EXPECT_EQ(form->clbUses->ItemEnabled, (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(form->rbHazard->Enabled);
}

}  // namespace
}  // namespace form_control_kinds_test
}  // namespace kuvo
