// Progress of long operations (module Vx.UI.Dialogs.Progress): six routines
// that drive one process-wide progress dialog.
//
// Each caller names itself by an owner id, a small integer of its own choosing
// (database backup 43, object reading 1, a batch step 10, the test window 99).
// Only the owner that opened the dialog can change or close it; calls of other
// owners while it is open are ignored, so nested operations of other owners
// run without progress display. The owner may open it again inside its own
// operation (nesting); each BeginProgress is closed by one EndProgress.
//
// The dialog itself belongs to the user interface, which registers an
// IProgressUI at start-up. Without one the routines run headless: owner,
// nesting, texts, maximum and position are tracked by a dialog without a
// window, and nothing is shown. A registered UI without a main window opens
// nothing at all.
//
// Threads: main thread only; the routines let the UI process its pending
// window messages so that the dialog repaints and its Cancel button works.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/service_slot.h"

namespace kuvo {

// A native window handle; 0 is "no window" (the same type as in messages.h).
using TWindowHandle = std::intptr_t;

// The wrapper of one shell progress dialog. Freeing it stops and closes the
// dialog. Texts, options, maximum and position can be set before Start.
class IProgressDialog {
 public:
  virtual ~IProgressDialog() = default;
  virtual void SetTitle(const std::string& text) = 0;
  virtual void SetLine1(const std::string& text) = 0;
  virtual void SetLine2(const std::string& text) = 0;
  virtual void SetLine3(const std::string& text) = 0;
  // The text shown after the user pressed Cancel.
  virtual void SetCancelMessage(const std::string& text) = 0;
  virtual void SetCanCancel(bool value) = 0;
  virtual void SetMarquee(bool value) = 0;
  virtual void SetShowDelayed(bool value) = 0;
  virtual void SetMax(int32_t value) = 0;
  virtual int32_t Max() const = 0;
  virtual void SetPosition(int32_t value) = 0;
  virtual int32_t Position() const = 0;
  // Shows the dialog with `parent` as its parent window.
  virtual void Start(TWindowHandle parent) = 0;
  // Whether the user pressed Cancel; false without a visible dialog.
  virtual bool HasUserCancelled() = 0;
};

// What progress needs from the user interface.
class IProgressUI {
 public:
  // The main form's window; 0 when the application has none.
  virtual TWindowHandle MainWindowHandle() = 0;
  // A new dialog wrapper (maximum 100, position 0, cancelling allowed,
  // delayed showing), owned by the caller.
  virtual std::unique_ptr<IProgressDialog> CreateProgressDialog() = 0;
  // Processes the pending window messages of the calling thread.
  virtual void ProcessMessages() = 0;

 protected:
  virtual ~IProgressUI() = default;
};

// The registration point (service_slot.h: the slot does not own the UI).
// Register while no progress is open.
TServiceSlot<IProgressUI>& ProgressUISlot();
IProgressUI* RegisterProgressUI(IProgressUI* ui);
IProgressUI* GetProgressUI();

// Opens a level. Ignored while another owner's dialog is open. `max` < 0 at
// the first level shows a marquee. `parent_window` -1: the main window.
void BeginProgress(int32_t owner_id, const std::string& title, const std::string& text,
                   const std::string& cancel_text, int32_t max, bool can_cancel,
                   TWindowHandle parent_window, bool show_delayed);
// A text with a line break (CR LF, or LF alone): the part before the first
// one in line 1, the rest in line 2; without one line 1 is emptied and the
// text goes to line 2. BeginProgress splits its text the same way.
void SetProgressText(int32_t owner_id, const std::string& text);
// A negative position counts back from the maximum (-1: maximum - 1); a
// result below 0 gives 0. Owners 3, 11, 20, 24, 35 and 36 also see the
// position as a counter ("7/20") in line 3.
void SetProgressPosition(int32_t owner_id, int32_t position);
// One position further; owners 3, 11, 20, 24 and 36 (not 35) see the counter.
void StepProgress(int32_t owner_id);
// A negative maximum gives 0.
void SetProgressMax(int32_t owner_id, int32_t max);
// Closes a level; closing the last one frees the dialog.
void EndProgress(int32_t owner_id);

// The owner of the open dialog; 0 when none is open.
int32_t ProgressOwner();
// The number of open levels.
int32_t ProgressNesting();
// Whether the user pressed Cancel, as seen at the last position change;
// cleared by every BeginProgress. Read by callers that can stop.
bool ProgressCancelled();
// The open dialog, or nullptr; owned by the progress routines and valid until
// the last EndProgress.
IProgressDialog* ProgressDialog();

}  // namespace kuvo
