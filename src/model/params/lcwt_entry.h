// LCWT entries: the rows of a process's LCWT list. An entry names a flow and
// gives it an amount, a spread in percent and a data quality value, and the
// same three again for the extended values.
//
// Forms (the same fields in each):
//   stream line  flow id, amount, spread, quality, extended amount, extended
//                spread, extended quality (floats in the general number form);
//   row          xProcLCWT: 414 xP_ID (the owner's id), 415 xF_ID, 416 xMenge,
//                417 xStreubreite, 418 xDQI, 419 xMengeExt,
//                420 xStreubreiteExt, 421 xDQIExt;
//   JSON         {"flow-ref": flow GUID, "amount", "variation",
//                "dataQualityIndicator", "amountExternal",
//                "variationExternal", "dataQualityIndicatorExternal"}.
// Reading looks the flow up in the object cache (by id among the flows, or by
// GUID). An entry whose flow is not found is kept without flow (its values
// stay, it counts as empty and the owner does not store it again); a flow id
// or GUID that names no flow is written to the message log with the owner.
// Entries without flow are written with flow id -1 and the all-zero GUID.
//
// Ownership: an entry does not own its flow, which belongs to the object cache
// (or whoever made it) and must outlive the entry or be re-linked with
// ResolveReferences. The list owns its entries.
//
// Threads: the caller's; as the model objects, one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/core/field_description.h"
#include "model/core/model_interfaces.h"
#include "model/core/model_utils.h"
#include "model/params/utilisation_quote.h"

namespace kuvo {

class IDataSet;
class TJSONArraySOAdapter;
class TJSONObjectSOAdapter;
class TKuvoChangeReport;
class TKuvoFileStream;
class TKuvoObject;

// The caption of the change line of LCWT entries.
inline constexpr std::string_view kLCWTChangeCaption = "LCWE";

class TLCWT {
 public:
  // Takes the values as they are; the flow is not owned and may be nil.
  explicit TLCWT(TKuvoObject* flow, double amount = 0, int32_t spread = 0, int32_t quality = 0,
                 double amount_ext = 0, int32_t spread_ext = 0, int32_t quality_ext = 0)
      : FFlow(flow),
        FAmount(amount),
        FSpread(spread),
        FQuality(quality),
        FAmountExt(amount_ext),
        FSpreadExt(spread_ext),
        FQualityExt(quality_ext) {}
  virtual ~TLCWT() = default;
  TLCWT(const TLCWT&) = delete;
  TLCWT& operator=(const TLCWT&) = delete;

  virtual TKuvoObject* GetFlow() const { return FFlow; }
  virtual void SetFlow(TKuvoObject* flow) { FFlow = flow; }
  // A new entry with this flow and zero values, filled by Assign (this). The
  // caller owns it.
  virtual std::unique_ptr<TLCWT> Clone() const;
  // The flow and the six values of the source.
  virtual void Assign(const TLCWT& source);
  // The flow becomes what the resolver gives for its GUID (`owner` is handed
  // to the resolver); nil when that is no model object, is deleted, or the
  // resolver knows none. Nothing without a flow.
  virtual void ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver);
  // The flow's id; -1 without flow.
  virtual int32_t GetFlowId() const;
  // With a flow: a required reference (its GUID, required state 2, kind flow).
  virtual void CollectReferences(TRequiredReferenceList& list) const;

  // No flow, or both amounts 0 and the four integers 0.
  bool IsEmpty() const;
  // The same flow (IsSameRootObject), amounts and spreads equal within the
  // model's tolerance (CompareValues), both quality values equal.
  bool SameAs(const TLCWT& other) const;

  double GetAmount() const { return FAmount; }
  void SetAmount(double value) { FAmount = value; }
  int32_t GetSpread() const { return FSpread; }
  void SetSpread(int32_t value) { FSpread = value; }
  int32_t GetQuality() const { return FQuality; }
  void SetQuality(int32_t value) { FQuality = value; }
  double GetAmountExt() const { return FAmountExt; }
  void SetAmountExt(double value) { FAmountExt = value; }
  int32_t GetSpreadExt() const { return FSpreadExt; }
  void SetSpreadExt(int32_t value) { FSpreadExt = value; }
  int32_t GetQualityExt() const { return FQualityExt; }
  void SetQualityExt(int32_t value) { FQualityExt = value; }

  // ---- What the field tables reach ----

  // The flow with that id among the flows of the object cache; nil when
  // there is none (or no cache).
  void SetFlowById(int32_t id);
  // The flow's GUID; all zero without flow.
  TGUID GetFlowGuid() const;
  // The flow with that GUID in the object cache; nil when there is none.
  void SetFlowByGuid(const TGUID& guid);

  // ---- Persistent forms (see the top of the file) ----

  static const TFieldTable<TLCWT>& OwnFields();

  std::string ToStreamLine() const;
  // Always an entry; its flow is nil when the line's flow id names no flow
  // (logged with `owner`, which may be nil).
  static std::unique_ptr<TLCWT> FromStreamLine(std::string_view line, const TKuvoObject* owner);
  // Sets the owner's id and the entry's columns in the row being edited or
  // appended; posts nothing.
  void WriteToRow(IDataSet& row, int32_t owner_id) const;
  // Always an entry, as FromStreamLine.
  static std::unique_ptr<TLCWT> FromRow(IDataSet& row, const TKuvoObject* owner);
  void WriteToJSON(TJSONObjectSOAdapter& adapter) const;
  // Always an entry, as FromStreamLine. A "flow-ref" text that is no GUID
  // raises EConvertError.
  static std::unique_ptr<TLCWT> FromJSON(TJSONObjectSOAdapter& adapter, const TKuvoObject* owner);

 private:
  TKuvoObject* FFlow;
  double FAmount;
  int32_t FSpread;
  int32_t FQuality;
  double FAmountExt;
  int32_t FSpreadExt;
  int32_t FQualityExt;
};

// The LCWT list of a process: owns its entries, in insertion order.
class TLCWTList : public TFlowValueRecordList<TLCWT> {
 public:
  // Every entry re-links its flow; entries that lose it stay in the list.
  void ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver);
  // How many entries are not empty.
  int NonEmptyCount() const;
  // Whether the non-empty entries of the two lists differ: another number of
  // them, or a non-empty entry of this list for which `other` holds no entry
  // of the same flow with the same values (TLCWT::SameAs).
  bool DiffersFrom(const TLCWTList& other) const;
  // This list is the stored state, `other` the edited one: another number of
  // non-empty entries sets FDataChanged with the line "LCWE" ("Changed");
  // otherwise, while FDataChanged is clear, differing entries do the same.
  void CompareTo(const TLCWTList& other, TKuvoChangeReport& report) const;

  // A line with the number of entries, then one line per entry.
  void WriteToStream(TKuvoFileStream& stream) const;
  // Reads what WriteToStream wrote and appends every entry. A count that is
  // no number reads as 0; reading stops at the end of the stream.
  void ReadFromStream(TKuvoFileStream& stream, const TKuvoObject* owner);
  // One JSON object per entry, appended to the array.
  void WriteToJSON(TJSONArraySOAdapter& array) const;
  // Appends an entry for every element that is a JSON object.
  void ReadFromJSON(TJSONArraySOAdapter& array, const TKuvoObject* owner);
};

}  // namespace kuvo
