// The controls of a form as the toolkit-free form logic sees them: a tree of
// plain objects holding what the form reads and writes (texts, captions,
// checked states, items, bounds, column widths, sort state) and the handlers
// the form wires to them. A window toolkit shows a control tree and keeps it
// in step with its widgets; tests drive the tree directly.
//
// A control owns its children; a form owns its root control. Pointers handed
// out stay valid while the control is in the tree.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/form_placement.h"
#include "foundation/program_settings.h"
#include "ui/common/list_text.h"

namespace kuvo {

inline constexpr TColor clGrayText = clSystemColor | 17;

enum class TControlKind : uint8_t {
  Panel,
  DetailsPanel,
  Label,
  Button,
  Edit,
  Memo,
  SpinEdit,
  CheckBox,
  ComboBox,
  ListBox,
  Grid,
  RadioButton,
  RadioGroup,
  CheckListBox,
  ListView,
  OutlookList,
  ReviewFrame,
  TabSheet,
  SpeedButton,
  TreeView,
  ScrollBox,
  Splitter,
  StatusBar,
  ToolBar,
  ToolButton,
};

// A menu item: its caption, whether it shows, what a click does, and its
// sub-items.
struct TFormMenuItem {
  std::string Caption;
  bool Visible = true;
  std::function<void()> OnClick;
  std::vector<TFormMenuItem> Items;
};

// A main menu of a form, or the popup menu of a control.
struct TFormMenu {
  bool Popup = false;
  std::vector<TFormMenuItem> Items;
};

enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

class TFormControl {
 public:
  TFormControl(TControlKind kind, std::string name) : Kind(kind), Name(std::move(name)) {}
  virtual ~TFormControl() = default;
  TFormControl(const TFormControl&) = delete;
  TFormControl& operator=(const TFormControl&) = delete;

  // A new child of class T (a TFormControl), owned by this control.
  template <class T, class... Args>
  T* Add(Args&&... args) {
    auto child = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = child.get();
    raw->parent_ = this;
    children_.push_back(std::move(child));
    return raw;
  }
  TFormControl* Add(TControlKind kind, std::string name) { return Add<TFormControl>(kind, std::move(name)); }

  TFormControl* Parent() const { return parent_; }
  const std::vector<std::unique_ptr<TFormControl>>& Children() const { return children_; }
  // This control or a descendant with that name; nil when none.
  TFormControl* FindControl(const std::string& name);

  // Bounds in the parent's client area.
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  int32_t Left() const { return left_; }
  int32_t Top() const { return top_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  void SetWidth(int32_t width) { SetBounds(left_, top_, width, height_); }
  void SetHeight(int32_t height) { SetBounds(left_, top_, width_, height); }
  void SetTop(int32_t top) { SetBounds(left_, top, width_, height_); }

  // Whether the control is a text-entry control (edit, memo, spin edit).
  bool IsEditControl() const {
    return Kind == TControlKind::Edit || Kind == TControlKind::Memo || Kind == TControlKind::SpinEdit;
  }
  // The class the control stands for ("TRadioGroup" ...), as the control
  // description names controls it has no word of its own for.
  virtual std::string ClassName() const;

  const TControlKind Kind;
  std::string Name;
  int32_t Tag = 0;
  TAlign Align = TAlign::alNone;
  bool Visible = true;
  bool Enabled = true;
  bool ReadOnly = false;
  // Label, panel, button, check box: what it shows.
  std::string Caption;
  // Edit, memo, spin edit, combo box: the text.
  std::string Text;
  std::string Hint;
  bool Checked = false;
  // Combo box, list box, radio group and check list box items; the chosen
  // one (-1: none).
  std::vector<std::string> Items;
  int32_t ItemIndex = -1;
  // Check list box: the checked and the enabled state of each item (shorter
  // than Items: the missing ones are unchecked and enabled).
  std::vector<bool> ItemChecked;
  std::vector<bool> ItemDisabled;
  bool IsItemChecked(size_t item) const { return item < ItemChecked.size() && ItemChecked[item]; }
  void SetItemChecked(size_t item, bool checked);
  void SetItemEnabled(size_t item, bool enabled);
  // Tool button: a separator or divider.
  bool IsSeparator = false;
  // Scroll box: the position of the vertical scroll bar and its largest
  // value (0: no vertical scroll bar).
  int32_t VertScrollPosition = 0;
  int32_t VertScrollRange = 0;
  // The control's popup menu (not owned; the form keeps its menus).
  const TFormMenu* PopupMenu = nullptr;
  // A combo box whose text must be one of its items.
  bool DropDownList = false;
  int32_t MaxLength = 0;
  TColor FontColor = clWindowText;
  bool FontItalic = false;
  // A label's focus control (not owned).
  TFormControl* FocusControl = nullptr;
  // The user left the control (edits) or changed it (check and combo boxes).
  std::function<void(TFormControl&)> OnExit;
  std::function<void(TFormControl&)> OnChange;

 private:
  TFormControl* parent_ = nullptr;
  std::vector<std::unique_ptr<TFormControl>> children_;
  int32_t left_ = 0;
  int32_t top_ = 0;
  int32_t width_ = 100;
  int32_t height_ = 24;
};

// A list view: columns and rows as plain data, which a window mirrors.
class TListViewControl : public TFormControl {
 public:
  explicit TListViewControl(std::string name) : TFormControl(TControlKind::ListView, std::move(name)) {}
  // Sorts the rows by their captions (without regard to case), ascending
  // for a positive direction, else descending.
  void SortByCaption(int32_t direction);
  TListViewData Data;
  // One width per column of Data.
  std::vector<int32_t> ColumnWidths;
};

// An outlook-style grouped list: columns, groups and rows as plain data.
class TOutlookListControl : public TFormControl {
 public:
  explicit TOutlookListControl(std::string name) : TFormControl(TControlKind::OutlookList, std::move(name)) {}
  TOutlookListData Data;
  // One width per column of Data.
  std::vector<int32_t> ColumnWidths;
  // The sort request: column and direction; the owner sorts the rows
  // (OnSort), since their texts are computed from their objects.
  int32_t SortColumn = 0;
  bool SortAscending = true;
  std::function<void(TOutlookListControl&)> OnSort;
};

// A frame that edits the reviews of the shown object. The frame itself
// lives above the shared forms; the description copies and pastes it
// through these operations.
class TReviewFrameControl : public TFormControl {
 public:
  explicit TReviewFrameControl(std::string name) : TFormControl(TControlKind::ReviewFrame, std::move(name)) {}
  // What the frame is called in a Copy-all text.
  virtual std::string GetCaption() const = 0;
  virtual std::string ReviewsToText() const = 0;
  // Checks (apply false) or applies a text of ReviewsToText; true when it
  // was read completely.
  virtual bool ParseReviewText(const std::string& text, bool apply) = 0;
  // Builds the frame's panels again from the object.
  virtual void BuildReviewControls() {}
};

enum class TSortOrder : uint8_t { soIncreasing, soDecreasing, soNoOrder };

// A grid cell range: columns Left .. Right, rows Top .. Bottom.
struct TGridRect {
  int32_t Left = -1;
  int32_t Top = -1;
  int32_t Right = -1;
  int32_t Bottom = -1;
  friend bool operator==(const TGridRect&, const TGridRect&) = default;
};

// The string grid of the forms. It keeps no cell texts: its form answers
// them (TKuvoForm::GetCellText), and an edit or paste reaches the object
// through OnChangeCell.
class TGridControl : public TFormControl {
 public:
  explicit TGridControl(std::string name) : TFormControl(TControlKind::Grid, std::move(name)) { SetColCount(5); }

  int32_t ColCount() const { return static_cast<int32_t>(ColWidths.size()); }
  // New columns get the default width 100; column 0 is 15 wide.
  void SetColCount(int32_t count);
  // Records the sort request; the form sorts its rows through OnSort.
  virtual void Sort(int32_t column, bool ascending);
  // Sorts again by the current sort column and order.
  virtual void Resort() { Sort(SortColumn, SortOrder == TSortOrder::soIncreasing); }

  int32_t FixedCols = 1;
  int32_t FixedRows = 1;
  int32_t RowCount = 2;
  std::vector<int32_t> ColWidths;
  int32_t SortColumn = 0;
  TSortOrder SortOrder = TSortOrder::soIncreasing;
  int32_t Row = 1;
  int32_t Col = 1;
  TGridRect Selection{1, 1, 1, 1};
  // (column, row, in/out value, in/out may change).
  std::function<void(int32_t, int32_t, std::string&, bool&)> OnChangeCell;
  // (column, order, in/out success: false when the rows could not be
  // sorted that way).
  std::function<void(int32_t, TSortOrder, bool&)> OnSort;
};

}  // namespace kuvo
