// The program's command line and its switches.
//
// A parameter is the switch Name when it starts with '-' or '/' and the text
// after that character starts with Name, ignoring case. On Linux an absolute
// path also starts with '/', so a parameter starting with '/' counts as a
// switch only when the text after '/' is exactly a known switch name, or a
// known name followed by ':' and a value. Known names are registered by the
// modules that read them ("debuglog" and "debugfileout" are always known).
//
// Set the command line once at start-up, before other threads read it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

// The parameters after the program name. Tests may set them too.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::vector<std::string> params);
const std::vector<std::string>& CommandLineParams();

void RegisterCmdLineSwitchNames(std::initializer_list<std::string_view> names);

// The parameter is exactly the switch (no value).
bool HasCmdLineSwitch(std::string_view name);
// The switch is present; `value` is the text after Name (a ':' right after
// Name skipped), else the next parameter when it is no switch, else empty.
bool FindCmdLineSwitchValue(std::string_view name, std::string& value);
std::string GetCmdLineSwitchValue(std::string_view name, std::string_view def);

// The first parameter that starts with '-' and names no registered switch
// (the name before a ':' compared without regard to case); empty when every
// such parameter is known.
std::string FirstUnknownCmdLineSwitch();

// The parameters that a run does not read, in order, for telling the user
// what was ignored: every parameter that is none of the switches `used` (as
// HasCmdLineSwitch finds them) and none of the switches read in every run
// ("debuglog"; "debugfileout" with its value, as FindCmdLineSwitchValue takes
// it, from the same or the next parameter).
std::vector<std::string> UnusedCmdLineParams(std::initializer_list<std::string_view> used);

}  // namespace kuvo
