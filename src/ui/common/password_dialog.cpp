#include "ui/common/password_dialog.h"

#include "foundation/messages.h"
#include "foundation/translation.h"

namespace kuvo {

TPasswordForm::TPasswordForm(const std::string& caption, bool confirm, const std::string& password)
    : Caption(StripHotkeyText(caption)), ConfirmVisible(confirm) {
  if (confirm) Password = Confirmation = password;
}

bool TPasswordForm::CloseQuery(int modal_result) {
  ErrorText.clear();
  if (modal_result != IDOK || !ConfirmVisible || Password == Confirmation) return true;
  ErrorText = kMismatch;
  ShowErrorMessage(kMismatch);
  return false;
}

bool QueryPassword(IPasswordDialog& dialog, const std::string& caption, bool confirm, std::string& password) {
  TPasswordForm form(caption, confirm, password);
  if (dialog.ShowModal(form) != IDOK) return false;
  password = form.Password;
  return true;
}

}  // namespace kuvo
