// Change reports: what counts as a change, reuse through Clear, the nested
// sections of the detail lines, and the cache's report list that marks the
// parameters of changed parametrised objects up to date when it is cleared.
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "model/core/change_report.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_interfaces.h"

namespace kuvo {
namespace change_report_test {
namespace {

// A model object that records the parameter states it is given.
class TStateRecordingObject : public TKuvoObject {
 public:
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override { return nullptr; }
  std::vector<uint8_t> states;
};

class TParametrizedRecordingObject : public TStateRecordingObject, public IParametrizedObject {
 public:
  void SetParameterStates(uint8_t state) override { states.push_back(state); }
};

struct TLine {
  std::string Item;
  std::string Old;
  std::string New;
  int32_t Level;
  bool operator==(const TLine&) const = default;
};

std::vector<TLine> Lines(const TKuvoChangeDetailList& list) {
  std::vector<TLine> lines;
  for (const TKuvoChangeDetail& detail : list)
    lines.push_back({detail.GetItemName(), detail.GetOldValue(), detail.GetNewValue(), detail.GetLevel()});
  return lines;
}

// ---------------------------------------------------------------- the report

TEST(ChangeReportTest, AFreshReportHoldsNoChangeAndCreatesNoList) {
  TKuvoChangeReport report;
  EXPECT_FALSE(report.HasChanges());
  EXPECT_TRUE(report.FWithDetails);
  EXPECT_FALSE(report.FIgnoreCopySuffix);
  EXPECT_EQ(report.FChangedObject, nullptr);
  EXPECT_EQ(report.FParameterRenames, nullptr);
  EXPECT_FALSE(report.HasChangedReferences());
  EXPECT_FALSE(report.HasChangedParameters());
  EXPECT_FALSE(report.HasFormulaChanges());
}

TEST(ChangeReportTest, EachFlagListAndLineCountsAsAChange) {
  TStateRecordingObject flow;
  flow.SetId(4);
  const std::vector<std::pair<const char*, void (*)(TKuvoChangeReport&, TKuvoObject&)>> cases = {
      {"name", [](TKuvoChangeReport& r, TKuvoObject&) { r.FNameChanged = true; }},
      {"data", [](TKuvoChangeReport& r, TKuvoObject&) { r.FDataChanged = true; }},
      {"complete", [](TKuvoChangeReport& r, TKuvoObject&) { r.FCompletelyChanged = true; }},
      {"variable quantities", [](TKuvoChangeReport& r, TKuvoObject&) { r.FVariableQuantitiesChanged = true; }},
      {"reference", [](TKuvoChangeReport& r, TKuvoObject& o) { r.GetChangedReferences().Add(&o); }},
      {"parameter", [](TKuvoChangeReport& r, TKuvoObject&) { r.GetChangedParameterNames().push_back("a"); }},
      {"formula", [](TKuvoChangeReport& r, TKuvoObject&) { r.GetFormulaChangedParameterNames().push_back("b"); }},
      {"line only", [](TKuvoChangeReport& r, TKuvoObject&) { r.GetDetails().AddDetail("x", "1", "2"); }},
  };
  for (const auto& [name, make_change] : cases) {
    SCOPED_TRACE(name);
    TKuvoChangeReport report;
    make_change(report, flow);
    EXPECT_TRUE(report.HasChanges());
  }
}

TEST(ChangeReportTest, AskingForAListCreatesItEmpty) {
  TKuvoChangeReport report;
  EXPECT_TRUE(report.GetChangedParameterNames().empty());
  EXPECT_FALSE(report.HasChangedParameters());
  EXPECT_FALSE(report.HasChanges());
  report.GetChangedParameterNames().push_back("height");
  EXPECT_TRUE(report.HasChangedParameters());
  EXPECT_EQ(report.GetChangedReferences().Count(), 0);
  EXPECT_FALSE(report.HasChangedReferences());
}

TEST(ChangeReportTest, ClearMakesTheReportReusableAndKeepsRenamesCopySuffixAndSections) {
  TStateRecordingObject flow;
  int renames_stand_in = 0;
  auto* renames = reinterpret_cast<TParameterRenames*>(&renames_stand_in);

  TKuvoChangeReport report;
  report.FParameterRenames = renames;
  report.FIgnoreCopySuffix = true;
  report.FWithDetails = false;
  report.FChangedObject = &flow;
  report.FNameChanged = report.FDataChanged = report.FCompletelyChanged = report.FVariableQuantitiesChanged = true;
  report.GetChangedReferences().Add(&flow);
  report.GetChangedParameterNames().push_back("a");
  report.GetFormulaChangedParameterNames().push_back("b");
  report.GetDetails().AddDetail("x", "1", "2");
  report.GetDetails().BeginSection("Inputs");  // stays open across Clear

  report.Clear();
  EXPECT_FALSE(report.HasChanges());
  EXPECT_EQ(report.FChangedObject, nullptr);
  EXPECT_TRUE(report.FWithDetails);
  EXPECT_EQ(report.FParameterRenames, renames);
  EXPECT_TRUE(report.FIgnoreCopySuffix);
  EXPECT_EQ(report.GetDetails().Count(), 0);

  report.GetDetails().AddDetail("amount", "1", "2");
  EXPECT_EQ(Lines(report.GetDetails()),
            (std::vector<TLine>{{"Inputs", "", "", 0}, {"amount", "1", "2", 1}}));
}

// ---------------------------------------------------------------- detail sections

TEST(ChangeDetailListTest, OnlySectionsThatReceiveLinesWriteTheirCaption) {
  TKuvoChangeDetailList list;
  list.BeginSection("Inputs");
  list.BeginSection("flow A");
  list.EndSection();
  list.BeginSection("flow B");
  list.AddDetail("amount", "1", "2");
  list.EndSection();
  list.EndSection();

  EXPECT_EQ(Lines(list), (std::vector<TLine>{{"Inputs", "", "", 0}, {"flow B", "", "", 1}, {"amount", "1", "2", 2}}));
  EXPECT_EQ(list.GetDepth(), 0);
  EXPECT_EQ(list.GetPendingSections(), 0);
  EXPECT_EQ(list.GetOpenSectionCount(), 0);
}

TEST(ChangeDetailListTest, NestedSectionsWithALineOnlyInTheInnerOne) {
  TKuvoChangeDetailList list;
  list.BeginSection("Outputs");
  list.BeginSection("Steel");
  list.AddDetail("amount", "3", "4");
  list.AddChangedDetail("Comment");
  EXPECT_EQ(list.GetDepth(), 2);
  list.EndSection();
  EXPECT_EQ(list.GetDepth(), 1);  // a section that wrote its caption lowers the depth
  list.EndSection();
  EXPECT_EQ(list.GetDepth(), 0);

  EXPECT_EQ(Lines(list), (std::vector<TLine>{{"Outputs", "", "", 0},
                                             {"Steel", "", "", 1},
                                             {"amount", "3", "4", 2},
                                             {"Comment", "Changed", "Changed", 2}}));
}

TEST(ChangeDetailListTest, AnEmptySectionOnlyLowersThePendingCount) {
  TKuvoChangeDetailList list;
  list.BeginSection("Outer");
  list.AddDetail("a", "", "");
  list.BeginSection("Empty");
  EXPECT_EQ(list.GetPendingSections(), 1);
  EXPECT_EQ(list.GetDepth(), 1);
  list.EndSection();
  EXPECT_EQ(list.GetPendingSections(), 0);
  EXPECT_EQ(list.GetDepth(), 1);
  list.AddDetail("b", "", "");
  EXPECT_EQ(list[2].GetLevel(), 1);  // "b" still belongs to "Outer"
  EXPECT_EQ(list.Count(), 3);
}

TEST(ChangeDetailListTest, EndSectionWithoutAnOpenSectionChangesNothing) {
  TKuvoChangeDetailList list;
  list.EndSection();
  list.AddDetail("a", "1", "2");
  EXPECT_EQ(list.GetDepth(), 0);
  EXPECT_EQ(list[0].GetLevel(), 0);
  EXPECT_THROW(list.GetItem(1), EArgumentOutOfRangeException);
  EXPECT_THROW(list.GetItem(-1), EArgumentOutOfRangeException);
}

// ---------------------------------------------------------------- the report list

TEST(ChangeReportsTest, NilIsIgnoredAndIndexesOutsideTheListGiveNil) {
  TChangeReports reports;
  reports.Add(nullptr);
  EXPECT_EQ(reports.Count(), 0);
  reports.Add(std::make_unique<TKuvoChangeReport>());
  EXPECT_EQ(reports.Count(), 1);
  EXPECT_NE(reports.GetReport(0), nullptr);
  EXPECT_EQ(reports.GetReport(-1), nullptr);
  EXPECT_EQ(reports.GetReport(reports.Count()), nullptr);
}

TEST(ChangeReportsTest, ClearMarksTheParametersOfChangedParametrisedObjectsUpToDate) {
  TParametrizedRecordingObject plan_with_changed_parameter;
  TParametrizedRecordingObject plan_without_parameter_change;
  TStateRecordingObject flow;  // not parametrised

  TChangeReports reports;
  auto report = std::make_unique<TKuvoChangeReport>();
  report->FChangedObject = &plan_with_changed_parameter;
  report->GetChangedParameterNames().push_back("a");
  reports.Add(std::move(report));
  report = std::make_unique<TKuvoChangeReport>();
  report->FChangedObject = &plan_without_parameter_change;
  report->FDataChanged = true;
  reports.Add(std::move(report));
  report = std::make_unique<TKuvoChangeReport>();
  report->FChangedObject = &flow;
  report->GetChangedParameterNames().push_back("b");
  reports.Add(std::move(report));
  reports.Add(std::make_unique<TKuvoChangeReport>());  // about no object

  reports.Clear();
  EXPECT_EQ(reports.Count(), 0);
  EXPECT_EQ(plan_with_changed_parameter.states, std::vector<uint8_t>{2});
  EXPECT_TRUE(plan_without_parameter_change.states.empty());
  EXPECT_TRUE(flow.states.empty());
}

}  // namespace
}  // namespace change_report_test
}  // namespace kuvo
