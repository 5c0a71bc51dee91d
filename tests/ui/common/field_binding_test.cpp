// The binding of an editor form's controls to a flow of a loaded model (the
// flow editor form and a small form of its own for integer check lists):
// showing by value kind and control kind, writing back, reference lists and
// edits, read-only forms, Enter and Escape, and the clipboard actions.
#include <gtest/gtest.h>

#include "foundation/stream_fields.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "model/core/citation.h"
#include "model/core/folder.h"
#include "model/core/property_types.h"
#include "model/core/user.h"
#include "model/flows/quantity.h"
#include "support/cache_builders.h"
#include "ui/common/clipboard.h"
#include "ui/common/editor_windows.h"
#include "ui/common/flow_editor_form.h"
#include "ui/common/flow_form_fixture.h"
#include "ui/common/graphics.h"
#include "ui/common/object_images.h"
#include "ui/recording_canvas.h"

namespace kuvo {
namespace field_binding_test {
namespace {

using test::FlowFormTest;

// Picks the object it was given, counts what it was asked.
class TPickingWindows : public IEditorWindows {
 public:
  TKuvoForm* OpenObject(TKuvoObject* object) override {
    opened = object;
    return nullptr;
  }
  TKuvoObject* SelectObject(const std::shared_ptr<ISearchWinParametrization>& parametrization) override {
    asked_types = parametrization->GetTypeIds();
    return pick;
  }
  TKuvoObject* CreateNewObject(int32_t type_id, const std::string& name) override { return pick; }

  TKuvoObject* pick = nullptr;
  TKuvoObject* opened = nullptr;
  std::vector<TTypeId> asked_types;

 private:
  TScopedService<IEditorWindows> registered_{EditorWindowsSlot(), this};
};

// An integer property (the flow type) on a check list: bit j is item j.
class TBitsForm : public TKuvoForm {
 public:
  TBitsForm() {
    lbBits = Root().Add(TControlKind::CheckListBox, "lbBits");
    lbBits->Items = {"a", "b", "c", "d"};
    lbBits->EnsureItemStates();
  }
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    description.AddField(lbBits, TCopyPasteFieldType::cpftInteger, TCopyPasteSeparatorType::cpstCRLF, 0,
                         kValueKindInteger);
  }
  TFormControl* lbBits;
};

// A text list (the flow's synonyms, one per line) and a key combo box on a
// text (the CAS number), with a new entry "Iron" whenever one is asked for.
class TListsForm : public TKuvoForm {
 public:
  TListsForm() {
    cbCas = Root().Add(TControlKind::ComboBox, "cbCas");
    lbSynonyms = Root().Add(TControlKind::ListBox, "lbSynonyms");
  }
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    description.AddKeyControl(cbCas, 0, kValueKindText);
    description.AddField(lbSynonyms, TCopyPasteFieldType::cpftMultiline, TCopyPasteSeparatorType::cpstCRLF, 3,
                         kValueKindText);
  }
  std::string GetNewListEntryText(int32_t field_index) override { return next_entry; }
  TFormControl* cbCas;
  TFormControl* lbSynonyms;
  std::string next_entry = "Iron";
};

// The flow type (integer and enumeration 0) on every kind of control at once.
class TKindsForm : public TKuvoForm {
 public:
  TKindsForm() {
    edInt = Root().Add(TControlKind::Edit, "edInt");
    seInt = Root().Add(TControlKind::SpinEdit, "seInt");
    cbInt = Root().Add(TControlKind::CheckBox, "cbInt");
    edEnum = Root().Add(TControlKind::Edit, "edEnum");
    rgEnum = Root().Add(TControlKind::RadioGroup, "rgEnum");
    rgEnum->Items = {"none", "resource", "emission"};
  }
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    using T = TCopyPasteFieldType;
    const auto s = TCopyPasteSeparatorType::cpstCRLF;
    description.AddField(edInt, T::cpftInteger, s, 0, kValueKindInteger);
    description.AddField(seInt, T::cpftInteger, s, 0, kValueKindInteger);
    description.AddField(cbInt, T::cpftInteger, s, 0, kValueKindInteger);
    description.AddField(edEnum, T::cpftString, s, 0, kValueKindEnumeration);
    description.AddField(rgEnum, T::cpftInteger, s, 0, kValueKindEnumeration);
  }
  TFormControl* edInt;
  TFormControl* seInt;
  TFormControl* cbInt;
  TFormControl* edEnum;
  TFormControl* rgEnum;
};

class FieldBindingTest : public FlowFormTest {
 protected:
  void SetUp() override {
    FlowFormTest::SetUp();
    citations_ = test::AddFolder(cache_, 1300000, "Citations");
    iso40_ = AddCitation(1, "ISO 14040");
    iso44_ = AddCitation(2, "ISO 14044");
  }
  TCitation* AddCitation(int32_t id, const std::string& name) {
    auto citation = std::make_unique<TCitation>();
    citation->SetId(id);
    citation->SetName(name);
    citation->SetTypeId(1300000);
    return test::InsertObject(cache_, std::move(citation));
  }
  std::unique_ptr<TFlowEditorForm> Open(int32_t id) { return OpenFlowIn<TFlowEditorForm>(id); }
  // Checks item `index` of a check list as a user would.
  static void Click(TFormControl* list, size_t index, bool checked) {
    list->ItemChecked.at(index) = checked;
    if (list->OnChange) list->OnChange(*list);
  }

  TKuvoType* citations_ = nullptr;
  TCitation* iso40_ = nullptr;
  TCitation* iso44_ = nullptr;
};

TEST_F(FieldBindingTest, ACheckListOnATextShowsTheListedItemsAndStoresTheCheckedOnes) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(1)->SetStringProperty(7, "0,2");
  auto form = Open(1);
  EXPECT_EQ(form->lbCategories->ItemChecked, (std::vector<bool>{true, false, true, false, false}));
  EXPECT_EQ(form->lbCategories->ItemEnabled, std::vector<bool>(5, true));
  Click(form->lbCategories, 1, true);
  EXPECT_EQ(Flow(1)->GetStringProperty(7), "0,1,2");
  EXPECT_TRUE(form->Action(TKuvoAction::acSave).Enabled);
  // Indexes outside the items and blanks are passed over when showing.
  Flow(1)->SetStringProperty(7, " 4, 9,x");
  form->ShowObject();
  EXPECT_EQ(form->lbCategories->ItemChecked, (std::vector<bool>{false, false, false, false, true}));
}

TEST_F(FieldBindingTest, AnIntegerOnACheckListChecksItsBits) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(1)->SetIntProperty(0, 5);
  auto bits = OpenFlowIn<TBitsForm>(1);
  TBitsForm& form = *bits;
  EXPECT_EQ(form.lbBits->ItemChecked, (std::vector<bool>{true, false, true, false}));
  Click(form.lbBits, 2, false);
  Click(form.lbBits, 3, true);
  EXPECT_EQ(Flow(1)->GetIntProperty(0), 9);
}

TEST_F(FieldBindingTest, TheValueKindDecidesWhatEachControlShowsAndStores) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto kinds = OpenFlowIn<TKindsForm>(2);  // Methane: flow type 2
  TKindsForm& form = *kinds;
  EXPECT_EQ(form.edInt->Text, "2");
  EXPECT_EQ(form.seInt->Text, "2");
  EXPECT_TRUE(form.cbInt->Checked);
  EXPECT_EQ(form.edEnum->Text, PropertyValueText(2, 400000, 0));
  EXPECT_EQ(form.rgEnum->ItemIndex, 2);
  // An edit's text that is no integer stores nothing.
  form.edInt->Text = "two";
  form.edInt->OnExit(*form.edInt);
  EXPECT_EQ(Flow(2)->GetFlowType(), 2);
  form.edInt->Text = " 1 ";
  form.edInt->OnExit(*form.edInt);
  EXPECT_EQ(Flow(2)->GetFlowType(), 1);
  // An empty spin edit is 0; a check box is 1 or 0.
  form.seInt->OnEnter(*form.seInt);
  form.seInt->Text = "";
  form.seInt->OnChange(*form.seInt);
  EXPECT_EQ(Flow(2)->GetFlowType(), 0);
  form.cbInt->Checked = true;
  form.cbInt->OnChange(*form.cbInt);
  EXPECT_EQ(Flow(2)->GetFlowType(), 1);
  // A radio group's choice arrives as a selection change.
  form.rgEnum->ItemIndex = 2;
  form.rgEnum->OnSelect(*form.rgEnum);
  EXPECT_EQ(Flow(2)->GetFlowType(), 2);
  // Showing again puts every control in step.
  form.ShowObject();
  EXPECT_EQ(form.edInt->Text, "2");
  EXPECT_EQ(form.rgEnum->ItemIndex, 2);
  // A value outside the choices leaves a radio group without a choice.
  Flow(2)->SetIntProperty(0, 7);
  form.ShowObject();
  EXPECT_EQ(form.rgEnum->ItemIndex, -1);
  EXPECT_EQ(form.edInt->Text, "7");
}

TEST_F(FieldBindingTest, TheEnumerationComboGetsItsCaptionsAndStoresTheChoice) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(2);  // Methane, an emission
  ASSERT_GE(form->cbFlowType->Items.size(), 3u);
  EXPECT_EQ(form->cbFlowType->ItemIndex, 2);
  EXPECT_EQ(form->lblFlowType->Caption, "Flow type");
  EXPECT_EQ(form->lblCategories->Caption, "Statistical classification");
  form->cbFlowType->ItemIndex = 1;
  form->cbFlowType->OnSelect(*form->cbFlowType);
  EXPECT_EQ(Flow(2)->GetFlowType(), 1);
  EXPECT_EQ(form->EnteredText(), form->cbFlowType->Items[1]);
}

TEST_F(FieldBindingTest, AReferenceListAddsMovesAndDeletesAndRefusesADoubleEntry) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(1);
  TFormControl* list = form->lbSpecification;
  EXPECT_EQ(list->Items, std::vector<std::string>{"Add"});
  form->AddListObjectByName(*list, "ISO 14040 [Citations]", 0);
  form->AddListObjectByName(*list, "ISO 14044 [Citations]", 0);
  EXPECT_EQ(list->Items, (std::vector<std::string>{"ISO 14040 [Citations]", "ISO 14044 [Citations]", "Add"}));
  EXPECT_EQ(Flow(1)->GetPropertyObject(1, 0), iso44_);
  EXPECT_TRUE(form->IsModified());

  messages_.texts.clear();
  form->AddListObjectByName(*list, "ISO 14040 [Citations]", 0);
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Double entry is not allowed!");
  EXPECT_EQ(list->ItemIndex, -1);
  EXPECT_EQ(Flow(1)->GetPropertyObjectCount(0), 2);

  // Moving the first entry up, the last real entry down or the entry row does nothing.
  list->ItemIndex = 0;
  EXPECT_FALSE(form->MoveListEntry(*list, false));
  list->ItemIndex = 1;
  EXPECT_FALSE(form->MoveListEntry(*list, true));
  list->ItemIndex = 2;
  EXPECT_FALSE(form->MoveListEntry(*list, false));
  list->ItemIndex = 1;
  EXPECT_TRUE(form->MoveListEntry(*list, false));
  EXPECT_EQ(list->ItemIndex, 0);
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 0), iso44_);
  EXPECT_EQ(list->Items[0], "ISO 14044 [Citations]");

  // Delete through the popup menu's entry, on the control it was opened on.
  TFormMenu* menu = list->PopupMenu;
  ASSERT_NE(menu, nullptr);
  menu->OnPopup(*list);
  EXPECT_TRUE(menu->Items[4].Visible);  // Details: a reference list
  EXPECT_TRUE(menu->Items[4].Enabled);
  menu->Items[1].OnClick(*list);
  EXPECT_EQ(Flow(1)->GetPropertyObjectCount(0), 1);
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 0), iso40_);
  EXPECT_EQ(list->Items, (std::vector<std::string>{"ISO 14040 [Citations]", "Add"}));

  // "Add" lets the user pick in the search window, among citations.
  TPickingWindows windows;
  windows.pick = iso44_;
  menu->Items[0].OnClick(*list);
  ASSERT_EQ(windows.asked_types.size(), 1u);
  EXPECT_EQ(windows.asked_types[0].Value, 1300000);
  EXPECT_EQ(Flow(1)->GetPropertyObject(1, 0), iso44_);
  // "Details" opens the selected entry's object.
  list->ItemIndex = 0;
  menu->Items[4].OnClick(*list);
  EXPECT_EQ(windows.opened, iso40_);
}

TEST_F(FieldBindingTest, AReferenceEditIsChosenNeverTypedAndClearingItRemovesTheReference) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(1);
  EXPECT_EQ(form->edOwner->Text, "");
  bool single = false;
  const TTypeIdList types = form->GetReferenceTypeIds(*form->edOwner, single);
  EXPECT_TRUE(single);
  EXPECT_EQ(TypeIdListFirst(types), 700000);  // no contacts folder in this model: the users

  TPickingWindows windows;
  windows.pick = anna_;
  form->edImageClickR(*form->edOwner);
  EXPECT_EQ(form->edOwner->Text, "Anna");
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 1), anna_);
  // A citation is no user: refused.
  windows.pick = iso40_;
  form->edImageClickL(*form->edOwner);
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 1), anna_);

  form->edEnter(*form->edOwner);
  form->edOwner->Text = "Somebody";
  form->edOwner->OnExit(*form->edOwner);
  EXPECT_EQ(form->edOwner->Text, "Anna");
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 1), anna_);
  form->edOwner->Text = "";
  form->edOwner->OnExit(*form->edOwner);
  EXPECT_EQ(Flow(1)->GetPropertyObject(0, 1), nullptr);
  form->ShowObject();
  EXPECT_EQ(form->edOwner->Text, "");

  // With a contacts folder, references to users choose among the contacts.
  TKuvoType* users = dynamic_cast<TKuvoType*>(cache_.GetTypeById(700000));
  ASSERT_NE(users, nullptr);
  test::AddFolder(cache_, 700001, "Contacts", users, kContactsFolderGuid);
  EXPECT_EQ(TypeIdListFirst(form->GetReferenceTypeIds(*form->edOwner, single)), 700001);
  EXPECT_TRUE(single);
  // A control that binds no reference has no kinds.
  EXPECT_TRUE(form->GetReferenceTypeIds(*form->mComment, single).IsEmpty());
  EXPECT_FALSE(single);
}

TEST_F(FieldBindingTest, AFormWhoseObjectMayNotBeEditedDisablesTheCheckListAndAddsNothing) {
  LogInAs(TKuvoUserRights::gurGuest);
  auto form = Open(1);
  EXPECT_FALSE(form->UserMayEdit());
  EXPECT_EQ(form->lbCategories->ItemEnabled, std::vector<bool>(5, false));
  TPickingWindows windows;
  windows.pick = iso40_;
  form->ListAdd(*form->lbSpecification);
  EXPECT_TRUE(windows.asked_types.empty());
  EXPECT_EQ(Flow(1)->GetPropertyObjectCount(0), 0);
  form->ListPopup(*form->lbSpecification);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(form->lbSpecification->PopupMenu->Items[i].Enabled) << i;

  // A history view is read-only throughout: nothing reaches the object.
  TFlowEditorForm history;
  history.Create();
  int32_t id = 0;
  history.ShowHistoryObject(Flow(1), id);
  history.UpdateCaption();
  EXPECT_EQ(history.lbCategories->ItemEnabled, std::vector<bool>(5, false));
  EXPECT_FALSE(history.cbFlowType->Enabled);
  EXPECT_TRUE(history.edName->ReadOnly);
  history.edName->Text = "Iron";
  history.edName->OnExit(*history.edName);
  Click(history.lbCategories, 3, true);
  EXPECT_EQ(Flow(1)->GetName(), "Steel");
  EXPECT_EQ(Flow(1)->GetStringProperty(7), "");
}

TEST_F(FieldBindingTest, EnterCommitsAndEntersAgainEscapeRestoresTheEntryTextAndSaveState) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(1);
  TFormControl* name = form->edName;
  name->OnEnter(*name);
  name->Text = "Iron";
  form->edChange(*name);
  EXPECT_TRUE(form->edKeyPress(*name, 13));
  EXPECT_EQ(Flow(1)->GetName(), "Iron");
  EXPECT_EQ(form->EnteredText(), "Iron");
  EXPECT_EQ(form->ActiveControl, name);
  const bool save_after_enter = form->Action(TKuvoAction::acSave).Enabled;
  EXPECT_TRUE(save_after_enter);
  name->Text = "Iron ore";
  form->edChange(*name);
  EXPECT_TRUE(form->edKeyPress(*name, 27));
  EXPECT_EQ(name->Text, "Iron");
  EXPECT_EQ(form->Action(TKuvoAction::acSave).Enabled, save_after_enter);
  // Leaving with the entry text commits nothing new.
  name->OnExit(*name);
  EXPECT_EQ(Flow(1)->GetName(), "Iron");
}

TEST_F(FieldBindingTest, CopyingGridRowsGivesTabsAndLineBreaksAsTheRowsAsk) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(1);  // Steel: four conversions
  TGridControl* grid = form->ggConversions;
  EXPECT_EQ(grid->RowCount, 1 + 5);
  form->ActiveControl = grid;
  grid->Selection = {1, 1, 2, 1};
  form->acCopyExecute();
  const std::string one_row = GetClipboard().GetText();
  EXPECT_EQ(one_row.find('\r'), std::string::npos);
  EXPECT_EQ(one_row, form->GetCellText(*grid, 1, 1, true) + "\t" + form->GetCellText(*grid, 2, 1, true));
  // Two rows and the entry row: each data row ends with CR LF, the entry row is left out.
  grid->Selection = {2, 3, 2, 5};
  form->acCopyExecute();
  EXPECT_EQ(GetClipboard().GetText(),
            form->GetCellText(*grid, 2, 3, true) + "\r\n" + form->GetCellText(*grid, 2, 4, true) + "\r\n");
  // The entry row prompts for the quantity, greyed and editable there only.
  EXPECT_EQ(form->GetCellText(*grid, 1, 5, false), "Quantity");
  EXPECT_TRUE(form->IsCellEditable(*grid, 1, 5));
  EXPECT_FALSE(form->IsCellEditable(*grid, 2, 5));
  EXPECT_FALSE(form->IsCellEditable(*grid, 1, 1));
  TKuvoForm::TCellColors colors;
  form->SetCellColors(*grid, 1, 5, false, false, colors);
  EXPECT_EQ(colors.Font, clGrayText);
  EXPECT_TRUE(colors.Italic);
}

TEST_F(FieldBindingTest, PastingOneValueChangesTheCurrentCellOnly) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(2);  // Methane: Global warming 25
  TGridControl* grid = form->ggConversions;
  form->ActiveControl = grid;
  grid->Row = 1;
  grid->Col = TFlowEditorForm::kFactorColumn;
  GetClipboard().SetText("28");
  EXPECT_TRUE(form->acPasteExecute());
  EXPECT_DOUBLE_EQ(Flow(2)->GetConversion(0)->GetFactor(), 28);
  EXPECT_TRUE(form->IsModified());
  // A text that is no number says so and changes nothing.
  messages_.texts.clear();
  GetClipboard().SetText("lots");
  EXPECT_FALSE(form->acPasteExecute());
  EXPECT_DOUBLE_EQ(Flow(2)->GetConversion(0)->GetFactor(), 28);
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "'lots' is not a valid floating point value");
}

TEST_F(FieldBindingTest, RegressionAGridPasteThatThrowsLeavesNoPasteFlagBehind) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = OpenFlow(1);  // the fixture's grid refuses "#fail#" by throwing
  form->ActiveControl = form->ggTexts;
  form->ggTexts->Row = 1;
  form->ggTexts->Col = 2;
  GetClipboard().SetText("#fail#");
  EXPECT_THROW(form->acPasteExecute(), Exception);
  EXPECT_FALSE(form->HasFlag(TKuvoFormFlag::kfPasting));
  EXPECT_FALSE(cache_.GetPasteMode());
  GetClipboard().SetText("Recycled");
  EXPECT_TRUE(form->acPasteExecute());
  EXPECT_EQ(Flow(1)->GetStringProperty(3), "Recycled");
}

TEST_F(FieldBindingTest, EditActionsWorkOnPlainEditsWithoutADescription) {
  LogInAs(TKuvoUserRights::gurAdmin);
  TKuvoForm form;
  form.Create();
  TFormControl* edit = form.Root().Add(TControlKind::Edit, "edPlain");
  edit->Text = "red pump";
  form.ActiveControl = edit;
  form.acSelectAllClick();
  EXPECT_EQ(edit->SelLength, 8u);
  edit->SelStart = 4;
  edit->SelLength = 4;
  form.acCutExecute();
  EXPECT_EQ(GetClipboard().GetText(), "pump");
  EXPECT_EQ(edit->Text, "red ");
  form.acPasteExecute();
  form.acPasteExecute();
  EXPECT_EQ(edit->Text, "red pumppump");
  EXPECT_TRUE(form.CanPaste());
  // Nothing to copy from: only a beep, the clipboard stays.
  form.ActiveControl = nullptr;
  form.acCopyExecute();
  EXPECT_EQ(GetClipboard().GetText(), "pump");
}

TEST_F(FieldBindingTest, ATextListAddsMovesAndDeletesLinesOfItsProperty) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(1)->SetStringProperty(3, "Fe\r\nSteel sheet");
  auto lists = OpenFlowIn<TListsForm>(1);
  TListsForm& form = *lists;
  TFormControl* list = form.lbSynonyms;
  EXPECT_EQ(list->Items, (std::vector<std::string>{"Fe", "Steel sheet", "Add"}));
  form.ListAdd(*list);
  EXPECT_EQ(Flow(1)->GetStringProperty(3), "Fe\r\nSteel sheet\r\nIron");
  EXPECT_EQ(list->Items, (std::vector<std::string>{"Fe", "Steel sheet", "Iron", "Add"}));
  // No entry: nothing changes.
  form.next_entry.clear();
  form.ListAdd(*list);
  EXPECT_EQ(list->Items.size(), 4u);
  list->ItemIndex = 2;
  EXPECT_TRUE(form.MoveListEntry(*list, false));
  EXPECT_EQ(Flow(1)->GetStringProperty(3), "Fe\r\nIron\r\nSteel sheet");
  list->ItemIndex = 0;
  form.acDeleteExecute(list);
  EXPECT_EQ(Flow(1)->GetStringProperty(3), "Iron\r\nSteel sheet");
  EXPECT_EQ(list->Items, (std::vector<std::string>{"Iron", "Steel sheet", "Add"}));
  // The entry row is never deleted.
  list->ItemIndex = 2;
  form.acDeleteExecute(list);
  EXPECT_EQ(list->Items.size(), 3u);
}

TEST_F(FieldBindingTest, AnEmptyTextKeyComboShowsItsPropertysNameWhichIsNoValue) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(2)->SetStringProperty(0, "");
  auto lists = OpenFlowIn<TListsForm>(2);
  TListsForm& form = *lists;
  TFormControl* cas = form.cbCas;
  EXPECT_EQ(cas->Text, "CAS number");
  EXPECT_TRUE(cas->FontItalic);
  EXPECT_EQ(cas->FontColor, clGrayText);
  // Leaving it as it is stores nothing; entering it clears the placeholder.
  cas->OnChange(*cas);
  EXPECT_EQ(Flow(2)->GetStringProperty(0), "");
  form.edEnter(*cas);
  EXPECT_EQ(cas->Text, "");
  EXPECT_FALSE(cas->FontItalic);
  cas->Text = "74-82-8";
  cas->OnChange(*cas);
  EXPECT_EQ(Flow(2)->GetStringProperty(0), "74-82-8");
  // Shown again, the stored text is plain text.
  form.ShowObject();
  EXPECT_EQ(cas->Text, "74-82-8");
  EXPECT_FALSE(cas->FontItalic);
}

TEST_F(FieldBindingTest, PastingATableGoesThroughTheGridDescription) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = OpenFlow(1);
  form->ActiveControl = form->ggTexts;
  form->ggTexts->Selection = {1, 1, 2, 2};
  GetClipboard().SetText("Text 3\tAlloyed\r\nText 4\tHot rolled\r\n");
  EXPECT_TRUE(form->acPasteExecute());
  EXPECT_EQ(Flow(1)->GetStringProperty(3), "Alloyed");
  EXPECT_EQ(Flow(1)->GetStringProperty(4), "Hot rolled");
}

TEST_F(FieldBindingTest, DroppedObjectsJoinWhereTheFormTakesThemAndAnAssistantListFillsTheCurrentCell) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(1);
  TGridControl* grid = form->ggConversions;
  const int32_t rows = grid->RowCount;
  TKuvoForm::TDraggedObjects dragged{{iso40_, nullptr, iso44_}, false};
  EXPECT_TRUE(form->KuvoDragOver(*grid, dragged));
  form->KuvoDragDrop(*grid, dragged);
  EXPECT_EQ(grid->RowCount, rows + 2);
  EXPECT_FALSE(form->KuvoDragOver(*grid, TKuvoForm::TDraggedObjects{{nullptr}, false}));
  EXPECT_TRUE(form->KuvoDragOver(*grid, TKuvoForm::TDraggedObjects{{nullptr}, true}));

  // The assistant list of the grid (tagged like it) sets the current cell.
  grid->Tag = 7;
  TFormControl* assistant = form->Root().Add(TControlKind::ListBox, "lbAssistant");
  assistant->Tag = 7;
  assistant->Items = {"12.5", "13"};
  assistant->ItemIndex = 0;
  grid->Row = 2;  // Global warming
  grid->Col = TFlowEditorForm::kFactorColumn;
  form->lbSelectClick(*assistant);
  EXPECT_FALSE(assistant->Visible);
  EXPECT_DOUBLE_EQ(Flow(1)->GetConversion(1)->GetFactor(), 12.5);
  EXPECT_EQ(form->ActiveControl, grid);
}

TEST_F(FieldBindingTest, TheConversionGridEditsFactorsInPlaceAndDeletesRowsButTheReferenceConversion) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(1);  // Steel: Energy content, Global warming, Acidification, Costs
  TKuvoGrid& grid = *form->ggConversions;
  grid.FocusEnter();
  // The quantity column is read-only, the factor column edited in place.
  ASSERT_TRUE(grid.FocusCell(TFlowEditorForm::kQuantityColumn, 2));
  EXPECT_EQ(grid.CellType(), TCellType::ctpFixedText);
  ASSERT_TRUE(grid.FocusCell(TFlowEditorForm::kFactorColumn, 2));
  EXPECT_EQ(grid.CellType(), TCellType::ctpText);
  for (char c : std::string("2.25")) {
    if (grid.Editor().Visible)
      grid.Editor().KeyPress(static_cast<char32_t>(c));
    else
      grid.KeyPress(static_cast<char32_t>(c));
  }
  ASSERT_TRUE(grid.Editor().Visible);
  grid.Editor().KeyPress(U'\r');
  EXPECT_DOUBLE_EQ(Flow(1)->GetConversion(1)->GetFactor(), 2.25);
  EXPECT_TRUE(form->IsModified());
  EXPECT_EQ(grid.GetEditText(TFlowEditorForm::kFactorColumn, 2), "2.25");
  // The entry row shows its prompt, but edits start empty.
  EXPECT_EQ(grid.GetEditText(TFlowEditorForm::kQuantityColumn, 5), "Quantity");
  EXPECT_EQ(form->ggGetEditText(grid, TFlowEditorForm::kQuantityColumn, 5), "");

  // Delete on rows 1 .. 2 through the form's action: both go.
  form->ActiveControl = &grid;
  grid.Selection = {1, 1, 3, 2};
  form->acDeleteExecute();
  ASSERT_EQ(Flow(1)->GetConversionCount(), 2);
  EXPECT_EQ(grid.RowCount, 1 + 3);
  EXPECT_EQ(form->GetCellText(grid, TFlowEditorForm::kQuantityColumn, 1, false), "Acidification");

  // A further quantity named in the entry row joins with factor 0; a second
  // time it is refused.
  std::string value = "Energy content";
  bool can_change = true;
  grid.OnChangeCell(TFlowEditorForm::kQuantityColumn, 3, value, can_change);
  EXPECT_TRUE(can_change);
  ASSERT_EQ(Flow(1)->GetConversionCount(), 3);
  EXPECT_EQ(grid.RowCount, 1 + 4);
  messages_.texts.clear();
  value = "Energy content";
  grid.OnChangeCell(TFlowEditorForm::kQuantityColumn, 4, value, can_change);
  EXPECT_FALSE(can_change);
  ASSERT_EQ(messages_.texts.size(), 1u);
  EXPECT_EQ(messages_.texts[0], "Double entry is not allowed!");
}

TEST_F(FieldBindingTest, ChoosingTheOwnerShowsItsImageInTheEdit) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(1);
  EXPECT_EQ(form->edOwner->ImageIndexL(), -1);
  TPickingWindows windows;
  windows.pick = anna_;
  form->edOwner->OnImageClickR(*form->edOwner);
  EXPECT_EQ(form->edOwner->Text, "Anna");
  EXPECT_EQ(form->edOwner->ImageIndexL(), GetObjectImageIndex(anna_));
  EXPECT_EQ(form->edOwner->ImagesL(), &SmallImages());
}

TEST_F(FieldBindingTest, CopyAllOfTheFlowEditorPastesIntoAnotherFlow) {
  LogInAs(TKuvoUserRights::gurAdmin);
  Flow(1)->SetStringProperty(7, "0,2");
  auto steel = Open(1);
  const std::string text = steel->CopyAll();
  // The checked items' captions, quoted where needed.
  const std::vector<std::string>& names = TFlowEditorForm::CategoryNames();
  EXPECT_NE(text.find("\r\nStatistical classification\t" + QuoteField(names[0]) + "," + QuoteField(names[2]) + "\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Global warming\t2\tkg"), std::string::npos) << text;

  auto electricity = Open(3);
  ASSERT_TRUE(electricity->PasteAll(text));
  TFlow* flow = Flow(3);
  EXPECT_EQ(flow->GetName(), "Steel");
  EXPECT_EQ(flow->GetStringProperty(7), "0,2");
  EXPECT_EQ(flow->GetStringProperty(TFlowBase::kCommentText), Flow(1)->GetStringProperty(TFlowBase::kCommentText));
  std::vector<std::string> conversions;
  for (int32_t i = 0; i < flow->GetConversionCount(); ++i)
    conversions.push_back(flow->GetConversion(i)->GetQuantity()->GetName() + " " +
                          FloatToText(flow->GetConversion(i)->GetFactor()));
  EXPECT_EQ(conversions, (std::vector<std::string>{"Energy content 20", "Global warming 2", "Acidification 0.01",
                                                   "Costs 0.88"}));
  EXPECT_EQ(electricity->lbCategories->ItemChecked, (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(FieldBindingTest, CellsArePaintedWithTheirStateColoursAndTexts) {
  LogInAs(TKuvoUserRights::gurAdmin);
  auto form = Open(2);
  TGridControl* grid = form->ggConversions;
  test::TRecordingCanvas canvas;
  canvas.RecordFillColors = true;
  // A data cell that cannot be edited (the quantity) is tinted.
  canvas.Brush.Color = clWhite;
  form->ggDrawCell(*grid, 1, 1, TRect{0, 0, 100, 18}, false, false, canvas);
  EXPECT_EQ(canvas.Brush.Color,
            BlendColors(clWhite, TKuvoSettings::Instance().KuvoDisabledCellBackground, 1, 1));
  EXPECT_EQ(canvas.Calls.back().substr(canvas.Calls.back().size() - 14), "Global warming");
  // ... unless it is drawn selected in the focused grid.
  canvas.Brush.Color = clWhite;
  form->ggDrawCell(*grid, 1, 1, TRect{0, 0, 100, 18}, true, true, canvas);
  EXPECT_EQ(canvas.Brush.Color, clWhite);
  // The entry row prompts grey and italic.
  canvas.Brush.Color = clWhite;
  form->ggDrawCell(*grid, 1, 2, TRect{0, 18, 100, 36}, false, false, canvas);
  EXPECT_EQ(canvas.Font.Color, clGrayText);
  EXPECT_TRUE(canvas.Font.HasStyle(fsItalic));
  EXPECT_EQ(canvas.Calls.back().substr(canvas.Calls.back().size() - 8), "Quantity");
  // An editable data cell keeps the brush and the font the grid set.
  canvas.Brush.Color = clWhite;
  canvas.Font.Color = clWindowText;
  canvas.Font.Style = 0;
  form->ggDrawCell(*grid, 2, 1, TRect{0, 0, 100, 18}, false, false, canvas);
  EXPECT_EQ(canvas.Brush.Color, clWhite);
  EXPECT_EQ(canvas.Font.Color, clWindowText);
  EXPECT_FALSE(canvas.Font.HasStyle(fsItalic));
}

}  // namespace
}  // namespace field_binding_test
}  // namespace kuvo
