#include "model/plans/p2p_history.h"

#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/utils.h"
#include "model/core/application_controller.h"
#include "model/core/kuvo_object.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

TGroupFilter& TPlan2ProcesHistoryEntry::GetFilter() {
  if (FFilter == nullptr) FFilter = std::make_unique<TGroupFilter>();
  return *FFilter;
}

std::string TPlan2ProcesHistoryEntry::GetFilterText() const {
  return FFilter != nullptr ? FFilter->SaveToCommaText() : TGroupFilter().SaveToCommaText();
}

void TPlan2ProcesHistoryEntry::SetFilterText(std::string_view text) { GetFilter().LoadFromCommaText(text); }

void TPlan2ProcesHistoryEntry::Assign(const TPlan2ProcesHistoryEntry& source) {
  FProcessGuid = source.FProcessGuid;
  FName = source.FName;
  SetFilterText(source.GetFilterText());
  FDate = source.FDate;
  FRelevantFlowGuid = source.FRelevantFlowGuid;
  FExtraText = source.FExtraText;
  FUserGuid = source.FUserGuid;
}

void TPlan2ProcesHistoryEntry::LoadFromDataSet(IDataSet* dataset) {
  CheckArgNotNil(dataset, "aDataSet");
  FPlanId = dataset->GetAsInteger(fid::xP2PHistory_xPl_ID);
  TryStrToGuid(dataset->GetAsString(fid::xP2PHistory_xGUID), FProcessGuid);
  FName = dataset->GetAsString(fid::xP2PHistory_xName);
  SetFilterText(dataset->GetAsString(fid::xP2PHistory_xFilter));
  FRelevantFlowGuid = TGUID{};
  TryStrToGuid(dataset->GetAsString(fid::xP2PHistory_xRelevantOutput), FRelevantFlowGuid);
  FDate = dataset->GetAsDateTime(fid::xP2PHistory_xDatum_Zeit);
  FUserGuid = TGUID{};
  TryStrToGuid(dataset->GetAsString(fid::xP2PHistory_xUserGUID), FUserGuid);
}

void TPlan2ProcesHistoryEntry::SaveToDataSet(IDataSet* dataset, int32_t plan_id) const {
  CheckArgGreaterThan(plan_id, 0, FormatArgName("P2PHistoryEntry: Plan ID must be greater 0", IntToText(plan_id)));
  CheckGuidArgNotNull(FProcessGuid, "P2PHistoryEntry: Process GUID must be assigned");
  CheckArgNotNil(dataset, "aDataset");
  WithRowWrite(*dataset, [&] {
    dataset->BeforeWrite();
    const std::string guid = GuidToStr(FProcessGuid);
    const IDataFieldConstraintPtr key =
        CreateEqualsConstraint2(fid::xP2PHistory_xPl_ID, plan_id, fid::xP2PHistory_xGUID, guid);
    if (dataset->Locate(*key))
      dataset->Edit();
    else
      dataset->Append();
    dataset->SetAsInteger(fid::xP2PHistory_xPl_ID, plan_id);
    WriteColumns(*dataset);
    dataset->Post();
  });
}

void TPlan2ProcesHistoryEntry::WriteColumns(IDataSet& dataset) const {
  dataset.SetAsString(fid::xP2PHistory_xGUID, GuidToStr(FProcessGuid));
  dataset.SetAsString(fid::xP2PHistory_xName, FName);
  dataset.SetAsString(fid::xP2PHistory_xFilter, GetFilterText());
  dataset.SetAsString(fid::xP2PHistory_xRelevantOutput,
                      IsNullGuid(FRelevantFlowGuid) ? std::string() : GuidToStr(FRelevantFlowGuid));
  dataset.SetAsDateTime(fid::xP2PHistory_xDatum_Zeit, FDate);
  dataset.SetAsString(fid::xP2PHistory_xUserGUID, GuidToStr(FUserGuid));
}

std::string TPlan2ProcesHistoryEntry::ToStreamLine() const {
  return QuoteField(GuidToStr(FProcessGuid)) + "," + QuoteField(FName) + "," + GuidToStr(FUserGuid) + "," +
         DateTimeToField(FDate) + "," + QuoteField(GetFilterText()) + "," + GuidToStr(FRelevantFlowGuid);
}

void TPlan2ProcesHistoryEntry::ReadStreamLine(std::string_view line) {
  size_t pos = 0;
  FProcessGuid = GetNextGuidField(line, pos);
  FName = GetNextField(line, pos);
  FUserGuid = GetNextGuidField(line, pos);
  FDate = GetNextDateTimeField(line, pos);
  SetFilterText(GetNextField(line, pos));
  FRelevantFlowGuid = GetNextGuidField(line, pos);
}

TP2PHistoryList::TP2PHistoryList(TKuvoObject* owning_plan) : FOwningPlan(owning_plan) {
  CheckIntfArgNotNil(owning_plan, "aOwningPlan");
}

TPlan2ProcesHistoryEntry& TP2PHistoryList::Add(const TGUID& process_guid, std::string name) {
  auto entry = std::make_unique<TPlan2ProcesHistoryEntry>();
  entry->SetProcessGuid(process_guid);
  entry->SetName(std::move(name));
  entry->SetDate(Now());
  if (TKuvoController::Exists())
    if (TKuvoObject* user = TKuvoController::Instance().GetCurrentUser()) entry->SetUserGuid(user->GetGuid());
  FEntries.push_back(std::move(entry));
  return *FEntries.back();
}

TPlan2ProcesHistoryEntry& TP2PHistoryList::GetEntry(int index) const {
  CheckArgRange(index, 0, GetCount() - 1, "Index");
  return *FEntries[static_cast<size_t>(index)];
}

void TP2PHistoryList::Assign(const TP2PHistoryList& source) {
  if (&source == this) return;
  FEntries.clear();
  for (const auto& entry : source.FEntries) {
    auto copy = std::make_unique<TPlan2ProcesHistoryEntry>();
    copy->Assign(*entry);
    FEntries.push_back(std::move(copy));
  }
}

void TP2PHistoryList::WriteToStream(TKuvoFileStream& stream) const {
  stream.WriteLine(IntToText(GetCount()));
  for (const auto& entry : FEntries) stream.WriteLine(entry->ToStreamLine());
}

void TP2PHistoryList::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  size_t pos = 0;
  const int32_t count = stream.ReadCountField(first_line, pos, "history entry");
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    auto entry = std::make_unique<TPlan2ProcesHistoryEntry>();
    entry->ReadStreamLine(stream.ReadLine());
    FEntries.push_back(std::move(entry));
  }
}

void TP2PHistoryList::AddToJSONArray(TJSONArraySOAdapter& array) const {
  for (const auto& entry : FEntries) {
    TJSONObjectSOAdapter* item = array.AddObject();
    item->SetGuid("process-ref", entry->GetProcessGuid());
    item->SetString("name", entry->GetName());
    item->SetString("filter", entry->GetFilterText());
    item->SetGuid("relevantFlow-ref", entry->GetRelevantFlowGuid());
  }
}

void TP2PHistoryList::ReadFromDataSet(IDataSet* dataset) {
  CheckArgNotNil(dataset, "aDataSet");
  Clear();
  WithOpenDataSet(*dataset, [&] {
    for (dataset->First(); !dataset->Eof(); dataset->Next()) {
      TGUID guid{};
      TryStrToGuid(dataset->GetAsString(fid::xP2PHistory_xGUID), guid);
      Add(guid, dataset->GetAsString(fid::xP2PHistory_xName)).LoadFromDataSet(dataset);
    }
  });
}

void TP2PHistoryList::WriteToDataSet(IDataSet& dataset) const {
  for (const auto& entry : FEntries) entry->SaveToDataSet(&dataset, FOwningPlan->GetId());
}

}  // namespace kuvo
