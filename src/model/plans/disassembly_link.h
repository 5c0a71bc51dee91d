// The link between the end-of-life plan of a product and the product
// model's part tree, as the plans see it.
//
// A product model (which lives above the plans) answers through
// IDisassemblyModel and its parts through IDisassemblyPart. A process
// instance of an end-of-life plan can be linked to one part
// (TBasicProcessInstance::LinkPart); a linked placeholder takes its
// exchanges from the part (its flow, the part's amounts, the connection
// costs of its steps, the flows of the parts it releases), and the plan's
// end-of-life walk hands every linked instance its first disassembly step
// and passes parts on along the flow instances that leave it.
//
// TDisassemblingAssistant exists only while a product model brings its
// disassembly up to date; it is then the process-wide current assistant
// (TCurrentAssistantScope sets it and resets it to nil on every path,
// exceptions included). Instances do nothing disassembly-related without
// it.
//
// Pointers: parts and models are borrowed. A part that goes away calls
// ForgetDisassemblyPart, which unlinks every instance still linked to it.
// Threads: the thread that calculates, one walk at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kuvo {

class IDataObject;
class TBasicProcessInstance;
class TFlowBase;
class TKuvoObject;
class TPlan2;
class TUnit;
class IDisassemblyModel;

// The built-in flow in which disassembly costs enter a balance (object
// kind 400000), found by this GUID in the object cache; none: no cost input.
inline constexpr const char* kDisassemblyCostFlowGuid = "{8CDE61DE-FF15-47A7-9EB2-3103CA1D8A47}";
TFlowBase* GetDisassemblyCostFlow();

class IDisassemblyPart {
 public:
  // The flow the part stands for; nil when it has none.
  virtual TFlowBase* GetPartFlow() const = 0;
  virtual IDisassemblyModel* GetDisassemblyModel() const = 0;
  // The whole product's amount of `target` in the part at disassembly step
  // `step` (the part counts even when that step has removed it); a flow is
  // measured in its reference quantity. A unit mismatch gives 0 and sets
  // `mismatch`.
  virtual double GetPartAmount(int32_t step, IDataObject* target, bool& mismatch) = 0;
  // The step at which the part leaves the product (0 none).
  virtual int32_t GetPartDisassemblyIndex() = 0;
  // Gives the sub-parts released by steps up to `counter` their index
  // (forced from this part).
  virtual void AssignAllDisassemblyIndexes(int32_t limit, int32_t& counter) = 0;

 protected:
  virtual ~IDisassemblyPart() = default;
};

class IDisassemblyModel {
 public:
  virtual bool IsDisassemblyCurrent() const = 0;
  virtual void UpdateDisassembly() = 0;
  virtual IDisassemblyPart* GetDisassemblyRootPart() const = 0;
  virtual int32_t GetLastDisassemblyStep() const = 0;
  // Numbers the selected groups (`groups`: one name a line) from the part
  // on from `start`; the last number given, -1 when none.
  virtual int32_t NumberDisassemblyFrom(IDisassemblyPart* part, const std::string& groups, int32_t start) = 0;
  // Gives the parts of the flow released in [step, last] their index;
  // `last` grows when parts take new indexes.
  virtual void AssignReleaseSteps(TFlowBase* flow, int32_t step, int32_t& last) = 0;
  // Parts of this very flow whose index lies in [from, to], in tree order;
  // the disassembly root for the product flow.
  virtual std::vector<IDisassemblyPart*> FindDisassemblyPartsByFlow(TFlowBase* flow, int32_t from, int32_t to) = 0;
  // The flows of the parts whose index lies in [from, to], each once.
  virtual std::vector<TFlowBase*> GetFlowsInIndexRange(int32_t from, int32_t to) = 0;
  // The connection costs of steps [from, to].
  virtual double GetDisassemblyCosts(int32_t from, int32_t to) = 0;

 protected:
  virtual ~IDisassemblyModel() = default;
};

// Accompanies one update of a product model's disassembly: which plans
// hold an end-of-life placeholder (themselves or through sub-plans), and
// which instances the current walk has handled.
class TDisassemblingAssistant {
 public:
  // Scans `plan` and its sub-plans (each plan once; a plan met again while
  // its own scan is under way counts as holding none).
  explicit TDisassemblingAssistant(const TPlan2* plan);
  TDisassemblingAssistant(const TDisassemblingAssistant&) = delete;
  TDisassemblingAssistant& operator=(const TDisassemblingAssistant&) = delete;

  bool ContainsEndOfLife(const TKuvoObject* plan) const;
  void MarkHandled(const TBasicProcessInstance* instance) { FHandled.push_back(instance); }
  bool IsHandled(const TBasicProcessInstance* instance) const;
  // How many plans a scan looked into (each one once).
  int32_t GetScannedPlanCount() const {
    return static_cast<int32_t>(FWithEndOfLife.size() + FWithoutEndOfLife.size());
  }

 private:
  bool Scan(const TPlan2* plan);

  // Plan ids.
  std::vector<int32_t> FWithEndOfLife;
  std::vector<int32_t> FWithoutEndOfLife;
  std::vector<const TBasicProcessInstance*> FHandled;
};

// Nil outside an update of a product model's disassembly.
TDisassemblingAssistant* CurrentDisassemblingAssistant();

// Makes `assistant` the current one for its lifetime; the previous one (nil
// outside an update) comes back on every path.
class TCurrentAssistantScope {
 public:
  explicit TCurrentAssistantScope(TDisassemblingAssistant* assistant);
  ~TCurrentAssistantScope();
  TCurrentAssistantScope(const TCurrentAssistantScope&) = delete;
  TCurrentAssistantScope& operator=(const TCurrentAssistantScope&) = delete;

 private:
  TDisassemblingAssistant* FPrevious;
};

// The plan's main product placeholder (its first instance of end-of-life
// type 1) is linked to `part`; every other instance loses its link.
void LinkProductModel(TPlan2& plan, IDisassemblyPart* part);
// The plan's end-of-life walk from `step`: the main product placeholder
// takes the step, or, without one, every sub-plan instance and every
// instance over a process of dynamic-flow type 4 or 5; then the plan
// evaluates its parameters and solves itself, and the instances whose
// variable flows depend on the parts (over no process, or a process of
// dynamic-flow type 4 or 5) bring their flow specifications up to date.
void RunEndOfLifeWalk(TPlan2& plan, int32_t step);
// The highest disassembly index of the plan: its main product
// placeholder's stored one and every instance's (linked placeholders and
// sub-plan instances computed when still 0, so that sub-plans that
// disassemble further count); 0 none.
int32_t GetMaxDisassemblyLevel(const TPlan2& plan);
// The part the plan's main product placeholder stands for; nil without one.
IDisassemblyPart* GetProductModelPart(const TPlan2& plan);
// The main product placeholder's stored disassembly index (not computed);
// -1 without a main placeholder.
int32_t GetDisassemblyIndex(const TPlan2& plan);
// Every instance linked to the part loses its link (the part goes away).
void ForgetDisassemblyPart(const IDisassemblyPart* part);
// The instance goes away: it leaves the list of linked instances.
void ForgetLinkedInstance(const TBasicProcessInstance* instance);

}  // namespace kuvo
