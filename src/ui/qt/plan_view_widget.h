// TPlanViewWidget: the Qt widget that hosts a plan control (ui/plan). It
// forwards mouse, keyboard, wheel and drag events in the control's view
// pixels to the control's input router (TPlanGestures) and paints the plan
// through the canvas on a QPainter (TPainterCanvas): the plan as the control
// draws it (TPlan::PaintPlan), the grab and connection handles of the
// selection, and the rubber band or connection line of a running gesture
// (drawn from the router's state in the paint event, since a Qt widget
// draws nowhere else).
//
// The widget is as large as the plan control; put it into a QScrollArea to
// scroll (the wheel without Ctrl scrolls that area; with Ctrl it zooms in
// steps of 10 %, never below 10 %).
//
// Ownership: the widget borrows the plan control, which must outlive it, and
// owns the router. Threads: the Qt main thread.
#pragma once

#include <QWidget>

#include "ui/plan/plan_gestures.h"

namespace kuvo {

class TPlan;

class TPlanViewWidget : public QWidget {
 public:
  explicit TPlanViewWidget(TPlan& plan, QWidget* parent = nullptr);
  ~TPlanViewWidget() override;
  TPlanViewWidget(const TPlanViewWidget&) = delete;
  TPlanViewWidget& operator=(const TPlanViewWidget&) = delete;

  TPlan& Plan() const { return FPlan; }
  TPlanGestures& Gestures() { return FGestures; }
  // Takes the plan control's size (after a load, a zoom or a grown plan).
  void FollowPlanSize();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  TPlan& FPlan;
  TPlanGestures FGestures;
  Qt::MouseButtons FButtons;
};

}  // namespace kuvo
