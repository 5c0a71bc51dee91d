// The grid without a window: moving the current cell (keys, Enter and Tab at
// the last cell), editing a cell (typing, Enter, Escape, a refused change,
// Left and Right in and out of caret mode), logical cells, sorting by header
// clicks, deleting rows, copying the selection, type-ahead, the text of all
// cells, and painting only what is visible.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/recording_canvas.h"
#include "ui/common/kuvo_grid.h"

namespace kuvo {
namespace {

using test::TRecordingCanvas;

// A grid of 4 columns (one fixed) over a table of texts kept here, as a form
// would keep them in its object. Column 1 holds text cells, column 2 logical
// cells, column 3 text cells; the value "bad" is refused.
class GridTest : public ::testing::Test {
 public:
  void SetUp() override {
    grid.SetColCount(4);
    grid.RowCount = 4;
    grid.SetBounds(0, 0, 400, 200);
    for (int32_t row = 1; row < grid.RowCount; ++row)
      for (int32_t col = 1; col < 4; ++col) texts[{col, row}] = "r" + std::to_string(row) + "c" + std::to_string(col);
    grid.OnGetEditText = [this](int32_t col, int32_t row) {
      ++asked;
      const auto found = texts.find({col, row});
      return found != texts.end() ? found->second : std::string();
    };
    grid.OnGetAssistant = [](int32_t col, int32_t, TGridAssistant& assistant) {
      assistant.CellType = col == 2 ? TCellType::ctpLogical : TCellType::ctpText;
    };
    grid.OnChangeCell = [this](int32_t col, int32_t row, std::string& value, bool& can_change) {
      changes.push_back({col, row, value});
      if (value == "bad") {
        can_change = false;
        return;
      }
      if (value == ">") value = texts[{col, row}] == "yes" ? "no" : "yes";
      texts[{col, row}] = value;
    };
    grid.OnCopyText = [this](const std::string& text) { clipboard = text; };
    grid.FocusEnter();
  }

  // Typed characters go to the editor while it is open, as the window
  // hands them to the control with the focus.
  void Type(const std::string& text) {
    for (char c : text) {
      if (grid.Editor().Visible)
        grid.Editor().KeyPress(static_cast<char32_t>(c));
      else
        grid.KeyPress(static_cast<char32_t>(c));
    }
  }
  void Key(uint16_t key, TShiftState shift = {}) {
    grid.KeyDown(key, shift);
    grid.KeyUp(key, shift);
  }
  // A key pressed while the editor has the focus, as the window hands it on.
  void EditorKey(uint16_t key, TShiftState shift = {}) {
    TKuvoGridEdit& edit = grid.Editor();
    const TKeyOutcome outcome = edit.KeyDown(key, shift);
    if (outcome != TKeyOutcome::Used && key == VK_RETURN) edit.KeyPress(U'\r');
    if (outcome != TKeyOutcome::Used && key == VK_ESCAPE) edit.KeyPress(U'\x1b');
    if (edit.Visible || key == VK_LEFT || key == VK_RIGHT) edit.KeyUp(key, shift);
  }
  void Click(int32_t col, int32_t row, TShiftState shift = {}) {
    const TRect cell = grid.CellRect(col, row);
    ASSERT_NE(cell.Width(), 0) << "cell " << col << "," << row << " is not visible";
    grid.MouseDown(TMouseButton::Left, shift, cell.Left + 3, cell.Top + 3);
    grid.MouseUp(TMouseButton::Left, shift, cell.Left + 3, cell.Top + 3);
  }
  std::string Text(int32_t col, int32_t row) { return texts[{col, row}]; }
  std::pair<int32_t, int32_t> Current() const { return {grid.Col, grid.Row}; }

  struct TChange {
    int32_t col;
    int32_t row;
    std::string value;
  };
  TKuvoGrid grid{"grTest"};
  std::map<std::pair<int32_t, int32_t>, std::string> texts;
  std::vector<TChange> changes;
  std::string clipboard;
  int asked = 0;
};

TEST_F(GridTest, ANewGridHasTheLayoutOfTheFormsGrids) {
  TKuvoGrid fresh("grFresh");
  EXPECT_EQ(fresh.ColCount(), 5);
  EXPECT_EQ(fresh.RowCount, 2);
  EXPECT_EQ(fresh.Options, 159u);
  EXPECT_EQ(fresh.ColWidths[0], 15);
  EXPECT_EQ(fresh.ColWidths[1], 100);
  EXPECT_EQ(fresh.DefaultRowHeight, 16);
  EXPECT_EQ(fresh.CellType(), TCellType::ctpFixedText);
  EXPECT_EQ(fresh.SortOrder, TSortOrder::soNoOrder);
  EXPECT_EQ(fresh.StretchColumn, -1);
}

// The navigation table: where the current cell goes from a start cell.
TEST_F(GridTest, EnterTabAndShiftTabFollowTheNavigationTableAndItsWrapRules) {
  struct TCase {
    const char* what;
    std::pair<int32_t, int32_t> from;
    std::function<void(GridTest&)> action;
    std::pair<int32_t, int32_t> to;
  };
  const std::vector<TCase> cases = {
      {"Enter moves right", {1, 1}, [](GridTest& t) { t.grid.KeyPress(U'\r'); }, {2, 1}},
      {"Enter at the row's end goes to the next row", {3, 1}, [](GridTest& t) { t.grid.KeyPress(U'\r'); }, {1, 2}},
      {"Enter at the last cell stays in the row", {3, 3}, [](GridTest& t) { t.grid.KeyPress(U'\r'); }, {1, 3}},
      {"PreviousCell at the first cell", {1, 1}, [](GridTest& t) { t.grid.PreviousCell(); }, {3, 1}},
      {"PreviousCell at a row's start", {1, 3}, [](GridTest& t) { t.grid.PreviousCell(); }, {3, 2}},
      {"Tab in the editor", {1, 2}, [](GridTest& t) { t.Type("x"); t.EditorKey(VK_TAB); }, {2, 2}},
      {"Shift+Tab in the editor", {3, 2},
       [](GridTest& t) { t.Type("x"); t.EditorKey(VK_TAB, {.Shift = true}); }, {2, 2}},
      {"Enter in the editor at the last cell", {3, 3}, [](GridTest& t) { t.Type("x"); t.EditorKey(VK_RETURN); },
       {1, 3}},
      {"Down in the editor", {1, 1}, [](GridTest& t) { t.Type("x"); t.EditorKey(VK_DOWN); }, {1, 2}},
      {"Up in the editor on the first row", {1, 1}, [](GridTest& t) { t.Type("x"); t.EditorKey(VK_UP); }, {1, 1}},
      {"arrow keys of the grid", {1, 1}, [](GridTest& t) { t.Key(VK_RIGHT); t.Key(VK_DOWN); }, {2, 2}},
      {"Ctrl+End", {1, 1}, [](GridTest& t) { t.Key(VK_END, {.Ctrl = true}); }, {3, 3}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(grid.FocusCell(c.from.first, c.from.second));
    c.action(*this);
    EXPECT_EQ(Current(), c.to);
    if (grid.Editor().Visible) EditorKey(VK_ESCAPE);
  }
}

TEST_F(GridTest, TypingOpensTheEditorAndEnterHandsTheTextToTheOwner) {
  Type("ab");
  ASSERT_TRUE(grid.Editor().Visible);
  EXPECT_EQ(grid.Editor().Text, "ab");
  EXPECT_EQ(grid.Editor().EntryText, "r1c1");
  EXPECT_EQ(grid.Focus, TGridFocus::Editor);
  EditorKey(VK_RETURN);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].col, 1);
  EXPECT_EQ(changes[0].row, 1);
  EXPECT_EQ(changes[0].value, "ab");
  EXPECT_EQ(Text(1, 1), "ab");
  EXPECT_FALSE(grid.Editor().Visible);
  EXPECT_EQ(grid.Focus, TGridFocus::Grid);
  EXPECT_EQ(Current(), std::make_pair(2, 1));
}

TEST_F(GridTest, EscapeRestoresTheEntryTextWithoutAChangeRequest) {
  Type("changed");
  EditorKey(VK_ESCAPE);
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(grid.Editor().Visible);
  EXPECT_EQ(grid.Editor().Text, "r1c1");
  EXPECT_EQ(Text(1, 1), "r1c1");
  EXPECT_EQ(Current(), std::make_pair(1, 1));
}

TEST_F(GridTest, ATextThatDiffersOnlyInBlanksIsNoChange) {
  Key(VK_F2);
  grid.Editor().SetEditState(" r1c1  ", 0, 0);
  EditorKey(VK_RETURN);
  EXPECT_TRUE(changes.empty());
}

TEST_F(GridTest, ARefusedChangeKeepsTheEditorOpenInCaretModeAndTheCellInPlace) {
  Type("bad");
  EditorKey(VK_RETURN);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_TRUE(grid.Editor().Visible);
  EXPECT_TRUE(grid.Editor().CaretMode);
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  // Nothing that needs the editor closed goes on: selecting, sorting.
  EXPECT_FALSE(grid.FocusCell(3, 3));
  grid.OnSort = [](int32_t, TSortOrder, bool&) { FAIL() << "sorted with a refused editor"; };
  grid.Sort(1, TSortOrder::soIncreasing);
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  // A good text goes through.
  grid.Editor().SetEditState("good", 4, 0);
  EditorKey(VK_RETURN);
  EXPECT_EQ(Text(1, 1), "good");
  EXPECT_EQ(Current(), std::make_pair(2, 1));
}

TEST_F(GridTest, AnOwnerThatRewritesARefusedTextShowsItsText) {
  grid.OnChangeCell = [](int32_t, int32_t, std::string& value, bool& can_change) {
    value = "  Proposed ";
    can_change = false;
  };
  Type("p");
  EditorKey(VK_RETURN);
  EXPECT_EQ(grid.Editor().Text, "Proposed");
}

TEST_F(GridTest, LeftAndRightMoveCellsOutsideCaretModeAndTheCaretAfterF2OrAClick) {
  grid.FocusCell(3, 1);
  Type("x");
  EditorKey(VK_LEFT);
  EXPECT_EQ(Current(), std::make_pair(2, 1));
  EXPECT_EQ(Text(3, 1), "x");

  grid.FocusCell(3, 2);
  Key(VK_F2);
  ASSERT_TRUE(grid.Editor().Visible);
  EXPECT_TRUE(grid.Editor().CaretMode);
  EXPECT_EQ(grid.Editor().SelStart, 4);
  EXPECT_EQ(grid.Editor().KeyDown(VK_LEFT, {}), TKeyOutcome::Platform);
  EXPECT_FALSE(grid.Editor().KeyUp(VK_LEFT, {}));
  EXPECT_EQ(Current(), std::make_pair(3, 2));

  // A click on the current cell of the focused grid opens it in caret mode.
  EditorKey(VK_ESCAPE);
  Click(3, 2);
  ASSERT_TRUE(grid.Editor().Visible);
  EXPECT_TRUE(grid.Editor().CaretMode);
  EXPECT_EQ(grid.Editor().KeyDown(VK_RIGHT, {}), TKeyOutcome::Platform);
}

TEST_F(GridTest, ShiftOrCtrlEnterDropsTheProposedCompletionBeforeCommitting) {
  Key(VK_F2);
  grid.Editor().SetEditState("Steel, hot rolled", 5, 12);
  EditorKey(VK_RETURN, {.Ctrl = true});
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].value, "Steel");
  EXPECT_EQ(Current(), std::make_pair(2, 1));
}

TEST_F(GridTest, AGridWithoutAssistantsTreatsEveryCellAsFixedText) {
  TKuvoGrid plain("grPlain");
  plain.SetBounds(0, 0, 300, 100);
  plain.OnGetEditText = [](int32_t, int32_t) { return std::string("t"); };
  plain.FocusEnter();
  plain.KeyPress(U'a');
  EXPECT_FALSE(plain.Editor().Visible);
  EXPECT_EQ(plain.CellType(), TCellType::ctpFixedText);
}

TEST_F(GridTest, ALogicalCellTogglesByClickAndSpaceButNotByCopying) {
  Click(2, 1);
  ASSERT_EQ(grid.CellType(), TCellType::ctpLogical);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].value, ">");
  EXPECT_EQ(Text(2, 1), "yes");
  grid.KeyPress(U' ');
  EXPECT_EQ(Text(2, 1), "no");
  grid.KeyPress(U'\x03');
  EXPECT_EQ(Text(2, 1), "no");
  EXPECT_EQ(clipboard, "no");
  // A refused toggle leaves the cell and the grid usable.
  grid.OnChangeCell = [](int32_t, int32_t, std::string&, bool& can_change) { can_change = false; };
  grid.KeyPress(U' ');
  EXPECT_EQ(Text(2, 1), "no");
  Key(VK_RIGHT);
  EXPECT_EQ(Current(), std::make_pair(3, 1));
}

TEST_F(GridTest, HeaderClicksCycleTheSortOrderAndARefusedSortHasNone) {
  std::vector<std::pair<int32_t, TSortOrder>> asked_sorts;
  grid.OnSort = [&](int32_t col, TSortOrder order, bool& success) {
    asked_sorts.push_back({col, order});
    success = col != 3;
  };
  Click(1, 0);
  EXPECT_EQ(grid.SortOrder, TSortOrder::soIncreasing);
  Click(1, 0);
  EXPECT_EQ(grid.SortOrder, TSortOrder::soDecreasing);
  Click(1, 0);
  EXPECT_EQ(grid.SortOrder, TSortOrder::soIncreasing);
  EXPECT_EQ(grid.SortColumn, 1);
  Click(3, 0);
  EXPECT_EQ(grid.SortOrder, TSortOrder::soNoOrder);
  EXPECT_EQ(grid.SortColumn, 1);
  ASSERT_EQ(asked_sorts.size(), 4u);
  EXPECT_EQ(asked_sorts[1], std::make_pair(1, TSortOrder::soDecreasing));

  // Sorting again keeps the column and order, also no order at all.
  asked_sorts.clear();
  grid.Resort();
  EXPECT_EQ(asked_sorts, (std::vector<std::pair<int32_t, TSortOrder>>{{1, TSortOrder::soNoOrder}}));
  grid.OnSort = nullptr;
  grid.Sort(2, true);
  EXPECT_EQ(grid.SortOrder, TSortOrder::soNoOrder);
}

TEST_F(GridTest, TheSortMarkIsDrawnInTheHeaderOfTheSortColumn) {
  grid.OnSort = [](int32_t, TSortOrder, bool&) {};
  grid.Sort(1, TSortOrder::soIncreasing);
  TRecordingCanvas canvas;
  grid.Paint(canvas);
  // Column 1's header cell runs from x 16 to 116: the mark is a triangle
  // 4 pixels in from its right edge, its base on line 11.
  const std::vector<std::string> mark = {"move 100,11", "line 108,11", "line 104,4", "line 100,11"};
  const auto at = std::search(canvas.Calls.begin(), canvas.Calls.end(), mark.begin(), mark.end());
  EXPECT_NE(at, canvas.Calls.end());
  grid.Sort(1, TSortOrder::soDecreasing);
  canvas.Calls.clear();
  grid.Paint(canvas);
  const std::vector<std::string> down = {"move 108,4", "line 100,4", "line 104,11", "line 108,4"};
  EXPECT_NE(std::search(canvas.Calls.begin(), canvas.Calls.end(), down.begin(), down.end()), canvas.Calls.end());
}

TEST_F(GridTest, DeletingWholeRowsAsksTheOwnerAndKeepsAtLeastTwoRows) {
  std::vector<std::pair<int32_t, int32_t>> asked_rows;
  int32_t answer = 2;
  grid.OnDeleteRows = [&](int32_t first, int32_t last, int32_t& count) {
    asked_rows.push_back({first, last});
    count = answer;
  };
  grid.RowCount = 6;
  // A press on the row header of row 2 and a release on row 3 select both
  // rows.
  const TRect r2 = grid.CellRect(0, 2);
  const TRect r3 = grid.CellRect(0, 3);
  grid.MouseDown(TMouseButton::Left, {}, r2.Left + 2, r2.Top + 2);
  grid.MouseUp(TMouseButton::Left, {}, r3.Left + 2, r3.Top + 2);
  EXPECT_EQ(grid.Selection, (TGridRect{1, 2, 3, 3}));
  Key(VK_DELETE);
  ASSERT_EQ(asked_rows.size(), 1u);
  EXPECT_EQ(asked_rows[0], std::make_pair(2, 3));
  EXPECT_EQ(grid.RowCount, 4);

  // An owner that deletes at least the row count less one leaves two rows.
  grid.Selection = {1, 1, 3, 3};
  answer = 3;
  Key(VK_DELETE);
  EXPECT_EQ(grid.RowCount, 2);
  EXPECT_LE(grid.Row, 1);

  // Delete on one text cell opens its editor empty instead.
  grid.FocusCell(1, 1);
  Key(VK_DELETE);
  EXPECT_EQ(asked_rows.size(), 2u);
  ASSERT_TRUE(grid.Editor().Visible);
  EXPECT_EQ(grid.Editor().Text, "");
}

TEST_F(GridTest, CtrlCCopiesTheSelectionAsTabSeparatedRowsLeavingOutAnEmptyLastRow) {
  texts[{1, 3}] = "";
  texts[{2, 3}] = "";
  grid.FocusCell(1, 1);
  grid.FocusCell(2, 3, true);
  ASSERT_EQ(grid.Selection, (TGridRect{1, 1, 2, 3}));
  grid.KeyPress(U'\x03');
  EXPECT_EQ(clipboard, "r1c1\tr1c2\r\nr2c1\tr2c2");
  EXPECT_FALSE(grid.Editor().Visible);
  // An empty row in the middle stays.
  texts[{1, 2}] = "";
  texts[{2, 2}] = "";
  texts[{1, 3}] = "x";
  grid.CopySelection();
  EXPECT_EQ(clipboard, "r1c1\tr1c2\r\n\t\r\nx\t");
}

TEST_F(GridTest, CtrlCOnASingleTextCellGoesToItsEditor) {
  grid.KeyPress(U'\x03');
  ASSERT_TRUE(grid.Editor().Visible);
  EXPECT_EQ(clipboard, "r1c1");
  EXPECT_EQ(grid.Editor().Text, "r1c1");
}

TEST_F(GridTest, TheGridAsTextWithAndWithoutFixedCells) {
  grid.RowCount = 3;
  grid.OnGetEditText = [](int32_t col, int32_t row) { return std::to_string(col) + std::to_string(row); };
  EXPECT_EQ(grid.GetGridAsText(false, false), "11\t21\t31\r\n12\t22\t32");
  EXPECT_EQ(grid.GetGridAsText(true, true), "00\t10\t20\t30\r\n01\t11\t21\t31\r\n02\t12\t22\t32");
}

class TPrefixProposal : public IT9Proposal {
 public:
  std::string GetCompletion(const std::string& typed) override {
    for (const std::string word : {"Aluminium", "Steel"})
      if (word.size() > typed.size() && word.compare(0, typed.size(), typed) == 0) return word.substr(typed.size());
    return {};
  }
};

TEST_F(GridTest, TypeAheadProposesTheRestOfAWordSelected) {
  grid.SetProposal(1, std::make_unique<TPrefixProposal>());
  Type("St");
  EXPECT_EQ(grid.Editor().Text, "Steel");
  EXPECT_EQ(grid.Editor().SelStart, 2);
  EXPECT_EQ(grid.Editor().SelLength, 3);
  Type("x");
  EXPECT_EQ(grid.Editor().Text, "Stx");
  EXPECT_EQ(grid.Editor().SelLength, 0);
  // Other columns have no provider.
  EditorKey(VK_ESCAPE);
  grid.FocusCell(3, 1);
  Type("St");
  EXPECT_EQ(grid.Editor().Text, "St");
}

TEST_F(GridTest, PaintingAsksOnlyForTheVisibleCellsWhateverTheRowCount) {
  grid.RowCount = 100001;
  std::vector<std::pair<int32_t, int32_t>> drawn;
  grid.OnDrawCell = [&](TCanvas&, int32_t col, int32_t row, const TRect&, TGridDrawState) {
    drawn.push_back({col, row});
  };
  TRecordingCanvas canvas;
  // 200 pixels hold the header, 10 full rows of 17 and part of an 11th;
  // 400 pixels
  // the fixed column and three columns of 101.
  grid.Paint(canvas);
  EXPECT_EQ(drawn.size(), 12u * 4u);
  drawn.clear();
  grid.SetTopRow(50000);
  grid.Paint(canvas);
  EXPECT_EQ(drawn.size(), 12u * 4u);
  EXPECT_EQ(drawn[4], std::make_pair(0, 50000));
  EXPECT_EQ(drawn.back(), std::make_pair(3, 50010));
  // Painting one cell's area asks for that cell alone (and its neighbours
  // only where their lines touch it).
  drawn.clear();
  const TRect cell = grid.CellRect(2, 50003);
  grid.Paint(canvas, {cell.Left + 1, cell.Top + 1, cell.Right - 1, cell.Bottom - 1});
  EXPECT_EQ(drawn, (std::vector<std::pair<int32_t, int32_t>>{{2, 50003}}));
  // Scrolling to the end shows the last rows in full.
  grid.SetTopRow(1 << 30);
  EXPECT_EQ(grid.TopRow(), 100001 - 10);
}

TEST_F(GridTest, MovingTheCurrentCellOutOfViewScrollsTheGrid) {
  grid.RowCount = 1000;
  grid.FocusCell(1, 500);
  EXPECT_TRUE(grid.IsCellVisible(1, 500));
  EXPECT_EQ(grid.TopRow(), 500 - grid.VisibleRowCount() + 1);
  Key(VK_PRIOR);
  EXPECT_EQ(grid.Row, 500 - grid.VisibleRowCount());
  EXPECT_TRUE(grid.IsCellVisible(1, grid.Row));
}

TEST_F(GridTest, CellsAreDrawnInAlternatingRowColoursAndTheSelectionHighlighted) {
  grid.FocusCell(1, 1);
  grid.FocusCell(1, 2, true);
  TRecordingCanvas canvas;
  std::map<std::pair<int32_t, int32_t>, TColor> brushes;
  grid.OnDrawCell = [&](TCanvas& c, int32_t col, int32_t row, const TRect&, TGridDrawState) {
    brushes[{col, row}] = c.Brush.Color;
  };
  grid.Paint(canvas);
  EXPECT_EQ(brushes[std::make_pair(0, 1)], clBtnFace);
  // The current cell (1, 2) is focused, (1, 1) only selected.
  EXPECT_EQ(brushes[std::make_pair(1, 1)], clHighlight);
  EXPECT_EQ(brushes[std::make_pair(1, 2)], TKuvoGrid::kAlternateRowColor);
  EXPECT_EQ(brushes[std::make_pair(2, 1)], clWindow);
  EXPECT_EQ(brushes[std::make_pair(2, 2)], TKuvoGrid::kAlternateRowColor);
}

TEST_F(GridTest, TheStretchColumnTakesUpWidthChanges) {
  grid.StretchColumn = 3;
  grid.SetBounds(0, 0, 450, 200);
  EXPECT_EQ(grid.ColWidths[3], 150);
  grid.SetBounds(0, 0, 200, 200);
  EXPECT_EQ(grid.ColWidths[3], 5);
}

TEST_F(GridTest, DraggingAHeaderBorderSizesTheColumnWithoutSorting) {
  bool sorted = false;
  grid.OnSort = [&](int32_t, TSortOrder, bool&) { sorted = true; };
  const TRect header = grid.CellRect(1, 0);
  grid.MouseDown(TMouseButton::Left, {}, header.Right, 5);
  grid.MouseMove({.Left = true}, header.Right + 30, 5);
  grid.MouseUp(TMouseButton::Left, {}, header.Right + 30, 5);
  EXPECT_EQ(grid.ColWidths[1], 130);
  EXPECT_FALSE(sorted);
}

// A selection cell whose assistant is a list box below the cell.
class GridAssistantTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    panel.SetBounds(0, 0, 500, 300);
    grid.SetBounds(10, 20, 400, 200);
    list = panel.Add(TControlKind::ListBox, "lbUnits");
    list->Items = {"kg", "t", "lb"};
    list->SetBounds(0, 0, 120, 80);
    list->Visible = false;
    list->OnChange = [this](TFormControl& control) { chosen.push_back(control.ItemIndex); };
    grid.OnGetAssistant = [this](int32_t col, int32_t, TGridAssistant& assistant) {
      assistant.CellType = col == 3 ? TCellType::ctpSelection : TCellType::ctpText;
      if (col == 3) {
        assistant.Control = list;
        assistant.Caption = "...";
      }
    };
  }
  TFormControl panel{TControlKind::Panel, "plForm"};
  TFormControl* list = nullptr;
  std::vector<int32_t> chosen;
};

TEST_F(GridAssistantTest, ASelectionCellGetsItsButtonAndTheButtonOpensTheListBelowTheCell) {
  grid.FocusCell(3, 2);
  ASSERT_EQ(grid.CellType(), TCellType::ctpSelection);
  const TRect cell = grid.CellRect(3, 2);
  ASSERT_TRUE(grid.AssistantButton.Visible);
  EXPECT_EQ(grid.AssistantButton.Bounds, TRect::Bounds(cell.Right - 16, cell.Top, 16, 16));
  EXPECT_EQ(grid.AssistantCaption, "...");
  // Typing opens no editor on a selection cell.
  grid.KeyPress(U'a');
  EXPECT_FALSE(grid.Editor().Visible);
  grid.ShowAssistant();
  EXPECT_TRUE(list->Visible);
  EXPECT_TRUE(grid.AssistantShown());
  EXPECT_EQ(grid.Focus, TGridFocus::AssistantControl);
  EXPECT_EQ(list->Left(), 10 + cell.Left);
  EXPECT_EQ(list->Top(), 20 + cell.Bottom);
  // Moving to a text cell closes the list and hides the button.
  grid.FocusCell(1, 2);
  EXPECT_FALSE(list->Visible);
  EXPECT_FALSE(grid.AssistantButton.Visible);
}

TEST_F(GridAssistantTest, AListThatWouldLeaveTheParentOpensAboveTheCellAndRightAligned) {
  grid.RowCount = 20;
  grid.ColWidths[3] = 300;
  panel.SetBounds(0, 0, 140, 250);
  grid.FocusCell(3, 10);
  grid.ShowAssistant();
  const TRect cell = grid.CellRect(3, 10);
  EXPECT_EQ(list->Top(), 20 + cell.Top - 80);
  EXPECT_EQ(list->Left(), 10 + cell.Right - 120);
}

TEST_F(GridAssistantTest, DeleteOnASelectionCellChoosesTheListsFirstEntry) {
  grid.FocusCell(3, 1);
  list->ItemIndex = 2;
  Key(VK_DELETE);
  EXPECT_EQ(list->ItemIndex, 0);
  EXPECT_EQ(chosen, (std::vector<int32_t>{0}));
}

TEST_F(GridAssistantTest, DeleteWhereNothingCanBeDeletedBeeps) {
  int beeps = 0;
  grid.OnBeep = [&] { ++beeps; };
  grid.FocusCell(1, 1);
  grid.FocusCell(2, 2, true);
  Key(VK_DELETE);
  EXPECT_EQ(beeps, 1);
  // A grid with a key-up handler of its own stays silent.
  grid.OnKeyUp = [](uint16_t, TShiftState) {};
  Key(VK_DELETE);
  EXPECT_EQ(beeps, 1);
}

TEST_F(GridTest, LeavingTheGridCommitsTheEditorButGoingToItsEditorDoesNot) {
  Type("x");
  grid.FocusLeave(TGridFocus::Editor);
  EXPECT_TRUE(changes.empty());
  // The editor is left for another control of the window.
  grid.EditorExit(TGridFocus::Editor, TGridFocus::Outside);
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].value, "x");
  EXPECT_FALSE(grid.Editor().Visible);
  EXPECT_EQ(grid.Focus, TGridFocus::Outside);
  // A refused value takes the focus back to the editor.
  grid.FocusEnter();
  Type("bad");
  grid.EditorExit(TGridFocus::Editor, TGridFocus::Outside);
  EXPECT_TRUE(grid.Editor().Visible);
  EXPECT_EQ(grid.Focus, TGridFocus::Editor);
}

TEST_F(GridTest, DoubleClicksOpenTextCellsToggleLogicalOnesAndFireTheEventElsewhere) {
  int double_clicks = 0;
  int ctrl_double_clicks = 0;
  grid.OnDblClick = [&] { ++double_clicks; };
  grid.OnCtrlDblClick = [&] { ++ctrl_double_clicks; };
  Click(1, 2);
  grid.DblClick({});
  ASSERT_TRUE(grid.Editor().Visible);
  EXPECT_TRUE(grid.Editor().CaretMode);
  EXPECT_EQ(grid.Editor().SelStart, 4);
  EXPECT_EQ(grid.Editor().SelLength, 0);
  EXPECT_EQ(double_clicks, 0);
  EditorKey(VK_ESCAPE);
  grid.DblClick({.Ctrl = true});
  EXPECT_EQ(double_clicks, 1);
  EXPECT_EQ(ctrl_double_clicks, 1);
  // A header double click is an ordinary one.
  const TRect header = grid.CellRect(1, 0);
  grid.MouseDown(TMouseButton::Left, {}, header.Left + 40, 4);
  grid.DblClick({});
  EXPECT_EQ(double_clicks, 2);
}

TEST_F(GridTest, ARightPressOutsideTheSelectionMakesItsCellCurrent) {
  grid.FocusCell(1, 1);
  grid.FocusCell(2, 2, true);
  const TRect inside = grid.CellRect(2, 1);
  grid.MouseDown(TMouseButton::Right, {}, inside.Left + 2, inside.Top + 2);
  EXPECT_EQ(Current(), std::make_pair(2, 2));
  const TRect outside = grid.CellRect(3, 3);
  grid.MouseDown(TMouseButton::Right, {}, outside.Left + 2, outside.Top + 2);
  EXPECT_EQ(Current(), std::make_pair(3, 3));
  EXPECT_EQ(grid.Selection, (TGridRect{3, 3, 3, 3}));
}

TEST_F(GridTest, DraggingOverCellsSelectsTheirRectangle) {
  const TRect from = grid.CellRect(1, 2);
  const TRect to = grid.CellRect(3, 2);
  ASSERT_NE(Current(), std::make_pair(1, 2));
  grid.MouseDown(TMouseButton::Left, {}, from.Left + 2, from.Top + 2);
  grid.MouseMove({.Left = true}, to.Left + 2, to.Top + 2);
  EXPECT_EQ(grid.Selection, (TGridRect{1, 2, 3, 2}));
  const TRect last = grid.CellRect(3, 1);
  grid.MouseUp(TMouseButton::Left, {}, last.Left + 2, last.Top + 2);
  EXPECT_EQ(grid.Selection, (TGridRect{1, 1, 3, 2}));
  EXPECT_EQ(Current(), std::make_pair(1, 2));
  // From a header to a data cell: the header end is clamped to the data.
  const TRect header = grid.CellRect(2, 0);
  const TRect end = grid.CellRect(3, 3);
  grid.MouseDown(TMouseButton::Left, {}, header.Left + 40, 4);
  grid.MouseUp(TMouseButton::Left, {}, end.Left + 2, end.Top + 2);
  EXPECT_EQ(grid.Selection, (TGridRect{2, 1, 3, 3}));
}

TEST(GridWithoutDataTest, KeysClicksPaintingAndCopyingDoNothingHarmful) {
  struct TCase {
    int32_t cols;
    int32_t rows;
  };
  for (const TCase& c : std::vector<TCase>{{0, 0}, {1, 1}, {1, 5}, {5, 1}, {2, 2}}) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    TKuvoGrid grid("grEmpty");
    grid.SetColCount(c.cols);
    grid.RowCount = c.rows;
    grid.SetBounds(0, 0, 120, 60);
    grid.LayoutChanged();
    grid.OnGetAssistant = [](int32_t, int32_t, TGridAssistant& assistant) { assistant.CellType = TCellType::ctpText; };
    std::string copied = "none";
    grid.OnCopyText = [&](const std::string& text) { copied = text; };
    grid.FocusEnter();
    for (uint16_t key : {VK_DOWN, VK_RIGHT, VK_END, VK_NEXT, VK_DELETE, VK_F2}) {
      grid.KeyDown(key, {});
      grid.KeyUp(key, {});
    }
    grid.KeyPress(U'a');
    grid.KeyPress(U'\r');
    grid.MouseDown(TMouseButton::Left, {}, 30, 20);
    grid.MouseMove({.Left = true}, 80, 40);
    grid.MouseUp(TMouseButton::Left, {}, 80, 40);
    grid.DblClick({});
    TRecordingCanvas canvas;
    grid.Paint(canvas);
    grid.CopySelection();
    if (c.cols < 2 || c.rows < 2) {
      EXPECT_FALSE(grid.Editor().Visible);
    }
  }
}

}  // namespace
}  // namespace kuvo
