#include "engine/engine_settings.h"
#include "foundation/text_setting.h"

#include <atomic>

namespace kuvo {

namespace {

constexpr std::string_view kBuiltInModelPassword = "Tremox!";
constexpr std::string_view kDefaultParameterSectionEncoding = "UTF-16";

TTextSetting& PasswordSetting() {
  static TTextSetting setting;
  return setting;
}

TTextSetting& EncodingSetting() {
  static TTextSetting setting;
  return setting;
}

// Kept inverted, as "no user interface", which holds from the start.
std::atomic<bool> g_no_ui{true};

}  // namespace

std::string GetEngineModelPassword() {
  return PasswordSetting().GetOr(kBuiltInModelPassword);
}

void SetEngineModelPassword(std::string_view password) {
  PasswordSetting().Set(password);
}

std::string GetParameterSectionEncoding() { return EncodingSetting().GetOr(kDefaultParameterSectionEncoding); }
void SetParameterSectionEncoding(std::string_view encoding) { EncodingSetting().Set(encoding); }

bool IsUIMode() { return !g_no_ui.load(); }
void SetUIMode(bool on) { g_no_ui.store(!on); }

}  // namespace kuvo
