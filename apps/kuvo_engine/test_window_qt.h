// The engine's test window on Qt 6 Widgets: the controls of the test bench
// (TTestWindowController, engine/test_window.h) at their places, routed to
// the controller. Dialogs go through replaceable functions so that tests
// run the window offscreen (QT_QPA_PLATFORM=offscreen) without modal boxes.
//
// Threads: the Qt main thread.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/model_preparation.h"
#include "engine/test_window.h"
#include "exchange/zrm_export.h"

namespace kuvo {

class TKuvoSFEngineMainWindow : public QWidget, public ITestWindowView {
 public:
  explicit TKuvoSFEngineMainWindow(const std::string& program_path, QWidget* parent = nullptr);
  ~TKuvoSFEngineMainWindow() override;

  // ---- ITestWindowView ----
  std::string MemoText() const override;
  void SetMemoText(const std::string& text) override;
  void SetButtonEnabled(TBenchButton button, bool enabled) override;
  void SetButtonCaption(TBenchButton button, const std::string& caption) override;
  void SetCountEnabled(bool enabled) override;
  int32_t CountValue() const override;
  void SetWindowCaption(const std::string& caption) override;
  void SetCountLabel(const std::string& text) override;
  void SetPerformanceLabel(const std::string& text) override;
  void ShowMessage(const std::string& text, const std::string& caption, TBenchIcon icon) override;
  bool ChooseModelFile(const std::string& proposed, std::string& chosen) override;
  bool Confirm(const std::string& text) override;
  void SetBusy(bool busy) override;
  void StartTimer() override;
  void StopTimer() override;

  // The dialogs; by default Qt's modal ones.
  std::function<bool(const std::string& proposed, std::string& chosen)> FileChooser;
  std::function<bool(const std::string& text)> Confirmer;
  std::function<void(const std::string& text, const std::string& caption, TBenchIcon icon)> MessageShower;

  QPushButton* Button(TBenchButton button) const { return buttons_[static_cast<size_t>(button)]; }
  QSpinBox* CountEdit() const { return seCount_; }
  QLabel* CountLabel() const { return lblCount_; }
  QLabel* PerformanceLabel() const { return lblPerformance_; }
  QTimer& Timer() { return fTimer_; }
  TTestWindowController& Controller() { return *controller_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void PlaceMemo();

  QPlainTextEdit* mText_;
  std::array<QPushButton*, kBenchButtonCount> buttons_{};
  QSpinBox* seCount_;
  QLabel* lblCount_;
  QLabel* lblPerformance_;
  QTimer fTimer_;
  std::unique_ptr<TTestWindowController> controller_;
};

// Shows the window and runs Qt's event loop; the exit code.
// While it lives, "optimizeModel" hands the prepared model to the model
// export's window (ShowModelExportDialog). The window's dialogs (file
// choosers, password, message boxes) are registered only while it is open:
// the stress test calls the engine from a worker thread, which must never
// reach a window. The registrations made before are back afterwards.
class TTestWindowExport {
 public:
  TTestWindowExport();
  ~TTestWindowExport();
  TTestWindowExport(const TTestWindowExport&) = delete;
  TTestWindowExport& operator=(const TTestWindowExport&) = delete;

 private:
  TModelExportForm previous_form_;
  TModelExportHook previous_hook_;
};

int RunTestWindow(int argc, char** argv);

}  // namespace kuvo
