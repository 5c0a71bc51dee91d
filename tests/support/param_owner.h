// A parametrised model object of the process kind for tests of what lives
// in parametrised objects (exchanges bound to parameters, formulas). It has
// no stored fields and no properties of its own; the test adds parameters
// by name and value.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "model/params/object_parameter.h"
#include "model/params/parametrized_object.h"

namespace kuvo::test {

// A new parameter of `owner` with a value and an evaluation state; the owner
// owns it.
inline TObjectParameter& AddTestParameter(TParametrizedKuvoObject& owner, const std::string& name, double value,
                                          uint8_t state = kParamStateUpToDate) {
  auto parameter = std::make_unique<TObjectParameter>(name);
  parameter->SetValue(value);
  parameter->SetEvaluationState(state);
  TObjectParameter& result = *parameter;
  owner.AddParameter(std::move(parameter));
  return result;
}

class TTestParamOwner : public TParametrizedKuvoObject {
 public:
  TTestParamOwner() { SetTypeId(Ord(TObjectType::Process) * kTypeIdFactor); }
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TTestParamOwner>(); }
  int32_t Get_I_TYPE() const override { return GetSTypeId(); }
  std::string GetKindCaption() const override { return "Process"; }
  std::string GetStringProperty(int32_t) const override { return {}; }
  void SetStringProperty(int32_t, const std::string&) override {}
  int32_t GetIntProperty(int32_t) const override { return 0; }
  void SetIntProperty(int32_t, int32_t) override {}

  // A new parameter of the object; the object owns it.
  TObjectParameter& Add(const std::string& name, double value, uint8_t state = kParamStateUpToDate) {
    return AddTestParameter(*this, name, value, state);
  }
};

}  // namespace kuvo::test
