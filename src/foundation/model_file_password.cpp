#include "foundation/model_file_password.h"

#include "foundation/text_setting.h"

namespace kuvo {

namespace {

constexpr std::string_view kBuiltInModelFilePassword = "Tremox!";

TTextSetting& PasswordSetting() {
  static TTextSetting setting;
  return setting;
}

}  // namespace

std::string GetModelFilePassword() { return PasswordSetting().GetOr(kBuiltInModelFilePassword); }

void SetModelFilePassword(std::string_view password) { PasswordSetting().Set(password); }

}  // namespace kuvo
