// The layout of a form in the options store: placement, sized panels, column
// widths and sort order saved under the form's key and restored on the next
// open; the keys as they are written, collapsed panels, the width floor, and
// the prefixes of forms with two grids.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/options_store.h"
#include "support/temp_dir.h"
#include "ui/common/flow_form_fixture.h"

namespace kuvo {
namespace form_layout_test {
namespace {

using test::FlowFormTest;
using test::TempDir;
using test::TFlowForm;

class FormLayoutTest : public FlowFormTest {
 protected:
  std::unique_ptr<TFlowForm> NewForm() {
    auto form = std::make_unique<TFlowForm>();
    form->SetOptionsStore(&store_);
    form->Create();
    return form;
  }
  int64_t Stored(const std::string& key) { return store_.GetValue(key).AsInteger(); }

  TempDir dir_;
  TOptionsStore store_{TOptionsStoreFiles{dir_.File("app.config"), dir_.File("all.config"), dir_.File("user.config")}};
};

TEST_F(FormLayoutTest, SizesWidthsAndSortOrderComeBackAtTheNextOpen) {
  {
    auto form = NewForm();
    form->SetBounds(TRect::Bounds(40, 30, 700, 500));
    form->plSide->SetWidth(180);
    form->plBottom->SetHeight(90);
    form->ggTexts->ColWidths = {15, 140, 260};
    form->ggTexts->Sort(2, false);
    form->SaveWindowSettings("Flow form");
  }
  EXPECT_EQ(Stored("Flow form\\Subwidth1"), 180);
  EXPECT_EQ(Stored("Flow form\\Subheight1"), 90);
  EXPECT_EQ(Stored("Flow form\\Colwidth0"), 15);
  EXPECT_EQ(Stored("Flow form\\Colwidth2"), 260);
  EXPECT_EQ(Stored("Flow form\\Sortorder"), -2);

  auto form = NewForm();
  form->LoadWindowSettings("Flow form");
  EXPECT_EQ(form->BoundsRect(), TRect::Bounds(40, 30, 700, 500));
  EXPECT_EQ(form->plSide->Width(), 180);
  EXPECT_EQ(form->plBottom->Height(), 90);
  EXPECT_EQ(form->ggTexts->ColWidths, (std::vector<int32_t>{15, 140, 260}));
  EXPECT_EQ(form->ggTexts->SortColumn, 2);
  EXPECT_EQ(form->ggTexts->SortOrder, TSortOrder::soDecreasing);
}

TEST_F(FormLayoutTest, StoredValuesAreReadByTheirRules) {
  struct Case {
    int32_t stored_sort;
    int32_t sort_column;
    TSortOrder order;
  };
  // Nothing stored: by the first required column + 1, ascending; 0 and
  // positive: ascending by that column; negative: descending.
  for (const Case& c : {Case{-999, 2, TSortOrder::soIncreasing}, Case{0, 0, TSortOrder::soIncreasing},
                        Case{1, 1, TSortOrder::soIncreasing}, Case{-3, 3, TSortOrder::soDecreasing}}) {
    store_.SetValue("Key\\Sortorder", c.stored_sort);
    store_.SetValue("Key\\Colwidth0", 0);
    store_.SetValue("Key\\Colwidth1", 2);
    store_.SetValue("Key\\Colwidth2", -999);
    auto form = NewForm();
    form->LoadWindowSettings("Key");
    EXPECT_EQ(form->ggTexts->SortColumn, c.sort_column) << c.stored_sort;
    EXPECT_EQ(form->ggTexts->SortOrder, c.order) << c.stored_sort;
    // Widths of 2 or less load as 20; -999 means nothing stored.
    EXPECT_EQ(form->ggTexts->ColWidths, (std::vector<int32_t>{20, 20, 100}));
  }
  // A grid whose last sort failed stores its column negated.
  auto form = NewForm();
  form->ggTexts->SortColumn = 3;
  form->ggTexts->SortOrder = TSortOrder::soNoOrder;
  form->SaveWindowSettings("Key");
  EXPECT_EQ(Stored("Key\\Sortorder"), -3);
}

TEST_F(FormLayoutTest, ACollapsedPanelKeepsItsStoredSizeAndItsNumber) {
  store_.SetValue("Key\\Subheight1", 77);
  auto form = NewForm();
  form->plBottomContent->Visible = false;  // the bottom panel's content is hidden
  form->plBottom->SetHeight(20);
  form->SaveWindowSettings("Key");
  EXPECT_EQ(Stored("Key\\Subheight1"), 77);
  form->LoadWindowSettings("Key");
  EXPECT_EQ(form->plBottom->Height(), 20);
}

// Two described grids with Tags 3 and 4 keep their columns apart.
class TwoGridForm : public TKuvoForm {
 public:
  TwoGridForm() {
    first = Root().Add<TGridControl>("ggFirst");
    first->Tag = 3;
    first->SetColCount(2);
    second = Root().Add<TGridControl>("ggSecond");
    second->Tag = 4;
    second->SetColCount(2);
  }
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    description.AddField(first, TCopyPasteFieldType::cpftTable, TCopyPasteSeparatorType::cpstCRLF);
    description.AddField(second, TCopyPasteFieldType::cpftTable, TCopyPasteSeparatorType::cpstCRLF);
  }
  TGridControl* first;
  TGridControl* second;
};

TEST_F(FormLayoutTest, TwoGridsStoreUnderTheirTags) {
  TwoGridForm form;
  form.SetOptionsStore(&store_);
  form.Create();
  form.first->ColWidths = {15, 33};
  form.second->ColWidths = {15, 44};
  form.second->Sort(1, true);
  form.SaveWindowSettings("Two");
  EXPECT_EQ(Stored("Two\\Colwidth3_1"), 33);
  EXPECT_EQ(Stored("Two\\Colwidth4_1"), 44);
  EXPECT_EQ(Stored("Two\\Sortorder4"), 1);
  EXPECT_TRUE(store_.GetValue("Two\\Colwidth1").IsEmpty());
}

// A form with a list view (Tag 5) and an outlook list (Tag 6) whose first
// column shows images.
class ListsForm : public TKuvoForm {
 public:
  ListsForm() {
    view = Root().Add<TListViewControl>("lvRows");
    view->Tag = 5;
    view->Data.Columns = {"Name", "Amount"};
    view->Data.Items = {{"b", {}}, {"C", {}}, {"a", {}}};
    outlook = Root().Add<TOutlookListControl>("olObjects");
    outlook->Tag = 6;
    outlook->Data.Columns = {{"", true, kOutlookColumnText, true}, {"Name"}, {"Changed"}};
    outlook->OnSort = [this](TOutlookListControl& list) { sorted = {list.SortColumn, list.SortAscending ? 1 : -1}; };
  }
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override {
    description.AddField(view, TCopyPasteFieldType::cpftTable, TCopyPasteSeparatorType::cpstCRLF);
    description.AddField(outlook, TCopyPasteFieldType::cpftTable, TCopyPasteSeparatorType::cpstCRLF);
  }
  TListViewControl* view;
  TOutlookListControl* outlook;
  std::pair<int32_t, int32_t> sorted{0, 0};
};

TEST_F(FormLayoutTest, ListViewsAndOutlookListsKeepTheirColumnWidthsButNoSortState) {
  {
    ListsForm form;
    form.SetOptionsStore(&store_);
    form.Create();
    form.view->ColumnWidths = {80, 1};
    form.outlook->ColumnWidths = {16, 120, 90};
    form.SaveWindowSettings("Lists");
  }
  EXPECT_EQ(Stored("Lists\\Colwidth5_0"), 80);
  EXPECT_EQ(Stored("Lists\\Colwidth6_1"), 120);
  EXPECT_TRUE(store_.GetValue("Lists\\Colwidth6_0").IsEmpty());  // the image column
  EXPECT_TRUE(store_.GetValue("Lists\\Sortorder5").IsEmpty());
  EXPECT_TRUE(store_.GetValue("Lists\\Sortorder6").IsEmpty());

  // A sort state found in the store sorts them: the list view by its
  // captions, the outlook list through its owner.
  store_.SetValue("Lists\\Sortorder5", -2);
  store_.SetValue("Lists\\Sortorder6", -2);
  ListsForm form;
  form.SetOptionsStore(&store_);
  form.Create();
  form.LoadWindowSettings("Lists");
  EXPECT_EQ(form.view->ColumnWidths, (std::vector<int32_t>{80, 20}));  // 2 or less reads as 20
  EXPECT_EQ(form.outlook->ColumnWidths[1], 120);
  ASSERT_EQ(form.view->Data.Items.size(), 3U);
  EXPECT_EQ(form.view->Data.Items[0].Caption, "C");
  EXPECT_EQ(form.view->Data.Items[2].Caption, "a");
  EXPECT_EQ(form.sorted, (std::pair<int32_t, int32_t>{2, -1}));
}

}  // namespace
}  // namespace form_layout_test
}  // namespace kuvo
