// The details panel as a Qt widget: paints the toolkit-free TDetailsPanel
// through the QPainter canvas, forwards the mouse to it, and follows its
// bounds when it folds. Child widgets placed on it are its content.
//
// The widget borrows the panel; the panel must outlive it.
// Threads: the Qt main thread.
#pragma once

#include <QWidget>

#include "ui/common/details_panel.h"

namespace kuvo {

class TDetailsPanelWidget : public QWidget {
 public:
  TDetailsPanelWidget(TDetailsPanel& panel, QWidget* parent = nullptr);

  TDetailsPanel& Panel() { return panel_; }
  // Moves and sizes this widget and the widgets of nested panels as their
  // panels say.
  void SyncGeometry();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  TDetailsPanel& panel_;
};

}  // namespace kuvo
