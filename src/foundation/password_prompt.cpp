#include "foundation/password_prompt.h"

namespace kuvo {

TServiceSlot<IPasswordPrompt>& PasswordPromptSlot() {
  static TServiceSlot<IPasswordPrompt> slot;
  return slot;
}

IPasswordPrompt* RegisterPasswordPrompt(IPasswordPrompt* prompt) {
  return PasswordPromptSlot().Register(prompt);
}

IPasswordPrompt* GetPasswordPrompt() { return PasswordPromptSlot().Get(); }

bool QueryPassword(const std::string& caption, bool confirm, std::string& password) {
  IPasswordPrompt* prompt = GetPasswordPrompt();
  if (prompt == nullptr) return false;
  return prompt->QueryPassword(caption, confirm, password);
}

}  // namespace kuvo
