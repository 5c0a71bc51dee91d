// Model files that are no model, that are cut off, or whose plans lose
// what they stand for, loaded by the calculation object as a client loads
// them: a file that would load as a smaller model is refused with -1 and a
// text; a plan that loses an instance's process or sub-plan loads as the
// file says and the message log names the plan and the instance; a formula
// that refers to itself is named there too. The fixtures are
// audit_subplan.zrm with one edit each (tests/data/engine/README.md).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/calculation.h"
#include "engine/engine_fixture.h"
#include "engine/model_session.h"
#include "foundation/messages.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace model_file_faults_test {
namespace {

using test::ResultValues;
using test::TModelRoadMessageLog;

class ModelFileFaultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  // The text and code of the last error after loading `path`.
  std::pair<int32_t, std::string> Load(TKuvoSFCalculation& calc, const std::string& path) {
    EXPECT_EQ(calc.initKuvoSFEngine(path), 0);
    std::string text;
    const int32_t code = calc.getLastError(text);
    return {code, text};
  }

  // Expects the load of `path` to be refused with a text holding `fragment`,
  // and every data call to answer -1 after it.
  void ExpectRefused(const std::string& path, const std::string& fragment) {
    TKuvoSFCalculation calc;
    const auto [code, text] = Load(calc, path);
    EXPECT_EQ(code, KuvoSF_Err_FileUnknown) << text;
    EXPECT_EQ(text.rfind("Exception occurred: ", 0), 0u) << text;
    EXPECT_NE(text.find(fragment), std::string::npos) << text;
    std::string answer;
    EXPECT_EQ(calc.getAssessmentMethods(answer), KuvoSF_Err_FileUnknown);
    EXPECT_EQ(calc.getResults("Eco points", "Global warming", KuvoSFPhaseAll, 0, answer), KuvoSF_Err_FileUnknown);
  }

  // Global warming of the method "Eco points" by phase ("" for the total).
  std::map<std::string, double> GlobalWarming(TKuvoSFCalculation& calc) {
    std::string document;
    EXPECT_EQ(calc.getResults("Eco points", "Global warming", KuvoSFPhaseAll, 0, document), 0) << document;
    std::map<std::string, double> values;
    for (const auto& [key, value] : ResultValues(document)) values[key.substr(0, key.find('|'))] = value;
    return values;
  }

  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.File(name);
    test::WriteFileBytes(path, bytes);
    return path;
  }

  test::ScopedTimeZone utc_{"UTC"};
  test::TempDir dir_;
};

// An XML document, a text, an empty file or a bare header read without a
// stream error, but hold no model object: loading them is refused as an
// unreadable stream is, not answered with an empty model.
TEST_F(ModelFileFaultsTest, AFileThatHoldsNoModelIsRefused) {
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"document.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<KuvoInputSection FormatVersion=\"3\"/>\r\n"},
      {"notes.txt", "A text file\r\nwith two lines\r\n"},
      {"empty.zrm", ""},
      {"header.zrm", "#VNR#6115#SPNR#0#LANG#English\r\n"},
  };
  for (const auto& file : cases) {
    SCOPED_TRACE(file.name);
    ExpectRefused(File(file.name, file.bytes), "is no model file: no model object could be read from it");
  }
  // The parameter document of the fake session's tests: many lines of XML.
  ExpectRefused(test::DataPath("engine/scale2.xml"), "");

  // A good load afterwards lifts the refusal.
  TKuvoSFCalculation calc;
  ASSERT_EQ(Load(calc, File("empty.zrm", "")).first, KuvoSF_Err_FileUnknown);
  EXPECT_EQ(Load(calc, test::DataPath("engine/audit_subplan.zrm")).first, 0);
  EXPECT_NEAR(GlobalWarming(calc)[""], 12.008, 1e-9);
}

// Cut at 25, 50, 75 and 90 % of its length, and at the end of every line
// but the last ones: the file is refused wherever the cut falls, also inside
// the last object (90 %), which used to load as an empty root plan. Only
// the trailing black-box section may be missing as a whole: files written
// by hand end after the scenario section.
TEST_F(ModelFileFaultsTest, AModelFileCutAnywhereIsRefused) {
  ExpectRefused(test::DataPath("engine/load_cut_at_90.zrm"), "Model stream ends inside object 19 of 19");

  const std::string whole = test::ReadFileBytes(test::DataPath("engine/audit_subplan.zrm"));
  for (int percent : {25, 50, 75, 90}) {
    SCOPED_TRACE(percent);
    ExpectRefused(File("cut.zrm", whole.substr(0, whole.size() * static_cast<size_t>(percent) / 100)), "");
  }
  // The file ends in the scenario section's "0" and the option line "0,0".
  const size_t trailing = whole.rfind("0\r\n0,0\r\n") + 3;
  ASSERT_EQ(whole.substr(trailing), "0,0\r\n");
  for (size_t end = whole.find("\r\n"); end + 2 < trailing; end = whole.find("\r\n", end + 2)) {
    SCOPED_TRACE(end);
    ExpectRefused(File("cut.zrm", whole.substr(0, end + 2)), "");
  }
  TKuvoSFCalculation calc;
  EXPECT_EQ(Load(calc, File("cut.zrm", whole.substr(0, trailing))).first, 0);
  EXPECT_EQ(Load(calc, File("cut.zrm", whole.substr(0, whole.size() - 2))).first, 0);
}

// The black-box list holds fewer lines than its count: cut off as well.
TEST_F(ModelFileFaultsTest, AShortBlackBoxListIsRefused) {
  std::string text = test::ReadFileBytes(test::DataPath("engine/bicycle.zrm"));
  ASSERT_EQ(text.substr(text.size() - 16), "0,1\r\n1000001,3\r\n");
  ExpectRefused(File("short.zrm", text.substr(0, text.size() - 11)),
                "ends after 0 of 1 lines of its black-box list: it is cut off or damaged");
}

// An instance whose process or sub-plan is not read before its plan (it is
// missing, it is the plan itself, or it comes later because the plans use
// each other) stays without it, as the file says: its plan's totals lack
// it, and the message log names the plan, the instance and the reference.
TEST_F(ModelFileFaultsTest, AnInstanceWithoutItsProcessOrSubPlanIsNamedInTheMessageLog) {
  const struct {
    const char* fixture;
    double total;
    double use;
    const char* line;
  } cases[] = {
      // The truck of Delivery is missing: no delivery brings anything.
      {"load_missing_process.zrm", 0, 0,
       "Plan \"Delivery\", process instance 1: process 8 is not among the objects read before it; "
       "the instance is read without it and contributes nothing."},
      // Local (1.501, Use) is lost.
      {"load_missing_subplan.zrm", 10.507, 4.503,
       "Plan \"Customer\", process instance 2 \"Local\": sub-plan 9 is not among the objects read before it"},
      // Unassigned (4.503, Use) is lost.
      {"load_self_plan.zrm", 7.505, 1.501, "Plan \"Customer\", process instance 3 \"Unassigned\": uses its own plan"},
      // Delivery's instance of Customer is lost; it brought nothing else.
      {"load_plan_cycle.zrm", 12.008, 6.004,
       "Plan \"Delivery\", process instance 2 \"Loop\": sub-plan 2 is not among the objects read before it"},
  };
  for (const auto& fault : cases) {
    SCOPED_TRACE(fault.fixture);
    TModelRoadMessageLog message_log;
    TKuvoSFCalculation calc;
    const auto [code, text] = Load(calc, test::DataPath(std::string("engine/") + fault.fixture));
    ASSERT_EQ(code, 0) << text;
    std::map<std::string, double> values = GlobalWarming(calc);
    EXPECT_NEAR(values[""], fault.total, 1e-9);
    EXPECT_NEAR(values["Use"], fault.use, 1e-9);
    EXPECT_NE(message_log.Text().find(fault.line), std::string::npos) << message_log.Text();
  }
}

// A formula that refers to its own parameter (the truck's fuel = fuel ·
// 0.3, in the process and in the instance of Delivery) has no value; it
// used to load and give totals that depend on the stored value and the
// order of evaluation. The load is refused with the evaluator's text.
TEST_F(ModelFileFaultsTest, AFormulaThatRefersToItselfIsRefused) {
  ExpectRefused(test::DataPath("engine/load_self_formula.zrm"), "Invalid cross reference! \"Truck <u-so>\".fuel");
  // The same formula over the other parameter loads (the fixture's own).
  TKuvoSFCalculation calc;
  EXPECT_EQ(Load(calc, test::DataPath("engine/audit_subplan.zrm")).first, 0);
}

}  // namespace
}  // namespace model_file_faults_test
}  // namespace kuvo
