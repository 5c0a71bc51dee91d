// The base editor form on a flow of a loaded model: loading, the caption,
// read-only by the user's rights, saving only with the edit right, the
// question on close, new objects and copies.
#include <gtest/gtest.h>

#include "model/core/application_controller.h"
#include "ui/common/flow_form_fixture.h"
#include "ui/recording_canvas.h"

namespace kuvo {
namespace kuvo_form_test {
namespace {

using test::FlowFormTest;
using test::TFlowForm;

TEST_F(FlowFormTest, AFlowShowsItsNameFolderAndKindInTheCaptionAndItsFieldsInTheControls) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = OpenFlow(1);
  EXPECT_EQ(form->Caption, "Steel [Flows] -- DB Flow");
  EXPECT_EQ(form->ComponentName(), "typ400000id1");
  EXPECT_EQ(form->Object(), Flow(1));
  EXPECT_FALSE(form->OwnsObject());
  EXPECT_FALSE(form->IsReadOnly());
  EXPECT_FALSE(form->Action(TKuvoAction::acSave).Enabled);
  EXPECT_EQ(form->edName->Text, "Steel");
  EXPECT_EQ(form->edFormula->Text, "Fe");
  EXPECT_EQ(form->mComment->Text, Flow(1)->GetStringProperty(TFlowBase::kCommentText));
  EXPECT_EQ(form->Action(TKuvoAction::acSave).Caption, "Save");
  EXPECT_EQ(form->Action(TKuvoAction::acSave).Hint, "Save|Save changes of the current object in the database.");

  // In history view the same text follows "History view: ".
  TFlowForm history;
  history.Create();
  int32_t id = 0;
  history.ShowHistoryObject(Flow(1), id);
  history.UpdateCaption();
  EXPECT_EQ(history.Caption, "History view: Steel [Flows] -- DB Flow");
  EXPECT_TRUE(history.IsReadOnly());
  EXPECT_EQ(id, 1);
}

TEST_F(FlowFormTest, AnEditEnablesSaveAndSavingStoresTheObject) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = OpenFlow(1);
  form->Type(form->edCas, "12597-69-2");
  EXPECT_EQ(Flow(1)->GetStringProperty(0), "12597-69-2");
  EXPECT_TRUE(form->IsModified());
  EXPECT_TRUE(form->Action(TKuvoAction::acSave).Enabled);
  EXPECT_TRUE(form->acSaveExecute());
  EXPECT_EQ(form->stored, 1);
  EXPECT_FALSE(form->Action(TKuvoAction::acSave).Enabled);
}

// Flows and quantities stay partly editable for a user without the edit
// right, but that user's changes must never be stored.
TEST_F(FlowFormTest, RegressionAUserWithoutTheEditRightCannotSaveAFlow) {
  for (TKuvoUserRights rights : {TKuvoUserRights::gurGuest, TKuvoUserRights::gurReference}) {
    SCOPED_TRACE(static_cast<int>(rights));
    LogInAs(rights);
    auto form = OpenFlow(2);
    // The limited editing of flows gives Restore, Paste and Delete back ...
    EXPECT_FALSE(form->IsReadOnly());
    EXPECT_TRUE(form->Action(TKuvoAction::acPaste).Enabled);
    EXPECT_TRUE(form->edCas->ReadOnly);
    // ... but a change never enables Save, and a direct save is refused.
    form->SetModified(true);
    EXPECT_FALSE(form->Action(TKuvoAction::acSave).Enabled);
    messages_.texts.clear();
    EXPECT_FALSE(form->acSaveExecute());
    EXPECT_EQ(form->stored, 0);
    ASSERT_EQ(messages_.texts.size(), 1u);
    EXPECT_EQ(messages_.texts[0], "You are not allowed to save changes of Methane.");
    // Closing asks nothing: there is nothing the user could save.
    messages_.texts.clear();
    EXPECT_TRUE(form->FormCloseQuery());
    EXPECT_TRUE(messages_.texts.empty());

    // The same for a quantity.
    TKuvoForm quantity_form;
    quantity_form.Create();
    int32_t id = 2;
    quantity_form.LoadObject(500000, id, false);
    quantity_form.UpdateCaption();
    EXPECT_FALSE(quantity_form.IsReadOnly());
    quantity_form.SetModified(true);
    EXPECT_FALSE(quantity_form.Action(TKuvoAction::acSave).Enabled);
    EXPECT_FALSE(quantity_form.acSaveExecute());
  }
}

TEST_F(FlowFormTest, EscapePutsTheEnteredTextBackAndTheSaveStateWithIt) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = OpenFlow(1);
  form->edEnter(*form->edFormula);
  form->edFormula->Text = "Fe2O3";
  form->edChange(*form->edFormula);
  EXPECT_TRUE(form->Action(TKuvoAction::acSave).Enabled);
  EXPECT_TRUE(form->edKeyPress(*form->edFormula, 27));
  EXPECT_EQ(form->edFormula->Text, "Fe");
  EXPECT_FALSE(form->Action(TKuvoAction::acSave).Enabled);
  EXPECT_FALSE(form->edKeyPress(*form->edFormula, 'x'));
}

TEST_F(FlowFormTest, WithoutACurrentUserEveryObjectIsShownReadOnly) {
  auto form = OpenFlow(1);
  EXPECT_FALSE(form->Action(TKuvoAction::acSave).Enabled);
  EXPECT_FALSE(form->Action(TKuvoAction::acPasteAll).Enabled);
  EXPECT_TRUE(form->edName->ReadOnly);
  EXPECT_FALSE(form->acSaveExecute());
}

TEST_F(FlowFormTest, ClosingAModifiedFormAsksWhetherToSave) {
  LogInAs(TKuvoUserRights::gurAdmin);
  struct Case {
    int answer;
    bool closes;
    int stored;
  };
  for (const Case& c : {Case{IDCANCEL, false, 0}, Case{IDNO, true, 0}, Case{IDYES, true, 1}}) {
    auto form = OpenFlow(3);
    form->Type(form->edFormula, "e" + std::to_string(c.answer));
    messages_.texts.clear();
    messages_.answer = c.answer;
    EXPECT_EQ(form->FormCloseQuery(), c.closes) << c.answer;
    ASSERT_EQ(messages_.texts.size(), 1u);
    EXPECT_EQ(messages_.texts[0], "Save changes in Electricity?");
    EXPECT_EQ(form->stored, c.stored);
  }
  // An unmodified form closes without a question.
  auto form = OpenFlow(3);
  messages_.texts.clear();
  EXPECT_TRUE(form->FormCloseQuery());
  EXPECT_TRUE(messages_.texts.empty());
}

TEST_F(FlowFormTest, AnIdTheCacheDoesNotHoldGivesANewModifiedObjectOfTheFolder) {
  LogInAs(TKuvoUserRights::gurAdmin);
  TFlowForm form;
  form.Create();
  int32_t id = 999;
  form.LoadObject(400000, id, false);
  ASSERT_NE(form.Object(), nullptr);
  EXPECT_NE(dynamic_cast<TFlowBase*>(form.Object()), nullptr);
  EXPECT_TRUE(form.IsNewObject());
  EXPECT_TRUE(form.OwnsObject());
  EXPECT_EQ(form.Object()->GetState(), TObjectState::os_Added);
  EXPECT_EQ(form.Object()->GetTypeId(), 400000);
  EXPECT_TRUE(form.IsModified());
  EXPECT_TRUE(form.Action(TKuvoAction::acSave).Enabled);
  EXPECT_FALSE(form.Action(TKuvoAction::acDocu).Enabled);
  EXPECT_EQ(id, -1);
  EXPECT_EQ(form.ComponentName(), "");
  form.FormClose();
  EXPECT_EQ(form.Object(), nullptr);
}

TEST_F(FlowFormTest, ACopyIsTheFormsOwnAndEditingItLeavesTheCachedObjectAlone) {
  LogInAs(TKuvoUserRights::gurAdmin);
  TFlowForm form;
  form.Create();
  int32_t id = 1;
  form.LoadObject(400000, id, true);
  form.UpdateCaption();
  ASSERT_NE(form.Object(), nullptr);
  EXPECT_NE(form.Object(), Flow(1));
  EXPECT_TRUE(form.OwnsObject());
  form.Type(form.edFormula, "Fe3C");
  EXPECT_EQ(Flow(1)->GetStringProperty(1), "Fe");
  form.FormClose();
  EXPECT_EQ(form.Object(), nullptr);
  EXPECT_EQ(Flow(1)->GetName(), "Steel");
}

TEST_F(FlowFormTest, AFormLoadedWhileInvisibleReappearsWhereItWasWhenLoaded) {
  TFlowForm form;
  form.Create();
  form.SetBounds(TRect::Bounds(100, 80, 500, 300));
  int32_t id = 1;
  form.LoadObject(400000, id, false);
  form.SetBounds(TRect::Bounds(0, 0, 520, 320));  // as showing might place it
  form.DoShow();
  EXPECT_EQ(form.BoundsRect(), TRect::Bounds(100, 80, 520, 320));
  form.SetBounds(TRect::Bounds(5, 5, 520, 320));
  form.DoShow();  // only once
  EXPECT_EQ(form.BoundsRect().Left, 5);
}

// With a MaxLength the text is cut to so many characters (UTF-16 units, a
// character never split) and trimmed, also when it is shorter; without one
// it stays as it is.
TEST_F(FlowFormTest, SetFirstEditTextCutsToTheKeyEditsLengthAndTrims) {
  struct Case {
    int32_t max_length;
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {10, "  Copper  ", "Copper"},
      {6, "Copper wire", "Copper"},
      {7, "Copper wire", "Copper"},
      {0, "  Copper  ", "  Copper  "},
      {3, "K\xC3\xBC" "hler", "K\xC3\xBC" "h"},  // Kühler: three characters, four bytes
      {2, "a\xF0\x9F\x98\x80" "b", "a"},  // the emoji takes two units
  };
  for (const Case& c : cases) {
    TFlowForm form;
    form.Create();
    form.edName->MaxLength = c.max_length;
    form.SetFirstEditText(c.text);
    EXPECT_EQ(form.edName->Text, c.shown) << c.max_length << " '" << c.text << "'";
  }
}

TEST(KuvoFormActionsTest, TheActionsKeepTheResourcesCaptionsWhereNoTextReplacesThem) {
  TKuvoForm form;
  form.Create();
  struct Case {
    TKuvoAction action;
    const char* caption;
  };
  for (const Case& c : {Case{TKuvoAction::acQASDraft, "&Draft"}, Case{TKuvoAction::acQASReadyForReview, "&Ready for QA"},
                        Case{TKuvoAction::acQASNeedsRevision, "&Needs Revision"},
                        Case{TKuvoAction::acQASQualityAssured, "&Quality Assured"},
                        Case{TKuvoAction::acSearch, "Search..."}, Case{TKuvoAction::acDocu, "acDocu"},
                        Case{TKuvoAction::acSave, "Save"}}) {
    EXPECT_EQ(form.Action(c.action).Caption, c.caption);
  }
  EXPECT_EQ(form.Action(TKuvoAction::acDocu).Hint, "Documentation|");
}

// The four QA-status actions are one group: a new form has Draft ticked, and
// ticking another unticks it.
TEST(KuvoFormActionsTest, TheQAStatusActionsTickOneAtATimeStartingWithDraft) {
  TKuvoForm form;
  form.Create();
  const TKuvoAction statuses[] = {TKuvoAction::acQASDraft, TKuvoAction::acQASReadyForReview,
                                  TKuvoAction::acQASNeedsRevision, TKuvoAction::acQASQualityAssured};
  auto ticked = [&form, &statuses] {
    std::vector<bool> checked;
    for (TKuvoAction action : statuses) checked.push_back(form.Action(action).Checked);
    return checked;
  };
  for (TKuvoAction action : statuses) EXPECT_EQ(form.Action(action).GroupIndex, kQAStatusGroup);
  EXPECT_EQ(ticked(), (std::vector<bool>{true, false, false, false}));
  form.acQAStatusExecute(TKuvoAction::acQASNeedsRevision);
  EXPECT_EQ(ticked(), (std::vector<bool>{false, false, true, false}));
  form.acQAStatusExecute(TKuvoAction::acQASNeedsRevision);
  EXPECT_EQ(ticked(), (std::vector<bool>{false, false, true, false}));
  // An action outside the group is not touched, nor touches it.
  form.CheckAction(TKuvoAction::acSave);
  EXPECT_TRUE(form.Action(TKuvoAction::acSave).Checked);
  EXPECT_EQ(ticked(), (std::vector<bool>{false, false, true, false}));
}

TEST(LabelCaptionTest, ACaptionIsWrappedToTheSpaceBeforeItsFocusControlAndAlignedToIt) {
  EXPECT_EQ(WrapCaption("Reference quantity of the flow", 12), "Reference \r\nquantity of \r\nthe flow");
  EXPECT_EQ(WrapCaption("well-known", 6), "well-\r\nknown");
  EXPECT_EQ(WrapCaption("Unbreakable", 4), "Unbreakable");

  test::TRecordingCanvas canvas;
  TFormControl form(TControlKind::Panel, "Form");
  TFormControl* label = form.Add(TControlKind::Label, "lblUnit");
  TFormControl* edit = form.Add(TControlKind::Edit, "edUnit");
  label->SetBounds(10, 0, 50, 13);
  // Without a focus control the text stays as it is.
  SetLabelCaptionFitted(*label, "Unit of the reference quantity", canvas);
  EXPECT_EQ(label->Caption, "Unit of the reference quantity");

  label->FocusControl = edit;
  edit->SetBounds(10 + 5 + canvas.TextWidth("Unit"), 40, 100, 22);
  SetLabelCaptionFitted(*label, "Unit", canvas);
  EXPECT_EQ(label->Caption, "Unit");
  EXPECT_EQ(label->Top(), 43);  // one line: three pixels below the edit's top

  SetLabelCaptionFitted(*label, "Unit of the reference quantity", canvas);
  EXPECT_NE(label->Caption.find("\r\n"), std::string::npos);
  EXPECT_EQ(label->Top(), 40 - (label->Height() - 22) / 2);
}

}  // namespace
}  // namespace kuvo_form_test
}  // namespace kuvo
