// Outlook-style grouped lists: the column texts of a model object and the
// copy of the rows as text (header of the copied columns, groups walked depth
// first, values placed by their columns, GUIDs, the copy list).
#include <gtest/gtest.h>

#include "foundation/date_time.h"
#include "foundation/guid.h"
#include "model/core/citation.h"
#include "model/core/folder.h"
#include "model/core/object_cache_interface.h"
#include "model/core/project.h"
#include "model/params/global_param.h"
#include "model/processes/process.h"
#include "support/fake_object_cache.h"
#include "ui/common/list_text.h"

namespace kuvo {
namespace outlook_list_test {
namespace {

// A cache whose current project can be set.
class TProjectCache : public test::TFakeObjectCache {
 public:
  bool HasCurrentProject() const override { return current_ != nullptr; }
  IProject* GetCurrentProject() override { return current_; }
  void SetCurrentProject(IProject* project) override { current_ = project; }

 private:
  IProject* current_ = nullptr;
};

constexpr int32_t kProcessRoot = static_cast<int32_t>(TObjectType::Process) * 100000;

class OutlookListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCopyObjList().Clear();
    cache_.AddFolder(kProcessRoot, "Processes", TObjectType::Process);
    cache_.AddFolder(kProcessRoot + 4, "Metals", TObjectType::Process);
    process_.SetName("Smelting");
    process_.SetStringProperty(3, "three");
    process_.SetStringProperty(2, "two");
    process_.SetLastChangeDateTime(EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    citation_.SetName("Handbook");
    citation_.SetGuid(StrToGuid("{0A1B2C3D-0000-4000-8000-00000000ABCD}"));
    folder_.SetGuid(StrToGuid("{FF000000-0000-4000-8000-0000000000EE}"));
  }
  void TearDown() override { GetCopyObjList().Clear(); }

  // Values of `object` without the ones that depend on the image lists and
  // the group table: name, the type or parameter text, the two process texts,
  // the folder when asked for, last change, hint.
  std::vector<std::string> Values(const TKuvoObject& object, bool with_folder) {
    std::vector<std::string> values{"kept"};
    FillOutlookColumnValues(values, object, with_folder);
    return values;
  }

  TProjectCache cache_;
  TProcess process_;
  TCitation citation_;
  TKuvoType folder_;
};

TEST_F(OutlookListTest, ColumnValuesOfAProcessInOrder) {
  process_.SetTypeId(kProcessRoot + 4);
  const std::vector<std::string> values = Values(process_, true);
  ASSERT_EQ(values.size(), 12u);  // appended after what the list held
  EXPECT_EQ(values[0], "kept");
  EXPECT_EQ(values[1], std::to_string(process_.GetImageIndex()));
  EXPECT_EQ(values[2], "three");
  EXPECT_EQ(values[3], "Smelting");
  EXPECT_EQ(values[5], std::to_string(process_.GetQAStatusImageIndex()));
  EXPECT_EQ(values[6], std::to_string(process_.GetDataProviderImageIndex()));
  EXPECT_EQ(values[7], "two");
  EXPECT_EQ(values[8], "Metals");
  EXPECT_EQ(values[9], process_.GetGroupName());
  EXPECT_EQ(values[10], "2024-03-05 14:07:09");
  EXPECT_EQ(values[11], process_.GetHint());
  // Without the folder column the group follows the second process text.
  EXPECT_EQ(Values(process_, false).size(), 11u);
  EXPECT_EQ(Values(process_, false)[8], process_.GetGroupName());
}

TEST_F(OutlookListTest, ProcessTypeAbbreviations) {
  const struct {
    int32_t type;
    const char* text;
  } cases[] = {{0, "u-so"}, {1, "u-bb"}, {2, "agg"}, {3, "p-agg"}, {4, "aps"}, {5, ""}, {-1, ""}};
  for (const auto& c : cases) {
    process_.SetIntProperty(2, c.type);
    if (process_.GetIntProperty(2) != c.type) continue;  // a type the process refuses to store
    EXPECT_EQ(Values(process_, false)[4], c.text) << c.type;
  }
  process_.SetIntProperty(2, 2);
  EXPECT_EQ(Values(process_, false)[4], "agg");
}

TEST_F(OutlookListTest, OtherKindsLeaveTheProcessColumnsEmpty) {
  TGlobalParam parameter;
  parameter.SetStringProperty(0, "energy price");
  std::vector<std::string> values = Values(parameter, false);
  EXPECT_EQ(values[2], "");
  EXPECT_EQ(values[4], "energy price");
  EXPECT_EQ(values[7], "");
  values = Values(citation_, false);
  EXPECT_EQ(values[2], "");
  EXPECT_EQ(values[3], "Handbook");
  EXPECT_EQ(values[4], "");
  EXPECT_EQ(values[7], "");
}

TEST_F(OutlookListTest, FolderColumnFallsBackToTheRootFolderThenToNothing) {
  const struct {
    int32_t type_id;
    const char* folder;
  } cases[] = {{kProcessRoot + 4, "Metals"}, {kProcessRoot + 9, "Processes"}, {900000 + 9, ""}};
  for (const auto& c : cases) {
    process_.SetTypeId(c.type_id);
    EXPECT_EQ(Values(process_, true)[8], c.folder) << c.type_id;
  }
}

TEST_F(OutlookListTest, OnlyTheCurrentProjectIsMarkedActive) {
  TProject project;
  project.SetId(5);
  project.SetName("Bike");
  TProject other;
  other.SetId(6);
  other.SetName("Car");
  cache_.SetCurrentProject(&project);
  EXPECT_EQ(Values(project, false)[3], "Bike    --- Active ---");
  EXPECT_EQ(Values(other, false)[3], "Car");
}

TEST_F(OutlookListTest, HeaderNamesTheVisibleTextColumnsFromTheSecondOn) {
  TOutlookListData list;
  list.Columns = {{"Image", true, 1}, {"Name", true, 0},  {"Hidden", false, 0},
                  {"Check", true, 1}, {"Date", true, 3},  {"Count", true, 2}};
  list.Items = {{false, false, nullptr, &folder_, {"n", "h", "c", "d", "k", "beyond"}, {}}};
  EXPECT_EQ(CopyOutlookListAsText(list, true, true),
            "Name\tDate\tCount\t\r\n"
            "n\td\tk\t{ff000000-0000-4000-8000-0000000000ee}\r\n");
  // No header without columns, and then no value has a column to go to.
  list.Columns.clear();
  EXPECT_EQ(CopyOutlookListAsText(list, true, true), "{ff000000-0000-4000-8000-0000000000ee}\r\n");
}

TEST_F(OutlookListTest, GroupsAreWalkedDepthFirstAndOnlyRowsAreCopied) {
  TOutlookListData list;
  list.Columns = {{"", true, 1}, {"Name", true, 0}};
  TOutlookItem inner{true, true, nullptr, nullptr, {"inner group"}, {{false, true, nullptr, nullptr, {"b"}, {}}}};
  TOutlookItem outer{true, false, nullptr, nullptr, {"outer group"},
                     {{false, false, nullptr, nullptr, {"a"}, {}}, inner, {false, true, nullptr, nullptr, {"c"}, {}}}};
  list.Items = {outer, {false, true, nullptr, nullptr, {"d"}, {}}};
  EXPECT_EQ(CopyOutlookListAsText(list, true, false), "Name\t\r\na\t\r\nb\t\r\nc\t\r\nd\t\r\n");
  EXPECT_EQ(CopyOutlookListAsText(list, false, false), "b\t\r\nc\t\r\nd\t\r\n");
}

TEST_F(OutlookListTest, ModelObjectRowsShowTheirComputedValuesAndGoOnTheCopyList) {
  TOutlookListData list;
  list.Columns = {{"", true, 1}, {"Image", true, 1}, {"", true, 1}, {"Name", true, 0}};
  list.Items = {{false, true, &citation_, nullptr, {"own text"}, {}},
                {false, false, nullptr, &folder_, {"x", "y", "folder"}, {}}};
  const std::string row = "Handbook\t{0a1b2c3d-0000-4000-8000-00000000abcd}\r\n";
  EXPECT_EQ(CopyOutlookListAsText(list, false, true), row);
  ASSERT_EQ(GetCopyObjList().Count(), 1u);
  EXPECT_EQ(GetCopyObjList()[0], &citation_);

  // All rows append; without collecting nothing is added.
  EXPECT_EQ(CopyOutlookListAsText(list, true, true),
            "Name\t\r\n" + row + "folder\t{ff000000-0000-4000-8000-0000000000ee}\r\n");
  EXPECT_EQ(GetCopyObjList().Count(), 2u);
  CopyOutlookListAsText(list, false, false);
  EXPECT_EQ(GetCopyObjList().Count(), 2u);
  // Selected rows with collecting replace the list's content.
  CopyOutlookListAsText(list, false, true);
  EXPECT_EQ(GetCopyObjList().Count(), 1u);
}

}  // namespace
}  // namespace outlook_list_test
}  // namespace kuvo
