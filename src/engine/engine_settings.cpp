#include "engine/engine_settings.h"
#include "foundation/model_file_password.h"
#include "foundation/text_setting.h"

#include <atomic>

namespace kuvo {

namespace {

constexpr std::string_view kDefaultParameterSectionEncoding = "UTF-16";

TTextSetting& EncodingSetting() {
  static TTextSetting setting;
  return setting;
}

// Kept inverted, as "no user interface", which holds from the start.
std::atomic<bool> g_no_ui{true};

}  // namespace

// The engine's model password is the model-file password that the export
// writes engine models with: one setting for both.
std::string GetEngineModelPassword() { return GetModelFilePassword(); }

void SetEngineModelPassword(std::string_view password) { SetModelFilePassword(password); }

std::string GetParameterSectionEncoding() { return EncodingSetting().GetOr(kDefaultParameterSectionEncoding); }
void SetParameterSectionEncoding(std::string_view encoding) { EncodingSetting().Set(encoding); }

bool IsUIMode() { return !g_no_ui.load(); }
void SetUIMode(bool on) { g_no_ui.store(!on); }

}  // namespace kuvo
