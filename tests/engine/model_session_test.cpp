// The engine on the real model road: the hand-written bicycle model
// (tests/data/engine/README.md) loads through the process-wide cache, and
// its results per indicator and phase equal an independent computation:
// the scales of the plans solved densely from the numbers of the file, the
// characterisation summed per phase by hand. The same session runs in
// process and through the real server and client library, also under a
// comma-decimal locale; and the error paths answer with the engine's texts.
// The session on the bundled example that docs/engine-protocol.md shows is
// what the real server says.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "engine/calculation.h"
#include "engine/calculation_server.h"
#include "engine/client/calculation_proxy.h"
#include "engine/engine_fixture.h"
#include "engine/model_cache_access.h"
#include "engine/model_session.h"
#include "foundation/number_text.h"
#include "model/flows/flow_name_proposals.h"
#include "platform/xml/xml.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace model_session_test {
namespace {

using test::ResultValues;

constexpr double kRelative = 1e-9;
const std::string kServer = KUVO_ENGINE_SERVER;

// ---------------------------------------------------------------- the independent model

using TFlows = std::map<std::string, double>;

struct TActivity {
  TFlows inputs;
  TFlows outputs;
  std::string phase;
};

struct TLink {
  std::string flow;
  int source;
  int sink;
};

// The scales of the activities: one row per link (what the source gives
// is what the sink takes), one per fixed activity.
Eigen::VectorXd SolveScales(const std::vector<TActivity>& activities, const std::vector<TLink>& links,
                            const std::map<int, double>& fixed) {
  const int n = static_cast<int>(activities.size());
  const int rows = static_cast<int>(links.size() + fixed.size());
  Eigen::MatrixXd a = Eigen::MatrixXd::Zero(rows, n);
  Eigen::VectorXd b = Eigen::VectorXd::Zero(rows);
  int row = 0;
  for (const TLink& link : links) {
    a(row, link.source) += activities[link.source].outputs.at(link.flow);
    a(row, link.sink) -= activities[link.sink].inputs.at(link.flow);
    ++row;
  }
  for (const auto& [j, value] : fixed) {
    a(row, j) = 1.0;
    b(row++) = value;
  }
  const Eigen::VectorXd s = a.fullPivLu().solve(b);
  EXPECT_LT((a * s - b).norm(), 1e-12);
  return s;
}

// The characterisation of the file, flow by flow per indicator quantity.
const std::map<std::string, TFlows>& Characterisation() {
  static const std::map<std::string, TFlows> factors = {
      {"Mass", {{"Electricity", 1}, {"Steel", 1}, {"CO2", 1}, {"SO2", 1}, {"Ore", 1}, {"Freight", 1}}},
      {"Global warming", {{"CO2", 1}, {"SO2", 0.2}, {"Ore", 0.05}}},
      {"Acidification", {{"SO2", 1}}},
  };
  return factors;
}

double Characterised(const TFlows& flows, const std::string& indicator) {
  double total = 0;
  const TFlows& factors = Characterisation().at(indicator);
  for (const auto& [flow, amount] : flows)
    if (auto found = factors.find(flow); found != factors.end()) total += found->second * amount;
  return total;
}

TActivity PowerPlant(const std::string& phase) {
  return {{{"Ore", 0.5}}, {{"Electricity", 1}, {"CO2", 0.8}, {"SO2", 0.01}}, phase};
}

// The results of the root plan "Bicycle" by phase ("" for Total) and
// indicator: outputs minus inputs of every activity of the phase.
std::map<std::string, std::map<std::string, double>> ExpectedResults() {
  // The master plan: the power plant feeds the steel mill, fixed at 2; its
  // border is one activity of the root plan.
  const std::vector<TActivity> master = {
      PowerPlant("Manufacturing"),
      {{{"Electricity", 2}, {"Ore", 1.6}}, {{"Steel", 1}, {"CO2", 1.5}}, "Manufacturing"}};
  const Eigen::VectorXd m = SolveScales(master, {{"Electricity", 0, 1}}, {{1, 2.0}});
  TActivity sub_plan{{}, {}, "Manufacturing"};
  sub_plan.inputs["Ore"] = m(0) * 0.5 + m(1) * 1.6;
  sub_plan.outputs = {{"Steel", m(1)}, {"CO2", m(0) * 0.8 + m(1) * 1.5}, {"SO2", m(0) * 0.01}};

  const std::vector<TActivity> root = {
      sub_plan,
      {{{"Steel", 1}}, {{"SO2", 0.002}}, "Manufacturing"},                       // assembly, fixed 3
      {{}, {{"Freight", 1}, {"CO2", 0.2}, {"SO2", 0.001}}, "Transport"},          // truck, fixed 4
      PowerPlant("Use"),                                                          // fixed 10
  };
  const Eigen::VectorXd s = SolveScales(root, {{"Steel", 0, 1}}, {{1, 3.0}, {2, 4.0}, {3, 10.0}});
  std::map<std::string, std::map<std::string, double>> results;
  for (const auto& [indicator, factors] : Characterisation())
    for (size_t j = 0; j < root.size(); ++j) {
      const double net = s(static_cast<int>(j)) * (Characterised(root[j].outputs, indicator) -
                                                    Characterised(root[j].inputs, indicator));
      results[""][indicator] += net;
      results[root[j].phase][indicator] += net;
    }
  return results;
}

// ---------------------------------------------------------------- reading results documents


void ExpectResultsOfTheBicycle(const std::string& document) {
  const auto expected = ExpectedResults();
  const auto values = ResultValues(document);
  ASSERT_EQ(values.size(), 12u) << document;  // 2 indicators × 6 phases
  for (const std::string indicator : {"Global warming", "Acidification"}) {
    for (const std::string phase : {"", "Manufacturing", "Transport", "Use"}) {
      const double want = expected.at(phase).at(indicator);
      EXPECT_NEAR(values.at(phase + "|" + indicator), want, kRelative * std::max(1.0, std::fabs(want)))
          << phase << " " << indicator;
    }
    // No material group was touched by a parameter import.
    EXPECT_EQ(values.at("Material|" + indicator), 0.0);
    EXPECT_EQ(values.at("Disposal|" + indicator), 0.0);
  }
}

// ---------------------------------------------------------------- in process

class EngineModelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterEngineModelRoad(); }

  std::string Model() const { return test::DataPath("engine/bicycle.zrm"); }
  // The fixture with its lines edited, in the temporary folder.
  std::string EditedModel(const std::string& from, const std::string& to) {
    std::string text = test::ReadFileBytes(Model());
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    const std::string path = dir_.File("edited.zrm");
    test::WriteFileBytes(path, text);
    return path;
  }

  test::ScopedTimeZone utc_{"UTC"};
  test::TempDir dir_;
};

TEST_F(EngineModelTest, ResultsOfTheModelEqualTheDenseComputation) {
  for (const char* locale : {"C", "de_DE.UTF-8"}) {
    test::ScopedLocale scoped(locale);
    TKuvoSFCalculation calc;
    ASSERT_EQ(calc.initKuvoSFEngine(Model()), 0);
    std::string text;
    ASSERT_EQ(calc.getLastError(text), 0) << text;
    EXPECT_EQ(calc.getAssessmentMethods(text), 0);
    EXPECT_EQ(text, "Eco points\r\nClimate");  // the black-box method stays invisible
    EXPECT_EQ(calc.getIndicators(" Eco points ", text), 0);
    EXPECT_EQ(text, "Global warming\r\nAcidification");

    ASSERT_EQ(calc.getResults("Eco points", " global warming \r\nAcidification\nNo such indicator", KuvoSFPhaseAll,
                              3, text),
              0);
    ExpectResultsOfTheBicycle(text);
    EXPECT_NE(text.find("accuracyIntervall=\"25\""), std::string::npos) << text;
    EXPECT_NE(text.find("GUID=\"{C5000000-0000-4000-8000-000000000002}\""), std::string::npos) << text;
    EXPECT_EQ(text.find("matGroup"), std::string::npos) << text;
    EXPECT_NE(text.find("<ZRMDescription"), std::string::npos) << text;
    EXPECT_EQ(CacheGroupFilter(), nullptr);
  }
}

TEST_F(EngineModelTest, TheFlowNameProposalsAreRegisteredAtStartUp) {
  ASSERT_NE(TT9ProposalTFlow::InstanceIfExists(), nullptr);
  EXPECT_EQ(FlowProposalsSlot().Get(), TT9ProposalTFlow::InstanceIfExists());
}

TEST_F(EngineModelTest, PhaseTotalAloneAndTheMassIndicator) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(Model()), 0);
  // The black-box method is not found by name either.
  std::string text;
  EXPECT_EQ(calc.getIndicators("Internal method", text), KuvoSF_Err_AssessmentMethodUnknown);
  ASSERT_EQ(calc.getResults("Climate", "Global warming", KuvoSFPhaseTotal, 0, text), 0);
  const auto values = ResultValues(text);
  ASSERT_EQ(values.size(), 1u) << text;
  EXPECT_NEAR(values.at("|Global warming"), ExpectedResults().at("").at("Global warming"), 1e-9);
  EXPECT_EQ(text.find("phase="), std::string::npos) << text;
}

TEST_F(EngineModelTest, TheVersionComesFromTheMasterPlansDescription) {
  TKuvoSFModelSession session;
  session.LoadModel(Model(), "");
  std::string version, date;
  EXPECT_EQ(session.GetVersion(version, date), 0);
  EXPECT_EQ(version + "|" + date, "2.1|2024-03-01");

  session.LoadModel(EditedModel("<Version>2.1</Version>", ""), "");
  EXPECT_EQ(session.GetVersion(version, date), KuvoSF_Err_NoZRMVersionFound);
  EXPECT_EQ(version + "|" + date, "|2024-03-01");

  session.LoadModel(EditedModel("Stoneframe Add-In (grouped mfg)", "Frame"), "");
  EXPECT_EQ(session.GetVersion(version, date), KuvoSF_Err_NoZRMVersionFound);
}

TEST_F(EngineModelTest, WithoutAScenarioEnvironmentTheParameterCallsAnswerMinus2) {
  TKuvoSFCalculation calc;
  ASSERT_EQ(calc.initKuvoSFEngine(Model()), 0);
  std::string text, date;
  // No environment: no version is read at loading.
  EXPECT_EQ(calc.getZRMVersion(text, date), KuvoSF_Err_NoZRMVersionFound);
  EXPECT_EQ(calc.getParameterSection(text), KuvoSF_Err_NoScenarioEnvFound);
  EXPECT_EQ(text, "");
  EXPECT_EQ(calc.setParameterValues("<KuvoInputSection/>"), KuvoSF_Err_NoScenarioEnvFound);
  EXPECT_EQ(calc.getLastError(text), KuvoSF_Err_NoScenarioEnvFound);
  EXPECT_EQ(text, KuvoSFErr_NoScenarioEnvFound.message);
}

TEST_F(EngineModelTest, ErrorPathsKeepTheirCodesAndTexts) {
  TKuvoSFCalculation calc;
  std::string text;
  EXPECT_EQ(calc.getAssessmentMethods(text), KuvoSF_Err_KuvoSFengineNotInitialized);
  EXPECT_EQ(calc.getLastError(text), KuvoSF_Err_KuvoSFengineNotInitialized);
  EXPECT_EQ(text, "KuvoSFengine not initialized!");
  EXPECT_EQ(calc.initKuvoSFEngine(dir_.File("missing.zrm")), KuvoSF_Err_ZRMFileNotFound);
  EXPECT_EQ(calc.getLastError(text), KuvoSF_Err_ZRMFileNotFound);
  EXPECT_EQ(text, "ZRM File not found.");

  // A broken stream loads with status 0; every data call then answers -1.
  const std::string broken = EditedModel("19,2,2", "25,2,2");
  EXPECT_EQ(calc.initKuvoSFEngine(broken), 0);
  EXPECT_EQ(calc.getLastError(text), KuvoSF_Err_FileUnknown);
  EXPECT_EQ(text.rfind("Exception occurred: ", 0), 0u) << text;
  EXPECT_EQ(calc.getResults("Climate", "Global warming", 1, 0, text), KuvoSF_Err_FileUnknown);
  EXPECT_EQ(calc.getAssessmentMethods(text), KuvoSF_Err_FileUnknown);

  // A good load lifts the lock.
  ASSERT_EQ(calc.initKuvoSFEngine(Model()), 0);
  EXPECT_EQ(calc.getResults("Eco", "Global warming", 1, 0, text), KuvoSF_Err_AssessmentMethodUnknown);
  EXPECT_EQ(text, "");
  EXPECT_EQ(calc.getLastError(text), KuvoSF_Err_AssessmentMethodUnknown);
  EXPECT_EQ(text, "Assessment method \"Eco\" does not exist.");

  // A model whose root object is no plan: the total fails, the phase's
  // filter is removed all the same.
  ASSERT_EQ(calc.initKuvoSFEngine(EditedModel("19,2,2", "19,7,3")), 0);
  EXPECT_EQ(calc.getResults("Climate", "Global warming", KuvoSFPhaseUse, 0, text),
            KuvoSF_Err_UnspecifiedSeriousError);
  EXPECT_EQ(calc.getLastError(text), KuvoSF_Err_UnspecifiedSeriousError);
  EXPECT_EQ(text, "Exception occurred: The model's root object is no plan");
  EXPECT_EQ(CacheGroupFilter(), nullptr);
}

// ---------------------------------------------------------------- through the server

TEST_F(EngineModelTest, OneSessionThroughTheRealServer) {
  test::ScopedConfigDirs dirs;
  auto calc = test::StartEngineServer(kServer, "de_DE.UTF-8");
  std::string error;
  ASSERT_EQ(InitKuvoSFEngineChecked(*calc, Model(), error), 0) << error;
  std::string text;
  EXPECT_EQ(calc->getAssessmentMethods(text), 0);
  EXPECT_EQ(text, "Eco points\r\nClimate");
  ASSERT_EQ(calc->getResults("Eco points", "Global warming\r\nAcidification", KuvoSFPhaseAll, 2, text), 0);
  ExpectResultsOfTheBicycle(text);
  EXPECT_EQ(calc->getParameterSection(text), KuvoSF_Err_NoScenarioEnvFound);

  // A failed load is reported by the checked call.
  EXPECT_EQ(InitKuvoSFEngineChecked(*calc, EditedModel("19,2,2", "25,2,2"), error), KuvoSF_Err_FileUnknown);
  EXPECT_EQ(error.rfind("Exception occurred: ", 0), 0u) << error;
  EXPECT_EQ(calc->Close(), 0);
}

// The bundled example through kuvo-calc: a session without values prints
// the version, the lists, the results and the parameter section, and ends
// with 0.
TEST_F(EngineModelTest, TheExampleSessionOfKuvoCalc) {
  test::ScopedConfigDirs dirs;
  RegisterKuvoSFengineServer(KuvoComRegistry(), com::TComScope::User, kServer);
  const std::string out = dir_.File("out.txt"), err = dir_.File("err.txt");
  const std::string command = std::string("LC_ALL=de_DE.UTF-8 '") + KUVO_CALC + "' session '" +
                              std::string(KUVO_SOURCE_DIR) + "/examples/garden-bench.zrm' --method 'Eco points'" +
                              " >'" + out + "' 2>'" + err + "' </dev/null";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << test::ReadFileBytes(err);
  const std::string text = test::ReadFileBytes(out);
  EXPECT_EQ(text.rfind("ZRMVersion: 1.0\nZRMReleaseDate: 2026-12-01\nAssessment methods:\nEco points\nClimate\n"
                       "Indicators of \"Eco points\":\nGlobal warming\nAcidification\nResults:\n",
                       0),
            0u)
      << text;
  EXPECT_NE(text.find("<Parameter Alias=\"Load factor\" Name=\"load\" id=\"2\" MaxValue=\"2\" MinValue=\"0.5\""),
            std::string::npos)
      << text;
  // The hand-computed phases of examples/README.md.
  for (const char* result : {"<result value=\"34.8564\" />", "<result phase=\"Manufacturing\" value=\"27.2964\" />",
                             "<result phase=\"Transport\" value=\"6.006\" />",
                             "<result phase=\"Use\" value=\"1.554\" />", "<result value=\"0.257\" />"})
    EXPECT_NE(text.find(result), std::string::npos) << result << "\n" << text;
  EXPECT_EQ(test::ReadFileBytes(err).find("status -"), std::string::npos) << test::ReadFileBytes(err);
}

// The session on the bundled model that docs/engine-protocol.md shows,
// replayed against the real server: every answer is the documented line.
TEST_F(EngineModelTest, TheDocumentedSessionOnTheBundledModelIsWhatTheServerSays) {
  test::ScopedConfigDirs dirs;
  test::TRawServer server(kServer);
  const std::string source = KUVO_SOURCE_DIR;
  EXPECT_EQ(test::ReplayDocumentedSession("## A session on the bundled model", server,
                                          {{"\"examples/", "\"" + source + "/examples/"}}),
            30);
  EXPECT_EQ(server.Wait(), 0);
}

}  // namespace
}  // namespace model_session_test
}  // namespace kuvo
