// What the process-wide object cache and the temporary-object cache ask of
// plans, process instances, flows, quantities and product models. Those
// classes live in the libraries above the caches (flows, plans, product
// model); they implement these faces and the caches reach them by dynamic_cast, skipping
// what an object does not implement. An object that implements none of them
// is treated as "not a plan" (no use counter, no instances, nothing to
// calculate).
//
// Everything runs on the thread that calculates (the main thread of the
// engine); nothing here owns any object. Instances are handed out as
// TKuvoRootObject pointers owned by their plan.
#pragma once

#include <cstdint>

namespace kuvo {

class TKuvoObject;
class TKuvoRootObject;
class TParamList;

// A plan (TPlan2) as the caches see it.
class ICachePlan {
 public:
  // The number of process instances and module chains that use the plan;
  // the cache counts itself in while the plan stands in its plan list.
  virtual int32_t GetUseCount() const = 0;
  virtual void ChangeUseCount(int32_t delta) = 0;
  // A copy that belongs to one user only: never shared or reused.
  virtual bool IsPrivateCopy() const = 0;
  // The plan is about to be freed while the plans it uses live on: its
  // instances stop counting as their users (a freed copy of a plan lets go
  // of its sub-plans, so that copies nothing else uses can go too).
  virtual void ReleaseSubPlans() = 0;
  // The process instances in plan order (flow instances and comments are
  // not counted).
  virtual int32_t GetProcessInstanceCount() const = 0;
  virtual TKuvoRootObject* GetProcessInstance(int32_t index) const = 0;
  // Solves the plan. In calculation mode an unbalanced flow raises
  // EBrokenFlowException (temp_obj_cache.h).
  virtual void Calculate() = 0;
  // Takes the variable flow specifications the instance hands in into the
  // plan's open inputs.
  virtual void UpdateVariableFlowSpecs(TKuvoRootObject* instance) = 0;
  // The process instances that stand for `plan` refresh themselves after
  // `plan` changed its formula parameters.
  virtual void RefreshInstancesOf(const TKuvoObject* plan) = 0;

 protected:
  virtual ~ICachePlan() = default;
};

// A process instance (TProcessInstance) as the caches see it.
class ICacheProcessInstance {
 public:
  // The plan (TPlan2) the instance stands for; nil over a process.
  virtual TKuvoObject* GetReferencedPlan() const = 0;
  // The plan that holds the instance.
  virtual TKuvoObject* GetOwnerPlan() const = 0;
  // Points the instance to another plan (counting the use counters of
  // both plans).
  virtual void SwitchToPlan(TKuvoObject* plan) = 0;
  // The instance's parameter values differ from the free parameters of the
  // plan it references now.
  virtual bool HasDeviatingParameters() const = 0;
  // The variable flow specifications it hands in differ from those held by
  // the referenced plan's open inputs.
  virtual bool SubPlanFlowSpecsChanged() const = 0;
  // The instance's own parameters (values handed to the referenced object).
  virtual TParamList& GetInstanceParameters() = 0;
  virtual void EvaluateInstanceParameters() = 0;
  virtual void ClearIOCache() = 0;
  // Rebuilds the in/output cache when it has one; true when it did.
  virtual bool RefreshIOCache() = 0;
  virtual void BuildIOCache() = 0;
  // 1 = outdated.
  virtual void SetCalculationState(int32_t state) = 0;

 protected:
  virtual ~ICacheProcessInstance() = default;
};

// A flow (TFlow) as the caches see it: its reference quantity and
// conversions (which the temporary flow copies change), its elementary-flow
// kind and its exchange-use flag.
class ICacheFlowConversions {
 public:
  // Resolved on first use; nil when the flow has none.
  virtual TKuvoObject* GetReferenceQuantityObject() = 0;
  // Sets the dynamic flag of the first conversion into `quantity`; adds a
  // conversion (factor 0, dynamic) when there is none.
  virtual void MarkConversionDynamic(TKuvoObject* quantity) = 0;
  // The quantities of the conversions, in conversion order; nil for a
  // conversion without a quantity or an index out of range.
  virtual int32_t GetConversionQuantityCount() const = 0;
  virtual TKuvoObject* GetConversionQuantityObject(int32_t index) const = 0;
  // 0 neither, 1 resource, 2 emission (the stored xFTyp).
  virtual uint8_t GetElementaryFlowKindByte() const = 0;
  virtual void SetElementaryFlowKindByte(uint8_t kind) = 0;
  // Set when an exchange of IO type 1 or 2 uses the flow.
  virtual bool GetExchangeUseFlag() const = 0;
  virtual void SetExchangeUseFlag(bool used) = 0;

 protected:
  virtual ~ICacheFlowConversions() = default;
};

// A quantity (TQuantity) as the caches see it.
class ICacheQuantity {
 public:
  // 0, 1 or 2 (the stored xIOTyp); other values come only from stored data.
  virtual uint8_t GetInputOutputType() const = 0;

 protected:
  virtual ~ICacheQuantity() = default;
};

// A product model (TProductModel) as the temporary-object cache sees it.
class ICacheProductModel {
 public:
  // The structure children in order: parts, then the use-phase plan, then
  // the disassembly plan; a child is a model object, an instance or a node.
  virtual int32_t GetStructureChildCount() const = 0;
  virtual TKuvoRootObject* GetStructureChild(int32_t index) const = 0;
  virtual TKuvoObject* GetDisassemblyPlan() const = 0;
  virtual void AttachTempCopies() = 0;
  virtual void DetachTempCopies() = 0;
  virtual void UpdateDisassembly() = 0;
  // Brings the parameters of the modules below the first root part and the
  // parameter states of the use-phase and disassembly plans up to date
  // (after values were written into the model).
  virtual void RecalculateParameters() = 0;
  // Something reached every module of the model (global parameters, flow
  // conversions): the next RecalculateParameters visits every chain.
  virtual void MarkAllChainsChanged() {}
  // Frees the cached per-part data (group filter change).
  virtual void ClearPartCaches() = 0;
  // Marks the model's results outdated (with `mark_disassembly` also its
  // derived disassembly), so that the next calculation redoes them.
  virtual void InvalidateResults(bool mark_disassembly) = 0;
  // The same after a renewal whose changes all lay in the model's own parts
  // and module links (no process, plan, flow or global value): a model may
  // then outdate only what its last RecalculateParameters brought up to
  // date.
  virtual void InvalidateChangedResults(bool mark_disassembly) { InvalidateResults(mark_disassembly); }
  // Whether no plan reachable from the model is kept (each reachable plan
  // asked through `is_free`, all visited).
  virtual bool IsFreeOfPlans(bool (*is_free)(void* context, TKuvoObject* plan), void* context) = 0;
  // Whether the model answers DirectlyUsesPlan; when it does not, the
  // kept-plans check walks it through IsFreeOfPlans.
  virtual bool CanTellDirectPlans() const { return false; }
  // Whether IsFreeOfPlans asks about `plan` itself (not through a sub-plan).
  virtual bool DirectlyUsesPlan(const TKuvoObject* /*plan*/) const { return false; }

 protected:
  virtual ~ICacheProductModel() = default;
};

// A node of a product model's part tree (part, material, lubricant, module
// chain, module link): its structure children, walked by Recalculate.
class ICacheStructureNode {
 public:
  virtual int32_t GetStructureChildCount() const = 0;
  virtual TKuvoRootObject* GetStructureChild(int32_t index) const = 0;

 protected:
  virtual ~ICacheStructureNode() = default;
};

}  // namespace kuvo
