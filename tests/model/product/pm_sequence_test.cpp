// The product model's id sequence: its start, its steps and its refusal at
// the largest 32-bit value.
#include "model/product/pm_sequence.h"

#include <gtest/gtest.h>

#include <limits>

namespace kuvo {
namespace pm_sequence_test {
namespace {

TEST(PMSequenceTest, StartsBelowItsFirstIdAndStepsByOne) {
  TPMSequence sequence(1);
  EXPECT_EQ(sequence.Current(), 0);
  EXPECT_EQ(sequence.Next(), 1);
  EXPECT_EQ(sequence.Next(), 2);
  TPMSequence from_row(57);
  EXPECT_EQ(from_row.Next(), 57);
  EXPECT_EQ(from_row.Current() + 1, 58);
}

TEST(PMSequenceTest, RefusesToGoPastTheLargest32BitValue) {
  TPMSequence sequence(std::numeric_limits<int32_t>::max());
  EXPECT_EQ(sequence.Next(), std::numeric_limits<int32_t>::max());
  EXPECT_THROW(sequence.Next(), EPMSequenceExhausted);
  EXPECT_EQ(sequence.Current(), std::numeric_limits<int32_t>::max());
}

}  // namespace
}  // namespace pm_sequence_test
}  // namespace kuvo
