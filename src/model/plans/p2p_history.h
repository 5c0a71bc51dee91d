// The plan-to-process history of a plan: for every process made from the
// plan, which process, under which name, with which grouping filter, for
// which relevant flow, when and by whom.
//
// Forms:
//   stream  a count line, then one line per entry: process GUID, name, user
//           GUID, date (UTC "dd.MM.yyyy hh:mm:ss"), filter comma text,
//           relevant flow GUID; reading appends to what is there;
//   row     xP2PHistory 320 plan id, 321 process GUID (key with the plan),
//           322 name, 608 filter, 609 relevant flow (empty text for none),
//           610 date, 611 user;
//   JSON    "process-ref", "name", "filter", "relevantFlow-ref" (written only).
//
// Ownership: the plan owns its list, the list its entries, an entry its
// filter. Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/guid.h"
#include "model/core/grouping.h"

namespace kuvo {

class IDataSet;
class TJSONArraySOAdapter;
class TKuvoFileStream;
class TKuvoObject;

class TPlan2ProcesHistoryEntry {
 public:
  TPlan2ProcesHistoryEntry() = default;

  const TGUID& GetProcessGuid() const { return FProcessGuid; }
  void SetProcessGuid(const TGUID& guid) { FProcessGuid = guid; }
  const std::string& GetName() const { return FName; }
  void SetName(std::string name) { FName = std::move(name); }
  // Created on first access.
  TGroupFilter& GetFilter();
  std::string GetFilterText() const;
  void SetFilterText(std::string_view text);
  const TGUID& GetRelevantFlowGuid() const { return FRelevantFlowGuid; }
  void SetRelevantFlowGuid(const TGUID& guid) { FRelevantFlowGuid = guid; }
  const std::string& GetExtraText() const { return FExtraText; }
  void SetExtraText(std::string text) { FExtraText = std::move(text); }
  TDateTime GetDate() const { return FDate; }
  void SetDate(TDateTime date) { FDate = date; }
  const TGUID& GetUserGuid() const { return FUserGuid; }
  void SetUserGuid(const TGUID& guid) { FUserGuid = guid; }
  int32_t GetPlanId() const { return FPlanId; }
  // Everything but the plan id.
  void Assign(const TPlan2ProcesHistoryEntry& source);
  // EArgumentException ("aDataSet") for nil; reads 320-322, 608-611.
  void LoadFromDataSet(IDataSet* dataset);
  // Checks: plan id above 0 ("P2PHistoryEntry: Plan ID must be greater 0"),
  // a process GUID ("P2PHistoryEntry: Process GUID must be assigned"), a
  // dataset ("aDataset"); then edits the row of (plan id, process GUID) or
  // appends one. A failure cancels; the dataset is closed on every path.
  void SaveToDataSet(IDataSet* dataset, int32_t plan_id) const;
  // Every column but the plan id, in the row being edited or appended.
  void WriteColumns(IDataSet& dataset) const;
  std::string ToStreamLine() const;
  void ReadStreamLine(std::string_view line);

 private:
  TGUID FProcessGuid{};
  std::string FName;
  std::unique_ptr<TGroupFilter> FFilter;
  TDateTime FDate = 0;
  TGUID FRelevantFlowGuid{};
  TGUID FUserGuid{};
  std::string FExtraText;
  int32_t FPlanId = 0;
};

class TP2PHistoryList {
 public:
  // EArgumentException ("aOwningPlan") for a nil plan.
  explicit TP2PHistoryList(TKuvoObject* owning_plan);

  // A new entry with the GUID and name, dated now, by the current user.
  TPlan2ProcesHistoryEntry& Add(const TGUID& process_guid, std::string name);
  int GetCount() const { return static_cast<int>(FEntries.size()); }
  // "Argument %s must be in the range of %s up to %s" outside the list.
  TPlan2ProcesHistoryEntry& GetEntry(int index) const;
  void Clear() { FEntries.clear(); }
  void Assign(const TP2PHistoryList& source);
  void WriteToStream(TKuvoFileStream& stream) const;
  // `first_line` holds the count; that many entry lines follow.
  void ReadFromStream(const std::string& first_line, TKuvoFileStream& stream);
  void AddToJSONArray(TJSONArraySOAdapter& array) const;
  // Clears, then one entry per row.
  void ReadFromDataSet(IDataSet* dataset);
  // Every entry under the owning plan's id.
  void WriteToDataSet(IDataSet& dataset) const;

 private:
  TKuvoObject* FOwningPlan;
  std::vector<std::unique_ptr<TPlan2ProcesHistoryEntry>> FEntries;
};

}  // namespace kuvo
