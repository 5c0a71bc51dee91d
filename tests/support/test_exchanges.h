// A process's exchanges as the formulas and the allocation keys read them:
// IO type, effective amount and flow of each. Header-only, so that the
// parameter layer's tests can use it without linking the flows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/params/formula_objects.h"

namespace kuvo::test {

class TTestExchanges final : public IFormulaExchangeList {
 public:
  struct TExchange {
    int32_t io_type;
    double amount;
    TKuvoObject* flow;  // nil: an exchange without flow
  };
  size_t GetExchangeCount() const override { return exchanges.size(); }
  int32_t GetExchangeIOType(size_t index) const override { return exchanges[index].io_type; }
  double GetEffectiveAmount(size_t index) override { return exchanges[index].amount; }
  TKuvoObject* GetExchangeFlow(size_t index) override { return exchanges[index].flow; }

  std::vector<TExchange> exchanges;
};

}  // namespace kuvo::test
