// The window of an editor form: a Qt widget tree built from the toolkit-free
// form's control tree (labels, edits, memos, check and combo boxes, radio
// buttons and groups, lists, check lists, list views, grids, scroll boxes,
// panels, details panels) at the controls' bounds, a tool bar with the
// form's actions, and the clipboard. Input goes to the controls and their
// handlers; Refresh shows what the form and its controls hold now.
//
// The window borrows the form; the form must outlive it. Closing the window
// asks the form (FormCloseQuery) and, when it may close, closes the form
// (FormClose). The window's bounds are the form's placement.
//
// Threads: the Qt main thread.
#pragma once

#include <QAction>
#include <QWidget>

#include <map>

#include "ui/common/kuvo_form.h"

class QMenu;
class QEventLoop;
class QTimer;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace kuvo {

class TFormWindow : public QWidget {
 public:
  // A dialog-like form (no object to save or paste) goes without the tool bar.
  enum class TToolBar : uint8_t { tbShown, tbNone };
  explicit TFormWindow(TKuvoForm& form, QWidget* parent = nullptr, TToolBar tool_bar = TToolBar::tbShown);

  TKuvoForm& Form() { return form_; }
  // Title, texts, states and actions from the form and its controls.
  void Refresh();
  // The actions' texts and states alone.
  void RefreshActions();
  // The widget of a control; nullptr when it has none.
  QWidget* WidgetOf(const TFormControl* control) const;
  QAction* ActionOf(TKuvoAction action) const;
  // The focused control's text, selection (edits) or current cell and
  // selection (grids) into the form's control, before an edit action.
  void SyncActiveControl();
  // The control's popup menu as a new QMenu (the caller owns it), its
  // entries set for the control first; nullptr for a control without one.
  QMenu* PopupMenuOf(TFormControl* control);
  // Shows the window application-modal and returns when it has closed.
  void ExecModal();

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Escape closes a modal window; Ctrl+Shift+Alt+T puts the control
  // description of the form on the clipboard; the form's own keys
  // (FormKeyDown) work from every control, and an exception they raise is
  // reported as an error message.
  void keyPressEvent(QKeyEvent* event) override;
  // Entering an edit and Escape in it reach the form (edEnter, edKeyPress);
  // the mouse wheel over a scroll box reaches sbMouseWheel.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Build(TFormControl& control, QWidget* parent);
  void RefreshControl(const TFormControl& control, QWidget& widget);
  void RefreshGrid(TGridControl& grid, QWidget& widget);
  // The rows of an outlook list, groups with their rows below them.
  void AddOutlookItems(QTreeWidget& tree, QTreeWidgetItem* parent, std::vector<TOutlookItem>& items,
                       bool with_folder);
  // The form's keys; true when the form used the key.
  bool HandleFormKey(QKeyEvent& event);
  void AddAction(TKuvoAction action, const std::function<void()>& run);
  void StoreBounds();
  int ToolBarHeight() const;

  TKuvoForm& form_;
  QToolBar* tool_bar_;
  QWidget* client_;
  std::map<const TFormControl*, QWidget*> widgets_;
  std::map<TKuvoAction, QAction*> actions_;
  bool refreshing_ = false;
  QEventLoop* modal_loop_ = nullptr;
  QTimer* memory_timer_ = nullptr;
};

}  // namespace kuvo
