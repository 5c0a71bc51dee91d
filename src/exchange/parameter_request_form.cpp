#include "exchange/parameter_request_form.h"

namespace kuvo {

TfrmExportParameterRequest::TfrmExportParameterRequest() {
  TFormControl& root = Root();
  root.Name = "frmExportParameterRequest";
  SetBounds(TRect::Bounds(0, 0, 775, 455));
  Modal = true;

  lblPlan = root.Add(TControlKind::Label, "lblPlan");
  lblPlan->SetBounds(8, 12, 100, 16);
  edPlan = root.Add(TControlKind::Edit, "edPlan");
  edPlan->ReadOnly = true;
  edPlan->SetBounds(112, 8, 520, 22);
  lblPlan->FocusControl = edPlan;
  lblComment = root.Add(TControlKind::Label, "lblComment");
  lblComment->SetBounds(8, 40, 100, 16);
  memDescription = root.Add(TControlKind::Memo, "memDescription");
  memDescription->SetBounds(112, 38, 520, 90);
  lblComment->FocusControl = memDescription;
  lblFreeParameters = root.Add(TControlKind::Label, "lblFreeParameters");
  lblFreeParameters->SetBounds(8, 138, 200, 16);

  gg = root.Add<TGridControl>("gg");
  gg->SetColCount(TParameterRequestGrid::ColumnCount);
  gg->ColWidths = {15, 215, 60, 60, 60, 60, 276};
  gg->FixedRows = 1;
  gg->FixedCols = 0;
  gg->RowCount = 1;
  gg->SetBounds(8, 158, 759, 250);
  gg->OnChangeCell = [this](int32_t col, int32_t row, std::string& value, bool& can_change) {
    can_change = grid_ != nullptr && grid_->GetCellType(col, row) == TParameterRequestGrid::ctpText &&
                 grid_->ChangeCell(col, row, value);
    UpdateSendButton();
  };

  bnSendRequest = root.Add(TControlKind::Button, "bnSendRequest");
  bnSendRequest->SetBounds(604, 420, 80, 25);
  bnSendRequest->OnChange = [this](TFormControl&) { bnSendRequestClick(); };
  bnCancel = root.Add(TControlKind::Button, "bnCancel");
  bnCancel->SetBounds(688, 420, 80, 25);
  bnCancel->OnChange = [this](TFormControl&) { bnCancelClick(); };
}

void TfrmExportParameterRequest::setNativeGUI() {
  TKuvoForm::setNativeGUI();
  Caption = kParameterRequestCaption;
  lblPlan->Caption = "Plan";
  lblComment->Caption = "Description";
  lblFreeParameters->Caption = "Free parameters";
  bnSendRequest->Caption = "Send request";
  bnCancel->Caption = "Cancel";
}

void TfrmExportParameterRequest::Init(TParameterRequestGrid& grid) {
  grid_ = &grid;
  edPlan->Text = grid.PlanName();
  gg->RowCount = grid.RowCount();
  UpdateSendButton();
}

std::string TfrmExportParameterRequest::GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing) {
  if (&grid != gg || grid_ == nullptr) return TKuvoForm::GetCellText(grid, col, row, for_editing);
  return grid_->GetCellText(col, row);
}

int32_t TfrmExportParameterRequest::GetGridDataRowCount(TGridControl& grid, bool data_rows_only) {
  if (&grid != gg || grid_ == nullptr) return TKuvoForm::GetGridDataRowCount(grid, data_rows_only);
  return grid_->DataRowCount();
}

void TfrmExportParameterRequest::ggCellClick(int32_t col, int32_t row) {
  if (grid_ == nullptr || grid_->GetCellType(col, row) != TParameterRequestGrid::ctpLogical) return;
  grid_->ChangeCell(col, row, {});
  UpdateSendButton();
}

void TfrmExportParameterRequest::bnSendRequestClick() {
  if (bnSendRequest->Enabled) ModalResult = mrOk;
}

void TfrmExportParameterRequest::UpdateSendButton() {
  bnSendRequest->Enabled = grid_ != nullptr && grid_->SendEnabled();
}

}  // namespace kuvo
