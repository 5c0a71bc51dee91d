// A view of the engine's test window without a toolkit: it keeps what the
// window shows and answers the file dialog and the question as told.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/test_window.h"

namespace kuvo::test {

class TRecordingView : public ITestWindowView {
 public:
  std::string MemoText() const override { return memo; }
  void SetMemoText(const std::string& text) override { memo = text; }
  void SetButtonEnabled(TBenchButton button, bool on) override { enabled[button] = on; }
  void SetButtonCaption(TBenchButton button, const std::string& caption) override { captions[button] = caption; }
  void SetCountEnabled(bool on) override { count_enabled = on; }
  int32_t CountValue() const override { return count; }
  void SetWindowCaption(const std::string& caption) override { window_caption = caption; }
  void SetCountLabel(const std::string& text) override { count_label = text; }
  void SetPerformanceLabel(const std::string& text) override { performance = text; }
  // Kept as caption + ": " + text.
  void ShowMessage(const std::string& text, const std::string& caption, TBenchIcon) override {
    messages.push_back(caption + ": " + text);
  }
  // Answers `file`; cancelled when it is empty.
  bool ChooseModelFile(const std::string& proposed, std::string& chosen) override {
    this->proposed = proposed;
    chosen = file;
    return !file.empty();
  }
  bool Confirm(const std::string& text) override {
    question = text;
    return confirm;
  }
  void SetBusy(bool on) override { busy = on; }
  void StartTimer() override { timer = true; }
  void StopTimer() override { timer = false; }

  bool Enabled(TBenchButton button) { return enabled[button]; }

  std::string memo, window_caption, count_label, performance, proposed, question, file;
  std::map<TBenchButton, bool> enabled;
  std::map<TBenchButton, std::string> captions;
  std::vector<std::string> messages;
  bool count_enabled = false, confirm = false, timer = false, busy = false;
  int32_t count = 10;
};

}  // namespace kuvo::test
