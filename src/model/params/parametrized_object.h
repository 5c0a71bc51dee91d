// TParametrizedKuvoObject: the model object that owns named parameters, the
// base of plans, processes and global parameter sets.
//
// It keeps its parameters in a TParamList, hands their values to the formula
// evaluator (IFormulaParameterOwner), evaluates its formula parameters lazily
// and keeps their evaluation states consistent when values change, finds and
// cuts formula cycles, and adds its parameters to every form of the object:
// JSON ("parameters"), the model text stream (a count line and one "#p#" line
// per parameter), the change comparison, searches and dependency lists.
//
// Evaluation states (object_parameter.h): 0 undecided, 1 changed, 2 up to
// date, 3 under evaluation, 4 under check. The cycle of a parameter:
// loading leaves 2; SetParameterValue marks 1; UpdateParameterStates turns
// every formula parameter into 1 (must be evaluated) or 2; EvaluateParameters
// and GetParameterValue bring them to 2 (3 while computing, which also stops
// cycles: a formula that reaches a parameter under evaluation reads its
// stored value).
//
// Formulas are relative to the evaluation context: every operation here that
// parses, writes or evaluates a formula pushes the object itself first and
// pops it afterwards (also when an exception passes). GetParameterValue is
// the exception: it is called while the object is the context already.
//
// Lookups by name: a sorted list (the default) is searched by halving; an
// unsorted list (a global parameter set before it is stored) through a name
// index the object keeps beside the list, so that evaluating many formulas
// never scans the whole list per variable. The index is checked on every use
// and rebuilt when the list changed; a name that is not in the index costs
// one scan of the list.
//
// Ownership: the object owns its list and its parameters (freed by Clear,
// which Assign and the destructor run). Parameters handed out stay owned by
// the object; they are valid until the list changes.
//
// Threads: the one thread that does formula work; the context stack,
// FormulaErrorCode and the evaluation states are unguarded.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/core/model_interfaces.h"
#include "model/core/scenario_object.h"
#include "model/params/formula_objects.h"
#include "model/params/param_list.h"

namespace kuvo {

class TKuvoChangeReport;
class TKuvoFileStream;
class TParameterRenames;

// What parametrised objects need of the object cache beyond IObjectCache,
// reached by dynamic_cast from GetObjectCache() (like IQAStatusBatch). A
// cache without it saves the repaired object with an ordinary SaveObject
// (no comparison) and hands no rename map to change reports.
class IParameterCacheServices {
 public:
  // While set, the update pass over dependent objects at the end of
  // SaveObject does nothing.
  virtual void SetUpdatesSuppressed(bool suppressed) = 0;
  // Clears the cache's change reports (TChangeReports::Clear) and its list
  // of pending updates.
  virtual void ClearChangeReports() = 0;
  // The cache's current map of parameter renames; nil when none. Not owned
  // by the caller.
  virtual TParameterRenames* GetParameterRenames() = 0;

 protected:
  virtual ~IParameterCacheServices() = default;
};

class TParametrizedKuvoObject : public TScaleableKuvoObject, public IParametrizedObject, public IFormulaParameterOwner {
 public:
  // An empty sorted parameter list; formulas are read as formulas.
  TParametrizedKuvoObject();
  // Frees the parameters and the list.
  ~TParametrizedKuvoObject() override;

  // ---- Parameters ----

  // Adds to the list; the list decides the position (sorted: by name).
  // Takes the parameter over.
  void AddParameter(std::unique_ptr<TObjectParameter> parameter);
  // The parameter of that name (without regard to case); nil for an empty
  // name or when none.
  TObjectParameter* FindParameter(std::string_view name) override;
  const TObjectParameter* FindParameter(std::string_view name) const;
  // The value for formulas: 0 when there is no such parameter; the stored
  // value of a free parameter or one in state 2 or 3; otherwise the formula
  // is evaluated (state 3 meanwhile, 2 afterwards). Does not push a context.
  // An exception from the evaluation passes on and leaves the state 3.
  double GetParameterValue(std::string_view name) override;
  double GetParameterValueOf(IFormulaParameter* parameter) override;
  // A new free parameter with the value and state 1 when there is none of
  // that name; otherwise the value is stored and the state becomes 1 when
  // it differs from the stored one (exactly; NaN always differs).
  void SetParameterValue(std::string_view name, double value);
  // Some parameter has a formula.
  bool HasFormulaParameters() const;
  size_t GetParameterCount() const override { return static_cast<size_t>(FParameters.Count()); }
  // Nil outside 0 .. count - 1.
  TObjectParameter* GetParameter(size_t index) override;
  TParamList& GetParameters() { return FParameters; }
  const TParamList& GetParameters() const { return FParameters; }

  bool GetKeepFormulasInComments() const { return FKeepFormulasInComments; }
  // While true, parameters read from the model text stream keep their
  // formula text in their comment instead of a formula (plans set it while
  // they read their lines).
  void SetKeepFormulasInComments(bool keep) { FKeepFormulasInComments = keep; }

  // ---- IParametrizedObject ----

  // Every parameter gets the state.
  void SetParameterStates(uint8_t state) override { FParameters.SetStates(state); }

  // ---- Virtual operations introduced here ----

  // A formula's flow function applies to the flow and quantity.
  virtual bool FormulaUsesFlow(const TKuvoRootObject* flow, const TKuvoRootObject* quantity) const;
  // Processes and plans scale what belongs to a flow; false here.
  virtual bool RescaleFlow(TKuvoObject* flow, double factor) { return false; }
  // Some formula refers to the object through an object token.
  virtual bool FormulaRefersToObject(const TKuvoRootObject* object) const;
  // The parameter of that name exists and has a formula.
  virtual bool HasFormula(std::string_view name) const;
  // Computes every parameter not in state 2 (formula parameters by their
  // formula, with the object as context; problems reported through
  // ReportFormulaError) and leaves every parameter in state 2.
  virtual void EvaluateParameters();
  // After values changed: every formula parameter becomes 1 (to be
  // evaluated) or 2 (its formula depends only on what is up to date);
  // free parameters keep their states. Linear in the number of formula
  // parameters and the size of their formulas.
  virtual void UpdateParameterStates();

  // ---- Overrides of the model object chain ----

  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void Accept(IDataModelVisitor* visitor) override;
  // Finds formula cycles and renames the variable that closes each (see the
  // source); stores the object when it renamed one.
  void CheckFormulaReferences() override;
  void Assign(const TKuvoObject* source) override;
  void Clear() override;
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  bool UsesParameter(const TKuvoRootObject* owner, std::string_view name) const override;
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  void RelinkTypeReferences() override;
  bool MatchesText(std::string_view text, int32_t mode) const override;
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  void SortLists() override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  bool CollectUsedTypes(std::vector<TKuvoType*>& types, IObjectCache& cache) override;
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  bool IsAffectedBy(const TKuvoChangeReport& report) const override;

 protected:
  TParamList FParameters;
  bool FKeepFormulasInComments = false;

 private:
  // The parameter of that name through the halving search (sorted list) or
  // the name index (unsorted list).
  TObjectParameter* LookupParameter(std::string_view name) const;
  TObjectParameter* LookupSortedParameter(std::string_view name) const;
  void RebuildNameIndex() const;
  // Brings the index up to the list's count: a list that only grew (appended
  // parameters, as reading a stream does) gets its new tail indexed, any
  // other change a rebuild.
  void UpdateNameIndex() const;
  // Frees every parameter and empties the list.
  void FreeParameters();

  // Folded name -> position, for unsorted lists; the first index_count_
  // positions are indexed. An entry is a hint, checked on every use.
  mutable std::unordered_map<std::string, int> name_index_;
  mutable int index_count_ = -1;
  // Sorted lists: the last known position of each name found (see
  // LookupSortedParameter); a hint, checked on every use.
  mutable std::unordered_map<std::string, int> known_positions_;
};

// "%9d" with every blank replaced by "0", grouped by three with ".":
// 10203 gives "000.010.203".
std::string VersionText(int32_t version);

}  // namespace kuvo
