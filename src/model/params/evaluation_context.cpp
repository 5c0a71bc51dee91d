#include "model/params/evaluation_context.h"

#include <memory>

#include "model/core/model_utils.h"

namespace kuvo {

namespace {

// Everything a thread's formula work shares. Per thread, so that an
// evaluation on a worker thread cannot see or disturb the contexts of
// another thread.
struct TFormulaThreadState {
  std::vector<TKuvoRootObject*> contexts;
  int32_t error_code = kFormulaErrorNone;
  bool collect_problems = false;
  std::unique_ptr<std::vector<std::string>> problems;
};

TFormulaThreadState& State() {
  thread_local TFormulaThreadState state;
  return state;
}

}  // namespace

int32_t FormulaErrorCode() { return State().error_code; }

void SetFormulaErrorCode(int32_t code) { State().error_code = code; }

TKuvoRootObject* GetEvaluationContext() {
  const auto& contexts = State().contexts;
  return contexts.empty() ? nullptr : contexts.back();
}

void PushEvaluationContext(TKuvoRootObject* object) { State().contexts.push_back(object); }

void PopEvaluationContext(TKuvoRootObject* object) {
  auto& contexts = State().contexts;
  for (auto it = contexts.rbegin(); it != contexts.rend(); ++it) {
    if (*it == object) {
      contexts.erase(std::next(it).base());
      return;
    }
  }
}

size_t EvaluationContextDepth() { return State().contexts.size(); }

bool FormulaProblemCollection() { return State().collect_problems; }

void SetFormulaProblemCollection(bool on) {
  TFormulaThreadState& state = State();
  if (on)
    state.problems = std::make_unique<std::vector<std::string>>();
  else
    state.problems.reset();
  state.collect_problems = on;
}

std::vector<std::string>* FormulaProblemList() { return State().problems.get(); }

void AddFormulaProblem(const std::string& line) {
  TFormulaThreadState& state = State();
  if (state.collect_problems && state.problems) state.problems->push_back(line);
}

char AlternateDecimalSeparator() { return ','; }

void ReplaceDecimalSeparator(char from, char to, std::string& text) {
  bool in_single = false;
  bool in_double = false;
  for (char& c : text) {
    if (c == '\'' && !in_double) {
      in_single = !in_single;
    } else if (c == '"' && !in_single) {
      in_double = !in_double;
    } else if (c == from && !in_single && !in_double) {
      c = to;
    }
  }
}

double AddWithCancellation(double a, double b) { return CompareValues(a, -b) == 0 ? 0.0 : a + b; }

}  // namespace kuvo
