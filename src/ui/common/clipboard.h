// The clipboard as the forms see it: plain text in, plain text out, and a
// beep for an action without a target. A window toolkit registers its own
// (ClipboardSlot); without one a process-wide in-memory clipboard serves, so
// that forms copy and paste among themselves headless and in tests.
//
// Threads: main thread only.
#pragma once

#include <string>

#include "foundation/service_slot.h"

namespace kuvo {

class IClipboard {
 public:
  // Whether the clipboard holds data in any format.
  virtual bool HasData() const = 0;
  // The text on the clipboard; empty when it holds none.
  virtual std::string GetText() const = 0;
  virtual void SetText(const std::string& text) = 0;
  // The default sound of a refused action.
  virtual void Beep() = 0;

 protected:
  virtual ~IClipboard() = default;
};

// The registration point (service_slot.h: the slot does not own it).
TServiceSlot<IClipboard>& ClipboardSlot();
// The registered clipboard, else the in-memory one. Never nil.
IClipboard& GetClipboard();

}  // namespace kuvo
