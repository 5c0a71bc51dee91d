#include "ui/common/form_controls.h"

#include <algorithm>

#include "foundation/collation.h"

namespace kuvo {

TFormControl* TFormControl::FindControl(const std::string& name) {
  if (Name == name) return this;
  for (const auto& child : children_)
    if (TFormControl* found = child->FindControl(name)) return found;
  return nullptr;
}

void TFormControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
}

void TFormControl::SetItemChecked(size_t item, bool checked) {
  if (item >= ItemChecked.size()) ItemChecked.resize(item + 1, false);
  ItemChecked[item] = checked;
}

void TFormControl::SetItemEnabled(size_t item, bool enabled) {
  if (item >= ItemDisabled.size()) ItemDisabled.resize(item + 1, false);
  ItemDisabled[item] = !enabled;
}

std::string TFormControl::ClassName() const {
  switch (Kind) {
    case TControlKind::Panel:
      return "TPanel";
    case TControlKind::DetailsPanel:
      return "TDetailsPanel";
    case TControlKind::Label:
      return "TLabel";
    case TControlKind::Button:
      return "TButton";
    case TControlKind::Edit:
      return "TEdit";
    case TControlKind::Memo:
      return "TMemo";
    case TControlKind::SpinEdit:
      return "TSpinEdit";
    case TControlKind::CheckBox:
      return "TCheckBox";
    case TControlKind::ComboBox:
      return "TComboBox";
    case TControlKind::ListBox:
      return "TListBox";
    case TControlKind::Grid:
      return "TKuvoGrid";
    case TControlKind::RadioButton:
      return "TRadioButton";
    case TControlKind::RadioGroup:
      return "TRadioGroup";
    case TControlKind::CheckListBox:
      return "TCheckListBox";
    case TControlKind::ListView:
      return "TListView";
    case TControlKind::OutlookList:
      return "TOutlookList";
    case TControlKind::ReviewFrame:
      return "TReviewFrame";
    case TControlKind::TabSheet:
      return "TTabSheet";
    case TControlKind::SpeedButton:
      return "TSpeedButton";
    case TControlKind::TreeView:
      return "TTreeView";
    case TControlKind::ScrollBox:
      return "TScrollBox";
    case TControlKind::Splitter:
      return "TSplitter";
    case TControlKind::StatusBar:
      return "TStatusBar";
    case TControlKind::ToolBar:
      return "TToolBar";
    case TControlKind::ToolButton:
      return "TToolButton";
  }
  return "TControl";
}

void TListViewControl::SortByCaption(int32_t direction) {
  std::stable_sort(Data.Items.begin(), Data.Items.end(), [direction](const TListViewItem& a, const TListViewItem& b) {
    const int order = CompareText(a.Caption, b.Caption);
    return direction > 0 ? order < 0 : order > 0;
  });
}

void TGridControl::SetColCount(int32_t count) {
  const size_t old_count = ColWidths.size();
  ColWidths.resize(static_cast<size_t>(std::max(count, 0)), 100);
  if (old_count == 0 && !ColWidths.empty()) ColWidths[0] = 15;
}

void TGridControl::Sort(int32_t column, bool ascending) {
  SortColumn = column;
  SortOrder = ascending ? TSortOrder::soIncreasing : TSortOrder::soDecreasing;
  bool success = true;
  if (OnSort) OnSort(column, SortOrder, success);
}

}  // namespace kuvo
