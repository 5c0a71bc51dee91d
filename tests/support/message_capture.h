// Test helpers that catch what the system tells its user: the message log
// sent into a temporary folder, and a message UI that records the texts it
// is given instead of showing them.
#pragma once

#include <string>
#include <vector>

#include "foundation/messages.h"
#include "foundation/service_slot.h"
#include "support/temp_dir.h"

namespace kuvo::test {

// Sends the message log into a temporary folder for the guard's lifetime;
// afterwards the log goes back to its default folder.
class TScopedMessageLog {
 public:
  TScopedMessageLog();
  ~TScopedMessageLog();
  TScopedMessageLog(const TScopedMessageLog&) = delete;
  TScopedMessageLog& operator=(const TScopedMessageLog&) = delete;

  // The log's text; empty while nothing was logged (no file yet).
  std::string Text() const;

 private:
  TempDir dir_;
};

// A message UI that keeps every message box text and log-window line in
// order, and every message box title, and answers IDOK. It is the registered
// message UI for its lifetime; afterwards the one registered before is back.
class TMessageRecorder : public IKuvoMessageUI {
 public:
  TMessageRecorder() = default;
  TMessageRecorder(const TMessageRecorder&) = delete;
  TMessageRecorder& operator=(const TMessageRecorder&) = delete;

  int MessageBox(TWindowHandle owner, const std::string& text, const std::string& title, uint32_t style) override;
  void AddLogWindowLine(const std::string& line) override;
  TWindowHandle GetMessageOwnerWindow() override { return 0; }

  std::vector<std::string> texts;
  std::vector<std::string> titles;  // of the message boxes only

 private:
  TScopedService<IKuvoMessageUI> registered_{MessageUISlot(), this};
};

}  // namespace kuvo::test
