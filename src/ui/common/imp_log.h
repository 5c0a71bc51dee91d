// TfmImpLog's behaviour: the process-wide log window that collects message
// lines while a long operation runs (the messages' log-window mode writes
// into it) and shows them afterwards, and saves them as "ImpLog.txt".
//
// The lines live here; a window (IImpLogView, the Qt dialog) shows them and
// asks for the file. Collecting keeps the lines of nested operations
// together: TLogCollectBatch is the caller's side of that protocol.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"

namespace kuvo {

class TImpLog;

// What shows the log.
class IImpLogView {
 public:
  // Shows the log modally until it is closed; the modal result.
  virtual int ShowModal(TImpLog& log) = 0;
  // The log's lines changed (appended or cleared) while the view exists.
  virtual void LinesChanged(TImpLog& log) = 0;

 protected:
  virtual ~IImpLogView() = default;
};

class TImpLog {
 public:
  // The window's texts.
  static constexpr const char* kCaption = "Log file";
  static constexpr const char* kLabel = "Consistency check";
  static constexpr const char* kDefaultFileName = "ImpLog.txt";
  static constexpr const char* kSaveTitle = "Save import log file";
  static constexpr const char* kDefaultExt = "txt";

  // Appends a line and returns its index.
  int32_t AddLine(const std::string& text);
  void ClearLog();
  int32_t GetLineCount() const { return static_cast<int32_t>(lines_.size()); }
  const std::vector<std::string>& Lines() const { return lines_; }
  // The lines joined by CR LF, as the window shows them.
  std::string Text() const;

  // The stream the log goes into after each modal showing; not owned.
  void SetLogStream(TStream* stream) { LogStream = stream; }
  TStream* LogStream = nullptr;
  // Rewinds the stream and writes the lines into it, each ended by CR LF.
  void SaveLogToStream(TStream& stream) const;
  // Writes the lines, each ended by CR LF, to the file (a stored path text).
  // File errors (EFCreateError ...) reach the caller.
  void SaveLogToFile(const std::string& file_name) const;

  // True while a caller collects lines for a later showing.
  bool Collecting = false;

  // The view that shows the log (not owned); nullptr: nothing is shown.
  void SetView(IImpLogView* view) { view_ = view; }
  IImpLogView* View() const { return view_; }
  // Shows the log modally through the view (Collecting ends), then writes it
  // into LogStream when one is set; the modal result, 0 without a view.
  int ShowModal();

 private:
  std::vector<std::string> lines_;
  IImpLogView* view_ = nullptr;
};

// The process-wide log, created on first use.
TImpLog& GetImpLogForm();

// A collecting batch: the outermost batch clears the log and sets
// Collecting; leaving it restores the earlier value and, for the outermost
// one, shows the log when lines were collected.
class TLogCollectBatch {
 public:
  explicit TLogCollectBatch(TImpLog& log = GetImpLogForm());
  ~TLogCollectBatch();
  TLogCollectBatch(const TLogCollectBatch&) = delete;
  TLogCollectBatch& operator=(const TLogCollectBatch&) = delete;
  bool Outermost() const { return !was_collecting_; }

 private:
  TImpLog& log_;
  bool was_collecting_;
};

}  // namespace kuvo
