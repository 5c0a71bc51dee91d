// Two further kinds of scenario setting and the sorting of settings by class.
//
// TSubSetting (type 5) lets a scenario include one scenario of a sub-settings
// group: its value is the 1-based position of the chosen scenario in the
// group (0 for none). Its path holds at most one entry, the model copy of the
// scenario that holds it. It writes nothing into the model itself.
//
// TPMPartSetting (type 6) sets, on a product-model part, the amount of a
// material or lubricant flow, or (without flow) the amount of a named child
// part. The part is reached through IScenarioPMNode (scenario_structure.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/scenarios/scenario_setting.h"

namespace kuvo {

class TScenarioGroup;

class TSubSetting : public TScenarioSetting {
 public:
  TSubSetting() { Reset(); }
  std::unique_ptr<TScenarioSetting> NewOfSameClass() const override;

  TScenarioGroup* Group = nullptr;  // not owned
  TScenario* Scenario = nullptr;    // not owned

  // The chosen scenario is bound to the model object of the path's first
  // entry, or unbound without one.
  void SyncScenarioModel();
  // Group := group and the first scenario matching the model (else the first).
  void SelectGroup(TScenarioGroup* group);

  std::string GetDefaultAlias() const override;
  std::string GetParameterCaption() const override;
  double GetValue() const override;
  void SetValue(double value) override;
  void DeriveValueForKind(uint8_t kind, double source_value) override;
  void RelinkRoot(const TKuvoObject* old_root, TKuvoObject* new_root, TKuvoObject* model_copy) override;
  void Reset() override;
  void AssignFrom(const TScenarioSetting& source, uint8_t kind) override;
  bool DiffersFromModel(TScenario* scenario) override;
  void TakeFromModel() override;
  bool SameTarget(const TScenarioSetting& other) const override;
  std::string GetValueText(std::string_view format) const override;
  void SetValueText(const std::string& text) override;
  std::string GetObjectCaption() const override { return "Subset"; }
  bool IsResolvable() const override { return Group != nullptr && Scenario != nullptr; }
  uint8_t GetSettingsType() const override { return kSubSetting; }
  // Names the group; while the environment loads, a missing group is
  // created. Group names follow the environment's rule (any letter case).
  void SetParameterName(const std::string& name, TScenarioEnvironment* environment) override;
  std::string GetInternalParameterName() const override;
};

class TPMPartSetting : public TScenarioSetting {
 public:
  TPMPartSetting() { Reset(); }
  std::unique_ptr<TScenarioSetting> NewOfSameClass() const override;

  TKuvoObject* Flow = nullptr;  // not owned
  std::string ChildName;
  double Value = 0.0;

  IScenarioPMNode* GetPart() const;
  IScenarioPMNode* FindMaterial() const;
  IScenarioPMNode* FindNamedChild() const;
  // The amount in the model; false when nothing is found.
  bool ModelAmount(double& amount) const;

  std::string GetDefaultAlias() const override { return GetParameterCaption(); }
  std::string GetParameterCaption() const override;
  std::string GetInternalParameterName() const override;
  void SetInternalParameterName(const std::string& text, TScenarioEnvironment* environment) override;
  double GetValue() const override { return Value; }
  void SetValue(double value) override { Value = value; }
  void DeriveValueForKind(uint8_t kind, double source_value) override;
  void Reset() override;
  void AssignFrom(const TScenarioSetting& source, uint8_t kind) override;
  bool DiffersFromModel(TScenario* scenario) override;
  void TakeFromModel() override;
  bool SameTarget(const TScenarioSetting& other) const override;
  std::string GetValueText(std::string_view format) const override { return FormatValue(Value, format); }
  void SetValueText(const std::string& text) override;
  bool IsResolvable() const override;
  void ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object) override;
  uint8_t GetSettingsType() const override { return kPartSetting; }
};

}  // namespace kuvo
