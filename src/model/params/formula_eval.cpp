// Evaluation: the meaning of every operator and function of the function
// table, variables in their contexts, flow functions, EvaluateFor and the
// financial functions.
#include "model/params/formula_eval.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "foundation/errors.h"
#include "foundation/messages.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_objects.h"
#include "model/params/formula_token.h"
#include "model/params/function_table.h"

namespace kuvo {

namespace {

std::atomic<bool> g_warn_on_div_by_zero{true};

// Parameters whose formulas are followed deeper than this (Evaluate,
// EvaluateFor) form a cycle or a chain no model needs; the walk stops with an
// error instead of exhausting the stack (about 5000 levels fit into a thread's
// stack in a sanitizer build).
constexpr int kMaxVariableNesting = 1000;

[[noreturn]] void RaiseInvalidOperation() { throw Exception("Invalid floating point operation"); }

[[noreturn]] void RaiseInvalidArgument(const char* function) {
  throw Exception(std::string("Invalid argument to ") + function);
}

// An integer argument (periods, life): the operand rounded half to even.
int64_t IntegerArgument(double x) {
  const double rounded = RoundHalfToEven(x);
  if (rounded < -9.2e18 || rounded > 9.2e18) RaiseInvalidOperation();
  return static_cast<int64_t>(rounded);
}

// base^exponent by repeated squaring; a negative exponent gives the
// reciprocal.
double IntPower(double base, int64_t exponent) {
  uint64_t e = exponent < 0 ? 0 - static_cast<uint64_t>(exponent) : static_cast<uint64_t>(exponent);
  double result = 1;
  double factor = base;
  while (e != 0) {
    if ((e & 1) != 0) result *= factor;
    factor *= factor;
    e >>= 1;
  }
  return exponent < 0 ? 1 / result : result;
}

// a^b once the forbidden cases are excluded.
double Power(double a, double b) {
  if (b == 0) return 1;
  if (a == 0 && b > 0) return 0;
  if (b == std::trunc(b) && std::fabs(b) <= 2147483647.0) return IntPower(a, static_cast<int64_t>(b));
  if (a < 0) RaiseInvalidOperation();
  return std::exp(b * std::log(a));
}

// ---- Financial functions ----

// C(r, n) = (1 + r)^n.
double Compound(double r, int64_t n) { return IntPower(1 + r, n); }

struct TAnnuity {
  double A;  // annuity factor
  double K;  // compound factor
};

TAnnuity Annuity(double r, int64_t n, bool at_start) {
  TAnnuity result{};
  const auto periods = static_cast<double>(n);
  if (r == 0) {
    result.A = periods;
    result.K = 1;
  } else if (std::fabs(r) < 6.1e-5) {
    result.K = std::exp(periods * std::log(1 + r));
    result.A = periods * ((periods - 1) * r / 2 + 1);
  } else {
    result.K = Compound(r, n);
    result.A = (result.K - 1) / r;
  }
  if (at_start) result.A *= 1 + r;
  return result;
}

double DoubleDecliningBalance(double cost, double salvage, int64_t life, int64_t period) {
  if (period <= 0 || life < period || life <= 0 || cost <= salvage) return 0;
  if (life <= 2) return period == 1 ? cost - salvage : 0;
  const double rest = Compound(-2.0 / static_cast<double>(life), period - 1);
  double depreciation = 2.0 / static_cast<double>(life) * cost * rest;
  const double limit = cost * rest - salvage;
  if (depreciation > limit) depreciation = limit;
  return depreciation < 0 ? 0 : depreciation;
}

double FutureValue(double r, int64_t n, double p, double pv, bool at_start) {
  if (r <= -1) RaiseInvalidArgument("FutureValue");
  const TAnnuity a = Annuity(r, n, at_start);
  if (a.K > 1e16) RaiseInvalidArgument("FutureValue");
  return -p * a.A - pv * a.K;
}

double InterestPayment(double r, int64_t period, int64_t n, double pv, double fv, bool at_start) {
  if (r <= -1 || period <= 0 || n < period) RaiseInvalidArgument("InterestPayment");
  const TAnnuity a = Annuity(r, n, at_start);
  const double before = Compound(r, period - 1);
  return (fv * (before - 1) - pv * (a.K - before)) / a.A;
}

double PeriodPayment(double r, int64_t period, int64_t n, double pv, double fv, bool at_start) {
  if (r <= -1 || period <= 0 || n < period) RaiseInvalidArgument("PeriodPayment");
  const TAnnuity a = Annuity(r, n, at_start);
  return (-fv - pv) * Compound(r, period - 1) / a.A;
}

double Payment(double r, int64_t n, double pv, double fv, bool at_start) {
  if (r <= -1) RaiseInvalidArgument("Payment");
  const TAnnuity a = Annuity(r, n, at_start);
  if (a.K > 1e16) return -pv * r / ((at_start ? r : 0) + 1);
  return (-pv * a.K - fv) / a.A;
}

double NumberOfPeriods(double r, double p, double pv, double fv, bool at_start) {
  if (r <= -1) RaiseInvalidArgument("NumberOfPeriods");
  const double d = at_start ? pv * r + p * (1 + r) : pv * r + p;
  if (d == 0) RaiseInvalidArgument("NumberOfPeriods");
  if (std::fabs(r) < 6.1e-5) return -(pv + fv) / d;
  const double f = -(pv + fv) * r / d;
  if (f <= -1) RaiseInvalidArgument("NumberOfPeriods");
  return std::log(1 + f) / std::log(1 + r);
}

// The interest rate r at which pv*K + p*A + fv = 0. Seen as a cash flow
// c0 = pv + t*p at the start, p at the periods 1 .. n-1 and cn = fv + (1-t)*p
// at the end, discounted with v = 1/(1 + r) = exp(-x):
//   G(x) = c0 + p * (v + ... + v^(n-1)) + cn * v^n,
// whose root is found by Newton steps on x = ln(1 + r) from 0.
class TRateSolver {
 public:
  TRateSolver(int64_t n, double p, double pv, double fv, bool at_start)
      : n_(n), p_(p), c0_(pv + (at_start ? p : 0)), cn_(fv + (at_start ? 0 : p)) {
    // Scaled to the largest term, so that the step sizes do not depend on
    // the currency.
    const double scale = std::max({std::fabs(c0_), std::fabs(p_), std::fabs(cn_)});
    if (scale > 0 && std::isfinite(scale)) {
      c0_ /= scale;
      p_ /= scale;
      cn_ /= scale;
    }
  }

  double Solve() const {
    if (n_ <= 0) RaiseInvalidArgument("InterestRate");
    bool positive = c0_ > 0 || cn_ > 0 || (n_ > 1 && p_ > 0);
    bool negative = c0_ < 0 || cn_ < 0 || (n_ > 1 && p_ < 0);
    if (!positive || !negative) RaiseInvalidArgument("InterestRate");  // no sign change: nothing to solve
    double x = 0;
    for (int step = 0; step < 15; ++step) {
      double g = 0;
      double slope = 0;
      Evaluate(x, g, slope);
      if (slope == 0 || !std::isfinite(slope) || !std::isfinite(g)) break;
      const double dx = g / slope;
      x -= dx;
      if (!std::isfinite(x)) break;
      if (std::fabs(dx) < 1e-15 + 1e-12 * std::fabs(x)) return std::expm1(x);
    }
    RaiseInvalidArgument("InterestRate");
  }

 private:
  // Exact sums for every realistic number of periods.
  static constexpr int64_t kSummedPeriods = 100000;

  void Evaluate(double x, double& g, double& slope) const {
    if (n_ <= kSummedPeriods) {
      const double v = std::exp(-x);
      double vj = 1;
      g = c0_;
      slope = 0;
      for (int64_t j = 1; j < n_; ++j) {
        vj *= v;
        g += p_ * vj;
        slope -= static_cast<double>(j) * p_ * vj;
      }
      const double vn = vj * v;
      g += cn_ * vn;
      slope -= static_cast<double>(n_) * cn_ * vn;
      return;
    }
    g = ClosedForm(x);
    const double h = 1e-6 * (1 + std::fabs(x));
    slope = (ClosedForm(x + h) - ClosedForm(x - h)) / (2 * h);
  }

  double ClosedForm(double x) const {
    const auto m = static_cast<double>(n_ - 1);
    const double sum = x == 0 ? m : std::exp(-x) * std::expm1(-m * x) / std::expm1(-x);
    return c0_ + p_ * sum + cn_ * std::exp(-static_cast<double>(n_) * x);
  }

  int64_t n_;
  double p_;
  double c0_;
  double cn_;
};

double SlnDepreciation(double cost, double salvage, int64_t life) {
  if (life <= 0) RaiseInvalidArgument("SLNDepreciation");
  return (cost - salvage) / static_cast<double>(life);
}

double SydDepreciation(double cost, double salvage, int64_t life, int64_t period) {
  if (period <= 0 || life < period || cost <= salvage) return 0;
  const auto l = static_cast<double>(life);
  const auto p = static_cast<double>(period);
  return (cost - salvage) * (2 * l - 2 * p + 2) / (l * (l + 1));
}

// ---- Objects in flow functions ----

IDataObject* ObjectOfOperand(const TKuvoToken* token) {
  auto* object = dynamic_cast<const TKuvoTokenObject*>(token);
  return object != nullptr ? object->GetObject() : nullptr;
}

// Whether a quantity (or quantity folder) lies in the folder.
bool LiesInFolder(IDataObject* quantity, IFolder* folder) {
  if (TKuvoObject* object = AsModelObject(quantity)) return object->IsOfType(folder->GetId());
  for (IFolder* f = AsFolder(quantity); f != nullptr; f = f->GetParentFolder())
    if (f == folder || f->GetId() == folder->GetId()) return true;
  return false;
}

// ---- Variables ----

// Whether a variable with this owner is read in the context itself.
bool ReadsInContext(TKuvoRootObject* owner, TKuvoRootObject* context) {
  if (owner == nullptr || owner == context) return true;
  if (auto* flow_instance = dynamic_cast<IFormulaFlowInstance*>(context))
    if (flow_instance->GetFlow() != nullptr && static_cast<TKuvoRootObject*>(flow_instance->GetFlow()) == owner)
      return true;
  if (auto* process_instance = dynamic_cast<IFormulaProcessInstance*>(context)) {
    TKuvoObject* referenced = process_instance->GetReferencedObject();
    if (referenced != nullptr && static_cast<TKuvoRootObject*>(referenced) == owner) return true;
  }
  return false;
}

double ParameterValueIn(TKuvoRootObject* context, const std::string& name) {
  if (auto* owner = dynamic_cast<IFormulaParameterOwner*>(context)) return owner->GetParameterValue(name);
  if (auto* instance = dynamic_cast<IFormulaProcessInstance*>(context)) return instance->EvaluateParameter(name);
  return 0;
}

class TVariableNesting {
 public:
  TVariableNesting() {
    if (++Level() > kMaxVariableNesting) {
      --Level();
      throw Exception("Invalid cross reference!");
    }
  }
  ~TVariableNesting() { --Level(); }
  TVariableNesting(const TVariableNesting&) = delete;
  TVariableNesting& operator=(const TVariableNesting&) = delete;

 private:
  static int& Level() {
    thread_local int level = 0;
    return level;
  }
};

}  // namespace

// ---- Settings and reports ----

bool WarnOnDivByZero() { return g_warn_on_div_by_zero.load(); }

void SetWarnOnDivByZero(bool on) { g_warn_on_div_by_zero.store(on); }

void ReportFormulaError(const std::string& object_text, const std::string& parameter_name,
                        const std::string& formula_text) {
  const std::string details = "\r\n" + object_text + ": " + parameter_name + " = " + formula_text;
  switch (FormulaErrorCode()) {
    case kFormulaErrorNone:
      return;
    case kFormulaErrorEvaluation:
      if (WarnOnDivByZero()) ShowWarningMessage("Error: Division by zero." + details);
      return;
    default:
      ShowWarningMessage("Error in mathematical function!" + details);
      return;
  }
}

double RoundHalfToEven(double x) {
  if (!std::isfinite(x)) RaiseInvalidOperation();
  // nearbyint rounds half to even in the default rounding mode; the explicit
  // form keeps that independent of the mode.
  const double floor = std::floor(x);
  const double diff = x - floor;
  if (diff > 0.5) return floor + 1;
  if (diff < 0.5) return floor;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

// ---- TKuvoToken ----

double TKuvoToken::EvaluateFor(IDataObject* quantity) const { return Evaluate(); }

double TKuvoToken::ScaledInputTotal(IFormulaExchangeList& list, IDataObject* quantity) const {
  const double v = EvaluateFor(quantity);
  if (v == 0) return 0;
  TKuvoRootObject* context = GetEvaluationContext();
  double total = 0;
  for (size_t i = 0; i < list.GetExchangeCount(); ++i) {
    if (list.GetExchangeIOType(i) != 1) continue;
    auto* flow = dynamic_cast<IFormulaFlow*>(list.GetExchangeFlow(i));
    const double factor = flow != nullptr ? flow->GetConversionFactor(quantity, context) : 0;
    total += list.GetEffectiveAmount(i) * factor * v;
  }
  return total;
}

// ---- Complex tokens ----

double TKuvoTokenComplex::EvaluateOperand(size_t index) const {
  const TKuvoToken* operand = GetOperand(index);
  return operand != nullptr ? operand->Evaluate() : 0;
}

namespace {

// The four arithmetic operators, shared by Evaluate and EvaluateFor; `arg`
// evaluates operand i, left before right. A difference within the model's
// tolerance cancels to 0; division by zero sets the evaluation error and
// gives 0.
template <class Arg>
double ApplyArithmetic(int32_t code, Arg&& arg) {
  switch (code) {
    case kOpAdd: {
      const double a = arg(0);
      return a + arg(1);
    }
    case kOpSubtract: {
      const double a = arg(0);
      const double b = arg(1);
      return CompareValues(a, b) == 0 ? 0 : a - b;
    }
    case kOpMultiply: {
      const double a = arg(0);
      return a * arg(1);
    }
    case kOpDivide: {
      const double b = arg(1);
      if (b == 0) {
        SetFormulaErrorCode(kFormulaErrorEvaluation);
        return 0;
      }
      return arg(0) / b;
    }
    default:
      return 0;
  }
}

}  // namespace

double TKuvoTokenComplex::Evaluate() const {
  auto arg = [this](size_t index) { return EvaluateOperand(index); };
  auto integer = [this](size_t index) { return IntegerArgument(EvaluateOperand(index)); };
  double result = 0;
  try {
    switch (FCode) {
      case kOpAdd:
      case kOpSubtract:
      case kOpMultiply:
      case kOpDivide:
        result = ApplyArithmetic(FCode, arg);
        break;
      case kOpPower: {
        const double a = arg(0);
        const double b = arg(1);
        if ((a < 0 && b > -1 && b < 1) || (a == 0 && b < 0)) {
          SetFormulaErrorCode(kFormulaErrorEvaluation);
          break;
        }
        result = Power(a, b);
        break;
      }
      case kOpParentheses:
        result = arg(0);
        break;
      case kOpAnd:
        result = arg(0) == 0 ? 0 : (arg(1) == 0 ? 0 : 1);
        break;
      case kOpOr:
        result = arg(0) != 0 ? 1 : (arg(1) != 0 ? 1 : 0);  // NaN counts as true
        break;
      case kOpGreater:
      case kOpLess:
      case kOpEqual:
      case kOpNotEqual:
      case kOpGreaterEqual:
      case kOpLessEqual: {
        const double a = arg(0);
        const int c = CompareValues(a, arg(1));
        bool holds = false;
        switch (FCode) {
          case kOpGreater: holds = c > 0; break;
          case kOpLess: holds = c < 0; break;
          case kOpEqual: holds = c == 0; break;
          case kOpNotEqual: holds = c != 0; break;
          case kOpGreaterEqual: holds = c >= 0; break;
          default: holds = c <= 0; break;
        }
        result = holds ? 1 : 0;
        break;
      }
      case kFnFQConvert: {
        if (FOperands.size() < 3) break;
        auto* flow = dynamic_cast<IFormulaFlow*>(AsModelObject(ObjectOfOperand(GetOperand(0))));
        if (flow == nullptr) break;
        TKuvoRootObject* context = GetEvaluationContext();
        const double k1 = flow->GetConversionFactor(ObjectOfOperand(GetOperand(1)), context);
        if (k1 == 0) break;
        result = flow->GetConversionFactor(ObjectOfOperand(GetOperand(2)), context) / k1;
        break;
      }
      case kFnIf:
        result = CompareValues(arg(0), 0) == 0 ? arg(2) : arg(1);
        break;
      case kFnSin: result = std::sin(arg(0)); break;
      case kFnCos: result = std::cos(arg(0)); break;
      case kFnTan: result = std::tan(arg(0)); break;
      case kFnSinh: result = std::sinh(arg(0)); break;
      case kFnCosh: result = std::cosh(arg(0)); break;
      case kFnTanh: result = std::tanh(arg(0)); break;
      case kFnCotan: result = 1 / std::tan(arg(0)); break;
      case kFnArcSin: result = std::asin(arg(0)); break;
      case kFnArcCos: result = std::acos(arg(0)); break;
      case kFnArcTan: result = std::atan(arg(0)); break;
      case kFnArcSinh: result = std::asinh(arg(0)); break;
      case kFnArcCosh: result = std::acosh(arg(0)); break;
      case kFnArcTanh: result = std::atanh(arg(0)); break;
      case kFnRad: result = arg(0) * 0.017453292519943295; break;
      case kFnDeg: result = arg(0) * 57.29577951308232; break;
      // Beyond the 32-bit range the exact integer, not a wrapped one.
      case kFnCeil: result = static_cast<double>(CeilWithTolerance(arg(0))); break;
      case kFnFloor: result = static_cast<double>(FloorWithTolerance(arg(0))); break;
      case kFnAbs: result = std::fabs(arg(0)); break;
      case kFnExp: result = std::exp(arg(0)); break;
      case kFnInt: {
        const double t = std::trunc(arg(0));
        result = t == 0 ? 0 : t;
        break;
      }
      case kFnSqrt: result = std::sqrt(arg(0)); break;
      case kFnSqr: {
        const double a = arg(0);
        result = a * a;
        break;
      }
      case kFnMax:
      case kFnMin: {
        result = arg(0);
        for (size_t i = 1; i < FOperands.size(); ++i) {
          const double v = arg(i);
          if (FCode == kFnMax ? v > result : v < result) result = v;
        }
        break;
      }
      case kFnLn: result = std::log(arg(0)); break;
      case kFnLogN: {
        const double base = arg(0);
        result = std::log(arg(1)) / std::log(base);
        break;
      }
      case kFnDoubleDecliningBalance: {
        const double cost = arg(0);
        const double salvage = arg(1);
        const int64_t life = integer(2);
        result = DoubleDecliningBalance(cost, salvage, life, integer(3));
        break;
      }
      case kFnFutureValue1:
      case kFnFutureValue2: {
        const double r = arg(0);
        const int64_t n = integer(1);
        const double p = arg(2);
        result = FutureValue(r, n, p, arg(3), FCode == kFnFutureValue1);
        break;
      }
      case kFnInterestPayment1:
      case kFnInterestPayment2: {
        const double r = arg(0);
        const int64_t period = integer(1);
        const int64_t n = integer(2);
        const double pv = arg(3);
        result = InterestPayment(r, period, n, pv, arg(4), FCode == kFnInterestPayment1);
        break;
      }
      case kFnInterestRate1:
      case kFnInterestRate2: {
        const int64_t n = integer(0);
        const double p = arg(1);
        const double pv = arg(2);
        result = TRateSolver(n, p, pv, arg(3), FCode == kFnInterestRate1).Solve();
        break;
      }
      case kFnNumberOfPeriods1:
      case kFnNumberOfPeriods2: {
        const double r = arg(0);
        const double p = arg(1);
        const double pv = arg(2);
        result = NumberOfPeriods(r, p, pv, arg(3), FCode == kFnNumberOfPeriods1);
        break;
      }
      case kFnPayment1:
      case kFnPayment2: {
        const double r = arg(0);
        const int64_t n = integer(1);
        const double pv = arg(2);
        result = Payment(r, n, pv, arg(3), FCode == kFnPayment1);
        break;
      }
      case kFnPeriodPayment1:
      case kFnPeriodPayment2: {
        const double r = arg(0);
        const int64_t period = integer(1);
        const int64_t n = integer(2);
        const double pv = arg(3);
        result = PeriodPayment(r, period, n, pv, arg(4), FCode == kFnPeriodPayment1);
        break;
      }
      case kFnSlnDepreciation: {
        const double cost = arg(0);
        const double salvage = arg(1);
        result = SlnDepreciation(cost, salvage, integer(2));
        break;
      }
      case kFnSydDepreciation: {
        const double cost = arg(0);
        const double salvage = arg(1);
        const int64_t life = integer(2);
        result = SydDepreciation(cost, salvage, life, integer(3));
        break;
      }
      case kFnRound: {
        const double step = arg(1);
        if (step == 0) {
          result = arg(0);
          break;
        }
        result = RoundHalfToEven(arg(0) / step) * step;
        break;
      }
      case kFnVfSeparation: {
        TKuvoRootObject* context = GetEvaluationContext();
        auto* process = dynamic_cast<IFormulaProcess*>(context);
        auto* instance = dynamic_cast<IFormulaProcessInstance*>(context);
        if (process == nullptr && instance == nullptr) break;
        double scale = 1;
        if (process == nullptr) {
          scale = instance->GetScale();
          if (scale == 0) scale = 1;
        }
        for (size_t i = 0; i + 1 < FOperands.size(); i += 2) {
          IDataObject* quantity = ObjectOfOperand(GetOperand(i));
          if (quantity == nullptr) continue;
          const double total = process != nullptr ? process->GetInputTotalInQuantity(quantity)
                                                  : instance->GetTrackedOutputTotal(quantity);
          result += process != nullptr ? total * arg(i + 1) : total * arg(i + 1) / scale;
        }
        break;
      }
      default:
        break;
    }
  } catch (const std::exception&) {
    SetFormulaErrorCode(kFormulaErrorEvaluation);
  }
  return result;
}

double TKuvoTokenComplex::EvaluateFor(IDataObject* quantity) const {
  auto arg_for = [this, quantity](size_t index) {
    const TKuvoToken* operand = GetOperand(index);
    return operand != nullptr ? operand->EvaluateFor(quantity) : 0.0;
  };
  double result = 0;
  try {
    switch (FCode) {
      case kFnVfSeparation: {
        // The expression of the pair that names the quantity; a folder that
        // holds it counts when no pair names it, the last such folder winning.
        size_t match = FOperands.size();
        for (size_t i = 0; i + 1 < FOperands.size(); i += 2) {
          IDataObject* reference = ObjectOfOperand(GetOperand(i));
          if (reference == nullptr) continue;
          if (reference == quantity) {
            match = i;
            break;
          }
          if (IFolder* folder = AsFolder(reference); folder != nullptr && quantity != nullptr &&
                                                     LiesInFolder(quantity, folder))
            match = i;
        }
        if (match < FOperands.size()) result = EvaluateOperand(match + 1);
        break;
      }
      case kOpParentheses:
        result = arg_for(0);
        break;
      case kOpAdd:
      case kOpSubtract:
      case kOpMultiply:
      case kOpDivide:
        result = ApplyArithmetic(FCode, arg_for);
        break;
      default:
        break;
    }
  } catch (const std::exception&) {
    SetFormulaErrorCode(kFormulaErrorEvaluation);
  }
  return result;
}

// ---- Leaves ----

IFormulaParameter* TKuvoTokenVar::ResolveIn(TKuvoRootObject* target, IFormulaParameterOwner*& owner) const {
  if (target != nullptr && resolved_.target == target && resolved_.stamp == ParameterLayoutStamp()) {
    owner = resolved_.owner;
    return resolved_.parameter;
  }
  owner = dynamic_cast<IFormulaParameterOwner*>(target);
  if (owner == nullptr) return nullptr;
  IFormulaParameter* parameter = owner->FindParameter(FName);
  if (parameter != nullptr) resolved_ = {target, ParameterLayoutStamp(), owner, parameter};
  return parameter;
}

double TKuvoTokenVar::Evaluate() const {
  // A variable may evaluate its parameter's formula, which may name the next
  // parameter: a chain from a model file can be arbitrarily deep.
  TVariableNesting nesting;
  TKuvoRootObject* context = GetEvaluationContext();
  const bool in_context = ReadsInContext(FOwner, context);
  TKuvoRootObject* target = in_context ? context : FOwner;
  IFormulaParameterOwner* owner = nullptr;
  IFormulaParameter* parameter = ResolveIn(target, owner);
  if (in_context) return parameter != nullptr ? owner->GetParameterValueOf(parameter) : ParameterValueIn(context, FName);
  TEvaluationContextGuard guard(FOwner);
  return parameter != nullptr ? owner->GetParameterValueOf(parameter) : ParameterValueIn(FOwner, FName);
}

double TKuvoTokenVar::EvaluateFor(IDataObject* quantity) const {
  TKuvoRootObject* context = GetEvaluationContext();
  TKuvoRootObject* target = ReadsInContext(FOwner, context) ? context : FOwner;
  IFormulaParameterOwner* owner = nullptr;
  IFormulaParameter* parameter = ResolveIn(target, owner);
  if (parameter == nullptr && owner == nullptr) parameter = FindParameterIn(target, FName);
  if (parameter == nullptr) return Evaluate();
  TKuvoToken* formula = parameter->GetFormula();
  if (formula == nullptr) return parameter->GetValue();
  TVariableNesting nesting;
  TEvaluationContextGuard guard(target);
  return formula->EvaluateFor(quantity);
}

double TKuvoTokenObject::Evaluate() const {
  if (TKuvoObject* object = AsModelObject(FTarget))
    return object->GetId() + object->GetTypeId() * 1e-5;
  if (IFolder* folder = AsFolder(FTarget)) return folder->GetId() * 1e-5 - 1;
  return 0;
}

}  // namespace kuvo
