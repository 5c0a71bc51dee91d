#include "ui/common/flow_form_fixture.h"

#include "foundation/errors.h"
#include "foundation/number_text.h"
#include "model/core/application_controller.h"
#include "model/core/register_core_classes.h"
#include "model/flows/register_flow_classes.h"
#include "model/params/register_params_classes.h"
#include "model/processes/register_process_classes.h"

namespace kuvo::test {
namespace {

constexpr int32_t kFirstGridText = 3;
constexpr int32_t kGridTextCount = 7;

}  // namespace

TFlowForm::TFlowForm() {
  TFormControl& root = Root();
  plSide = root.Add(TControlKind::Panel, "plSide");
  plSide->Align = TAlign::alLeft;
  plSide->SetBounds(0, 0, 120, 200);
  plBottom = root.Add(TControlKind::Panel, "plBottom");
  plBottom->Align = TAlign::alBottom;
  plBottom->SetBounds(0, 200, 635, 60);
  plBottomContent = plBottom->Add(TControlKind::Memo, "mNotes");
  plBottomContent->Align = TAlign::alClient;
  lblName = root.Add(TControlKind::Label, "lblName");
  lblName->Caption = "&Name:";
  edName = root.Add(TControlKind::Edit, "edName");
  lblName->FocusControl = edName;
  lblComment = root.Add(TControlKind::Label, "lblComment");
  lblComment->Caption = "Comment:";
  mComment = root.Add(TControlKind::Memo, "mComment");
  lblCas = root.Add(TControlKind::Label, "lblCas");
  lblCas->Caption = "CAS";
  edCas = root.Add(TControlKind::Edit, "edCas");
  lblFormula = root.Add(TControlKind::Label, "lblFormula");
  lblFormula->Caption = "Formula";
  edFormula = root.Add(TControlKind::Edit, "edFormula");
  lblType = root.Add(TControlKind::Label, "lblType");
  lblType->Caption = "Flow type";
  edType = root.Add(TControlKind::Edit, "edType");
  lblTexts = root.Add(TControlKind::Label, "lblTexts");
  lblTexts->Caption = "Further texts";
  ggTexts = root.Add<TGridControl>("ggTexts");
  ggTexts->SetColCount(3);
  ggTexts->Tag = 1;
  ggTexts->OnChangeCell = [this](int32_t col, int32_t row, std::string& value, bool& can_change) {
    const int32_t index = kFirstGridText + row - ggTexts->FixedRows;
    if (Object() == nullptr || col != 2 || index < kFirstGridText || index >= kFirstGridText + kGridTextCount) {
      can_change = false;
      return;
    }
    if (value == "#fail#") throw Exception("The grid refused the value");
    Object()->SetStringProperty(index, value);
    SetModified(true);
  };
}

void TFlowForm::FormCreate() {
  TKuvoForm::FormCreate();
  auto grid = std::make_unique<TGridDescription>(
      ggTexts, std::vector<uint8_t>{static_cast<uint8_t>(TCopyPasteFieldType::cpftString),
                                    static_cast<uint8_t>(TCopyPasteFieldType::cpftString)});
  grid->ColumnCaptions = {"Text", "Value"};
  grid->PasteRange = {0, 1, 1, -1};
  grid->RequiredColumns = {1};
  AddGridDescription(std::move(grid));
}

void TFlowForm::DescribeCopyPasteFields(TCopyPasteDescription& description) {
  using T = TCopyPasteFieldType;
  using S = TCopyPasteSeparatorType;
  description.SetNameLabel(lblName);
  description.AddKeyControl(edName);
  description.AddField(lblComment, T::cpftConst, S::cpstCRLF);
  description.AddField(mComment, T::cpftMultiline, S::cpstCRLF, TFlowBase::kCommentText, kValueKindText);
  description.AddField(lblCas, T::cpftConst, S::cpstTab);
  description.AddField(edCas, T::cpftString, S::cpstCRLF, 0, kValueKindText);
  description.AddField(lblFormula, T::cpftConst, S::cpstTab);
  description.AddField(edFormula, T::cpftString, S::cpstCRLF, 1, kValueKindText);
  description.AddField(lblType, T::cpftConst, S::cpstTab);
  description.AddField(edType, T::cpftInteger, S::cpstCRLF, 0, kValueKindInteger);
  description.AddField(lblTexts, T::cpftConst, S::cpstCRLF);
  description.AddField(ggTexts, T::cpftTable, S::cpstCRLF);
  description.AddSizedPanel(plSide);
  description.AddSizedPanel(plBottom);
}

int32_t TFlowForm::GetGridDataRowCount(TGridControl& grid, bool data_rows_only) {
  return &grid == ggTexts ? kGridTextCount : TKuvoForm::GetGridDataRowCount(grid, data_rows_only);
}

std::string TFlowForm::GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing) {
  if (&grid != ggTexts || row < grid.FixedRows) return TKuvoForm::GetCellText(grid, col, row, for_editing);
  const int32_t index = kFirstGridText + row - grid.FixedRows;
  if (col == 1) return "Text " + IntToText(index);
  if (col == 2 && Object() != nullptr) return Object()->GetStringProperty(index);
  return {};
}

void TFlowForm::Type(TFormControl* control, const std::string& text) {
  control->Text = text;
  if (control->OnExit) control->OnExit(*control);
}

void FlowFormTest::SetUp() {
  RegisterCoreClasses();
  RegisterParamsClasses();
  RegisterFlowClasses();
  RegisterProcessClasses();
  reader_.Load(cache_, "model/flows/flow_model.zrm");
  anna_ = dynamic_cast<TUser*>(cache_.GetObjectById(1, Ord(TObjectType::User)));
  ASSERT_NE(anna_, nullptr);
}

void FlowFormTest::TearDown() {
  TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
  login.SetGuid(TGUID{});
  login.SetUserRights(TKuvoUserRights::gurGuest);
}

TFlow* FlowFormTest::Flow(int32_t id) {
  return dynamic_cast<TFlow*>(cache_.GetObjectById(id, Ord(TObjectType::Flow)));
}

void FlowFormTest::LogInAs(TKuvoUserRights rights) {
  anna_->SetUserRights(rights);
  TKuvoAuthentication& login = TKuvoController::Instance().GetAuthentication();
  login.SetGuid(anna_->GetGuid());
  login.SetUserRights(rights);
}


}  // namespace kuvo::test
