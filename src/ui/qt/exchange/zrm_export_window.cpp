#include "ui/qt/exchange/zrm_export_window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "ui/common/image_lists.h"
#include "ui/qt/painter_canvas.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_images.h"

namespace kuvo {
namespace {

constexpr int kImageSize = 16;
constexpr int kImageGap = 2;
constexpr int kIconWidth = 2 * kImageSize + kImageGap;

// The tree control: clicks on a state image and Space reach the window.
class TOptionTreeWidget : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;
  std::function<bool(QTreeWidgetItem*, const QPoint&)> OnPress;  // true: a state image was hit
  std::function<void(QTreeWidgetItem*)> OnSpace;
  // Del and Ctrl+B, the popup's shortcuts; true when the key was used.
  std::function<bool(QTreeWidgetItem*, QKeyEvent*)> OnShortcut;

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QTreeWidgetItem* item = itemAt(event->position().toPoint());
    QTreeWidget::mousePressEvent(event);
    if (item != nullptr && event->button() == Qt::LeftButton && OnPress) OnPress(item, event->position().toPoint());
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space && currentItem() != nullptr && OnSpace) {
      OnSpace(currentItem());
      return;
    }
    if (currentItem() != nullptr && OnShortcut && OnShortcut(currentItem(), event)) return;
    QTreeWidget::keyPressEvent(event);
  }
};

// The node's state image and its image, side by side.
QIcon NodeIcon(const TExportOptionNode& node) {
  const bool has_state = node.State >= 1;
  const QImage image = node.ImageIndex >= 0 ? KuvoBitmap(node.ImageIndex, 0) : QImage();
  if (!has_state && image.isNull()) return {};
  QImage icon(kIconWidth, kImageSize, QImage::Format_ARGB32_Premultiplied);
  icon.fill(Qt::transparent);
  QPainter painter(&icon);
  if (has_state) painter.drawImage(0, 0, ToQImage(KuvoImages().ilTreeViewStateImages.GetImage(node.State)));
  if (!image.isNull()) painter.drawImage(kImageSize + kImageGap, 0, image);
  painter.end();
  return QIcon(QPixmap::fromImage(icon));
}

}  // namespace

TZRMExportWindow::TZRMExportWindow(TfmZRMExport& form, QWidget* parent)
    : TFormWindow(form, parent, TToolBar::tbNone), form_(form) {
  form_.OwnerWindow = ToWindowHandle(this);
  form_.OnBeep = [] { QApplication::beep(); };
  setWindowFlag(Qt::Dialog);

  QFont bold = font();
  bold.setBold(true);
  if (QWidget* label = WidgetOf(form.lblFileName)) label->setFont(bold);
  if (QWidget* hint = WidgetOf(form.mBlackBoxHint)) hint->setFont(bold);
  if (auto* start = qobject_cast<QPushButton*>(WidgetOf(form.bnStart))) {
    // The bundle may hold fewer button glyphs than the start glyph's index:
    // the button then says what it does.
    const QIcon glyph = KuvoIcon(kStartExportGlyph, 3);
    start->setIcon(glyph);
    start->setIconSize(QSize(kImageSize, kImageSize));
    if (glyph.isNull()) form.bnStart->Caption = "Start";
    // Start runs the form's handler first (TFormWindow's connection), then
    // the window closes when the form has its result.
    connect(start, &QPushButton::clicked, this, [this] {
      if (form_.ModalResult != mrNone) close();
    });
  }
  if (auto* close_button = qobject_cast<QPushButton*>(WidgetOf(form.bnClose)))
    connect(close_button, &QPushButton::clicked, this, [this] { close(); });
  // The panel's caption.
  if (QWidget* panel = WidgetOf(form.plOptionsTop)) {
    auto* caption = new QLabel(ToQString(form.plOptionsTop->Caption), panel);
    caption->setObjectName("lblOptionsTop");
    caption->setGeometry(8, 2, form.plOptionsTop->Width() - 16, form.plOptionsTop->Height() - 4);
  }

  QWidget* host = WidgetOf(form.tvOptions);
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tree = new TOptionTreeWidget(host);
  tree_ = tree;
  tree_->setObjectName("tvOptions");
  tree_->setHeaderHidden(true);
  tree_->setRootIsDecorated(true);
  tree_->setIndentation(19);
  tree_->setIconSize(QSize(kIconWidth, kImageSize));
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(tree_);

  tree->OnPress = [this](QTreeWidgetItem* item, const QPoint& at) {
    TExportOptionNode* node = NodeOf(item);
    if (node == nullptr || !StateImageRect(node).contains(at)) return false;
    NodeCommand([this, node] { form_.StateImageClick(node); });
    return true;
  };
  tree->OnSpace = [this](QTreeWidgetItem* item) {
    if (TExportOptionNode* node = NodeOf(item)) NodeCommand([this, node] { form_.StateImageClick(node); });
  };
  tree->OnShortcut = [this](QTreeWidgetItem* item, QKeyEvent* event) {
    TExportOptionNode* node = NodeOf(item);
    if (node == nullptr) return false;
    const TfmZRMExport::TPopupMenu menu = form_.PopupMenu(node);
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier && menu.ClearVisible) {
      RunFormHandler(&TfmZRMExport::ppClearClick);
      return true;
    }
    if (event->key() == Qt::Key_B && event->modifiers() == Qt::ControlModifier && menu.ExcludeVisible &&
        menu.ExcludeEnabled) {
      RunFormHandler(&TfmZRMExport::acToggleExcludeIncludeInExportExecute);
      return true;
    }
    return false;
  };
  connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    TExportOptionNode* node = NodeOf(item);
    if (node == nullptr) return;
    if (form_.CanExpand(node))
      node->Expanded = true;
    else
      item->setExpanded(false);
  });
  connect(tree_, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem* item) {
    if (TExportOptionNode* node = NodeOf(item)) node->Expanded = false;
  });
  connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    QTreeWidgetItem* item = tree_->itemAt(at);
    if (item == nullptr) return;
    tree_->setCurrentItem(item);
    std::unique_ptr<QMenu> menu = CreatePopupMenu(NodeOf(item));
    menu->exec(tree_->viewport()->mapToGlobal(at));
  });
  RefreshTree();
  Refresh();
}

TZRMExportWindow::~TZRMExportWindow() {
  form_.OwnerWindow = 0;
  form_.OnBeep = nullptr;
}

TExportOptionNode* TZRMExportWindow::NodeOf(const QTreeWidgetItem* item) {
  return item == nullptr ? nullptr : static_cast<TExportOptionNode*>(item->data(0, Qt::UserRole).value<void*>());
}

QTreeWidgetItem* TZRMExportWindow::ItemOf(const TExportOptionNode* node) const {
  for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it)
    if (NodeOf(*it) == node) return *it;
  return nullptr;
}

QRect TZRMExportWindow::StateImageRect(const TExportOptionNode* node) const {
  QTreeWidgetItem* item = ItemOf(node);
  if (item == nullptr || node->State < 1) return {};
  QStyleOptionViewItem option;
  option.initFrom(tree_);
  option.rect = tree_->visualItemRect(item);
  option.features = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
  option.decorationSize = tree_->iconSize();
  option.icon = item->icon(0);
  option.text = item->text(0);
  const QRect icon = tree_->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, tree_);
  return {icon.left(), icon.top(), kImageSize, icon.height()};
}

QTreeWidgetItem* TZRMExportWindow::NewItem(TExportOptionNode& node) {
  auto* item = new QTreeWidgetItem;
  item->setData(0, Qt::UserRole, QVariant::fromValue<void*>(&node));
  return item;
}

void TZRMExportWindow::SyncItem(QTreeWidgetItem& item, TExportOptionNode& node) {
  item.setText(0, ToQString(node.Text));
  item.setIcon(0, NodeIcon(node));
  bool same = item.childCount() == node.Count();
  for (int32_t i = 0; same && i < node.Count(); ++i) same = NodeOf(item.child(i)) == node.Child(i);
  if (!same) {
    qDeleteAll(item.takeChildren());
    for (int32_t i = 0; i < node.Count(); ++i) item.addChild(NewItem(*node.Child(i)));
  }
  for (int32_t i = 0; i < node.Count(); ++i) SyncItem(*item.child(i), *node.Child(i));
  const bool expanded = node.Expanded && form_.CanExpand(&node);
  if (item.isExpanded() != expanded) item.setExpanded(expanded);
}

void TZRMExportWindow::RefreshTree() {
  TExportOptionTree& options = form_.Options();
  QTreeWidgetItem* root = tree_->invisibleRootItem();
  bool same = root->childCount() == options.TopCount();
  for (int32_t i = 0; same && i < options.TopCount(); ++i) same = NodeOf(root->child(i)) == options.Top(i);
  if (!same) {
    tree_->clear();
    for (int32_t i = 0; i < options.TopCount(); ++i) tree_->addTopLevelItem(NewItem(*options.Top(i)));
  }
  for (int32_t i = 0; i < options.TopCount(); ++i) SyncItem(*root->child(i), *options.Top(i));
}

void TZRMExportWindow::NodeCommand(const std::function<void()>& command) {
  command();
  RefreshTree();
  Refresh();
}

std::unique_ptr<QMenu> TZRMExportWindow::CreatePopupMenu(TExportOptionNode* node) {
  const TfmZRMExport::TPopupMenu items = form_.PopupMenu(node);
  struct TItem {
    std::string caption;
    bool visible;
    bool enabled;
    void (TfmZRMExport::*handler)();
    QKeySequence shortcut;
    bool separator_before;
  };
  const TItem table[] = {
      {"&Activate all sub objects", items.ActivateVisible, items.ActivateEnabled, &TfmZRMExport::ppActivateAllSubClick,
       {}, false},
      {"&Deactivate all sub objects", items.ActivateVisible, items.ActivateEnabled,
       &TfmZRMExport::ppDeactivateAllSubClick, {}, false},
      {"C&lear", items.ClearVisible, true, &TfmZRMExport::ppClearClick, QKeySequence(Qt::Key_Delete), false},
      {"Mark preceding chains as black box", items.PMObjectsVisible, true, &TfmZRMExport::ppPMObjectsVisibleClick,
       {}, true},
      {items.ExcludeCaption.empty() ? "Do not export quantity" : items.ExcludeCaption, items.ExcludeVisible,
       items.ExcludeEnabled, &TfmZRMExport::acToggleExcludeIncludeInExportExecute, QKeySequence(Qt::CTRL | Qt::Key_B),
       true},
      {"Export all quantities", items.ExportAllVisible, true, &TfmZRMExport::acExportAllQuantitiesExecute, {}, false},
  };
  auto menu = std::make_unique<QMenu>(this);
  for (const TItem& item : table) {
    if (item.separator_before) menu->addSeparator();
    QAction* action = menu->addAction(ToQString(item.caption));
    action->setVisible(item.visible);
    action->setEnabled(item.enabled);
    action->setShortcut(item.shortcut);
    const auto handler = item.handler;
    connect(action, &QAction::triggered, this, [this, handler] { RunFormHandler(handler); });
  }
  return menu;
}

void TZRMExportWindow::RunFormHandler(void (TfmZRMExport::*handler)()) {
  (form_.*handler)();
  RefreshTree();
  Refresh();
}

TModalResult TZRMExportWindow::ShowModal() {
  ExecModal();
  return form_.ModalResult;
}

TModelExportForm QtModelExportForm() {
  return [](TZRMExport& exporter) {
    TfmZRMExport form(exporter);
    form.Create();
    TZRMExportWindow window(form);
    return window.ShowModal() == mrOk;
  };
}

}  // namespace kuvo
