// Formulas as outside text: the display form users type (ParseInfixFormula)
// and the stored form of files and rows (ParseFormula), in the context of a
// global parameter set whose parameters have names that are no plain
// identifiers too; a second set is reached through the object cache.
// The first byte of the input chooses the form, the rest is the text.
// Properties: a tree read from the display form is written back as a text
// that reads back as the same tree (the same display text and the same
// value); the stored forms of any tree read back to the same stored forms;
// evaluating never fails but with the system's own errors.
#include <cmath>
#include <cstring>
#include <memory>

#include "foundation/errors.h"
#include "foundation/service_slot.h"
#include "fuzz_common.h"
#include "model/cache/object_cache.h"
#include "model/core/object_cache_interface.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_parser.h"
#include "model/params/formula_token.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "model/params/register_params_classes.h"

namespace {

using namespace kuvo;

std::unique_ptr<TGlobalParam> MakeSet(int32_t id, const char* name) {
  auto set = std::make_unique<TGlobalParam>();
  set->SetId(id);
  set->SetTypeId(set->Get_I_TYPE());
  set->SetName(name);
  double value = 1.5;
  for (const char* parameter : {"a", "b", "2", "x y", "it's", "q.r", "sin"}) {
    auto p = std::make_unique<TObjectParameter>(parameter);
    p->SetValue(value);
    value += 1.25;
    set->AddParameter(std::move(p));
  }
  return set;
}

// The context set stays the world's own; the second one lives in the cache,
// where qualified names are looked up.
struct TWorld {
  TObjectCache cache;
  TScopedService<IObjectCache> installed{ObjectCacheSlot(), &cache};
  std::unique_ptr<TGlobalParam> context = MakeSet(1, "Set");

  TWorld() {
    RegisterParamsClasses();
    try {
      cache.InsertObject(MakeSet(2, "Other values"));
    } catch (const Exception& error) {
      fuzz::PropertyFailed("the world cannot be set up", error.Message());
    }
  }
};

bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// The value of a tree, and the error code its evaluation leaves.
double Evaluate(const TKuvoToken& token, int32_t& code) {
  SetFormulaErrorCode(0);
  double value = 0;
  try {
    value = token.Evaluate();
  } catch (const Exception&) {
    value = -0.0;
  }
  code = FormulaErrorCode();
  return value;
}

void CheckStoredForms(const TKuvoToken& token) {
  for (bool storage : {true, false}) {
    const std::string text = storage ? token.GetStorageText() : token.GetStreamText();
    TKuvoTokenPtr again;
    if (ParseFormula(text, again) != 0 || !again) fuzz::PropertyFailed("a stored form does not read back", text);
    const std::string written = storage ? again->GetStorageText() : again->GetStreamText();
    if (written != text) fuzz::PropertyFailed("a stored form reads back as another", text + "\n" + written);
  }
}

void CheckTree(const TKuvoToken& token, bool stored_only);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::PrepareFuzzEnvironment();
  static TWorld world;
  if (size == 0) return 0;
  const bool stored = (data[0] & 1) != 0;
  const std::string text = fuzz::Bytes(data + 1, size - 1);

  TEvaluationContextGuard guard(world.context.get());
  TKuvoTokenPtr token;
  int32_t code = 0;
  try {
    code = stored ? ParseFormula(text, token) : ParseInfixFormula(text, token);
  } catch (const Exception&) {
    return 0;
  }
  if (!token) return 0;
  try {
    CheckTree(*token, stored || code != 0);
  } catch (const Exception&) {
    // A lookup the model refuses with its own error (an unfinished one too).
  }
  return 0;
}

namespace {

void CheckTree(const TKuvoToken& token_ref, bool stored_only) {
  const TKuvoToken* token = &token_ref;
  int32_t eval_code = 0;
  const double value = Evaluate(*token, eval_code);
  CheckStoredForms(*token);
  if (stored_only) return;

  // The display form reads back as the same formula.
  const std::string display = token->GetText();
  TKuvoTokenPtr again;
  const int32_t again_code = ParseInfixFormula(display, again);
  if (again_code != 0 || !again) fuzz::PropertyFailed("the display form does not read back", display);
  if (again->GetText() != display) fuzz::PropertyFailed("the display form reads back as another", display);
  if (again->GetStorageText() != token->GetStorageText())
    fuzz::PropertyFailed("the display form reads back as another tree", display);
  int32_t again_eval_code = 0;
  const double again_value = Evaluate(*again, again_eval_code);
  if (!SameValue(value, again_value) || eval_code != again_eval_code)
    fuzz::PropertyFailed("the display form evaluates differently", display);
}

}  // namespace
