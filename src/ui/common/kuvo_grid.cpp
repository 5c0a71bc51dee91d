#include "ui/common/kuvo_grid.h"

#include <algorithm>
#include <utility>

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"

namespace kuvo {
namespace {

bool Intersects(const TRect& a, const TRect& b) {
  return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

bool IsEmpty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

}  // namespace

TKuvoGrid::TKuvoGrid(std::string name) : TGridControl(std::move(name)), editor_(*this), slider_(*this) {
  SortColumn = 0;
  SortOrder = TSortOrder::soNoOrder;
  // The slider is as high as a row when that is above 22, as wide as a row
  // is high, until it is laid over its cell.
  slider_.Bounds = TRect::Bounds(0, 0, DefaultRowHeight, DefaultRowHeight > 22 ? DefaultRowHeight : 23);
  editor_.Bounds = TRect::Bounds(0, 0, DefaultColWidth - 2, DefaultRowHeight - 2);
  AssistantButton.Bounds = TRect::Bounds(0, 0, DefaultRowHeight, DefaultRowHeight);
  slider_.OnChange = [this](TKuvoTrackBar& slider) { CommitCell(slider.Col, slider.Row); };
  client_width_ = Width();
  client_height_ = Height();
}

TKuvoGrid::~TKuvoGrid() = default;

// ---- Layout and scrolling ----

void TKuvoGrid::SetClientSize(int32_t width, int32_t height) {
  client_width_ = std::max(width, 0);
  client_height_ = std::max(height, 0);
  SetTopRow(top_row_);
  SetLeftCol(left_col_);
}

void TKuvoGrid::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  const int32_t change = width - Width();
  if (change != 0 && StretchColumn >= 0 && StretchColumn < ColCount()) {
    int32_t& stretched = ColWidths[static_cast<size_t>(StretchColumn)];
    stretched = std::max(stretched + change, 5);
  }
  TGridControl::SetBounds(left, top, width, height);
  SetClientSize(width, height);
}

void TKuvoGrid::LayoutChanged() {
  const int32_t last_col = std::max(FixedCols, ColCount() - 1);
  const int32_t last_row = std::max(FixedRows, RowCount - 1);
  Col = std::clamp(Col, FixedCols, last_col);
  Row = std::clamp(Row, FixedRows, last_row);
  anchor_col_ = std::clamp(anchor_col_, FixedCols, last_col);
  anchor_row_ = std::clamp(anchor_row_, FixedRows, last_row);
  Selection = {std::clamp(Selection.Left, FixedCols, last_col), std::clamp(Selection.Top, FixedRows, last_row),
               std::clamp(Selection.Right, FixedCols, last_col), std::clamp(Selection.Bottom, FixedRows, last_row)};
  SetTopRow(top_row_);
  SetLeftCol(left_col_);
}

int32_t TKuvoGrid::VisibleRowCount() const {
  const int32_t step = RowStep();
  const int32_t room = client_height_ - FixedRows * step - DefaultRowHeight;
  int32_t count = room < 0 ? 0 : room / step + 1;
  count = std::min(count, RowCount - top_row_);
  return std::max(count, 1);
}

int32_t TKuvoGrid::VisibleColCount() const {
  int32_t x = 0;
  for (int32_t c = 0; c < FixedCols && c < ColCount(); ++c) x += ColWidths[static_cast<size_t>(c)] + GridLineWidth;
  int32_t count = 0;
  for (int32_t c = left_col_; c < ColCount(); ++c) {
    x += ColWidths[static_cast<size_t>(c)];
    if (x > client_width_) break;
    x += GridLineWidth;
    ++count;
  }
  return std::max(count, 1);
}

int32_t TKuvoGrid::MaxTopRow() const {
  const int32_t step = RowStep();
  const int32_t room = client_height_ - FixedRows * step - DefaultRowHeight;
  const int32_t fitting = room < 0 ? 1 : room / step + 1;
  return std::max(FixedRows, RowCount - fitting);
}

int32_t TKuvoGrid::MaxLeftCol() const {
  int32_t room = client_width_;
  for (int32_t c = 0; c < FixedCols && c < ColCount(); ++c) room -= ColWidths[static_cast<size_t>(c)] + GridLineWidth;
  int32_t col = ColCount() - 1;
  int32_t used = ColCount() > 0 ? ColWidths.back() : 0;
  while (col > FixedCols && used + GridLineWidth + ColWidths[static_cast<size_t>(col - 1)] <= room) {
    --col;
    used += GridLineWidth + ColWidths[static_cast<size_t>(col)];
  }
  return std::max(col, FixedCols);
}

void TKuvoGrid::SetTopRow(int32_t row) {
  const int32_t clamped = std::clamp(row, FixedRows, std::max(FixedRows, MaxTopRow()));
  if (clamped == top_row_) return;
  top_row_ = clamped;
  TopLeftChanged();
}

void TKuvoGrid::SetLeftCol(int32_t col) {
  const int32_t clamped = std::clamp(col, FixedCols, std::max(FixedCols, MaxLeftCol()));
  if (clamped == left_col_) return;
  left_col_ = clamped;
  TopLeftChanged();
}

int32_t TKuvoGrid::ColLeft(int32_t col) const {
  if (col < 0 || col >= ColCount() || (col >= FixedCols && col < left_col_)) return -1;
  int32_t x = 0;
  for (int32_t c = 0; c < FixedCols && c < ColCount(); ++c) {
    if (c == col) return x;
    x += ColWidths[static_cast<size_t>(c)] + GridLineWidth;
  }
  for (int32_t c = left_col_; c < col; ++c) x += ColWidths[static_cast<size_t>(c)] + GridLineWidth;
  return x;
}

bool TKuvoGrid::IsCellVisible(int32_t col, int32_t row) const { return !IsEmpty(CellRect(col, row)); }

TRect TKuvoGrid::CellRect(int32_t col, int32_t row) const {
  if (row < 0 || row >= RowCount || (row >= FixedRows && row < top_row_)) return {};
  const int32_t x = ColLeft(col);
  if (x < 0 || x >= client_width_) return {};
  const int32_t step = RowStep();
  const int32_t y = row < FixedRows ? row * step : (FixedRows + row - top_row_) * step;
  if (y >= client_height_) return {};
  return TRect::Bounds(x, y, ColWidths[static_cast<size_t>(col)], DefaultRowHeight);
}

void TKuvoGrid::MouseToCell(int32_t x, int32_t y, int32_t& col, int32_t& row) const {
  col = -1;
  row = -1;
  if (x < 0 || y < 0 || x >= client_width_ || y >= client_height_) return;
  const int32_t step = RowStep();
  const int32_t line = y / step;
  const int32_t r = line < FixedRows ? line : top_row_ + line - FixedRows;
  if (r >= RowCount) return;
  int32_t left = 0;
  for (int32_t c = 0; c < ColCount(); ++c) {
    if (c >= FixedCols && c < left_col_) continue;
    const int32_t right = left + ColWidths[static_cast<size_t>(c)] + GridLineWidth;
    if (x < right) {
      col = c;
      row = r;
      return;
    }
    left = right;
  }
}

void TKuvoGrid::ScrollIntoView(int32_t col, int32_t row) {
  int32_t top = top_row_;
  if (row >= FixedRows) {
    if (row < top_row_)
      top = row;
    else if (row >= top_row_ + VisibleRowCount())
      top = row - VisibleRowCount() + 1;
  }
  int32_t left = left_col_;
  if (col >= FixedCols) {
    if (col < left_col_) {
      left = col;
    } else {
      // Move right until the column ends inside the client area.
      auto fits = [&](int32_t from) {
        int32_t x = 0;
        for (int32_t c = 0; c < FixedCols; ++c) x += ColWidths[static_cast<size_t>(c)] + GridLineWidth;
        for (int32_t c = from; c <= col; ++c) x += ColWidths[static_cast<size_t>(c)] + (c < col ? GridLineWidth : 0);
        return x <= client_width_;
      };
      while (left < col && !fits(left)) ++left;
    }
  }
  if (top == top_row_ && left == left_col_) return;
  top_row_ = std::clamp(top, FixedRows, std::max(FixedRows, RowCount - 1));
  left_col_ = std::clamp(left, FixedCols, std::max(FixedCols, ColCount() - 1));
  TopLeftChanged();
}

void TKuvoGrid::TopLeftChanged() {
  if (editor_.Visible || slider_.Visible || AssistantButton.Visible || assistant_shown_ ||
      (cell_type_ == TCellType::ctpSlider && !slider_.Visible && IsCellVisible(Col, Row))) {
    ShowCellEditor(Col, Row, false);
  } else if (assistant_.Control != nullptr && !AssistantButton.Visible) {
    PlaceAssistantButton(Col, Row);
  }
  Invalidate();
  if (OnTopLeftChanged) OnTopLeftChanged();
}

// ---- Painting ----

void TKuvoGrid::Paint(TCanvas& canvas, const TRect& area) {
  const int32_t step = RowStep();
  const TRect client{0, 0, client_width_, client_height_};
  int32_t used_right = 0;
  int32_t used_bottom = 0;
  auto paint_row = [&](int32_t row, int32_t y) {
    used_bottom = y + step;
    if (y >= area.Bottom || y + step <= area.Top) return;
    int32_t x = 0;
    auto paint_cell = [&](int32_t col) {
      const int32_t w = ColWidths[static_cast<size_t>(col)];
      const TRect rect = TRect::Bounds(x, y, w, DefaultRowHeight);
      const TRect with_lines = TRect::Bounds(x, y, w + GridLineWidth, step);
      if (Intersects(with_lines, area)) {
        TGridDrawState state;
        state.Fixed = col < FixedCols || row < FixedRows;
        state.Selected = !state.Fixed && col >= Selection.Left && col <= Selection.Right && row >= Selection.Top &&
                         row <= Selection.Bottom;
        state.Focused = col == Col && row == Row && Focus != TGridFocus::Outside;
        DrawCell(canvas, col, row, rect, state);
        // The platform grid's focus frame on the current cell.
        if (state.Focused && !state.Fixed && GridFocused()) {
          canvas.Brush.Color = clHighlight;
          canvas.FrameRect(rect);
        }
        const bool vert = (Options & (state.Fixed ? goFixedVertLine : goVertLine)) != 0;
        const bool horz = (Options & (state.Fixed ? goFixedHorzLine : goHorzLine)) != 0;
        canvas.Brush.Style = TBrushStyle::Solid;
        canvas.Brush.Color = vert ? (state.Fixed ? clBtnShadow : clSilver) : Color;
        canvas.FillRect({rect.Right, y, rect.Right + GridLineWidth, y + step});
        canvas.Brush.Color = horz ? (state.Fixed ? clBtnShadow : clSilver) : Color;
        canvas.FillRect({x, rect.Bottom, rect.Right, rect.Bottom + GridLineWidth});
      }
      x += w + GridLineWidth;
      used_right = std::max(used_right, x);
    };
    for (int32_t col = 0; col < FixedCols && col < ColCount() && x < client_width_; ++col) paint_cell(col);
    for (int32_t col = left_col_; col < ColCount() && x < client_width_; ++col) paint_cell(col);
  };
  int32_t y = 0;
  for (int32_t row = 0; row < FixedRows && row < RowCount && y < client_height_; ++row, y += step) paint_row(row, y);
  for (int32_t row = top_row_; row < RowCount && y < client_height_; ++row, y += step) paint_row(row, y);
  // What lies beyond the last column and below the last row.
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.Brush.Color = Color;
  const TRect right_rest{used_right, 0, client.Right, client.Bottom};
  const TRect bottom_rest{0, used_bottom, std::min(used_right, client.Right), client.Bottom};
  if (!IsEmpty(right_rest) && Intersects(right_rest, area)) canvas.FillRect(right_rest);
  if (!IsEmpty(bottom_rest) && Intersects(bottom_rest, area)) canvas.FillRect(bottom_rest);
}

void TKuvoGrid::DrawCell(TCanvas& canvas, int32_t col, int32_t row, const TRect& rect, TGridDrawState state) {
  if (state.Fixed) {
    canvas.Brush.Color = FixedColor;
    canvas.Font.Color = clWindowText;
    canvas.Pen.Color = clWindowText;
  } else if (state.Selected && !state.Focused && GridFocused()) {
    canvas.Brush.Color = clHighlight;
    canvas.Font.Color = clHighlightText;
    canvas.Pen.Color = clHighlightText;
  } else {
    canvas.Brush.Color = (row - FixedRows) % 2 == 0 ? Color : kAlternateRowColor;
    canvas.Font.Color = clWindowText;
    canvas.Pen.Color = clWindowText;
  }
  canvas.Brush.Style = TBrushStyle::Solid;
  canvas.FillRect(rect);
  if (OnDrawCell)
    OnDrawCell(canvas, col, row, rect, state);
  else
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 2, GetEditText(col, row));
  if (row == 0 && col == SortColumn && SortOrder != TSortOrder::soNoOrder) DrawSortMark(canvas, rect);
}

void TKuvoGrid::DrawSortMark(TCanvas& canvas, const TRect& rect) {
  const int32_t d = rect.Width() > 17 ? 4 : 0;
  const int32_t r = rect.Right - d;
  const int32_t t = rect.Top;
  // A triangle pointing up (increasing) or down, lit on two sides and
  // shaded on the third.
  const bool up = SortOrder == TSortOrder::soIncreasing;
  const TPoint points[3] = {up ? TPoint{r - 12, t + 11} : TPoint{r - 4, t + 4},
                            up ? TPoint{r - 4, t + 11} : TPoint{r - 12, t + 4},
                            up ? TPoint{r - 8, t + 4} : TPoint{r - 8, t + 11}};
  canvas.Pen.Color = up ? clBtnHighlight : clBtnShadow;
  canvas.MoveTo(points[0].X, points[0].Y);
  canvas.LineTo(points[1].X, points[1].Y);
  canvas.LineTo(points[2].X, points[2].Y);
  canvas.Pen.Color = up ? clBtnShadow : clBtnHighlight;
  canvas.LineTo(points[0].X, points[0].Y);
}

void TKuvoGrid::Invalidate() const {
  if (OnRepaint) OnRepaint();
}

// ---- Texts ----

std::string TKuvoGrid::GetEditText(int32_t col, int32_t row) const {
  return OnGetEditText ? OnGetEditText(col, row) : std::string();
}

std::string TKuvoGrid::GetEditMask(int32_t col, int32_t row) const {
  return OnGetEditMask ? OnGetEditMask(col, row) : std::string();
}

// ---- Focus ----

bool TKuvoGrid::SafeSetFocus(TGridFocus target) {
  bool can = false;
  switch (target) {
    case TGridFocus::Outside:
      can = true;
      break;
    case TGridFocus::Grid:
      can = Visible && Enabled;
      break;
    case TGridFocus::Editor:
      can = editor_.Visible;
      break;
    case TGridFocus::Slider:
      can = slider_.Visible;
      break;
    case TGridFocus::AssistantButton:
      can = AssistantButton.Visible;
      break;
    case TGridFocus::AssistantControl:
      can = assistant_.Control != nullptr && assistant_.Control->Visible;
      break;
  }
  if (can) Focus = target;
  return can;
}

// ---- The current cell ----

void TKuvoGrid::GetAssistant(int32_t col, int32_t row) {
  if (!OnGetAssistant) {
    assistant_.Control = nullptr;
    return;
  }
  TGridAssistant answer;
  OnGetAssistant(col, row, answer);
  cell_type_ = answer.CellType;
  if (cell_type_ == TCellType::ctpSlider) {
    double min = 0;
    double max = 10;
    double step = 1;
    if (OnGetSliderRange) OnGetSliderRange(col, row, min, max, step);
    slider_.SetMinimum(min);
    slider_.SetMaximum(max);
    slider_.SetStep(step);
    slider_.LineSize = std::max(slider_.Frequency(), 1);
  }
  AssistantCaption = answer.Caption;
  AssistantGlyph = answer.Glyph;
  assistant_ = std::move(answer);
}

bool TKuvoGrid::SelectCell(int32_t col, int32_t row) {
  if (col < FixedCols || row < FixedRows) return false;
  bool result = EndEdit();
  if (!result) return false;
  GetAssistant(col, row);
  if (cell_type_ == TCellType::ctpSlider) {
    ShowCellEditor(col, row, true);
  } else {
    slider_.Visible = false;
    if (assistant_.Control != nullptr) PlaceAssistantButton(col, row);
  }
  if (OnSelectCell) OnSelectCell(col, row, result);
  return result;
}

bool TKuvoGrid::FocusCell(int32_t col, int32_t row, bool extend_selection) {
  if (RowCount <= FixedRows || ColCount() <= FixedCols) return false;
  col = std::clamp(col, FixedCols, ColCount() - 1);
  row = std::clamp(row, FixedRows, RowCount - 1);
  if (!SelectCell(col, row)) return false;
  MoveCurrent(col, row, extend_selection);
  return true;
}

void TKuvoGrid::MoveCurrent(int32_t col, int32_t row, bool extend) {
  Col = col;
  Row = row;
  if (!extend || (Options & goRangeSelect) == 0) {
    anchor_col_ = col;
    anchor_row_ = row;
  }
  Selection = {std::min(anchor_col_, col), std::min(anchor_row_, row), std::max(anchor_col_, col),
               std::max(anchor_row_, row)};
  if ((Options & goRowSelect) != 0) {
    Selection.Left = FixedCols;
    Selection.Right = ColCount() - 1;
  }
  ScrollIntoView(col, row);
  // A slider laid over the cell before the scroll moves with it.
  if (slider_.Visible && slider_.Col == col && slider_.Row == row) ShowCellEditor(col, row, false);
  Invalidate();
}

void TKuvoGrid::NextCell() {
  int32_t col = Col;
  int32_t row = Row;
  if (col < ColCount() - 1) {
    ++col;
  } else {
    col = FixedCols;
    if (row < RowCount - 1) ++row;
  }
  FocusCell(col, row);
}

void TKuvoGrid::TabToNeighbour(TShiftState shift) {
  if (!CommitCell(Col, Row)) return;
  if (shift.Shift)
    PreviousCell();
  else
    NextCell();
}

void TKuvoGrid::PreviousCell() {
  int32_t col = Col;
  int32_t row = Row;
  if (col < 2) {
    col = ColCount() - 1;
    if (row > 1) --row;
  } else {
    --col;
  }
  FocusCell(col, row);
}

// ---- Editing ----

void TKuvoGrid::ShowCellEditor(int32_t col, int32_t row, bool force) {
  const TRect rect = CellRect(col, row);
  if (!IsEmpty(rect)) {
    PlaceAssistantButton(col, row);
    const int32_t button_width = AssistantButton.Visible ? AssistantButton.Bounds.Width() : 0;
    if (cell_type_ == TCellType::ctpSlider) {
      editor_.Visible = false;
      slider_.Bounds = TRect::Bounds(rect.Left, rect.Top, rect.Width() - button_width, std::max(DefaultRowHeight, 23));
      if (!(slider_.Visible && slider_.Col == col && slider_.Row == row)) {
        // A text that is no number shows the slider at its minimum.
        const auto value = TryTextToFloat(GetEditText(col, row));
        slider_.SetValue(value.value_or(slider_.MinValue()));
        slider_.RememberedValue = slider_.GetValue();
        slider_.Col = col;
        slider_.Row = row;
      }
      slider_.Visible = true;
    } else if (cell_type_ == TCellType::ctpText && (editor_.Visible || force)) {
      slider_.Visible = false;
      editor_.Bounds =
          TRect::Bounds(rect.Left + 1, rect.Top + 1, rect.Width() - 2 - button_width, DefaultRowHeight - 2);
      if (!editor_.Visible || editor_.Col != col || editor_.Row != row) {
        editor_.Text = GetEditText(col, row);
        editor_.EntryText = editor_.Text;
        editor_.SelectAll();
        editor_.Col = Col;
        editor_.Row = Row;
        editor_.CaretMode = false;
        editor_.PendingMove = false;
      }
      editor_.Visible = true;
      SafeSetFocus(TGridFocus::Editor);
    } else {
      editor_.Visible = false;
      slider_.Visible = false;
      if (Visible) SafeSetFocus(TGridFocus::Grid);
    }
  } else if (editor_.Visible || slider_.Visible) {
    const int32_t c = editor_.Visible ? editor_.Col : slider_.Col;
    const int32_t r = editor_.Visible ? editor_.Row : slider_.Row;
    if (CommitCell(c, r))
      slider_.Visible = false;
    else
      ScrollIntoView(c, r);
    if (editor_.Visible)
      Invalidate();
    else
      AssistantButton.Visible = false;
  } else {
    AssistantButton.Visible = false;
  }
  Invalidate();
}

void TKuvoGrid::PlaceAssistantButton(int32_t col, int32_t row) {
  const TRect rect = CellRect(col, row);
  if (!IsEmpty(rect) && assistant_.Control != nullptr) {
    const int32_t size = AssistantButton.Bounds.Width();
    AssistantButton.Bounds = TRect::Bounds(rect.Right - size, rect.Top, size, AssistantButton.Bounds.Height());
    AssistantButton.Visible = true;
  } else {
    AssistantButton.Visible = false;
  }
}

void TKuvoGrid::HideAssistantControl() {
  if (assistant_.Control != nullptr && !assistant_.ControlIsForm) assistant_.Control->Visible = false;
  assistant_shown_ = false;
  if (Focus == TGridFocus::AssistantControl) SafeSetFocus(TGridFocus::Grid);
}

void TKuvoGrid::ShowAssistant() {
  TFormControl* control = assistant_.Control;
  if (control == nullptr) return;
  if (assistant_.ControlIsForm) {
    if (OnExecuteAssistant) OnExecuteAssistant(Col, Row);
    return;
  }
  // Below the cell in the parent's co-ordinates; above it when it would
  // leave the parent, right-aligned with it when it would leave its width.
  const TRect cell = CellRect(Col, Row);
  const TFormControl* parent = control->Parent();
  int32_t left = Left() + cell.Left;
  int32_t top = Top() + cell.Bottom;
  if (parent != nullptr && top + control->Height() > parent->Height()) top = Top() + cell.Top - control->Height();
  if (parent != nullptr && left + control->Width() > parent->Width()) left = Left() + cell.Right - control->Width();
  control->SetBounds(left, top, control->Width(), control->Height());
  control->Visible = true;
  SafeSetFocus(TGridFocus::AssistantControl);
  assistant_shown_ = true;
  Invalidate();
}

void TKuvoGrid::CancelMode() {
  if (!assistant_shown_) return;
  slider_.Visible = false;
  AssistantButton.Visible = false;
  HideAssistantControl();
  Invalidate();
}

void TKuvoGrid::AssistantClosed() {
  if (editor_.Visible && Focus != TGridFocus::Editor)
    EditorExit(TGridFocus::Editor, Focus);
  else if (slider_.Visible && Focus != TGridFocus::Slider)
    EditorExit(TGridFocus::Slider, Focus);
  AssistantButton.Visible = false;
  Invalidate();
}

bool TKuvoGrid::CommitCell(int32_t col, int32_t row) {
  if (commit_guard_) return true;
  commit_guard_ = true;
  struct TGuardReset {
    bool& flag;
    ~TGuardReset() { flag = false; }
  } reset{commit_guard_};

  bool result = true;
  if (OnChangeCell) {
    bool change = false;
    switch (cell_type_) {
      case TCellType::ctpLogical:
        change = true;
        break;
      case TCellType::ctpSlider:
        change = slider_.GetValue() != slider_.RememberedValue;
        break;
      case TCellType::ctpText:
        change = TrimWhite(editor_.EntryText) != TrimWhite(editor_.Text);
        break;
      default:
        break;
    }
    if (change) {
      std::string value = cell_type_ == TCellType::ctpSlider   ? FloatToText(slider_.GetValue())
                          : cell_type_ == TCellType::ctpLogical ? std::string(">")
                                                                : editor_.Text;
      OnChangeCell(col, row, value, result);
      if (result) {
        // The value now stored is what a later move is compared with, so
        // that moving back to the first value is a change again.
        if (cell_type_ == TCellType::ctpSlider) slider_.RememberedValue = slider_.GetValue();
        if (in_press_) committed_in_press_ = true;
        Invalidate();
      } else if (cell_type_ == TCellType::ctpSlider) {
        if (value != FloatToText(slider_.GetValue())) {
          if (const auto number = TryTextToFloat(value)) slider_.SetValue(*number);
        } else {
          slider_.SetValue(slider_.RememberedValue);
        }
      } else if (cell_type_ == TCellType::ctpText && !SameText(value, editor_.Text)) {
        editor_.Text = TrimWhite(value);
        editor_.SelectAll();
      }
    }
  }
  if (result && (editor_.Visible || slider_.Visible)) {
    editor_.Visible = false;
    if (assistant_shown_) HideAssistantControl();
    if (Focus == TGridFocus::Editor) SafeSetFocus(TGridFocus::Grid);
  }
  if (!result && editor_.Visible && !editor_.CaretMode) editor_.ToggleCaretMode();
  return result;
}

bool TKuvoGrid::EndEdit() {
  if (editor_.Visible) {
    if (!CommitCell(editor_.Col, editor_.Row)) return false;
    SafeSetFocus(TGridFocus::Grid);
    return true;
  }
  if (slider_.Visible) return CommitCell(slider_.Col, slider_.Row);
  AssistantButton.Visible = false;
  if (assistant_shown_) HideAssistantControl();
  return true;
}

void TKuvoGrid::EditorExit(TGridFocus left, TGridFocus to) {
  Focus = to;
  if (to != TGridFocus::Outside) return;
  if (cell_type_ == TCellType::ctpLogical || cell_type_ == TCellType::ctpSelection) return;
  // A refused value keeps the user where the value was typed; an accepted
  // one leaves the focus with the control the user went to.
  if (!CommitCell(Col, Row)) SafeSetFocus(left);
}

// ---- Sorting, deleting, copying ----

void TKuvoGrid::Sort(int32_t column, TSortOrder order) {
  if (!EndEdit()) return;
  bool success = true;
  if (OnSort) OnSort(column, order, success);
  if (OnSort && success) {
    SortColumn = column;
    SortOrder = order;
  } else {
    SortOrder = TSortOrder::soNoOrder;
  }
  Invalidate();
}

void TKuvoGrid::Sort(int32_t column, bool ascending) {
  Sort(column, ascending ? TSortOrder::soIncreasing : TSortOrder::soDecreasing);
}

void TKuvoGrid::DeleteRows(int32_t first_row, int32_t last_row) {
  if (!OnDeleteRows || !EndEdit()) return;
  rows_deleted_ = true;
  int32_t count = 0;
  OnDeleteRows(first_row, last_row, count);
  count = std::max(count, 0);
  if (count < RowCount - 1)
    RowCount -= count;
  else
    RowCount = 2;
  if (count > 0) {
    Row = std::min(Row, RowCount - 1);
    anchor_row_ = std::min(anchor_row_, RowCount - 1);
    Selection.Top = std::min(Selection.Top, RowCount - 1);
    Selection.Bottom = std::min(Selection.Bottom, RowCount - 1);
    top_row_ = std::clamp(top_row_, FixedRows, std::max(FixedRows, MaxTopRow()));
    Invalidate();
  }
}

std::string TKuvoGrid::SelectionText() {
  std::string text;
  bool first = true;
  for (int32_t row = Selection.Top; row <= Selection.Bottom; ++row) {
    std::string line;
    bool all_empty = true;
    for (int32_t col = Selection.Left; col <= Selection.Right; ++col) {
      const std::string cell = GetEditText(col, row);
      if (!cell.empty()) all_empty = false;
      if (col > Selection.Left) line += '\t';
      line += cell;
    }
    if (row == Selection.Bottom && all_empty) break;
    if (!first) text += "\r\n";
    text += line;
    first = false;
  }
  return text;
}

void TKuvoGrid::CopySelection() {
  if (OnCopyText) OnCopyText(SelectionText());
}

std::string TKuvoGrid::GetGridAsText(bool with_fixed_cols, bool with_fixed_rows) {
  const int32_t first_col = with_fixed_cols ? 0 : FixedCols;
  const int32_t first_row = with_fixed_rows ? 0 : FixedRows;
  std::string text;
  for (int32_t row = first_row; row < RowCount; ++row) {
    if (row > first_row) text += "\r\n";
    text += GetEditText(first_col, row);
    for (int32_t col = first_col + 1; col < ColCount(); ++col)
      if (col >= FixedCols) text += '\t' + GetEditText(col, row);
  }
  return text;
}

void TKuvoGrid::SetProposal(int32_t col, std::unique_ptr<IT9Proposal> provider) {
  if (provider)
    proposals_[col] = std::move(provider);
  else
    proposals_.erase(col);
}

IT9Proposal* TKuvoGrid::Proposal(int32_t col) const {
  const auto found = proposals_.find(col);
  return found != proposals_.end() ? found->second.get() : nullptr;
}

}  // namespace kuvo
