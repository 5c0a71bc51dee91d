#include "engine/engine_startup.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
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

struct TRegistrationSwitch {
  const char* name;
  bool unregister;
  com::TComScope scope;
};

// The registration switch of the command line (the first of the table when
// there are several); nullptr when there is none.
const TRegistrationSwitch* FindRegistrationSwitch() {
  static const TRegistrationSwitch switches[] = {
      {"regserver", false, com::TComScope::Machine},
      {"unregserver", true, com::TComScope::Machine},
      {"regserverperuser", false, com::TComScope::User},
      {"unregserverperuser", true, com::TComScope::User},
  };
  for (const auto& s : switches)
    if (HasCmdLineSwitch(s.name)) return &s;
  return nullptr;
}

void HandleRegistration(const TRegistrationSwitch& s, const char* argv0) {
  const com::TComRegistry registry = KuvoComRegistry();
  if (s.unregister)
    UnregisterKuvoSFengineServer(registry, s.scope);
  else
    RegisterKuvoSFengineServer(registry, s.scope, ServerPath(argv0));
}

// Says on standard error which parameters this run leaves unread: clients
// may pass more than the program knows, so they are no error.
void NoteIgnoredParams(std::initializer_list<std::string_view> used) {
  const std::vector<std::string> unused = UnusedCmdLineParams(used);
  if (unused.empty()) return;
  std::string list;
  for (const std::string& p : unused) list += (list.empty() ? "\"" : ", \"") + p + "\"";
  std::fprintf(stderr, "kuvo-engine: ignored %s (kuvo-engine --help lists the switches)\n", list.c_str());
}

// Whether a window can be shown: an X or Wayland display, or a Qt platform
// named (offscreen, for one). Without any, Qt would abort the process.
bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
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
    "  -ui                  show the test window (needs a display: DISPLAY or\n"
    "                       WAYLAND_DISPLAY, or a Qt platform such as QT_QPA_PLATFORM=offscreen)\n"
    "  -Embedding           serve one client on standard input and output\n"
    "  -debuglog, -debugfileout  write the debug log\n"
    "  --help               this text\n"
    "Other arguments are ignored, with a note on standard error.\n"
    "\n"
    "Files: a registration writes only its record, for the user in $XDG_CONFIG_HOME/kuvo/com\n"
    "(~/.config/kuvo/com), for all users in the first folder of $XDG_CONFIG_DIRS (/etc/xdg)\n"
    "+ /kuvo/com; help and usage errors write nothing. Serving and the test window keep the\n"
    "settings in $XDG_CONFIG_HOME/quorvane/Kuvo Stoneframe engine/settings.config, make the\n"
    "data folders DSB, ZPR, ZRMX, ZRP, ZRV and ZRX in $XDG_DOCUMENTS_DIR/Kuvo (~/Documents/Kuvo)\n"
    "and write messages to the message log, MessageLog.txt there (in ~/Documents when that\n"
    "folder does not exist).\n"
    "\n"
    "Exit codes: 0 done; 1 a refused registration with -s; 2 a refused registration, or -ui\n"
    "in a build without the test window; 3 a client that broke the protocol; 64 a usage\n"
    "error; 69 -ui without a display.\n";

bool IsHelpSwitch(std::string_view p) {
  return p == "--help" || p == "-h" || p == "-help" || p == "-?" || p == "/?" || p == "/help";
}

}  // namespace

int KuvoEngineMain(int argc, char** argv, const std::function<void()>& prepare) {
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
  if (const TRegistrationSwitch* registration = FindRegistrationSwitch()) {
    NoteIgnoredParams({registration->name, "s"});
    try {
      HandleRegistration(*registration, argc > 0 ? argv[0] : "kuvo-engine");
      return 0;
    } catch (const com::EComRegistrationError& e) {
      if (HasCmdLineSwitch("s")) return kEngineExitRegistrationFailedSilent;
      std::fprintf(stderr, "kuvo-engine: %s\n", e.what());
      return kEngineExitFailure;
    }
  }
  if (IsUIMode()) {
    NoteIgnoredParams({"ui"});
    const TTestWindowRunner& runner = GetTestWindowRunner();
    if (!runner) {
      std::fprintf(stderr, "kuvo-engine: the test window is not part of this build\n");
      return kEngineExitFailure;
    }
    if (!DisplayAvailable()) {
      std::fprintf(stderr,
                   "kuvo-engine: the test window (-ui) needs a display: neither DISPLAY nor WAYLAND_DISPLAY is "
                   "set (QT_QPA_PLATFORM=offscreen shows it without one)\n");
      return kEngineExitNoDisplay;
    }
    if (prepare) prepare();
    return runner(argc, argv);
  }
  NoteIgnoredParams({"embedding", "automation"});
  if (prepare) prepare();
  return com::ServeComClientOnStdio();
}

}  // namespace kuvo
