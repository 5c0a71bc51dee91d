// Process cost rows: the machines (TProcMachCost) and the personnel
// (TProcPersCost) that one run of a process uses.
//
// A row names a machine or personnel flow, the time for which the process
// uses it (the cycle time), optionally a parameter that scales this time,
// and the resulting cost:
//   effective cycle time = cycle time x the parameter's value (the plain
//                          cycle time without a parameter);
//   total                = the flow's cost total (Machine or personnel cost,
//                          flow_lcc.h) x the effective cycle time.
// The cycle time is kept per unit of the parameter; SetCycleTime takes an
// effective time and divides it by the parameter's value (not by 0).
//
// Forms:
//   text line  bound parameter's name (empty without one), total
//              (CalcTotal), stored cycle time, flow id; read back as stored,
//              without recalculation, parameter and flow looked up by name
//              and id (nil when unknown; no cost object is made);
//   row        xProcMC 422-426 / xProcPC 427-431: process id, flow id, total,
//              EFFECTIVE cycle time, parameter name. Reading a row divides
//              the effective time by the parameter's value at load time, so
//              saving and reading back keep the row's own cycle time. The
//              rows are written by the process savers; the total column is
//              not read (it follows from the flow's cost).
// The JSON form and the place of the lines in the model stream belong to the
// process.
//
// Ownership: a row owns nothing. The flow belongs to the object cache, the
// parameter to the owning process's (or process instance's) parameter list;
// both must outlive the row or be re-linked. The process's row lists own the
// rows.
//
// Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/core/model_interfaces.h"

namespace kuvo {

class IDataSet;
class TCost;
class TFlowBase;
class TKuvoFileStream;
class TKuvoObject;
class TKuvoRootObject;
class TObjectParameter;

// The base of the two row kinds. The four fields (parameter, total, cycle
// time, flow) and the calculation are the same for both; the kinds differ in
// their cost object (TMachCost / TPersCost), its rate and their columns.
class TProcCostBase {
 public:
  virtual ~TProcCostBase() = default;
  TProcCostBase(const TProcCostBase&) = delete;
  TProcCostBase& operator=(const TProcCostBase&) = delete;

  // ---- Virtual operations of the base ----

  // The flow's id; -1 without flow.
  virtual int32_t GetFlowId() const;
  // Reads the current row of xProcMC / xProcPC: the flow of the flow id
  // column through SetFlow (the row stays without flow when the id names no
  // flow of the object cache), the parameter of the alias column among
  // `owner`'s parameters (cleared for an empty alias), then SetCycleTime with
  // the stored (effective) cycle time.
  virtual void ReadFromDataSet(IDataSet& row, TKuvoRootObject* owner) = 0;
  // The flow becomes what the resolver gives for its GUID (`owner` is handed
  // to the resolver); nil when that is no flow or a deleted one. Nothing
  // without a flow.
  virtual void ResolveReferences(const TReferenceResolver& resolver, IChangeTrackedObj* owner);
  virtual bool HasNoFlow() const { return FFlow == nullptr; }
  // With a flow: a required reference (its GUID, required state 2, kind flow).
  virtual void CollectRequiredReferences(TRequiredReferenceList& list) const;

  // ---- Virtual operations of both kinds ----

  virtual TFlowBase* GetFlow() const { return FFlow; }
  // Stores the flow; a flow without cost object gets an empty one of the
  // row's kind and updates its conversion into the cost quantity; then the
  // total follows. Nil clears the flow and leaves the total.
  virtual void SetFlow(TFlowBase* flow);
  virtual TObjectParameter* GetParameter() const { return FParameter; }
  // Stores the parameter (nil allowed); nothing is recalculated.
  virtual void SetParameter(TObjectParameter* parameter) { FParameter = parameter; }
  // A new row of the same kind, filled by Assign (this, owner). The caller
  // owns it.
  virtual std::unique_ptr<TProcCostBase> Clone(TKuvoRootObject* owner) const = 0;
  // Nothing when `other` is this row. Otherwise flow, total and cycle time
  // are copied; the parameter: without owner the other row's parameter
  // itself; when the other row has a parameter and the owner is a
  // parametrised object or a process instance, the owner's parameter of the
  // same name (nil when it has none); otherwise this row's parameter stays.
  virtual void Assign(const TProcCostBase& other, TKuvoRootObject* owner);

  // ---- Values ----

  double GetTotal() const { return FTotal; }
  // The stored cycle time, per unit of the parameter.
  double GetCycleTime() const { return FCycleTime; }
  // Cycle time x the parameter's value; the cycle time without a parameter.
  double GetEffectiveCycleTime() const;
  // `value` is an effective cycle time: stored divided by the parameter's
  // value when a parameter with a value other than 0 is bound, else as
  // given. Then, when the flow has a cost object, total = its total x the
  // effective cycle time; otherwise the total stays.
  void SetCycleTime(double value);
  // total = the flow cost's total x the effective cycle time, 0 without flow
  // or cost object; stored and answered.
  double CalcTotal();
  // The kind's rate of the flow's cost (machine rate, direct personnel
  // cost); 0 without flow or without a cost object of the row's kind.
  virtual double GetRate() const = 0;
  // Sets the kind's rate on the flow's cost object; the total follows.
  // Nothing without flow or without a cost object of the row's kind.
  virtual void SetRate(double value) = 0;
  // The cost kind code of the row's cost objects (flow_lcc.h).
  virtual int32_t GetCostKind() const = 0;

  // ---- Text line (see the top of the file) ----

  void WriteToText(TKuvoFileStream& stream);
  std::string ToTextLine();
  // `owner`: the owning process (or instance) whose parameters are looked up.
  void ReadFromText(std::string_view line, TKuvoRootObject* owner);

 protected:
  TProcCostBase() = default;

  // The flow's cost object; nil without flow or cost.
  TCost* FlowCost() const;
  // Shared by the kinds' ReadFromDataSet.
  void ReadRow(IDataSet& row, TKuvoRootObject* owner, int32_t flow_field, int32_t alias_field, int32_t cycle_field);

  TObjectParameter* FParameter = nullptr;
  double FTotal = 0;
  double FCycleTime = 0;
  TFlowBase* FFlow = nullptr;
};

// A machine row: the flow is a machine flow; its cost is a TMachCost.
class TProcMachCost final : public TProcCostBase {
 public:
  TProcMachCost() = default;

  // Creates a row and lets it read the current row of xProcMC.
  static std::unique_ptr<TProcMachCost> CreateFromDataSet(IDataSet& row, TKuvoRootObject* owner);

  void ReadFromDataSet(IDataSet& row, TKuvoRootObject* owner) override;
  std::unique_ptr<TProcCostBase> Clone(TKuvoRootObject* owner) const override;
  // The machine rate ("machRate") of the flow's machine cost.
  double GetRate() const override;
  // SetMachRate on the flow's machine cost.
  void SetRate(double value) override;
  int32_t GetCostKind() const override;
};

// A personnel row: the flow is a personnel flow; its cost is a TPersCost.
class TProcPersCost final : public TProcCostBase {
 public:
  TProcPersCost() = default;

  // Creates a row and lets it read the current row of xProcPC.
  static std::unique_ptr<TProcPersCost> CreateFromDataSet(IDataSet& row, TKuvoRootObject* owner);

  void ReadFromDataSet(IDataSet& row, TKuvoRootObject* owner) override;
  std::unique_ptr<TProcCostBase> Clone(TKuvoRootObject* owner) const override;
  // The direct personnel cost ("directPersCost") of the flow's personnel cost.
  double GetRate() const override;
  // SetDirectPersCost on the flow's personnel cost.
  void SetRate(double value) override;
  int32_t GetCostKind() const override;
};

}  // namespace kuvo
