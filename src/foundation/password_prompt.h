// The password prompt that the model text stream needs when it opens a
// protected file. The foundation only declares it; the user interface
// registers the real dialog at start-up.
//
// Without a registration the foundation runs headless: `QueryPassword`
// answers false (as if the user had cancelled), so a file whose password was
// not given, or was given wrongly, fails to open instead of waiting for input
// nobody can type.
//
// Implementations never log or keep the typed text.
#pragma once

#include <string>

#include "foundation/service_slot.h"

namespace kuvo {

class IPasswordPrompt {
 public:
  // Shows a modal password dialog with `caption` (hot-key marks '&' are
  // stripped before it is shown). With `confirm` the password is asked twice
  // and both fields start with `password`; the dialog only closes with OK when
  // they agree. Returns true and stores the typed text in `password` when the
  // user confirms; returns false and leaves `password` unchanged otherwise.
  // Raises nothing of its own. Called on the thread that opens the stream.
  virtual bool QueryPassword(const std::string& caption, bool confirm, std::string& password) = 0;

 protected:
  virtual ~IPasswordPrompt() = default;
};

// The registration point (see service_slot.h: the slot does not own the prompt).
TServiceSlot<IPasswordPrompt>& PasswordPromptSlot();
// Installs `prompt` (nullptr: headless) and returns the one it replaces.
IPasswordPrompt* RegisterPasswordPrompt(IPasswordPrompt* prompt);
// The registered prompt, or nullptr.
IPasswordPrompt* GetPasswordPrompt();

// Asks the registered prompt; false when none is registered.
bool QueryPassword(const std::string& caption, bool confirm, std::string& password);

}  // namespace kuvo
