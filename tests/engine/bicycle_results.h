// The bicycle fixtures' plan results, which the product-model session tests
// check with what each model's end of life adds.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/client/type_library.h"
#include "engine/engine_fixture.h"

namespace kuvo::test {

// The bicycle's plans give 17.494 (8.9232 Manufacturing, 0.8008 Transport,
// 7.77 Use); `end_of_life` is what the model's end of life adds. The disposal
// phase comes from material groups, which these models have none of: the end
// of life shows in the total only.
inline void ExpectTheBicyclesGlobalWarming(IKuvoSFCalculation2017& calc, double end_of_life = 0.0) {
  std::string text;
  ASSERT_EQ(calc.getResults("Climate", "Global warming", KuvoSFPhaseAll, 0, text), 0) << text;
  const auto values = ResultValues(text);
  ASSERT_EQ(values.count("|Global warming"), 1u) << text;
  EXPECT_NEAR(values.at("|Global warming"), 17.494 + end_of_life, 1e-9) << text;
  EXPECT_NEAR(values.at("Manufacturing|Global warming"), 8.9232, 1e-9);
  EXPECT_NEAR(values.at("Transport|Global warming"), 0.8008, 1e-9);
  EXPECT_NEAR(values.at("Use|Global warming"), 7.77, 1e-9);
}

}  // namespace kuvo::test
