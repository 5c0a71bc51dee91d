// Categories and their colours: the four category lists (distinct names
// ignoring case, "#EMPTY#" left out, sorted with colours moving along), the
// stored colour lines and their lookup, a name holding a comma written quoted
// and read back whole (older unquoted lines still read), the settings object
// through an options store and the object cache's lists.
#include "model/flows/categories.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/collation.h"
#include "foundation/options_store.h"
#include "model/cache/object_cache.h"
#include "model/flows/register_flow_classes.h"
#include "support/config_home.h"
#include "support/flow_cache_fixture.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace categories_test {
namespace {

// Colours are user settings: the options store of this binary lives in a
// temporary folder.
::testing::Environment* const g_environment = ::testing::AddGlobalTestEnvironment(new test::TTempConfigEnvironment);

// The process-wide colours start empty for every test and are emptied again.
class CategoriesTest : public ::testing::Test {
 protected:
  void SetUp() override { TCategorieColors::Instance().SetDataList({}); }
  void TearDown() override { TCategorieColors::Instance().SetDataList({}); }
};

std::vector<std::string> NamesOf(const TCategorieList& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.Name(i));
  return names;
}

TEST_F(CategoriesTest, EachLevelKeepsDistinctNamesSortedWithTheirColours) {
  TCategorieColors::Instance().SetCategoryColor(1, "b", 11);
  TCategorieColors::Instance().SetCategoryColor(1, "a", 22);
  TCategories categories;
  for (const char* name : {"Steel", "steel", "#empty#", "", "b", "A"}) categories.AddCategory(1, name);
  categories.AddCategory(5, "Steel");
  categories.AddCategory(0, "Steel");
  TCategorieList* level1 = categories.GetList(1);
  ASSERT_NE(level1, nullptr);
  EXPECT_EQ(NamesOf(*level1), (std::vector<std::string>{"A", "b", "Steel"}));
  EXPECT_EQ(level1->Color(0), 22);
  EXPECT_EQ(level1->Color(1), 11);
  EXPECT_EQ(level1->Color(2), kNoCategoryColor);
  EXPECT_EQ(categories.GetList(2)->Count(), 0);
  EXPECT_EQ(categories.GetList(0), nullptr);
  EXPECT_EQ(categories.GetList(5), nullptr);

  // Any order: colours move with their names.
  level1->CustomSort([](const std::string& x, const std::string& y) { return -CompareText(x, y); });
  EXPECT_EQ(NamesOf(*level1), (std::vector<std::string>{"Steel", "b", "A"}));
  EXPECT_EQ(level1->Color(2), 22);
  categories.Clear();
  EXPECT_EQ(categories.GetList(1)->Count(), 0);
}

TEST_F(CategoriesTest, ASortOfManyNamesKeepsEveryColourWithItsName) {
  TCategorieList list;
  const std::vector<std::string> names = {"k", "C", "x", "a", "M", "b", "z", "e", "Q", "d", "y", "f"};
  for (size_t i = 0; i < names.size(); ++i) list.AddWithColor(names[i], static_cast<int32_t>(i));
  list.Sort();
  for (int32_t i = 0; i + 1 < list.Count(); ++i) EXPECT_LT(CompareText(list.Name(i), list.Name(i + 1)), 0);
  for (int32_t i = 0; i < list.Count(); ++i) EXPECT_EQ(names[static_cast<size_t>(list.Color(i))], list.Name(i));
}

TEST_F(CategoriesTest, StoredLinesGiveTheColoursOfTheirLevel) {
  TCategorieColors& colors = TCategorieColors::Instance();
  colors.SetDataList({"2,Metals,255", "7,Ignored,1", "x,Nothing,2", "3,Glass"});
  EXPECT_EQ(TCategorieColors::GetCategoryColor(2, "metals"), 255);
  EXPECT_EQ(TCategorieColors::GetCategoryColor(1, "metals"), kNoCategoryColor);
  EXPECT_EQ(TCategorieColors::GetCategoryColor(7, "Ignored"), kNoCategoryColor);
  EXPECT_EQ(TCategorieColors::GetCategoryColor(0, "Nothing"), kNoCategoryColor);
  EXPECT_EQ(TCategorieColors::GetCategoryColor(3, "glass"), 0);  // no colour field: 0
  // Parsing writes nothing back: the lines stay as given.
  EXPECT_EQ(colors.GetDataList().size(), 4u);

  // A colour set by the user rebuilds the lines, level by level, names upper-cased.
  colors.SetCategoryColor(1, "Steel", 7);
  EXPECT_EQ(colors.GetDataList(), (std::vector<std::string>{"1,STEEL,7", "2,METALS,255", "3,GLASS,0"}));
  colors.DefaultColors(4).emplace_back("WOOD", 99);
  EXPECT_EQ(TCategorieColors::GetCategoryColor(4, "wood"), 99);
  colors.DefaultColors(4).clear();
}

// Regression: a name holding a comma was written unquoted and read back cut
// at the comma, with the rest taken as the colour.
TEST_F(CategoriesTest, NamesWithCommasAndQuotesSurviveTheLines) {
  struct TCase {
    const char* name;
    const char* line;
  };
  const TCase cases[] = {
      {"Steel, stainless", "3,\"STEEL, STAINLESS\",77"},
      {"\"Quoted\" start", "3,\"\"\"QUOTED\"\" START\",77"},
      {"Plain", "3,PLAIN,77"},
      {"", "3,,77"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TCategorieColors::FormatDataLine(3, UpperCaseStr(c.name), 77), c.line) << c.name;
    int32_t level = 0;
    std::string name;
    TCategorieColor color = 0;
    TCategorieColors::ParseDataLine(c.line, level, name, color);
    EXPECT_EQ(level, 3) << c.name;
    EXPECT_EQ(name, UpperCaseStr(c.name)) << c.name;
    EXPECT_EQ(color, 77) << c.name;
  }
  TCategorieColors& colors = TCategorieColors::Instance();
  colors.SetCategoryColor(3, "Steel, stainless", 77);
  TCategorieColors copy;
  copy.Assign(colors);
  EXPECT_EQ(copy.FindColor(3, "steel, stainless"), 77);
  EXPECT_EQ(copy.GetDataList(), colors.GetDataList());
}

TEST_F(CategoriesTest, TheColoursLiveInTheOptionsStoreUnderTheirKey) {
  test::TempDir dir;
  const TOptionsStoreFiles files{dir.File("app.config"), dir.File("all.config"), dir.File("user.config")};
  {
    TOptionsStore store(files);
    GetOrCreateCategoryColors(store).SetDataList({"1,\"A, B\",5", "4,WOOD,6"});
    store.SaveAll();
  }
  TOptionsStore store(files);
  ASSERT_NE(store.GetOption("KuvoCategoryColors"), nullptr);
  TCategorieColors& read = GetOrCreateCategoryColors(store);
  EXPECT_EQ(read.FindColor(1, "a, b"), 5);
  EXPECT_EQ(read.FindColor(4, "Wood"), 6);
}

class CacheCategoriesTest : public test::FlowCacheTest {
 protected:
  void SetUp() override { TCategorieColors::Instance().SetDataList({"2,ALLOY,3"}); }
  void TearDown() override { TCategorieColors::Instance().SetDataList({}); }
};

TEST_F(CacheCategoriesTest, ACacheMadeAfterRegistrationHasCategoryListsThatItsClearEmpties) {
  RegisterFlowClasses();
  test::TFlowTestCache cache;
  TScopedService<IObjectCache> registered{ObjectCacheSlot(), &cache};
  TCategories* categories = GetCacheCategories();
  ASSERT_NE(categories, nullptr);
  categories->AddCategory(2, "Alloy");
  EXPECT_EQ(categories->GetList(2)->Color(0), 3);
  cache.Clear();
  EXPECT_EQ(categories->GetList(2)->Count(), 0);
}

}  // namespace
}  // namespace categories_test
}  // namespace kuvo
