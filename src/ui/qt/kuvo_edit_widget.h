// The edit with image buttons as a Qt widget: a QLineEdit whose text margins
// keep the text between the images of the toolkit-free TKuvoEdit
// (ui/common/kuvo_edit.h), which it paints over the edit, with the hand
// cursor over an image that has a handler and the edit's click and Enter
// rules.
//
// The widget borrows the edit; the edit must outlive it. It sets the edit's
// OnLayoutChanged.
//
// Threads: the Qt main thread.
#pragma once

#include <QLineEdit>

#include "ui/common/kuvo_edit.h"

namespace kuvo {

class TKuvoEditWidget : public QLineEdit {
 public:
  explicit TKuvoEditWidget(TKuvoEdit& edit, QWidget* parent = nullptr);
  ~TKuvoEditWidget() override;

  TKuvoEdit& Edit() { return edit_; }
  // Text margins and the cursor from the edit.
  void SyncLayout();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void UpdateCursor();
  TKuvoEdit& edit_;
  bool pressed_ = false;
};

}  // namespace kuvo
