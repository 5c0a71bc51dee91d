// The evaluation context of formulas and the small helpers the formula code
// shares.
//
// Formula tokens do not carry the object they are read or evaluated for.
// Whoever parses, writes or evaluates a formula pushes the object that owns it
// (a plan, a process, a global parameter set, a process or flow instance) and
// pops it afterwards; an unqualified parameter name then means a parameter of
// the object on top. Use TEvaluationContextGuard so that the pop also happens
// when an exception passes.
//
// Threads: the context stack, FormulaErrorCode and the formula-problem list
// belong to the calling thread (thread_local). Formula work on a worker thread
// (the engine's stress test) therefore never sees the contexts or the error
// code of the main thread. The objects on the stack are not locked: two
// threads must not evaluate formulas of the same objects at once, because
// parameters keep their evaluation state in the objects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kuvo {

class TKuvoRootObject;

// ---- FormulaErrorCode ----

// The result of the last parse or evaluation on this thread.
constexpr int32_t kFormulaErrorNone = 0;
constexpr int32_t kFormulaErrorSyntax = 1;
constexpr int32_t kFormulaErrorEvaluation = 2;       // division by zero, forbidden power, a raised error
constexpr int32_t kFormulaErrorBadNumber = 3;        // a constant that is no number
constexpr int32_t kFormulaErrorNoContext = 4;        // nothing to read the formula in
constexpr int32_t kFormulaErrorUnresolvedOwner = 5;  // a qualified parameter whose owner is unknown

// The calling thread's FormulaErrorCode (0 when the thread has done no
// formula work yet).
int32_t FormulaErrorCode();
void SetFormulaErrorCode(int32_t code);

// ---- The evaluation-context stack (per thread) ----

// The top entry; nil when the stack is empty (or the top entry is nil).
TKuvoRootObject* GetEvaluationContext();
// Appends the object; nil is allowed (and makes parsing fail with 4).
void PushEvaluationContext(TKuvoRootObject* object);
// Removes the topmost entry that is this object; nothing when it is not on
// the stack. Pops need not be strictly nested.
void PopEvaluationContext(TKuvoRootObject* object);
// The number of entries, for diagnostics and tests.
size_t EvaluationContextDepth();

// Pushes an object for its lifetime and pops the same object afterwards.
class TEvaluationContextGuard {
 public:
  explicit TEvaluationContextGuard(TKuvoRootObject* object) : object_(object) { PushEvaluationContext(object); }
  ~TEvaluationContextGuard() { PopEvaluationContext(object_); }
  TEvaluationContextGuard(const TEvaluationContextGuard&) = delete;
  TEvaluationContextGuard& operator=(const TEvaluationContextGuard&) = delete;

 private:
  TKuvoRootObject* object_;
};

// ---- Formula problems (per thread) ----

// While collection is on, the parsers append readable problem lines
// (flow functions that fail, cross references that close a cycle).
bool FormulaProblemCollection();
// On: a new empty list (also when collection was on already); off: the list
// is dropped. Either way the switch takes the value.
void SetFormulaProblemCollection(bool on);
// The collected lines; nil while collection is off. Owned by the thread's
// formula state; valid until collection is switched again.
std::vector<std::string>* FormulaProblemList();
// Appends a line when collection is on; nothing otherwise.
void AddFormulaProblem(const std::string& line);

// ---- Decimal separators ----

// The decimal separator formulas are read and written with.
constexpr char kFormulaDecimalSeparator = '.';
// The separator that formula constants may contain besides '.': ','. Numbers
// do not depend on the locale here, so this never changes.
char AlternateDecimalSeparator();

// Replaces, in place, every `from` outside quoted stretches by `to`. A single
// quote toggles a single-quoted stretch and a double quote a double-quoted
// one (each only outside the other). Both characters are ASCII, so no byte of
// a multi-byte character is ever touched.
void ReplaceDecimalSeparator(char from, char to, std::string& text);

// ---- Sums ----

// a + b, except exactly 0 when a and -b are equal within the relative
// tolerance of CompareValues (1e-9), so that sums of amounts leave no
// rounding residue.
double AddWithCancellation(double a, double b);

}  // namespace kuvo
