// The parameter section as a client sends it back: the text goes to the
// import against an environment of one scenario group (three scenarios, the
// second disabled; grouping rows, a name with a dot, limits and a whole and
// a fractional step from the special scenarios; basic settings) with the
// events the engine hands it: each value is written into a copy the import
// owns, committed copies go into a working scenario. Properties: only the
// reader's own exceptions; a result of -1 or a set of the six warning flags;
// a log that is empty exactly when the result is 0, every line of it
// beginning with a code word; and the environment, whatever the import
// renamed, enabled or wrote, still exports.
#include <memory>
#include <string>
#include <vector>

#include "engine/parameter_section.h"
#include "engine/search_tree.h"
#include "foundation/errors.h"
#include "foundation/strings.h"
#include "fuzz_common.h"
#include "model/scenarios/scenario_environment.h"
#include "platform/xml/xml.h"

namespace {

using namespace kuvo;

std::unique_ptr<TScenarioSetting> Setting(bool grouping, const std::string& alias, double value, int32_t level) {
  std::unique_ptr<TScenarioSetting> setting;
  if (grouping) {
    setting = std::make_unique<TScenarioSetting>();
  } else {
    auto parameter = std::make_unique<TParameterSetting>();
    parameter->ParameterName = alias;
    parameter->Value = value;
    setting = std::move(parameter);
  }
  setting->Alias = alias;
  setting->Level = level;
  return setting;
}

std::unique_ptr<TScenarioEnvironment> MakeEnvironment() {
  auto environment = std::make_unique<TScenarioEnvironment>(nullptr);
  TScenarioGroup* group = environment->AddNewGroup("Options");
  for (const char* name : {"A", "B", "C"}) group->AddScenario(name, kKindCopy);
  group->Scenarios()[1]->Enabled = false;
  TScenario& first = *group->Scenarios()[0];
  first.AddSetting(Setting(true, "Frame", 0, 0), false, false);
  first.AddSetting(Setting(false, "a", 1, 1), false, false);
  first.AddSetting(Setting(true, "v1.5", 0, 1), false, false);
  first.AddSetting(Setting(false, "b", 2, 2), false, false);
  first.AddSetting(Setting(false, "c", 3, 0), false, false);
  group->GlobalSettings().AddSetting(Setting(false, "g", 5, 0), false, false);
  environment->EnsureSpecialScenario(kMinSlot)->AddSetting(Setting(false, "a", 0, 0), false, false);
  environment->EnsureSpecialScenario(kMaxSlot)->AddSetting(Setting(false, "a", 10, 0), false, false);
  environment->EnsureSpecialScenario(kStepSlot)->AddSetting(Setting(false, "a", 2, 0), false, false);
  environment->EnsureSpecialScenario(kStepSlot)->AddSetting(Setting(false, "b", 0.5, 0), false, false);
  environment->SetActiveGroup(group);
  return environment;
}

bool StartsWithCode(const std::string& line) {
  // The log is trimmed as a whole: a last line may have lost its empty field.
  for (const std::string code : {"KUVO_PARAMETERGROUP_UNKNOWN", "KUVO_PARAMETER_UNKNOWN",
                                 "KUVO_PARAMETER_VALUE_OUTOFRANGE", "KUVO_PARAMETER_INVALID_NUMBER_FORMAT",
                                 "KUVO_SCENARIOGROUP_UNKNOWN", "KUVO_SCENARIO_UNKNOWN"})
    if (line.rfind(code, 0) == 0 && (line.size() == code.size() || line[code.size()] == '\t')) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kuvo;
  fuzz::PrepareFuzzEnvironment();
  const std::string text = fuzz::Bytes(data, size);
  std::unique_ptr<TScenarioEnvironment> environment = MakeEnvironment();
  TScenarioGroup& group = *environment->GetGroup(0);
  TScenario working(nullptr, kKindCopy, false);
  std::unique_ptr<TSearchTreeNode> trees[2] = {BuildSearchTree(group, false), BuildSearchTree(group, true)};

  TParameterImportEvents events;
  events.OnFindSearchTree = [&](TScenarioGroup&, bool global) { return trees[global ? 1 : 0].get(); };
  events.OnResolveSetting = [&](TSearchTreeNode& node, bool global, bool for_value) {
    TResolvedSetting resolved;
    const TScenario& source = global ? group.GlobalSettings() : *group.Scenarios()[0];
    if (!for_value || node.SettingIndex() < 0 || node.SettingIndex() >= source.GetSettingCount()) return resolved;
    resolved.Owned = TScenarioSetting::CloneForKind(*source.GetSetting(node.SettingIndex()), kKindCopy);
    resolved.Setting = resolved.Owned.get();
    resolved.CommitAlways = !global;
    return resolved;
  };
  events.OnCommitSetting = [&](TResolvedSetting& resolved, bool) {
    working.AddSetting(std::move(resolved.Owned), false, false);
  };

  std::string log;
  int32_t result = 0;
  try {
    result = ImportParameterSectionText(text, *environment, log, events);
  } catch (const xml::Error&) {
    return 0;
  } catch (const Exception&) {
    return 0;
  }
  if (result != -1 && (result < 0 || result > 63)) fuzz::PropertyFailed("import result out of range", log);
  if (result > 0) {
    for (const std::string& line : SplitTextLines(log))
      if (!StartsWithCode(line)) fuzz::PropertyFailed("log line without a code word", log);
  } else if (result == 0 && !log.empty()) {
    fuzz::PropertyFailed("a log without a warning", log);
  }
  xml::Document document;
  std::string error_log;
  if (ExportParameterSectionText(*environment, document, error_log, false) != 0)
    fuzz::PropertyFailed("the environment no longer exports", text);
  return 0;
}
