// The password dialog's behaviour (TfmPassword, QueryPassword): a password,
// optionally typed twice; OK closes only when both agree. The window (the Qt
// dialog, or a scripted stand-in in tests) is an IPasswordDialog that runs
// one TPasswordForm until it closes. TPasswordPromptService puts the dialog
// behind the foundation's password prompt (foundation/password_prompt.h).
//
// A refused OK always says why in the form itself (ErrorText, which the
// window shows next to the fields): the message box that also says so is
// not shown in silent mode, and a dialog must never refuse to close without
// telling the user what is wrong.
//
// Threads: main thread only. Nothing here logs or keeps the typed text
// beyond the form's lifetime.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/password_prompt.h"

namespace kuvo {

inline constexpr int32_t kPasswordMaxLength = 20;

class TPasswordForm {
 public:
  static constexpr const char* kDesignCaption = "Login";
  static constexpr const char* kPasswordLabel = "&Password";
  static constexpr const char* kConfirmLabel = "&Confirm password";
  static constexpr const char* kOk = "&OK";
  static constexpr const char* kCancel = "&Cancel";
  static constexpr const char* kMismatch = "Incorrect password confirmation!";

  // The caption loses its accelerator marks; with `confirm` both fields
  // start with `password`, without it the confirmation is hidden.
  TPasswordForm(const std::string& caption, bool confirm, const std::string& password);

  std::string Caption;
  bool ConfirmVisible;
  // The two fields (at most kPasswordMaxLength characters each).
  std::string Password;
  std::string Confirmation;
  // Why the last OK did not close the form; empty when it did or none came.
  std::string ErrorText;

  // Whether the form may close with `modal_result` (1 OK, 2 Cancel). OK with
  // a visible confirmation that differs (case-sensitive) is refused: the
  // error message (not forced) and ErrorText. Cancel always closes.
  bool CloseQuery(int modal_result);
};

// Runs the form in a window until it closes; answers the modal result
// (1 OK, 2 Cancel). Each field the user typed is in the form on return.
class IPasswordDialog {
 public:
  virtual int ShowModal(TPasswordForm& form) = 0;

 protected:
  virtual ~IPasswordDialog() = default;
};

// QueryPassword on a dialog: true and the first field's text in `password`
// on OK; false and `password` unchanged otherwise.
bool QueryPassword(IPasswordDialog& dialog, const std::string& caption, bool confirm, std::string& password);

// The dialog as the foundation's password prompt (not owning it).
class TPasswordPromptService : public IPasswordPrompt {
 public:
  explicit TPasswordPromptService(IPasswordDialog& dialog) : dialog_(dialog) {}
  bool QueryPassword(const std::string& caption, bool confirm, std::string& password) override {
    return kuvo::QueryPassword(dialog_, caption, confirm, password);
  }

 private:
  IPasswordDialog& dialog_;
};

}  // namespace kuvo
