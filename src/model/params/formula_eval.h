// Evaluation of formula token trees (TKuvoToken::Evaluate, EvaluateFor and
// ScaledInputTotal are defined in formula_eval.cpp) and the reporting of
// evaluation errors.
//
// All values are 64-bit floats. Arithmetic runs with floating-point traps
// masked: overflow gives an infinity and invalid operations NaN; only the
// checks named below set errors. Rounding to integers is half-to-even.
// Evaluation never raises for problems inside a formula:
// - a division by exactly 0 (also in EvaluateFor), a forbidden power
//   (a < 0 with -1 < b < 1, or a = 0 with b < 0), and any exception while a
//   complex token computes (financial argument errors, errors raised by flow
//   conversions, the object cache or parameter code) set FormulaErrorCode to
//   2; that token's value is 0 (or what it had computed before), and the
//   rest of the tree is evaluated as usual;
// - an undefined variable is no error: it evaluates to 0.
// A formula that is a single variable has no complex token above it: an
// exception from the parameter code then reaches the caller.
//
// Callers set FormulaErrorCode to 0, push the context object, evaluate, pop
// and read the code (ReportFormulaError shows it).
//
// Comparisons, "-" and "if" use CompareValues (relative tolerance 1e-9): "-"
// gives exactly 0 for operands equal within it, so 0.1+0.2-0.3 is 0.
#pragma once

#include <string>

namespace kuvo {

// The warning on division by zero, a program setting that is on by default;
// the engine switches it off before it loads a model. Process-wide: set it
// before formulas are evaluated on other threads.
bool WarnOnDivByZero();
void SetWarnOnDivByZero(bool on);

// Shows the calling thread's FormulaErrorCode as a warning through the user
// messages: for 2, and only while WarnOnDivByZero is on, "Error: Division by
// zero."; for 1, 3, 4 and 5 "Error in mathematical function!"; each followed
// by "\r\n" + object text + ": " + parameter name + " = " + formula text.
// Nothing for 0.
void ReportFormulaError(const std::string& object_text, const std::string& parameter_name,
                        const std::string& formula_text);

// x rounded to the nearest integer, halves to the even neighbour (2.5 -> 2,
// 3.5 -> 4, -2.5 -> -2). Raises Exception "Invalid floating point operation"
// for NaN and infinities.
double RoundHalfToEven(double x);

}  // namespace kuvo
