// The display form: the writer (GetText of the token classes), the
// resolution of parameter, flow and quantity names, and the recursive-descent
// parser.
#include "model/params/formula_parser.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include "foundation/collation.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "foundation/text_scanner.h"
#include "model/core/folder.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/params/evaluation_context.h"
#include "model/params/formula_objects.h"
#include "model/params/function_table.h"

namespace kuvo {

namespace {

// Trees deeper than this, and deeper nesting while reading, are refused.
constexpr int kMaxInfixDepth = kMaxFormulaDepth;

constexpr std::array<TObjectType, 3> kParameterOwnerKinds = {TObjectType::Process, TObjectType::Plan,
                                                             TObjectType::GlobalParameter};
constexpr std::array<TObjectType, 4> kFlowOwnerKinds = {TObjectType::Plan, TObjectType::Process,
                                                        TObjectType::GlobalParameter, TObjectType::Flow};

constexpr const char* kErrorInMathematicalFunction = "Error in mathematical function!";
constexpr const char* kVariableFlowQuantitiesMessage =
    "Variable flow quantities must not be used within fq_convert functions.";

bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool IsAllDigits(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The quoted name of a folder as formulas write it.
std::string QuotedFolderName(IFolder* folder) {
  if (auto* type = dynamic_cast<TKuvoType*>(folder)) return type->GetQuotedName();
  const std::string name = folder->GetName();
  size_t index = 1;
  ScanDottedIdentifier(name, index, false);
  return index <= name.size() ? QuoteStr(name, '\'') : name;
}

std::string UniqueNameOf(TKuvoObject* object) { return object != nullptr ? object->GetUniqueName() : std::string(); }

// A parameter name as the display form writes it: bare when it reads back by
// itself as one plain name, else in single quotes ("'2'", "'a b'", "'x.y'"),
// so that the text never reads back as a number, a path or nothing.
std::string DisplayParameterName(const std::string& name) {
  size_t index = 1;
  if (!name.empty() && name.find('.') == std::string::npos && ScanDottedIdentifier(name, index, false) == name &&
      index > name.size())
    return name;
  return QuoteStr(name, '\'');
}

// A parameter reference of the display form at `pos`: a dotted name, whose
// last part may be quoted (as DisplayParameterName writes it); a quoted part
// alone is a name as well. A quoted name may hold anything but "|". Gives false when there is none; else the owner's
// qualifier ("" for none) and the name, and `pos` moves behind it.
bool ScanParameterReference(std::string_view text, size_t& pos, std::string& qualifier, std::string& name) {
  auto at = [&text](size_t i) { return i >= 1 && i <= text.size() ? text[i - 1] : '\0'; };
  size_t p = pos;
  std::string path = ScanDottedIdentifier(text, p, false);
  std::vector<std::string> quoted;  // a trailing run of quoted parts
  size_t q = p;
  if (!path.empty() && at(q) == '.' && IsQuote(at(q + 1))) ++q;
  if (path.empty() || q != p) {
    for (;;) {
      size_t r = q;
      std::string part = ScanQuotedText(text, r);
      // "|" ends a name in the stored form, so no name may hold it.
      if (part.empty() || part.find('|') != std::string::npos) break;
      quoted.push_back(DequoteStr(part, part.front()));
      q = r;
      if (at(q) != '.' || !IsQuote(at(q + 1))) break;
      ++q;
    }
  }
  if (!quoted.empty()) {
    // "'A'.'B'": the parts before the last are the qualifier, as written.
    qualifier = path;
    for (size_t i = 0; i + 1 < quoted.size(); ++i) {
      if (!qualifier.empty()) qualifier += '.';
      qualifier += QuoteStr(quoted[i], '\'');
    }
    name = quoted.back();
    pos = q;
    return true;
  }
  if (path.empty()) return false;
  const size_t dot = path.rfind('.');
  qualifier = dot == std::string::npos ? std::string() : path.substr(0, dot);
  name = dot == std::string::npos ? path : path.substr(dot + 1);
  pos = p;
  return true;
}

// The parts of a qualifier separated by "." outside quotes; a part made of
// digits only is the ambiguity index of the part before it and stays with it.
std::vector<std::string> SplitQualifier(std::string_view qualifier) {
  std::vector<std::string> parts(1);
  bool in_single = false;
  bool in_double = false;
  for (char c : qualifier) {
    if (c == '\'' && !in_double) in_single = !in_single;
    if (c == '"' && !in_single) in_double = !in_double;
    if (c == '.' && !in_single && !in_double)
      parts.emplace_back();
    else
      parts.back().push_back(c);
  }
  std::vector<std::string> merged;
  for (auto& part : parts) {
    if (!merged.empty() && !part.empty() && IsAllDigits(part))
      merged.back() += "." + part;
    else
      merged.push_back(std::move(part));
  }
  return merged;
}

// Whether an identifier can start at the last character of the text.
bool IdentifierStartsAtEnd(std::string_view text) {
  if (text.empty()) return false;
  size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::string_view last = text.substr(start);
  size_t index = 1;
  return !ScanDottedIdentifier(last, index, false).empty();
}

TKuvoRootObject* FindFrom(TKuvoRootObject* from, std::string_view name, std::span<const TObjectType> kinds) {
  if (from != nullptr) return from->FindObjectByName(name, kinds);
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->FindObjectByQualifiedName(name, kinds) : nullptr;
}

// The owner a qualifier names, looked up from the context.
TKuvoRootObject* ResolveParameterOwner(std::string_view qualifier, TKuvoRootObject* context) {
  const std::vector<std::string> parts = SplitQualifier(qualifier);
  if (parts.size() == 1) return FindFrom(context, qualifier, kParameterOwnerKinds);
  const bool plan_like = dynamic_cast<IFormulaPlan*>(context) != nullptr ||
                         dynamic_cast<IFormulaInstance*>(context) != nullptr;
  // A plan resolves "plan.instance" names itself.
  if (plan_like && !IdentifierStartsAtEnd(parts.front())) return FindFrom(context, qualifier, kParameterOwnerKinds);
  TKuvoRootObject* owner = FindFrom(context, parts.front(), kParameterOwnerKinds);
  for (size_t i = 1; i < parts.size(); ++i) owner = FindFrom(owner, parts[i], kParameterOwnerKinds);
  return owner;
}

bool AllowsVariableFlowQuantities(TKuvoRootObject* context) {
  auto dynamic_type_allows = [](IFormulaProcess* process) {
    if (process == nullptr) return false;
    const int32_t type = process->GetDynamicFlowType();
    return type == 4 || type == 5;
  };
  if (auto* process = dynamic_cast<IFormulaProcess*>(context)) return dynamic_type_allows(process);
  if (auto* instance = dynamic_cast<IFormulaProcessInstance*>(context))
    return dynamic_type_allows(dynamic_cast<IFormulaProcess*>(instance->GetReferencedObject()));
  return false;
}

IDataObject* TargetOf(const TKuvoToken* token) {
  auto* object = dynamic_cast<const TKuvoTokenObject*>(token);
  return object != nullptr ? object->GetTarget() : nullptr;
}

// A parsed piece and the depth of its tree.
struct TNode {
  TKuvoTokenPtr Token;
  int Depth = 0;
};

class TInfixParser {
 public:
  explicit TInfixParser(std::string_view text) : text_(text) {}

  int ParseSum(size_t& pos, TNode& out);
  char Peek(size_t& pos) const;

 private:
  // Counts the nesting of the recursive calls for the lifetime of a call.
  class TNesting {
   public:
    explicit TNesting(int& level) : level_(level) { ++level_; }
    ~TNesting() { --level_; }
    TNesting(const TNesting&) = delete;
    TNesting& operator=(const TNesting&) = delete;

   private:
    int& level_;
  };

  int Combine(uint8_t code, std::vector<TNode> operands, TNode& out);
  int ParseTerm(size_t& pos, TNode& out);
  int ParseFactor(size_t& pos, TNode& out);
  int ParseNumber(size_t& pos, TNode& out);
  int ParseFunctionCall(size_t& pos, TNode& out);
  int ParseFunctionArguments(uint8_t code, size_t& pos, std::vector<TNode>& arguments);
  int ParseVariable(size_t& pos, TNode& out);
  int ParseFlowArgument(size_t& pos, TNode& out);
  int ParseQuantityArgument(size_t& pos, TNode& out);
  int ParseAndCondition(size_t& pos, TNode& out);
  int ParseOrCondition(size_t& pos, TNode& out);
  int ParseComparison(size_t& pos, TNode& out);
  // Reads one separator (any non-blank character); false at the end.
  bool SkipSeparator(size_t& pos) const;
  bool Expect(size_t& pos, char c) const;
  int CheckFlowFunction(uint8_t code, const std::vector<TNode>& arguments) const;
  void ReportFlowFunctionProblem() const;

  std::string_view text_;
  int nesting_ = 0;
};

char TInfixParser::Peek(size_t& pos) const {
  while (pos <= text_.size() && text_[pos - 1] == ' ') ++pos;
  return pos <= text_.size() ? text_[pos - 1] : '\0';
}

bool TInfixParser::Expect(size_t& pos, char c) const {
  if (Peek(pos) != c) return false;
  ++pos;
  return true;
}

bool TInfixParser::SkipSeparator(size_t& pos) const {
  if (Peek(pos) == '\0') return false;
  ++pos;
  return true;
}

int TInfixParser::Combine(uint8_t code, std::vector<TNode> operands, TNode& out) {
  int depth = 0;
  TKuvoOperands tokens;
  for (auto& operand : operands) {
    depth = std::max(depth, operand.Depth);
    tokens.push_back(std::move(operand.Token));
  }
  if (depth + 1 > kMaxInfixDepth) return kFormulaErrorSyntax;
  out.Token = std::make_unique<TKuvoTokenComplex>(code, std::move(tokens));
  out.Depth = depth + 1;
  return kFormulaErrorNone;
}

int TInfixParser::ParseSum(size_t& pos, TNode& out) {
  out = TNode{};
  if (text_.empty()) return kFormulaErrorNone;
  if (GetEvaluationContext() == nullptr) return kFormulaErrorNoContext;
  SetFormulaErrorCode(kFormulaErrorNone);
  TNode left;
  if (int r = ParseTerm(pos, left)) return r;
  for (char c = Peek(pos); c == '+' || c == '-'; c = Peek(pos)) {
    ++pos;
    TNode right;
    if (int r = ParseTerm(pos, right)) return r;
    std::vector<TNode> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(right));
    if (int r = Combine(c == '+' ? kOpAdd : kOpSubtract, std::move(operands), left)) return r;
  }
  out = std::move(left);
  return kFormulaErrorNone;
}

int TInfixParser::ParseTerm(size_t& pos, TNode& out) {
  TNode left;
  if (int r = ParseFactor(pos, left)) return r;
  for (char c = Peek(pos); c == '*' || c == '/'; c = Peek(pos)) {
    ++pos;
    TNode right;
    if (int r = ParseFactor(pos, right)) return r;
    std::vector<TNode> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(right));
    if (int r = Combine(c == '*' ? kOpMultiply : kOpDivide, std::move(operands), left)) return r;
  }
  out = std::move(left);
  return kFormulaErrorNone;
}

int TInfixParser::ParseFactor(size_t& pos, TNode& out) {
  TNesting nesting(nesting_);
  if (nesting_ > kMaxInfixDepth) return kFormulaErrorSyntax;
  TNode factor;
  if (Peek(pos) == '(') {
    ++pos;
    TNode inner;
    if (int r = ParseSum(pos, inner)) return r;
    if (!inner.Token || !Expect(pos, ')')) return kFormulaErrorSyntax;
    std::vector<TNode> operands;
    operands.push_back(std::move(inner));
    if (int r = Combine(kOpParentheses, std::move(operands), factor)) return r;
  } else {
    const size_t start = pos;
    int r = ParseNumber(pos, factor);
    if (r != kFormulaErrorNone) {
      pos = start;
      r = ParseFunctionCall(pos, factor);
    }
    if (r != kFormulaErrorNone) {
      pos = start;
      r = ParseVariable(pos, factor);
    }
    if (r != kFormulaErrorNone) return r;
  }
  if (Peek(pos) == '^') {
    ++pos;
    TNode exponent;
    if (int r = ParseFactor(pos, exponent)) return r;
    std::vector<TNode> operands;
    operands.push_back(std::move(factor));
    operands.push_back(std::move(exponent));
    if (int r = Combine(kOpPower, std::move(operands), factor)) return r;
  }
  out = std::move(factor);
  return kFormulaErrorNone;
}

int TInfixParser::ParseNumber(size_t& pos, TNode& out) {
  size_t start = pos;
  const size_t end = ScanNumberEnd(text_, start, kFormulaDecimalSeparator);
  if (end <= start) return kFormulaErrorBadNumber;
  std::string number = TrimWhite(text_.substr(start - 1, end - start));
  SetFormulaErrorCode(kFormulaErrorNone);
  auto token = std::make_unique<TKuvoTokenConst>(std::move(number));
  pos = end;
  const int r = FormulaErrorCode();
  if (r == kFormulaErrorNone) out = TNode{std::move(token), 1};
  return r;
}

int TInfixParser::ParseFunctionCall(size_t& pos, TNode& out) {
  const std::string name = ScanDottedIdentifier(text_, pos, false);
  if (name.empty() || Peek(pos) != '(') return kFormulaErrorSyntax;
  ++pos;
  const uint8_t code = FunctionCodeOfName(name);
  if (code == kNoFunctionCode) return kFormulaErrorSyntax;
  std::vector<TNode> arguments;
  int r = ParseFunctionArguments(code, pos, arguments);
  if (r == kFormulaErrorNone && !Expect(pos, ')')) r = kFormulaErrorSyntax;
  if (r == kFormulaErrorNone) {
    const auto count = static_cast<int32_t>(arguments.size());
    if (count < OperandCountOfCode(code, false) || count > OperandCountOfCode(code, true)) r = kFormulaErrorSyntax;
  }
  if (r == kFormulaErrorNone) r = CheckFlowFunction(code, arguments);
  if (r == kFormulaErrorNone) r = Combine(code, std::move(arguments), out);
  if (r != kFormulaErrorNone && (code == kFnFQConvert || code == kFnVfSeparation)) ReportFlowFunctionProblem();
  return r;
}

int TInfixParser::ParseFunctionArguments(uint8_t code, size_t& pos, std::vector<TNode>& arguments) {
  auto read = [&arguments](int r, TNode& node) {
    if (r == kFormulaErrorNone) arguments.push_back(std::move(node));
    return r;
  };
  TNode node;
  if (code == kFnIf) {
    if (int r = read(ParseAndCondition(pos, node), node)) return r;
    if (!Expect(pos, ';')) return kFormulaErrorSyntax;
    if (int r = read(ParseSum(pos, node), node)) return r;
    if (!Expect(pos, ';')) return kFormulaErrorSyntax;
    return read(ParseSum(pos, node), node);
  }
  if (code == kFnFQConvert) {
    if (int r = read(ParseFlowArgument(pos, node), node)) return r;
    if (!SkipSeparator(pos)) return kFormulaErrorSyntax;
    if (int r = read(ParseQuantityArgument(pos, node), node)) return r;
    if (!SkipSeparator(pos)) return kFormulaErrorSyntax;
    return read(ParseQuantityArgument(pos, node), node);
  }
  if (code == kFnVfSeparation) {
    for (;;) {
      if (int r = read(ParseQuantityArgument(pos, node), node)) return r;
      if (!SkipSeparator(pos)) return kFormulaErrorSyntax;
      if (int r = read(ParseSum(pos, node), node)) return r;
      if (Peek(pos) == ')' || !SkipSeparator(pos)) return kFormulaErrorNone;
    }
  }
  if (int r = read(ParseSum(pos, node), node)) return r;
  while (Expect(pos, ';')) {
    if (int r = read(ParseSum(pos, node), node)) return r;
  }
  return kFormulaErrorNone;
}

int TInfixParser::CheckFlowFunction(uint8_t code, const std::vector<TNode>& arguments) const {
  if (code != kFnFQConvert && code != kFnVfSeparation) return kFormulaErrorNone;
  TKuvoRootObject* context = GetEvaluationContext();
  if (AllowsVariableFlowQuantities(context)) return kFormulaErrorNone;
  bool variable = false;
  if (code == kFnFQConvert) {
    auto* flow = dynamic_cast<IFormulaFlow*>(AsModelObject(TargetOf(arguments[0].Token.get())));
    if (flow != nullptr)
      variable = flow->IsConversionDynamic(TargetOf(arguments[1].Token.get())) ||
                 flow->IsConversionDynamic(TargetOf(arguments[2].Token.get()));
  } else {
    auto* process = dynamic_cast<IFormulaProcess*>(context);
    auto* instance = dynamic_cast<IFormulaProcessInstance*>(context);
    for (size_t i = 0; i < arguments.size() && !variable; i += 2) {
      IDataObject* quantity = TargetOf(arguments[i].Token.get());
      if (process != nullptr)
        variable = process->HasDynamicInputConversion(quantity);
      else if (instance != nullptr)
        variable = instance->HasDynamicInputConversion(quantity);
    }
  }
  if (!variable) return kFormulaErrorNone;
  ShowErrorMessage(kVariableFlowQuantitiesMessage);
  return kFormulaErrorSyntax;
}

void TInfixParser::ReportFlowFunctionProblem() const {
  if (!FormulaProblemCollection()) return;
  TKuvoRootObject* context = GetEvaluationContext();
  AddFormulaProblem("");
  if (auto* object = dynamic_cast<TKuvoObject*>(context))
    AddFormulaProblem(object->GetKindCaption() + " " + object->GetDisplayNameWithType() + ": " +
                      kErrorInMathematicalFunction);
  else
    AddFormulaProblem(ObjectReferenceDisplayText(context) + ": " + kErrorInMathematicalFunction);
  AddFormulaProblem(std::string(text_));
}

int TInfixParser::ParseVariable(size_t& pos, TNode& out) {
  std::string qualifier;
  std::string name;
  if (!ScanParameterReference(text_, pos, qualifier, name)) return kFormulaErrorSyntax;
  auto token = TKuvoTokenVar::Resolve(qualifier, std::move(name));
  if (token->GetOwner() == nullptr) return kFormulaErrorUnresolvedOwner;
  out = TNode{std::move(token), 1};
  return kFormulaErrorNone;
}

int TInfixParser::ParseFlowArgument(size_t& pos, TNode& out) {
  const std::string name = ScanObjectName(text_, pos);
  TKuvoRootObject* owner = nullptr;
  TKuvoRootObject* found = FindReferencedObject(name, Ord(TObjectType::Flow), owner);
  TKuvoObject* flow = dynamic_cast<TKuvoObject*>(found);
  if (auto* flow_instance = dynamic_cast<IFormulaFlowInstance*>(found)) flow = flow_instance->GetFlow();
  if (flow == nullptr) {
    ShowWarningMessage("No matches found: \"" + name + "\".");
    return kFormulaErrorSyntax;
  }
  out = TNode{std::make_unique<TKuvoTokenObject>(owner, flow), 1};
  return kFormulaErrorNone;
}

int TInfixParser::ParseQuantityArgument(size_t& pos, TNode& out) {
  const std::string name = ScanObjectName(text_, pos);
  TKuvoRootObject* owner = nullptr;
  if (auto* quantity = dynamic_cast<TKuvoObject*>(FindReferencedObject(name, Ord(TObjectType::Quantity), owner))) {
    out = TNode{std::make_unique<TKuvoTokenObject>(owner, quantity), 1};
    return kFormulaErrorNone;
  }
  IObjectCache* cache = GetObjectCache();
  if (cache != nullptr && !name.empty()) {
    const std::string folder_name = name.front() == '\'' ? DequoteStr(name, '\'') : name;
    // The exact name first, so that a folder is never mistaken for another
    // whose name merely starts with it.
    IFolder* folder = cache->FindTypeByName(folder_name, TObjectType::Quantity, true);
    if (folder == nullptr) folder = cache->FindTypeByName(folder_name, TObjectType::Quantity, false);
    if (folder != nullptr) {
      out = TNode{std::make_unique<TKuvoTokenObject>(nullptr, folder), 1};
      return kFormulaErrorNone;
    }
  }
  ShowWarningMessage("No matches found: \"" + name + "\".");
  return kFormulaErrorSyntax;
}

int TInfixParser::ParseAndCondition(size_t& pos, TNode& out) {
  TNode left;
  if (int r = ParseOrCondition(pos, left)) return r;
  for (;;) {
    size_t next = pos;
    if (!SameText(ScanDottedIdentifier(text_, next, false), "and")) break;
    pos = next;
    TNode right;
    if (int r = ParseOrCondition(pos, right)) return r;
    std::vector<TNode> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(right));
    if (int r = Combine(kOpAnd, std::move(operands), left)) return r;
  }
  out = std::move(left);
  return kFormulaErrorNone;
}

int TInfixParser::ParseOrCondition(size_t& pos, TNode& out) {
  TNode left;
  if (int r = ParseComparison(pos, left)) return r;
  for (;;) {
    size_t next = pos;
    if (!SameText(ScanDottedIdentifier(text_, next, false), "or")) break;
    pos = next;
    TNode right;
    if (int r = ParseComparison(pos, right)) return r;
    std::vector<TNode> operands;
    operands.push_back(std::move(left));
    operands.push_back(std::move(right));
    if (int r = Combine(kOpOr, std::move(operands), left)) return r;
  }
  out = std::move(left);
  return kFormulaErrorNone;
}

int TInfixParser::ParseComparison(size_t& pos, TNode& out) {
  TNesting nesting(nesting_);
  if (nesting_ > kMaxInfixDepth) return kFormulaErrorSyntax;
  std::vector<TNode> operands;
  if (Peek(pos) == '(') {
    ++pos;
    TNode condition;
    if (int r = ParseAndCondition(pos, condition)) return r;
    if (!Expect(pos, ')')) return kFormulaErrorSyntax;
    operands.push_back(std::move(condition));
    return Combine(kOpParentheses, std::move(operands), out);
  }
  TNode left;
  if (int r = ParseSum(pos, left)) return r;
  uint8_t code;
  switch (Peek(pos)) {
    case '>': code = kOpGreater; break;
    case '<': code = kOpLess; break;
    case '=': code = kOpEqual; break;
    default: return kFormulaErrorSyntax;
  }
  ++pos;
  const char second = Peek(pos);
  if (code == kOpLess && (second == '=' || second == '>')) {
    code = second == '=' ? kOpLessEqual : kOpNotEqual;
    ++pos;
  } else if (code == kOpGreater && second == '=') {
    code = kOpGreaterEqual;
    ++pos;
  }
  TNode right;
  if (int r = ParseSum(pos, right)) return r;
  operands.push_back(std::move(left));
  operands.push_back(std::move(right));
  return Combine(code, std::move(operands), out);
}

std::string OperandText(const TKuvoTokenComplex& token, size_t index) {
  const TKuvoToken* operand = token.GetOperand(index);
  return operand != nullptr ? operand->GetText() : std::string();
}

}  // namespace

// ---- Parameter references ----

TKuvoTokenVar::TKuvoTokenVar(std::string_view reference) {
  ++live_count_;
  const size_t dot = reference.rfind('.');
  if (dot == std::string_view::npos) {
    FName = std::string(reference);
    ResolveOwner({});
    return;
  }
  FName = std::string(reference.substr(dot + 1));
  ResolveOwner(reference.substr(0, dot));
}

std::unique_ptr<TKuvoTokenVar> TKuvoTokenVar::Resolve(std::string_view qualifier, std::string name) {
  auto token = std::make_unique<TKuvoTokenVar>(std::move(name), nullptr);
  token->ResolveOwner(qualifier);
  return token;
}

std::unique_ptr<TKuvoTokenVar> TKuvoTokenVar::FromStoredName(std::string_view text) {
  TKuvoRootObject* context = GetEvaluationContext();
  const size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || FindParameterIn(context, text) != nullptr ||
      (context != nullptr && ResolveParameterOwner(text.substr(0, dot), context) == nullptr))
    return std::make_unique<TKuvoTokenVar>(std::string(text), context);
  return std::make_unique<TKuvoTokenVar>(text);
}

void TKuvoTokenVar::ResolveOwner(std::string_view qualifier) {
  TKuvoRootObject* context = GetEvaluationContext();
  if (qualifier.empty()) {
    FOwner = context;
    return;
  }
  FOwner = ResolveParameterOwner(qualifier, context);
  auto* context_object = dynamic_cast<TKuvoObject*>(context);
  auto* owner_object = dynamic_cast<TKuvoObject*>(FOwner);
  if (context_object != nullptr && owner_object != nullptr && owner_object != context_object &&
      owner_object->GetSTypeId() != Ord(TObjectType::GlobalParameter))
    FOwner = nullptr;
}

// ---- Writer ----

std::string TKuvoTokenComplex::GetText() const {
  static constexpr std::array<const char*, 14> kOperators = {"+", "-", "*", "/", "^", "", " and ",
                                                             " or ", ">", "<", "=", "<>", ">=", "<="};
  if (FCode == kOpParentheses) return "(" + OperandText(*this, 0) + ")";
  if (FCode <= kOpLessEqual) return OperandText(*this, 0) + kOperators[FCode] + OperandText(*this, 1);
  if (FCode <= kLastFunctionCode) {
    std::string text = FunctionNameOfCode(FCode) + "(";
    for (size_t i = 0; i < FOperands.size(); ++i) {
      if (i > 0) text += ";";
      text += FOperands[i]->GetText();
    }
    return text + ")";
  }
  return {};
}

std::string TKuvoTokenConst::GetText() const {
  std::string text = FText;
  ReplaceDecimalSeparator(AlternateDecimalSeparator(), kFormulaDecimalSeparator, text);
  return text;
}

std::string TKuvoTokenVar::GetText() const {
  TKuvoRootObject* context = GetEvaluationContext();
  const std::string name = DisplayParameterName(FName);
  if (FOwner == nullptr || FOwner == context) return name;
  if (auto* instance = dynamic_cast<IFormulaProcessInstance*>(context);
      instance != nullptr && instance->GetReferencedObject() != nullptr &&
      static_cast<TKuvoRootObject*>(instance->GetReferencedObject()) == FOwner)
    return name;
  // A global parameter set, like every model object, by its unique name:
  // quoted when it is no identifier, so that the text reads back.
  return ObjectReferenceDisplayText(FOwner) + "." + name;
}

std::string TKuvoTokenObject::GetText() const {
  std::string text;
  if (FOwner != nullptr && FOwner != GetEvaluationContext()) text = ObjectReferenceDisplayText(FOwner) + ".";
  if (TKuvoObject* object = AsModelObject(FTarget))
    text += object->GetUniqueName();
  else if (IFolder* folder = AsFolder(FTarget))
    text += QuotedFolderName(folder);
  return text;
}

std::string ObjectReferenceDisplayText(TKuvoRootObject* object) {
  if (auto* model_object = dynamic_cast<TKuvoObject*>(object)) return model_object->GetUniqueName();
  auto* instance = dynamic_cast<IFormulaInstance*>(object);
  if (instance == nullptr) return {};
  TKuvoObject* plan = instance->GetPlan();
  TKuvoRootObject* context = GetEvaluationContext();
  auto* context_instance = dynamic_cast<IFormulaInstance*>(context);
  std::string text;
  if (plan != nullptr && context != plan && (context_instance == nullptr || context_instance->GetPlan() != plan))
    text = plan->GetUniqueName() + ".";
  if (auto* process_instance = dynamic_cast<IFormulaProcessInstance*>(object))
    return text + process_instance->GetReferenceName();
  if (auto* flow_instance = dynamic_cast<IFormulaFlowInstance*>(object)) {
    TKuvoObject* flow = flow_instance->GetFlow();
    return text + (flow != nullptr ? UniqueNameOf(flow) : flow_instance->GetCaption());
  }
  return text + "Error_unknown_object";
}

// ---- Flow and quantity names ----

std::string ScanObjectName(std::string_view text, size_t& pos) {
  size_t p = pos;
  while (p <= text.size() && text[p - 1] == ' ') ++p;
  std::string name;
  if (p <= text.size() && IsQuote(text[p - 1])) {
    // A quoted name followed by "." and a further part ("'Plan A'.Steel")
    // reads as one dotted name; a lone quoted text as it stands.
    size_t end = p;
    name = ScanDottedIdentifier(text, end, false);
    if (name.empty()) {
      end = p;
      name = ScanQuotedText(text, end);
    }
    if (!name.empty()) p = end;
  } else {
    name = ScanDottedIdentifier(text, p, false);
  }
  if (!name.empty() && p < text.size() && text[p - 1] == '.' && text[p] >= '0' && text[p] <= '9') {
    size_t end = p + 1;
    while (end <= text.size() && text[end - 1] >= '0' && text[end - 1] <= '9') ++end;
    name += std::string(text.substr(p - 1, end - p));
    p = end;
  }
  pos = p;
  return name;
}

TKuvoRootObject* FindReferencedObject(std::string_view name, int32_t kind, TKuvoRootObject*& owner) {
  owner = nullptr;
  const std::array<TObjectType, 1> kinds = {static_cast<TObjectType>(kind)};
  TKuvoRootObject* context = GetEvaluationContext();
  const size_t last_dot = name.rfind('.');
  size_t last_quote = name.rfind('\'');
  if (last_quote == std::string_view::npos) last_quote = name.rfind('"');
  if (last_dot == std::string_view::npos || (last_quote != std::string_view::npos && last_quote > last_dot)) {
    IObjectCache* cache = GetObjectCache();
    return cache != nullptr ? cache->FindObjectByQualifiedName(name, kinds) : nullptr;
  }
  // D: the first "." that no quote character follows.
  size_t first_free_dot = last_dot;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '.' && name.find_first_of("'\"", i + 1) == std::string_view::npos) {
      first_free_dot = i;
      break;
    }
  }
  const std::string_view after_last = name.substr(last_dot + 1);
  if (first_free_dot == last_dot) {
    if (IsAllDigits(after_last)) return FindFrom(context, name, kinds);
    owner = FindFrom(context, name.substr(0, last_dot), kinds);
    return owner != nullptr ? owner->FindObjectByName(after_last, kinds) : nullptr;
  }
  owner = FindFrom(context, name.substr(0, first_free_dot), kFlowOwnerKinds);
  if (owner == nullptr) return nullptr;
  if (!after_last.empty() && IsAllDigits(after_last))
    return owner->FindObjectByName(name.substr(first_free_dot + 1), kinds);
  // Two owner levels: the middle part names an object inside the first, and
  // the object is found inside that one.
  const std::string_view middle = name.substr(first_free_dot + 1, last_dot - first_free_dot - 1);
  owner = owner->FindObjectByName(middle, kFlowOwnerKinds);
  return owner != nullptr ? owner->FindObjectByName(after_last, kinds) : nullptr;
}

// ---- The parser ----

int32_t ParseInfixFormula(std::string_view text, TKuvoTokenPtr& token) {
  token.reset();
  TInfixParser parser(text);
  size_t pos = 1;
  TNode result;
  const int r = parser.ParseSum(pos, result);
  if (r != kFormulaErrorNone) {
    SetFormulaErrorCode(r);
    return r;
  }
  token = std::move(result.Token);
  if (token && parser.Peek(pos) != '\0') {
    SetFormulaErrorCode(kFormulaErrorSyntax);
    return kFormulaErrorSyntax;
  }
  return kFormulaErrorNone;
}

}  // namespace kuvo
