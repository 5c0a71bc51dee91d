// Weighting sets (TInterpretation, object kind 10): the assessment methods.
//
// A weighting set is an ordered list of weights (TWeight), each naming one
// quantity (an impact indicator) with a factor and a variation in per cent.
// The same class holds normalisation sets; the two differ by their object
// class (20 weighting, 21 normalisation) and their folder (1000001 and below
// for weightings, 1000002 and below for normalisations).
//
// Who relies on it:
//   - the calculation engine: the visible, non-black-box sets of folder
//     1000001 are its assessment methods (GetAssessmentMethods,
//     FindAssessmentMethod); the names of a set's weight quantities in weight
//     order are the method's indicators (GetIndicatorNames); a requested
//     indicator is matched from the last weight to the first
//     (FindIndicatorWeight), so the last of equal names wins;
//   - flow conversion (TFlow::GetConversionFactor, flow.h): through
//     IQuantityWeighting a flow's quantity terms are divided by the weights'
//     factors;
//   - scenario settings of the quantity-weighting kind write a weight's
//     factor directly.
//
// Forms (the inherited ones first; nothing of the set's own for a stub):
//   row     xBewert: the twelve common columns; the weights are rows of
//           xBFaktor (151 xG_ID quantity id, 152 xBew_ID set id, 153 factor,
//           154 variation), written by SaveDetailsToDB and loaded by the
//           object cache's weighting step;
//   JSON    "weights": [{"quantity-ref", "factor", "variation"} ...] (always
//           written, also when empty). Reading takes them back: each weight's
//           quantity is looked up by GUID in the object cache, or linked later
//           by RelinkWeights;
//   stream  a line with the number of weights, then one line per weight:
//           quantity id, factor (general form, quoted when needed),
//           variation. A weight whose quantity id names no cached quantity is
//           dropped on reading.
//
// A weight without a quantity (a JSON weight whose quantity is not linked
// yet) keeps the quantity's GUID; it is left out of the stream, the rows,
// the hint, the indicator list and the change report, and written to JSON
// with its GUID. RelinkWeights removes the weights it cannot link, with a
// line in the message log naming the set and the GUID.
//
// Ownership: the set owns its weights; weights refer to quantities, which
// the object cache owns. Threads: as every model object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/translation.h"
#include "model/core/scenario_object.h"
#include "model/flows/flow.h"

namespace kuvo {

class IObjectCache;
class TKuvoFileStream;
class TQuantity;

extern const TResStringRec SWeightingCaption;       // "Weighting"
extern const TResStringRec SNormalizationCaption;   // "Normalization"
extern const TResStringRec SInterpretationCaption;  // "Interpretation"
extern const TResStringRec SWeightQuantityCaption;  // "Quantity"
extern const TResStringRec SWeightNotPresent;       // "not present"
extern const TResStringRec SInterpretationClassUnknown;  // "The ObjectClass of this class can not be determined"

// The common search property under which a search finds sets by the
// quantities they weight.
inline constexpr int32_t kSearchPropertyWeightedQuantity = 3671;

// One weight: a quantity with a factor and a variation. The three fields are
// public; other subsystems read and write them directly.
class TWeight {
 public:
  TWeight(TQuantity* quantity, double factor, int32_t variation)
      : FQuantity(quantity), FFactor(factor), FVariation(variation) {}
  virtual ~TWeight() = default;
  TWeight(const TWeight&) = delete;
  TWeight& operator=(const TWeight&) = delete;

  // A new weight with the same three values; the caller owns it.
  virtual std::unique_ptr<TWeight> Clone() const;
  // Copies the three values (and a pending quantity GUID).
  virtual void Assign(const TWeight& other);
  // Asks the resolver for the quantity's GUID on behalf of `requester`: no
  // answer, or an answer in state os_Deleted, leaves the weight without
  // quantity; otherwise the answer becomes the quantity (an answer that is
  // no quantity raises EInvalidCast). Nothing for a weight with neither a
  // quantity nor a pending GUID.
  virtual void RelinkQuantity(const TReferenceResolver& resolver, TKuvoObject* requester);
  // The quantity's GUID; without a quantity the pending GUID (null when none).
  virtual TGUID GetQuantityGUID() const;

  // A weight read without its quantity: the GUID to link later.
  void SetPendingQuantityGUID(const TGUID& guid) { FPendingGuid = guid; }

  // The indicator; nil only while unlinked. Not owned.
  TQuantity* FQuantity = nullptr;
  // The weighting or normalisation factor; the set divides by it.
  double FFactor = 0;
  // Spread in per cent.
  int32_t FVariation = 0;

 private:
  TGUID FPendingGuid;
};

class TInterpretation : public TScaleableKuvoObject, public IQuantityWeighting {
 public:
  // The inherited defaults and object class 10.
  TInterpretation();
  ~TInterpretation() override;

  std::unique_ptr<TOwnedKuvoObject> NewInstance() const override { return std::make_unique<TInterpretation>(); }

  // ---- Class constants ----
  // The stored class when set (or the folder's); else 10 without an object
  // cache, 21 below folder 1000002, 20 below folder 1000001; else
  // EInvalidObjectClass "The ObjectClass of this class can not be determined".
  TObjectType GetObjectClass() const override;
  std::span<const int32_t> GetFieldIds() const override;
  int32_t GetStorageRank() const override { return kStorageRankInterpretation; }
  int32_t GetSTypeId() const override { return Ord(TObjectType::Interpretation); }
  int32_t Get_I_TYPE() const override { return Ord(TObjectType::Interpretation) * kTypeIdFactor; }
  // By GetObjectClass: 20 "Weighting", 21 "Normalization", else "Interpretation".
  std::string GetKindCaption() const override;
  std::string GetClassCaption() const override { return "Weighting"; }

  // ---- Weights ----
  int32_t GetWeightCount() const { return static_cast<int32_t>(FWeights.size()); }
  // Nil below 0 or at or above the count.
  TWeight* GetWeight(int32_t index) const;
  // Appends and takes ownership; returns the index. Duplicates of a quantity
  // are allowed (lookups take the first).
  int32_t AddWeight(std::unique_ptr<TWeight> weight);
  // Frees and removes the weight; nothing outside the list.
  void DeleteWeight(int32_t index);
  // The first weight whose quantity is that very object: 1 / its factor (a
  // NaN factor counts as not 0), 0 when the factor is 0; 0 without a weight.
  double GetReciprocalFactor(const TQuantity* quantity) const override;
  // The change-report text of a weight: the factor in the settings' display
  // pattern (PrecisionFmt), TAB, the reference unit symbol of the quantity's
  // unit group, TAB, the variation as "5 %".
  std::string FormatWeightLine(const TWeight& weight) const;
  // The same with the display pattern given.
  std::string FormatWeightLine(const TWeight& weight, std::string_view precision_fmt) const;

  // ---- The set as an assessment method ----
  // The names of the weights' quantities in weight order (the method's
  // indicators); weights without quantity are left out.
  std::vector<std::string> GetIndicatorNames() const;
  // GetIndicatorNames joined by CR LF, without a trailing line break.
  std::string GetIndicatorList() const;
  // The weight whose quantity's name equals `name` (blanks trimmed, case
  // ignored), searched from the last weight to the first; nil when none.
  TWeight* FindIndicatorWeight(std::string_view name) const;

  // ---- New virtual operation ----
  // RelinkQuantity of every weight in order with this set as requester; the
  // weights then left without quantity are removed (message-log line each).
  virtual void RelinkWeights(const TReferenceResolver& resolver);

  // ---- Overrides of the model-object operations ----
  void ReadFromJSON(TJSONObjectSOAdapter& adapter) override;
  // The inherited keys, then "weights".
  void WriteToJSON(TJSONObjectSOAdapter& adapter) override;
  void WriteToStream(TKuvoFileStream& stream) override;
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) override;
  // Nothing from itself; else the inherited copy (which clears this set) and,
  // from another set and when this set is no stub, clones of its weights.
  void Assign(const TKuvoObject* source) override;
  // The inherited clearing, then every weight from the last to the first.
  void Clear() override;
  // The inherited answer; else, for a quantity, whether a weight has it.
  bool UsesObject(const TKuvoObject* other, int32_t mode) const override;
  // The inherited replacement; then, for two quantities and a new one that is
  // no stub, the first weight of the old quantity: deleted when the set
  // already uses the new one, else moved to the new one.
  void ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) override;
  // When the inherited call placed the set and it is no stub, each weight's
  // quantity too.
  bool AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                           bool skip_process_links) override;
  // The weights' quantity names in weight order, separated by ", ".
  std::string GetHint() const override;
  // The inherited re-linking, then RelinkWeights.
  void ResolveReferencesFromCache(const TReferenceResolver& resolver) override;
  // The inherited references, then each weight's quantity (required state 1,
  // kind Quantity).
  void CollectRequiredReferences(TRequiredReferenceList& list) override;
  // The inherited nodes, then the common search property 3671.
  void FillSearchPropertyNodes(TUVSPTree& tree) const override;
  // With a search for property 3671: each wanted GUID that is the GUID of a
  // weighted quantity is reported found; true once the criteria are met.
  bool MatchesReferencesEx(TSearchCriteria& criteria) const override;
  // Stale xBFaktor rows of the set (quantities no weight has) are deleted,
  // then every weight's row is rewritten or appended. Inside the caller's
  // store transaction; an error cancels the pending row and passes on.
  void SaveDetailsToDB(TDatabaseInfoBase& store) override;
  // The inherited clean-up; then the history of the set's xBFaktor rows and
  // of its xBewert row is dropped through the cache's database.
  void DeleteDetailsFromDB() override;
  // In one store transaction: the set's xBFaktor rows, then the inherited
  // deletion.
  bool DeleteFromDB(TDatabaseInfoBase& store) override;
  // The inherited comparison; then the weights (see weighting_set.cpp).
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const override;
  // The same with the display pattern given (tests, callers that hold it).
  void CompareTo(const TKuvoObject& other, TKuvoChangeReport& report, std::string_view precision_fmt) const;
  // Every weight whose quantity's reference unit group is `unit` gets its
  // factor times `factor`; whether any weight changed.
  bool RescaleUnit(TKuvoObject* unit, double factor) override;

 private:
  void CompareWeights(const TInterpretation& other, TKuvoChangeReport& report, std::string_view precision_fmt) const;
  // The first weight whose quantity is `quantity` (identity); nil when none.
  TWeight* FindWeight(const TKuvoObject* quantity) const;

  std::vector<std::unique_ptr<TWeight>> FWeights;
};

// ---- The assessment methods of a model ----

// The visible weighting sets of folder 1000001 that are no black boxes, in
// the object cache's order.
std::vector<TInterpretation*> GetAssessmentMethods(IObjectCache& cache);
// Their names joined by CR LF, blanks and line breaks trimmed at both ends.
std::string GetAssessmentMethodList(IObjectCache& cache);
// The first visible, non-black-box weighting set whose whole name equals
// `name` (case ignored) among those whose name begins with it; nil when none.
TInterpretation* FindAssessmentMethod(IObjectCache& cache, std::string_view name);

}  // namespace kuvo
