#include "ui/qt/kuvo_edit_widget.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

#include "ui/qt/painter_canvas.h"

namespace kuvo {

TKuvoEditWidget::TKuvoEditWidget(TKuvoEdit& edit, QWidget* parent) : QLineEdit(parent), edit_(edit) {
  setObjectName(ToQString(edit.Name));
  setProperty("kuvoControl", QVariant::fromValue<void*>(static_cast<TFormControl*>(&edit)));
  setMouseTracking(true);
  edit_.OnLayoutChanged = [this](TKuvoEdit&) { SyncLayout(); };
  setGeometry(edit.Left(), edit.Top(), edit.Width(), edit.Height());
  SyncLayout();
}

TKuvoEditWidget::~TKuvoEditWidget() { edit_.OnLayoutChanged = nullptr; }

void TKuvoEditWidget::SyncLayout() {
  const TRect text = edit_.TextRect();
  setTextMargins(text.Left, 0, std::max(width() - text.Right, 0), 0);
  UpdateCursor();
  update();
}

void TKuvoEditWidget::UpdateCursor() {
  switch (edit_.Cursor()) {
    case TEditCursor::Hand:
      setCursor(Qt::PointingHandCursor);
      break;
    case TEditCursor::Arrow:
      setCursor(Qt::ArrowCursor);
      break;
    case TEditCursor::Text:
      setCursor(Qt::IBeamCursor);
      break;
  }
}

void TKuvoEditWidget::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  TPainterCanvas canvas(*this);
  edit_.Paint(canvas);
}

void TKuvoEditWidget::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // The edit's own bounds follow the widget's (a layout may size it).
  if (edit_.Width() != width() || edit_.Height() != height())
    edit_.SetBounds(edit_.Left(), edit_.Top(), width(), height());
  else
    SyncLayout();
}

void TKuvoEditWidget::mouseMoveEvent(QMouseEvent* event) {
  edit_.MouseAt(event->position().toPoint().x(), event->position().toPoint().y());
  UpdateCursor();
  QLineEdit::mouseMoveEvent(event);
}

void TKuvoEditWidget::mousePressEvent(QMouseEvent* event) {
  edit_.MouseAt(event->position().toPoint().x(), event->position().toPoint().y());
  pressed_ = event->button() == Qt::LeftButton;
  QLineEdit::mousePressEvent(event);
}

void TKuvoEditWidget::mouseReleaseEvent(QMouseEvent* event) {
  QLineEdit::mouseReleaseEvent(event);
  const QPoint at = event->position().toPoint();
  if (pressed_ && event->button() == Qt::LeftButton && rect().contains(at)) {
    edit_.MouseAt(at.x(), at.y());
    edit_.Click();
  }
  pressed_ = false;
}

void TKuvoEditWidget::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    TShiftState shift;
    shift.Ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    shift.Shift = (event->modifiers() & Qt::ShiftModifier) != 0;
    if (!edit_.KeyPress(U'\r', shift)) {
      event->accept();
      return;
    }
  }
  QLineEdit::keyPressEvent(event);
}

}  // namespace kuvo
