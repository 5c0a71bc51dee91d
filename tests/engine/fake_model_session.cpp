#include "engine/fake_model_session.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "platform/xml/xml.h"

namespace kuvo::test {

namespace {

double Number(const TJsonValue& v, double def = 0.0) {
  if (!v) return def;
  if (v.Kind() == TJsonKind::Integer || v.Kind() == TJsonKind::Double) return v.AsDouble();
  return def;
}

bool Flag(const TJsonValue& object, const char* name, bool def) {
  TJsonValue v = object.Get(name);
  return v && v.Kind() == TJsonKind::Boolean ? v.AsBoolean() : def;
}

std::string Text(const TJsonValue& object, const char* name) {
  TJsonValue v = object ? object.Get(name) : TJsonValue();
  return v && v.IsString() ? v.AsString() : std::string();
}

void CollectParameters(const xml::Element& element, std::vector<xml::Element>& out) {
  for (const auto& child : element.Children()) {
    if (child.Name() == "Parameter") out.push_back(child);
    CollectParameters(child, out);
  }
}

}  // namespace

TEngineModelLoad TFakeModelSession::LoadModel(const std::string& path, const std::string& password) {
  ++log_->loads;
  log_->password = password;
  model_ = {};
  values_.clear();
  pending_.clear();
  materials_touched_ = false;
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  TJsonValue model = TJsonValue::Parse(text.str());
  if (!model || !model.IsObject()) throw std::runtime_error("Invalid model stream");
  if (std::string error = Text(model, "loadError"); !error.empty()) throw std::runtime_error(error);
  if (const double seconds = Number(model.Get("loadSeconds")); seconds > 0)
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  model_ = model;
  if (Flag(model_, "printToStdout", false)) {
    std::printf("stray output of a library\n");
    std::fflush(stdout);
  }
  TJsonValue params = model_.Get("parameters");
  for (size_t i = 0; params && i < params.Count(); ++i) values_[params.MemberName(i)] = Number(params.MemberValue(i));
  TEngineModelLoad outcome;
  outcome.HasScenarioEnvironment = Flag(model_, "environment", true);
  outcome.HasCurrentScenario = outcome.HasScenarioEnvironment && Flag(model_, "currentScenario", true);
  return outcome;
}

int32_t TFakeModelSession::GetVersion(std::string& version, std::string& releaseDate) {
  version = Text(model_, "version");
  releaseDate = Text(model_, "releaseDate");
  return version.empty() || releaseDate.empty() ? -6 : 0;
}

void TFakeModelSession::ResetWorkState() {
  ++log_->resets;
  pending_.clear();
  materials_touched_ = false;
}

void TFakeModelSession::ExportParameterSection(xml::Document& document) {
  if (std::string cause = Text(model_, "exportError"); !cause.empty()) throw std::runtime_error(cause);
  xml::Element root = document.CreateRoot("KuvoInputSection");
  root.SetAttribute("FormatVersion", "3");
  xml::Element group = root.AppendChild("ScenarioGroup");
  group.SetAttribute("Name", "Base");
  xml::Element settings = group.AppendChild("ScenarioSettings");
  xml::Element scenario = settings.AppendChild("Scenarios").AppendChild("Scenario");
  scenario.SetAttribute("Name", "Master");
  scenario.SetAttribute("ScenarioID", "0");
  for (const auto& [name, value] : values_) {
    xml::Element p = settings.AppendChild("Parameter");
    p.SetAttribute("Alias", name);
    xml::Element v = p.AppendChild("Value");
    v.SetAttribute("Amount", FloatToText(value));
    v.SetAttribute("ScenarioID", "0");
  }
}

int32_t TFakeModelSession::ImportParameterValues(const std::string& text, std::string& log) {
  log.clear();
  pending_.clear();
  xml::Document document = xml::Document::Parse(text);  // raises on bad XML
  xml::Element root = document.Root();
  if (root.Name() != "KuvoInputSection" && root.Name() != "ParameterExport") {
    log = "Invalid XML structure";
    return -1;
  }
  int32_t warnings = 0;
  std::vector<xml::Element> parameters;
  CollectParameters(root, parameters);
  for (const auto& p : parameters) {
    std::string alias = p.FindAttribute("Alias").value_or("");
    if (!values_.count(alias)) {
      warnings |= 2;
      log += (log.empty() ? "" : "\r\n") + std::string("KUVO_PARAMETER_UNKNOWN\t\t") + alias;
      continue;
    }
    for (const auto& v : p.Children()) {
      std::string amount = v.FindAttribute("Amount").value_or("");
      auto number = TryTextToFloat(amount);
      if (!number) {
        warnings |= 8;
        log += (log.empty() ? "" : "\r\n") + std::string("KUVO_PARAMETER_INVALID_NUMBER_FORMAT\t") + alias + "\t\"" +
               amount + "\"";
        continue;
      }
      pending_[alias] = *number;
    }
  }
  pending_materials_ = !pending_.empty();
  return warnings;
}

bool TFakeModelSession::ApplyParameterValues(const TEngineProgressRelay& progress) {
  log_->progress_heard.clear();
  log_->aborted = false;
  if (Flag(model_, "dieInApply", false)) std::_Exit(9);
  bool cancel = false;
  TJsonValue steps = model_.Get("progress");
  for (size_t i = 0; steps && i < steps.Count() && !cancel; ++i) {
    int32_t permil = static_cast<int32_t>(steps.Item(i).AsInteger());
    log_->progress_heard.push_back(permil);
    progress(permil, cancel);
  }
  log_->aborted = cancel;
  if (!cancel)
    for (const auto& [name, value] : pending_) values_[name] = value;
  materials_touched_ = pending_materials_;
  return !Flag(model_, "applyFails", false);
}

std::vector<std::string> TFakeModelSession::AssessmentMethodNames() {
  std::vector<std::string> names;
  TJsonValue methods = model_.Get("methods");
  for (size_t i = 0; methods && i < methods.Count(); ++i)
    if (!Flag(methods.Item(i), "blackBox", false)) names.push_back(Text(methods.Item(i), "name"));
  return names;
}

TEngineAssessmentMethod TFakeModelSession::FindAssessmentMethod(const std::string& name) {
  TJsonValue methods = model_ ? model_.Get("methods") : TJsonValue();
  for (size_t i = 0; methods && i < methods.Count(); ++i) {
    TJsonValue m = methods.Item(i);
    if (Flag(m, "blackBox", false) || !SameText(Text(m, "name"), name)) continue;
    return {Text(m, "name"), Text(m, "guid"), reinterpret_cast<const void*>(static_cast<uintptr_t>(i + 1))};
  }
  return {};
}

TJsonValue TFakeModelSession::Method(const void* handle) const {
  return model_.Get("methods").Item(reinterpret_cast<uintptr_t>(handle) - 1);
}

std::vector<TEngineIndicator> TFakeModelSession::Indicators(const TEngineAssessmentMethod& method) {
  std::vector<TEngineIndicator> list;
  TJsonValue indicators = Method(method.Handle).Get("indicators");
  for (size_t i = 0; indicators && i < indicators.Count(); ++i) {
    TJsonValue v = indicators.Item(i);
    list.push_back({Text(v, "name"), Text(v, "guid"), static_cast<int32_t>(Number(v.Get("variation"))), i});
  }
  return list;
}

void TFakeModelSession::SetPhaseFilter(const std::string& phaseName) {
  ++log_->filters_set;
  log_->active_filter = phaseName;
}

void TFakeModelSession::ClearPhaseFilter() {
  ++log_->filters_cleared;
  log_->active_filter.clear();
}

double TFakeModelSession::Scale() const {
  auto it = values_.find("Scale");
  return it == values_.end() ? 1.0 : it->second;
}

double TFakeModelSession::PlanTotal(const TEngineIndicator& indicator) {
  if (std::string error = Text(model_, "throwInTotal"); !error.empty()) throw std::runtime_error(error);
  std::string phase = log_->active_filter.empty() ? "Total" : log_->active_filter;
  TJsonValue totals = model_.Get("totals");
  TJsonValue row = totals ? totals.Get(indicator.Name) : TJsonValue();
  return Number(row ? row.Get(phase) : TJsonValue()) * Scale();
}

std::vector<TEngineMaterialGroupResult> TFakeModelSession::MaterialGroupResults(const TEngineIndicator& indicator,
                                                                                int32_t phase) {
  std::vector<TEngineMaterialGroupResult> groups;
  if (!materials_touched_) return groups;
  TJsonValue list = model_.Get("materialGroups");
  for (size_t i = 0; list && i < list.Count(); ++i) {
    TJsonValue g = list.Item(i);
    TEngineMaterialGroupResult group;
    group.Name = Text(g, "name");
    group.PlanFound = Flag(g, "planFound", true);
    group.ParentPlanName = "Root plan";
    if (group.PlanFound && phase == 32) {
      TJsonValue d = g.Get("disposal");
      group.Value = Number(d ? d.Get(indicator.Name) : TJsonValue()) * Scale();
    }
    TJsonValue materials = g.Get("materials");
    for (size_t j = 0; phase == 2 && materials && j < materials.Count(); ++j) {
      TJsonValue m = materials.Item(j);
      TEngineMaterialResult material;
      material.Name = Text(m, "name");
      material.PlanFound = Flag(m, "planFound", true);
      material.GroupPlanName = group.Name;
      TJsonValue values = m.Get("values");
      if (material.PlanFound) material.Value = Number(values ? values.Get(indicator.Name) : TJsonValue()) * Scale();
      group.Materials.push_back(material);
    }
    groups.push_back(group);
  }
  return groups;
}

void RegisterFakeModelSessions(TFakeSessionLog* log) {
  RegisterEngineModelSessionFactory([log] { return std::make_unique<TFakeModelSession>(log); });
}

}  // namespace kuvo::test
