#include "ui/qt/exchange/parameter_request_window.h"

#include <QPushButton>
#include <QTableWidget>

namespace kuvo {

TParameterRequestWindow::TParameterRequestWindow(TfrmExportParameterRequest& form, QWidget* parent)
    : TFormWindow(form, parent, TToolBar::tbNone), form_(form) {
  setWindowFlag(Qt::Dialog);
  QFont bold = font();
  bold.setBold(true);
  for (TFormControl* control : {form.edPlan, form.lblPlan, form.lblComment, form.lblFreeParameters})
    if (QWidget* widget = WidgetOf(control)) widget->setFont(bold);
  if (QTableWidget* grid = Grid())
    connect(grid, &QTableWidget::cellClicked, this, [this](int row, int column) {
      form_.ggCellClick(column, row);
      Refresh();
    });
  // The buttons run the form's handlers first (TFormWindow's connection).
  for (TFormControl* button : {form.bnSendRequest, form.bnCancel})
    if (auto* push = qobject_cast<QPushButton*>(WidgetOf(button)))
      connect(push, &QPushButton::clicked, this, [this] {
        if (form_.ModalResult != mrNone) close();
      });
}

QTableWidget* TParameterRequestWindow::Grid() const { return qobject_cast<QTableWidget*>(WidgetOf(form_.gg)); }

TModalResult TParameterRequestWindow::ShowModal() {
  ExecModal();
  return form_.ModalResult;
}

TExportParametersToTresol::TRequestForm QtParameterRequestForm() {
  return [](TParameterRequestGrid& grid, std::string& description) {
    TfrmExportParameterRequest form;
    form.Create();
    form.Init(grid);
    TParameterRequestWindow window(form);
    if (window.ShowModal() != mrOk) return false;
    description = form.Description();
    return true;
  };
}

TExportParametersToTresolClass QtExportParametersToTresolClass() {
  return [] {
    auto exporter = std::make_unique<TExportParametersToTresol>();
    exporter->RequestForm = QtParameterRequestForm();
    return exporter;
  };
}

}  // namespace kuvo
