#include "ui/qt/plan_view_widget.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/plan_element_control.h"
#include "ui/plan/process_box.h"
#include "ui/qt/painter_canvas.h"

namespace kuvo {

namespace {

// Ctrl+wheel zooms in steps of this many percent, never below one step.
constexpr int32_t kZoomStep = 10;
// The overlay of a running gesture: the band's fill (blended at kOverlayAlpha of
// 255) and the connection line's width.
constexpr TColor kBandColor = 0xAB5303;
constexpr int kConnectLineWidth = 4;

TShiftState ShiftStateOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
  TShiftState shift;
  shift.Shift = modifiers.testFlag(Qt::ShiftModifier);
  shift.Alt = modifiers.testFlag(Qt::AltModifier);
  shift.Ctrl = modifiers.testFlag(Qt::ControlModifier);
  shift.Left = buttons.testFlag(Qt::LeftButton);
  shift.Right = buttons.testFlag(Qt::RightButton);
  return shift;
}

TMouseButton MouseButtonOf(Qt::MouseButton button) {
  if (button == Qt::RightButton) return TMouseButton::Right;
  if (button == Qt::MiddleButton) return TMouseButton::Middle;
  return TMouseButton::Left;
}

void FillHandle(TCanvas& canvas, const TPlanWidget& handle, TColor color) {
  if (!handle.Visible) return;
  canvas.Brush.Color = color;
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.FillRect({handle.Left, handle.Top, handle.Left + handle.Width, handle.Top + handle.Height});
}

}  // namespace

TPlanViewWidget::TPlanViewWidget(TPlan& plan, QWidget* parent) : QWidget(parent), FPlan(plan), FGestures(plan) {
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);
  setMouseTracking(false);
  FGestures.OnOverlayChanged = [this] { update(); };
  FGestures.OnFocusPlan = [this] { setFocus(Qt::MouseFocusReason); };
  FGestures.OnBeep = [] { QApplication::beep(); };
  FPlan.OnInvalidate = [this] { update(); };
  FollowPlanSize();
}

TPlanViewWidget::~TPlanViewWidget() { FPlan.OnInvalidate = nullptr; }

void TPlanViewWidget::FollowPlanSize() { resize(std::max(1, FPlan.Width), std::max(1, FPlan.Height)); }

// ---------------------------------------------------------------- painting

void TPlanViewWidget::paintEvent(QPaintEvent* /*event*/) {
  TPainterCanvas canvas(*this);
  TCanvas* previous = &FPlan.Canvas();
  FPlan.SetCanvas(&canvas);
  FPlan.PaintPlan(canvas, {0, 0, width(), height()}, true, true);
  // The selection's handles lie above everything.
  for (TPlanSelection entry : FPlan.GetSelectionList()) {
    if (entry->Control == nullptr) continue;
    if (auto* box = dynamic_cast<TProzessInstanz*>(entry->Control)) {
      if (box->InputHandle() != nullptr) FillHandle(canvas, *box->InputHandle(), box->InputHandle()->Color);
      if (box->OutputHandle() != nullptr) FillHandle(canvas, *box->OutputHandle(), box->OutputHandle()->Color);
    }
    for (int n = 1; n <= 8; ++n)
      if (const TAnfasser* handle = entry->Control->GetHandle(n)) FillHandle(canvas, *handle, handle->Color());
  }
  for (const auto& arrow : FPlan.Arrows)
    for (int i = 0; arrow->Selected() && i < arrow->PointCount(); ++i)
      if (const TAnfasser* handle = arrow->GetHandle(i)) FillHandle(canvas, *handle, handle->Color());
  FPlan.SetCanvas(previous == &canvas ? nullptr : previous);
  // The running gesture's band or line, blended over the plan.
  QPainter& painter = canvas.Painter();
  if (FGestures.RubberBandActive()) {
    const QRect band = QRect(QPoint(FGestures.BandOrigin().X, FGestures.BandOrigin().Y),
                             QPoint(FGestures.BandEnd().X, FGestures.BandEnd().Y))
                           .normalized();
    QColor fill = ToQColor(kBandColor);
    fill.setAlpha(kOverlayAlpha);
    painter.fillRect(band, fill);
    painter.setPen(QPen(Qt::black, 2, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band);
  }
  if (FGestures.Connecting()) {
    QColor line(Qt::black);
    line.setAlpha(kOverlayAlpha);
    painter.setPen(QPen(line, kConnectLineWidth));
    painter.drawLine(FGestures.ConnectOrigin().X, FGestures.ConnectOrigin().Y, FGestures.ConnectEnd().X,
                     FGestures.ConnectEnd().Y);
  }
}

// ---------------------------------------------------------------- input

void TPlanViewWidget::mousePressEvent(QMouseEvent* event) {
  FButtons = event->buttons() | event->button();
  const QPoint p = event->position().toPoint();
  FGestures.MouseDown(MouseButtonOf(event->button()), ShiftStateOf(event->modifiers(), FButtons), p.x(), p.y());
  update();
}

void TPlanViewWidget::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  FGestures.MouseMove(ShiftStateOf(event->modifiers(), event->buttons() | FButtons), p.x(), p.y());
  update();
}

void TPlanViewWidget::mouseReleaseEvent(QMouseEvent* event) {
  FButtons = event->buttons();
  const QPoint p = event->position().toPoint();
  FGestures.MouseUp(MouseButtonOf(event->button()), ShiftStateOf(event->modifiers(), FButtons), p.x(), p.y());
  FollowPlanSize();
  update();
}

void TPlanViewWidget::mouseDoubleClickEvent(QMouseEvent* event) {
  // The platform's double-click comes with the mouse-down of the second
  // press, which the double-click may make ignored.
  FButtons = event->buttons() | event->button();
  const QPoint p = event->position().toPoint();
  const TShiftState shift = ShiftStateOf(event->modifiers(), FButtons);
  if (event->button() == Qt::LeftButton) FGestures.DblClick(shift, p.x(), p.y());
  FGestures.MouseDown(MouseButtonOf(event->button()), shift, p.x(), p.y());
  update();
}

void TPlanViewWidget::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && !event->isAutoRepeat()) {
    FGestures.KeyUp(VK_DELETE);
    update();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void TPlanViewWidget::wheelEvent(QWheelEvent* event) {
  if (!event->modifiers().testFlag(Qt::ControlModifier)) {
    event->ignore();  // the scroll area scrolls
    return;
  }
  const int steps = event->angleDelta().y() / 120;
  if (steps == 0) return;
  FPlan.SetViewScale(std::max(kZoomStep, FPlan.ViewScale() + steps * kZoomStep));
  FollowPlanSize();
  update();
  event->accept();
}

void TPlanViewWidget::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void TPlanViewWidget::dragMoveEvent(QDragMoveEvent* event) {
  const QPoint p = event->position().toPoint();
  if (FGestures.DragOver(p.x(), p.y()))
    event->acceptProposedAction();
  else
    event->ignore();
}

void TPlanViewWidget::dropEvent(QDropEvent* event) {
  const QPoint p = event->position().toPoint();
  FGestures.DragDrop(p.x(), p.y());
  event->acceptProposedAction();
}

}  // namespace kuvo
