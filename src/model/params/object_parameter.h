// A named parameter of a parametrised model object (plan, process, global
// parameter set) or of a process instance.
//
// A parameter is free (no formula: its value is set by a user, a scenario or
// the engine) or defined by a formula whose value is computed in the context
// of its owner. Besides the value it carries an optional minimum and maximum
// (kParamValueNotSet when not set), a standard deviation in whole percent, a
// comment, the evaluation state that drives lazy evaluation, and its former
// names.
//
// Four external forms: the "#p#" line of the model text stream
// (ToStreamText / ReadFromStreamText), a JSON object (WriteJSON /
// TLazyObjectParameter::LoadFromJSON), a database row read by field id
// (Init / LoadFromRecord) and the tab-separated display line of change
// reports (ParameterToTabbedText).
//
// Formulas are read and written relative to the evaluation context
// (evaluation_context.h): whoever parses or writes a parameter's formula
// (stream line, row with a formula column, JSON, display line) pushes the
// object that owns the parameter first.
//
// Ownership: the parameter owns its formula token; a token belongs to exactly
// one parameter at a time (AssignFrom and Clone give the copy its own cloned
// token, TakeFormulaFrom moves it). The parameter itself is owned by its
// owner's parameter list; interfaces obtained from it never free it.
//
// Threads: parameters are used on the one thread that does all formula work.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/core/model_interfaces.h"
#include "model/params/formula_objects.h"
#include "model/params/formula_token.h"

namespace kuvo {

class IDataSet;
class TJSONObjectSOAdapter;
class TKuvoRootObject;

// The value of a minimum or maximum that is not set. Exactly representable;
// a limit is not set exactly when it equals this value. Shared with the
// scenario settings that read parameter ranges.
constexpr double kParamValueNotSet = -9999.125;

// Evaluation states of a parameter.
constexpr uint8_t kParamStateUndecided = 0;   // the formula must be checked or evaluated
constexpr uint8_t kParamStateChanged = 1;     // set from outside, or depends on something changed
constexpr uint8_t kParamStateUpToDate = 2;
constexpr uint8_t kParamStateEvaluating = 3;  // met again: answers the stored value (stops cycles)
constexpr uint8_t kParamStateChecking = 4;    // under the constant check; met again: a cycle

// The markers of the stream line.
inline constexpr std::string_view kParamLineMarker = "#p#";
inline constexpr std::string_view kNameHistoryMarker = "#nh#";

// The field ids of the columns a parameter is read from. A field id of 0
// stands for a column the table lacks: it is never read and gives the
// empty value (tables without formula column pass DropFormula true).
struct TParameterFieldIds {
  int32_t Name = 0;
  int32_t Formula = 0;
  int32_t Value = 0;
  int32_t Minimum = 0;
  int32_t Maximum = 0;
  int32_t Comment = 0;
  int32_t Deviation = 0;
  int32_t NameHistory = 0;
};

class TObjectParameter : public IFormulaParameter, public IVisitableDataModelElement {
 public:
  // A free parameter: value 0, no minimum or maximum, deviation 0, no
  // comment, no history, state 2.
  explicit TObjectParameter(std::string name = {});
  ~TObjectParameter() override;
  TObjectParameter(const TObjectParameter&) = delete;
  TObjectParameter& operator=(const TObjectParameter&) = delete;

  // A new parameter read from the record's current row (LoadFromRecord).
  static std::unique_ptr<TObjectParameter> CreateFromRecord(const TParameterFieldIds& ids, IDataSet& record,
                                                            bool drop_formula);

  // ---- Construction and loading ----

  // The common filler. Without a record: the name (SetName), the formula
  // dropped unless values_only, value 0, no minimum or maximum, deviation 0,
  // empty comment. With a record, in this order: the name (SetName); the
  // formula: dropped with drop_formula, also when its text is empty and not
  // values_only, else parsed from the stored form (ParseFormula) unless
  // values_only keeps an existing formula; the value; unless values_only:
  // minimum, maximum and the comment without trailing white space; the
  // deviation; the name history. The state ends as 2 either way. Parsing
  // needs the owner pushed as evaluation context; a non-numeric object id in
  // the formula raises EConvertError.
  void Init(const std::string& name, IDataSet* record, const TParameterFieldIds& ids, bool drop_formula,
            bool values_only);
  // Frees the formula, then Init from the record (values_only false).
  void LoadFromRecord(const TParameterFieldIds& ids, IDataSet& record, bool drop_formula);

  // Reads the JSON form; the base does nothing (see TLazyObjectParameter).
  virtual void LoadFromJSON(const TJSONObjectSOAdapter& adapter) {}
  // Adds the required references of the formula (model objects it names).
  virtual void CollectReferences(TRequiredReferenceList& list) const;

  // ---- IFormulaParameter ----

  TKuvoToken* GetFormula() const override { return FFormula.get(); }
  double GetValue() const override { return FValue; }
  const std::string& GetName() const override { return FName; }
  uint8_t GetEvaluationState() const override { return FEvaluationState; }
  void SetEvaluationState(uint8_t state) override { FEvaluationState = state; }

  // ---- Accessors ----

  // "*." + name.
  std::string GetWildcardName() const { return "*." + FName; }
  // No formula.
  bool IsFree() const { return FFormula == nullptr; }

  // AddToNameHistory (new_name), then the name becomes new_name.
  void SetName(const std::string& new_name);
  // Appends the current name to the history when it is not empty, differs
  // from new_name (exactly) and is not in the history yet (without regard to
  // case).
  void AddToNameHistory(const std::string& new_name);
  // The former names as the comma-separated text of a string list: names
  // holding a blank, a comma, a double quote or a control character are in
  // double quotes with inner quotes doubled.
  const std::string& GetNameHistory() const { return FNameHistory; }
  void SetNameHistory(std::string text) { FNameHistory = std::move(text); }
  // The former names, oldest first.
  std::vector<std::string> GetNameHistoryList() const;

  // Frees the current formula unless it is the same token, then takes
  // `token` (nil makes the parameter free).
  void SetFormula(TKuvoTokenPtr token);
  // Moves this parameter's formula to `target` (SetFormula); this parameter
  // becomes free without its token being freed.
  void TakeFormulaFrom(TObjectParameter& target);

  void SetValue(double value) { FValue = value; }
  double GetMin() const { return FMin; }
  void SetMin(double value) { FMin = value; }
  double GetMax() const { return FMax; }
  void SetMax(double value) { FMax = value; }
  bool HasMin() const { return FMin != kParamValueNotSet; }
  bool HasMax() const { return FMax != kParamValueNotSet; }
  // Whole percent.
  int32_t GetStandardDeviation() const { return FStandardDeviation; }
  void SetStandardDeviation(int32_t percent) { FStandardDeviation = percent; }
  const std::string& GetComment() const { return FComment; }
  void SetComment(std::string comment) { FComment = std::move(comment); }

  // The read access other modules and visitors use.
  IParameterDataObject& AsParameterDataObject() { return data_view_; }

  // ---- Values ----

  // The value of `parameter` for formulas: 1.0 without a parameter; the
  // stored value in state 2; otherwise the value the context computes (a
  // parametrised object's GetParameterValue, a process instance's
  // EvaluateParameter, by name); with any other context the stored value.
  static double GetValue(const TObjectParameter* parameter, TKuvoRootObject* context);

  // ---- Copies ----

  // Takes everything from `source`: the name (SetName), the formula (nil
  // without one or with drop_formula, else source's formula cloned with its
  // old_owner references moved to new_owner), value, minimum, maximum,
  // deviation, comment, state and name history (source's history wins).
  void AssignFrom(const TObjectParameter& source, const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                  bool drop_formula);
  // A new parameter filled by AssignFrom (this, ...). The caller owns it.
  std::unique_ptr<TObjectParameter> Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                                          bool drop_formula) const;
  // Re-points the formula's owners and object targets by GUID.
  void RemapReferences(const TReferenceResolver& resolver, IChangeTrackedObj* requester = nullptr);

  // ---- Comparison ----

  // The first difference: names without regard to case (its sign orders the
  // names); then values, minima, maxima and deviations (CompareValues); then
  // formulas (-1 when only `other` has one, 1 when only this, -1 when they
  // are not IsEqual with the two owners); then comments with regard to case.
  // 0 when alike. Beyond the names the sign only tells that they differ.
  int CompareTo(const TObjectParameter& other, const TKuvoRootObject* owner_of_this,
                const TKuvoRootObject* owner_of_other) const;

  // ---- Visiting ----

  // EArgumentException ("aVisitor") for a nil visitor. A parameter visitor
  // gets this parameter's IParameterDataObject; a token visitor then also
  // visits the formula.
  void Accept(IDataModelVisitor* visitor) override;

  // ---- Forms ----

  // The "#p#" line: marker, name, formula (stream text), value, minimum,
  // maximum, deviation, comment, "#nh#", name history. CR LF pairs are
  // removed from the comment first, and the parameter keeps the shortened
  // comment.
  std::string ToStreamText();
  // Reads a "#p#" line, or an older line without marker (name, formula,
  // value, deviation, comment; minimum and maximum then stay as they were).
  // With keep_formula_in_comment the formula is left as it is and the
  // comment becomes the comment field, CR LF and the formula field's text.
  // Bad numbers read as 0; a formula that does not parse leaves the
  // parameter free. A non-numeric object id raises EConvertError.
  void ReadFromStreamText(std::string_view line, bool keep_formula_in_comment);
  // The JSON keys "name", "comment", "min", "max", "standardDeviation",
  // "value", "nameHistory", "token" (stored form with GUIDs; empty for a free
  // parameter), in this order.
  void WriteJSON(TJSONObjectSOAdapter& adapter) const;

 protected:
  // The stored-form text written under "token": the formula's storage text,
  // empty without formula.
  virtual std::string GetTokenText() const;

 private:
  // IParameterDataObject for visitors and other modules.
  class TDataView final : public IParameterDataObject {
   public:
    explicit TDataView(TObjectParameter& owner) : owner_(owner) {}
    std::string GetName() const override { return owner_.FName; }
    std::string GetWildcardName() const override { return owner_.GetWildcardName(); }
    bool IsFree() const override { return owner_.IsFree(); }

   private:
    TObjectParameter& owner_;
  };

  std::string FName;
  std::string FNameHistory;
  TKuvoTokenPtr FFormula;
  double FValue = 0;
  double FMin = kParamValueNotSet;
  double FMax = kParamValueNotSet;
  int32_t FStandardDeviation = 0;
  std::string FComment;
  uint8_t FEvaluationState = kParamStateUpToDate;
  TDataView data_view_{*this};
};

// A parameter read from JSON: its formula stays in its stored text (with
// GUID references) and is never parsed; the text names the objects the
// formula refers to and is written back unchanged.
class TLazyObjectParameter : public TObjectParameter {
 public:
  explicit TLazyObjectParameter(std::string name = {}) : TObjectParameter(std::move(name)) {}

  // "name", "comment" (texts only when strings), "min", "max", "value"
  // (numbers), "standardDeviation" (integers only), "nameHistory", "token"
  // (into the stored formula); anything else gives the default (empty,
  // kParamValueNotSet for the limits, 0). The formula becomes nil; the state
  // stays 2.
  void LoadFromJSON(const TJSONObjectSOAdapter& adapter) override;
  // For each "{" of the stored formula: the 38 characters from it as a GUID,
  // the next character skipped, the digits after it as the kind (0 when
  // none); one required reference (GUID, state 2, kind) each. EConvertError
  // when a "{" does not start a GUID text.
  void CollectReferences(TRequiredReferenceList& list) const override;

  const std::string& GetStoredFormula() const { return FStoredFormula; }
  void SetStoredFormula(std::string text) { FStoredFormula = std::move(text); }

 protected:
  // The formula when there is one, else the stored text as read.
  std::string GetTokenText() const override;

 private:
  std::string FStoredFormula;
};

// The tab-separated display line of a parameter: name, formula display text
// (in the current evaluation context; empty when free), the value formatted
// with `precision_fmt` (FormatPrecision, foundation/number_text.h), the minimum and maximum
// (FormatOptionalFloat), the deviation with " %", the comment.
std::string ParameterToTabbedText(const TObjectParameter& parameter, std::string_view precision_fmt = "%.3g");
// Empty for kParamValueNotSet exactly; else the general number text.
std::string FormatOptionalFloat(double x);


}  // namespace kuvo
