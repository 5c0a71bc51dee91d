// Small stand-ins for what formulas reach: parametrised objects (processes,
// plans, global parameter sets) with free and formula parameters, a plan with
// process and flow instances, flows with conversion factors, quantities and
// quantity folders, and an object cache that resolves qualified names.
//
// Every test object is owned by the test; the cache only borrows them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/collation.h"
#include "model/core/kuvo_object.h"
#include "model/params/formula_objects.h"
#include "model/params/formula_token.h"
#include "model/params/object_parameter.h"
#include "support/fake_object_cache.h"
#include "support/message_capture.h"

namespace kuvo::test {

// A parameter with a value and, optionally, a formula.
class TTestParameter : public IFormulaParameter {
 public:
  TKuvoToken* GetFormula() const override { return formula.get(); }
  double GetValue() const override { return value; }
  const std::string& GetName() const override { return name; }
  uint8_t GetEvaluationState() const override { return state; }
  void SetEvaluationState(uint8_t new_state) override { state = new_state; }

  std::string name;
  uint8_t state = 2;
  double value = 0;
  TKuvoTokenPtr formula;
  bool raises = false;  // reading it raises, as broken parameter code would
};

// Parameters by name without regard to case.
class TTestParameters {
 public:
  TTestParameter& Set(const std::string& name, double value);
  // Parses the display text with `owner` as context; fails the test when the
  // text does not parse.
  TTestParameter& SetFormula(TKuvoRootObject* owner, const std::string& name, const std::string& text);
  TTestParameter* Find(std::string_view name);
  size_t Count() const { return items_.size(); }
  // In name order; nil outside the list.
  TTestParameter* At(size_t index);
  // The value: a formula is evaluated with `owner` as context; 0 when none.
  double Value(TKuvoRootObject* owner, std::string_view name);

  std::vector<std::string> reads;  // every name asked for, in order

 private:
  std::map<std::string, std::unique_ptr<TTestParameter>, TextIgnoreCaseLess> items_;
};

// A parametrised model object of any kind, in the kind's root folder.
class TTestParamObject : public TKuvoObject, public IFormulaParameterOwner {
 public:
  TTestParamObject(TObjectType kind, std::string name, int32_t id);

  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override { return nullptr; }
  double GetParameterValue(std::string_view name) override { return params.Value(this, name); }
  IFormulaParameter* FindParameter(std::string_view name) override { return params.Find(name); }
  size_t GetParameterCount() const override { return params.Count(); }
  IFormulaParameter* GetParameter(size_t index) override { return params.At(index); }

  TTestParameters params;
};

class TTestProcess : public TTestParamObject, public IFormulaProcess {
 public:
  TTestProcess(std::string name, int32_t id) : TTestParamObject(TObjectType::Process, std::move(name), id) {}

  int32_t GetDynamicFlowType() const override { return dynamic_flow_type; }
  double GetInputTotalInQuantity(IDataObject* quantity) override {
    auto it = input_totals.find(quantity);
    return it == input_totals.end() ? 0 : it->second;
  }
  bool HasDynamicInputConversion(IDataObject* quantity) override { return dynamic_inputs.count(quantity) != 0; }
  bool HasExchange(const TKuvoObject* flow) override { return exchange_flows.count(flow) != 0; }

  std::set<const TKuvoObject*> exchange_flows;  // flows of exchanges with IO type 1 or more
  int32_t dynamic_flow_type = 0;
  std::map<IDataObject*, double> input_totals;
  std::set<IDataObject*> dynamic_inputs;
};

// A flow with conversion factors into quantities (or folders).
class TTestFlow : public TKuvoObject, public IFormulaFlow {
 public:
  TTestFlow(std::string name, int32_t id);

  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override { return nullptr; }
  double GetConversionFactor(IDataObject* quantity, TKuvoRootObject* context) override;
  bool IsConversionDynamic(IDataObject* quantity) override { return dynamic.count(quantity) != 0; }

  std::map<IDataObject*, double> factors;
  std::set<IDataObject*> dynamic;
  std::set<IDataObject*> raising;  // conversions that raise
  std::vector<TKuvoRootObject*> contexts;  // the context of every conversion asked for
};

// A plain model object (a quantity) of a kind, in the folder given.
class TTestModelObject : public TKuvoObject {
 public:
  TTestModelObject(TObjectType kind, std::string name, int32_t id, int32_t folder_id = 0);
  std::span<const int32_t> GetFieldIds() const override { return {}; }
  std::unique_ptr<TKuvoObject> Clone() const override { return nullptr; }
};

class TTestPlan;

class TTestProcessInstance : public TKuvoRootObject, public IFormulaProcessInstance {
 public:
  TTestProcessInstance(TTestPlan* plan, int32_t id, TKuvoObject* referenced, std::string name);

  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override;
  std::string GetDisplayName() const override { return name_; }
  TKuvoObject* GetPlan() const override;
  int32_t GetInstanceId() const override { return id_; }
  TKuvoObject* MapObject(TKuvoObject* object) override {
    auto it = replacements.find(object);
    return it == replacements.end() ? object : it->second;
  }
  TKuvoObject* GetReferencedObject() const override { return referenced_; }
  uint8_t GetEndOfLifeKind() const override { return end_of_life_kind; }
  std::string GetReferenceName() const override;
  std::string GetKindCaption() const override { return "Process instance"; }
  double EvaluateParameter(std::string_view name) override;
  IFormulaParameter* FindInstanceParameter(std::string_view name) override { return params.Find(name); }
  size_t GetInstanceParameterCount() const override { return params.Count(); }
  IFormulaParameter* GetInstanceParameter(size_t index) override { return params.At(index); }
  void UpdateParameterStates() override { ++update_state_calls; }
  bool HasFlow(const TKuvoObject* flow) override { return flows.count(flow) != 0; }
  double GetScale() const override { return scale; }
  double GetTrackedOutputTotal(IDataObject* quantity) override {
    auto it = tracked_totals.find(quantity);
    return it == tracked_totals.end() ? 0 : it->second;
  }
  bool HasDynamicInputConversion(IDataObject* quantity) override { return dynamic_inputs.count(quantity) != 0; }

  TTestParameters params;
  uint8_t end_of_life_kind = 0;
  double scale = 1;
  std::map<IDataObject*, double> tracked_totals;
  std::set<IDataObject*> dynamic_inputs;
  std::map<TKuvoObject*, TKuvoObject*> replacements;
  std::set<const TKuvoObject*> flows;  // flows the instance carries (HasFlow)
  int update_state_calls = 0;

 private:
  TTestPlan* plan_;
  int32_t id_;
  TKuvoObject* referenced_;
  std::string name_;
};

class TTestFlowInstance : public TKuvoRootObject, public IFormulaFlowInstance {
 public:
  TTestFlowInstance(TTestPlan* plan, int32_t id, TKuvoObject* flow, std::string caption)
      : plan_(plan), id_(id), flow_(flow), caption_(std::move(caption)) {}

  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override;
  TKuvoObject* GetPlan() const override;
  int32_t GetInstanceId() const override { return id_; }
  TKuvoObject* MapObject(TKuvoObject* object) override { return object; }
  TKuvoObject* GetFlow() const override { return flow_; }
  std::string GetCaption() const override { return caption_; }

 private:
  TTestPlan* plan_;
  int32_t id_;
  TKuvoObject* flow_;
  std::string caption_;
};

// A plan: finds its instances by id and by reference name.
class TTestPlan : public TTestParamObject, public IFormulaPlan {
 public:
  TTestPlan(std::string name, int32_t id) : TTestParamObject(TObjectType::Plan, std::move(name), id) {}

  TKuvoRootObject* FindInstance(int32_t instance_id, int32_t stype) override;
  TKuvoRootObject* FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) override;

  TTestProcessInstance& AddProcessInstance(int32_t id, TKuvoObject* referenced, std::string name);
  TTestFlowInstance& AddFlowInstance(int32_t id, TKuvoObject* flow, std::string caption);

  std::vector<std::unique_ptr<TTestProcessInstance>> process_instances;
  std::vector<std::unique_ptr<TTestFlowInstance>> flow_instances;
};

// The fake cache with name resolution: qualified names match an object's
// unique name or its plain name; folder names match exactly or by prefix.
class TFormulaTestCache : public TFakeObjectCache {
 public:
  void Add(TKuvoObject* object) {
    AddObject(object);
    objects_.push_back(object);
  }
  TFakeFolder* AddTestFolder(int32_t id, const std::string& name, TObjectType content = TObjectType::Unknown) {
    TFakeFolder* folder = AddFolder(id, name, content);
    folders_.push_back(folder);
    return folder;
  }

  TKuvoObject* FindObjectByQualifiedName(std::string_view name, std::span<const TObjectType> kinds) override;
  IFolder* FindTypeByName(std::string_view name, TObjectType kind, bool exact) override;

 private:
  std::vector<TKuvoObject*> objects_;
  std::vector<TFakeFolder*> folders_;
};

// Captures the texts and titles of user messages for its lifetime; the
// message log is written into a temporary folder meanwhile.
class TCapturedMessages : public TMessageRecorder {
 private:
  TScopedMessageLog log_;
};

// A small model: the process "Proc" (id 1; a=2, b=3, c=4, x=0), the global
// parameter set "GlobalSet" (id 5; g=10), the plan "PlanA" (id 10; p=1) with
// the process instance 3 "Inst1" of Proc (its own parameter i=7) and the flow
// instance 7 carrying Steel, the flow "Steel" (id 17; factors: Mass 1,
// Volume 0.125), the quantities "Mass" (51) and "Volume" (52), and the
// quantity folder "Mass units" (500001), all known to the cache.
struct TFormulaWorld {
  TFormulaWorld();

  TFormulaTestCache cache;
  TFakeFolder* mass_units;
  TTestProcess proc{"Proc", 1};
  TTestParamObject global{TObjectType::GlobalParameter, "GlobalSet", 5};
  TTestPlan plan{"PlanA", 10};
  TTestFlow steel{"Steel", 17};
  TTestModelObject mass{TObjectType::Quantity, "Mass", 51};
  TTestModelObject volume{TObjectType::Quantity, "Volume", 52};
  TTestProcessInstance* inst1;
  TTestFlowInstance* steel_instance;
};

// The tree of a display text read in the context; fails the test when the
// text does not parse.
TKuvoTokenPtr Infix(TKuvoRootObject* context, std::string_view text);
// The display text of a tree written in the context.
std::string DisplayText(TKuvoRootObject* context, const TKuvoToken& token);
// Parses and evaluates a display text in the context; the FormulaErrorCode
// after the evaluation goes to `code`.
double EvaluateIn(TKuvoRootObject* context, std::string_view text, int32_t& code);

// The columns of a global parameter set's parameter rows (xGlobalPS); the
// table has no formula column, so the formula id stays 0.
TParameterFieldIds GlobalParameterFields();

}  // namespace kuvo::test
