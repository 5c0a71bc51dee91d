// The toolkit-free logic of the engine's test window: duration texts, the
// error texts of its message boxes, random parameter values for a parameter
// section, and the reliability and stress test that drives a calculation
// object of the window's own from a worker thread.
//
// The stress test keeps up to 21 pending cases. Each new case randomises the
// parameter section, sets it (a random abort threshold drops some cases on the
// way) and stores the results document; a re-check sets a pending case's text
// again and compares the new document with the stored one without regard to
// case (equal: validated, different: invalid, a failing call: error). The
// pending case to re-check is chosen uniformly among all busy slots.
//
// Threads: the worker thread alone calls the calculation object while the test
// runs; the counters may be read from any thread. Stopping never blocks the
// caller: RequestStop asks, Running tells, Join waits (the destructor joins).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/client/type_library.h"

namespace kuvo {

// "s,mmm s" below a minute, "m:s,mmm" below an hour, else "h:m:s,mmm".
std::string FormatDuration(std::chrono::milliseconds duration);

// The message box the test window shows for a status; Text empty for 0.
struct TBenchErrorBox {
  std::string Text;
  std::string Caption;
  bool ErrorIcon = false;  // else a warning icon
};
TBenchErrorBox BenchErrorBox(int32_t code);

// Every line after the first that holds `<Value Amount="` gets a random amount
// in [0, 1000) written with '.', unless the line before holds
// `<Parameter Alias="Region` (regional parameters keep their values).
void RandomizeParameterValues(std::vector<std::string>& lines, std::mt19937& random);

// The progress sink of the stress test: aborts once the progress passes
// AbortPermil (1000 or more: never).
class TKuvoSFEventHandler2 : public IKuvoSFEventHandler2017 {
 public:
  HRESULT OnProgressStep(int32_t permil, uint8_t& doAbort, int32_t& nextEventPermil) override;
  std::atomic<int32_t> AbortPermil{1000};
};

class TStressTest {
 public:
  static constexpr int kSlots = 21;

  // `calculation` must outlive the test and must not be used by anyone else
  // while it runs.
  TStressTest(IKuvoSFCalculation2017& calculation, int32_t target, uint32_t seed);
  ~TStressTest();
  TStressTest(const TStressTest&) = delete;
  TStressTest& operator=(const TStressTest&) = delete;

  // Starts the worker. False (and nothing runs) when the model has fewer than
  // two assessment methods or its second method fewer than three indicators.
  bool Start();
  void RequestStop() { stopped_ = true; }
  bool Running() const { return running_; }
  void Join();

  std::atomic<int32_t> Count{0};
  std::atomic<int32_t> ValidCount{0};
  std::atomic<int32_t> InvalidCount{0};
  std::atomic<int32_t> ErrCount{0};
  std::atomic<int32_t> Dropped{0};  // new cases dropped by an abort
  // Running means of the calls' durations in milliseconds (0 until a call
  // was timed).
  std::atomic<double> AvgSetParameterValues{0.0};
  std::atomic<double> AvgGetResults{0.0};

 private:
  void Run();
  int32_t SetAndGet(const std::string& text, std::string& document);

  IKuvoSFCalculation2017& calculation_;
  int32_t target_;
  std::mt19937 random_;
  std::string method_;
  std::string indicators_;
  std::shared_ptr<TKuvoSFEventHandler2> sink_;
  int32_t set_count_ = 0;
  int32_t get_count_ = 0;
  std::atomic<bool> stopped_{false};
  std::atomic<bool> running_{false};
  std::thread worker_;
};

}  // namespace kuvo
