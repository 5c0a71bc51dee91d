#include "engine/parameter_section.h"

#include <cmath>
#include <fstream>
#include <vector>

#include "engine/engine_settings.h"
#include "engine/search_tree.h"
#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"
#include "model/core/model_utils.h"
#include "model/scenarios/scenario_environment.h"
#include "model/scenarios/sub_settings.h"
#include "platform/xml/xml.h"

namespace kuvo {

namespace {

constexpr const char* kRootName = "KuvoInputSection";
constexpr const char* kOlderRootName = "ParameterExport";
constexpr const char* kFormatVersion = "3";
constexpr const char* kExportFailed = "Creation of the XML file failed";
constexpr const char* kInvalidStructure = "Invalid XML structure";

// "GUIType" texts by GuiType; other numbers write no attribute.
constexpr const char* kGuiTypeTexts[] = {"None", "Slider", "Text", "Pulldown"};

// ---------------------------------------------------------------- export

void SetNumber(xml::Element element, std::string_view name, double value) {
  element.SetAttribute(name, FloatToText(value));
}

void WriteLimits(const TScenarioEnvironment& environment, const TScenarioSetting& setting, xml::Element element) {
  struct TLimit {
    int32_t slot;
    const char* name;
  };
  for (const TLimit& limit : {TLimit{kMaxSlot, "MaxValue"}, TLimit{kMinSlot, "MinValue"}, TLimit{kStepSlot, "Step"}}) {
    bool unset = true;
    const double value = environment.GetSettingLimit(setting, limit.slot, unset);
    if (!unset) SetNumber(element, limit.name, value);
  }
}

void WriteValue(xml::Element parent, const TScenarioSetting& setting, const int32_t* scenario_id) {
  xml::Element value = parent.AppendChild("Value");
  SetNumber(value, "Amount", setting.GetValue());
  if (scenario_id != nullptr) value.SetAttribute("ScenarioID", IntToText(*scenario_id));
  if (setting.GetSettingsType() == kSubSetting) value.SetAttribute("TextValue", setting.GetValueText({}));
}

void WriteParameter(const TScenarioEnvironment& environment, TScenarioGroup& group, const TScenario& scenario,
                    int32_t index, bool global, xml::Element parent) {
  const TScenarioSetting& setting = *scenario.GetSetting(index);
  xml::Element element = parent.AppendChild("Parameter");
  element.SetAttribute("Alias", setting.GetAlias());
  element.SetAttribute("Name", setting.GetParameterCaption());
  element.SetAttribute("id", IntToText(setting.Id));
  WriteLimits(environment, setting, element);
  element.SetAttribute("Comment", setting.GetComment());
  if (setting.GuiType < std::size(kGuiTypeTexts)) element.SetAttribute("GUIType", kGuiTypeTexts[setting.GuiType]);

  if (global) {
    WriteValue(element, setting, nullptr);
  } else {
    for (int32_t k = 0; k < group.GetScenarioCount(); ++k) {
      const TScenario& other = *group.Scenarios()[static_cast<size_t>(k)];
      if (!other.Enabled) continue;
      const TScenarioSetting* same = other.GetSetting(index);
      if (same == nullptr)
        throw EKuvoException("Scenario \"" + other.Name + "\" has no setting at position " + IntToText(index));
      WriteValue(element, *same, &k);
    }
  }
  if (const auto* sub = dynamic_cast<const TSubSetting*>(&setting)) {
    xml::Element enumeration = element.AppendChild("TextValueEnumeration");
    if (sub->Group != nullptr)
      for (const auto& choice : sub->Group->Scenarios())
        if (choice->Enabled) enumeration.AppendChild("EnumerationElement").SetAttribute("TextValue", choice->Name);
  }
}

void WriteSection(const TScenarioEnvironment& environment, TScenarioGroup& group, const TScenario& scenario,
                  bool global, xml::Element group_element) {
  xml::Element section = group_element.AppendChild(global ? "GlobalSettings" : "ScenarioSettings");
  if (!global) {
    xml::Element scenarios = section.AppendChild("Scenarios");
    for (int32_t k = 0; k < group.GetScenarioCount(); ++k) {
      const TScenario& listed = *group.Scenarios()[static_cast<size_t>(k)];
      if (!listed.Enabled) continue;
      xml::Element element = scenarios.AppendChild("Scenario");
      element.SetAttribute("Name", listed.Name);
      element.SetAttribute("ScenarioID", IntToText(k));
    }
  }
  // The open groupings, innermost last, with their levels.
  std::vector<std::pair<xml::Element, int32_t>> open{{section, -1}};
  for (int32_t i = 0; i < scenario.GetSettingCount(); ++i) {
    const TScenarioSetting& setting = *scenario.GetSetting(i);
    while (open.size() > 1 && open.back().second >= setting.Level) open.pop_back();
    if (setting.IsGrouping()) {
      xml::Element grouping = open.back().first.AppendChild("Grouping");
      grouping.SetAttribute("Alias", setting.GetAlias());
      grouping.SetAttribute("Comment", setting.GetComment());
      grouping.SetAttribute("id", IntToText(setting.Id));
      open.emplace_back(grouping, setting.Level);
    } else {
      WriteParameter(environment, group, scenario, i, global, open.back().first);
    }
  }
}

// ---------------------------------------------------------------- import

class TParameterImport {
 public:
  TParameterImport(TScenarioEnvironment& environment, const TParameterImportEvents& events)
      : environment_(environment), events_(events) {}

  int32_t Run(const xml::Document& document);
  const std::string& Log() const { return log_; }

 private:
  void Warn(int32_t flag, const std::string& line) {
    warnings_ |= flag;
    log_ += LineBreakStr() + line;
  }
  TScenarioGroup* FindGroup(const std::string& name) const;
  void ReadGroup(xml::Element element, TScenarioGroup& group);
  void ReadSection(xml::Element element, TScenarioGroup& group, bool global, TSearchTreeNode& node);
  void ReadScenarios(xml::Element element, TScenarioGroup& group);
  void ReadValues(xml::Element element, TScenarioGroup& group, bool global, TSearchTreeNode& node);
  void WriteValue(xml::Element value, bool global, TSearchTreeNode& node);
  bool ImportValue(xml::Element value, TScenarioSetting& setting, const TSearchTreeNode& node);

  TScenarioEnvironment& environment_;
  const TParameterImportEvents& events_;
  int32_t warnings_ = 0;
  int32_t format_version_ = 1;
  std::string log_;
  std::vector<std::string> unknown_scenarios_;
};

std::string Attr(xml::Element element, std::string_view name) { return element.FindAttribute(name).value_or(""); }

bool IsNamed(xml::Element element, std::string_view name) { return SameText(element.Name(), name); }

// A boolean as the stored texts write it: a number (0 false) or "true" /
// "false" in any case; anything else raises.
bool ReadBoolean(const std::string& text) {
  if (std::optional<double> number = TryTextToFloat(text)) return *number != 0.0;
  if (SameText(text, "true")) return true;
  if (SameText(text, "false")) return false;
  throw EConvertError("'" + text + "' is not a valid boolean value");
}

// The child of `node` an element names: by "id" when it has one, else by
// "Alias".
TSearchTreeNode* FindChild(const TSearchTreeNode& node, xml::Element element, bool grouping) {
  if (std::optional<std::string> id = element.FindAttribute("id")) {
    const int32_t value = TextToInt(*id);
    return grouping ? node.FindGroupingById(value) : node.FindParameterById(value);
  }
  const std::string alias = Attr(element, "Alias");
  return grouping ? node.FindGroupingByName(alias) : node.FindParameterByName(alias);
}

int32_t TParameterImport::Run(const xml::Document& document) {
  const xml::Element root = document.Root();
  if (!root || (root.Name() != kOlderRootName && root.Name() != kRootName)) {
    log_ = kInvalidStructure;
    return -1;
  }
  if (std::optional<std::string> version = root.FindAttribute("FormatVersion")) {
    if (std::optional<int32_t> number = TryTextToInt(*version))
      format_version_ = *number;
    else
      Warn(kImportInvalidNumberFormat, "KUVO_PARAMETER_INVALID_NUMBER_FORMAT\t\"" + *version + "\" (FormatVersion)");
  }
  for (const xml::Element& child : root.Children()) {
    if (!IsNamed(child, "ScenarioGroup")) continue;
    const std::string name = Attr(child, "Name");
    TScenarioGroup* group = child.FindAttribute("Name") ? FindGroup(name) : nullptr;
    if (group == nullptr) {
      Warn(kImportScenarioGroupUnknown, "KUVO_SCENARIOGROUP_UNKNOWN\t" + name);
      continue;
    }
    ReadGroup(child, *group);
  }
  log_ = TrimWhite(log_);
  return warnings_;
}

TScenarioGroup* TParameterImport::FindGroup(const std::string& name) const {
  TScenarioGroup* active = environment_.GetActiveGroup();
  if (active != nullptr && SameText(active->Name, name)) return active;
  TScenarioGroup* found = nullptr;
  for (const auto& group : environment_.Groups())
    if (SameText(group->Name, name)) found = group.get();
  if (found != nullptr) return found;
  for (const auto& group : environment_.SubSettingsGroups())
    if (SameText(group->Name, name)) return group.get();
  return nullptr;
}

void TParameterImport::ReadGroup(xml::Element element, TScenarioGroup& group) {
  unknown_scenarios_.clear();
  for (const xml::Element& child : element.Children()) {
    const bool global = IsNamed(child, "GlobalSettings");
    if (!global && !IsNamed(child, "ScenarioSettings")) continue;
    std::unique_ptr<TSearchTreeNode> own_tree;
    TSearchTreeNode* tree = events_.OnFindSearchTree ? events_.OnFindSearchTree(group, global) : nullptr;
    if (!events_.OnFindSearchTree) {
      own_tree = BuildSearchTree(group, global);
      tree = own_tree.get();
    }
    if (tree != nullptr) ReadSection(child, group, global, *tree);
  }
  for (const std::string& text : unknown_scenarios_)
    Warn(kImportScenarioUnknown, "KUVO_SCENARIO_UNKNOWN\t" + text + " (" + group.Name + ")");
}

void TParameterImport::ReadSection(xml::Element element, TScenarioGroup& group, bool global, TSearchTreeNode& node) {
  for (const xml::Element& child : element.Children()) {
    if (IsNamed(child, "Grouping")) {
      TSearchTreeNode* found = FindChild(node, child, true);
      if (found == nullptr) {
        Warn(kImportGroupingUnknown, "KUVO_PARAMETERGROUP_UNKNOWN\t" + node.GetPathText() + "\t" + Attr(child, "Alias"));
        continue;
      }
      if (events_.OnResolveSetting) events_.OnResolveSetting(*found, global, false);
      ReadSection(child, group, global, *found);
    } else if (IsNamed(child, "Parameter")) {
      TSearchTreeNode* found = FindChild(node, child, false);
      if (found == nullptr) {
        Warn(kImportParameterUnknown, "KUVO_PARAMETER_UNKNOWN\t" + node.GetPathText() + "\t" + Attr(child, "Alias"));
        continue;
      }
      ReadValues(child, group, global, *found);
    } else if (IsNamed(child, "Scenarios")) {
      ReadScenarios(child, group);
    }
  }
}

void TParameterImport::ReadScenarios(xml::Element element, TScenarioGroup& group) {
  for (const auto& scenario : group.Scenarios()) scenario->Enabled = false;
  const std::vector<xml::Element> children = element.Children();
  for (size_t j = 0; j < children.size() && j < group.Scenarios().size(); ++j) {
    TScenario& scenario = *group.Scenarios()[j];
    scenario.Name = Attr(children[j], "Name");
    std::optional<std::string> enabled = children[j].FindAttribute("Enabled");
    scenario.Enabled = !enabled || ReadBoolean(*enabled);
  }
}

void TParameterImport::ReadValues(xml::Element element, TScenarioGroup& group, bool global, TSearchTreeNode& node) {
  if (global) {
    const std::vector<xml::Element> children = element.Children();
    if (children.empty())
      throw EConvertError("Parameter \"" + Attr(element, "Alias") + "\" of the basic settings has no value");
    WriteValue(children.front(), global, node);
    return;
  }
  const int32_t n = group.GetScenarioCount();
  if (n == 0) return;
  for (const xml::Element& value : element.Children()) {
    if (!IsNamed(value, "Value")) continue;
    int32_t k = n;
    std::string text;
    if (format_version_ >= 3) {
      text = Attr(value, "ScenarioID");
      if (std::optional<int32_t> id = TryTextToInt(text)) k = *id;
    } else if (std::optional<std::string> name = value.FindAttribute("ScenarioName")) {
      text = *name;
      for (int32_t i = 0; i < n; ++i)
        if (SameText(group.Scenarios()[static_cast<size_t>(i)]->Name, text)) {
          k = i;
          break;
        }
    }
    if (k >= 0 && k < n) {
      WriteValue(value, global, node);
      continue;
    }
    bool listed = false;
    for (const std::string& unknown : unknown_scenarios_) listed = listed || SameText(unknown, text);
    if (!listed) unknown_scenarios_.push_back(text);
  }
}

void TParameterImport::WriteValue(xml::Element value, bool global, TSearchTreeNode& node) {
  if (!events_.OnResolveSetting) return;
  TResolvedSetting resolved = events_.OnResolveSetting(node, global, true);
  if (resolved.Setting == nullptr) return;
  const bool took = ImportValue(value, *resolved.Setting, node);
  if ((took || resolved.CommitAlways) && events_.OnCommitSetting) events_.OnCommitSetting(resolved, global);
  // Whatever the import still owns is freed here.
}

bool TParameterImport::ImportValue(xml::Element value, TScenarioSetting& setting, const TSearchTreeNode& node) {
  if (setting.GetSettingsType() == kSubSetting) {
    std::optional<std::string> text = value.FindAttribute("TextValue");
    if (!text) return false;
    setting.SetValueText(*text);
    return true;
  }
  std::optional<std::string> amount = value.FindAttribute("Amount");
  if (!amount) return false;
  std::optional<double> number = TryTextToFloat(*amount, '.');
  if (!number) {
    Warn(kImportInvalidNumberFormat,
         "KUVO_PARAMETER_INVALID_NUMBER_FORMAT\t" + node.GetPathText() + "\t\"" + *amount + "\"");
    return false;
  }
  const double v = *number;
  if (CompareValues(v, setting.GetValue()) == 0) return false;

  bool no_min = true, no_max = true, no_step = true;
  const double minimum = environment_.GetSettingLimit(setting, kMinSlot, no_min);
  const double maximum = environment_.GetSettingLimit(setting, kMaxSlot, no_max);
  const double step = environment_.GetSettingLimit(setting, kStepSlot, no_step);
  // A step of zero cannot be kept to; only whole steps are tested.
  const bool test_step = !no_step && step != 0.0 && CompareValues(step, std::round(step)) == 0;
  const double base = no_min ? 0.0 : minimum;
  const bool out_of_range = (!no_min && v < minimum) || (!no_max && v > maximum) ||
                            (test_step && CompareValues(std::round((v - base) / step) * step, v - base) != 0);
  if (out_of_range) {
    std::string range = "[" + (no_min ? std::string() : FloatToText(minimum)) + "..." +
                        (no_max ? std::string() : FloatToText(maximum)) + "]";
    if (test_step) range += " step (" + FloatToText(step) + ")";
    Warn(kImportValueOutOfRange,
         "KUVO_PARAMETER_VALUE_OUTOFRANGE\t" + node.GetPathText() + "\t\"" + *amount + "\"\t" + range);
    return false;
  }
  setting.SetValue(v);
  return true;
}

}  // namespace

// ---------------------------------------------------------------- export

void WriteParameterSection(TScenarioEnvironment& environment, xml::Document& document, bool only_active_group) {
  xml::Element root = document.CreateRoot(kRootName);
  root.SetAttribute("FormatVersion", kFormatVersion);
  std::vector<TScenarioGroup*> groups;
  if (only_active_group) {
    if (TScenarioGroup* active = environment.GetActiveGroup()) groups.push_back(active);
  } else {
    for (const auto& group : environment.Groups()) groups.push_back(group.get());
    for (const auto& group : environment.SubSettingsGroups()) groups.push_back(group.get());
  }
  for (TScenarioGroup* group : groups) {
    xml::Element element = root.AppendChild("ScenarioGroup");
    element.SetAttribute("Name", group->Name);
    WriteSection(environment, *group, group->GlobalSettings(), true, element);
    if (group->GetScenarioCount() > 0) WriteSection(environment, *group, *group->Scenarios().front(), false, element);
  }
}

int32_t ExportParameterSectionText(TScenarioEnvironment& environment, xml::Document& document,
                                   std::string& error_log, bool only_active_group) {
  error_log.clear();
  try {
    WriteParameterSection(environment, document, only_active_group);
    return 0;
  } catch (const std::exception& e) {
    AppendToMessageLog(std::string(kExportFailed) + ": " + e.what());
    error_log = kExportFailed;
    return -1;
  }
}

std::string ParameterSectionXmlText(const xml::Document& document) {
  xml::SaveOptions options;
  options.declaration = false;
  return "<?xml version=\"1.0\" encoding=\"" + GetParameterSectionEncoding() + "\"?>\n" + document.ToText(options);
}

int32_t ExportParameterSection(TScenarioEnvironment& environment, const std::string& file_name, std::string& text,
                               xml::Document& document, std::string& error_log, bool only_active_group) {
  if (int32_t result = ExportParameterSectionText(environment, document, error_log, only_active_group)) return result;
  const std::string xml_text = ParameterSectionXmlText(document);
  if (file_name.empty()) {
    text = xml_text;
    return 0;
  }
  std::string bytes = xml_text;
  if (StartsWithStr("UTF-16", GetParameterSectionEncoding(), true)) {
    const std::u16string units = Utf8ToUtf16(xml_text);
    bytes = "\xFF\xFE";
    for (char16_t unit : units) {
      bytes += static_cast<char>(unit & 0xFF);
      bytes += static_cast<char>(unit >> 8);
    }
  }
  std::ofstream file(file_name, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    AppendToMessageLog(std::string(kExportFailed) + ": cannot write \"" + file_name + "\"");
    error_log = kExportFailed;
    return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- import

int32_t ImportParameterSection(TScenarioEnvironment& environment, const std::string& file_name,
                               const std::string& text, std::string& log, const TParameterImportEvents& events) {
  log.clear();
  xml::Document document;
  if (!text.empty()) {
    document = xml::Document::Parse(text);
  } else if (!file_name.empty() && FileExistsLong(file_name)) {
    document = xml::Document::LoadFile(file_name);
  } else {
    log = "File not found: " + file_name;
    return -1;
  }
  TParameterImport import(environment, events);
  const int32_t result = import.Run(document);
  log = import.Log();
  return result;
}

int32_t ImportParameterSectionText(const std::string& text, TScenarioEnvironment& environment, std::string& log,
                                   const TParameterImportEvents& events) {
  if (text.empty()) {
    log = kInvalidStructure;
    return -1;
  }
  return ImportParameterSection(environment, {}, text, log, events);
}

std::unique_ptr<TSearchTreeNode> BuildSearchTree(TScenarioGroup& group, bool global) {
  if (global) return BuildSearchTree(group.GlobalSettings());
  if (group.GetScenarioCount() == 0) return std::make_unique<TSearchTreeNode>();
  return BuildSearchTree(*group.Scenarios().front());
}

}  // namespace kuvo
