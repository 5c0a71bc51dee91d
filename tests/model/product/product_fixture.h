// The product-model tests' fixture: a real object cache registered as the
// process-wide one (FlowCacheTest) with the model classes registered, plans
// of the plan base class under kind 2, and builders for processes with
// exchanges and parameters, plans and product models.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/kuvo_file_stream.h"
#include "model/plans/plan_base.h"
#include "model/processes/process.h"
#include "model/product/product_model.h"
#include "support/flow_cache_fixture.h"
#include "support/model_stream.h"

namespace kuvo::test {

class ProductCacheTest : public FlowCacheTest {
 protected:
  void SetUp() override;

  struct TExchangeSpec {
    TFlow* flow;
    double amount;
    int32_t io_type = 1;
  };
  // A process in folder 300000 with outputs and inputs.
  TProcess* AddProcess(int32_t id, const std::string& name, const std::vector<TExchangeSpec>& outputs,
                       const std::vector<TExchangeSpec>& inputs = {});
  // A free parameter of the process.
  TObjectParameter& AddParameter(TParametrizedKuvoObject& owner, const std::string& name, double value);
  TBasicPlan* AddPlan(int32_t id, const std::string& name);
  // A new product model (not in the cache); id and name set.
  std::unique_ptr<TProductModel> NewModel(int32_t id = 1, const std::string& name = "Bike");

  // Bike (root, nation "DE") with Frame (steel 2.5 made by "Steel making"
  // and transported), Gears (an alternative group of "A1: Chain gear" and
  // "A2: Hub gear", oil 0.1 as lubricant); a connection "Screws" of Frame
  // and Gears (30 minutes, two comment lines), a precedence Gears before
  // Frame; oil mapped to the refinery in "DE"; both plans (when asked);
  // an ISO text.
  // Part ids: Bike 1, Frame 2, Gears 3, Chain gear 4, Hub gear 5;
  // relations 6 and 7.
  std::unique_ptr<TProductModel> BuildBike(int32_t id = 5, bool with_plans = true);

  // Mass (unit kg), flows Steel (1), Oil (2), Aluminium (3) counted in it;
  // processes 10 "Steel making" (parameter yield 0.9), 11 "Transport", 12
  // "Refinery"; plans 20 "Riding", 21 "Dismantling".
  TUnit* kg_ = nullptr;
  TQuantity* mass_ = nullptr;
  TFlow* steel_ = nullptr;
  TFlow* oil_ = nullptr;
  TFlow* aluminium_ = nullptr;
  TProcess* smelter_ = nullptr;
  TProcess* transport_ = nullptr;
  TProcess* refinery_ = nullptr;
  TBasicPlan* use_phase_ = nullptr;
  TBasicPlan* disassembly_ = nullptr;
};

// The lines an object writes into a stream (without the stream header).
std::vector<std::string> WrittenLines(TStreamKuvoObject& object, int32_t version = -1);
// The bytes of a stream (at `version`, -1 the current one) into which
// `write` wrote.
std::string WriteWith(const std::function<void(TKuvoFileStream&)>& write, int32_t version = -1);
// Hands a reading stream over `bytes` to `read`.
void ReadWith(const std::string& bytes, const std::function<void(TKuvoFileStream&)>& read);

}  // namespace kuvo::test
