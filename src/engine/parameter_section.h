// The parameter section: the XML document in which a client of the engine
// sees a model's variable parameters (the settings of its scenario
// environment) and sends changed values back.
//
// Export. Root "KuvoInputSection" with "FormatVersion" "3"; per scenario
// group a "ScenarioGroup" ("Name") with "GlobalSettings" (the group's basic
// settings) and, when the group has scenarios, "ScenarioSettings" (the first
// scenario's settings, preceded by "Scenarios", one "Scenario" per enabled
// scenario with "Name" and its list position "ScenarioID"). Settings are
// nested by level: a grouping row is a "Grouping" ("Alias", "Comment", "id")
// holding the settings of a higher level that follow it; any other setting is
// a "Parameter" ("Alias", "Name", "id", "MaxValue", "MinValue", "Step" when
// set, "Comment", "GUIType") with one "Value" ("Amount", for a sub-setting
// "TextValue") in the basic settings, or one per enabled scenario (with its
// "ScenarioID") in the scenario settings. Numbers use "." whatever the
// locale, in the general form with 15 significant digits.
//
// Import. Reads a document of that form (root "KuvoInputSection" or
// "ParameterExport"; format versions 1 and 2 name a value's scenario by
// "ScenarioName", 3 by "ScenarioID"), matches groups by name, groupings and
// parameters against a search tree of the group's settings (by "id" when
// given, else by "Alias"), checks each new value against its limits and
// step, and hands the values it accepts to the caller's events: the caller
// decides which setting receives a value. The "Scenarios" element renames
// and enables the group's scenarios by position. The result is the OR of
// the warning flags (0 when all went well) or -1 when there is nothing to
// read or no recognised root; each warning adds one tab-separated line to
// the log, beginning with its code word. A document that is no XML, an "id"
// that is no integer, an "Enabled" that is no boolean or a basic-settings
// parameter without a value raise the reader's exception.
//
// Threads: the engine's one thread; the environment is the model's.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace kuvo {

namespace xml {
class Document;
}

class TScenarioEnvironment;
class TScenarioGroup;
class TScenarioSetting;
class TSearchTreeNode;

// The warning flags of an import (values of the calculation interface).
inline constexpr int32_t kImportGroupingUnknown = 1;
inline constexpr int32_t kImportParameterUnknown = 2;
inline constexpr int32_t kImportValueOutOfRange = 4;
inline constexpr int32_t kImportInvalidNumberFormat = 8;
inline constexpr int32_t kImportScenarioGroupUnknown = 16;
inline constexpr int32_t kImportScenarioUnknown = 32;

// ---- export ----

// Builds the document into `document` (emptied first): every scenario group
// and then every sub-settings group, or only the active group. Raises when
// it cannot be built (a scenario of a group lacking a setting its first
// scenario has, say).
void WriteParameterSection(TScenarioEnvironment& environment, xml::Document& document, bool only_active_group);
// The same as a result: 0, or -1 with the log "Creation of the XML file
// failed" (the cause goes to the message log). The log is emptied first.
int32_t ExportParameterSectionText(TScenarioEnvironment& environment, xml::Document& document,
                                   std::string& error_log, bool only_active_group);
// Exports and puts the document out: into the file when `file_name` is not
// empty (in the declared encoding), else as XML into `text`.
int32_t ExportParameterSection(TScenarioEnvironment& environment, const std::string& file_name, std::string& text,
                               xml::Document& document, std::string& error_log, bool only_active_group);
// The document's XML with the declaration of the parameter-section encoding
// setting (the text itself is UTF-8).
std::string ParameterSectionXmlText(const xml::Document& document);

// ---- import ----

// What the resolve event hands the import for one value: the setting to
// write (nil skips the value), the setting itself when the import is to own
// it (then Setting points at it), and whether to commit it even when it took
// no new value.
struct TResolvedSetting {
  TScenarioSetting* Setting = nullptr;
  std::unique_ptr<TScenarioSetting> Owned;
  bool CommitAlways = false;
};

struct TParameterImportEvents {
  // The tree to match a section of the group against (basic settings when
  // `global`); it stays the caller's. Absent: the import builds the tree of
  // the group's basic settings or first scenario itself.
  std::function<TSearchTreeNode*(TScenarioGroup& group, bool global)> OnFindSearchTree;
  // Called with for_value false when a "Grouping" element is entered (the
  // answer is ignored), and with for_value true before each value is
  // written. Absent: no value is written.
  std::function<TResolvedSetting(TSearchTreeNode& node, bool global, bool for_value)> OnResolveSetting;
  // Receives a setting that took a value (or any, with CommitAlways); it may
  // take `resolved.Owned` over. What it leaves there is freed.
  std::function<void(TResolvedSetting& resolved, bool global)> OnCommitSetting;
};

// Reads the text when it is not empty, else the file.
int32_t ImportParameterSection(TScenarioEnvironment& environment, const std::string& file_name,
                               const std::string& text, std::string& log, const TParameterImportEvents& events);
// An empty text gives -1 and the log "Invalid XML structure".
int32_t ImportParameterSectionText(const std::string& text, TScenarioEnvironment& environment, std::string& log,
                                   const TParameterImportEvents& events);

// The search tree of a group's basic settings (`global`) or of its first
// scenario (an empty tree when it has none).
std::unique_ptr<TSearchTreeNode> BuildSearchTree(TScenarioGroup& group, bool global);

}  // namespace kuvo
