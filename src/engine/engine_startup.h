// The start-up of the engine program (kuvo-engine), in this order: the class
// factory of KuvoSFCalculation2017 is registered; UI mode is read from the
// switch "ui"; numbers are written with '.' (the system's number formatter
// never follows the locale, and formula texts keep ',' as their alternative
// decimal mark); then the server support handles its switches:
//
//   REGSERVER / UNREGSERVER                 machine-wide records, then end
//   REGSERVERPERUSER / UNREGSERVERPERUSER   per-user records, then end
//   EMBEDDING / AUTOMATION                  started for a client: serve
//
// Switches start with '-' or '/', letters compared without regard to case.
// A registration that the operating system refuses ends the program with exit
// code 1 and no message when the switch "s" is given; without it, with a
// report on standard error and exit code 2. Serving runs on standard input
// and output (which then carry nothing but the protocol) until the client
// releases its object or goes. "--help" prints how the program is used; an
// unknown switch, or no switch at all on a terminal, prints it on standard
// error and ends with kEngineExitUsage. Parameters that the run does not
// read (words that are no switch, switches of another kind of run) are named
// on standard error and otherwise ignored. "ui" without a display ends with
// kEngineExitNoDisplay before Qt is asked for a window.
//
// `prepare` (the model road, for kuvo-engine) runs only when the program goes
// on to serve or to show the test window: help, usage errors and
// registration runs create no settings file, data folder or message log.
#pragma once

#include <functional>

namespace kuvo {

inline constexpr int kEngineExitRegistrationFailedSilent = 1;
inline constexpr int kEngineExitFailure = 2;
// Started by hand with an unknown switch, or with none from a terminal.
inline constexpr int kEngineExitUsage = 64;
// "ui" where no window can be shown (no DISPLAY, WAYLAND_DISPLAY or
// QT_QPA_PLATFORM).
inline constexpr int kEngineExitNoDisplay = 69;

int KuvoEngineMain(int argc, char** argv, const std::function<void()>& prepare = {});

}  // namespace kuvo
