#include "engine/engine_settings.h"

#include <atomic>
#include <mutex>

namespace kuvo {

namespace {

constexpr std::string_view kBuiltInModelPassword = "Tremox!";

struct TPasswordSetting {
  std::mutex mutex;
  std::string password;  // empty: the built-in one
};

TPasswordSetting& PasswordSetting() {
  static TPasswordSetting setting;
  return setting;
}

// Kept inverted, as "no user interface", which holds from the start.
std::atomic<bool> g_no_ui{true};

}  // namespace

std::string GetEngineModelPassword() {
  TPasswordSetting& s = PasswordSetting();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.password.empty() ? std::string(kBuiltInModelPassword) : s.password;
}

void SetEngineModelPassword(std::string_view password) {
  TPasswordSetting& s = PasswordSetting();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.password = std::string(password);
}

bool IsUIMode() { return !g_no_ui.load(); }
void SetUIMode(bool on) { g_no_ui.store(!on); }

}  // namespace kuvo
