#include "ui/qt/details_panel_widget.h"

#include <QMouseEvent>
#include <QPaintEvent>

#include "ui/qt/painter_canvas.h"

namespace kuvo {

TDetailsPanelWidget::TDetailsPanelWidget(TDetailsPanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
  setObjectName(ToQString(panel.Name));
  setProperty("kuvoControl", QVariant::fromValue<void*>(static_cast<TFormControl*>(&panel)));
  setMouseTracking(true);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  panel_.OnRepaint = [this](TDetailsPanel&) {
    SyncGeometry();
    update();
  };
  if (panel_.CaptionHeight() <= 0) {
    TPainterCanvas measure(1, 1);
    panel_.Placed(measure);
  }
  SyncGeometry();
}

void TDetailsPanelWidget::SyncGeometry() {
  // The outermost panel widget places itself and every widget below it, so
  // that a fold moves the controls under the folded panel too.
  QWidget* top = this;
  while (auto* outer = dynamic_cast<TDetailsPanelWidget*>(top->parentWidget())) top = outer;
  auto place = [](QWidget& widget, const TFormControl& control) {
    widget.setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
  };
  auto* top_panel = static_cast<TDetailsPanelWidget*>(top);
  place(*top_panel, top_panel->panel_);
  for (QWidget* child : top_panel->findChildren<QWidget*>()) {
    const QVariant tag = child->property("kuvoControl");
    if (!tag.isValid()) continue;
    place(*child, *static_cast<const TFormControl*>(tag.value<void*>()));
  }
}

void TDetailsPanelWidget::paintEvent(QPaintEvent*) {
  TPainterCanvas canvas(*this);
  canvas.Brush.Color = panel_.Color();
  canvas.FillRect({0, 0, width(), height()});
  panel_.Paint(canvas);
}

void TDetailsPanelWidget::mouseMoveEvent(QMouseEvent* event) {
  panel_.MouseMove(event->position().toPoint().x(), event->position().toPoint().y());
  event->accept();
}

void TDetailsPanelWidget::leaveEvent(QEvent* event) {
  panel_.MouseLeave();
  QWidget::leaveEvent(event);
}

void TDetailsPanelWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    panel_.MouseMove(event->position().toPoint().x(), event->position().toPoint().y());
    panel_.Click();
  }
  // A nested panel's click is its own, not its parent's.
  event->accept();
}

void TDetailsPanelWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }

void TDetailsPanelWidget::showEvent(QShowEvent* event) {
  SyncGeometry();
  QWidget::showEvent(event);
}

}  // namespace kuvo
