// The operator codes of formula tokens and the table of built-in functions.
//
// Codes 0 to 13 are operators, 14 to 58 built-in functions. The codes are
// stored (the stored form writes a code as the character 64 + code), so they
// are never renumbered. Function names are matched without regard to case;
// two names may share one code (the German "wenn" and "f_g_umrech").
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kuvo {

// ---- Operator codes ----
constexpr uint8_t kOpAdd = 0;            // a+b
constexpr uint8_t kOpSubtract = 1;       // a-b
constexpr uint8_t kOpMultiply = 2;       // a*b
constexpr uint8_t kOpDivide = 3;         // a/b
constexpr uint8_t kOpPower = 4;          // a^b
constexpr uint8_t kOpParentheses = 5;    // (a)
constexpr uint8_t kOpAnd = 6;            // a and b
constexpr uint8_t kOpOr = 7;             // a or b
constexpr uint8_t kOpGreater = 8;        // a>b
constexpr uint8_t kOpLess = 9;           // a<b
constexpr uint8_t kOpEqual = 10;         // a=b
constexpr uint8_t kOpNotEqual = 11;      // a<>b
constexpr uint8_t kOpGreaterEqual = 12;  // a>=b
constexpr uint8_t kOpLessEqual = 13;     // a<=b

// ---- Function codes ----
constexpr uint8_t kFnFQConvert = 14;
constexpr uint8_t kFnIf = 15;
constexpr uint8_t kFnSin = 16;
constexpr uint8_t kFnCos = 17;
constexpr uint8_t kFnTan = 18;
constexpr uint8_t kFnSinh = 19;
constexpr uint8_t kFnCosh = 20;
constexpr uint8_t kFnTanh = 21;
constexpr uint8_t kFnCotan = 22;
constexpr uint8_t kFnArcSin = 23;
constexpr uint8_t kFnArcCos = 24;
constexpr uint8_t kFnArcTan = 25;
constexpr uint8_t kFnArcSinh = 26;
constexpr uint8_t kFnArcCosh = 27;
constexpr uint8_t kFnArcTanh = 28;
constexpr uint8_t kFnRad = 29;
constexpr uint8_t kFnDeg = 30;
constexpr uint8_t kFnCeil = 31;
constexpr uint8_t kFnFloor = 32;
constexpr uint8_t kFnAbs = 33;
constexpr uint8_t kFnExp = 34;
constexpr uint8_t kFnInt = 35;
constexpr uint8_t kFnSqrt = 36;
constexpr uint8_t kFnSqr = 37;
constexpr uint8_t kFnMax = 38;
constexpr uint8_t kFnMin = 39;
constexpr uint8_t kFnLn = 40;
constexpr uint8_t kFnLogN = 41;
constexpr uint8_t kFnDoubleDecliningBalance = 42;
constexpr uint8_t kFnFutureValue1 = 43;
constexpr uint8_t kFnFutureValue2 = 44;
constexpr uint8_t kFnInterestPayment1 = 45;
constexpr uint8_t kFnInterestPayment2 = 46;
constexpr uint8_t kFnInterestRate1 = 47;
constexpr uint8_t kFnInterestRate2 = 48;
constexpr uint8_t kFnNumberOfPeriods1 = 49;
constexpr uint8_t kFnNumberOfPeriods2 = 50;
constexpr uint8_t kFnPayment1 = 51;
constexpr uint8_t kFnPayment2 = 52;
constexpr uint8_t kFnPeriodPayment1 = 53;
constexpr uint8_t kFnPeriodPayment2 = 54;
constexpr uint8_t kFnSlnDepreciation = 55;
constexpr uint8_t kFnSydDepreciation = 56;
constexpr uint8_t kFnRound = 57;
constexpr uint8_t kFnVfSeparation = 58;

constexpr uint8_t kFirstFunctionCode = kFnFQConvert;
constexpr uint8_t kLastFunctionCode = kFnVfSeparation;
// What FunctionCodeOfName answers for a name that is no function.
constexpr uint8_t kNoFunctionCode = 59;

// The code's character in the stored form: 64 + code ("@" for +, "N" for
// f_q_convert ... "z" for vf_separation).
constexpr char StoredLetterOfCode(uint8_t code) { return static_cast<char>(64 + code); }

// One entry of the function table.
struct TFunctionTableEntry {
  uint8_t Code;
  const char* Name;  // lower case
  int32_t MinArgs;
  int32_t MaxArgs;
};

// The 47 entries in their fixed order.
std::span<const TFunctionTableEntry> FunctionTable();

// The name of the first entry with the code; "???" when none.
std::string FunctionNameOfCode(uint8_t code);
// The code of the entry with that name, compared without regard to case;
// kNoFunctionCode (59) when none.
uint8_t FunctionCodeOfName(std::string_view name);
// 2 for the binary operators (codes 0 to 4 and 6 to 13), 1 for code 5;
// for a function the minimum (or, with `maximum`, the maximum) argument count
// of its first table entry; 0 for a code that is nowhere.
int32_t OperandCountOfCode(uint8_t code, bool maximum = false);

}  // namespace kuvo
