// The ILCD review editing frame on Qt Widgets: one bordered panel per review
// of the frame's record (type, the scope and quality grids with their
// drop-down editors, the two texts, the reviewers with their menu, the review
// report with "new" and "search" buttons) and the "Add review" button below
// them. Every input goes to the toolkit-free frame (TILCDReviewFrame), which
// writes the record and the object; the widgets then show the frame's panels
// again. Adding, deleting and pasting reviews rebuild the panels.
//
// The widget borrows the frame, which must outlive it.
//
// Threads: the Qt main thread.
#pragma once

#include <QComboBox>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <memory>
#include <vector>

#include "exchange/ilcd_review_frame.h"

namespace kuvo {

class TILCDReviewFrameWidget : public QFrame {
 public:
  explicit TILCDReviewFrameWidget(TILCDReviewFrame& frame, QWidget* parent = nullptr);

  struct TPanelWidgets {
    QFrame* panel = nullptr;
    QComboBox* type = nullptr;
    QPushButton* delete_review = nullptr;
    QTableWidget* scopes = nullptr;
    QTableWidget* quality = nullptr;
    QPlainTextEdit* details = nullptr;
    QListWidget* reviewers = nullptr;
    QPlainTextEdit* other_details = nullptr;
    QLineEdit* report = nullptr;
    QToolButton* new_report = nullptr;
    QToolButton* search_report = nullptr;
  };
  const std::vector<TPanelWidgets>& Panels() const { return panels_; }
  QPushButton* AddReviewButton() const { return add_review_; }

  // The panels built again from the frame's record (BuildReviewControls).
  void Rebuild();
  // The widgets show what the frame's panels hold now.
  void RefreshPanels();
  // The drop-down editor of a value cell, shown below it: the methods with
  // check marks (scope grid) or the ratings (quality grid). Nil when the
  // cell has none (read-only, another column, the heading).
  QListWidget* OpenCellEditor(TILCDReviewFrame::TGridKind grid, int32_t review, int32_t row);
  // The reviewer list's menu of a review: "Add", "Delete", "Move up",
  // "Move down", "Details".
  std::unique_ptr<QMenu> CreateReviewerMenu(int32_t review);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildPanel(int32_t review);
  void LayOut();
  void FillGrid(QTableWidget& grid, TILCDReviewFrame::TGridKind kind, int32_t review);
  void ReviewerCommand(int32_t review, int32_t command);

  TILCDReviewFrame& frame_;
  std::vector<TPanelWidgets> panels_;
  QFrame* button_panel_;
  QPushButton* add_review_;
  QListWidget* editor_ = nullptr;
};

}  // namespace kuvo
