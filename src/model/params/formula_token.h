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
#include "model/core/model_utils.h"

namespace kuvo {

class IFormulaExchangeList;
class IFormulaParameter;
class IFormulaParameterOwner;
class TKuvoObject;
class TKuvoRootObject;
class TKuvoToken;

// The deepest tree the parsers build. Deeper texts are refused as a syntax
// error, so that no text can exhaust the stack of the recursive parsers,
// writers and evaluation; real formulas stay far below it.
constexpr int kMaxFormulaDepth = 1000;

using TKuvoTokenPtr = std::unique_ptr<TKuvoToken>;
using TKuvoOperands = std::vector<TKuvoTokenPtr>;

// A formula parameter on the path that CheckVariables follows: its owner and
// name. A nil owner matches every owner (the name alone decides).
struct TParameterChainLink {
  const TKuvoRootObject* owner = nullptr;
  std::string name;
};
using TParameterChain = std::vector<TParameterChainLink>;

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

  // ---- Tree queries and rewriting (formula_tree.cpp) ----
  //
  // "The named parameter" of a variable is the parameter of that name
  // (without regard to case) of its owner: FindParameter of a parametrised
  // owner (IFormulaParameterOwner), FindInstanceParameter of a process
  // instance (IFormulaProcessInstance); none for any other owner. A nil owner
  // means the evaluation context. None of these raise for missing parameters
  // or objects. IsConstant and CheckVariables use parameter evaluation
  // states as marks: they must not overlap with an evaluation.
  //
  // Objects are compared by identity; an object token's object is GetObject.

  // Whether a variable or object token has the object as owner, or an object
  // token stands for it.
  virtual bool DependsOnObject(const TKuvoRootObject* object) const = 0;
  // Owners that are `old_object` become `new_object`; so do object targets.
  virtual void ReplaceObject(TKuvoRootObject* old_object, TKuvoRootObject* new_object) = 0;
  // Whether a variable names the parameter `name` of the object (directly,
  // or through a process instance that refers to the object).
  virtual bool ReferencesParameter(const TKuvoRootObject* object, std::string_view name) const { return false; }
  // Every variable that ReferencesParameter (object, old_name) gets new_name.
  virtual void RenameParameter(const TKuvoRootObject* object, std::string_view old_name, std::string_view new_name) {}
  // Whether the tree calls f_q_convert or vf_separation.
  virtual bool ContainsFlowFunction() const { return false; }
  // Whether a flow function of the tree applies to the flow and quantity.
  virtual bool FlowFunctionUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const { return false; }
  // Whether an object token has the object as owner or stands for it.
  virtual bool RefersToObject(const TKuvoRootObject* object) const { return false; }
  // Folder targets that stand in for a cached folder become the cached folder.
  virtual void ResolveReferences() {}
  // Whether a variable names the parameter, or a parameter whose formula
  // depends on it (followed through formulas; a cycle answers false).
  virtual bool DependsOnParameter(const IFormulaParameter* parameter) const { return false; }
  // Whether a variable has the object as owner, or names a parameter whose
  // formula DependsOnObjectDeep (a cycle answers false).
  virtual bool DependsOnObjectDeep(const TKuvoRootObject* object) const { return false; }
  // False when following the parameters the tree names closes a cycle
  // through process instances over plans. `visited` holds the instances seen
  // so far; those before `count` are checked, those at or after it are on
  // the current path.
  virtual bool CheckCycles(const TKuvoRootObject* object, std::vector<TKuvoRootObject*>& visited,
                           size_t& count) const {
    return true;
  }
  // A deep copy; variable and object owners that are `old_owner` become
  // `new_owner` in the copy. The caller owns the result.
  virtual TKuvoTokenPtr Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) const = 0;
  // Owners that are the old plan, or a process instance of it, become the new
  // plan or its process instance with the same instance id (unchanged when
  // the new plan has none).
  virtual void RetargetToPlan(const TKuvoObject* old_plan, TKuvoObject* new_plan) = 0;
  // Whether the value is fixed by the formula itself. A named parameter in
  // state 0 is checked once and marked 2 (its formula is constant) or 1 (it
  // is free, or its formula is not constant); other states answer whether
  // they are 2. Reaching a parameter under check (a cycle) answers false and
  // shows the warning "Invalid cross reference!" naming it. Flow functions
  // are not constant in a process of dynamic flow type 4 or 5 (or an
  // instance of one) with a parameter in state 1. Callers set the states to
  // 0 before a pass.
  virtual bool IsConstant() const = 0;
  // Adds the global parameter sets and model objects (other than plans) the
  // tree names to the dependency list (TKuvoObject::AddToDependencyList, the
  // arguments passed through). True when something was added.
  virtual bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                        bool skip_process_links) const {
    return false;
  }
  // False when a variable's owner lacks the named parameter.
  virtual bool IsEvaluable() const { return true; }
  // Whether the trees are alike: same structure, constants with the same text
  // (without regard to case) and value, variables with the same name (without
  // regard to case), object tokens with the same target; owners are alike
  // when they are `this_owner` and `other_owner` respectively or the same
  // object (IsSameRootObject). The base answers whether `other` is assigned.
  virtual bool IsEqual(const TKuvoToken* other, const TKuvoRootObject* this_owner,
                       const TKuvoRootObject* other_owner) const {
    return other != nullptr;
  }
  // Breaks cycles of formula parameters: `chain` holds the parameters being
  // followed (the caller starts it with the parameter whose formula this is).
  // A variable that names a parameter of the chain (same name without regard
  // to case, same owner) reports "Invalid cross reference!" to
  // FormulaProblemList and is renamed to "xxx" + name + "xxx", so that
  // evaluation no longer follows the cycle; the answer is then true.
  // Parameters in state 0 with a formula are followed and then marked up to
  // date (state 2). The chain is as it was afterwards.
  virtual bool CheckVariables(TParameterChain& chain) { return false; }
  // Appends the lower-case names of the variables not in the list yet.
  virtual void CollectVariableNames(std::vector<std::string>& names) const {}
  // Whether an object token's owner or object is a folder of the list
  // (sorted by folder id, GetId).
  virtual bool UsesFolder(const std::vector<IFolder*>& folders) const { return false; }
  // Re-points owners and object targets to what the resolver gives for their
  // GUIDs (model objects only); unknown GUIDs leave the reference as it is.
  // `requester` is handed to the resolver.
  virtual void RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester = nullptr) = 0;
  // Adds a required reference (GUID, required state 2, the object's class)
  // for every model object the tree names as owner or object.
  virtual void CollectReferences(TRequiredReferenceList& list) const = 0;
  // For a variable whose owner is a process instance lacking the named
  // parameter: true, with the name. Otherwise false and an empty name.
  virtual bool GetMissingInstanceParameter(std::string& name) const {
    name.clear();
    return false;
  }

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

  bool DependsOnObject(const TKuvoRootObject* object) const override;
  void ReplaceObject(TKuvoRootObject* old_object, TKuvoRootObject* new_object) override;
  bool ReferencesParameter(const TKuvoRootObject* object, std::string_view name) const override;
  void RenameParameter(const TKuvoRootObject* object, std::string_view old_name, std::string_view new_name) override;
  bool ContainsFlowFunction() const override;
  bool FlowFunctionUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const override;
  bool RefersToObject(const TKuvoRootObject* object) const override;
  void ResolveReferences() override;
  bool DependsOnParameter(const IFormulaParameter* parameter) const override;
  bool DependsOnObjectDeep(const TKuvoRootObject* object) const override;
  bool CheckCycles(const TKuvoRootObject* object, std::vector<TKuvoRootObject*>& visited,
                   size_t& count) const override;
  TKuvoTokenPtr Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) const override;
  void RetargetToPlan(const TKuvoObject* old_plan, TKuvoObject* new_plan) override;
  bool IsConstant() const override;
  bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                bool skip_process_links) const override;
  bool IsEvaluable() const override;
  bool IsEqual(const TKuvoToken* other, const TKuvoRootObject* this_owner,
               const TKuvoRootObject* other_owner) const override;
  bool CheckVariables(TParameterChain& chain) override;
  void CollectVariableNames(std::vector<std::string>& names) const override;
  bool UsesFolder(const std::vector<IFolder*>& folders) const override;
  void RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester = nullptr) override;
  void CollectReferences(TRequiredReferenceList& list) const override;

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

  bool DependsOnObject(const TKuvoRootObject*) const override { return false; }
  void ReplaceObject(TKuvoRootObject*, TKuvoRootObject*) override {}
  TKuvoTokenPtr Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) const override;
  void RetargetToPlan(const TKuvoObject*, TKuvoObject*) override {}
  bool IsConstant() const override { return true; }
  bool IsEqual(const TKuvoToken* other, const TKuvoRootObject* this_owner,
               const TKuvoRootObject* other_owner) const override;
  void RemapReferences(const TReferenceResolver&, IChangeTrackedObj* = nullptr) override {}
  void CollectReferences(TRequiredReferenceList&) const override {}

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
  // The same with the owner's qualifier ("" for none) and the name apart,
  // for names that hold a "." themselves.
  static std::unique_ptr<TKuvoTokenVar> Resolve(std::string_view qualifier, std::string name);
  // The name of a stored "!name|" variable, read in the context. The writer
  // puts the context's own parameters there by their bare name, which may
  // hold a "." itself: a parameter of the context called so keeps that
  // name, and so does a dotted text whose qualifier names no object; only
  // otherwise is it resolved as a qualified reference (older texts).
  static std::unique_ptr<TKuvoTokenVar> FromStoredName(std::string_view text);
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

  bool DependsOnObject(const TKuvoRootObject* object) const override;
  void ReplaceObject(TKuvoRootObject* old_object, TKuvoRootObject* new_object) override;
  bool ReferencesParameter(const TKuvoRootObject* object, std::string_view name) const override;
  void RenameParameter(const TKuvoRootObject* object, std::string_view old_name, std::string_view new_name) override;
  bool DependsOnParameter(const IFormulaParameter* parameter) const override;
  bool DependsOnObjectDeep(const TKuvoRootObject* object) const override;
  bool CheckCycles(const TKuvoRootObject* object, std::vector<TKuvoRootObject*>& visited,
                   size_t& count) const override;
  TKuvoTokenPtr Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) const override;
  void RetargetToPlan(const TKuvoObject* old_plan, TKuvoObject* new_plan) override;
  bool IsConstant() const override;
  bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                bool skip_process_links) const override;
  bool IsEvaluable() const override;
  bool IsEqual(const TKuvoToken* other, const TKuvoRootObject* this_owner,
               const TKuvoRootObject* other_owner) const override;
  bool CheckVariables(TParameterChain& chain) override;
  void CollectVariableNames(std::vector<std::string>& names) const override;
  void RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester = nullptr) override;
  void CollectReferences(TRequiredReferenceList& list) const override;
  bool GetMissingInstanceParameter(std::string& name) const override;

  // The parameter the variable names (see above); nil when none.
  IFormulaParameter* FindNamedParameter() const;
  // The parameter of that name in a parametrised object or a process
  // instance; nil for any other object and when there is none.
  static IFormulaParameter* FindParameterIn(TKuvoRootObject* object, std::string_view name);
  // The parameter of that name in `target` through IFormulaParameterOwner,
  // remembered until the target or the parameter layout changes; nil (and
  // `owner` nil) when the target is no parameter owner or has no such
  // parameter.
  IFormulaParameter* ResolveIn(TKuvoRootObject* target, IFormulaParameterOwner*& owner) const;

  static int32_t LiveCount() { return live_count_.load(); }

 private:
  // Finds the owner the qualifier names from the evaluation context.
  void ResolveOwner(std::string_view qualifier);
  std::string GetStoredText(bool by_guid) const;
  void SetName(std::string name) {
    FName = std::move(name);
    resolved_ = {};
  }

  struct TResolved {
    TKuvoRootObject* target = nullptr;
    uint64_t stamp = 0;
    IFormulaParameterOwner* owner = nullptr;
    IFormulaParameter* parameter = nullptr;
  };

  std::string FName;
  TKuvoRootObject* FOwner = nullptr;
  mutable TResolved resolved_;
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

  bool DependsOnObject(const TKuvoRootObject* object) const override;
  void ReplaceObject(TKuvoRootObject* old_object, TKuvoRootObject* new_object) override;
  bool RefersToObject(const TKuvoRootObject* object) const override;
  void ResolveReferences() override;
  TKuvoTokenPtr Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner) const override;
  void RetargetToPlan(const TKuvoObject* old_plan, TKuvoObject* new_plan) override;
  bool IsConstant() const override { return true; }
  bool CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                bool skip_process_links) const override;
  bool IsEqual(const TKuvoToken* other, const TKuvoRootObject* this_owner,
               const TKuvoRootObject* other_owner) const override;
  bool UsesFolder(const std::vector<IFolder*>& folders) const override;
  void RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester = nullptr) override;
  void CollectReferences(TRequiredReferenceList& list) const override;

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
