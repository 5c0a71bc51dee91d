// Dynamic flow specifications: rows of a process that give one of its output
// flows a value with respect to a quantity, fixed or computed by a formula
// (the flow's conversion into that quantity is dynamic: it depends on the
// process that produces the flow).
//
// Forms (the same fields in each):
//   stream line  flow id, quantity id, formula, value (the formula in its
//                stored form with objects by id, empty without formula);
//   row          xDFspec: 162 xP_ID (the owner's id), 163 xF_ID, 164 xQ_ID,
//                165 xWert, 166 xGleichung;
//   JSON         {"flow": GUID, "quantity": GUID, "value": number, "token":
//                the stored form with objects by GUID, "" without formula}.
// A specification without formula is written and read back like any other.
// Reading looks the flow and the quantity up in the object cache; a
// specification lacking either is not created (the readers answer nil).
//
// Formulas, ownership and threads: as for utilisation quotes
// (utilisation_quote.h). The quantity, like the flow, is not owned.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/params/utilisation_quote.h"

namespace kuvo {

class TDFSpec : public TFlowValueRecord {
 public:
  // Takes the formula over.
  TDFSpec(TKuvoObject* flow, TKuvoObject* quantity, double value = 0, TKuvoTokenPtr formula = nullptr)
      : TFlowValueRecord(flow, value, std::move(formula)), FQuantity(quantity) {}

  TKuvoObject* GetQuantity() const { return FQuantity; }
  void SetQuantity(TKuvoObject* quantity) { FQuantity = quantity; }
  // The quantity's id; -1 without quantity.
  int32_t GetQuantityId() const;

  // A new specification with this flow, filled by Assign (this, ...). The
  // caller owns it.
  virtual std::unique_ptr<TDFSpec> Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                                         bool with_formula) const;
  // Flow, quantity and value of the source; the formula as for TUtilquote.
  virtual void Assign(const TDFSpec& source, const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                      bool with_formula);
  // Re-links the flow, then the quantity (each nil when gone or deleted),
  // then the formula's references.
  virtual void ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver);
  // The flow (kind flow), the quantity (kind quantity), each with required
  // state 2, then the formula's references.
  virtual void CollectReferences(TRequiredReferenceList& list) const;

  // ---- Persistent forms (see the top of the file) ----

  static const TFieldTable<TDFSpec>& OwnFields();

  std::string ToStreamLine(TKuvoRootObject* owner) const;
  // Nil when the line's flow or quantity is not found.
  static std::unique_ptr<TDFSpec> FromStreamLine(std::string_view line, TKuvoRootObject* owner);
  // Sets the owner's id and the specification's columns in the row being
  // edited or appended; posts nothing.
  void WriteToRow(IDataSet& row, int32_t owner_id, TKuvoRootObject* owner) const;
  // Nil when the row's flow or quantity is not found.
  static std::unique_ptr<TDFSpec> FromRow(IDataSet& row, TKuvoRootObject* owner);
  void WriteToJSON(TJSONObjectSOAdapter& adapter, TKuvoRootObject* owner) const;
  // Nil when the flow or the quantity is not found. A GUID text that is no
  // GUID raises EConvertError.
  static std::unique_ptr<TDFSpec> FromJSON(TJSONObjectSOAdapter& adapter, TKuvoRootObject* owner);

  // ---- What the field table reaches ----

  // The quantity with that id among the quantities of the object cache; nil
  // when none.
  void SetQuantityById(int32_t id);
  TGUID GetQuantityGuid() const;
  void SetQuantityByGuid(const TGUID& guid);

 private:
  bool IsComplete() const { return GetFlow() != nullptr && FQuantity != nullptr; }

  TKuvoObject* FQuantity;
};

class TDFSpecList : public TFlowValueRecordList<TDFSpec> {
 public:
  // Every specification from the last to the first resolves its references;
  // one without flow or without quantity afterwards is removed and freed.
  void ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver);

  // A line with the number of specifications, then one line per specification.
  void WriteToStream(TKuvoFileStream& stream, TKuvoRootObject* owner) const;
  // Reads what WriteToStream wrote and appends the specifications whose flow
  // and quantity are found. Reading stops at the end of the stream.
  void ReadFromStream(TKuvoFileStream& stream, TKuvoRootObject* owner);
  void WriteToJSON(TJSONArraySOAdapter& array, TKuvoRootObject* owner) const;
  void ReadFromJSON(TJSONArraySOAdapter& array, TKuvoRootObject* owner);
};

}  // namespace kuvo
