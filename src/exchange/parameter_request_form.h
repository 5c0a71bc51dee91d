// The "New Tresol parameter request" form without its window: the plan's
// name, the description, the grid of the plan's free parameters (the
// request grid of free_parameter_export.h answers its cells and takes its
// changes), "Send request" (enabled while a parameter is selected) and
// "Cancel". A window toolkit shows the controls (TFormWindow) and closes the
// window once the form has its modal result.
//
// Ownership: the form borrows the request grid, which must outlive it.
//
// Threads: the main thread.
#pragma once

#include <string>

#include "exchange/free_parameter_export.h"
#include "exchange/zrm_export_form.h"
#include "ui/common/kuvo_form.h"

namespace kuvo {

inline constexpr const char* kParameterRequestCaption = "New Tresol parameter request";

class TfrmExportParameterRequest : public TKuvoForm {
 public:
  TfrmExportParameterRequest();

  void setNativeGUI() override;
  // Shows the request: the plan's name, the grid's rows, the send button's state.
  void Init(TParameterRequestGrid& grid);
  TParameterRequestGrid* Grid() const { return grid_; }

  std::string GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing) override;
  int32_t GetGridDataRowCount(TGridControl& grid, bool data_rows_only) override;
  // A click on a cell: a selection cell (column 0) toggles.
  void ggCellClick(int32_t col, int32_t row);

  void bnSendRequestClick();
  void bnCancelClick() { ModalResult = mrCancel; }
  // The description as the user wrote it.
  const std::string& Description() const { return memDescription->Text; }
  TModalResult ModalResult = mrNone;

  TFormControl* lblPlan;
  TFormControl* edPlan;
  TFormControl* lblComment;
  TFormControl* memDescription;
  TFormControl* lblFreeParameters;
  TGridControl* gg;
  TFormControl* bnSendRequest;
  TFormControl* bnCancel;

 private:
  void UpdateSendButton();

  TParameterRequestGrid* grid_ = nullptr;
};

}  // namespace kuvo
