#include "ui/common/form_controls.h"

#include <algorithm>
#include <string>

#include "foundation/number_text.h"
#include "foundation/collation.h"
#include "foundation/strings.h"

namespace kuvo {

TFormControl* TFormControl::FindControl(const std::string& name) {
  if (Name == name) return this;
  for (const auto& child : children_)
    if (TFormControl* found = child->FindControl(name)) return found;
  return nullptr;
}

void TFormControl::EnsureItemStates() {
  ItemChecked.resize(Items.size(), false);
  ItemEnabled.resize(Items.size(), true);
}

std::string TFormControl::CheckedItemsText() const {
  std::string text;
  for (size_t i = 0; i < ItemChecked.size() && i < Items.size(); ++i) {
    if (!ItemChecked[i]) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(i);
  }
  return text;
}

void TFormControl::SetCheckedItemsText(std::string_view text) {
  EnsureItemStates();
  std::fill(ItemChecked.begin(), ItemChecked.end(), false);
  if (text.empty()) return;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string_view field = text.substr(start, comma == std::string_view::npos ? comma : comma - start);
    // As the stream fields read: blank is 0, anything but an integer -1.
    const std::string trimmed = TrimWhite(field);
    const int32_t index = trimmed.empty() ? 0 : TryTextToInt(trimmed).value_or(-1);
    if (index >= 0 && static_cast<size_t>(index) < ItemChecked.size()) ItemChecked[index] = true;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
}

int32_t TFormControl::CheckedItemsBits() const {
  uint32_t bits = 0;
  for (size_t i = 0; i < ItemChecked.size() && i < Items.size() && i < 32; ++i)
    if (ItemChecked[i]) bits |= 1u << i;
  return static_cast<int32_t>(bits);
}

void TFormControl::SetCheckedItemsBits(int32_t bits) {
  EnsureItemStates();
  for (size_t i = 0; i < ItemChecked.size(); ++i)
    ItemChecked[i] = i < 32 && (static_cast<uint32_t>(bits) & (1u << i)) != 0;
}

std::string TFormControl::SelText() const {
  if (SelStart >= Text.size()) return {};
  return Text.substr(SelStart, SelLength);
}

void TFormControl::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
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
