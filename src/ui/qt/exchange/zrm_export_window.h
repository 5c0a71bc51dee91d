// The "Export model file" window on Qt Widgets: the form's controls as
// TFormWindow builds them (without the editor tool bar), and in place of the
// tvOptions panel a tree control mirroring the export's option tree. Each
// item shows the node's state image and its image side by side; a click on
// the state image (or Space on the current item) is the form's
// StateImageClick, a right click selects the item and opens the popup menu;
// Del (Clear) and Ctrl+B (the quantity toggle) act on the current item.
// After every command the items follow the nodes again (RefreshTree).
//
// Start closes the window once the form has a modal result; the window's
// close box and Escape close it without one (cancel).
//
// The window borrows the form, which must outlive it.
//
// Threads: the Qt main thread.
#pragma once

#include <QMenu>
#include <QTreeWidget>

#include <memory>

#include "exchange/zrm_export_form.h"
#include "ui/qt/form_window.h"


namespace kuvo {

class TZRMExportWindow : public TFormWindow {
 public:
  explicit TZRMExportWindow(TfmZRMExport& form, QWidget* parent = nullptr);
  // The form no longer names this window as the owner of its boxes.
  ~TZRMExportWindow() override;

  TfmZRMExport& ExportForm() { return form_; }
  QTreeWidget* Tree() const { return tree_; }
  // The item showing the node; nullptr when none does.
  QTreeWidgetItem* ItemOf(const TExportOptionNode* node) const;
  static TExportOptionNode* NodeOf(const QTreeWidgetItem* item);
  // Where a node's state image is drawn, in the tree's viewport.
  QRect StateImageRect(const TExportOptionNode* node) const;
  // The items from the option tree's nodes as they are now.
  void RefreshTree();
  // The popup menu of a node, built but not shown: running one of its
  // actions runs the form's handler and refreshes the tree.
  std::unique_ptr<QMenu> CreatePopupMenu(TExportOptionNode* node);
  // Shows the window modally until it closes; the form's modal result
  // (mrNone when it was closed without Start or Close).
  TModalResult ShowModal();

 private:
  void SyncItem(QTreeWidgetItem& item, TExportOptionNode& node);
  QTreeWidgetItem* NewItem(TExportOptionNode& node);
  void NodeCommand(const std::function<void()>& command);
  void RunFormHandler(void (TfmZRMExport::*handler)());

  TfmZRMExport& form_;
  QTreeWidget* tree_;
};

// The export window as the program's model export form
// (RegisterModelExportForm): the form over the prepared export, shown
// modally; true when it closed with Start.
TModelExportForm QtModelExportForm();

}  // namespace kuvo
