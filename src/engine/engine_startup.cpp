#include "engine/engine_startup.h"

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

constexpr const char* kEngineUsage =
    "usage: kuvo-engine -RegServerPerUser | -UnRegServerPerUser | -RegServer | -UnRegServer [-s]\n"
    "       kuvo-engine -ui\n"
    "       kuvo-engine -Embedding\n"
    "\n"
    "The calculation engine server. Clients (kuvo-calc, a CAD add-in) find it through its\n"
    "registration record and start it themselves with -Embedding; it then serves one\n"
    "calculation object on its standard input and output (docs/engine-protocol.md).\n"
    "\n"
    "Switches (starting with '-' or '/', letters in any case):\n"
    "  -RegServerPerUser    register this program for the current user, then end\n"
    "  -UnRegServerPerUser  remove the current user's registration, then end\n"
    "  -RegServer           register this program for all users, then end\n"
    "  -UnRegServer         remove the machine-wide registration, then end\n"
    "  -s                   with a registration switch: a refused registration ends\n"
    "                       with exit code 1 and no message (otherwise a message, code 2)\n"
    "  -ui                  show the test window (needs a display)\n"
    "  -Embedding           serve one client on standard input and output\n"
    "  -debuglog, -debugfileout  write the debug log\n"
    "  --help               this text\n"
    "\n"
    "Messages go to the message log, MessageLog.txt in $XDG_DOCUMENTS_DIR/Kuvo\n"
    "(~/Documents/Kuvo, or ~/Documents when that folder does not exist).\n";

bool IsHelpSwitch(std::string_view p) {
  return p == "--help" || p == "-h" || p == "-help" || p == "-?" || p == "/?" || p == "/help";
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
  // Started by hand: say how the program is used instead of waiting silently
  // for protocol input. Clients start it with -Embedding and are not affected.
  const std::vector<std::string>& params = CommandLineParams();
  for (const std::string& p : params) {
    if (!IsHelpSwitch(p)) continue;
    std::fputs(kEngineUsage, stdout);
    return 0;
  }
  if (const std::string unknown = FirstUnknownCmdLineSwitch(); !unknown.empty()) {
    std::fprintf(stderr, "kuvo-engine: unknown switch \"%s\"\n\n%s", unknown.c_str(), kEngineUsage);
    return kEngineExitUsage;
  }
  if (params.empty() && com::StandardInputIsTerminal()) {
    std::fprintf(stderr, "kuvo-engine: no switch given; clients start the engine with -Embedding\n\n%s",
                 kEngineUsage);
    return kEngineExitUsage;
  }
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
