// The selection panel as a Qt frame over the toolkit-free panel
// (ui/plan/selection_panel.h): one page per mode with the controls that show
// the panel's fields, refreshed whenever the panel shows new values. An edit
// committed in a control (Enter or leaving it, a click on a check box) is
// written into the panel's values and applied to the selection; a typed
// category name is committed when its box is left.
//
// The widget borrows the panel, which must outlive it. Threads: the Qt main
// thread.
#pragma once

#include <QFrame>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace kuvo {

class TSelectionSupportFrame;
struct TTypeTreeNode;

class TSelectionPanelWidget : public QFrame {
 public:
  explicit TSelectionPanelWidget(TSelectionSupportFrame& panel, QWidget* parent = nullptr);
  ~TSelectionPanelWidget() override;
  TSelectionPanelWidget(const TSelectionPanelWidget&) = delete;
  TSelectionPanelWidget& operator=(const TSelectionPanelWidget&) = delete;

  // Shows the panel's fields (the panel calls it after every refresh).
  void ShowPanel();

  QLabel* Caption = nullptr;
  QStackedWidget* Pages = nullptr;
  // Modules.
  QLineEdit* Scale = nullptr;
  QCheckBox* Fixed = nullptr;
  std::array<QComboBox*, 4> Categories{};
  // Flows.
  QCheckBox* Broken = nullptr;
  QComboBox* Quantity = nullptr;
  QTableWidget* Sources = nullptr;
  QTableWidget* Sinks = nullptr;
  QLabel* Difference = nullptr;
  // Plan.
  QComboBox* PlanQuantity = nullptr;
  QComboBox* PlanUnit = nullptr;
  QComboBox* PlanCompleteness = nullptr;
  // The LCIA preview: its check box and the tree of what it can show, one
  // entry per node, indented by depth.
  QCheckBox* LciaPreview = nullptr;
  QComboBox* LciaPreviewTree = nullptr;
  QSpinBox* MaxWidth = nullptr;
  QLabel* PlanImage = nullptr;
  // Comments.
  QCheckBox* Framed = nullptr;
  QPlainTextEdit* CommentText = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CommitScale();
  void CommitCategory(int level);

  TSelectionSupportFrame& FPanel;
  bool FShowing = false;
  // The preview tree's nodes in the order of LciaPreviewTree's entries.
  std::vector<const TTypeTreeNode*> FLciaNodes;
};

}  // namespace kuvo
