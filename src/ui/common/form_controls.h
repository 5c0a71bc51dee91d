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
#include <string_view>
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
  // A list of items each with a check mark (ItemChecked) and an enabled state.
  CheckListBox,
  // A set of exclusive choices (Items, ItemIndex).
  RadioGroup,
  RadioButton,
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

class TKuvoObject;

// One entry of a popup menu; OnClick gets the control the menu was opened on.
struct TFormMenuItem {
  std::string Caption;
  std::string Hint;
  // The key that also runs the entry, as text ("Del", "PgUp").
  std::string ShortCut;
  bool Visible = true;
  bool Enabled = true;
  std::function<void(class TFormControl&)> OnClick;
};

// A popup menu shared by the controls that show it; OnPopup runs before it
// opens, on the control it opens on.
struct TFormMenu {
  std::vector<TFormMenuItem> Items;
  std::function<void(class TFormControl&)> OnPopup;
};

// An item of a form's main menu: the item and its sub-items.
struct TFormMainMenuItem {
  TFormMenuItem Item;
  std::vector<TFormMainMenuItem> Items;
};

// A main menu of a form.
struct TFormMainMenu {
  std::vector<TFormMainMenuItem> Items;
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

  // The items' check marks and enabled states (check list boxes), sized like
  // Items by EnsureItemStates.
  std::vector<bool> ItemChecked;
  std::vector<bool> ItemEnabled;
  // The model object shown by each item of a list box (not owned; nil for an
  // item without one).
  std::vector<TKuvoObject*> ItemObjects;
  void EnsureItemStates();
  // The indexes of the checked items, comma-separated ("0,2").
  std::string CheckedItemsText() const;
  // Unchecks every item, then checks those whose index the comma-separated
  // list names (indexes outside the items are passed over).
  void SetCheckedItemsText(std::string_view text);
  // Bit j of the value set: item j checked (and the reverse).
  int32_t CheckedItemsBits() const;
  void SetCheckedItemsBits(int32_t bits);
  // The selected part of an edit's text (bytes).
  size_t SelStart = 0;
  size_t SelLength = 0;
  std::string SelText() const;
  // The popup menu shown on the control (not owned; nil: none).
  TFormMenu* PopupMenu = nullptr;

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
  // Tool button: a separator or divider.
  bool IsSeparator = false;
  // Scroll box: the position of the vertical scroll bar and its largest
  // value (0: no vertical scroll bar).
  int32_t VertScrollPosition = 0;
  int32_t VertScrollRange = 0;
  // A combo box whose text must be one of its items.
  bool DropDownList = false;
  int32_t MaxLength = 0;
  TColor FontColor = clWindowText;
  bool FontItalic = false;
  // A label's focus control (not owned).
  TFormControl* FocusControl = nullptr;
  // The user left the control (edits) or changed it (check and combo boxes,
  // a check mark of a check list box, a click into a list box).
  std::function<void(TFormControl&)> OnExit;
  std::function<void(TFormControl&)> OnChange;
  // The control got the focus.
  std::function<void(TFormControl&)> OnEnter;
  // A combo box's or radio group's choice changed (before it is committed).
  std::function<void(TFormControl&)> OnSelect;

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
