// TGridDescription: how the table text of one grid reads and pastes: the
// kind of each text column, the data column it fills, the columns whose
// refused change drops a whole row, the column captions and the cells a paste
// fills. A form keeps one per described grid and frees them with itself.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/common/form_controls.h"

namespace kuvo {

class TGridDescription {
 public:
  // The description of `grid` (not owned) with one text column per entry of
  // `column_kinds` (TCopyPasteFieldType values), filling data columns 0, 1, ...
  TGridDescription(TGridControl* grid, std::vector<uint8_t> column_kinds);

  TGridControl* Control() const { return grid_; }
  int32_t ColumnCount() const { return static_cast<int32_t>(ColumnKinds.size()); }
  // The caption of a column; the callback, when set, may replace it.
  std::string GetColumnCaption(int32_t column) const;

  // Reads one line at Pos into RowValues (all cleared first). A line whose
  // fourth field is a braced GUID gives that GUID as the value of the first
  // read column. Empty tells that no field held text.
  void ParseTableRow(std::string_view text, const TGridRect& range, size_t& pos, bool& empty);
  // Whether the text reads as a table for the range (header lines skipped
  // when asked); reading a table does not fail.
  bool ParseTableText(std::string_view text, const TGridRect& range, bool skip_headers);
  // Hands every read cell to the grid's OnChangeCell, a row per line, from
  // the range's top row (or after the data rows); then selects the taken
  // cells. Nothing without a change handler.
  void ApplyTableText(std::string_view text, const TGridRect& range, bool skip_headers);

  std::vector<uint8_t> ColumnKinds;
  std::vector<std::string> RowValues;
  std::vector<int32_t> ColumnMap;
  std::vector<int32_t> RequiredColumns;
  std::vector<std::string> ColumnCaptions;
  // (in/out caption, column + 1, in/out use default).
  std::function<void(std::string&, int32_t, bool&)> OnGetColumnCaption;
  TGridRect PasteRange{-1, -1, -1, -1};
  bool KeepRowsOnRefusal = false;
  int32_t TrailingRowCount = 0;

 private:
  size_t SkipHeaderLines(std::string_view text) const;
  TGridControl* grid_;
};

}  // namespace kuvo
