// A fixture base for the plan tests: a real object cache registered as the
// process-wide one, with the folders of flows, quantities, unit groups,
// processes and plans, the mass unit group and quantity, and builders for
// flows, processes with exchanges and parameters, and plans. What the
// builders add belongs to the cache.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/plans/plan.h"
#include "model/plans/process_instance.h"
#include "model/processes/process.h"
#include "support/flow_cache_fixture.h"

namespace kuvo {
class TSqLiteDatabaseInfo;
}

namespace kuvo::test {

// The stream lines an instance writes (after the stream's header).
std::vector<std::string> InstanceStreamLines(const TInstanceObject& instance);
// Reads the instance from `lines` as its plan does: the first line, then the rest.
void ReadInstance(TInstanceObject& instance, const std::vector<std::string>& lines);

// The plan with that id as the store holds it, read into a new plan with
// its details.
std::unique_ptr<TPlan2> ReadPlanFromStore(TSqLiteDatabaseInfo& store, int32_t id);

// Registers the model classes of every layer up to the plans.
void RegisterPlanModelClasses();

class PlanCacheTest : public FlowCacheTest {
 protected:
  PlanCacheTest();

  TProcess* AddProcess(int32_t id, const std::string& name);
  // IO type 1 (valuable) unless given; bound to the owner's parameter of
  // that name when one is given.
  TInOutput* AddExchange(TProcess& process, bool input, TFlowBase& flow, double amount, int32_t io_type = 1,
                         const std::string& parameter = {});
  TObjectParameter& AddParameter(TParametrizedKuvoObject& owner, const std::string& name, double value);
  TPlan2* AddPlan(int32_t id, const std::string& name);
  // A fixed or free instance of the object at the given scale.
  TBasicProcessInstance* AddInstance(TPlan2& plan, TKuvoObject* object, double scale = 1.0, bool fixed = false);

  TUnit* kg_ = nullptr;
  TQuantity* mass_ = nullptr;
};

}  // namespace kuvo::test
