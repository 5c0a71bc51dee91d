// The grid as a real widget under the offscreen platform, driven with
// synthetic keys and clicks: typing into a cell and Enter, Escape in the
// editor, F2 and the caret keys, header clicks, Ctrl+C through the
// clipboard, a slider cell, scrolling a long grid, and a picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ui/common/kuvo_edit.h"
#include "ui/qt/form_window.h"
#include "ui/qt/kuvo_edit_widget.h"
#include "ui/qt/kuvo_grid_widget.h"
#include "ui/qt/qt_test_support.h"
#include "ui/qt/widget_picture.h"

namespace kuvo {
namespace {

// A window with an edit and a grid of conversion factors: column 1 a flow's
// unit (text), column 2 its factor (text), column 3 a weight (slider from
// 0 to 1 in steps of 0.25), column 4 a check (logical).
class GridWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.SetColCount(5);
    grid.ColWidths = {15, 90, 90, 110, 50};
    grid.RowCount = 4;
    grid.SetBounds(0, 0, 380, 160);
    const std::vector<std::vector<std::string>> rows = {
        {"Unit", "Factor", "Weight", "Used"}, {"kg", "1", "0.5", "yes"}, {"t", "1000", "0.25", "no"},
        {"lb", "0.4536", "1", "yes"}};
    for (int32_t row = 0; row < 4; ++row)
      for (int32_t col = 1; col < 5; ++col)
        texts[{col, row}] = rows[static_cast<size_t>(row)][static_cast<size_t>(col - 1)];
    grid.OnGetEditText = [this](int32_t col, int32_t row) { return texts[{col, row}]; };
    grid.OnGetAssistant = [](int32_t col, int32_t, TGridAssistant& assistant) {
      assistant.CellType = col == 3 ? TCellType::ctpSlider : col == 4 ? TCellType::ctpLogical : TCellType::ctpText;
    };
    grid.OnGetSliderRange = [](int32_t, int32_t, double& min, double& max, double& step) {
      min = 0;
      max = 1;
      step = 0.25;
    };
    grid.OnChangeCell = [this](int32_t col, int32_t row, std::string& value, bool& can_change) {
      changes.push_back(value);
      if (value == ">") value = texts[{col, row}] == "yes" ? "no" : "yes";
      texts[{col, row}] = value;
      can_change = true;
    };
    grid.OnSort = [this](int32_t col, TSortOrder order, bool& success) { sorts.push_back({col, order}); };

    window = std::make_unique<QWidget>();
    window->resize(400, 220);
    auto* layout = new QVBoxLayout(window.get());
    other = new QLineEdit(window.get());
    layout->addWidget(other);
    widget = new TKuvoGridWidget(grid, window.get());
    widget->setMinimumSize(380, 160);
    layout->addWidget(widget);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    widget->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }

  QPoint CellCenter(int32_t col, int32_t row) {
    const TRect cell = grid.CellRect(col, row);
    return {cell.Left + cell.Width() / 2, cell.Top + cell.Height() / 2};
  }
  void ClickCell(int32_t col, int32_t row) {
    QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::NoModifier, CellCenter(col, row));
    QApplication::processEvents();
  }
  std::string Text(int32_t col, int32_t row) { return texts[{col, row}]; }
  std::pair<int32_t, int32_t> Current() const { return {grid.Col, grid.Row}; }

  TKuvoGrid grid{"grConversions"};
  std::map<std::pair<int32_t, int32_t>, std::string> texts;
  std::vector<std::string> changes;
  std::vector<std::pair<int32_t, TSortOrder>> sorts;
  std::unique_ptr<QWidget> window;
  QLineEdit* other = nullptr;
  TKuvoGridWidget* widget = nullptr;
};

TEST_F(GridWidgetTest, TypingOpensTheEditorOverTheCellAndEnterCommitsAndMovesOn) {
  ASSERT_TRUE(widget->hasFocus());
  QTest::keyClicks(widget, "g");
  QLineEdit* editor = widget->EditorWidget();
  ASSERT_TRUE(editor->isVisible());
  EXPECT_TRUE(editor->hasFocus());
  EXPECT_EQ(editor->text(), "g");
  const TRect cell = grid.CellRect(1, 1);
  EXPECT_EQ(editor->geometry(), QRect(cell.Left + 1, cell.Top + 1, cell.Width() - 2, 14));
  QTest::keyClicks(editor, "ram");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(changes, (std::vector<std::string>{"gram"}));
  EXPECT_EQ(Text(1, 1), "gram");
  EXPECT_FALSE(editor->isVisible());
  EXPECT_TRUE(widget->hasFocus());
  EXPECT_EQ(Current(), std::make_pair(2, 1));
}

TEST_F(GridWidgetTest, EscapeInTheEditorRestoresTheTextWithoutAChange) {
  QTest::keyClick(widget, Qt::Key_F2);
  QLineEdit* editor = widget->EditorWidget();
  ASSERT_TRUE(editor->isVisible());
  EXPECT_EQ(editor->text(), "kg");
  EXPECT_EQ(editor->cursorPosition(), 2);
  QTest::keyClick(editor, Qt::Key_Backspace);
  QTest::keyClicks(editor, "m");
  EXPECT_EQ(grid.Editor().Text, "km");
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_TRUE(changes.empty());
  EXPECT_FALSE(editor->isVisible());
  EXPECT_EQ(Text(1, 1), "kg");
  EXPECT_EQ(Current(), std::make_pair(1, 1));
}

TEST_F(GridWidgetTest, LeftMovesTheCellAfterTypingAndTheCaretAfterF2) {
  grid.FocusCell(2, 1);
  widget->Sync();
  QTest::keyClicks(widget, "2");
  QLineEdit* editor = widget->EditorWidget();
  QTest::keyClick(editor, Qt::Key_Left);
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  EXPECT_EQ(Text(2, 1), "2");
  EXPECT_FALSE(editor->isVisible());

  QTest::keyClick(widget, Qt::Key_F2);
  ASSERT_TRUE(editor->isVisible());
  QTest::keyClick(editor, Qt::Key_Left);
  EXPECT_EQ(Current(), std::make_pair(1, 1));
  EXPECT_EQ(editor->cursorPosition(), 1);
  EXPECT_EQ(grid.Editor().SelStart, 1);
  QTest::keyClicks(editor, "x");
  EXPECT_EQ(editor->text(), "kxg");
  QTest::keyClick(editor, Qt::Key_Tab);
  EXPECT_EQ(Text(1, 1), "kxg");
  EXPECT_EQ(Current(), std::make_pair(2, 1));
}

TEST_F(GridWidgetTest, LeavingTheEditorForAnotherControlCommitsTheCell) {
  QTest::keyClicks(widget, "l");
  QTest::keyClicks(widget->EditorWidget(), "b");
  other->setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_EQ(Text(1, 1), "lb");
  EXPECT_FALSE(widget->EditorWidget()->isVisible());
  EXPECT_TRUE(other->hasFocus());
}

TEST_F(GridWidgetTest, PageUpInTheEditorCommitsAndGoesToThePreviousControl) {
  QTest::keyClicks(widget, "m");
  QTest::keyClick(widget->EditorWidget(), Qt::Key_PageUp);
  QApplication::processEvents();
  EXPECT_EQ(Text(1, 1), "m");
  EXPECT_TRUE(other->hasFocus());
  EXPECT_FALSE(widget->EditorWidget()->isVisible());
  // Tab from the edit before the grid comes back to the grid, not to its
  // hidden editor.
  QTest::keyClick(other, Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(widget->hasFocus());
}

TEST_F(GridWidgetTest, RowsTheOwnerRemovedTakeTheCurrentCellAndScrollBackInside) {
  grid.RowCount = 500;
  grid.FocusCell(2, 480);
  widget->Sync();
  grid.RowCount = 10;
  widget->Sync();
  EXPECT_EQ(Current(), std::make_pair(2, 9));
  EXPECT_LE(grid.TopRow(), grid.MaxTopRow());
  EXPECT_EQ(widget->verticalScrollBar()->value(), grid.TopRow());
}

TEST_F(GridWidgetTest, HeaderClicksCycleTheSortOrder) {
  ClickCell(2, 0);
  ClickCell(2, 0);
  ClickCell(2, 0);
  ASSERT_EQ(sorts.size(), 3u);
  EXPECT_EQ(sorts[0].second, TSortOrder::soIncreasing);
  EXPECT_EQ(sorts[1].second, TSortOrder::soDecreasing);
  EXPECT_EQ(sorts[2].second, TSortOrder::soIncreasing);
  EXPECT_EQ(grid.SortColumn, 2);
}

TEST_F(GridWidgetTest, CtrlCPutsTheSelectionOnTheClipboard) {
  ClickCell(1, 1);
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCenter(2, 2));
  ASSERT_EQ(grid.Selection, (TGridRect{1, 1, 2, 2}));
  QTest::keyClick(widget, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "kg\t1\r\nt\t1000");
  EXPECT_FALSE(widget->EditorWidget()->isVisible());
}

TEST_F(GridWidgetTest, ASliderCellShowsTheSliderAndTabCommitsItsValue) {
  ClickCell(3, 2);
  QSlider* slider = widget->SliderWidget();
  ASSERT_TRUE(slider->isVisible());
  EXPECT_EQ(slider->maximum(), 1000);
  EXPECT_EQ(slider->value(), 250);
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(slider->value(), 500);
  QTest::keyClick(slider, Qt::Key_Tab);
  EXPECT_EQ(changes, (std::vector<std::string>{"0.5"}));
  EXPECT_EQ(Current(), std::make_pair(4, 2));
  EXPECT_FALSE(slider->isVisible());
}

TEST_F(GridWidgetTest, ALogicalCellTogglesOnAClick) {
  ClickCell(4, 3);
  EXPECT_EQ(changes, (std::vector<std::string>{">"}));
  EXPECT_EQ(Text(4, 3), "no");
}

TEST_F(GridWidgetTest, ALongGridScrollsAndAsksOnlyForTheRowsItShows) {
  grid.RowCount = 100001;
  int asked = 0;
  grid.OnDrawCell = [&](TCanvas& canvas, int32_t col, int32_t row, const TRect& rect, TGridDrawState) {
    ++asked;
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 1, std::to_string(row));
  };
  widget->Sync();
  QScrollBar* bar = widget->verticalScrollBar();
  EXPECT_EQ(bar->maximum(), grid.MaxTopRow());
  bar->setValue(50000);
  EXPECT_EQ(grid.TopRow(), 50000);
  asked = 0;
  widget->viewport()->repaint();
  const int32_t shown_rows = (grid.ClientHeight() + 16) / 17;
  EXPECT_EQ(asked, shown_rows * 5);
  // PageDown moves the current cell a page and the view with it.
  grid.FocusCell(1, 50000);
  widget->Sync();
  QTest::keyClick(widget, Qt::Key_PageDown);
  EXPECT_EQ(grid.Row, 50000 + grid.VisibleRowCount());
  EXPECT_EQ(bar->value(), grid.TopRow());
  EXPECT_TRUE(grid.IsCellVisible(1, grid.Row));
}

TEST_F(GridWidgetTest, APictureOfTheGrid) {
  grid.OnSort = [](int32_t, TSortOrder, bool&) {};
  grid.Sort(2, TSortOrder::soIncreasing);
  grid.OnDrawCell = [this](TCanvas& canvas, int32_t col, int32_t row, const TRect& rect, TGridDrawState) {
    canvas.TextRect(rect, rect.Left + 2, rect.Top + 1, Text(col, row));
  };
  ClickCell(1, 2);
  QTest::mouseClick(widget->viewport(), Qt::LeftButton, Qt::ShiftModifier, CellCenter(2, 3));
  EXPECT_TRUE(SaveWidgetPicture(*window, test::PicturePath("kuvo_grid_selection")));
  ClickCell(3, 1);
  EXPECT_TRUE(SaveWidgetPicture(*window, test::PicturePath("kuvo_grid")));
}

TEST(GridInFormWindowTest, AFormsOwnGridAndEditAreShownByTheirWidgets) {
  TKuvoForm form;
  auto* grid = form.Root().Add<TKuvoGrid>("grTexts");
  grid->SetBounds(5, 40, 300, 100);
  grid->OnGetEditText = [](int32_t col, int32_t row) { return std::to_string(col * row); };
  auto* edit = form.Root().Add<TKuvoEdit>("edFlow");
  edit->SetBounds(5, 5, 300, 22);
  TFormWindow window(form);
  auto* grid_widget = dynamic_cast<TKuvoGridWidget*>(window.WidgetOf(grid));
  ASSERT_NE(grid_widget, nullptr);
  EXPECT_EQ(&grid_widget->Grid(), grid);
  EXPECT_NE(dynamic_cast<TKuvoEditWidget*>(window.WidgetOf(edit)), nullptr);
  grid->RowCount = 30;
  window.Refresh();
  EXPECT_EQ(grid_widget->verticalScrollBar()->maximum(), grid->MaxTopRow());
}

TEST(GridInFormWindowTest, TheAssistantButtonOpensTheListBelowTheCell) {
  TKuvoForm form;
  form.SetBounds(TRect::Bounds(0, 0, 420, 300));
  auto* grid = form.Root().Add<TKuvoGrid>("grUnits");
  grid->SetBounds(10, 10, 360, 150);
  auto* list = form.Root().Add(TControlKind::ListBox, "lbUnits");
  list->Items = {"kg", "t"};
  list->SetBounds(0, 0, 100, 60);
  list->Visible = false;
  grid->OnGetAssistant = [list](int32_t, int32_t, TGridAssistant& assistant) {
    assistant.CellType = TCellType::ctpSelection;
    assistant.Control = list;
  };
  TFormWindow window(form);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* grid_widget = dynamic_cast<TKuvoGridWidget*>(window.WidgetOf(grid));
  ASSERT_NE(grid_widget, nullptr);
  grid_widget->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  QToolButton* button = grid_widget->AssistantButtonWidget();
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  QApplication::processEvents();
  QWidget* list_widget = window.WidgetOf(list);
  ASSERT_NE(list_widget, nullptr);
  EXPECT_TRUE(list_widget->isVisible());
  EXPECT_TRUE(list_widget->hasFocus());
  const TRect cell = grid->CellRect(1, 1);
  EXPECT_EQ(list_widget->geometry().topLeft(), QPoint(10 + cell.Left, 10 + cell.Bottom));
  EXPECT_TRUE(SaveWidgetPicture(window, test::PicturePath("kuvo_grid_assistant")));
  // Going elsewhere closes the list; the grid keeps its cell.
  QLineEdit elsewhere(&window);
  elsewhere.show();
  elsewhere.setFocus(Qt::MouseFocusReason);
  QApplication::processEvents();
  EXPECT_FALSE(list->Visible);
  EXPECT_FALSE(list_widget->isVisible());
  EXPECT_FALSE(grid->AssistantShown());
}

}  // namespace
}  // namespace kuvo
