#include "engine/test_bench.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/calculation.h"
#include "engine/engine_fixture.h"
#include "engine/fake_model_session.h"

namespace kuvo {
namespace test_bench_test {
namespace {

using namespace std::chrono_literals;

TEST(TestBench, DurationTexts) {
  EXPECT_EQ(FormatDuration(65003ms), "1:5,003");
  EXPECT_EQ(FormatDuration(2500ms), "2,500 s");
  EXPECT_EQ(FormatDuration(0ms), "0,000 s");
  EXPECT_EQ(FormatDuration(3600000ms + 120000ms + 7ms), "1:2:0,007");
}

TEST(TestBench, ErrorBoxes) {
  EXPECT_EQ(BenchErrorBox(0).Text, "");
  EXPECT_EQ(BenchErrorBox(-9).Text, "Error code: KuvoSF_Err_ZRMFileTooNew");
  EXPECT_EQ(BenchErrorBox(-8).Text, "KuvoSFengine not initialized!");
  EXPECT_EQ(BenchErrorBox(-6).Text, "No ZRM Version number found");
  EXPECT_EQ(BenchErrorBox(-6).Caption, "Error");
  TBenchErrorBox other = BenchErrorBox(-4);
  EXPECT_EQ(other.Text, "TfmKuvoSFengineMain.GUI_HandleError [-]");
  EXPECT_EQ(other.Caption, "");
  EXPECT_FALSE(other.ErrorIcon);
}

TEST(TestBench, RandomValuesLeaveRegionalParametersAndTheRestOfTheLine) {
  std::vector<std::string> lines{
      "<Value Amount=\"1\" />",  // the first line is never changed
      "<Parameter Alias=\"Scale\">",
      "  <Value Amount=\"1\" ScenarioID=\"0\" />",
      "<Parameter Alias=\"Region Europe\">",
      "  <Value Amount=\"7\" ScenarioID=\"0\" />",
  };
  std::mt19937 random(42);
  RandomizeParameterValues(lines, random);
  EXPECT_EQ(lines[0], "<Value Amount=\"1\" />");
  EXPECT_EQ(lines[4], "  <Value Amount=\"7\" ScenarioID=\"0\" />");
  ASSERT_EQ(lines[2].rfind("  <Value Amount=\"", 0), 0u);
  const std::string rest = "\" ScenarioID=\"0\" />";
  EXPECT_EQ(lines[2].substr(lines[2].size() - rest.size()), rest);
  std::string amount = lines[2].substr(17, lines[2].find('"', 17) - 17);
  double v = std::stod(amount);
  EXPECT_GE(v, 0.0);
  EXPECT_LT(v, 1000.0);
  EXPECT_EQ(amount.find(','), std::string::npos);
}

class StressTest : public ::testing::Test {
 protected:
  void Load(const std::function<void(TJsonValue&)>& edit = {}) {
    ASSERT_EQ(calc_.initKuvoSFEngine(models_.Write("model.json", edit)), 0);
  }
  test::TEngineModels models_;
  TKuvoSFCalculation calc_{std::make_unique<test::TFakeModelSession>()};
};

TEST_F(StressTest, RunsToItsTargetAndValidatesEveryRecheck) {
  Load([](TJsonValue& m) {
    // A second method with three indicators.
    m.Get("methods").Item(2).Get("indicators").Append(TJsonValue::Parse(R"({"name":"AP","guid":"{0B000000-0000-4000-8000-000000000005}"})"));
    m.Get("methods").Item(2).Get("indicators").Append(TJsonValue::Parse(R"({"name":"GWP 100a","guid":"{0B000000-0000-4000-8000-000000000006}"})"));
  });
  TStressTest test(calc_, 20, 7);
  ASSERT_TRUE(test.Start());
  test.Join();
  EXPECT_FALSE(test.Running());
  EXPECT_EQ(test.Count, 20);
  EXPECT_EQ(test.ValidCount, 20);
  EXPECT_EQ(test.InvalidCount + test.ErrCount, 0);
}

TEST_F(StressTest, TooFewMethodsOrIndicatorsStartNothing) {
  Load();  // the second visible method has one indicator
  TStressTest test(calc_, 20, 7);
  EXPECT_FALSE(test.Start());
  EXPECT_FALSE(test.Running());
  Load([](TJsonValue& m) { m.Put("methods", TJsonValue::NewArray()); });
  TStressTest empty(calc_, 20, 7);
  EXPECT_FALSE(empty.Start());
}

TEST_F(StressTest, StoppingEarlyDoesNotBlockAndTheWorkerEnds) {
  Load([](TJsonValue& m) {
    for (int i = 0; i < 2; ++i)
      m.Get("methods").Item(2).Get("indicators").Append(TJsonValue::Parse(R"({"name":"AP","guid":"{0B000000-0000-4000-8000-000000000005}"})"));
  });
  TStressTest test(calc_, 100000, 3);
  ASSERT_TRUE(test.Start());
  test.RequestStop();  // returns at once
  for (int i = 0; i < 1000 && test.Running(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(test.Running());
  EXPECT_LT(test.Count, 100000);
  test.Join();
}

}  // namespace
}  // namespace test_bench_test
}  // namespace kuvo
