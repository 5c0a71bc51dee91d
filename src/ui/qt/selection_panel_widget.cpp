#include "ui/qt/selection_panel_widget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/number_text.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/selection_panel.h"
#include "ui/qt/painter_canvas.h"

namespace kuvo {

namespace {

constexpr const char* kCategoryLabels[] = {"&Nation", "T&ype", "&Enterprise", "&User defined"};
constexpr int kCategoryLength = 30;
constexpr int kMaxFlowWidth = 500;

Qt::CheckState QtState(TCheckState state) {
  switch (state) {
    case TCheckState::Checked:
      return Qt::Checked;
    case TCheckState::Grayed:
      return Qt::PartiallyChecked;
    case TCheckState::Unchecked:
      break;
  }
  return Qt::Unchecked;
}

void ShowCombo(QComboBox& box, const TPanelCombo& combo) {
  box.clear();
  for (const std::string& item : combo.Items) box.addItem(ToQString(item));
  box.setCurrentIndex(combo.ItemIndex);
  if (box.isEditable()) box.setEditText(ToQString(combo.Text));
}

void ShowRows(QTableWidget& table, const std::vector<TBalanceRow>& rows) {
  table.setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    table.setItem(static_cast<int>(i), 0, new QTableWidgetItem(ToQString(rows[i].Name)));
    table.setItem(static_cast<int>(i), 1, new QTableWidgetItem(ToQString(rows[i].Amount)));
  }
}

// The nodes depth first, each with its depth.
void FlattenTree(const std::vector<std::unique_ptr<TTypeTreeNode>>& nodes, int depth,
                 std::vector<std::pair<const TTypeTreeNode*, int>>& out) {
  for (const auto& node : nodes) {
    out.emplace_back(node.get(), depth);
    FlattenTree(node->Children, depth + 1, out);
  }
}

QTableWidget* BalanceTable(QWidget* parent) {
  auto* table = new QTableWidget(0, 2, parent);
  table->horizontalHeader()->setStretchLastSection(true);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  return table;
}

}  // namespace

TSelectionPanelWidget::TSelectionPanelWidget(TSelectionSupportFrame& panel, QWidget* parent)
    : QFrame(parent), FPanel(panel) {
  setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(this);
  Caption = new QLabel(this);
  layout->addWidget(Caption);
  Pages = new QStackedWidget(this);
  layout->addWidget(Pages);

  auto* modules = new QWidget(Pages);
  auto* modules_form = new QFormLayout(modules);
  Scale = new QLineEdit(modules);
  modules_form->addRow("Scaling factor", Scale);
  Fixed = new QCheckBox("Fixed", modules);
  Fixed->setTristate(true);
  modules_form->addRow(Fixed);
  for (int level = 1; level <= 4; ++level) {
    auto* box = new QComboBox(modules);
    box->setEditable(true);
    box->lineEdit()->setMaxLength(kCategoryLength);
    box->installEventFilter(this);
    box->lineEdit()->installEventFilter(this);
    Categories[static_cast<size_t>(level - 1)] = box;
    modules_form->addRow(kCategoryLabels[level - 1], box);
    connect(box, qOverload<int>(&QComboBox::activated), this, [this, level](int index) {
      if (FShowing) return;
      FPanel.Categories[static_cast<size_t>(level - 1)].Text = FromQString(Categories[level - 1]->itemText(index));
      FPanel.Values.Category[static_cast<size_t>(level - 1)] = index;
      FPanel.Apply();
    });
  }
  Pages->addWidget(modules);

  auto* flows = new QWidget(Pages);
  auto* flows_form = new QFormLayout(flows);
  Broken = new QCheckBox("Broken", flows);
  Broken->setTristate(true);
  flows_form->addRow(Broken);
  Quantity = new QComboBox(flows);
  flows_form->addRow("&Quantity", Quantity);
  Sources = BalanceTable(flows);
  flows_form->addRow("&Sources", Sources);
  Sinks = BalanceTable(flows);
  flows_form->addRow("&Sinks", Sinks);
  Difference = new QLabel(flows);
  flows_form->addRow(Difference);
  Pages->addWidget(flows);

  auto* plan = new QWidget(Pages);
  auto* plan_form = new QFormLayout(plan);
  PlanQuantity = new QComboBox(plan);
  plan_form->addRow("&Quantity", PlanQuantity);
  PlanUnit = new QComboBox(plan);
  plan_form->addRow("&Unit", PlanUnit);
  PlanCompleteness = new QComboBox(plan);
  plan_form->addRow("&Completeness", PlanCompleteness);
  MaxWidth = new QSpinBox(plan);
  MaxWidth->setRange(0, kMaxFlowWidth);
  plan_form->addRow("Maximum flow width", MaxWidth);
  PlanImage = new QLabel(plan);
  plan_form->addRow(PlanImage);
  LciaPreview = new QCheckBox(plan);
  LciaPreview->setToolTip("Show relative contribution of each process instance");
  LciaPreviewTree = new QComboBox(plan);
  LciaPreviewTree->setEditable(true);
  LciaPreviewTree->lineEdit()->setReadOnly(true);
  plan_form->addRow(LciaPreview, LciaPreviewTree);
  Pages->addWidget(plan);

  auto* comments = new QWidget(Pages);
  auto* comments_form = new QFormLayout(comments);
  Framed = new QCheckBox("Framed", comments);
  Framed->setTristate(true);
  comments_form->addRow(Framed);
  CommentText = new QPlainTextEdit(comments);
  CommentText->installEventFilter(this);
  comments_form->addRow(CommentText);
  Pages->addWidget(comments);

  connect(Scale, &QLineEdit::editingFinished, this, [this] { CommitScale(); });
  // A click moves a greyed box to ticked; the panel takes the new state.
  auto commit_check = [this](QCheckBox* box, std::optional<bool> TSelectionRecord::*field) {
    connect(box, &QCheckBox::clicked, this, [this, box, field] {
      if (FShowing) return;
      FPanel.Values.*field = box->checkState() != Qt::Unchecked;
      FPanel.Apply();
    });
  };
  commit_check(Fixed, &TSelectionRecord::Fixed);
  commit_check(Broken, &TSelectionRecord::Broken);
  commit_check(Framed, &TSelectionRecord::Framed);
  connect(MaxWidth, &QSpinBox::editingFinished, this, [this] {
    if (FShowing) return;
    FPanel.PlanMaxWidth = MaxWidth->value();
    FPanel.Apply();
  });
  connect(PlanQuantity, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (FShowing) return;
    FPanel.PlanQuantity.Show(index);
    FPanel.Apply();
  });
  connect(PlanUnit, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (FShowing) return;
    FPanel.PlanUnit.Show(index);
    FPanel.Apply();
  });
  connect(PlanCompleteness, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (FShowing) return;
    FPanel.PlanCompleteness.Show(index);
    FPanel.Apply();
  });
  connect(LciaPreview, &QCheckBox::clicked, this, [this](bool checked) {
    if (FShowing) return;
    FPanel.LciaPreviewClick(checked);
    ShowPanel();
  });
  connect(LciaPreviewTree, qOverload<int>(&QComboBox::activated), this, [this](int index) {
    if (FShowing || index < 0 || static_cast<size_t>(index) >= FLciaNodes.size()) return;
    FPanel.SelectLciaPreview(*FLciaNodes[static_cast<size_t>(index)]);
    ShowPanel();
  });
  FPanel.OnShown = [this] { ShowPanel(); };
  ShowPanel();
}

TSelectionPanelWidget::~TSelectionPanelWidget() { FPanel.OnShown = nullptr; }

void TSelectionPanelWidget::ShowPanel() {
  FShowing = true;
  Caption->setText(ToQString(FPanel.Caption));
  Caption->setToolTip(ToQString(FPanel.Hint));
  Pages->setCurrentIndex(static_cast<int>(FPanel.Mode()));
  const bool enabled = FPanel.ControlsEnabled;
  Scale->setText(ToQString(FPanel.ScaleText));
  Fixed->setCheckState(QtState(FPanel.FixedState));
  for (size_t i = 0; i < Categories.size(); ++i) ShowCombo(*Categories[i], FPanel.Categories[i]);
  Broken->setCheckState(QtState(FPanel.BrokenState));
  ShowCombo(*Quantity, FPanel.Quantity);
  ShowRows(*Sources, FPanel.Sources);
  ShowRows(*Sinks, FPanel.Sinks);
  Difference->setText(ToQString(FPanel.DifferenceText));
  ShowCombo(*PlanQuantity, FPanel.PlanQuantity);
  MaxWidth->setValue(FPanel.PlanMaxWidth);
  ShowCombo(*PlanUnit, FPanel.PlanUnit);
  ShowCombo(*PlanCompleteness, FPanel.PlanCompleteness);
  PlanImage->setText(ToQString(FPanel.PlanGraphicFileName));
  LciaPreview->setText(ToQString(FPanel.LciaPreviewCaption));
  LciaPreview->setChecked(FPanel.LciaPreviewChecked);
  LciaPreview->setEnabled(FPanel.LciaPreviewCheckEnabled);
  std::vector<std::pair<const TTypeTreeNode*, int>> nodes;
  FlattenTree(FPanel.LciaPreviewTree.Items, 0, nodes);
  LciaPreviewTree->clear();
  FLciaNodes.clear();
  for (const auto& [node, depth] : nodes) {
    LciaPreviewTree->addItem(QString(depth * 2, QChar(' ')) + ToQString(node->Caption));
    FLciaNodes.push_back(node);
  }
  LciaPreviewTree->setEditText(ToQString(FPanel.LciaPreviewText));
  LciaPreviewTree->setEnabled(FPanel.LciaPreviewTreeEnabled);
  Framed->setCheckState(QtState(FPanel.FramedState));
  CommentText->setPlainText(ToQString(FPanel.CommentTextShown));
  for (QWidget* control : std::initializer_list<QWidget*>{Scale, Fixed, Broken, Quantity, Framed, CommentText})
    control->setEnabled(enabled);
  for (QComboBox* box : Categories) box->setEnabled(enabled);
  const bool plan_editable = FPanel.Mode() == TSelectionMode::Plan && FPanel.Plan().Editable;
  PlanQuantity->setEnabled(plan_editable);
  PlanUnit->setEnabled(plan_editable);
  PlanCompleteness->setEnabled(plan_editable && FPanel.PlanCompletenessEnabled);
  MaxWidth->setEnabled(plan_editable);
  FShowing = false;
}

void TSelectionPanelWidget::CommitScale() {
  if (FShowing) return;
  const std::string text = FromQString(Scale->text());
  if (text.empty() || text == kDiffers) return;
  double value = 0.0;
  try {
    value = TextToFloat(text);
  } catch (const std::exception&) {
    ShowPanel();  // not a number: the shown value comes back
    return;
  }
  FPanel.Values.Scale = value;
  FPanel.Apply();
}

void TSelectionPanelWidget::CommitCategory(int level) {
  TPanelCombo& combo = FPanel.Categories[static_cast<size_t>(level - 1)];
  combo.Text = FromQString(Categories[static_cast<size_t>(level - 1)]->currentText());
  combo.Focused = true;
  FPanel.CommitCategoryEdits();
  combo.Focused = false;
}

bool TSelectionPanelWidget::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut && !FShowing) {
    for (int level = 1; level <= 4; ++level) {
      QComboBox* box = Categories[static_cast<size_t>(level - 1)];
      if (watched == box || watched == box->lineEdit()) {
        CommitCategory(level);
        break;
      }
    }
    if (watched == CommentText && FPanel.Mode() == TSelectionMode::Comments) {
      const std::string text = FromQString(CommentText->toPlainText());
      if (text != kDiffers) {
        FPanel.Values.CommentText = text;
        FPanel.Apply();
      }
    }
  }
  return QFrame::eventFilter(watched, event);
}

}  // namespace kuvo
