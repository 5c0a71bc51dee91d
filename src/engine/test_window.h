// The engine's test window without its toolkit: the commands of the window
// (load a model, show its version, get and randomise and set the parameter
// section, get results, the reliability and stress test, preparing the model
// for the model export) on a calculation object of the window's own, against
// a narrow view that a toolkit implements (kuvo-engine's Qt window) and tests
// fake.
//
// The window's object is never reachable by clients. The stress test runs it
// from a worker thread (TStressTest); while it runs the other commands are
// disabled, and the view's timer (every 500 ms) shows the counters. Stopping
// only asks the worker to stop; the timer finishes the test once the worker
// has ended, so the event loop never blocks.
//
// The window program registers its runner with RegisterTestWindowRunner; the
// engine's start-up calls it in UI mode.
//
// Threads: the main thread (the stress test's worker excepted).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "engine/client/type_library.h"
#include "engine/test_bench.h"

namespace kuvo {

class TKuvoSFCalculation;

enum class TBenchButton {
  GetParameterSection,
  RandomParameterValues,
  SetParameterSection,
  GetResults,
  OptimizeModel,
  ReliabilityAndStressTest,
  InitKuvoSFEngine,
  GetZRMVersion,
};
inline constexpr int kBenchButtonCount = 8;

// The captions of the buttons, in TBenchButton order.
const char* BenchButtonCaption(TBenchButton button);

enum class TBenchIcon { Information, Warning, Error };

class ITestWindowView {
 public:
  virtual std::string MemoText() const = 0;
  virtual void SetMemoText(const std::string& text) = 0;
  virtual void SetButtonEnabled(TBenchButton button, bool enabled) = 0;
  virtual void SetButtonCaption(TBenchButton button, const std::string& caption) = 0;
  // The run-count spin edit.
  virtual void SetCountEnabled(bool enabled) = 0;
  virtual int32_t CountValue() const = 0;
  virtual void SetWindowCaption(const std::string& caption) = 0;
  virtual void SetCountLabel(const std::string& text) = 0;
  virtual void SetPerformanceLabel(const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text, const std::string& caption, TBenchIcon icon) = 0;
  // The model file dialog, proposing `proposed`; false when cancelled.
  virtual bool ChooseModelFile(const std::string& proposed, std::string& chosen) = 0;
  // A Yes / Cancel question; true for Yes.
  virtual bool Confirm(const std::string& text) = 0;
  virtual void SetBusy(bool busy) = 0;
  // The display timer of the stress test (500 ms).
  virtual void StartTimer() = 0;
  virtual void StopTimer() = 0;

 protected:
  virtual ~ITestWindowView() = default;
};

class TTestWindowController {
 public:
  // With a calculation object of its own (from the registered model
  // session factory); `program_path` gives the proposed model file (its
  // extension replaced by ".zrm").
  TTestWindowController(ITestWindowView& view, std::string program_path, uint32_t seed = std::random_device{}());
  ~TTestWindowController();
  TTestWindowController(const TTestWindowController&) = delete;
  TTestWindowController& operator=(const TTestWindowController&) = delete;

  // The controls' start state: only loading is enabled.
  void Initialize();

  void OnInitKuvoSFEngine();
  void OnGetZRMVersion();
  void OnGetParameterSection();
  void OnRandomParameterValues();
  void OnSetParameterSection();
  void OnGetResults();
  void OnOptimizeModel();
  // Starts the stress test, or, while it runs, asks it to stop.
  void OnReliabilityAndStressTest();
  void OnTimer();

  bool StressTestRunning() const { return stress_ != nullptr; }
  TStressTest* StressTest() const { return stress_.get(); }
  IKuvoSFCalculation2017& Calculation();

 private:
  void HandleError(int32_t code);
  void ShowLastError();
  void SetTiming(TBenchButton button, std::chrono::steady_clock::duration elapsed);
  void FinishStressTest();

  ITestWindowView& view_;
  std::string program_path_;
  std::mt19937 random_;
  std::unique_ptr<TKuvoSFCalculation> calculation_;
  std::unique_ptr<TStressTest> stress_;
};

// The test window of the engine program: shows it and runs its event loop;
// the program's exit code.
using TTestWindowRunner = std::function<int(int argc, char** argv)>;
// Registers the runner (an empty one removes it); returns the previous one.
TTestWindowRunner RegisterTestWindowRunner(TTestWindowRunner runner);
const TTestWindowRunner& GetTestWindowRunner();

}  // namespace kuvo
