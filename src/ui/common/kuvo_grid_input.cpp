// The grid's input: keys and characters, mouse presses, moves, releases and
// double clicks, and the focus coming and going (kuvo_grid.h).
#include <algorithm>

#include "foundation/utf.h"
#include "ui/common/kuvo_grid.h"

namespace kuvo {

// ---- Keyboard ----

void TKuvoGrid::KeyDown(uint16_t key, TShiftState shift) {
  if (key == VK_DELETE) rows_deleted_ = false;
  if (key == VK_TAB) return;
  // The platform grid's moves.
  const int32_t page = VisibleRowCount();
  int32_t col = Col;
  int32_t row = Row;
  switch (key) {
    case VK_UP:
      --row;
      break;
    case VK_DOWN:
      ++row;
      break;
    case VK_LEFT:
      --col;
      break;
    case VK_RIGHT:
      ++col;
      break;
    case VK_PRIOR:
      row -= page;
      break;
    case VK_NEXT:
      row += page;
      break;
    case VK_HOME:
      if (shift.Ctrl) row = FixedRows;
      col = FixedCols;
      break;
    case VK_END:
      if (shift.Ctrl) row = RowCount - 1;
      col = ColCount() - 1;
      break;
    default:
      return;
  }
  col = std::clamp(col, FixedCols, std::max(FixedCols, ColCount() - 1));
  row = std::clamp(row, FixedRows, std::max(FixedRows, RowCount - 1));
  if (col != Col || row != Row) FocusCell(col, row, shift.Shift);
}

void TKuvoGrid::KeyUp(uint16_t key, TShiftState shift) {
  if (key == VK_DELETE && !rows_deleted_) {
    rows_deleted_ = true;
    const TGridRect& s = Selection;
    if (s.Left == 1 && s.Right == ColCount() - 1 && s.Bottom >= FixedRows) {
      DeleteRows(s.Top < FixedRows ? 1 : s.Top, s.Bottom);
    } else if (s.Left == s.Right) {
      if (cell_type_ == TCellType::ctpText || cell_type_ == TCellType::ctpSlider) {
        ShowCellEditor(Col, Row, true);
        if (editor_.Visible) {
          editor_.Text.clear();
          editor_.SelectAll();
        }
      } else if (cell_type_ == TCellType::ctpSelection && assistant_.Control != nullptr &&
                 assistant_.Control->Kind == TControlKind::ListBox) {
        assistant_.Control->ItemIndex = 0;
        if (assistant_.Control->OnChange) assistant_.Control->OnChange(*assistant_.Control);
      } else if (!OnKeyUp && OnBeep) {
        OnBeep();
      }
    } else if (!OnKeyUp && OnBeep) {
      OnBeep();
    }
  } else if (key == VK_F2) {
    ShowCellEditor(Col, Row, true);
    if (editor_.Visible) {
      editor_.ToggleCaretMode();
      editor_.SelStart = static_cast<int32_t>(CodePointCount(editor_.Text));
      editor_.SelLength = 0;
    }
  }
  if (OnKeyUp) OnKeyUp(key, shift);
}

void TKuvoGrid::KeyPress(char32_t key) {
  if (key == U'\t') return;
  bool copied = false;
  if (!editor_.Visible && key == U'\x03') {
    const bool single_text_cell = Selection.Left == Selection.Right && Selection.Top == Selection.Bottom &&
                                  cell_type_ == TCellType::ctpText;
    if (!single_text_cell) {
      CopySelection();
      copied = true;
    }
  }
  if (!copied && !editor_.Visible && !slider_.Visible && key != U'\r') {
    ShowCellEditor(Col, Row, true);
    if (editor_.Visible)
      editor_.KeyPress(key);
    else if (slider_.Visible)
      slider_.KeyPress(key);
  }
  // The platform grid's key press. Only typing commits (toggles) a logical
  // or selection cell: Ctrl+C and the other control keys leave it alone.
  if ((cell_type_ == TCellType::ctpLogical || cell_type_ == TCellType::ctpSelection) &&
      (key == U'\r' || key >= U' '))
    CommitCell(Col, Row);
  char32_t k = key;
  if (OnKeyPress) OnKeyPress(k);
  if (k == U'\r') k = 0;
  if (k == 0) NextCell();
}

bool TKuvoGrid::EditorKeyDown(uint16_t key, TShiftState /*shift*/) {
  switch (key) {
    case VK_UP:
      if (Row >= 2 && CommitCell(Col, Row)) FocusCell(Col, Row - 1);
      return true;
    case VK_DOWN:
      if (Row < RowCount - 1 && CommitCell(Col, Row)) FocusCell(Col, Row + 1);
      return true;
    case VK_NEXT:
    case VK_PRIOR:
      if (CommitCell(Col, Row)) {
        SafeSetFocus(TGridFocus::Outside);
        if (OnFocusNextControl) OnFocusNextControl(key == VK_NEXT);
      }
      return true;
    default:
      return false;
  }
}

bool TKuvoGrid::EditorKeyPress(char32_t key) {
  if (key != U'\r') return false;
  if (CommitCell(Col, Row)) NextCell();
  return true;
}

// ---- Mouse ----

void TKuvoGrid::ColumnSizingHit(int32_t x, int32_t y, int32_t& col) const {
  col = -1;
  if ((Options & goColSizing) == 0) return;
  const int32_t step = RowStep();
  if (y < 0 || y >= FixedRows * step) return;
  const int32_t zone = std::max(GridLineWidth, 7);
  for (int32_t c = left_col_; c < ColCount(); ++c) {
    if (!IsCellVisible(c, 0)) break;
    const TRect rect = CellRect(c, 0);
    const int32_t line_mid = rect.Right + GridLineWidth / 2;
    if (x >= line_mid - zone / 2 && x <= line_mid + zone / 2) {
      col = c;
      return;
    }
  }
}

void TKuvoGrid::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  int32_t col = -1;
  int32_t row = -1;
  MouseToCell(x, y, col, row);
  pressed_col_ = col;
  pressed_row_ = row;
  in_press_ = true;
  committed_in_press_ = false;
  if (button == TMouseButton::Left) {
    int32_t sized = -1;
    ColumnSizingHit(x, y, sized);
    if (sized >= 0) {
      sizing_col_ = sized;
      sizing_start_x_ = x;
      sizing_start_width_ = ColWidths[static_cast<size_t>(sized)];
      return;
    }
  }
  const bool data = col >= FixedCols && row >= FixedRows;
  if (button == TMouseButton::Left && data) {
    const bool current_of_focused = col == Col && row == Row && GridFocused();
    if (current_of_focused) {
      if ((cell_type_ == TCellType::ctpText || cell_type_ == TCellType::ctpSlider) && !shift.Ctrl) {
        ShowCellEditor(col, row, true);
        if (editor_.Visible && !editor_.CaretMode) editor_.ToggleCaretMode();
        in_press_ = false;
        return;
      }
    }
    SafeSetFocus(TGridFocus::Grid);
    if (!FocusCell(col, row, shift.Shift)) {
      if (editor_.Visible) SafeSetFocus(TGridFocus::Editor);
      return;
    }
    selecting_ = (Options & goRangeSelect) != 0;
  } else if (button == TMouseButton::Right && data) {
    const bool inside = col >= Selection.Left && col <= Selection.Right && row >= Selection.Top &&
                        row <= Selection.Bottom;
    if (!inside) {
      SafeSetFocus(TGridFocus::Grid);
      FocusCell(col, row);
    }
  } else if (button == TMouseButton::Left && !editor_.Visible) {
    SafeSetFocus(TGridFocus::Grid);
  }
}

void TKuvoGrid::MouseMove(TShiftState /*shift*/, int32_t x, int32_t y) {
  if (sizing_col_ >= 0) {
    ColWidths[static_cast<size_t>(sizing_col_)] = std::max(sizing_start_width_ + x - sizing_start_x_, 0);
    Invalidate();
    return;
  }
  if (!selecting_ || committed_in_press_) return;
  int32_t col = -1;
  int32_t row = -1;
  MouseToCell(std::clamp(x, 0, client_width_ - 1), std::clamp(y, 0, client_height_ - 1), col, row);
  if (col < FixedCols || row < FixedRows) return;
  const TGridRect wanted{std::min(anchor_col_, col), std::min(anchor_row_, row), std::max(anchor_col_, col),
                         std::max(anchor_row_, row)};
  if (wanted == Selection) return;
  Selection = wanted;
  Invalidate();
}

void TKuvoGrid::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  selecting_ = false;
  in_press_ = false;
  if (sizing_col_ >= 0) {
    sizing_col_ = -1;
    if (editor_.Visible || slider_.Visible || AssistantButton.Visible || assistant_shown_)
      ShowCellEditor(Col, Row, false);
    Invalidate();
    return;
  }
  int32_t col = -1;
  int32_t row = -1;
  MouseToCell(x, y, col, row);
  const bool pressed_inside = pressed_col_ >= 0 && pressed_row_ >= 0;
  // Whether a visible editor and a visible slider both commit.
  auto editors_commit = [this] {
    if (editor_.Visible && !CommitCell(editor_.Col, editor_.Row)) return false;
    if (slider_.Visible && !CommitCell(slider_.Col, slider_.Row)) return false;
    return true;
  };
  const int32_t last_row = RowCount - 1;
  const int32_t last_col = ColCount() - 1;
  if (button == TMouseButton::Left && pressed_inside && col >= FixedCols && row >= FixedRows &&
      (col != pressed_col_ || row != pressed_row_)) {
    const int32_t c0 = std::clamp(pressed_col_, FixedCols, last_col);
    const int32_t r0 = std::clamp(pressed_row_, FixedRows, last_row);
    Selection = {std::min(c0, col), std::min(r0, row), std::max(c0, col), std::max(r0, row)};
    if (editor_.Visible)
      EditorExit(TGridFocus::Editor, TGridFocus::Outside);
    else if (slider_.Visible)
      EditorExit(TGridFocus::Slider, TGridFocus::Outside);
    SafeSetFocus(TGridFocus::Grid);
    Invalidate();
  }
  if (button == TMouseButton::Left && col == 0 && row >= 0 && pressed_inside && editors_commit()) {
    const int32_t r0 = std::clamp(pressed_row_, FixedRows, last_row);
    const int32_t r1 = std::clamp(row, FixedRows, last_row);
    Selection = {FixedCols, std::min(r0, r1), last_col, std::max(r0, r1)};
    anchor_row_ = Selection.Top;
    Invalidate();
  }
  if (row == 0 && col >= 0 && pressed_inside && editors_commit()) {
    const bool was_increasing = col == SortColumn && SortOrder == TSortOrder::soIncreasing;
    Sort(col, was_increasing ? TSortOrder::soDecreasing : TSortOrder::soIncreasing);
  }
  committed_in_press_ = false;
  // The click: on the current logical cell it toggles before the event.
  if (button == TMouseButton::Left && col >= 0 && row >= 0) {
    if (cell_type_ == TCellType::ctpLogical && col == Col && row == Row && col >= FixedCols && row >= FixedRows &&
        !shift.Ctrl)
      CommitCell(Col, Row);
    if (OnClick) OnClick();
  }
}

void TKuvoGrid::DblClick(TShiftState shift) {
  if (shift.Ctrl && OnCtrlDblClick) {
    if (OnDblClick) OnDblClick();
    OnCtrlDblClick();
    return;
  }
  const bool data = pressed_col_ >= FixedCols && pressed_row_ >= FixedRows;
  if (data && cell_type_ == TCellType::ctpText) {
    ShowCellEditor(Col, Row, true);
    if (editor_.Visible) {
      editor_.SelStart = static_cast<int32_t>(CodePointCount(editor_.Text));
      editor_.SelLength = 0;
      editor_.ToggleCaretMode();
    }
    return;
  }
  if (data && cell_type_ == TCellType::ctpLogical && pressed_col_ == Col && pressed_row_ == Row) {
    CommitCell(Col, Row);
    return;
  }
  if (data && cell_type_ == TCellType::ctpSelection) {
    CommitCell(Col, Row);
    return;
  }
  if (OnDblClick) OnDblClick();
}

// ---- Focus ----

void TKuvoGrid::FocusEnter() {
  Focus = TGridFocus::Grid;
  if (editor_.Visible) {
    SafeSetFocus(TGridFocus::Editor);
    return;
  }
  if (OnGetAssistant && Col >= FixedCols && Row >= FixedRows && Row < RowCount && Col < ColCount()) {
    // A list-box assistant keeps its chosen entry while it is still valid.
    TFormControl* list = assistant_.Control;
    const int32_t chosen = list != nullptr ? list->ItemIndex : -1;
    GetAssistant(Col, Row);
    if (list != nullptr && list == assistant_.Control && chosen < static_cast<int32_t>(list->Items.size()))
      list->ItemIndex = chosen;
    if (cell_type_ != TCellType::ctpText && cell_type_ != TCellType::ctpSelection)
      ShowCellEditor(Col, Row, true);
    else
      PlaceAssistantButton(Col, Row);
  }
  Invalidate();
}

void TKuvoGrid::FocusLeave(TGridFocus to) {
  Focus = to;
  if (to == TGridFocus::AssistantControl || to == TGridFocus::Editor || to == TGridFocus::Slider ||
      to == TGridFocus::AssistantButton)
    return;
  if (editor_.Visible)
    CommitCell(editor_.Col, editor_.Row);
  else
    slider_.Visible = false;
  AssistantButton.Visible = false;
  if (assistant_shown_) HideAssistantControl();
  Invalidate();
}

}  // namespace kuvo
