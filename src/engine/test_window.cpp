#include "engine/test_window.h"

#include <exception>
#include <filesystem>
#include <mutex>

#include "engine/calculation.h"
#include "engine/model_preparation.h"
#include "foundation/number_text.h"
#include "foundation/progress.h"
#include "foundation/strings.h"
#include "model/core/application_controller.h"
#include "model/core/kuvo_object.h"
#include "model/params/formula_eval.h"

namespace kuvo {

namespace {

constexpr int32_t kBenchProgressOwner = 99;

const char* const kCaptions[kBenchButtonCount] = {
    "getParameterSection", "Random values",   "setParameterSection", "getResults", "optimizeModel",
    "Reliability and stress tests", "initKuvoSFengine( aZRM )", "getZRMVersion",
};

// The progress sink of the window's own calls: the program's progress
// dialog (owner 99), whose Cancel button aborts the application.
class TKuvoSFEventHandler : public IKuvoSFEventHandler2017 {
 public:
  TKuvoSFEventHandler() { BeginProgress(kBenchProgressOwner, "Test", "Calculating...", "&Cancel", 1000, true, -1, true); }
  ~TKuvoSFEventHandler() override { EndProgress(kBenchProgressOwner); }
  HRESULT OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t&) override {
    SetProgressPosition(kBenchProgressOwner, permil);
    doAbort = ProgressCancelled() ? 1 : 0;
    return S_OK;
  }
};

std::string ProposedModelFile(const std::string& program_path) {
  std::filesystem::path path(program_path);
  path.replace_extension(".zrm");
  return path.string();
}

std::string JoinMemoLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) text += (i ? "\r\n" : "") + lines[i];
  return text;
}

struct TRunnerSlot {
  std::mutex mutex;
  TTestWindowRunner runner;
};

TRunnerSlot& RunnerSlot() {
  static TRunnerSlot slot;
  return slot;
}

}  // namespace

const char* BenchButtonCaption(TBenchButton button) { return kCaptions[static_cast<int>(button)]; }

TTestWindowController::TTestWindowController(ITestWindowView& view, std::string program_path, uint32_t seed)
    : view_(view), program_path_(std::move(program_path)), random_(seed),
      calculation_(std::make_unique<TKuvoSFCalculation>()) {
  TKuvoController::Instance().Initialize(nullptr);
}

TTestWindowController::~TTestWindowController() {
  // The worker uses the calculation object: it ends first.
  stress_.reset();
}

IKuvoSFCalculation2017& TTestWindowController::Calculation() { return *calculation_; }

void TTestWindowController::Initialize() {
  for (int i = 0; i < kBenchButtonCount; ++i) {
    const auto button = static_cast<TBenchButton>(i);
    view_.SetButtonCaption(button, BenchButtonCaption(button));
    view_.SetButtonEnabled(button, button == TBenchButton::InitKuvoSFEngine);
  }
  view_.SetCountEnabled(false);
  view_.SetCountLabel("-");
  view_.SetPerformanceLabel("-");
}

void TTestWindowController::HandleError(int32_t code) {
  const TBenchErrorBox box = BenchErrorBox(code);
  if (box.Text.empty()) return;
  view_.ShowMessage(box.Text, box.Caption, box.ErrorIcon ? TBenchIcon::Error : TBenchIcon::Warning);
}

void TTestWindowController::ShowLastError() {
  std::string text;
  calculation_->getLastError(text);
  view_.SetMemoText(text);
}

void TTestWindowController::SetTiming(TBenchButton button, std::chrono::steady_clock::duration elapsed) {
  view_.SetPerformanceLabel(std::string(BenchButtonCaption(button)) + ": " +
                            FormatDuration(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed)));
}

void TTestWindowController::OnInitKuvoSFEngine() {
  SetWarnOnDivByZero(false);
  const std::string proposed = ProposedModelFile(program_path_);
  std::string file;
  if (!view_.ChooseModelFile(proposed, file)) {
    if (!view_.Confirm("Default-Datei\r\n" + proposed + "\r\nbenutzen?")) return;
    file = proposed;
  }
  view_.SetBusy(true);
  for (int i = 0; i < kBenchButtonCount; ++i)
    if (static_cast<TBenchButton>(i) != TBenchButton::InitKuvoSFEngine)
      view_.SetButtonEnabled(static_cast<TBenchButton>(i), false);
  view_.SetCountEnabled(false);
  calculation_->initKuvoSFEngine(file);
  std::string text;
  // Loading answers 0 even when it failed: the last error tells.
  const int32_t status = calculation_->getLastError(text);
  view_.SetBusy(false);
  view_.SetMemoText(status == 0 ? "OK" : text);
  HandleError(status);
  if (status != 0) return;
  view_.SetWindowCaption(file);
  for (TBenchButton button : {TBenchButton::GetParameterSection, TBenchButton::SetParameterSection,
                              TBenchButton::ReliabilityAndStressTest, TBenchButton::OptimizeModel,
                              TBenchButton::GetZRMVersion})
    view_.SetButtonEnabled(button, true);
  view_.SetCountEnabled(true);
}

void TTestWindowController::OnGetZRMVersion() {
  std::string version, date;
  const int32_t status = calculation_->getZRMVersion(version, date);
  if (status != 0) {
    HandleError(status);
    return;
  }
  view_.ShowMessage("ZRMVersion: " + version + "\n\rRelease-Date: " + date, "getZRMVersion",
                    TBenchIcon::Information);
}

void TTestWindowController::OnGetParameterSection() {
  const auto start = std::chrono::steady_clock::now();
  view_.SetPerformanceLabel("");
  std::string section;
  const int32_t status = calculation_->getParameterSection(section);
  if (status < 0) {
    ShowLastError();
    return;
  }
  view_.SetButtonEnabled(TBenchButton::SetParameterSection, true);
  view_.SetButtonEnabled(TBenchButton::RandomParameterValues, true);
  view_.SetButtonEnabled(TBenchButton::GetResults, false);
  SetTiming(TBenchButton::GetParameterSection, std::chrono::steady_clock::now() - start);
  view_.SetMemoText(section);
}

void TTestWindowController::OnRandomParameterValues() {
  view_.SetBusy(true);
  std::vector<std::string> lines = SplitTextLines(view_.MemoText());
  RandomizeParameterValues(lines, random_);
  view_.SetMemoText(JoinMemoLines(lines));
  view_.SetBusy(false);
}

void TTestWindowController::OnSetParameterSection() {
  const auto start = std::chrono::steady_clock::now();
  view_.SetPerformanceLabel("");
  int32_t status;
  {
    auto sink = std::make_shared<TKuvoSFEventHandler>();
    calculation_->setEventHandler(sink);
    status = calculation_->setParameterValues(view_.MemoText());
    calculation_->setEventHandler(nullptr);
  }
  if (status == 0)
    view_.SetMemoText("OK");
  else
    ShowLastError();
  if (status < 0) {
    view_.SetButtonEnabled(TBenchButton::GetResults, false);
  } else {
    SetTiming(TBenchButton::SetParameterSection, std::chrono::steady_clock::now() - start);
    view_.SetButtonEnabled(TBenchButton::GetResults, true);
  }
  view_.SetButtonEnabled(TBenchButton::OptimizeModel, false);
}

void TTestWindowController::OnGetResults() {
  const auto start = std::chrono::steady_clock::now();
  std::string text;
  calculation_->getAssessmentMethods(text);
  const std::vector<std::string> methods = SplitTextLines(text);
  if (methods.empty() || text.empty()) {
    view_.SetMemoText("No assessment methods found!");
    return;
  }
  // The second method, its third and first indicators; with fewer, the
  // last ones there are.
  const std::string method = methods[std::min<size_t>(1, methods.size() - 1)];
  calculation_->getIndicators(method, text);
  const std::vector<std::string> indicators = SplitTextLines(text);
  if (indicators.empty() || text.empty()) {
    view_.SetMemoText("No indicators found!");
    return;
  }
  const std::string lines = indicators[std::min<size_t>(2, indicators.size() - 1)] + "\r\n" + indicators[0];
  std::string document;
  const int32_t status = calculation_->getResults(method, lines, KuvoSFPhaseAll, 3, document);
  if (status < 0) {
    ShowLastError();
  } else {
    view_.SetMemoText(document);
    SetTiming(TBenchButton::GetResults, std::chrono::steady_clock::now() - start);
  }
  view_.SetButtonEnabled(TBenchButton::OptimizeModel, false);
}

void TTestWindowController::OnOptimizeModel() {
  TKuvoObject* prepared = nullptr;
  view_.SetBusy(true);
  try {
    prepared = &PrepareModelForEngine();
  } catch (const std::exception& e) {
    view_.SetBusy(false);
    view_.SetMemoText(e.what());
    return;
  }
  view_.SetBusy(false);
  // The model export sits above the engine: the application hands it in.
  if (const TModelExportHook hook = GetModelExportHook()) {
    hook(*prepared);
    return;
  }
  view_.ShowMessage("The model \"" + prepared->GetName() +
                        "\" is prepared, but this build has no model export to save it with.",
                    BenchButtonCaption(TBenchButton::OptimizeModel), TBenchIcon::Warning);
}

void TTestWindowController::OnReliabilityAndStressTest() {
  if (stress_ != nullptr) {
    // Stopping: the worker ends after its current case; the timer finishes.
    stress_->RequestStop();
    return;
  }
  auto test = std::make_unique<TStressTest>(*calculation_, view_.CountValue(), random_());
  if (!test->Start()) {
    view_.ShowMessage("The stress test needs at least two assessment methods, the second with three indicators.",
                      "Reliability and stress tests", TBenchIcon::Warning);
    return;
  }
  stress_ = std::move(test);
  view_.SetButtonEnabled(TBenchButton::OptimizeModel, false);
  view_.SetPerformanceLabel("");
  for (TBenchButton button : {TBenchButton::GetParameterSection, TBenchButton::RandomParameterValues,
                              TBenchButton::SetParameterSection, TBenchButton::GetResults,
                              TBenchButton::InitKuvoSFEngine, TBenchButton::GetZRMVersion})
    view_.SetButtonEnabled(button, false);
  view_.SetCountEnabled(false);
  view_.SetButtonCaption(TBenchButton::ReliabilityAndStressTest, "Stop");
  view_.StartTimer();
}

void TTestWindowController::OnTimer() {
  if (stress_ == nullptr) return;
  TStressTest& test = *stress_;
  // Asked before the counts are read: once the worker has ended, the counts
  // shown are its last ones (asked after, a case finished in between would be
  // missing from the final figures).
  const bool running = test.Running();
  view_.SetCountLabel("Testing: Run no " + IntToText(test.Count.load()));
  view_.SetMemoText("Validated: " + IntToText(test.ValidCount.load()) + "\r\nInvalid: " +
                    IntToText(test.InvalidCount.load()) + "\r\nErrors: " + IntToText(test.ErrCount.load()) + " ");
  if (test.AvgSetParameterValues.load() != 0) {
    auto ms = [](double value) { return std::chrono::milliseconds(static_cast<int64_t>(value + 0.5)); };
    view_.SetPerformanceLabel(std::string("avg ") + BenchButtonCaption(TBenchButton::SetParameterSection) + ": " +
                              FormatDuration(ms(test.AvgSetParameterValues.load())) + "  " +
                              BenchButtonCaption(TBenchButton::GetResults) + ": " +
                              FormatDuration(ms(test.AvgGetResults.load())));
  }
  if (!running) FinishStressTest();
}

void TTestWindowController::FinishStressTest() {
  view_.StopTimer();
  stress_->Join();
  stress_.reset();
  for (TBenchButton button : {TBenchButton::GetParameterSection, TBenchButton::GetResults,
                              TBenchButton::InitKuvoSFEngine, TBenchButton::GetZRMVersion})
    view_.SetButtonEnabled(button, true);
  view_.SetCountEnabled(true);
  view_.SetButtonCaption(TBenchButton::ReliabilityAndStressTest,
                         BenchButtonCaption(TBenchButton::ReliabilityAndStressTest));
  view_.SetCountLabel("");
}

TTestWindowRunner RegisterTestWindowRunner(TTestWindowRunner runner) {
  TRunnerSlot& slot = RunnerSlot();
  std::lock_guard<std::mutex> lock(slot.mutex);
  std::swap(slot.runner, runner);
  return runner;
}

const TTestWindowRunner& GetTestWindowRunner() { return RunnerSlot().runner; }

}  // namespace kuvo
