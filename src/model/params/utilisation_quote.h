// Utilisation quotes: rows of a process that give one of its input flows a
// value, fixed or computed by a formula. Also what they share with the
// dynamic flow specifications (dynamic_flow_spec.h): the record of a flow, an
// optional formula and a value, and the owning list of such records.
//
// Forms (the same fields in each):
//   stream line  flow id, formula, value: the formula in its stored form with
//                objects by id (GetStreamText), empty without formula, the
//                value in the general number form;
//   row          xUtilQuote: 594 xP_ID (the owner's id), 595 xF_ID, 596 xWert,
//                597 xGleichung (the same stored form);
//   JSON         {"flow": flow GUID, "value": number, "token": the stored form
//                with objects by GUID, "" without formula}.
// A record without formula is written and read back like any other: it keeps
// its value. Reading looks the flow up in the object cache (by id among the
// flows, or by GUID); a record whose flow is not found is not created (the
// readers answer nil), as a record without its flow means nothing.
//
// Formulas are written and parsed relative to the record's owner (the process
// or process instance): every operation that writes, parses or evaluates a
// formula takes the owner and pushes it as evaluation context for the call,
// so references to the owner stay unqualified. A formula text that does not
// parse reads as no formula (as for parameters); the value is kept.
//
// Ownership: a record owns its formula; it does not own its flow, which
// belongs to the object cache (or to whoever made it) and must outlive the
// record or be re-linked with ResolveReferences. The lists own their records.
//
// Threads: the caller's, like all formula work (evaluation_context.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/core/field_description.h"
#include "model/core/model_interfaces.h"
#include "model/core/model_utils.h"
#include "model/params/formula_token.h"

namespace kuvo {

class IDataSet;
class TJSONArraySOAdapter;
class TJSONObjectSOAdapter;
class TKuvoFileStream;
class TKuvoObject;
class TKuvoRootObject;

// The required state of the references a record's objects add (the flow, the
// quantity): they must exist before the owner can be stored elsewhere.
constexpr uint8_t kRecordReferenceRequiredState = 2;

// A flow (not owned, may be nil), an optional formula (owned) and a value.
class TFlowValueRecord {
 public:
  virtual ~TFlowValueRecord() = default;
  TFlowValueRecord(const TFlowValueRecord&) = delete;
  TFlowValueRecord& operator=(const TFlowValueRecord&) = delete;

  TKuvoObject* GetFlow() const { return FFlow; }
  void SetFlow(TKuvoObject* flow) { FFlow = flow; }
  // The flow's id; -1 without flow.
  int32_t GetFlowId() const;
  // The formula; nil when the value is fixed. Owned by the record.
  TKuvoToken* GetFormula() const { return FFormula.get(); }
  bool HasFormula() const { return FFormula != nullptr; }
  // Frees the current formula (unless it is the same token) and takes this one.
  void SetFormula(TKuvoTokenPtr formula);
  // Hands the formula to the caller; the record is left without one.
  TKuvoTokenPtr TakeFormula() { return std::move(FFormula); }
  // The value: the formula's last result when there is a formula.
  double GetValue() const { return FValue; }
  void SetValue(double value) { FValue = value; }

  // With the owner as evaluation context: the formula's value, which also
  // becomes the record's value. Without formula the value stays as it is and
  // is answered. Problems inside the formula set FormulaErrorCode.
  double EvaluateFormula(TKuvoRootObject* owner);

  // ---- What the field tables reach (the current evaluation context applies) ----

  // The flow with that id among the flows of the object cache; nil when the
  // cache holds none (or there is no cache).
  void SetFlowById(int32_t id);
  TGUID GetFlowGuid() const;
  // The flow with that GUID in the object cache; nil when none.
  void SetFlowByGuid(const TGUID& guid);
  // The stored form with objects by id; empty without formula.
  std::string GetFormulaStreamText() const;
  // The stored form with objects by GUID; empty without formula.
  std::string GetFormulaStorageText() const;
  // Parses a stored form (either kind of object reference); an empty text, or
  // one that does not parse, leaves the record without formula.
  void SetFormulaText(const std::string& text);

 protected:
  TFlowValueRecord(TKuvoObject* flow, double value, TKuvoTokenPtr formula)
      : FFlow(flow), FFormula(std::move(formula)), FValue(value) {}

  // The flow, value and formula of the source; the formula is the source's
  // cloned with its owner references moved from old_owner to new_owner, or
  // none when the source has none or with_formula is false.
  void AssignBase(const TFlowValueRecord& source, const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                  bool with_formula);
  // The flow becomes what the resolver gives for its GUID, nil when that is
  // no model object or a deleted one (or the resolver knows none); then the
  // formula's references are re-pointed.
  void ResolveFlow(IChangeTrackedObj* owner, const TReferenceResolver& resolver);
  void ResolveFormula(IChangeTrackedObj* owner, const TReferenceResolver& resolver);
  void CollectFlowReference(TRequiredReferenceList& list) const;
  void CollectFormulaReferences(TRequiredReferenceList& list) const;

 private:
  TKuvoObject* FFlow;
  TKuvoTokenPtr FFormula;
  double FValue;
};

// What the resolver gives for an object's GUID, as a model object: nil when
// the object is nil, the resolver knows none, the answer is no model object or
// is deleted.
TKuvoObject* ResolveRecordObject(TKuvoObject* object, IChangeTrackedObj* owner, const TReferenceResolver& resolver);

// Reads the count line of a list in the model text stream: the first field
// as a number; one that is no number, or a negative one, reads as 0, and so
// does the end of the stream. A count above what the rest of the stream can
// hold raises the stream's count error (TKuvoFileStream::CheckCount).
int32_t ReadRecordCount(TKuvoFileStream& stream, std::string_view what);

// An owning list of records, in insertion order. Indexed getters answer nil
// outside the list; Delete and Extract ignore an index outside it.
template <class T>
class TFlowValueRecordList {
 public:
  TFlowValueRecordList() = default;
  TFlowValueRecordList(const TFlowValueRecordList&) = delete;
  TFlowValueRecordList& operator=(const TFlowValueRecordList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  bool IsEmpty() const { return FItems.empty(); }
  T* Get(int index) const { return InRange(index) ? FItems[static_cast<size_t>(index)].get() : nullptr; }
  T* operator[](int index) const { return Get(index); }
  // -1 when the record is not in the list.
  int IndexOf(const T* record) const {
    for (size_t i = 0; i < FItems.size(); ++i)
      if (FItems[i].get() == record) return static_cast<int>(i);
    return -1;
  }
  // Appends and takes the record over; answers it. Nil is not added.
  T* Add(std::unique_ptr<T> record) {
    if (record == nullptr) return nullptr;
    FItems.push_back(std::move(record));
    return FItems.back().get();
  }
  // Removes and frees the record at the index.
  void Delete(int index) {
    if (InRange(index)) FItems.erase(FItems.begin() + index);
  }
  // Removes the record at the index and hands it to the caller.
  std::unique_ptr<T> Extract(int index) {
    if (!InRange(index)) return nullptr;
    std::unique_ptr<T> record = std::move(FItems[static_cast<size_t>(index)]);
    FItems.erase(FItems.begin() + index);
    return record;
  }
  void Clear() { FItems.clear(); }
  const std::vector<std::unique_ptr<T>>& Items() const { return FItems; }

  // Every record's CollectReferences, in list order.
  void CollectReferences(TRequiredReferenceList& list) const {
    for (const auto& record : FItems) record->CollectReferences(list);
  }

 protected:
  bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < FItems.size(); }

  // Every record from the last to the first resolves its references; one
  // that `incomplete` answers true for afterwards is removed and freed.
  template <class Incomplete>
  void ResolveAndDrop(IChangeTrackedObj* owner, const TReferenceResolver& resolver, Incomplete incomplete) {
    for (size_t i = FItems.size(); i-- > 0;) {
      FItems[i]->ResolveReferences(owner, resolver);
      if (incomplete(*FItems[i])) FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  std::vector<std::unique_ptr<T>> FItems;
};

// ---- Utilisation quote ----

class TUtilquote : public TFlowValueRecord {
 public:
  // Takes the formula over.
  explicit TUtilquote(TKuvoObject* flow, double value = 0, TKuvoTokenPtr formula = nullptr)
      : TFlowValueRecord(flow, value, std::move(formula)) {}

  // A new quote with this flow, filled by Assign (this, ...). The caller owns it.
  virtual std::unique_ptr<TUtilquote> Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                                            bool with_formula) const;
  // The flow and the value of the source; its formula cloned (owner
  // references moved from old_owner to new_owner) when it has one and
  // with_formula is true, else none.
  virtual void Assign(const TUtilquote& source, const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                      bool with_formula);
  // Re-links the flow through the resolver (nil when gone or deleted), then
  // the formula's references. `owner` is handed to the resolver.
  virtual void ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver);
  // The flow (its GUID, required state 2, kind flow), then the formula's references.
  virtual void CollectReferences(TRequiredReferenceList& list) const;

  // ---- Persistent forms (see the top of the file) ----

  static const TFieldTable<TUtilquote>& OwnFields();

  std::string ToStreamLine(TKuvoRootObject* owner) const;
  // Nil when the line's flow is not found.
  static std::unique_ptr<TUtilquote> FromStreamLine(std::string_view line, TKuvoRootObject* owner);
  // Sets the owner's id and the quote's columns in the row being edited or
  // appended; posts nothing.
  void WriteToRow(IDataSet& row, int32_t owner_id, TKuvoRootObject* owner) const;
  // Nil when the row's flow is not found.
  static std::unique_ptr<TUtilquote> FromRow(IDataSet& row, TKuvoRootObject* owner);
  void WriteToJSON(TJSONObjectSOAdapter& adapter, TKuvoRootObject* owner) const;
  // Nil when the flow is not found. A "flow" text that is no GUID raises
  // EConvertError.
  static std::unique_ptr<TUtilquote> FromJSON(TJSONObjectSOAdapter& adapter, TKuvoRootObject* owner);
};

class TUtilsQuoteList : public TFlowValueRecordList<TUtilquote> {
 public:
  // Every quote from the last to the first resolves its references; a quote
  // without flow afterwards is removed and freed. The others keep their order.
  void ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver);

  // A line with the number of quotes, then one line per quote.
  void WriteToStream(TKuvoFileStream& stream, TKuvoRootObject* owner) const;
  // Reads what WriteToStream wrote and appends the quotes whose flow is
  // found. A count that is no number reads as 0; reading stops at the end of
  // the stream.
  void ReadFromStream(TKuvoFileStream& stream, TKuvoRootObject* owner);
  // One JSON object per quote, appended to the array.
  void WriteToJSON(TJSONArraySOAdapter& array, TKuvoRootObject* owner) const;
  // Appends a quote for every element that is a JSON object with a flow that
  // is found.
  void ReadFromJSON(TJSONArraySOAdapter& array, TKuvoRootObject* owner);
};

}  // namespace kuvo
