// Token classes and the stored form: the writers GetStreamText and
// GetStorageText, the owner reference texts and the stored-form parser.
#include "model/params/formula_token.h"

#include <cassert>

#include "foundation/errors.h"
#include "foundation/guid.h"
#include "foundation/number_text.h"
#include "foundation/utils.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_objects.h"
#include "model/params/function_table.h"

namespace kuvo {

std::atomic<int32_t> TKuvoTokenComplex::live_count_{0};
std::atomic<int32_t> TKuvoTokenConst::live_count_{0};
std::atomic<int32_t> TKuvoTokenVar::live_count_{0};
std::atomic<int32_t> TKuvoTokenObject::live_count_{0};

namespace {

// Nesting deeper than this is refused as a syntax error. Twice the depth of
// the deepest tree, so that everything the display form reads (and owner
// references around its leaves) is also read back from its stored form.
constexpr int kMaxStoredNesting = 2 * kMaxFormulaDepth;

std::string StoredCode(uint8_t code) { return std::string(1, StoredLetterOfCode(code)); }

// The 1-based index of the next "|" at or after `from`; one past the end
// when there is none.
size_t FindBar(std::string_view text, size_t from) {
  if (from > text.size()) return text.size() + 1;
  size_t p = text.find('|', from - 1);
  return p == std::string_view::npos ? text.size() + 1 : p + 1;
}

// The characters from `from` up to (not including) index `bar`.
std::string_view FieldBefore(std::string_view text, size_t from, size_t bar) {
  if (from > text.size() || bar <= from) return {};
  return text.substr(from - 1, bar - from);
}

// The type number of an instance object in its owner reference.
int32_t InstanceTypeNumber(TKuvoRootObject* instance, bool four_part_stream) {
  if (auto* process_instance = dynamic_cast<IFormulaProcessInstance*>(instance)) {
    TKuvoObject* referenced = process_instance->GetReferencedObject();
    return referenced != nullptr ? referenced->GetSTypeId()
                                 : -static_cast<int32_t>(process_instance->GetEndOfLifeKind());
  }
  if (auto* flow_instance = dynamic_cast<IFormulaFlowInstance*>(instance)) {
    TKuvoObject* flow = flow_instance->GetFlow();
    if (flow != nullptr) return flow->GetSTypeId();
    return four_part_stream ? Ord(TObjectType::Flow) * kTypeIdFactor : Ord(TObjectType::Flow);
  }
  return 0;
}

std::string ObjectReferenceText(TKuvoRootObject* object, bool by_guid) {
  if (auto* model_object = dynamic_cast<TKuvoObject*>(object)) {
    const std::string first = by_guid ? GuidToStr(model_object->GetGuid()) : IntToText(model_object->GetId());
    return first + "." + IntToText(model_object->GetSTypeId());
  }
  auto* instance = dynamic_cast<IFormulaInstance*>(object);
  if (instance == nullptr || (dynamic_cast<IFormulaProcessInstance*>(object) == nullptr &&
                              dynamic_cast<IFormulaFlowInstance*>(object) == nullptr))
    return {};
  TKuvoObject* plan = instance->GetPlan();
  auto* context = dynamic_cast<TKuvoObject*>(GetEvaluationContext());
  bool own_plan = plan == nullptr;
  if (!own_plan && context != nullptr && context->GetSTypeId() == Ord(TObjectType::Plan))
    own_plan = by_guid ? context->GetGuid() == plan->GetGuid() : context->GetId() == plan->GetId();
  if (own_plan) return IntToText(instance->GetInstanceId()) + "." + IntToText(InstanceTypeNumber(object, false));
  const std::string first = by_guid ? GuidToStr(plan->GetGuid()) : IntToText(plan->GetId());
  return first + "." + IntToText(plan->GetSTypeId()) + "." + IntToText(instance->GetInstanceId()) + "." +
         IntToText(InstanceTypeNumber(object, !by_guid));
}

// An id field: a GUID in braces or an integer (-1 when it is none).
struct TReferenceId {
  bool IsGuid = false;
  TGUID Guid;
  int32_t Id = -1;
};

TReferenceId ReadReferenceId(std::string_view part) {
  TReferenceId result;
  if (!part.empty() && part.front() == '{') {
    result.IsGuid = true;
    result.Guid = StrToGuid(part);  // EConvertError when malformed
  } else {
    result.Id = TryTextToInt(part).value_or(-1);
  }
  return result;
}

// Splits at `pos` (0-based) the part that runs to the next "." (or, with
// `bar_ends`, also "|") or the end; `pos` moves onto the character that
// ended it.
std::string_view NextPart(std::string_view text, size_t& pos, bool bar_ends) {
  size_t start = pos;
  while (pos < text.size() && text[pos] != '.' && !(bar_ends && text[pos] == '|')) ++pos;
  return text.substr(start, pos - start);
}

int ParseStoredToken(std::string_view text, size_t& pos, TKuvoTokenPtr& token, int depth);

// A token after a qualifying owner reference: parsed with the owner as
// context, and the owner given to a variable or object token.
int ParseQualifiedToken(std::string_view text, size_t& pos, TKuvoRootObject* owner, TKuvoTokenPtr& token, int depth) {
  if (owner != nullptr && pos <= text.size() && text[pos - 1] == '!') {
    // The owner is named, so the name after it is taken whole, dots and all.
    const size_t bar = FindBar(text, pos + 1);
    token = std::make_unique<TKuvoTokenVar>(std::string(FieldBefore(text, pos + 1, bar)), owner);
    pos = bar + 1;
    SetFormulaErrorCode(kFormulaErrorNone);
    return kFormulaErrorNone;
  }
  if (owner != nullptr && owner == GetEvaluationContext()) return ParseStoredToken(text, pos, token, depth);
  TEvaluationContextGuard guard(owner);
  int result = ParseStoredToken(text, pos, token, depth);
  if (auto* variable = dynamic_cast<TKuvoTokenVar*>(token.get()))
    variable->SetOwner(owner);
  else if (auto* object = dynamic_cast<TKuvoTokenObject*>(token.get()))
    object->SetOwner(owner);
  return result;
}

int ParseObjectReference(std::string_view text, size_t& pos, TKuvoTokenPtr& token) {
  // pos is on the "#".
  size_t bar = FindBar(text, pos + 1);
  std::string_view id_field = FieldBefore(text, pos + 1, bar);
  TKuvoRootObject* owner = nullptr;
  if (bar + 1 <= text.size() && text[bar] == '#') {
    std::string_view reference = id_field.empty() ? id_field : id_field.substr(1);  // without the '"'
    owner = ResolveObjectReferenceText(reference);
    size_t id_start = bar + 2;
    bar = FindBar(text, id_start);
    id_field = FieldBefore(text, id_start, bar);
  }
  size_t type_start = bar + 1;
  size_t type_bar = FindBar(text, type_start);
  std::string_view type_field = FieldBefore(text, type_start, type_bar);
  pos = type_bar + 1;

  // Fields that are no numbers raise EConvertError to the caller.
  const bool by_guid = !id_field.empty() && id_field.front() == '{';
  const TGUID guid = by_guid ? StrToGuid(id_field) : TGUID{};
  const int32_t id = by_guid ? -1 : TextToInt(id_field);
  const int32_t type = TextToInt(type_field);
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return FormulaErrorCode();
  IDataObject* target = nullptr;
  if (by_guid) {
    target = cache->GetObjectByGuid(guid, 0);
    if (target == nullptr) target = cache->GetTypeByGuid(guid);
  } else if (id >= 0) {
    target = cache->GetObjectById(id, GetSTypeID(type));
    if (target == nullptr) target = cache->GetTypeById(id);
  } else {
    target = cache->GetTypeById(EnsureExtendedRange(type));
  }
  if (target != nullptr) token = std::make_unique<TKuvoTokenObject>(owner, target);
  return FormulaErrorCode();
}

int ParseComplex(std::string_view text, size_t& pos, TKuvoTokenPtr& token, int depth) {
  const auto code = static_cast<uint8_t>(text[pos - 1] - 64);
  ++pos;
  const auto minimum = static_cast<size_t>(OperandCountOfCode(code, false));
  const auto maximum = static_cast<size_t>(OperandCountOfCode(code, true));
  TKuvoOperands operands;
  while (pos < text.size() && text[pos - 1] != '|' && FormulaErrorCode() == kFormulaErrorNone &&
         operands.size() < maximum) {
    TKuvoTokenPtr operand;
    ParseStoredToken(text, pos, operand, depth + 1);
    if (operand) operands.push_back(std::move(operand));
  }
  if (FormulaErrorCode() != kFormulaErrorNone) return FormulaErrorCode();
  if ((pos <= text.size() && text[pos - 1] != '|') || operands.size() < minimum) {
    SetFormulaErrorCode(kFormulaErrorSyntax);
    return kFormulaErrorSyntax;
  }
  token = std::make_unique<TKuvoTokenComplex>(code, std::move(operands));
  ++pos;
  return kFormulaErrorNone;
}

int ParseStoredToken(std::string_view text, size_t& pos, TKuvoTokenPtr& token, int depth) {
  token.reset();
  if (GetEvaluationContext() == nullptr) {
    SetFormulaErrorCode(kFormulaErrorNoContext);
    return kFormulaErrorNoContext;
  }
  SetFormulaErrorCode(kFormulaErrorNone);
  if (pos > text.size() || depth > kMaxStoredNesting) {
    SetFormulaErrorCode(kFormulaErrorSyntax);
    return kFormulaErrorSyntax;
  }
  const char c = text[pos - 1];
  if (c == ' ') {
    size_t bar = FindBar(text, pos + 1);
    std::string number(FieldBefore(text, pos + 1, bar));
    ReplaceDecimalSeparator(AlternateDecimalSeparator(), kFormulaDecimalSeparator, number);
    token = std::make_unique<TKuvoTokenConst>(std::move(number));
    pos = bar + 1;
  } else if (c == '!') {
    size_t bar = FindBar(text, pos + 1);
    token = TKuvoTokenVar::FromStoredName(FieldBefore(text, pos + 1, bar));
    pos = bar + 1;
  } else if (c == '"') {
    size_t bar = FindBar(text, pos + 1);
    std::string_view reference = FieldBefore(text, pos + 1, bar);
    pos = bar + 1;
    TKuvoRootObject* owner = ResolveObjectReferenceText(reference);
    if (FormulaErrorCode() != kFormulaErrorNone) return FormulaErrorCode();
    return ParseQualifiedToken(text, pos, owner, token, depth + 1);
  } else if (c == '#') {
    return ParseObjectReference(text, pos, token);
  } else if (c >= '@' && c <= 'z') {
    return ParseComplex(text, pos, token, depth);
  } else {
    SetFormulaErrorCode(kFormulaErrorSyntax);
  }
  return FormulaErrorCode();
}

}  // namespace

// ---- Shared helpers ----

TKuvoObject* AsModelObject(IDataObject* object) { return dynamic_cast<TKuvoObject*>(object); }

IFolder* AsFolder(IDataObject* object) { return dynamic_cast<IFolder*>(object); }

// ---- TKuvoToken ----

void TKuvoToken::Accept(IDataModelVisitor* visitor) {
  CheckArgNotNil(visitor, "aVisitor");
  if (auto* token_visitor = dynamic_cast<IDataModelTokenVisitor*>(visitor))
    token_visitor->Process(static_cast<IMathFormulaToken*>(this));
}

// ---- TKuvoTokenComplex ----

TKuvoTokenComplex::TKuvoTokenComplex(uint8_t code, TKuvoOperands operands)
    : FCode(code), FOperands(std::move(operands)) {
  ++live_count_;
}

TKuvoTokenComplex::~TKuvoTokenComplex() { --live_count_; }

void TKuvoTokenComplex::Accept(IDataModelVisitor* visitor) {
  TKuvoToken::Accept(visitor);
  for (auto& operand : FOperands) operand->Accept(visitor);
}

std::string TKuvoTokenComplex::GetStorageText() const {
  std::string text = StoredCode(FCode);
  for (const auto& operand : FOperands) text += operand->GetStorageText();
  return text + "|";
}

std::string TKuvoTokenComplex::GetStreamText() const {
  std::string text = StoredCode(FCode);
  for (const auto& operand : FOperands) text += operand->GetStreamText();
  return text + "|";
}

// ---- TKuvoTokenConst ----

TKuvoTokenConst::TKuvoTokenConst(std::string text) : FText(std::move(text)) {
  ++live_count_;
  if (auto value = TryTextToFloat(FText, kFormulaDecimalSeparator))
    FValue = *value;
  else
    SetFormulaErrorCode(kFormulaErrorBadNumber);
}

TKuvoTokenConst::~TKuvoTokenConst() { --live_count_; }

std::string TKuvoTokenConst::GetStorageText() const { return " " + FText + "|"; }

std::string TKuvoTokenConst::GetStreamText() const { return " " + FText + "|"; }

// ---- TKuvoTokenVar ----

TKuvoTokenVar::TKuvoTokenVar(std::string name, TKuvoRootObject* owner) : FName(std::move(name)), FOwner(owner) {
  ++live_count_;
}

TKuvoTokenVar::~TKuvoTokenVar() { --live_count_; }

std::unique_ptr<TKuvoTokenVar> TKuvoTokenVar::CreateCopy(const TKuvoTokenVar& other) {
  return std::make_unique<TKuvoTokenVar>(other.FName, other.FOwner);
}

std::string TKuvoTokenVar::GetStoredText(bool by_guid) const {
  TKuvoRootObject* context = GetEvaluationContext();
  bool unqualified = FOwner == nullptr || FOwner == context;
  if (!unqualified) {
    auto* owner = dynamic_cast<TKuvoObject*>(FOwner);
    auto* context_object = dynamic_cast<TKuvoObject*>(context);
    if (owner != nullptr && context_object != nullptr)
      unqualified =
          by_guid ? owner->GetGuid() == context_object->GetGuid()
                  : owner->GetId() == context_object->GetId() && owner->GetSTypeId() == context_object->GetSTypeId();
  }
  TKuvoRootObject* named = FOwner;
  if (unqualified) {
    // A name holding a "." is written with its owner named, so that it can
    // never be read back as a qualified reference to another object.
    named = FOwner != nullptr ? FOwner : context;
    if (named == nullptr || FName.find('.') == std::string::npos) return "!" + FName + "|";
  }
  return "\"" + ObjectReferenceText(named, by_guid) + "|!" + FName + "|";
}

std::string TKuvoTokenVar::GetStorageText() const { return GetStoredText(true); }

std::string TKuvoTokenVar::GetStreamText() const { return GetStoredText(false); }

// ---- TKuvoTokenObject ----

TKuvoTokenObject::TKuvoTokenObject(TKuvoRootObject* owner, IDataObject* target) : FOwner(owner), FTarget(target) {
  CheckArgNotNil(target, "aTarget");
  ++live_count_;
}

TKuvoTokenObject::~TKuvoTokenObject() { --live_count_; }

IDataObject* TKuvoTokenObject::GetObject() const {
  TKuvoObject* target = AsModelObject(FTarget);
  TKuvoRootObject* mapper = FOwner != nullptr ? FOwner : GetEvaluationContext();
  if (target == nullptr || mapper == nullptr) return FTarget;
  if (auto* instance = dynamic_cast<IFormulaInstance*>(mapper)) return instance->MapObject(target);
  if (auto* model_object = dynamic_cast<TKuvoObject*>(mapper)) return model_object->MapObject(target);
  return FTarget;
}

std::string TKuvoTokenObject::GetStoredText(bool by_guid) const {
  std::string text;
  if (FOwner != nullptr && FOwner != GetEvaluationContext()) text = "#\"" + ObjectReferenceText(FOwner, by_guid) + "|";
  text += "#";
  if (TKuvoObject* object = AsModelObject(FTarget)) {
    text += by_guid ? GuidToStr(object->GetGuid()) : IntToText(object->GetId());
    text += "|" + IntToText(object->GetSTypeId());
  } else {
    IFolder* folder = AsFolder(FTarget);
    assert(folder != nullptr && "an object token refers to a model object or a folder");
    text += by_guid ? GuidToStr(folder->GetGuid()) + "|-1" : "-1|" + IntToText(folder->GetId());
  }
  return text + "|";
}

std::string TKuvoTokenObject::GetStorageText() const { return GetStoredText(true); }

std::string TKuvoTokenObject::GetStreamText() const { return GetStoredText(false); }

// ---- The stored form ----

int32_t ParseFormula(std::string_view text, TKuvoTokenPtr& token) {
  token.reset();
  if (text.empty()) return kFormulaErrorNone;
  size_t pos = 1;
  TKuvoTokenPtr result;
  const int code = ParseStoredToken(text, pos, result, 0);
  if (code != kFormulaErrorNone) return code;
  token = std::move(result);
  return kFormulaErrorNone;
}

std::string ObjectReferenceStreamText(TKuvoRootObject* object) { return ObjectReferenceText(object, false); }

std::string ObjectReferenceGuidText(TKuvoRootObject* object) { return ObjectReferenceText(object, true); }

TKuvoRootObject* ResolveObjectReferenceText(std::string_view reference) {
  std::string text(reference);
  ReplaceDecimalSeparator(',', '.', text);
  TKuvoRootObject* result = nullptr;
  try {
    size_t pos = 0;
    const TReferenceId id = ReadReferenceId(NextPart(text, pos, false));
    if (pos < text.size()) ++pos;  // the "."
    const int32_t type = GetSTypeID(TextToInt(NextPart(text, pos, true)));
    const bool four_parts = pos < text.size() && text[pos] == '.';

    TKuvoRootObject* context = GetEvaluationContext();
    if (auto* process_instance = dynamic_cast<IFormulaProcessInstance*>(context);
        process_instance != nullptr && type == Ord(TObjectType::Plan)) {
      TKuvoObject* plan = process_instance->GetPlan();
      if (plan != nullptr && (id.IsGuid ? plan->GetGuid() == id.Guid : plan->GetId() == id.Id)) result = plan;
    } else if (!four_parts) {
      // The first two parts of a four-part reference always name a plan,
      // never an instance of the context's plan.
      if (auto* plan = dynamic_cast<IFormulaPlan*>(context)) {
        result = plan->FindInstance(id.Id, type);
      } else if (auto* instance = dynamic_cast<IFormulaInstance*>(context)) {
        if (auto* own_plan = dynamic_cast<IFormulaPlan*>(instance->GetPlan()))
          result = own_plan->FindInstance(id.Id, type);
      }
    }
    if (result == nullptr) {
      if (IObjectCache* cache = GetObjectCache())
        result = id.IsGuid ? cache->GetObjectByGuid(id.Guid, type) : cache->GetObjectById(id.Id, type);
    }
    if (result == nullptr && !four_parts) {
      // The context names itself (a name holding a "." is written so) even
      // when it lives in no cache.
      if (auto* self = dynamic_cast<TKuvoObject*>(context);
          self != nullptr && self->GetSTypeId() == type && (id.IsGuid ? self->GetGuid() == id.Guid : self->GetId() == id.Id))
        result = context;
    }
    if (four_parts) {
      ++pos;  // the "."
      const int32_t instance_id = TryTextToInt(NextPart(text, pos, false)).value_or(-1);
      if (pos < text.size()) ++pos;
      const int32_t instance_type = GetSTypeID(TextToInt(NextPart(text, pos, true)));
      auto* plan = dynamic_cast<IFormulaPlan*>(result);
      result = plan != nullptr ? plan->FindInstance(instance_id, instance_type) : nullptr;
    }
  } catch (const Exception&) {
    SetFormulaErrorCode(kFormulaErrorSyntax);
  }
  return result;
}

}  // namespace kuvo
