// What the formula language needs of the objects a formula names or is read
// in: parametrised objects (plans, processes, global parameter sets) and their
// parameters, plans with their process and flow instances, processes, and
// flows with their conversions into quantities.
//
// The classes behind these live in higher layers (the parameter classes, the
// flows, processes and plans); each implements the interface here, and the
// formula code reaches it by dynamic_cast from the model object or instance
// object it holds. An object that implements none of them is simply not
// asked: a variable in its context evaluates to 0, a flow function to 0.
//
// Ownership: none of these interfaces owns anything; every object and
// parameter returned stays owned by its model object, valid while that object
// lives and its parameter list is not changed.
//
// Quantities are handed over as IDataObject*: a quantity (a model object) or
// a quantity folder (IFolder), as formulas may name either.
//
// Threads: the caller's, like all formula work (evaluation_context.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kuvo {

class IDataObject;
class TKuvoObject;
class TKuvoRootObject;
class TKuvoToken;

// A count that moves on whenever any parameter is freed or renamed, or any
// parameter list gains, loses or reorders parameters. A variable remembers
// the parameter it found by name together with this count and searches
// again once it moved; structure rarely changes while values are
// recalculated, so a recalculation finds each parameter by name once.
namespace parameter_layout {
inline std::atomic<uint64_t> stamp{1};
}
inline uint64_t ParameterLayoutStamp() { return parameter_layout::stamp.load(std::memory_order_relaxed); }
inline void NoteParameterLayoutChange() { parameter_layout::stamp.fetch_add(1, std::memory_order_relaxed); }

// A named parameter as formulas see it.
class IFormulaParameter {
 public:
  // The parameter's formula; nil for a free parameter. Owned by the parameter.
  virtual TKuvoToken* GetFormula() const = 0;
  // The value as it stands (the result of the last evaluation for a formula
  // parameter); does not evaluate.
  virtual double GetValue() const = 0;
  virtual const std::string& GetName() const = 0;
  // The evaluation state: 0 to evaluate, 1 changed, 2 up to date, 3 under
  // evaluation; the tree walks use 4 as "being checked" (a cycle mark).
  virtual uint8_t GetEvaluationState() const = 0;
  virtual void SetEvaluationState(uint8_t state) = 0;

 protected:
  // A remembered pointer to this parameter must not outlive it.
  virtual ~IFormulaParameter() { NoteParameterLayoutChange(); }
};

// A parametrised object: a plan, a process or a global parameter set.
class IFormulaParameterOwner {
 public:
  // The value of the parameter with that name (without regard to case),
  // evaluating its formula when it is not up to date; 0 when there is none.
  virtual double GetParameterValue(std::string_view name) = 0;
  // The parameter with that name; nil when none.
  virtual IFormulaParameter* FindParameter(std::string_view name) = 0;
  // The value of `parameter`, which FindParameter of this owner answered, by
  // the rules of GetParameterValue without the search by name.
  virtual double GetParameterValueOf(IFormulaParameter* parameter) { return GetParameterValue(parameter->GetName()); }
  // The parameters in list order; GetParameter is nil outside 0..count-1.
  virtual size_t GetParameterCount() const = 0;
  virtual IFormulaParameter* GetParameter(size_t index) = 0;

 protected:
  virtual ~IFormulaParameterOwner() = default;
};

// A plan as formulas see it.
class IFormulaPlan {
 public:
  // For the short type ids 2 and 3 the process instance with that instance
  // id, for 4 the flow instance with that id; nil for other types and when
  // none matches. Owned by the plan.
  virtual TKuvoRootObject* FindInstance(int32_t instance_id, int32_t stype) = 0;

 protected:
  virtual ~IFormulaPlan() = default;
};

// An instance object of a plan (a process instance or a flow instance).
class IFormulaInstance {
 public:
  // The plan that owns the instance.
  virtual TKuvoObject* GetPlan() const = 0;
  virtual int32_t GetInstanceId() const = 0;
  // The object as this instance uses it (a process instance substitutes its
  // flow replacements); the object itself when nothing replaces it.
  virtual TKuvoObject* MapObject(TKuvoObject* object) = 0;

 protected:
  virtual ~IFormulaInstance() = default;
};

class IFormulaProcessInstance : public virtual IFormulaInstance {
 public:
  // The process or sub-plan the instance refers to; nil for an end-of-life
  // placeholder.
  virtual TKuvoObject* GetReferencedObject() const = 0;
  // The end-of-life placeholder kind (0 when the instance refers to an object).
  virtual uint8_t GetEndOfLifeKind() const = 0;
  // The display name, in single quotes when it is not one dotted identifier,
  // followed by "." and the 1-based position in the plan when the name is
  // ambiguous there.
  virtual std::string GetReferenceName() const = 0;
  // The kind caption shown in problem lines ("Process instance" ...).
  virtual std::string GetKindCaption() const = 0;
  // The value of the instance parameter of that name (evaluated in the
  // instance's context when not up to date); without one, the referenced
  // object's parameter value; 0 when the instance refers to nothing.
  virtual double EvaluateParameter(std::string_view name) = 0;
  // The instance parameter with that name; nil when none.
  virtual IFormulaParameter* FindInstanceParameter(std::string_view name) = 0;
  // The instance parameters in list order; nil outside 0..count-1.
  virtual size_t GetInstanceParameterCount() const = 0;
  virtual IFormulaParameter* GetInstanceParameter(size_t index) = 0;
  // Brings the evaluation states of the instance parameters in line with the
  // parameters of the referenced object (called before a formula walk reads
  // them).
  virtual void UpdateParameterStates() = 0;
  // Whether an exchange or flow entry of the instance carries the flow.
  virtual bool HasFlow(const TKuvoObject* flow) = 0;
  virtual double GetScale() const = 0;
  // The sum, over the inputs of IO type 1, of amount times the flow's
  // conversion factor into the quantity, computed with scale 1 when the
  // instance's scale is 0.
  virtual double GetTrackedOutputTotal(IDataObject* quantity) = 0;
  // An input of IO type 1 has a flow whose conversion into the quantity is
  // dynamic.
  virtual bool HasDynamicInputConversion(IDataObject* quantity) = 0;
};

class IFormulaFlowInstance : public virtual IFormulaInstance {
 public:
  // The flow the instance carries; nil when none.
  virtual TKuvoObject* GetFlow() const = 0;
  // The text by which a flow instance without flow is shown.
  virtual std::string GetCaption() const = 0;
};

// A process as formulas see it.
class IFormulaProcess {
 public:
  // The dynamic flow type (4 and 5 allow variable flow quantities in flow
  // functions).
  virtual int32_t GetDynamicFlowType() const = 0;
  // The sum over the inputs of IO type 1 of amount times the flow's
  // conversion factor into the quantity.
  virtual double GetInputTotalInQuantity(IDataObject* quantity) = 0;
  // An input of IO type 1 has a flow whose conversion into the quantity is
  // dynamic.
  virtual bool HasDynamicInputConversion(IDataObject* quantity) = 0;
  // Whether the process has an exchange of the flow with IO type 1 or more.
  virtual bool HasExchange(const TKuvoObject* flow) = 0;

 protected:
  virtual ~IFormulaProcess() = default;
};

// A flow as formulas see it.
class IFormulaFlow {
 public:
  // The factor that converts one unit of the flow into the quantity (or
  // quantity folder), without weighting set, with the context object given,
  // mode 0; 0 when the flow has no conversion into it.
  virtual double GetConversionFactor(IDataObject* quantity, TKuvoRootObject* context) = 0;
  // Whether the conversion into the quantity is dynamic (variable flow
  // quantities).
  virtual bool IsConversionDynamic(IDataObject* quantity) = 0;

 protected:
  virtual ~IFormulaFlow() = default;
};

// The exchanges of a process or instance, for ScaledInputTotal.
class IFormulaExchangeList {
 public:
  virtual size_t GetExchangeCount() const = 0;
  virtual int32_t GetExchangeIOType(size_t index) const = 0;
  virtual double GetEffectiveAmount(size_t index) = 0;
  // The exchange's flow; nil when none.
  virtual TKuvoObject* GetExchangeFlow(size_t index) = 0;

 protected:
  virtual ~IFormulaExchangeList() = default;
};

}  // namespace kuvo
