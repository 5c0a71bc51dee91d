#include "ui/common/form_controls.h"

#include <algorithm>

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
