#include "model/params/function_table.h"

#include <array>

#include "foundation/collation.h"

namespace kuvo {

namespace {

constexpr std::array<TFunctionTableEntry, 47> kFunctionTable = {{
    {kFnFQConvert, "f_q_convert", 0, 100},
    {kFnFQConvert, "f_g_umrech", 0, 100},
    {kFnVfSeparation, "vf_separation", 1, 100},
    {kFnIf, "if", 3, 3},
    {kFnIf, "wenn", 3, 3},
    {kFnSin, "sin", 1, 1},
    {kFnCos, "cos", 1, 1},
    {kFnTan, "tan", 1, 1},
    {kFnSinh, "sinh", 1, 1},
    {kFnCosh, "cosh", 1, 1},
    {kFnTanh, "tanh", 1, 1},
    {kFnCotan, "cotan", 1, 1},
    {kFnArcSin, "arcsin", 1, 1},
    {kFnArcCos, "arccos", 1, 1},
    {kFnArcTan, "arctan", 1, 1},
    {kFnArcSinh, "arcsinh", 1, 1},
    {kFnArcCosh, "arccosh", 1, 1},
    {kFnArcTanh, "arctanh", 1, 1},
    {kFnRad, "rad", 1, 1},
    {kFnDeg, "deg", 1, 1},
    {kFnCeil, "ceil", 1, 1},
    {kFnFloor, "floor", 1, 1},
    {kFnAbs, "abs", 1, 1},
    {kFnExp, "exp", 1, 1},
    {kFnInt, "int", 1, 1},
    {kFnSqrt, "sqrt", 1, 1},
    {kFnSqr, "sqr", 1, 1},
    {kFnMax, "max", 1, 100},
    {kFnMin, "min", 1, 100},
    {kFnLn, "ln", 1, 1},
    {kFnLogN, "logn", 2, 2},
    {kFnDoubleDecliningBalance, "doubledecliningbalance", 4, 4},
    {kFnFutureValue1, "futurevalue1", 4, 4},
    {kFnFutureValue2, "futurevalue2", 4, 4},
    {kFnInterestPayment1, "interestpayment1", 5, 5},
    {kFnInterestPayment2, "interestpayment2", 5, 5},
    {kFnInterestRate1, "interestrate1", 4, 4},
    {kFnInterestRate2, "interestrate2", 4, 4},
    {kFnNumberOfPeriods1, "numberofperiods1", 4, 4},
    {kFnNumberOfPeriods2, "numberofperiods2", 4, 4},
    {kFnPayment1, "payment1", 4, 4},
    {kFnPayment2, "payment2", 4, 4},
    {kFnPeriodPayment1, "periodpayment1", 5, 5},
    {kFnPeriodPayment2, "periodpayment2", 5, 5},
    {kFnSlnDepreciation, "slndepreciation", 3, 3},
    {kFnSydDepreciation, "syddepreciation", 4, 4},
    {kFnRound, "round", 2, 2},
}};

const TFunctionTableEntry* FirstEntryOfCode(uint8_t code) {
  for (const auto& entry : kFunctionTable)
    if (entry.Code == code) return &entry;
  return nullptr;
}

}  // namespace

std::span<const TFunctionTableEntry> FunctionTable() { return kFunctionTable; }

std::string FunctionNameOfCode(uint8_t code) {
  const TFunctionTableEntry* entry = FirstEntryOfCode(code);
  return entry != nullptr ? entry->Name : "???";
}

uint8_t FunctionCodeOfName(std::string_view name) {
  for (const auto& entry : kFunctionTable)
    if (SameText(name, entry.Name)) return entry.Code;
  return kNoFunctionCode;
}

int32_t OperandCountOfCode(uint8_t code, bool maximum) {
  if (code == kOpParentheses) return 1;
  if (code <= kOpLessEqual) return 2;
  const TFunctionTableEntry* entry = FirstEntryOfCode(code);
  if (entry == nullptr) return 0;
  return maximum ? entry->MaxArgs : entry->MinArgs;
}

}  // namespace kuvo
