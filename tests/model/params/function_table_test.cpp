// The function table: names, codes and argument counts, and the lookups.
#include "model/params/function_table.h"

#include <gtest/gtest.h>

#include <set>

namespace kuvo {
namespace function_table_test {
namespace {

TEST(FunctionTableTest, EntriesAndCodes) {
  const auto table = FunctionTable();
  ASSERT_EQ(table.size(), 47u);
  std::set<int> codes;
  for (const auto& entry : table) {
    codes.insert(entry.Code);
    EXPECT_LE(entry.MinArgs, entry.MaxArgs) << entry.Name;
  }
  // Every code from 14 to 58 has a name.
  EXPECT_EQ(codes.size(), 45u);
  EXPECT_EQ(*codes.begin(), 14);
  EXPECT_EQ(*codes.rbegin(), 58);
  EXPECT_EQ(StoredLetterOfCode(kOpAdd), '@');
  EXPECT_EQ(StoredLetterOfCode(kFnFQConvert), 'N');
  EXPECT_EQ(StoredLetterOfCode(kFnVfSeparation), 'z');
}

TEST(FunctionTableTest, NamesOfCodes) {
  EXPECT_EQ(FunctionNameOfCode(kFnFQConvert), "f_q_convert");  // the first of two names
  EXPECT_EQ(FunctionNameOfCode(kFnIf), "if");
  EXPECT_EQ(FunctionNameOfCode(kFnRound), "round");
  EXPECT_EQ(FunctionNameOfCode(kFnVfSeparation), "vf_separation");
  EXPECT_EQ(FunctionNameOfCode(kOpAdd), "???");
  EXPECT_EQ(FunctionNameOfCode(59), "???");
}

TEST(FunctionTableTest, CodesOfNamesIgnoreCase) {
  struct Case {
    const char* name;
    int code;
  };
  const Case cases[] = {
      {"sin", kFnSin},          {"SIN", kFnSin},       {"Wenn", kFnIf},          {"if", kFnIf},
      {"F_G_UMRECH", kFnFQConvert}, {"logn", kFnLogN}, {"DoubleDecliningBalance", kFnDoubleDecliningBalance},
      {"log", kNoFunctionCode}, {"", kNoFunctionCode}, {"sin ", kNoFunctionCode}, {"and", kNoFunctionCode},
  };
  for (const auto& c : cases) EXPECT_EQ(FunctionCodeOfName(c.name), c.code) << c.name;
}

TEST(FunctionTableTest, OperandCounts) {
  struct Case {
    uint8_t code;
    int minimum;
    int maximum;
  };
  const Case cases[] = {
      {kOpAdd, 2, 2},          {kOpPower, 2, 2},     {kOpParentheses, 1, 1}, {kOpAnd, 2, 2},
      {kOpLessEqual, 2, 2},    {kFnFQConvert, 0, 100}, {kFnIf, 3, 3},        {kFnSin, 1, 1},
      {kFnMax, 1, 100},        {kFnLogN, 2, 2},      {kFnInterestPayment1, 5, 5}, {kFnSlnDepreciation, 3, 3},
      {kFnRound, 2, 2},        {kFnVfSeparation, 1, 100}, {59, 0, 0},       {200, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OperandCountOfCode(c.code, false), c.minimum) << int(c.code);
    EXPECT_EQ(OperandCountOfCode(c.code, true), c.maximum) << int(c.code);
  }
}

}  // namespace
}  // namespace function_table_test
}  // namespace kuvo
