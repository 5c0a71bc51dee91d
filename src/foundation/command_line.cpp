#include "foundation/command_line.h"

#include "foundation/collation.h"

namespace kuvo {

namespace {

struct CommandLineState {
  std::vector<std::string> params;
  std::vector<std::string> known{"debuglog", "debugfileout"};
};

CommandLineState& TheCommandLine() {
  static CommandLineState state;
  return state;
}

bool IsKnownName(std::string_view name) {
  for (const auto& k : TheCommandLine().known)
    if (SameText(k, name)) return true;
  return false;
}

bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// True when `param` is the switch `name`; `rest` is what follows the name.
bool IsSwitch(std::string_view param, std::string_view name, std::string_view& rest) {
  if (param.size() < 2 || name.empty()) return false;
  char lead = param[0];
  if (lead != '-' && lead != '/') return false;
  std::string_view body = param.substr(1);
  if (!StartsWithIgnoreCase(body, name)) return false;
  rest = body.substr(name.size());
  if (lead == '/') {
    // A path such as "/home/x" must not read as a switch.
    if (!IsKnownName(name)) return false;
    if (!rest.empty() && rest[0] != ':') return false;
  }
  return true;
}

bool IsSwitchLike(std::string_view param) {
  if (param.empty()) return false;
  if (param[0] == '-') return true;
  if (param[0] != '/') return false;
  std::string_view body = param.substr(1);
  size_t colon = body.find(':');
  return IsKnownName(body.substr(0, colon));
}

}  // namespace

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> params;
  for (int i = 1; i < argc; ++i) params.emplace_back(argv[i]);
  SetCommandLine(std::move(params));
}

void SetCommandLine(std::vector<std::string> params) { TheCommandLine().params = std::move(params); }

const std::vector<std::string>& CommandLineParams() { return TheCommandLine().params; }

void RegisterCmdLineSwitchNames(std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (!IsKnownName(n)) TheCommandLine().known.emplace_back(n);
}

bool HasCmdLineSwitch(std::string_view name) {
  for (const auto& p : TheCommandLine().params) {
    std::string_view rest;
    if (IsSwitch(p, name, rest) && rest.empty()) return true;
  }
  return false;
}

bool FindCmdLineSwitchValue(std::string_view name, std::string& value) {
  value.clear();
  const auto& params = TheCommandLine().params;
  for (size_t i = 0; i < params.size(); ++i) {
    std::string_view rest;
    if (!IsSwitch(params[i], name, rest)) continue;
    if (rest.size() > 1) {
      if (rest[0] == ':') rest.remove_prefix(1);
      value.assign(rest);
    } else if (i + 1 < params.size() && !IsSwitchLike(params[i + 1])) {
      value = params[i + 1];
    }
    return true;
  }
  return false;
}

std::string GetCmdLineSwitchValue(std::string_view name, std::string_view def) {
  std::string value;
  return FindCmdLineSwitchValue(name, value) ? value : std::string(def);
}

std::string FirstUnknownCmdLineSwitch() {
  for (const auto& p : TheCommandLine().params) {
    if (p.size() < 2 || p[0] != '-') continue;
    std::string_view name = std::string_view(p).substr(1);
    name = name.substr(0, name.find(':'));
    if (!IsKnownName(name)) return p;
  }
  return {};
}

std::vector<std::string> UnusedCmdLineParams(std::initializer_list<std::string_view> used) {
  const auto& params = TheCommandLine().params;
  std::vector<std::string> unused;
  for (size_t i = 0; i < params.size(); ++i) {
    std::string_view rest;
    if (IsSwitch(params[i], "debuglog", rest) && rest.empty()) continue;
    if (IsSwitch(params[i], "debugfileout", rest)) {
      // FindCmdLineSwitchValue takes the next parameter as the file name.
      if (rest.size() <= 1 && i + 1 < params.size() && !IsSwitchLike(params[i + 1])) ++i;
      continue;
    }
    bool read = false;
    for (std::string_view name : used) read = read || (IsSwitch(params[i], name, rest) && rest.empty());
    if (!read) unused.push_back(params[i]);
  }
  return unused;
}

}  // namespace kuvo
