#include "ui/qt/form_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <memory>

#include "foundation/messages.h"
#include "ui/common/control_description.h"
#include "ui/common/details_panel.h"
#include "ui/common/form_text.h"
#include "ui/common/graphics.h"
#include "model/core/kuvo_object.h"
#include "ui/common/kuvo_edit.h"
#include "ui/qt/qt_images.h"
#include "ui/qt/details_panel_widget.h"
#include "ui/qt/kuvo_edit_widget.h"
#include "ui/qt/kuvo_grid_widget.h"
#include "ui/qt/memo_edit.h"
#include "ui/qt/painter_canvas.h"

namespace kuvo {
namespace {

// The form's icon is the object's image among the overlaid small images.
constexpr TImageListKind kFormIconList = 6;

QString GrayStyle(const TFormControl& control) {
  QString style;
  if (control.FontColor == clGrayText) style += "color: gray;";
  if (control.FontItalic) style += "font-style: italic;";
  return style;
}

// The modifiers of a key event as the forms see them.
TShiftState ShiftStateOfKey(const QKeyEvent& event) {
  TShiftState shift;
  shift.Shift = (event.modifiers() & Qt::ShiftModifier) != 0;
  shift.Ctrl = (event.modifiers() & Qt::ControlModifier) != 0;
  shift.Alt = (event.modifiers() & Qt::AltModifier) != 0;
  return shift;
}

// The virtual-key number of the keys the forms handle themselves.
uint16_t KeyCodeOf(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      return VK_TAB;
    case Qt::Key_Escape:
      return VK_ESCAPE;
    default:
      return event.key() >= Qt::Key_A && event.key() <= Qt::Key_Z ? static_cast<uint16_t>(event.key()) : 0;
  }
}

}  // namespace

TFormWindow::TFormWindow(TKuvoForm& form, QWidget* parent, TToolBar tool_bar) : QWidget(parent), form_(form) {
  setObjectName(ToQString(form.Root().Name));
  QFont font = this->font();
  font.setPointSize(form.FontSize);
  setFont(font);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tool_bar_ = new QToolBar(this);
  // The one gradient look of the program's tool bars: window colour at the
  // top, ten parts button face to one part black at the bottom.
  const QColor start = ToQColor(clWindow);
  const QColor end = ToQColor(BlendColors(ColorToRGB(clBtnFace), clBlack, 10, 1));
  tool_bar_->setStyleSheet(QString("QToolBar { border: 1px solid %3; background: qlineargradient(x1:0, y1:0, "
                                   "x2:0, y2:1, stop:0 %1, stop:1 %2); }")
                               .arg(start.name(), end.name(), end.darker(120).name()));
  layout->addWidget(tool_bar_);
  client_ = new QWidget(this);
  layout->addWidget(client_, 1);

  memory_timer_ = new QTimer(this);
  memory_timer_->setInterval(1000);
  connect(memory_timer_, &QTimer::timeout, this, [this] {
    form_.ShowMemoryTimerTimer();
    setWindowTitle(ToQString(form_.Caption));
  });

  // Help by F1 from any control of the window.
  auto* help = new QAction(this);
  help->setShortcut(QKeySequence(Qt::Key_F1));
  help->setShortcutContext(Qt::WindowShortcut);
  addAction(help);
  connect(help, &QAction::triggered, this, [this] { form_.acHelpTopicExecute(); });

  AddAction(TKuvoAction::acSave, [this] { form_.acSaveExecute(); });
  AddAction(TKuvoAction::acCopyAll, [this] { QApplication::clipboard()->setText(ToQString(form_.CopyAll())); });
  AddAction(TKuvoAction::acPasteAll, [this] { form_.PasteAll(FromQString(QApplication::clipboard()->text())); });
  AddAction(TKuvoAction::acClose, [this] { close(); });
  // The edit actions work on the control with the focus, as it stands now.
  AddAction(TKuvoAction::acCut, [this] {
    SyncActiveControl();
    form_.acCutExecute();
  });
  AddAction(TKuvoAction::acCopy, [this] {
    SyncActiveControl();
    form_.acCopyExecute();
  });
  AddAction(TKuvoAction::acPaste, [this] {
    SyncActiveControl();
    form_.acPasteExecute();
  });
  AddAction(TKuvoAction::acDelete, [this] {
    SyncActiveControl();
    form_.acDeleteExecute();
  });
  AddAction(TKuvoAction::acSelectAll, [this] {
    SyncActiveControl();
    form_.acSelectAllClick();
  });

  for (const auto& child : form.Root().Children()) Build(*child, client_);
  const TRect bounds = form.BoundsRect();
  if (tool_bar == TToolBar::tbNone) tool_bar_->hide();
  const int tool_height = tool_bar == TToolBar::tbNone ? 0 : tool_bar_->sizeHint().height();
  setGeometry(bounds.Left, bounds.Top, bounds.Width(), bounds.Height() + tool_height);
  Refresh();
}

void TFormWindow::AddAction(TKuvoAction action, const std::function<void()>& run) {
  auto* qaction = tool_bar_->addAction(QString());
  connect(qaction, &QAction::triggered, this, [this, run] {
    run();
    Refresh();
  });
  actions_[action] = qaction;
}

QAction* TFormWindow::ActionOf(TKuvoAction action) const {
  const auto found = actions_.find(action);
  return found != actions_.end() ? found->second : nullptr;
}

QWidget* TFormWindow::WidgetOf(const TFormControl* control) const {
  const auto found = widgets_.find(control);
  return found != widgets_.end() ? found->second : nullptr;
}

void TFormWindow::Build(TFormControl& control, QWidget* parent) {
  QWidget* widget = nullptr;
  TFormControl* const c = &control;
  switch (control.Kind) {
    case TControlKind::DetailsPanel:
      widget = new TDetailsPanelWidget(static_cast<TDetailsPanel&>(control), parent);
      break;
    case TControlKind::Panel: {
      auto* frame = new QFrame(parent);
      frame->setFrameShape(QFrame::StyledPanel);
      widget = frame;
      break;
    }
    case TControlKind::Label:
      widget = new QLabel(parent);
      break;
    case TControlKind::Button: {
      auto* button = new QPushButton(parent);
      connect(button, &QPushButton::clicked, this, [this, c] {
        if (c->OnChange) c->OnChange(*c);
        Refresh();
      });
      widget = button;
      break;
    }
    case TControlKind::Edit:
    case TControlKind::SpinEdit: {
      auto* kuvo_edit = dynamic_cast<TKuvoEdit*>(c);
      auto* edit = kuvo_edit != nullptr ? new TKuvoEditWidget(*kuvo_edit, parent) : new QLineEdit(parent);
      edit->installEventFilter(this);
      connect(edit, &QLineEdit::textEdited, this, [this, c](const QString& text) {
        c->Text = FromQString(text);
        form_.edChange(*c);
        RefreshActions();
      });
      connect(edit, &QLineEdit::editingFinished, this, [this, c, edit] {
        if (refreshing_) return;
        c->Text = FromQString(edit->text());
        if (c->Kind == TControlKind::SpinEdit ? static_cast<bool>(c->OnChange) : static_cast<bool>(c->OnExit))
          (c->Kind == TControlKind::SpinEdit ? c->OnChange : c->OnExit)(*c);
        Refresh();
      });
      widget = edit;
      break;
    }
    case TControlKind::Memo: {
      auto* memo = new TMemoEdit;
      memo->setParent(parent);
      memo->OnLeave = [this, c, memo] {
        if (refreshing_) return;
        c->Text = FromQString(memo->toPlainText().replace("\n", "\r\n"));
        if (c->OnExit) c->OnExit(*c);
        Refresh();
      };
      widget = memo;
      break;
    }
    case TControlKind::CheckBox: {
      auto* box = new QCheckBox(parent);
      connect(box, &QCheckBox::clicked, this, [this, c](bool checked) {
        c->Checked = checked;
        if (c->OnChange) c->OnChange(*c);
        Refresh();
      });
      widget = box;
      break;
    }
    case TControlKind::ComboBox: {
      auto* combo = new QComboBox(parent);
      connect(combo, qOverload<int>(&QComboBox::activated), this, [this, c, combo](int index) {
        c->ItemIndex = index;
        c->Text = FromQString(combo->itemText(index));
        if (c->OnChange) c->OnChange(*c);
        Refresh();
      });
      widget = combo;
      break;
    }
    case TControlKind::ListBox:
    case TControlKind::RadioGroup: {
      auto* list = new QListWidget(parent);
      list->installEventFilter(this);
      connect(list, &QListWidget::currentRowChanged, this, [this, c](int row) {
        if (refreshing_) return;
        c->ItemIndex = row;
        if (c->OnSelect) c->OnSelect(*c);
      });
      connect(list, &QListWidget::itemClicked, this, [this, c, list](QListWidgetItem* item) {
        if (refreshing_) return;
        c->ItemIndex = list->row(item);
        form_.CtrlDown = (QApplication::keyboardModifiers() & Qt::ControlModifier) != 0;
        if (c->OnChange) c->OnChange(*c);
        Refresh();
      });
      widget = list;
      break;
    }
    case TControlKind::CheckListBox: {
      auto* list = new QListWidget(parent);
      list->installEventFilter(this);
      connect(list, &QListWidget::itemChanged, this, [this, c, list](QListWidgetItem* item) {
        if (refreshing_) return;
        c->EnsureItemStates();
        const int row = list->row(item);
        if (row < 0 || row >= static_cast<int>(c->ItemChecked.size())) return;
        c->ItemChecked[row] = item->checkState() == Qt::Checked;
        if (c->OnChange) c->OnChange(*c);
        Refresh();
      });
      widget = list;
      break;
    }
    case TControlKind::RadioButton: {
      auto* button = new QRadioButton(parent);
      connect(button, &QRadioButton::clicked, this, [this, c](bool checked) {
        c->Checked = checked;
        if (c->OnChange) c->OnChange(*c);
        Refresh();
      });
      widget = button;
      break;
    }
    case TControlKind::ScrollBox: {
      auto* area = new QScrollArea(parent);
      area->setWidgetResizable(false);
      auto* inner = new QWidget;
      // The content is as large as its controls reach, so that only what
      // lies beyond the box scrolls.
      int right = 0;
      int bottom = 0;
      for (const auto& child : control.Children()) {
        right = std::max(right, child->Left() + child->Width());
        bottom = std::max(bottom, child->Top() + child->Height());
      }
      inner->resize(right, bottom);
      area->setWidget(inner);
      area->viewport()->installEventFilter(this);
      area->viewport()->setProperty("kuvoScrollBox", QVariant::fromValue<void*>(c));
      connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, c](int value) {
        if (!refreshing_) c->VertScrollPosition = value;
      });
      widget = area;
      widget->setObjectName(ToQString(control.Name));
      widget->setProperty("kuvoControl", QVariant::fromValue<void*>(c));
      widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
      widgets_[c] = widget;
      for (const auto& child : control.Children()) Build(*child, inner);
      return;
    }
    case TControlKind::ListView:
    case TControlKind::OutlookList:
    case TControlKind::TreeView: {
      auto* tree = new QTreeWidget(parent);
      tree->setRootIsDecorated(control.Kind != TControlKind::ListView);
      if (control.Kind == TControlKind::OutlookList) {
        tree->viewport()->installEventFilter(this);
        tree->viewport()->setProperty("kuvoOutlookList", QVariant::fromValue<void*>(c));
      }
      widget = tree;
      break;
    }
    case TControlKind::SpeedButton:
    case TControlKind::ToolButton: {
      auto* button = new QToolButton(parent);
      connect(button, &QToolButton::clicked, this, [this, c] {
        if (c->OnChange) c->OnChange(*c);
        Refresh();
      });
      widget = button;
      break;
    }
    case TControlKind::ReviewFrame:
    case TControlKind::TabSheet:
    case TControlKind::Splitter:
    case TControlKind::StatusBar:
    case TControlKind::ToolBar: {
      auto* frame = new QFrame(parent);
      if (control.Kind == TControlKind::Splitter) frame->setFrameShape(QFrame::HLine);
      widget = frame;
      break;
    }
    case TControlKind::Grid: {
      // A form's own grid asks for its cells; any other grid control is
      // shown as a table filled from the form's cell texts.
      if (auto* kuvo_grid = dynamic_cast<TKuvoGrid*>(c)) {
        widget = new TKuvoGridWidget(*kuvo_grid, parent);
        widget->installEventFilter(this);
        break;
      }
      auto* table = new QTableWidget(parent);
      table->installEventFilter(this);
      table->verticalHeader()->hide();
      table->horizontalHeader()->hide();
      auto* grid = static_cast<TGridControl*>(c);
      connect(table, &QTableWidget::cellChanged, this, [this, grid, table](int row, int col) {
        if (refreshing_ || !grid->OnChangeCell) return;
        std::string value = FromQString(table->item(row, col)->text());
        bool can_change = true;
        grid->OnChangeCell(col, row, value, can_change);
        Refresh();
      });
      widget = table;
      break;
    }
  }
  if (control.PopupMenu != nullptr) {
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(widget, &QWidget::customContextMenuRequested, this, [this, c, widget](const QPoint& pos) {
      std::unique_ptr<QMenu> menu(PopupMenuOf(c));
      if (menu != nullptr) menu->exec(widget->mapToGlobal(pos));
    });
  }
  widget->setObjectName(ToQString(control.Name));
  widget->setProperty("kuvoControl", QVariant::fromValue<void*>(c));
  widget->setGeometry(control.Left(), control.Top(), control.Width(), control.Height());
  widgets_[c] = widget;
  for (const auto& child : control.Children()) Build(*child, widget);
}

void TFormWindow::RefreshGrid(TGridControl& grid, QWidget& widget) {
  if (auto* grid_widget = dynamic_cast<TKuvoGridWidget*>(&widget)) {
    grid_widget->Sync();
    return;
  }
  auto& table = static_cast<QTableWidget&>(widget);
  table.setRowCount(grid.RowCount);
  table.setColumnCount(grid.ColCount());
  for (int32_t col = 0; col < grid.ColCount(); ++col) table.setColumnWidth(col, grid.ColWidths[col]);
  for (int32_t row = 0; row < grid.RowCount; ++row) {
    table.setRowHeight(row, 18);
    for (int32_t col = 0; col < grid.ColCount(); ++col) {
      auto* item = new QTableWidgetItem(ToQString(form_.GetCellText(grid, col, row, false)));
      if (row < grid.FixedRows || col < grid.FixedCols) {
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        item->setBackground(QColor(240, 240, 240));
      } else {
        if (!form_.IsCellEditable(grid, col, row)) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        // Cells that cannot be edited are tinted; the entry rows are grey and italic.
        TKuvoForm::TCellColors colors;
        form_.SetCellColors(grid, col, row, false, false, colors);
        if (colors.Brush != clWindow) item->setBackground(ToQColor(colors.Brush));
        if (colors.Font != clWindowText) item->setForeground(ToQColor(colors.Font));
        if (colors.Italic) {
          QFont font = item->font();
          font.setItalic(true);
          item->setFont(font);
        }
      }
      table.setItem(row, col, item);
    }
  }
}

void TFormWindow::RefreshControl(const TFormControl& control, QWidget& widget) {
  widget.setVisible(control.Visible);
  widget.setEnabled(control.Enabled);
  widget.setToolTip(ToQString(control.Hint));
  const QString style = GrayStyle(control);
  switch (control.Kind) {
    case TControlKind::Label:
      static_cast<QLabel&>(widget).setText(ToQString(StripHotkey(control.Caption)));
      break;
    case TControlKind::Button:
      static_cast<QPushButton&>(widget).setText(ToQString(control.Caption));
      break;
    case TControlKind::Edit:
    case TControlKind::SpinEdit: {
      auto& edit = static_cast<QLineEdit&>(widget);
      if (edit.text() != ToQString(control.Text)) edit.setText(ToQString(control.Text));
      edit.setReadOnly(control.ReadOnly);
      edit.setStyleSheet(style);
      break;
    }
    case TControlKind::Memo: {
      auto& memo = static_cast<QPlainTextEdit&>(widget);
      QString text = ToQString(control.Text).replace("\r\n", "\n");
      if (memo.toPlainText() != text) memo.setPlainText(text);
      memo.setReadOnly(control.ReadOnly);
      memo.setStyleSheet(style);
      break;
    }
    case TControlKind::CheckBox: {
      auto& box = static_cast<QCheckBox&>(widget);
      box.setText(ToQString(control.Caption));
      box.setChecked(control.Checked);
      break;
    }
    case TControlKind::ComboBox: {
      auto& combo = static_cast<QComboBox&>(widget);
      combo.clear();
      for (const std::string& item : control.Items) combo.addItem(ToQString(item));
      combo.setCurrentIndex(control.ItemIndex);
      break;
    }
    case TControlKind::ListBox:
    case TControlKind::RadioGroup: {
      auto& list = static_cast<QListWidget&>(widget);
      list.clear();
      for (const std::string& item : control.Items) list.addItem(ToQString(StripHotkey(item)));
      list.setCurrentRow(control.ItemIndex);
      list.setStyleSheet(style);
      break;
    }
    case TControlKind::CheckListBox: {
      auto& list = static_cast<QListWidget&>(widget);
      list.clear();
      for (size_t i = 0; i < control.Items.size(); ++i) {
        auto* item = new QListWidgetItem(ToQString(control.Items[i]), &list);
        const bool enabled = i >= control.ItemEnabled.size() || control.ItemEnabled[i];
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        if (enabled) flags |= Qt::ItemIsEnabled;
        item->setFlags(flags);
        item->setCheckState(i < control.ItemChecked.size() && control.ItemChecked[i] ? Qt::Checked : Qt::Unchecked);
      }
      break;
    }
    case TControlKind::RadioButton: {
      auto& button = static_cast<QRadioButton&>(widget);
      button.setText(ToQString(StripHotkey(control.Caption)));
      button.setChecked(control.Checked);
      break;
    }
    case TControlKind::Grid:
      RefreshGrid(const_cast<TGridControl&>(static_cast<const TGridControl&>(control)), widget);
      break;
    case TControlKind::ScrollBox: {
      auto& area = static_cast<QScrollArea&>(widget);
      QScrollBar* bar = area.verticalScrollBar();
      auto& box = const_cast<TFormControl&>(control);
      box.VertScrollRange = bar->isVisible() || bar->maximum() > 0 ? bar->maximum() : 0;
      bar->setValue(control.VertScrollPosition);
      break;
    }
    case TControlKind::ListView:
    case TControlKind::OutlookList: {
      auto& tree = static_cast<QTreeWidget&>(widget);
      tree.clear();
      if (control.Kind == TControlKind::ListView) {
        const auto& data = static_cast<const TListViewControl&>(control).Data;
        QStringList headers;
        for (const std::string& column : data.Columns) headers << ToQString(column);
        tree.setHeaderLabels(headers);
        for (const TListViewItem& row : data.Items) {
          QStringList texts{ToQString(row.Caption)};
          for (const std::string& sub : row.SubItems) texts << ToQString(sub);
          tree.addTopLevelItem(new QTreeWidgetItem(texts));
        }
      } else {
        auto& data = const_cast<TOutlookListData&>(static_cast<const TOutlookListControl&>(control).Data);
        QStringList headers;
        for (const TOutlookColumn& column : data.Columns) headers << ToQString(column.Caption);
        tree.setHeaderLabels(headers);
        AddOutlookItems(tree, nullptr, data.Items, data.Columns.size() > kOutlookColumnsWithoutFolder);
      }
      break;
    }
    case TControlKind::SpeedButton:
    case TControlKind::ToolButton:
      static_cast<QToolButton&>(widget).setText(ToQString(StripHotkey(control.Caption)));
      break;
    case TControlKind::Panel:
    case TControlKind::DetailsPanel:
    case TControlKind::ReviewFrame:
    case TControlKind::TabSheet:
    case TControlKind::TreeView:
    case TControlKind::Splitter:
    case TControlKind::StatusBar:
    case TControlKind::ToolBar:
      widget.update();
      break;
  }
}

void TFormWindow::AddOutlookItems(QTreeWidget& tree, QTreeWidgetItem* parent, std::vector<TOutlookItem>& items,
                                  bool with_folder) {
  for (TOutlookItem& row : items) {
    std::vector<std::string> values;
    if (row.Object != nullptr && !row.IsGroup)
      if (auto* object = dynamic_cast<TKuvoObject*>(row.Object)) FillOutlookColumnValues(values, *object, with_folder);
    if (values.empty()) values = row.Texts;
    QStringList texts{QString()};
    for (const std::string& value : values) texts << ToQString(value);
    auto* item = parent != nullptr ? new QTreeWidgetItem(parent, texts) : new QTreeWidgetItem(&tree, texts);
    item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(&row));
    item->setSelected(row.Selected);
    item->setExpanded(true);
    AddOutlookItems(tree, item, row.Children, with_folder);
  }
}

bool TFormWindow::HandleFormKey(QKeyEvent& event) {
  const uint16_t key = KeyCodeOf(event);
  if (key == 0) return false;
  try {
    if (!form_.FormKeyDown(key, ShiftStateOfKey(event))) return false;
  } catch (const std::exception& error) {
    // An exception must not leave a Qt event handler: it is reported as
    // every other error of the program.
    ShowErrorMessage(error.what());
  }
  Refresh();
  return true;
}

bool TFormWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    auto* viewport = qobject_cast<QWidget*>(watched);
    const QVariant box = viewport != nullptr ? viewport->property("kuvoScrollBox") : QVariant();
    if (box.isValid()) {
      auto* control = static_cast<TFormControl*>(box.value<void*>());
      QWidget* focused = QApplication::focusWidget();
      const QVariant active = focused != nullptr ? focused->property("kuvoControl") : QVariant();
      const auto* active_control = active.isValid() ? static_cast<const TFormControl*>(active.value<void*>()) : nullptr;
      if (QWidget* area = WidgetOf(control)) RefreshControl(*control, *area);
      if (form_.sbMouseWheel(*control, static_cast<QWheelEvent*>(event)->angleDelta().y(), active_control)) {
        if (QWidget* area = WidgetOf(control)) {
          refreshing_ = true;
          static_cast<QScrollArea*>(area)->verticalScrollBar()->setValue(control->VertScrollPosition);
          refreshing_ = false;
        }
        return true;
      }
    }
  }
  if (event->type() == QEvent::MouseButtonPress) {
    auto* viewport = qobject_cast<QWidget*>(watched);
    const QVariant list = viewport != nullptr ? viewport->property("kuvoOutlookList") : QVariant();
    auto* tree = viewport != nullptr ? qobject_cast<QTreeWidget*>(viewport->parentWidget()) : nullptr;
    if (list.isValid() && tree != nullptr) {
      auto* press = static_cast<QMouseEvent*>(event);
      QTreeWidgetItem* item = tree->itemAt(press->position().toPoint());
      auto* row = item != nullptr ? static_cast<TOutlookItem*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
      const TMouseButton button = press->button() == Qt::RightButton ? TMouseButton::Right : TMouseButton::Left;
      form_.advOLMouseDown(*static_cast<TOutlookListControl*>(list.value<void*>()), button, row);
      if (button == TMouseButton::Right && row != nullptr) {
        tree->setFocus();
        Refresh();
        return true;
      }
    }
  }
  if (event->type() == QEvent::KeyPress && HandleFormKey(*static_cast<QKeyEvent*>(event))) return true;
  auto* widget = qobject_cast<QWidget*>(watched);
  const QVariant tag = widget != nullptr ? widget->property("kuvoControl") : QVariant();
  if (tag.isValid()) {
    auto* control = static_cast<TFormControl*>(tag.value<void*>());
    const int key = event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event)->key() : 0;
    if (event->type() == QEvent::FocusIn) {
      form_.ActiveControl = control;
      if (control->IsEditControl() || control->Kind == TControlKind::ComboBox) form_.edEnter(*control);
    } else if (control->Kind == TControlKind::Grid && event->type() == QEvent::KeyPress &&
               ((static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) &&
                 dynamic_cast<TKuvoGrid*>(control) == nullptr) ||
                static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste))) {
      // A grid pastes cells through the form; a table copies its selection
      // as tab-separated rows (the form's own grid copies by itself).
      form_.ActiveControl = control;
      SyncActiveControl();
      if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy))
        form_.acCopyExecute();
      else
        form_.acPasteExecute();
      Refresh();
      return true;
    } else if (control->Kind == TControlKind::ListBox && control->PopupMenu != nullptr &&
               (key == Qt::Key_Delete || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
      // The list menu's keys: Del deletes the entry, PgUp and PgDn move it.
      form_.ActiveControl = control;
      if (key == Qt::Key_Delete)
        form_.acDeleteExecute(control);
      else
        form_.MoveListEntry(*control, key == Qt::Key_PageDown);
      Refresh();
      return true;
    } else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && control->Kind == TControlKind::Edit) {
      // Enter commits the edit and keeps the focus in it.
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) control->Text = FromQString(edit->text());
      form_.edKeyPress(*control, 13);
      Refresh();
      return true;
    } else if (key == Qt::Key_Escape) {
      if (form_.edKeyPress(*control, 27)) {
        refreshing_ = true;
        RefreshControl(*control, *widget);
        refreshing_ = false;
        RefreshActions();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

QMenu* TFormWindow::PopupMenuOf(TFormControl* control) {
  TFormMenu* source = control != nullptr ? control->PopupMenu : nullptr;
  if (source == nullptr) return nullptr;
  if (QWidget* widget = WidgetOf(control); auto* list = qobject_cast<QListWidget*>(widget))
    control->ItemIndex = list->currentRow();
  if (source->OnPopup) source->OnPopup(*control);
  auto* menu = new QMenu(this);
  for (const TFormMenuItem& item : source->Items) {
    if (!item.Visible) continue;
    QAction* action = menu->addAction(ToQString(StripHotkey(item.Caption)));
    if (!item.ShortCut.empty()) action->setShortcut(QKeySequence(ToQString(item.ShortCut)));
    action->setToolTip(ToQString(item.Hint));
    action->setEnabled(item.Enabled && static_cast<bool>(item.OnClick));
    const std::function<void(TFormControl&)> run = item.OnClick;
    connect(action, &QAction::triggered, this, [this, control, run] {
      if (!run) return;
      run(*control);
      Refresh();
    });
  }
  return menu;
}

void TFormWindow::SyncActiveControl() {
  TFormControl* control = form_.ActiveControl;
  QWidget* widget = WidgetOf(control);
  if (widget == nullptr) return;
  // Selections count in bytes of the UTF-8 text, Qt's in UTF-16 units.
  auto bytes = [](const QString& text) { return FromQString(text).size(); };
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    control->Text = FromQString(edit->text());
    const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    control->SelStart = bytes(edit->text().left(start));
    control->SelLength = bytes(edit->selectedText());
  } else if (auto* memo = qobject_cast<QPlainTextEdit*>(widget)) {
    const QString text = memo->toPlainText();
    control->Text = FromQString(QString(text).replace("\n", "\r\n"));
    const QTextCursor cursor = memo->textCursor();
    const QString before = text.left(cursor.selectionStart());
    const QString selected = text.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
    control->SelStart = bytes(QString(before).replace("\n", "\r\n"));
    control->SelLength = bytes(QString(selected).replace("\n", "\r\n"));
  } else if (auto* table = qobject_cast<QTableWidget*>(widget); table != nullptr && control->Kind == TControlKind::Grid) {
    auto& grid = static_cast<TGridControl&>(*control);
    if (table->currentRow() >= 0) grid.Row = table->currentRow();
    if (table->currentColumn() >= 0) grid.Col = table->currentColumn();
    const QList<QTableWidgetSelectionRange> ranges = table->selectedRanges();
    if (!ranges.isEmpty()) {
      const QTableWidgetSelectionRange& range = ranges.first();
      grid.Selection = {range.leftColumn(), range.topRow(), range.rightColumn(), range.bottomRow()};
    } else {
      grid.Selection = {grid.Col, grid.Row, grid.Col, grid.Row};
    }
  }
}

void TFormWindow::Refresh() {
  refreshing_ = true;
  setWindowTitle(ToQString(form_.Caption));
  setWindowIcon(form_.IconIndex() >= 0 ? KuvoIcon(form_.IconIndex(), kFormIconList) : QIcon());
  if (form_.ShowMemoryTimerEnabled != memory_timer_->isActive()) {
    if (form_.ShowMemoryTimerEnabled)
      memory_timer_->start();
    else
      memory_timer_->stop();
  }
  for (const auto& [control, widget] : widgets_) RefreshControl(*control, *widget);
  refreshing_ = false;
  RefreshActions();
}

void TFormWindow::RefreshActions() {
  form_.acWinNavUpdate();
  for (const auto& [action, qaction] : actions_) {
    const TFormAction& state = form_.Action(action);
    qaction->setText(ToQString(state.Caption));
    const std::string& hint = state.Hint;
    const size_t bar = hint.find('|');
    qaction->setToolTip(ToQString(bar == std::string::npos ? hint : hint.substr(bar + 1)));
    qaction->setEnabled(state.Enabled);
  }
  // Insert total needs text on the clipboard and an object the user may edit.
  if (QAction* paste_all = ActionOf(TKuvoAction::acPasteAll))
    paste_all->setEnabled(form_.Action(TKuvoAction::acPasteAll).Enabled &&
                          form_.CanPasteAll(FromQString(QApplication::clipboard()->text())));
}

void TFormWindow::StoreBounds() {
  const QRect r = geometry();
  form_.SetBounds(TRect::Bounds(r.x(), r.y(), r.width(), std::max(0, r.height() - ToolBarHeight())));
}

int TFormWindow::ToolBarHeight() const { return tool_bar_->isHidden() ? 0 : tool_bar_->height(); }

void TFormWindow::showEvent(QShowEvent* event) {
  form_.DoShow();
  const TRect bounds = form_.BoundsRect();
  move(bounds.Left, bounds.Top);
  form_.Visible = true;
  QWidget::showEvent(event);
}

void TFormWindow::moveEvent(QMoveEvent* event) {
  StoreBounds();
  QWidget::moveEvent(event);
}

void TFormWindow::resizeEvent(QResizeEvent* event) {
  StoreBounds();
  QWidget::resizeEvent(event);
}

void TFormWindow::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
  if (event->key() == Qt::Key_Escape && form_.Modal) {
    close();
    return;
  }
  if (event->key() == Qt::Key_T && (event->modifiers() & all) == all) {
    QApplication::clipboard()->setText(ToQString(form_.ControlDescriptionText()));
    return;
  }
  if (HandleFormKey(*event)) return;
  QWidget::keyPressEvent(event);
}

void TFormWindow::closeEvent(QCloseEvent* event) {
  // The control with the focus commits its text first, as leaving it would.
  if (QWidget* focused = QApplication::focusWidget(); focused != nullptr && isAncestorOf(focused))
    focused->clearFocus();
  if (!form_.FormCloseQuery()) {
    event->ignore();
    Refresh();
    return;
  }
  form_.FormClose();
  form_.Visible = false;
  event->accept();
  if (modal_loop_ != nullptr) modal_loop_->quit();
}

void TFormWindow::ExecModal() {
  setWindowModality(Qt::ApplicationModal);
  show();
  QEventLoop loop;
  modal_loop_ = &loop;
  loop.exec();
  modal_loop_ = nullptr;
}

}  // namespace kuvo
