// The option tree of the model-file export without a model: the view
// options, the numbers of the option line, start views, the report,
// password and dashboard choosers, and the state propagation rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/export_options.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace export_options_test {
namespace {

class TFakeDialogs : public IModelExportDialogs {
 public:
  bool ChooseReportFile(std::string& file_name) override { return Answer(report, file_name); }
  bool ChooseDashboardFile(std::string& file_name) override { return Answer(dashboard, file_name); }
  bool ChooseTargetFile(std::string& file_name) override {
    suggested = file_name;
    return Answer(target, file_name);
  }
  bool QueryPassword(std::string& password) override { return Answer(new_password, password); }
  void ShowWarning(const std::string& title, const std::string& text) override {
    warnings.push_back(title + "|" + text);
  }
  void WarningBeep() override { ++beeps; }

  std::string report, dashboard, new_password, target, suggested;
  bool cancel = false;
  std::vector<std::string> warnings;
  int beeps = 0;

 private:
  bool Answer(const std::string& value, std::string& out) const {
    if (cancel) return false;
    out = value;
    return true;
  }
};

class ExportOptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { tree_.BuildOptionNodes("Plan", false); }

  TExportOptionNode* View(const std::string& text) { return tree_.FindOptionNode(text, kOptView); }
  TExportOptionNode* Part(const std::string& text) { return tree_.FindOptionNode(text, kOptParameterExplorer); }
  TExportOptionNode* Radio(const std::string& text) { return tree_.FindOptionNode(text, kOptStartView); }
  TExportOptionNode* ActionStartingWith(const std::string& text) {
    for (TExportOptionNode* node : tree_.AllNodes())
      if (node->State == nsAction && node->Text.starts_with(text)) return node;
    return nullptr;
  }

  TFakeDialogs dialogs_;
  TExportOptionTree tree_{&dialogs_};
};

TEST_F(ExportOptionsTest, TheDefaultsOfAPlanGiveStartView2AndViews7) {
  EXPECT_EQ(tree_.Top(0)->Text, "Password: <>");
  EXPECT_EQ(View("Report view: <>")->State, nsAction);
  EXPECT_EQ(View(kOptDashboards)->State, nsUnchecked);
  EXPECT_EQ(Radio(kOptReportView)->State, nsDisabled);
  EXPECT_EQ(tree_.GetSelectedRadioIndex(kOptStartView), 1);
  EXPECT_EQ(tree_.CountAvailableStartViews(), 3);
  EXPECT_EQ(tree_.OptionLine(false), "2,7,0,0,0");
  EXPECT_TRUE(tree_.CheckedDashboards().empty());
  EXPECT_EQ(tree_.FindOptionNode(kOptProductModel), nullptr);
}

TEST_F(ExportOptionsTest, TheParameterExplorerRestrictionFollowsItsCheckedParts) {
  struct Case {
    bool scenarios, parameter, plan;
    int32_t restriction;
  };
  for (const Case& c : std::vector<Case>{{true, true, true, 0},
                                         {false, false, false, 0},
                                         {true, false, true, 352},
                                         {true, false, false, 96},
                                         {false, true, false, 160},
                                         {false, true, true, 416}}) {
    tree_.BuildOptionNodes("Plan", false);
    Part(kOptScenarios)->State = c.scenarios ? nsChecked : nsUnchecked;
    Part(kOptParameter)->State = c.parameter ? nsChecked : nsUnchecked;
    Part(kOptPlan)->State = c.plan ? nsChecked : nsUnchecked;
    EXPECT_EQ(tree_.ParameterExplorerRestriction(), c.restriction) << c.scenarios << c.parameter << c.plan;
    // 2 stands for the explorer whenever a restriction is given.
    const int32_t views = tree_.ViewFlags(false);
    EXPECT_EQ(views & 32, c.restriction != 0 ? 32 : 0);
    if (c.restriction != 0) {
      EXPECT_EQ(views, 1 + 2 + 4 + c.restriction);
    }
  }
}

TEST_F(ExportOptionsTest, UncheckingPartsOfTheExplorerPropagatesAndKeepsOneStartView) {
  tree_.ToggleNode(Part(kOptParameter));
  EXPECT_EQ(Part(kOptParameter)->State, nsUnchecked);
  EXPECT_EQ(View(kOptParameterExplorer)->State, nsPartly);
  // A partly checked explorer is no checked option; the radio is offered again.
  EXPECT_EQ(Radio(kOptParameterExplorer)->State, nsRadioOff);
  EXPECT_EQ(tree_.GetSelectedRadioIndex(kOptStartView), 0);
  EXPECT_EQ(tree_.ViewFlags(false), 1 + 2 + 4 + 352);
  EXPECT_EQ(tree_.OptionLine(false), "1,359,0,0,0");

  tree_.ToggleNode(Part(kOptScenarios));
  tree_.ToggleNode(Part(kOptPlan));
  EXPECT_EQ(View(kOptParameterExplorer)->State, nsUnchecked);
  EXPECT_EQ(Radio(kOptParameterExplorer)->State, nsDisabled);
  EXPECT_EQ(tree_.ViewFlags(false), 1 + 4);

  // Checking the explorer checks its parts again.
  tree_.ToggleNode(View(kOptParameterExplorer));
  EXPECT_EQ(Part(kOptScenarios)->State, nsChecked);
  EXPECT_EQ(Part(kOptPlan)->State, nsChecked);
  EXPECT_EQ(Radio(kOptParameterExplorer)->State, nsRadioOff);
  EXPECT_EQ(dialogs_.beeps, 0);
}

TEST_F(ExportOptionsTest, TheLastStartViewCannotGo) {
  tree_.ToggleNode(View("Plan"));
  tree_.ToggleNode(View(kOptBalance));
  EXPECT_EQ(tree_.CountAvailableStartViews(), 1);
  EXPECT_EQ(tree_.GetSelectedRadioIndex(kOptStartView), 1);
  // The explorer is the last view: unchecking it is taken back, with a beep.
  tree_.ToggleNode(View(kOptParameterExplorer));
  EXPECT_EQ(View(kOptParameterExplorer)->State, nsChecked);
  EXPECT_EQ(Part(kOptScenarios)->State, nsChecked);
  EXPECT_EQ(dialogs_.beeps, 1);
  // So is unchecking the explorer's last checked part... after the other two.
  tree_.ToggleNode(Part(kOptScenarios));
  tree_.ToggleNode(Part(kOptParameter));
  tree_.ToggleNode(Part(kOptPlan));
  EXPECT_EQ(Part(kOptPlan)->State, nsChecked);
  EXPECT_EQ(View(kOptParameterExplorer)->State, nsPartly);
  EXPECT_EQ(dialogs_.beeps, 2);
  // A selected radio only beeps.
  TExportOptionNode* selected = tree_.FindOptionNode(kOptStartView)->Child(tree_.GetSelectedRadioIndex(kOptStartView));
  tree_.ToggleNode(selected);
  EXPECT_EQ(selected->State, nsRadioOn);
  EXPECT_EQ(dialogs_.beeps, 3);
}

TEST_F(ExportOptionsTest, ARadioSelectsAndDeselectsItsSiblings) {
  tree_.ToggleNode(Radio(kOptBalance));
  EXPECT_EQ(tree_.GetSelectedRadioIndex(kOptStartView), 2);
  EXPECT_EQ(Radio(kOptParameterExplorer)->State, nsRadioOff);
  EXPECT_EQ(tree_.OptionLine(false), "3,7,0,0,0");
}

TEST_F(ExportOptionsTest, TheReportViewIsChosenAndClearedWhileAnotherStartViewIsLeft) {
  test::TempDir dir;
  const std::string report = dir.File("report.zrp");
  test::WriteFileBytes(report, "report");
  dialogs_.report = report;
  tree_.ToggleNode(ActionStartingWith(kOptReportView));
  EXPECT_EQ(tree_.ReportFileName(), report);
  EXPECT_EQ(ActionStartingWith(kOptReportView)->Text, "Report view: <" + report + ">");
  EXPECT_EQ(tree_.GetSelectedRadioIndex(kOptStartView), 3);
  EXPECT_EQ(tree_.OptionLine(true), "4,23,0,0,0");
  // A report that does not exist (any more) adds no 16.
  EXPECT_EQ(tree_.ViewFlags(false), 7);

  tree_.ClearActionNode(ActionStartingWith(kOptReportView));
  EXPECT_EQ(tree_.ReportFileName(), "");
  EXPECT_EQ(ActionStartingWith(kOptReportView)->Text, "Report view: <>");
  EXPECT_EQ(Radio(kOptReportView)->State, nsDisabled);
  EXPECT_EQ(tree_.GetSelectedRadioIndex(kOptStartView), 0);

  // With the report as the only start view it cannot be cleared.
  tree_.ToggleNode(ActionStartingWith(kOptReportView));
  tree_.ToggleNode(View("Plan"));
  tree_.ToggleNode(View(kOptBalance));
  tree_.ToggleNode(View(kOptParameterExplorer));
  ASSERT_EQ(tree_.CountAvailableStartViews(), 1);
  tree_.ClearActionNode(ActionStartingWith(kOptReportView));
  EXPECT_EQ(tree_.ReportFileName(), report);
  EXPECT_EQ(dialogs_.beeps, 1);
}

TEST_F(ExportOptionsTest, ThePasswordNodeShowsStarsAndClears) {
  tree_.SetPassword("secret");
  EXPECT_EQ(tree_.Top(0)->Text, "Password: <*****>");
  dialogs_.cancel = true;
  tree_.ToggleNode(tree_.Top(0));
  EXPECT_EQ(tree_.Password(), "secret");
  dialogs_.cancel = false;
  dialogs_.new_password = "other";
  tree_.ToggleNode(tree_.Top(0));
  EXPECT_EQ(tree_.Password(), "other");
  tree_.ClearActionNode(tree_.Top(0));
  EXPECT_EQ(tree_.Password(), "");
  EXPECT_EQ(tree_.Top(0)->Text, "Password: <>");
}

TEST_F(ExportOptionsTest, DashboardsOfTheSameFileNameAreRefused) {
  dialogs_.dashboard = "a/x.dsb";
  tree_.ToggleNode(ActionStartingWith(kOptAddDashboard));
  EXPECT_EQ(View(kOptDashboards)->State, nsChecked);
  dialogs_.dashboard = "b/X.DSB";
  tree_.ToggleNode(ActionStartingWith(kOptAddDashboard));
  ASSERT_EQ(dialogs_.warnings.size(), 1u);
  EXPECT_EQ(dialogs_.warnings[0],
            "Dashboard can not be exported|A dashboard named \"X.DSB\" is already included.\r\nPlease rename your "
            "dashboard in order to export it.");
  dialogs_.dashboard = "b/y.dsb";
  tree_.ToggleNode(ActionStartingWith(kOptAddDashboard));

  TExportOptionNode* dashboards = View(kOptDashboards);
  ASSERT_EQ(dashboards->Count(), 3);
  EXPECT_EQ(dashboards->Child(2)->Text, kOptAddDashboard);
  // The most recently added first.
  EXPECT_EQ(tree_.CheckedDashboards(), (std::vector<std::string>{"b/y.dsb", "a/x.dsb"}));

  tree_.ToggleNode(dashboards->Child(0));
  EXPECT_EQ(dashboards->State, nsChecked);
  EXPECT_EQ(tree_.CheckedDashboards(), (std::vector<std::string>{"b/y.dsb"}));
  tree_.ToggleNode(dashboards->Child(1));
  EXPECT_EQ(dashboards->State, nsUnchecked);
  // Checking the group checks every entry.
  tree_.ToggleNode(dashboards);
  EXPECT_EQ(tree_.CheckedDashboards().size(), 2u);
  EXPECT_EQ(dashboards->Child(2)->State, nsAction);
}

TEST_F(ExportOptionsTest, PopupItemsFollowTheNode) {
  auto items = tree_.PopupItems(ActionStartingWith(kOptPassword));
  EXPECT_TRUE(items.ClearVisible);
  EXPECT_FALSE(items.ActivateVisible);
  items = tree_.PopupItems(View(kOptBalance));
  EXPECT_TRUE(items.ActivateVisible);
  EXPECT_TRUE(items.ActivateEnabled);
  EXPECT_FALSE(items.ClearVisible);
  EXPECT_FALSE(items.ExcludeVisible);
  items = tree_.PopupItems(tree_.FindOptionNode(kOptView));
  EXPECT_FALSE(items.ActivateEnabled);
}

TEST_F(ExportOptionsTest, ChildStatesGiveTheParentsState) {
  // A folder-like parent: the explorer under "View".
  struct Case {
    std::vector<int32_t> children;
    int32_t parent;
  };
  for (const Case& c : std::vector<Case>{{{nsChecked, nsChecked, nsChecked}, nsChecked},
                                         {{nsUnchecked, nsUnchecked, nsUnchecked}, nsUnchecked},
                                         {{nsChecked, nsUnchecked, nsUnchecked}, nsPartly}}) {
    tree_.BuildOptionNodes("Plan", false);
    TExportOptionNode* explorer = View(kOptParameterExplorer);
    for (int32_t i = 0; i < 3; ++i) explorer->Child(i)->State = c.children[static_cast<size_t>(i)];
    tree_.PropagateStateUp(explorer->Child(0));
    EXPECT_EQ(explorer->State, c.parent);
  }
}

TEST_F(ExportOptionsTest, AProductModelHasItsOwnGroupAndFlags) {
  // The kind caption under "View" has the group's text; the options are
  // found in the group all the same.
  tree_.BuildOptionNodes("Product model", true);
  TExportOptionNode* group = tree_.Top(3);
  EXPECT_EQ(group->Text, kOptProductModel);
  EXPECT_EQ(tree_.FindOptionNode(kOptUsePhase, kOptProductModel), group->Child(2));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Count(), 4);
  EXPECT_EQ(group->Child(1)->Text, "Forms - Settings");
  EXPECT_EQ(tree_.OptionLine(false), "2,7,0,0,0");
  tree_.ToggleNode(group->Child(0));
  tree_.ToggleNode(group->Child(1));
  EXPECT_EQ(tree_.OptionLine(false), "2,7,1,1,0");
}

}  // namespace
}  // namespace export_options_test
}  // namespace kuvo
