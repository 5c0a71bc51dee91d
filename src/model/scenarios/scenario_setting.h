// Scenario settings: one number inside a model that a scenario gives its own
// value. The plain TScenarioSetting carries no value and is a grouping row
// heading the settings below it; the kinds are subclasses chosen by the
// settings type number (GetSettingsType, stored in every form):
//   0 grouping row (TScenarioSetting)
//   1 TParameterSetting  a parameter of a plan, process, global parameter,
//                        process instance or module link
//   2 TAllocSetting      the allocation of a process instance
//   3 TQWSetting         a flow's conversion factor into a quantity
//   4 TQWSetting         the reciprocal weight of a quantity in a weighting
//   5 TSubSetting, 6 TPMPartSetting (sub_settings.h)
// Each setting names its target by an object path (kuvo_path.h).
//
// A setting copied into a scenario derives its value from the scenario's kind
// (DeriveValueForKind): 0 the value 9999.125, 1 minus deviation, 2 plus
// deviation, 3 lower bound, 4 upper bound, 5 the value unchanged, 6 the
// model's current value.
//
// Stored forms: JSON (WriteToJSON / ReadFromJSON), a row of "xScSettings"
// (SaveToDataSet / LoadFromDataSet) and one model-stream line
// (WriteToStream / ReadFromStream; streams of version 4119 and below end the
// line after the value).
//
// Ownership: a setting owns its path; objects named by the path, the
// quantity and the allocation key are not owned. A setting whose path finds
// no target keeps all its fields and changes nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/errors.h"
#include "model/scenarios/kuvo_path.h"

namespace kuvo {

class IDataSet;
class TAllocationKey;
class TJSONObjectSOAdapter;
class TKuvoChangeDetailList;
class TKuvoFileStream;
class TObjectParameter;
class TQuantity;
class TScenario;
class TScenarioEnvironment;

KUVO_DECLARE_EXCEPTION(EKuvoException, Exception);

// Settings type numbers.
inline constexpr uint8_t kGroupingSetting = 0;
inline constexpr uint8_t kParameterSetting = 1;
inline constexpr uint8_t kAllocSetting = 2;
inline constexpr uint8_t kQuantitySetting = 3;
inline constexpr uint8_t kWeightingSetting = 4;
inline constexpr uint8_t kSubSetting = 5;
inline constexpr uint8_t kPartSetting = 6;

// Scenario kinds: how a setting copied into a scenario derives its value.
inline constexpr uint8_t kKindMarker = 0;
inline constexpr uint8_t kKindMinusDeviation = 1;
inline constexpr uint8_t kKindPlusDeviation = 2;
inline constexpr uint8_t kKindLowerBound = 3;
inline constexpr uint8_t kKindUpperBound = 4;
inline constexpr uint8_t kKindCopy = 5;
inline constexpr uint8_t kKindModelValue = 6;

// The value kind 0 gives.
inline constexpr double kScenarioMarkerValue = 9999.125;
// A comment of this text means "no comment of its own".
inline constexpr std::string_view kEmptyComment = "#EMPTY#";


// The stream version whose setting lines end after the value.
inline constexpr int32_t kShortSettingLineVersion = 4119;

class TScenarioSetting {
 public:
  TScenarioSetting();
  virtual ~TScenarioSetting();
  TScenarioSetting(const TScenarioSetting&) = delete;
  TScenarioSetting& operator=(const TScenarioSetting&) = delete;

  // A new setting of the source's class, Reset, then AssignFrom (source, kind).
  static std::unique_ptr<TScenarioSetting> CloneForKind(const TScenarioSetting& source, uint8_t kind);
  // A new setting of the class made by `this` (Reset run).
  virtual std::unique_ptr<TScenarioSetting> NewOfSameClass() const;

  // ---- Fields ----
  TKuvoPath& Path() const { return *FPath; }
  void TakePath(std::unique_ptr<TKuvoPath> path);
  std::string Alias;
  std::string Comment;
  int32_t Level = 0;
  bool Unfolded = true;
  uint8_t GuiType = 0;
  int32_t Id = -1;
  int32_t SortOrder = 0;
  std::string InternalPath;
  int32_t StreamNumber = 0;

  std::string GetAlias() const;
  std::string GetComment() const;
  // "None", "Slider", "Text field", "Pulldown"; empty for other numbers.
  static std::string GetGuiTypeCaption(uint8_t gui_type);

  // ---- Kind operations ----
  virtual std::string GetDefaultAlias() const { return {}; }
  virtual std::string GetDefaultComment() const { return {}; }
  virtual std::string GetParameterCaption() const { return {}; }
  virtual std::string GetInternalParameterName() const { return GetParameterCaption(); }
  virtual double GetValue() const { return 0.0; }
  virtual void SetValue(double value) {}
  virtual void SetInternalParameterName(const std::string& text, TScenarioEnvironment* environment);
  virtual void DeriveValueForKind(uint8_t kind, double source_value) {}
  virtual void RelinkRoot(const TKuvoObject* old_root, TKuvoObject* new_root, TKuvoObject* model_copy);
  virtual void Reset();
  virtual void AssignFrom(const TScenarioSetting& source, uint8_t kind);
  virtual bool DiffersFromModel(TScenario* scenario) { return false; }
  virtual void TakeFromModel() {}
  virtual bool SameTarget(const TScenarioSetting& other) const;
  virtual std::string GetValueText(std::string_view format) const { return {}; }
  // Raises EKuvoException "Unknown property: Value".
  virtual void SetValueText(const std::string& text);
  virtual std::string GetObjectCaption() const;
  virtual bool IsResolvable() const { return true; }
  bool IsGrouping() const { return GetSettingsType() == kGroupingSetting; }
  virtual bool IsGlobalParameterSetting() const { return false; }
  virtual uint8_t GetSettingsType() const { return kGroupingSetting; }
  virtual void SetParameterName(const std::string& name, TScenarioEnvironment* environment) {}
  virtual void ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object);
  virtual void CompareTo(const TScenarioSetting& other, TKuvoChangeDetailList& details, bool& sort_order_changed) const;

  // ---- Stored forms ----
  virtual void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
  std::unique_ptr<TJSONObjectSOAdapter> CreateJSON() const;
  virtual void ReadFromJSON(const TJSONObjectSOAdapter& adapter, TScenarioEnvironment* environment);
  // Edits the row (scenario id, Id) or appends one; every column; posts. A
  // failure cancels the row and passes on.
  virtual void SaveToDataSet(int32_t scenario_id, int32_t sort_order, IDataSet& dataset);
  virtual void LoadFromDataSet(IDataSet& dataset, TScenarioEnvironment* environment);
  virtual void WriteToStream(TKuvoFileStream& stream) const;
  virtual void ReadFromStream(TKuvoFileStream& stream, TScenarioEnvironment* environment);

  // Parses InternalPath (or the path's own text) again below `plan`.
  void RemapPath(IPathObjectLookup* lookup, TKuvoObject* plan);
  void CollectPathReferences(TRequiredReferenceList& collector, TKuvoObject* plan);

 protected:
  // The value as the program writes numbers, or by a display pattern.
  static std::string FormatValue(double value, std::string_view format);

 private:
  std::unique_ptr<TKuvoPath> FPath;
};

class TParameterSetting : public TScenarioSetting {
 public:
  TParameterSetting() { Reset(); }
  std::unique_ptr<TScenarioSetting> NewOfSameClass() const override;

  std::string ParameterName;
  double Value = 0.0;

  // The parameter the setting sets; nil when none.
  TObjectParameter* GetParameter() const;

  std::string GetDefaultAlias() const override { return ParameterName; }
  std::string GetDefaultComment() const override;
  std::string GetParameterCaption() const override { return ParameterName; }
  double GetValue() const override { return Value; }
  void SetValue(double value) override { Value = value; }
  void SetParameterName(const std::string& name, TScenarioEnvironment* environment) override { ParameterName = name; }
  void DeriveValueForKind(uint8_t kind, double source_value) override;
  void Reset() override;
  void AssignFrom(const TScenarioSetting& source, uint8_t kind) override;
  bool DiffersFromModel(TScenario* scenario) override;
  void TakeFromModel() override;
  bool SameTarget(const TScenarioSetting& other) const override;
  std::string GetValueText(std::string_view format) const override { return FormatValue(Value, format); }
  void SetValueText(const std::string& text) override;
  bool IsResolvable() const override { return GetParameter() != nullptr; }
  bool IsGlobalParameterSetting() const override;
  uint8_t GetSettingsType() const override { return kParameterSetting; }
};

class TAllocSetting : public TScenarioSetting {
 public:
  TAllocSetting() { Reset(); }
  std::unique_ptr<TScenarioSetting> NewOfSameClass() const override;

  // 0 the allocation, 1 LCA standard, 2 LCC, 3 LCWE allocation.
  uint8_t AllocKind = 0;
  // A quantity, extended allocation or manual allocation; not owned.
  TKuvoObject* AllocationKey = nullptr;

  // "Allocation", "LCA standard allocation", "LCC allocation", "LCWE
  // allocation"; empty for other numbers.
  static std::string AllocKindCaption(uint8_t kind);
  // The allocation a number names for an instance's extended allocation
  // (nil when none): a negative number its manual allocation of id
  // -number, any other the quantity with that id.
  static TKuvoObject* ResolveAllocation(TKuvoObject* extended_allocation, int32_t number);

  std::string GetDefaultAlias() const override { return AllocKindCaption(AllocKind); }
  std::string GetParameterCaption() const override { return AllocKindCaption(AllocKind); }
  std::string GetInternalParameterName() const override;
  void SetInternalParameterName(const std::string& text, TScenarioEnvironment* environment) override;
  double GetValue() const override;
  void SetValue(double value) override;
  void DeriveValueForKind(uint8_t kind, double source_value) override;
  void Reset() override;
  void AssignFrom(const TScenarioSetting& source, uint8_t kind) override;
  bool DiffersFromModel(TScenario* scenario) override;
  void TakeFromModel() override;
  bool SameTarget(const TScenarioSetting& other) const override;
  std::string GetValueText(std::string_view format) const override;
  void ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object) override;
  uint8_t GetSettingsType() const override { return kAllocSetting; }

 private:
  TKuvoObject* ModelAllocation() const;
};

class TQWSetting : public TScenarioSetting {
 public:
  TQWSetting() { Reset(); }
  std::unique_ptr<TScenarioSetting> NewOfSameClass() const override;

  double Value = 0.0;
  TQuantity* Quantity = nullptr;

  // The factor in the model and its deviation (whole percent); false when
  // the target is no flow or weighting, there is no quantity, or no
  // conversion (weight) for it.
  bool ModelFactor(double& factor, int32_t& deviation) const;

  std::string GetDefaultAlias() const override;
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
  std::string GetObjectCaption() const override;
  bool IsResolvable() const override;
  void ReplaceReference(const TKuvoObject* old_object, TKuvoObject* new_object) override;
  // 4 when the target is a weighting, else 3.
  uint8_t GetSettingsType() const override;
};

}  // namespace kuvo
