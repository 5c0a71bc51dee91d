// The test window's commands without a toolkit: a recording view, the
// window's own calculation object on fake model sessions.
#include "engine/test_window.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "engine/engine_fixture.h"
#include "engine/fake_model_session.h"
#include "engine/test_window_view.h"

namespace kuvo {
namespace test_window_test {
namespace {

using namespace std::chrono_literals;

using test::TRecordingView;

class TestWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = RegisterEngineModelSessionFactory([] { return std::make_unique<test::TFakeModelSession>(); });
    window_ = std::make_unique<TTestWindowController>(view_, "/opt/kuvo/kuvo-engine", 5);
    window_->Initialize();
  }
  void TearDown() override {
    window_.reset();
    RegisterEngineModelSessionFactory(previous_);
  }
  void Load(const std::string& path) {
    view_.file = path;
    window_->OnInitKuvoSFEngine();
  }
  std::string ModelWithStressableMethod() {
    return models_.Write("model.json", [](TJsonValue& m) {
      for (const char* name : {"AP", "GWP 100a"})
        m.Get("methods").Item(2).Get("indicators").Append(
            TJsonValue::Parse(std::string(R"({"name":")") + name + R"(","guid":"{0B000000-0000-4000-8000-000000000009}"})"));
    });
  }

  TEngineModelSessionFactory previous_;
  TRecordingView view_;
  test::TEngineModels models_;
  std::unique_ptr<TTestWindowController> window_;
};

TEST_F(TestWindowTest, OnlyLoadingIsEnabledAtStartAndACancelledChoiceLoadsNothing) {
  for (int i = 0; i < kBenchButtonCount; ++i) {
    const auto button = static_cast<TBenchButton>(i);
    EXPECT_EQ(view_.Enabled(button), button == TBenchButton::InitKuvoSFEngine) << BenchButtonCaption(button);
  }
  EXPECT_EQ(view_.captions[TBenchButton::InitKuvoSFEngine], "initKuvoSFengine( aZRM )");
  EXPECT_FALSE(view_.count_enabled);

  Load("");  // dialog cancelled, question answered with Cancel
  EXPECT_EQ(view_.proposed, "/opt/kuvo/kuvo-engine.zrm");
  EXPECT_EQ(view_.question, "Default-Datei\r\n/opt/kuvo/kuvo-engine.zrm\r\nbenutzen?");
  std::string text;
  EXPECT_EQ(window_->Calculation().getLastError(text), 0);
  EXPECT_EQ(view_.memo, "");
  EXPECT_FALSE(view_.Enabled(TBenchButton::GetZRMVersion));
}

TEST_F(TestWindowTest, AFailedLoadShowsTheErrorAndTheVersionReportsThroughTheErrorBox) {
  Load(models_.Write("broken.json", [](TJsonValue& m) { m.Put("loadError", TJsonValue::NewString("Bad stream")); }));
  EXPECT_EQ(view_.memo, "Exception occurred: Bad stream");
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0], ": TfmKuvoSFengineMain.GUI_HandleError [-]");
  EXPECT_FALSE(view_.Enabled(TBenchButton::GetParameterSection));
  window_->OnGetZRMVersion();
  EXPECT_EQ(view_.messages.back(), "Error: No ZRM Version number found");
}

TEST_F(TestWindowTest, ACycleOfSectionRandomValuesSetAndResults) {
  Load(models_.Write("model.json"));
  EXPECT_EQ(view_.memo, "OK");
  EXPECT_NE(view_.window_caption.find("model.json"), std::string::npos);
  for (TBenchButton button : {TBenchButton::GetParameterSection, TBenchButton::SetParameterSection,
                              TBenchButton::ReliabilityAndStressTest, TBenchButton::GetZRMVersion})
    EXPECT_TRUE(view_.Enabled(button)) << BenchButtonCaption(button);
  EXPECT_FALSE(view_.Enabled(TBenchButton::GetResults));

  window_->OnGetZRMVersion();
  EXPECT_EQ(view_.messages.back(), "getZRMVersion: ZRMVersion: 2.1\n\rRelease-Date: 2020-05-01");

  window_->OnGetParameterSection();
  EXPECT_NE(view_.memo.find("<KuvoInputSection"), std::string::npos) << view_.memo;
  EXPECT_EQ(view_.performance.rfind("getParameterSection: ", 0), 0u) << view_.performance;
  const std::string section = view_.memo;
  window_->OnRandomParameterValues();
  EXPECT_NE(view_.memo, section);

  window_->OnSetParameterSection();
  EXPECT_EQ(view_.memo, "OK");
  EXPECT_TRUE(view_.Enabled(TBenchButton::GetResults));

  // The model's second method has one indicator: it is asked for alone.
  window_->OnGetResults();
  EXPECT_NE(view_.memo.find("<assessmentMethod name=\"ReCiPe\""), std::string::npos) << view_.memo;
  EXPECT_NE(view_.memo.find("<indicator name=\"Climate change\""), std::string::npos) << view_.memo;
}

TEST_F(TestWindowTest, TheStressTestRunsToItsTargetWithoutBlockingAndGivesTheButtonsBack) {
  Load(ModelWithStressableMethod());
  window_->OnReliabilityAndStressTest();
  ASSERT_TRUE(window_->StressTestRunning());
  EXPECT_EQ(view_.captions[TBenchButton::ReliabilityAndStressTest], "Stop");
  EXPECT_FALSE(view_.Enabled(TBenchButton::InitKuvoSFEngine));
  EXPECT_TRUE(view_.timer);
  for (int i = 0; i < 2000 && window_->StressTestRunning(); ++i) {
    std::this_thread::sleep_for(5ms);
    window_->OnTimer();
  }
  ASSERT_FALSE(window_->StressTestRunning());
  EXPECT_EQ(view_.memo, "Validated: 10\r\nInvalid: 0\r\nErrors: 0 ");
  EXPECT_FALSE(view_.timer);
  EXPECT_EQ(view_.captions[TBenchButton::ReliabilityAndStressTest], "Reliability and stress tests");
  EXPECT_TRUE(view_.Enabled(TBenchButton::InitKuvoSFEngine));
  EXPECT_TRUE(view_.count_enabled);

  // Stopping early only asks; the timer finishes once the worker has ended.
  view_.count = 100000;
  window_->OnReliabilityAndStressTest();
  ASSERT_TRUE(window_->StressTestRunning());
  window_->OnReliabilityAndStressTest();
  for (int i = 0; i < 2000 && window_->StressTestRunning(); ++i) {
    std::this_thread::sleep_for(5ms);
    window_->OnTimer();
  }
  EXPECT_FALSE(window_->StressTestRunning());
  EXPECT_TRUE(view_.Enabled(TBenchButton::GetParameterSection));
}

TEST_F(TestWindowTest, TooFewMethodsForTheStressTestSayWhy) {
  Load(models_.Write("model.json"));
  window_->OnReliabilityAndStressTest();
  EXPECT_FALSE(window_->StressTestRunning());
  ASSERT_FALSE(view_.messages.empty());
  EXPECT_NE(view_.messages.back().find("at least two assessment methods"), std::string::npos);
  EXPECT_TRUE(view_.Enabled(TBenchButton::InitKuvoSFEngine));
}

}  // namespace
}  // namespace test_window_test
}  // namespace kuvo
