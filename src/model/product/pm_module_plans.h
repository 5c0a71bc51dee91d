// Building the plans of module chains: the road by which a chain of several
// links (or a lubricant resolved through its product model's mapping) becomes
// one calculated plan, and by which a single module with deviating link
// parameters becomes a shared parametrised copy.
//
// A plan is built through the plan editor's control without ever showing it:
// a TPlan control loads a new TPlan2 it owns, gets one process box per link,
// placed from the last link backwards at X = 200 x link index + 225, Y = 100,
// joined by flow-instance arrows of the flows the links carry, and hands the
// plan back with its instances, flow instances and layout (ReleasePlan). The
// box that ends the chain is fixed at the scale that delivers 1.0 of its
// output flow. The plan is then evaluated, calculated and kept among the
// temporary objects of the calculation, unless an equal kept plan exists: the
// chain then takes that one and the new plan is freed.
//
// TModuleChainPlans is what the chains reach through ModuleChainServicesSlot
// (pm_module_chain.h); RegisterModuleChainPlans installs it process-wide.
//
// Ownership: the temporary-object cache owns the plans and copies handed
// out; the chain counts its use of them (PlanUseCount). Threads: the
// calculating thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "model/product/pm_module_chain.h"

namespace kuvo {

class TFlowBase;
class TKuvoObject;
class TPlan;
class TProzessInstanz;

// The plan's name for a part's chain ("processing / transport").
inline constexpr const char* kPartChainPlanName = "processing / transport";
// Where the boxes of a chain stand.
inline constexpr int32_t kChainBoxStepX = 200;
inline constexpr int32_t kChainBoxFirstX = 225;
inline constexpr int32_t kChainBoxY = 100;

// A new box for `process` on the plan shown by `control` at (x, y). Nil
// process: `next_box` is returned unchanged. Without `next_box` the box ends
// the chain: its instance is fixed at `amount` divided by its output of
// `own_flow` (unless that is 0). With `next_box` the box feeds it through an
// arrow of `link_flow` (an arrow that already carries `link_flow` into
// `next_box` gets the new box as a further source, and the box is fixed as
// above). When `own_flow` and `link_flow` differ the instance records the
// replacement of `own_flow` by `link_flow`.
TProzessInstanz* AddChainInstance(int32_t x, int32_t y, TPlan& control, TKuvoObject* process,
                                  TProzessInstanz* next_box, TFlowBase* own_flow, TFlowBase* link_flow,
                                  double amount);

// Finding the equal kept plan: the builder remembers which kept plan it
// built for which chain text (with the plan's name, the part's site and
// nation, the mapping link and the product model's lubricant mappings). A
// chain whose text was built before takes that plan without building
// anything, as long as the plan is still kept, still has its temporary id
// and has not become a private copy; any other chain builds its own plan.
// Comparing every new plan with every kept plan of the same name would make
// building many chains for one material quadratic.
//
// Across batches: when the last chain lets go of a plan it built (detaching
// the temporary copies), the plan is shelved in the temporary-object cache
// under that text instead of being freed, unless it became a private copy
// or uses other plans (whose copies do not outlive the batch). The next
// build of a chain with the same text takes it back, provided each of its
// boxes still stands for a module that the chain, its mapping link or the
// lubricant mappings name; it is then evaluated and calculated again (the
// modules' values may have changed meanwhile), which costs a calculation
// instead of a build. A changed link (module, flow, deviating parameter
// value, name, categories) changes the text and builds anew; so does a
// module whose exchanges or parameter values changed since the plan was
// built (another flow or IO type, one more or one less exchange, another
// parameter value, another output amount of the box fixed to deliver the
// chain's flow, stored or as the box evaluates it), since the plan's
// arrows, its boxes' values and the fixed scale were made from them.
class TModuleChainPlans final : public IModuleChainServices {
 public:
  // The temporary-object cache's copy of the module with the link's values
  // (an equal kept copy is reused); nil when nothing deviates.
  TParametrizedKuvoObject* GetParametrizedCopy(TParametrizedKuvoObject* module, const TPMModuleLink& link) override;
  // Builds, calculates and keeps the chain's plan (or finds an equal kept
  // one); sets the chain's output flow. Nil without a part.
  TParametrizedKuvoObject* BuildChainPlan(TPMModuleChain& chain, TPMPart* part, const TPMMatLub* item,
                                          const TPMModuleLink* mapping_link) override;
  // Shelves a plan this builder built and nothing uses any more.
  bool TakeBackPlan(const TPMModuleChain& chain, TParametrizedKuvoObject* plan) override;

 private:
  struct TKeptPlan {
    const void* Cache = nullptr;
    TKuvoObject* Plan = nullptr;
    int32_t Id = 0;
    std::string Layout;  // what its wiring was made from (PlanLayout)
  };
  std::unordered_map<std::string, TKeptPlan> FBuilt;
  // The layout of the plan shelved under a chain text.
  std::unordered_map<std::string, std::string> FShelvedLayout;
  // The text a built plan was built for (after building chose the flows
  // the chain left open).
  std::unordered_map<const void*, std::string> FKeyOf;
};

// Installs one process-wide TModuleChainPlans unless another implementation
// is registered.
void RegisterModuleChainPlans();

}  // namespace kuvo
