// The grid of the forms as a Qt widget: a scroll area whose viewport paints
// the toolkit-free TKuvoGrid (ui/common/kuvo_grid.h) through the QPainter
// canvas, with a QLineEdit as the in-place editor, a QSlider as the slider
// and a QToolButton as the assistant button, all children of the viewport.
//
// The widget only translates: keys, characters and mouse events go to the
// grid (or to its editor and slider) in viewport pixels, focus changes are
// reported to it, and Sync shows what the grid holds afterwards (scroll
// bars, the children's bounds, texts, positions and visibility, the focus).
// The scroll bars move the grid's top row and left column, so only the
// visible cells are ever asked for, whatever the row count.
//
// The widget borrows the grid; the grid must outlive it. It sets the grid's
// OnRepaint, OnCopyText (the clipboard), OnBeep and OnFocusNextControl.
//
// Threads: the Qt main thread.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>

#include <set>

#include "ui/common/kuvo_grid.h"

class QLineEdit;
class QSlider;
class QToolButton;

namespace kuvo {

class TKuvoGridWidget : public QAbstractScrollArea {
 public:
  explicit TKuvoGridWidget(TKuvoGrid& grid, QWidget* parent = nullptr);
  ~TKuvoGridWidget() override;

  TKuvoGrid& Grid() { return grid_; }
  QLineEdit* EditorWidget() const { return editor_; }
  QSlider* SliderWidget() const { return slider_; }
  QToolButton* AssistantButtonWidget() const { return button_; }
  // Shows what the grid holds now; call after changing the grid from code.
  void Sync();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Where the focus went, as the grid names it.
  TGridFocus FocusTarget(const QWidget* widget) const;
  bool EditorEvent(QEvent* event);
  bool SliderEvent(QEvent* event);
  // Whether a focus change is the user's: not one Sync made, not a switch
  // to another window or a popup.
  bool IsUsersFocusChange(const QFocusEvent& event) const;
  // The editor or slider lost the focus.
  void ChildFocusOut(TGridFocus child, std::set<int>& keys, const QFocusEvent& event);
  // Sync once the current event is done.
  void SyncLater();
  void PullEditorState();
  // Whether the focus is in the grid or its children (or nowhere).
  bool FocusInside() const;
  // Gives the focus to the child the grid names (only called while the
  // focus is inside the grid: a control elsewhere that the user went to
  // keeps it).
  void ApplyFocus();
  void SyncAssistantControl();
  void SyncScrollBars();

  TKuvoGrid& grid_;
  QLineEdit* editor_;
  QSlider* slider_;
  QToolButton* button_;
  // The window's widget of the open assistant control, watched for the
  // focus leaving it.
  QPointer<QWidget> assistant_widget_;
  // Set while Sync writes into the children, so their signals and focus
  // events are not taken for the user's.
  bool syncing_ = false;
  // Keys that went down in the editor or slider, so that the release of a
  // key pressed in the grid (which opened the editor) is not taken for theirs.
  std::set<int> editor_keys_;
  std::set<int> slider_keys_;
};

}  // namespace kuvo
