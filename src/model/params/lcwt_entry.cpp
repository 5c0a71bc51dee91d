// LCWT entries of processes and their list.
#include "model/params/lcwt_entry.h"

#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/change_report.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

constexpr const char* kFlowRefKey = "flow-ref";

// Who read the entry, for the message log.
std::string OwnerText(const TKuvoObject* owner) {
  if (owner == nullptr) return "LCWT entry";
  return owner->GetClassCaption() + " \"" + owner->GetName() + "\" (id " + IntToText(owner->GetId()) + ")";
}

// A flow reference that names no flow leaves the entry without flow; the
// message log keeps what was dropped. Ids of 0 and below, and the all-zero
// GUID, stand for "no flow" and are not reported.
void LogUnknownFlowId(const TLCWT& entry, int32_t id, const TKuvoObject* owner) {
  if (entry.GetFlow() != nullptr || id <= 0) return;
  AppendToMessageLog(OwnerText(owner) + ": the LCWT entry's flow id " + IntToText(id) +
                     " names no flow; the entry was read without flow.");
}

void LogUnknownFlowGuid(const TLCWT& entry, const TGUID& guid, const TKuvoObject* owner) {
  if (entry.GetFlow() != nullptr || IsNullGuid(guid)) return;
  AppendToMessageLog(OwnerText(owner) + ": the LCWT entry's flow " + GuidToStr(guid) +
                     " names no flow; the entry was read without flow.");
}

}  // namespace

// ---- The entry ----

std::unique_ptr<TLCWT> TLCWT::Clone() const {
  auto copy = std::make_unique<TLCWT>(GetFlow());
  copy->Assign(*this);
  return copy;
}

void TLCWT::Assign(const TLCWT& source) {
  FFlow = source.FFlow;
  FAmount = source.FAmount;
  FSpread = source.FSpread;
  FQuality = source.FQuality;
  FAmountExt = source.FAmountExt;
  FSpreadExt = source.FSpreadExt;
  FQualityExt = source.FQualityExt;
}

void TLCWT::ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  if (FFlow != nullptr) FFlow = ResolveRecordObject(FFlow, owner, resolver);
}

int32_t TLCWT::GetFlowId() const { return FFlow != nullptr ? FFlow->GetId() : -1; }

void TLCWT::CollectReferences(TRequiredReferenceList& list) const {
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRecordReferenceRequiredState, TObjectType::Flow);
}

bool TLCWT::IsEmpty() const {
  if (FFlow == nullptr) return true;
  return FAmount == 0 && FAmountExt == 0 && FSpread == 0 && FQuality == 0 && FSpreadExt == 0 && FQualityExt == 0;
}

bool TLCWT::SameAs(const TLCWT& other) const {
  return IsSameRootObject(FFlow, other.FFlow) && CompareValues(FAmount, other.FAmount) == 0 &&
         CompareValues(FSpread, other.FSpread) == 0 && CompareValues(FAmountExt, other.FAmountExt) == 0 &&
         CompareValues(FSpreadExt, other.FSpreadExt) == 0 && FQuality == other.FQuality &&
         FQualityExt == other.FQualityExt;
}

void TLCWT::SetFlowById(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  FFlow = cache != nullptr && id > 0 ? cache->GetObjectById(id, kFlowTypeCode) : nullptr;
}

TGUID TLCWT::GetFlowGuid() const { return FFlow != nullptr ? FFlow->GetGuid() : NullGuid(); }

void TLCWT::SetFlowByGuid(const TGUID& guid) {
  IObjectCache* cache = GetObjectCache();
  FFlow = cache != nullptr && !IsNullGuid(guid) ? cache->GetObjectByGuid(guid, kFlowTypeCode) : nullptr;
}

const TFieldTable<TLCWT>& TLCWT::OwnFields() {
  using F = TFieldTable<TLCWT>;
  // Table order is the stream order and the JSON key order.
  static const F table{
      F::Integer("Flow id", &TLCWT::GetFlowId, &TLCWT::SetFlowById).Column(fid::xProcLCWT_xF_ID).Stream(0),
      F::Guid("Flow", &TLCWT::GetFlowGuid, &TLCWT::SetFlowByGuid).Json(kFlowRefKey),
      F::Float("Amount", &TLCWT::FAmount).Column(fid::xProcLCWT_xMenge).Stream(0).Json("amount"),
      F::Integer("Spread", &TLCWT::FSpread).Column(fid::xProcLCWT_xStreubreite).Stream(0).Json("variation"),
      F::Integer("Quality", &TLCWT::FQuality).Column(fid::xProcLCWT_xDQI).Stream(0).Json("dataQualityIndicator"),
      F::Float("Extended amount", &TLCWT::FAmountExt)
          .Column(fid::xProcLCWT_xMengeExt)
          .Stream(0)
          .Json("amountExternal"),
      F::Integer("Extended spread", &TLCWT::FSpreadExt)
          .Column(fid::xProcLCWT_xStreubreiteExt)
          .Stream(0)
          .Json("variationExternal"),
      F::Integer("Extended quality", &TLCWT::FQualityExt)
          .Column(fid::xProcLCWT_xDQIExt)
          .Stream(0)
          .Json("dataQualityIndicatorExternal"),
  };
  return table;
}

std::string TLCWT::ToStreamLine() const { return FieldsToStreamLine(OwnFields(), *this, 0, kKuvoStreamVersion); }

std::unique_ptr<TLCWT> TLCWT::FromStreamLine(std::string_view line, const TKuvoObject* owner) {
  auto entry = std::make_unique<TLCWT>(nullptr);
  size_t pos = 0;
  ReadFieldsFromStreamLine(OwnFields(), *entry, 0, line, pos, kKuvoStreamVersion);
  size_t id_pos = 0;
  LogUnknownFlowId(*entry, GetNextIntField(line, id_pos), owner);
  return entry;
}

void TLCWT::WriteToRow(IDataSet& row, int32_t owner_id) const {
  row.SetAsInteger(fid::xProcLCWT_xP_ID, owner_id);
  WriteFieldsToRow(OwnFields(), *this, row);
}

std::unique_ptr<TLCWT> TLCWT::FromRow(IDataSet& row, const TKuvoObject* owner) {
  auto entry = std::make_unique<TLCWT>(nullptr);
  ReadFieldsFromRow(OwnFields(), *entry, row);
  LogUnknownFlowId(*entry, row.GetAsInteger(fid::xProcLCWT_xF_ID), owner);
  return entry;
}

void TLCWT::WriteToJSON(TJSONObjectSOAdapter& adapter) const { WriteFieldsToJSON(OwnFields(), *this, adapter); }

std::unique_ptr<TLCWT> TLCWT::FromJSON(TJSONObjectSOAdapter& adapter, const TKuvoObject* owner) {
  auto entry = std::make_unique<TLCWT>(nullptr);
  ReadFieldsFromJSON(OwnFields(), *entry, adapter);
  if (adapter.Value().Get(kFlowRefKey)) LogUnknownFlowGuid(*entry, adapter.GetGuid(kFlowRefKey, NullGuid()), owner);
  return entry;
}

// ---- The list ----

void TLCWTList::ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  for (const auto& entry : FItems) entry->ResolveReferences(owner, resolver);
}

int TLCWTList::NonEmptyCount() const {
  int count = 0;
  for (const auto& entry : FItems)
    if (!entry->IsEmpty()) ++count;
  return count;
}

bool TLCWTList::DiffersFrom(const TLCWTList& other) const {
  if (NonEmptyCount() != other.NonEmptyCount()) return true;
  for (const auto& entry : FItems) {
    if (entry->IsEmpty()) continue;
    bool found = false;
    for (const auto& candidate : other.FItems)
      if (entry->SameAs(*candidate)) {
        found = true;
        break;
      }
    if (!found) return true;
  }
  return false;
}

void TLCWTList::CompareTo(const TLCWTList& other, TKuvoChangeReport& report) const {
  const bool counts_differ = NonEmptyCount() != other.NonEmptyCount();
  if (!counts_differ && report.FDataChanged) return;
  if (counts_differ || DiffersFrom(other)) {
    report.FDataChanged = true;
    report.GetDetails().AddChangedDetail(std::string(kLCWTChangeCaption));
  }
}

void TLCWTList::WriteToStream(TKuvoFileStream& stream) const {
  stream.WriteLine(IntToText(Count()));
  for (const auto& entry : FItems) stream.WriteLine(entry->ToStreamLine());
}

void TLCWTList::ReadFromStream(TKuvoFileStream& stream, const TKuvoObject* owner) {
  const int32_t count = ReadRecordCount(stream, "life-cycle working time");
  std::string line;
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    Add(TLCWT::FromStreamLine(line, owner));
  }
}

void TLCWTList::WriteToJSON(TJSONArraySOAdapter& array) const {
  for (const auto& entry : FItems) entry->WriteToJSON(*array.AddObject());
}

void TLCWTList::ReadFromJSON(TJSONArraySOAdapter& array, const TKuvoObject* owner) {
  for (int32_t i = 0; i < array.Count(); ++i) {
    TJSONObjectSOAdapter* item = array.GetItem(i);
    if (item != nullptr && item->Value().IsObject()) Add(TLCWT::FromJSON(*item, owner));
  }
}

}  // namespace kuvo
