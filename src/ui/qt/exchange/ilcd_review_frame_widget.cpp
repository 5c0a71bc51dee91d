#include "ui/qt/exchange/ilcd_review_frame_widget.h"

#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>

#include "foundation/program_settings.h"
#include "model/core/property_types.h"
#include "ui/common/graphics.h"
#include "ui/qt/memo_edit.h"
#include "ui/qt/painter_canvas.h"
#include "ui/qt/qt_images.h"

namespace kuvo {
namespace {

// The frame's colour (E4EFE4) and the grids' fixed colour (money green).
constexpr TColor kFrameColor = 15003620;
constexpr TColor kFixedColor = 0xC0DCC0;
constexpr int kControlLeft = 133;
constexpr int kLabelLeft = 4;
constexpr int kGap = 6;
constexpr int kRowHeight = 17;
constexpr int kEditHeight = 21;
constexpr int kMemoHeight = 85;
constexpr int kListHeight = 83;
constexpr int kButtonPanelHeight = TILCDReviewFrame::ButtonPanelHeight;
// The report edit's images: a new citation, and the search button glyph.
constexpr int32_t kNoReportImage = 122;
constexpr int32_t kSearchGlyph = 10;

std::string MemoText(const QPlainTextEdit& memo) {
  return FromQString(memo.toPlainText().replace("\n", "\r\n"));
}

void SetMemoText(QPlainTextEdit& memo, const std::string& text) {
  const QString shown = ToQString(text).replace("\r\n", "\n");
  if (memo.toPlainText() != shown) memo.setPlainText(shown);
}

QLabel* AddLabel(QWidget* panel, const char* caption, QWidget* control) {
  auto* label = new QLabel(caption, panel);
  label->setBuddy(control);
  label->setWordWrap(true);
  return label;
}

QTableWidget* NewGrid(QWidget* panel, int rows) {
  auto* grid = new QTableWidget(rows, 3, panel);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setFrameShape(QFrame::NoFrame);
  grid->verticalHeader()->setMinimumSectionSize(1);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  grid->verticalHeader()->setDefaultSectionSize(kRowHeight);
  grid->setColumnWidth(0, 15);
  grid->setColumnWidth(1, 220);
  return grid;
}

}  // namespace

TILCDReviewFrameWidget::TILCDReviewFrameWidget(TILCDReviewFrame& frame, QWidget* parent)
    : QFrame(parent), frame_(frame) {
  setObjectName("frILCDValidation");
  setAutoFillBackground(true);
  QPalette colors = palette();
  colors.setColor(QPalette::Window, ToQColor(kFrameColor));
  setPalette(colors);
  resize(767, kButtonPanelHeight + 1);
  button_panel_ = new QFrame(this);
  button_panel_->setObjectName("plButton");
  button_panel_->setFrameShape(QFrame::Panel);
  button_panel_->setFrameShadow(QFrame::Raised);
  add_review_ = new QPushButton(ToQString("Add review"), button_panel_);
  add_review_->setObjectName("bnAddReview");
  add_review_->setGeometry(133, 13, 419, 25);
  connect(add_review_, &QPushButton::clicked, this, [this] {
    frame_.AddReview();
    Rebuild();
  });
  Rebuild();
}

void TILCDReviewFrameWidget::Rebuild() {
  frame_.BuildReviewControls();
  for (TPanelWidgets& panel : panels_) {
    // The old panels' review indexes may name other reviews now: their
    // memos must not write when they lose the focus on the way out.
    for (QPlainTextEdit* memo : {panel.details, panel.other_details}) static_cast<TMemoEdit*>(memo)->OnLeave = nullptr;
    panel.panel->hide();
    panel.panel->deleteLater();
  }
  panels_.clear();
  for (int32_t i = 0; i < static_cast<int32_t>(frame_.Panels().size()); ++i) BuildPanel(i);
  RefreshPanels();
  LayOut();
}

void TILCDReviewFrameWidget::BuildPanel(int32_t review) {
  TPanelWidgets w;
  w.panel = new QFrame(this);
  w.panel->setFrameShape(QFrame::Panel);
  w.panel->setFrameShadow(QFrame::Raised);
  w.panel->show();
  QWidget* p = w.panel;

  w.type = new QComboBox(p);
  for (int32_t t = 0; t < kILCDReviewTypeCount; ++t)
    w.type->addItem(ToQString(GetEnumValueCaption(kILCDReviewTypeCaptions, t)));
  AddLabel(p, "Type of review", w.type)->setObjectName("lblType");
  connect(w.type, qOverload<int>(&QComboBox::activated), this, [this, review](int index) {
    frame_.ReviewTypeChange(review, index);
    RefreshPanels();
  });
  w.delete_review = new QPushButton("Delete review", p);
  connect(w.delete_review, &QPushButton::clicked, this, [this, review] {
    frame_.DeleteReview(review);
    Rebuild();
  });

  w.scopes = NewGrid(p, TILCDReviewFrame::ScopeGridRows);
  AddLabel(p, "Scope of review", w.scopes);
  w.quality = NewGrid(p, TILCDReviewFrame::QualityGridRows);
  AddLabel(p, "Quality indicators", w.quality);
  for (auto [grid, kind] : {std::pair{w.scopes, TILCDReviewFrame::gkScopes}, std::pair{w.quality, TILCDReviewFrame::gkQuality}})
    connect(grid, &QTableWidget::cellClicked, this, [this, review, kind = kind](int row, int column) {
      if (column == 2) OpenCellEditor(kind, review, row);
    });

  auto* details = new TMemoEdit(p);
  details->OnLeave = [this, review, details] { frame_.MemoExit(review, 0, MemoText(*details)); };
  w.details = details;
  AddLabel(p, "Review details", details);

  w.reviewers = new QListWidget(p);
  w.reviewers->setContextMenuPolicy(Qt::CustomContextMenu);
  AddLabel(p, "Reviewer name and institution", w.reviewers);
  connect(w.reviewers, &QListWidget::itemClicked, this, [this, review](QListWidgetItem* item) {
    const bool ctrl = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
    frame_.ReviewerListClick(review, panels_[static_cast<size_t>(review)].reviewers->row(item), ctrl);
    RefreshPanels();
  });
  connect(w.reviewers, &QWidget::customContextMenuRequested, this, [this, review](const QPoint& at) {
    QListWidget* list = panels_[static_cast<size_t>(review)].reviewers;
    if (QListWidgetItem* item = list->itemAt(at)) list->setCurrentItem(item);
    CreateReviewerMenu(review)->exec(list->viewport()->mapToGlobal(at));
  });
  if (review == 0) {
    auto* hint = new QLabel("Only the first person is considered for the ecoSPOLD-Export", p);
    hint->setObjectName("lblEcoSpoldHint");
    hint->setWordWrap(true);
    hint->setStyleSheet("color: red;");
    hint->hide();
  }

  auto* other = new TMemoEdit(p);
  other->OnLeave = [this, review, other] { frame_.MemoExit(review, 1, MemoText(*other)); };
  w.other_details = other;
  AddLabel(p, "Other review details", other);

  w.report = new QLineEdit(p);
  AddLabel(p, "Complete review report", w.report);
  connect(w.report, &QLineEdit::editingFinished, this, [this, review] {
    QLineEdit* edit = panels_[static_cast<size_t>(review)].report;
    // A name of no citation is not taken: the edit shows the stored report again.
    if (!frame_.ReportExit(review, FromQString(edit->text()))) edit->setText(ToQString(frame_.Panels()[static_cast<size_t>(review)].ReportText));
    RefreshPanels();
  });
  w.new_report = new QToolButton(p);
  w.new_report->setIcon(KuvoIcon(kNoReportImage, 0));
  w.new_report->setToolTip("New");
  connect(w.new_report, &QToolButton::clicked, this, [this, review] {
    frame_.NewReport(review);
    RefreshPanels();
  });
  w.search_report = new QToolButton(p);
  w.search_report->setIcon(KuvoIcon(kSearchGlyph, 3));
  w.search_report->setToolTip("Search");
  connect(w.search_report, &QToolButton::clicked, this, [this, review] {
    frame_.SearchReport(review);
    RefreshPanels();
  });
  panels_.push_back(w);
}

void TILCDReviewFrameWidget::FillGrid(QTableWidget& grid, TILCDReviewFrame::TGridKind kind, int32_t review) {
  const bool editable = frame_.IsEditable();
  // Cells the user cannot change look disabled: their colour mixed with the
  // settings' disabled-cell colour.
  const QColor disabled = ToQColor(BlendColors(clWindow, TKuvoSettings::Instance().KuvoDisabledCellBackground, 1, 1));
  for (int row = 0; row < grid.rowCount(); ++row)
    for (int column = 0; column < 3; ++column) {
      auto* item = new QTableWidgetItem(ToQString(frame_.GetReviewCellText(kind, review, column, row)));
      const bool fixed = row == 0 || column == 0;
      if (fixed)
        item->setBackground(ToQColor(kFixedColor));
      else if (!editable || column != 2)
        item->setBackground(disabled);
      grid.setItem(row, column, item);
    }
}

void TILCDReviewFrameWidget::RefreshPanels() {
  const bool editable = frame_.IsEditable();
  const auto& panels = frame_.Panels();
  for (size_t i = 0; i < panels_.size() && i < panels.size(); ++i) {
    const auto review = static_cast<int32_t>(i);
    TPanelWidgets& w = panels_[i];
    const TILCDReviewFrame::TReviewPanel& panel = panels[i];
    w.type->setCurrentIndex(panel.TypeIndex);
    w.type->setEnabled(editable);
    w.delete_review->setEnabled(editable);
    FillGrid(*w.scopes, TILCDReviewFrame::gkScopes, review);
    FillGrid(*w.quality, TILCDReviewFrame::gkQuality, review);
    if (!w.details->hasFocus()) SetMemoText(*w.details, panel.Details);
    if (!w.other_details->hasFocus()) SetMemoText(*w.other_details, panel.OtherDetails);
    w.details->setReadOnly(!editable);
    w.other_details->setReadOnly(!editable);
    w.reviewers->clear();
    for (const auto& item : panel.Reviewers) w.reviewers->addItem(ToQString(item.Text));
    if (panel.SelectedReviewer >= 0) w.reviewers->setCurrentRow(panel.SelectedReviewer);
    if (!w.report->hasFocus()) w.report->setText(ToQString(panel.ReportText));
    w.report->setReadOnly(!editable);
    w.new_report->setEnabled(editable);
    w.search_report->setEnabled(editable);
  }
  add_review_->setEnabled(editable);
}

void TILCDReviewFrameWidget::LayOut() {
  const int width = this->width();
  const int full = std::max(50, width - kControlLeft - 4);
  int top = 0;
  for (TPanelWidgets& w : panels_) {
    int y = kGap;
    auto place = [&](QWidget* control, int height, int control_width) {
      control->setGeometry(kControlLeft, y, control_width, height);
      for (QLabel* label : w.panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->buddy() == control) {
          // A label beside a low control is centred on it, so that two lines fit.
          const int label_top = height >= 30 ? y + 3 : y + (height - 30) / 2;
          label->setGeometry(kLabelLeft, label_top, kControlLeft - kLabelLeft - 4, 30);
        }
      y += height + kGap;
    };
    const int type_top = y;
    place(w.type, kEditHeight, add_review_->width());
    w.delete_review->setGeometry(kControlLeft + add_review_->width() + 10, type_top - 2, 195, 25);
    place(w.scopes, kRowHeight * TILCDReviewFrame::ScopeGridRows, full);
    place(w.quality, kRowHeight * TILCDReviewFrame::QualityGridRows, full);
    place(w.details, kMemoHeight, full);
    if (auto* hint = w.panel->findChild<QLabel*>("lblEcoSpoldHint")) hint->setGeometry(kLabelLeft, y + 39, 124, 100);
    place(w.reviewers, kListHeight, full);
    place(w.other_details, kMemoHeight, full);
    const int report_top = y;
    place(w.report, kEditHeight, full - 2 * (kEditHeight + 2));
    w.new_report->setGeometry(kControlLeft + full - 2 * kEditHeight - 2, report_top, kEditHeight, kEditHeight);
    w.search_report->setGeometry(kControlLeft + full - kEditHeight, report_top, kEditHeight, kEditHeight);
    for (QTableWidget* grid : {w.scopes, w.quality})
      grid->setColumnWidth(2, std::max(20, grid->width() - grid->columnWidth(0) - grid->columnWidth(1) - 3));
    w.panel->setGeometry(0, top, width, y);
    top += y;
  }
  button_panel_->setGeometry(0, top, width, kButtonPanelHeight);
  setMinimumHeight(frame_.FrameHeight());
  if (height() != frame_.FrameHeight()) resize(width, frame_.FrameHeight());
}

void TILCDReviewFrameWidget::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  LayOut();
}

QListWidget* TILCDReviewFrameWidget::OpenCellEditor(TILCDReviewFrame::TGridKind grid, int32_t review, int32_t row) {
  const TILCDReviewFrame::TCellEditor editor = frame_.GetCellEditor(grid, review, 2, row);
  if (editor.Items.empty() || static_cast<size_t>(review) >= panels_.size()) return nullptr;
  if (editor_ != nullptr) editor_->deleteLater();
  QTableWidget* table = grid == TILCDReviewFrame::gkScopes ? panels_[static_cast<size_t>(review)].scopes
                                                             : panels_[static_cast<size_t>(review)].quality;
  editor_ = new QListWidget(this);
  editor_->setObjectName(grid == TILCDReviewFrame::gkScopes ? "MethodsEditor" : "QualityEditor");
  editor_->setWindowFlags(Qt::Popup);
  for (size_t i = 0; i < editor.Items.size(); ++i) {
    auto* item = new QListWidgetItem(ToQString(editor.Items[i]), editor_);
    if (grid == TILCDReviewFrame::gkScopes) {
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(editor.Checked[i] ? Qt::Checked : Qt::Unchecked);
    }
  }
  QListWidget* list = editor_;
  if (grid == TILCDReviewFrame::gkScopes) {
    connect(list, &QListWidget::itemChanged, this, [this, list, review, row] {
      TILCDMethods methods = 0;
      for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) methods |= static_cast<TILCDMethods>(1u << i);
      frame_.SetScopeMethods(review, row - 1, methods);
      RefreshPanels();
    });
  } else {
    list->setCurrentRow(editor.ItemIndex);
    connect(list, &QListWidget::itemClicked, this, [this, list, review, row](QListWidgetItem* item) {
      frame_.SetQualityValue(review, row - 1, static_cast<uint8_t>(list->row(item)));
      list->hide();
      RefreshPanels();
    });
  }
  const QRect cell = table->visualItemRect(table->item(row, 2));
  const int item_height = list->sizeHintForRow(0) > 0 ? list->sizeHintForRow(0) : kRowHeight;
  list->resize(table->columnWidth(2), static_cast<int>(editor.Items.size()) * item_height + 2);
  list->move(table->viewport()->mapToGlobal(cell.bottomLeft()));
  list->show();
  return list;
}

std::unique_ptr<QMenu> TILCDReviewFrameWidget::CreateReviewerMenu(int32_t review) {
  auto menu = std::make_unique<QMenu>(this);
  const std::vector<bool> enabled = frame_.ReviewerMenuEnabled();
  const char* captions[] = {"Add", "Delete", "Move up", "Move down", "Details"};
  const QKeySequence keys[] = {{}, QKeySequence(Qt::Key_Delete), QKeySequence(Qt::Key_PageUp),
                               QKeySequence(Qt::Key_PageDown), {}};
  for (int command = 0; command < 5; ++command) {
    QAction* action = menu->addAction(captions[command]);
    action->setShortcut(keys[command]);
    action->setEnabled(enabled[static_cast<size_t>(command)]);
    if (command == 1) action->setStatusTip("Delete selected object.");
    if (command == 4) action->setStatusTip("Show details of basic object.");
    connect(action, &QAction::triggered, this, [this, review, command] { ReviewerCommand(review, command); });
  }
  return menu;
}

void TILCDReviewFrameWidget::ReviewerCommand(int32_t review, int32_t command) {
  if (static_cast<size_t>(review) >= panels_.size()) return;
  const int item = panels_[static_cast<size_t>(review)].reviewers->currentRow();
  switch (command) {
    case 0:  // who to add is chosen elsewhere: an empty name adds nobody
      frame_.AddReviewerByName(review, {});
      break;
    case 1:
      frame_.DeleteReviewer(review, item);
      break;
    case 2:
    case 3:
      frame_.MoveReviewer(review, item, command == 2);
      break;
    default:
      frame_.ReviewerDetails(review, item);
      break;
  }
  RefreshPanels();
}

}  // namespace kuvo
