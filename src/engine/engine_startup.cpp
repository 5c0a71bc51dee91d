#include "engine/engine_startup.h"

#include <clocale>
#include <cstdio>
#include <filesystem>

#include "engine/calculation_server.h"
#include "engine/client/calculation_proxy.h"
#include "engine/engine_settings.h"
#include "engine/test_window.h"
#include "foundation/command_line.h"
#include "platform/com/server.h"

namespace kuvo {

namespace {

std::string ServerPath(const char* argv0) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) return self.string();
  return std::filesystem::absolute(argv0, ec).string();
}

// Handles a registration switch; false when there is none.
bool HandleRegistration(const char* argv0) {
  struct TSwitch {
    const char* name;
    bool unregister;
    com::TComScope scope;
  };
  static const TSwitch switches[] = {
      {"regserver", false, com::TComScope::Machine},
      {"unregserver", true, com::TComScope::Machine},
      {"regserverperuser", false, com::TComScope::User},
      {"unregserverperuser", true, com::TComScope::User},
  };
  for (const auto& s : switches) {
    if (!HasCmdLineSwitch(s.name)) continue;
    const com::TComRegistry registry = KuvoComRegistry();
    if (s.unregister)
      UnregisterKuvoSFengineServer(registry, s.scope);
    else
      RegisterKuvoSFengineServer(registry, s.scope, ServerPath(argv0));
    return true;
  }
  return false;
}

}  // namespace

int KuvoEngineMain(int argc, char** argv) {
  // The process takes the user's locale, as a desktop program does; numbers
  // never follow it (the system's number formatter ignores the locale).
  std::setlocale(LC_ALL, "");
  RegisterKuvoSFengineClasses();
  RegisterCmdLineSwitchNames({"ui", "s", "regserver", "unregserver", "regserverperuser", "unregserverperuser",
                              "embedding", "automation"});
  SetCommandLine(argc, argv);
  SetUIMode(HasCmdLineSwitch("ui"));
  try {
    if (HandleRegistration(argc > 0 ? argv[0] : "kuvo-engine")) return 0;
  } catch (const com::EComRegistrationError& e) {
    if (HasCmdLineSwitch("s")) return kEngineExitRegistrationFailedSilent;
    std::fprintf(stderr, "kuvo-engine: %s\n", e.what());
    return kEngineExitFailure;
  }
  if (IsUIMode()) {
    if (const TTestWindowRunner& runner = GetTestWindowRunner()) return runner(argc, argv);
    std::fprintf(stderr, "kuvo-engine: the test window is not part of this build\n");
    return kEngineExitFailure;
  }
  return com::ServeComClientOnStdio();
}

}  // namespace kuvo
