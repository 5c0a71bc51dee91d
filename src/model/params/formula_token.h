// Formulas as token trees, and their stored form.
//
// A formula (of a parameter, a dynamic flow specification, a utilisation
// quote) is a tree of tokens: operators and built-in functions
// (TKuvoTokenComplex) over numeric constants (TKuvoTokenConst), parameter
// references (TKuvoTokenVar) and references to objects or folders
// (TKuvoTokenObject).
//
// The stored form is the prefix text in which formulas are kept in JSON (key
// "token", GetStorageText: objects by GUID) and in the model text stream and
// dataset rows (GetStreamText: objects by id). Every token ends with "|":
//   constant   " " + text + "|"             (the text as it was read or typed)
//   variable   "!" + name + "|", or '"' + owner reference + "|" + "!" + name + "|"
//   object     "#" + id + "|" + type + "|", optionally after '#"' + owner reference + "|"
//   complex    letter of the code + the operands' stored forms + "|"
// e.g. 2*(a+b) is stored as "B 2|E@!a|!b||||".
//
// Everything is relative to the evaluation context (evaluation_context.h): a
// reference to the context object is written without qualification, and an
// unqualified name that is read back belongs to the context. Callers push the
// object that owns the formula before they parse or write it.
//
// Ownership: a tree has exactly one owner (a parameter, a dynamic flow
// specification, a utilisation quote, or the complex token above it). A
// complex token owns its operands. Tokens never own the objects they refer
// to: owners and targets are plain references into the object cache, valid as
// long as those objects live.
//
// Threads: the caller's, like all formula work.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/core/model_interfaces.h"

namespace kuvo {

class IFormulaExchangeList;
class TKuvoObject;
class TKuvoRootObject;
class TKuvoToken;

// The deepest tree the parsers build. Deeper texts are refused as a syntax
// error, so that no text can exhaust the stack of the recursive parsers,
// writers and evaluation; real formulas stay far below it.
constexpr int kMaxFormulaDepth = 1000;

using TKuvoTokenPtr = std::unique_ptr<TKuvoToken>;
using TKuvoOperands = std::vector<TKuvoTokenPtr>;

// A visitor that wants to see formula tokens as well as model objects.
class IDataModelTokenVisitor : public IDataModelVisitor {
 public:
  using IDataModelVisitor::Process;
  virtual void Process(IMathFormulaToken* token) = 0;
};

// The abstract token.
class TKuvoToken : public IVisitableToken, public IMathFormulaToken {
 public:
  ~TKuvoToken() override = default;
  TKuvoToken(const TKuvoToken&) = delete;
  TKuvoToken& operator=(const TKuvoToken&) = delete;

  // Hands the token to the visitor when it is a token visitor
  // (IDataModelTokenVisitor); complex tokens then hand on their operands.
  // EArgumentException for a nil visitor ("aVisitor").
  void Accept(IDataModelVisitor* visitor) override;
  // The stored form with objects by GUID (JSON key "token").
  virtual std::string GetStorageText() const = 0;
  bool IsVariable() const override { return false; }
  // The display form (formula_parser.h).
  std::string GetText() const override = 0;
  // The stored form with objects by id (model text stream, dataset rows).
  virtual std::string GetStreamText() const = 0;
  // The value in the current evaluation context (formula_eval.h). Problems
  // inside the formula do not raise: they set FormulaErrorCode.
  virtual double Evaluate() const = 0;
  // The value for one quantity (or quantity folder), used by dynamic flows
  // (formula_eval.h); Evaluate unless a class says otherwise.
  virtual double EvaluateFor(IDataObject* quantity) const;
  // EvaluateFor (quantity) times the inputs of IO type 1 of the list, each
  // converted into the quantity (formula_eval.h).
  double ScaledInputTotal(IFormulaExchangeList& list, IDataObject* quantity) const;

 protected:
  TKuvoToken() = default;
};

// An operator or built-in function over its operands (function_table.h).
class TKuvoTokenComplex final : public TKuvoToken {
 public:
  // Takes the operands over.
  TKuvoTokenComplex(uint8_t code, TKuvoOperands operands);
  ~TKuvoTokenComplex() override;

  uint8_t GetCode() const { return FCode; }
  size_t GetOperandCount() const { return FOperands.size(); }
  // Nil outside the operands.
  TKuvoToken* GetOperand(size_t index) const { return index < FOperands.size() ? FOperands[index].get() : nullptr; }

  void Accept(IDataModelVisitor* visitor) override;
  std::string GetStorageText() const override;
  std::string GetText() const override;
  std::string GetStreamText() const override;
  double Evaluate() const override;
  double EvaluateFor(IDataObject* quantity) const override;

  // Live instances, for diagnostics.
  static int32_t LiveCount() { return live_count_.load(); }

 private:
  double EvaluateOperand(size_t index) const;

  uint8_t FCode;
  TKuvoOperands FOperands;
  static std::atomic<int32_t> live_count_;
};

// A numeric constant. The text is kept as it was read or typed (digits,
// exponent, precision): formulas are written with that text, never with a
// formatted number.
class TKuvoTokenConst final : public TKuvoToken {
 public:
  // Converts the text with '.' as decimal separator; when that fails the
  // value is 0 and FormulaErrorCode becomes 3. Never raises.
  explicit TKuvoTokenConst(std::string text);
  ~TKuvoTokenConst() override;

  double GetValue() const { return FValue; }
  const std::string& GetConstText() const { return FText; }

  std::string GetStorageText() const override;
  std::string GetText() const override;
  std::string GetStreamText() const override;
  double Evaluate() const override { return FValue; }

  static int32_t LiveCount() { return live_count_.load(); }

 private:
  double FValue = 0;
  std::string FText;
  static std::atomic<int32_t> live_count_;
};

// A reference to the parameter `name` of the owner. A nil owner, or the
// context as owner, means the evaluation context.
class TKuvoTokenVar final : public TKuvoToken {
 public:
  // Resolves a parameter reference as the display form writes it: the name
  // is the part after the last "."; the parts before it name the owner,
  // looked up from the evaluation context among processes, plans and global
  // parameter sets (formula_parser.cpp). An unqualified name gets the
  // context as owner (nil when the stack is empty). When the context is a
  // model object, an owner that is another model object and no global
  // parameter set is dropped (nil): a formula names only the parameters of
  // its own object and of global parameter sets.
  explicit TKuvoTokenVar(std::string_view reference);
  // A variable with the name and owner given, nothing resolved.
  TKuvoTokenVar(std::string name, TKuvoRootObject* owner);
  ~TKuvoTokenVar() override;
  // A copy of name and owner.
  static std::unique_ptr<TKuvoTokenVar> CreateCopy(const TKuvoTokenVar& other);

  const std::string& GetName() const { return FName; }
  TKuvoRootObject* GetOwner() const { return FOwner; }
  void SetOwner(TKuvoRootObject* owner) { FOwner = owner; }

  bool IsVariable() const override { return true; }
  std::string GetStorageText() const override;
  std::string GetText() const override;
  std::string GetStreamText() const override;
  double Evaluate() const override;
  double EvaluateFor(IDataObject* quantity) const override;

  static int32_t LiveCount() { return live_count_.load(); }

 private:
  std::string GetStoredText(bool by_guid) const;

  std::string FName;
  TKuvoRootObject* FOwner = nullptr;
  static std::atomic<int32_t> live_count_;
};

// A reference to a model object (flow, quantity, plan, process, global
// parameter set) or a folder, optionally qualified by the object in whose
// terms it is read (a process instance maps flows through its replacements).
class TKuvoTokenObject final : public TKuvoToken {
 public:
  // `target` is a model object (TKuvoObject) or a folder (IFolder).
  TKuvoTokenObject(TKuvoRootObject* owner, IDataObject* target);
  ~TKuvoTokenObject() override;

  TKuvoRootObject* GetOwner() const { return FOwner; }
  void SetOwner(TKuvoRootObject* owner) { FOwner = owner; }
  IDataObject* GetTarget() const { return FTarget; }
  // The object the token stands for now: the owner (or, without owner, the
  // evaluation context) maps the target; a folder target, or no mapping
  // object, gives the target itself.
  IDataObject* GetObject() const;

  std::string GetStorageText() const override;
  std::string GetText() const override;
  std::string GetStreamText() const override;
  double Evaluate() const override;

  static int32_t LiveCount() { return live_count_.load(); }

 private:
  std::string GetStoredText(bool by_guid) const;

  TKuvoRootObject* FOwner = nullptr;
  IDataObject* FTarget = nullptr;
  static std::atomic<int32_t> live_count_;
};

// ---- The stored form ----

// Parses the stored form in the current evaluation context. An empty text
// gives no token and 0. Otherwise the result is FormulaErrorCode after the
// parse: 0, 1 (a character that starts no token, a wrong operand count, a
// missing "|", an unreadable owner reference), 3 (a constant that is no
// number) or 4 (no evaluation context, or an owner reference that resolves to
// nothing); on an error no token is handed out. Characters after the first
// complete token are ignored. Nesting far beyond kMaxFormulaDepth gives 1.
// An object reference whose object is found
// nowhere yields no token and no error. A non-numeric id or type field of an
// object reference raises EConvertError.
int32_t ParseFormula(std::string_view text, TKuvoTokenPtr& token);

// The owner reference texts of the stored form. A model object: "id.stype"
// (or "{GUID}.stype"). An instance object of a plan: "instance.type" when the
// context is the instance's own plan, else "plan.2.instance.type" (the plan by
// id or GUID), where the type is the short type id of the process or sub-plan
// a process instance refers to (minus its end-of-life kind when it refers to
// nothing), or of a flow instance's flow (4 without flow; 400000 in the
// four-part stream text). Anything else: an empty text.
std::string ObjectReferenceStreamText(TKuvoRootObject* object);
std::string ObjectReferenceGuidText(TKuvoRootObject* object);
// The object an owner reference text stands for, found through the
// evaluation context (the instances of its plan) and the object cache; nil
// when none. Commas are read as dots. A part that does not convert sets
// FormulaErrorCode to 1 and gives what was found before (normally nil).
TKuvoRootObject* ResolveObjectReferenceText(std::string_view text);

// ---- Shared by the formula code ----

// The model object behind an object reference target; nil for a folder.
TKuvoObject* AsModelObject(IDataObject* object);
// The folder behind a target; nil for a model object.
IFolder* AsFolder(IDataObject* object);

}  // namespace kuvo
