// User messages and the message log (module kuvoMessage).
//
// Every information, warning and error text shown to the user, and every
// yes/no question, goes through these routines, directly or through the
// handler interface IKuvoMessageHandler that model objects get from their
// callers. A message is shown in a top-most, task-modal message box and then
// appended as one line to "MessageLog.txt".
//
// Two process-wide switches change this. In silent mode messages that are not
// forced are neither shown nor logged, and questions answer IDYES. In
// log-window mode information, warnings and errors become lines of the log
// window instead of boxes and are not logged.
//
// The boxes and the log window belong to the user interface, which registers
// an IKuvoMessageUI at start-up. Without one the foundation runs headless:
// messages that are not dropped by silent mode go to the message log only
// (in log-window mode too, so that nothing is lost), and questions answer
// IDYES as in silent mode.
//
// Threads: main thread only, like the boxes they show.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/service_slot.h"

namespace kuvo {

// A native window handle; 0 is "no window".
using TWindowHandle = std::intptr_t;

// The platform's message-box style bits and answers.
constexpr uint32_t MB_OK = 0x0;
constexpr uint32_t MB_YESNOCANCEL = 0x3;
constexpr uint32_t MB_YESNO = 0x4;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;
constexpr uint32_t MB_DEFBUTTON1 = 0x0;
constexpr uint32_t MB_DEFBUTTON2 = 0x100;
constexpr uint32_t MB_DEFBUTTON3 = 0x200;
constexpr uint32_t MB_TASKMODAL = 0x2000;
constexpr uint32_t MB_TOPMOST = 0x40000;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// What the messages need from the user interface.
class IKuvoMessageUI {
 public:
  // Shows a modal message box and returns the answer (IDOK, IDYES ...) when
  // it is closed. `owner` 0: a box without owner.
  virtual int MessageBox(TWindowHandle owner, const std::string& text, const std::string& title,
                         uint32_t style) = 0;
  // Appends a line to the log window, creating the window on first use.
  virtual void AddLogWindowLine(const std::string& line) = 0;
  // The active form's window; without one the main form's; 0 without either.
  virtual TWindowHandle GetMessageOwnerWindow() = 0;

 protected:
  virtual ~IKuvoMessageUI() = default;
};

// The registration point (service_slot.h: the slot does not own the UI).
TServiceSlot<IKuvoMessageUI>& MessageUISlot();
IKuvoMessageUI* RegisterMessageUI(IKuvoMessageUI* ui);
IKuvoMessageUI* GetMessageUI();

// --- process-wide switches, both off at start-up ---
bool SilentMode();
void SetSilentMode(bool on);
bool LogWindowMode();
void SetLogWindowMode(bool on);

// Host hooks for the message log. The folder provider names the folder of the
// log (empty: the documents data folder); it may throw, and then its message
// is shown and the documents data folder is used. The user provider names the
// user written into log lines (empty: "(System)"). It is asked only while a
// folder provider is installed. nullptr removes a hook.
using TMessageLogFolderProvider = std::string (*)();
using TMessageLogUserProvider = std::string (*)();
TMessageLogFolderProvider MessageLogFolderProvider();
void SetMessageLogFolderProvider(TMessageLogFolderProvider provider);
TMessageLogUserProvider MessageLogUserProvider();
void SetMessageLogUserProvider(TMessageLogUserProvider provider);

// The folder used in place of the documents data folder (tests, or a host
// without one); empty: the documents data folder.
void SetMessageLogFolder(const std::string& folder);

// --- messages ---
void ShowInfoMessage(const std::string& text, bool force = false);
void ShowWarningMessage(const std::string& text, bool force = false);
void ShowErrorMessage(const std::string& text, bool force = false);

// A Yes/No/Cancel question titled "Question"; `icon_flags` and
// `default_button_flags` are MB_ICON... and MB_DEFBUTTON... bits. Returns the
// answer (IDYES, IDNO, IDCANCEL). Questions ignore log-window mode and are
// not logged.
int AskQuestion(const std::string& text, uint32_t icon_flags, uint32_t default_button_flags);
// A Yes/No question owned by GetMessageOwnerWindow; titled "Warning" for
// MB_ICONWARNING, else "Question".
int AskConfirmation(const std::string& text, uint32_t icon_flags, uint32_t default_button_flags);
// The same with an explicit owner; 0 means GetMessageOwnerWindow.
int AskConfirmationFor(TWindowHandle owner, const std::string& text, uint32_t icon_flags,
                       uint32_t default_button_flags);
// The registered UI's owner window; 0 when headless.
TWindowHandle GetMessageOwnerWindow();

// Appends one line to the message log: the local date and time
// ("yyyy-mm-dd hh:nn:ss"), a blank, "(user)" or "(System)", ": " and the text
// with its line breaks turned into blanks. Never throws: a log that cannot be
// written gets the line in the debug log instead.
void AppendToMessageLog(const std::string& text);

// The message log's file name inside its folder.
inline constexpr const char* kMessageLogFileName = "MessageLog.txt";

// --- handler interface for model objects ---

// Forwards to the routines above.
class IKuvoMessageHandler {
 public:
  virtual void ShowInfo(const std::string& text) = 0;
  virtual void ShowInfoEx(const std::string& text, bool force) = 0;
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowWarningEx(const std::string& text, bool force) = 0;
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowErrorEx(const std::string& text, bool force) = 0;

 protected:
  virtual ~IKuvoMessageHandler() = default;
};

// An object that reports through a handler; whoever drives it hands it one.
// The object does not own the handler.
class IKuvoMessageCaller {
 public:
  virtual void SetMessageHandler(IKuvoMessageHandler* handler) = 0;
  virtual IKuvoMessageHandler* GetMessageHandler() = 0;

 protected:
  virtual ~IKuvoMessageCaller() = default;
};

class TKuvoMessageHandler : public IKuvoMessageHandler {
 public:
  void ShowInfo(const std::string& text) override;
  void ShowInfoEx(const std::string& text, bool force) override;
  void ShowWarning(const std::string& text) override;
  void ShowWarningEx(const std::string& text, bool force) override;
  void ShowError(const std::string& text) override;
  void ShowErrorEx(const std::string& text, bool force) override;
};

// The process-wide handler, created on first use, living until program end.
IKuvoMessageHandler* GetMessageHandler();

}  // namespace kuvo
