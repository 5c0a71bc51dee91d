// TKuvoGrid: the string grid of the forms, as a plain object. It keeps no
// cell texts: it asks its owner for every cell it shows or edits
// (OnGetEditText, OnDrawCell, OnGetAssistant) and hands every change back
// through OnChangeCell, which may refuse or rewrite it. It decides how the
// current cell is edited (its TCellType), opens the in-place editor or the
// slider (grid_cell_editor.h) over it, moves the current cell by the keys and
// the mouse, sorts by a header click, deletes rows with the Delete key,
// copies the selection as text and proposes completions while typing.
//
// Only what is visible is ever asked for: painting asks for the cells that
// intersect the area painted, scrolling moves the top row and left column,
// so the grid costs the same with any row count. All rows are
// DefaultRowHeight high.
//
// A window toolkit shows the grid (painting through Paint, forwarding keys
// and the mouse in client pixels, showing the editor, slider and assistant
// button where they say) and tells it where the focus goes; the grid tells
// the toolkit through OnRepaint, OnCopyText and OnBeep. Tests drive it
// directly.
//
// Ownership: the grid owns its editor, slider and proposal providers; the
// assistant control is the owner's. Threads: main thread only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "ui/common/canvas.h"
#include "ui/common/form_controls.h"
#include "ui/common/grid_cell_editor.h"
#include "ui/common/image_lists.h"
#include "ui/common/input_events.h"

namespace kuvo {

// How the current cell is edited.
enum class TCellType : uint8_t {
  ctpText,       // the in-place editor
  ctpFixedText,  // read-only
  ctpLogical,    // toggles; its change request carries ">"
  ctpSelection,  // chosen through its assistant
  ctpSlider,     // the slider
};

// The options of the platform string grid that this grid reads.
inline constexpr uint32_t goFixedVertLine = 1;
inline constexpr uint32_t goFixedHorzLine = 2;
inline constexpr uint32_t goVertLine = 4;
inline constexpr uint32_t goHorzLine = 8;
inline constexpr uint32_t goRangeSelect = 16;
inline constexpr uint32_t goRowSizing = 64;
inline constexpr uint32_t goColSizing = 128;
inline constexpr uint32_t goRowSelect = 4096;

// The state of a cell being drawn.
struct TGridDrawState {
  bool Selected = false;
  bool Focused = false;
  bool Fixed = false;
};

// What OnGetAssistant may answer for a cell.
struct TGridAssistant {
  std::string Caption;
  // The assistant button's glyph; empty for none.
  TPixelImage Glyph;
  // The control that opens below the cell (not owned); nil for none.
  TFormControl* Control = nullptr;
  // The assistant is a window of its own: the button runs
  // OnExecuteAssistant instead of placing the control.
  bool ControlIsForm = false;
  TCellType CellType = TCellType::ctpFixedText;
};

// A type-ahead proposal provider for a column.
class IT9Proposal {
 public:
  virtual ~IT9Proposal() = default;
  // The rest of a proposal that begins with `typed` (compared without
  // regard to case); empty when there is none.
  virtual std::string GetCompletion(const std::string& typed) = 0;
};

// Who has the keyboard focus, as far as the grid needs to know.
enum class TGridFocus : uint8_t { Outside, Grid, Editor, Slider, AssistantButton, AssistantControl };

class TKuvoGrid : public TGridControl {
 public:
  // 5 columns, 2 rows, 1 fixed column and row, options 159, column width
  // 100 (the first 15), row height 16; fixed-text cell, no sort order.
  explicit TKuvoGrid(std::string name);
  ~TKuvoGrid() override;

  // ---- Layout ----
  uint32_t Options = goFixedVertLine | goFixedHorzLine | goVertLine | goHorzLine | goRangeSelect | goColSizing;
  int32_t DefaultRowHeight = 16;
  int32_t DefaultColWidth = 100;
  int32_t GridLineWidth = 1;
  TColor Color = clWindow;
  TColor FixedColor = clBtnFace;
  // Column that absorbs the grid's width changes; -1 none.
  int32_t StretchColumn = -1;
  // The client size the grid is shown in (the bounds' size until a window
  // says otherwise).
  void SetClientSize(int32_t width, int32_t height);
  int32_t ClientWidth() const { return client_width_; }
  int32_t ClientHeight() const { return client_height_; }
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  // After the owner changed the row or column count: the current cell, the
  // selection and the scroll position are brought back inside the grid.
  void LayoutChanged();

  // ---- Scrolling ----
  int32_t TopRow() const { return top_row_; }
  int32_t LeftCol() const { return left_col_; }
  // Moves the first scrolled row or column (clamped), then TopLeftChanged.
  void SetTopRow(int32_t row);
  void SetLeftCol(int32_t col);
  // Fully visible scrolled rows and columns (at least 1).
  int32_t VisibleRowCount() const;
  int32_t VisibleColCount() const;
  // The largest useful top row and left column.
  int32_t MaxTopRow() const;
  int32_t MaxLeftCol() const;
  // The cell's rectangle in client pixels (without its grid line); empty
  // ({0,0,0,0}) when the cell is not visible, not even in part.
  TRect CellRect(int32_t col, int32_t row) const;
  bool IsCellVisible(int32_t col, int32_t row) const;
  // The cell under a client point; (-1, -1) outside every cell.
  void MouseToCell(int32_t x, int32_t y, int32_t& col, int32_t& row) const;

  // ---- Painting ----
  // Paints the cells that intersect `area` (client pixels), asking
  // OnDrawCell (or, without it, OnGetEditText) for each of them only.
  void Paint(TCanvas& canvas, const TRect& area);
  void Paint(TCanvas& canvas) { Paint(canvas, {0, 0, client_width_, client_height_}); }

  // ---- The current cell ----
  TCellType CellType() const { return cell_type_; }
  // Makes the cell current through the selection rules (SelectCell); false
  // when they refuse.
  bool FocusCell(int32_t col, int32_t row, bool extend_selection = false);
  void NextCell();
  void PreviousCell();

  // ---- Operations ----
  // Hands the open editor's (or slider's) value to OnChangeCell; true when
  // the grid may go on.
  bool CommitCell(int32_t col, int32_t row);
  bool EndEdit();
  void ShowCellEditor(int32_t col, int32_t row, bool force);
  void Sort(int32_t column, TSortOrder order);
  void Sort(int32_t column, bool ascending) override;
  // Sort(SortColumn, SortOrder): a grid without an order asks for none.
  void Resort() override { Sort(SortColumn, SortOrder); }
  void DeleteRows(int32_t first_row, int32_t last_row);
  // The selection as text: rows CR LF separated, cells tab separated; a
  // last row of empty cells is left out.
  std::string SelectionText();
  // SelectionText onto the clipboard (OnCopyText).
  void CopySelection();
  std::string GetGridAsText(bool with_fixed_cols, bool with_fixed_rows);
  void AssistantClosed();
  // Registers the proposal provider of a column (owned by the grid).
  void SetProposal(int32_t col, std::unique_ptr<IT9Proposal> provider);
  IT9Proposal* Proposal(int32_t col) const;

  // ---- Input from the window (client pixels) ----
  // What the platform grid itself does with an input (moving with the
  // arrow and page keys, selecting with the mouse, sizing columns) is part
  // of these calls.
  void KeyDown(uint16_t key, TShiftState shift);
  void KeyUp(uint16_t key, TShiftState shift);
  // A typed character (WM_CHAR); 3 is Ctrl+C.
  void KeyPress(char32_t key);
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void MouseMove(TShiftState shift, int32_t x, int32_t y);
  void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  void DblClick(TShiftState shift);
  // The focus comes to the grid or leaves it for `to`.
  void FocusEnter();
  void FocusLeave(TGridFocus to);
  // The editor, slider or assistant button lost the focus to `to`.
  void EditorExit(TGridFocus left, TGridFocus to);
  // The editor's key-down and key-press handlers; true when the key was
  // used.
  bool EditorKeyDown(uint16_t key, TShiftState shift);
  bool EditorKeyPress(char32_t key);
  // The assistant button was released.
  void ShowAssistant();
  // The platform cancels a mode: the open assistant lost the focus to a
  // control outside the grid.
  void CancelMode();

  // ---- State the window shows ----
  TKuvoGridEdit& Editor() { return editor_; }
  TKuvoTrackBar& Slider() { return slider_; }
  TGridChild AssistantButton;
  TPixelImage AssistantGlyph;
  std::string AssistantCaption;
  TFormControl* AssistantControl() const { return assistant_.Control; }
  bool AssistantShown() const { return assistant_shown_; }
  TGridFocus Focus = TGridFocus::Outside;
  // The column being sized with the mouse; -1 none.
  int32_t SizingCol() const { return sizing_col_; }

  // ---- Events ----
  std::function<std::string(int32_t col, int32_t row)> OnGetEditText;
  std::function<std::string(int32_t col, int32_t row)> OnGetEditMask;
  std::function<void(TCanvas&, int32_t col, int32_t row, const TRect&, TGridDrawState)> OnDrawCell;
  std::function<void(int32_t col, int32_t row, TGridAssistant&)> OnGetAssistant;
  std::function<void(int32_t col, int32_t row)> OnExecuteAssistant;
  std::function<void(int32_t first_row, int32_t last_row, int32_t& delete_count)> OnDeleteRows;
  std::function<void(int32_t col, int32_t row, double& min, double& max, double& step)> OnGetSliderRange;
  std::function<void(int32_t col, int32_t row, bool& can_select)> OnSelectCell;
  std::function<void()> OnTopLeftChanged;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void()> OnCtrlDblClick;
  std::function<void(char32_t& key)> OnKeyPress;
  std::function<void(uint16_t key, TShiftState shift)> OnKeyUp;
  // ---- What the grid asks of its window ----
  std::function<void()> OnRepaint;
  std::function<void(const std::string&)> OnCopyText;
  std::function<void()> OnBeep;
  // PageDown (forward) or PageUp in the editor: the next or previous
  // control of the window in its tab order takes the focus.
  std::function<void(bool forward)> OnFocusNextControl;

  std::string GetEditText(int32_t col, int32_t row) const;
  std::string GetEditMask(int32_t col, int32_t row) const;
  // Gives the focus to `target` when it can take it (visible); false when
  // it cannot.
  bool SafeSetFocus(TGridFocus target);
  void Invalidate() const;

  // The alternate colour of odd data rows.
  static constexpr TColor kAlternateRowColor = 0x00FFF8E5;

 private:
  friend class TKuvoGridEdit;
  friend class TKuvoTrackBar;

  bool SelectCell(int32_t col, int32_t row);
  // Tab in the editor or slider: when the current cell commits, the
  // previous cell (Shift held) or the next one becomes current.
  void TabToNeighbour(TShiftState shift);
  void GetAssistant(int32_t col, int32_t row);
  void PlaceAssistantButton(int32_t col, int32_t row);
  void HideAssistantControl();
  void DrawCell(TCanvas& canvas, int32_t col, int32_t row, const TRect& rect, TGridDrawState state);
  void DrawSortMark(TCanvas& canvas, const TRect& rect);
  void TopLeftChanged();
  void ScrollIntoView(int32_t col, int32_t row);
  void MoveCurrent(int32_t col, int32_t row, bool extend);
  void ColumnSizingHit(int32_t x, int32_t y, int32_t& col) const;
  int32_t ColLeft(int32_t col) const;
  // A row with its line, in pixels (at least 1).
  int32_t RowStep() const { return std::max(DefaultRowHeight + GridLineWidth, 1); }
  bool GridFocused() const { return Focus == TGridFocus::Grid; }
  int32_t DataRowCount() const { return RowCount - FixedRows; }

  TKuvoGridEdit editor_;
  TKuvoTrackBar slider_;
  TGridAssistant assistant_;
  TCellType cell_type_ = TCellType::ctpFixedText;
  int32_t pressed_col_ = -1;
  int32_t pressed_row_ = -1;
  bool commit_guard_ = false;
  bool committed_in_press_ = false;
  bool rows_deleted_ = false;
  bool assistant_shown_ = false;
  bool selecting_ = false;
  bool in_press_ = false;
  int32_t anchor_col_ = 1;
  int32_t anchor_row_ = 1;
  int32_t sizing_col_ = -1;
  int32_t sizing_start_x_ = 0;
  int32_t sizing_start_width_ = 0;
  std::map<int32_t, std::unique_ptr<IT9Proposal>> proposals_;
  int32_t client_width_ = 100;
  int32_t client_height_ = 24;
  int32_t top_row_ = 1;
  int32_t left_col_ = 1;
};

}  // namespace kuvo
