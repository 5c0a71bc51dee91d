// The free-parameter request's window on Qt Widgets: the form's controls as
// TFormWindow builds them (without the editor tool bar; the grid is its
// table), a click on a selection cell toggles it, "Send request" and
// "Cancel" close the window with the form's result.
//
// The window borrows the form, which must outlive it.
//
// Threads: the Qt main thread.
#pragma once

#include "exchange/free_parameter_export.h"
#include "exchange/parameter_request_form.h"
#include "ui/qt/form_window.h"

class QTableWidget;

namespace kuvo {

class TParameterRequestWindow : public TFormWindow {
 public:
  explicit TParameterRequestWindow(TfrmExportParameterRequest& form, QWidget* parent = nullptr);

  QTableWidget* Grid() const;
  // Shows the window modally until it closes; the form's modal result.
  TModalResult ShowModal();

 private:
  TfrmExportParameterRequest& form_;
};

// The request form of the free-parameter export
// (TExportParametersToTresol::RequestForm) as this window.
TExportParametersToTresol::TRequestForm QtParameterRequestForm();
// The free-parameter export with this window as its request form, for
// RegisterExportParametersToTresolClass.
TExportParametersToTresolClass QtExportParametersToTresolClass();

}  // namespace kuvo
