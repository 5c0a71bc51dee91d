#include "ui/common/grid_description.h"

#include <algorithm>

#include "foundation/text_scanner.h"
#include "ui/common/copy_paste_description.h"
#include "ui/common/form_text.h"

namespace kuvo {

TGridDescription::TGridDescription(TGridControl* grid, std::vector<uint8_t> column_kinds)
    : ColumnKinds(std::move(column_kinds)), grid_(grid) {
  const size_t n = ColumnKinds.size();
  RowValues.resize(n);
  ColumnCaptions.resize(n);
  ColumnMap.resize(n);
  for (size_t i = 0; i < n; ++i) ColumnMap[i] = static_cast<int32_t>(i);
}

std::string TGridDescription::GetColumnCaption(int32_t column) const {
  std::string caption =
      column >= 0 && column < static_cast<int32_t>(ColumnCaptions.size()) ? ColumnCaptions[column] : std::string();
  if (OnGetColumnCaption) {
    std::string asked = caption;
    bool use_default = true;
    OnGetColumnCaption(asked, column + 1, use_default);
    if (!use_default) return asked;
  }
  return caption;
}

void TGridDescription::ParseTableRow(std::string_view text, const TGridRect& range, size_t& pos, bool& empty) {
  std::fill(RowValues.begin(), RowValues.end(), std::string());
  empty = true;
  const int32_t count = ColumnCount();
  const int32_t first = std::max(range.Left, 0);
  const int32_t last = range.Right < range.Left ? count - 1 : std::min(range.Right, count - 1);

  // A line that names an object by its GUID fills the first read column.
  size_t guid_pos = pos;
  std::string guid_text;
  if (first < count && ReadGuidField(text, guid_pos, guid_text)) {
    const int32_t data_column = ColumnMap[first];
    if (data_column >= 0 && data_column < static_cast<int32_t>(RowValues.size())) RowValues[data_column] = guid_text;
    empty = false;
    pos = guid_pos;
  } else {
    for (int32_t column = first; column <= last; ++column) {
      size_t end = pos;
      switch (static_cast<TCopyPasteFieldType>(ColumnKinds[column])) {
        case TCopyPasteFieldType::cpftConst:
        case TCopyPasteFieldType::cpftString:
          FindFieldEnd(text, pos, end);
          break;
        case TCopyPasteFieldType::cpftInteger:
          FindIntegerFieldEnd(text, pos, end);
          break;
        case TCopyPasteFieldType::cpftFloat:
          FindNumberFieldEnd(text, pos, end);
          break;
        default:
          continue;
      }
      if (end > pos) {
        empty = false;
        const int32_t data_column = ColumnMap[column];
        if (data_column >= 0 && data_column < static_cast<int32_t>(RowValues.size()))
          RowValues[data_column] = UnescapeCellText(text.substr(pos - 1, end - pos));
      }
      // On to the next separator; a tab there is stepped over.
      const int64_t separator = FindNextDelimiter(" \t\r\n", text, static_cast<int64_t>(end));
      pos = separator < 0 ? text.size() + 1 : static_cast<size_t>(separator);
      if (pos <= text.size() && text[pos - 1] == '\t') ++pos;
    }
  }
  if (pos <= text.size()) SkipToNextLine(text, pos);
}

size_t TGridDescription::SkipHeaderLines(std::string_view text) const {
  size_t pos = 1;
  const int32_t headers = grid_ != nullptr ? grid_->FixedRows : 1;
  for (int32_t i = 0; i < headers; ++i) SkipToNextLine(text, pos);
  return pos;
}

bool TGridDescription::ParseTableText(std::string_view text, const TGridRect& range, bool skip_headers) {
  size_t pos = skip_headers ? SkipHeaderLines(text) : 1;
  while (pos <= text.size()) {
    bool empty = false;
    const size_t before = pos;
    ParseTableRow(text, range, pos, empty);
    if (pos == before) break;
  }
  return true;
}

void TGridDescription::ApplyTableText(std::string_view text, const TGridRect& range, bool skip_headers) {
  if (grid_ == nullptr || !grid_->OnChangeCell) return;
  int32_t row = range.Top >= 0 ? range.Top : grid_->RowCount - TrailingRowCount - 1;
  const int32_t count = ColumnCount();
  const int32_t first = std::max(range.Left, 0);
  const int32_t last = range.Right < range.Left ? count - 1 : range.Right;
  TGridRect taken{-1, -1, -1, -1};
  size_t pos = skip_headers ? SkipHeaderLines(text) : 1;
  while (pos <= text.size()) {
    bool empty = false;
    const size_t before = pos;
    ParseTableRow(text, range, pos, empty);
    if (empty) {
      if (pos == before) break;
      continue;
    }
    bool row_dropped = false;
    for (int32_t column = 0; column < count && !row_dropped; ++column) {
      const int32_t data_column = ColumnMap[column];
      if (data_column < first || data_column > last) continue;
      std::string value = RowValues[data_column];
      bool can_change = true;
      const int32_t grid_column = data_column + grid_->FixedCols;
      grid_->OnChangeCell(grid_column, row, value, can_change);
      if (can_change) {
        if (taken.Left < 0) {
          taken = {grid_column, row, grid_column, row};
        } else {
          taken.Left = std::min(taken.Left, grid_column);
          taken.Right = std::max(taken.Right, grid_column);
          taken.Top = std::min(taken.Top, row);
          taken.Bottom = std::max(taken.Bottom, row);
        }
      } else if (!KeepRowsOnRefusal &&
                 std::find(RequiredColumns.begin(), RequiredColumns.end(), data_column) != RequiredColumns.end()) {
        row_dropped = true;
      }
    }
    if (!row_dropped) ++row;
  }
  if (taken.Left >= 0) {
    grid_->Row = taken.Top;
    grid_->Col = taken.Left;
    grid_->Selection = taken;
  }
}

}  // namespace kuvo
