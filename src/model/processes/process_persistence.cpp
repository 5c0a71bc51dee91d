// The stored forms of a process: its xProzesse row and child rows, its JSON
// form and its model-stream lines (after those of the process base and the
// model object chain).
//
// Child rows: nine row-synchronising savers (storage/row_saver.h), run by
// SaveDetailsToDB inside the owner's store transaction in this order:
// parameters, inputs, outputs, exchange comments, LCWT entries, machine-cost
// rows, personnel-cost rows, dynamic flow specifications, utilisation
// quotes. Each table is keyed by the process id and the entry's key; the
// owner and key fields form the table's primary key, so a process holds at
// most one row per key.
//
// Stored numbers that differ from the model's: an exchange's variation is
// stored times 100; xIstInput of a comment holds 0 for an input; a cost row
// stores its effective cycle time (process_cost_rows.h).
//
// Specifications and quotes without formula are stored like the others
// (with an empty formula column): their fixed value is data the user entered.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "foundation/translation.h"
#include "model/core/object_cache_interface.h"
#include "model/params/evaluation_context.h"
#include "model/params/object_parameter.h"
#include "model/params/quality_indicator.h"
#include "model/processes/process.h"
#include "model/processes/process_cost_rows.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/nations.h"
#include "storage/row_saver.h"

namespace kuvo {

namespace {

const TResStringRec SProcessTypeTokenCaption = {"Type"};
const TResStringRec SProcessAllocationCaption = {"Allocation"};

// Stream versions at which the process lines changed.
constexpr int32_t kDynamicFlowVersion = 4100;      // dynamic-flow comment, type, specifications, quotes
constexpr int32_t kProcessTypeTokenVersion = 4127;  // before: a process-type token on line 5
constexpr int32_t kOldTextFieldsVersion = 4128;     // before: geographical restrictions, allocation text

constexpr std::array<int32_t, kCommonFieldCount> kProcessFieldIds = {
    fid::xProzesse_xID,          fid::xProzesse_xTyp,         fid::xProzesse_xBenutzer_ID, fid::xProzesse_xDatum_Zeit,
    fid::xProzesse_xName,        fid::xProzesse_xGUID,        fid::xProzesse_xFlags,       fid::xProzesse_xVersionNo,
    fid::xProzesse_xObjectState, fid::xProzesse_xObjectClass, fid::xProzesse_xQAStatus,    fid::xProzesse_xGroup,
};

TDQI* QualityIndicatorById(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr || id <= 0) return nullptr;
  return dynamic_cast<TDQI*>(cache->GetObjectById(id, kQualityIndicatorTypeCode));
}

// 0 for equal keys, 1 otherwise (the savers only ask for equality).
int SameKey(int32_t a, int32_t b) { return a == b ? 0 : 1; }

int32_t IdOrZero(const TKuvoObject* object) { return object != nullptr ? object->GetId() : 0; }

std::string FloatField(double value) { return QuoteField(FloatToText(value)); }

// ---- Model-stream helpers ----

// The lines of a multi-line text, one quoted field each.
void WriteTextLines(TKuvoFileStream& stream, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) stream.WriteLine(QuoteField(line));
}

// A count line followed by the text's lines.
void WriteCountedText(TKuvoFileStream& stream, const std::string& text) {
  const std::vector<std::string> lines = SplitTextLines(text);
  stream.WriteLine(IntToText(static_cast<int64_t>(lines.size())));
  WriteTextLines(stream, lines);
}

// Reads `count` lines (fewer at the end of the stream) and joins their first
// fields with CR LF.
std::string ReadTextLines(TKuvoFileStream& stream, int32_t count) {
  std::string text;
  std::string line;
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    size_t pos = 0;
    const std::string part = GetNextField(line, pos);
    text = i == 0 ? part : text + "\r\n" + part;
  }
  return text;
}

// A count line, then that many text lines.
std::string ReadCountedText(TKuvoFileStream& stream) {
  if (stream.Eof()) return {};
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  return ReadTextLines(stream, stream.ReadCountField(line, pos, "text line"));
}

// "base" + CR LF + "text", or "text" alone when base is empty.
std::string AppendLine(const std::string& base, const std::string& text) {
  return base.empty() ? text : base + "\r\n" + text;
}

// Cuts trailing CR LF pairs (and blanks before them) from a stored comment.
std::string TrimTrailingLineBreaks(std::string text) {
  while (text.size() > 2 && text.ends_with("\r\n")) text = TrimRight(text.substr(0, text.size() - 2));
  return text;
}

template <class TRow>
void WriteCostRowLines(TKuvoFileStream& stream, std::vector<std::unique_ptr<TRow>>& rows) {
  stream.WriteLine(IntToText(static_cast<int64_t>(rows.size())));
  for (const auto& row : rows)
    if (row != nullptr) row->WriteToText(stream);
}

template <class TRow>
void ReadCostRowLines(TKuvoFileStream& stream, std::vector<std::unique_ptr<TRow>>& rows, TKuvoRootObject* owner) {
  const int32_t count = ReadRecordCount(stream, "cost row");
  std::string line;
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    auto row = std::make_unique<TRow>();
    row->ReadFromText(line, owner);
    rows.push_back(std::move(row));
  }
}

template <class TRow>
void WriteCostRowsJSON(TJSONArraySOAdapter& array, const std::vector<std::unique_ptr<TRow>>& rows,
                       std::string_view flow_key) {
  for (const auto& row : rows) {
    if (row == nullptr) continue;
    TJSONObjectSOAdapter* item = array.AddObject();
    if (row->GetParameter() != nullptr)
      item->SetString("parameter", row->GetParameter()->GetName());
    else
      item->SetNull("parameter");
    item->SetDouble("total", row->GetTotal());
    item->SetDouble("cycleTime", row->GetEffectiveCycleTime());
    item->SetGuid(flow_key, row->GetFlow() != nullptr ? row->GetFlow()->GetGuid() : NullGuid());
  }
}

void SetTokenOrNull(TJSONObjectSOAdapter& item, const TFlowValueRecord& record) {
  if (record.HasFormula())
    item.SetString("token", record.GetFormulaStorageText());
  else
    item.SetNull("token");
}

// ---- The child-row savers ----

// The saver of one child table of a process: rows keyed by the process id
// (the owner field) and the entry's key.
template <class TEntry>
class TBaseSaveProcess : public TSaveSomething<TEntry, TProcess> {
  using Base = TSaveSomething<TEntry, TProcess>;

 public:
  TBaseSaveProcess(TProcess& process, TDatabaseInfoBase& store, TKuvoDBTables table, int32_t owner_field)
      : Base(process, store), table_(table), owner_field_(owner_field) {}

 protected:
  IDataSetPtr OpenOwnerRows() override { return this->OpenRowsOfOwner(owner_field_, ProcessId()); }
  TKuvoDBTables GetTable() const override { return table_; }
  int32_t ProcessId() const { return this->FWhoSaves.GetId(); }
  // The owner field equal to the process id AND `key`.
  IDataFieldConstraintPtr OwnerAnd(IDataFieldConstraintPtr key) const {
    return CombineConstraintsAnd(CreateEqualsConstraint(owner_field_, ProcessId()), std::move(key));
  }

 private:
  TKuvoDBTables table_;
  int32_t owner_field_;
};

// Inputs and outputs: keyed by flow id.
struct TExchangeEntry {
  int32_t FlowId = 0;
  const TInOutput* Exchange = nullptr;  // nil for a key read from a row
};

class TSaveExchanges final : public TBaseSaveProcess<TExchangeEntry> {
 public:
  TSaveExchanges(TProcess& process, TDatabaseInfoBase& store, bool is_input)
      : TBaseSaveProcess(process, store, is_input ? TKuvoDBTables::zdbtInputs : TKuvoDBTables::zdbtOutputs,
                         is_input ? fid::xInputs_xP_ID : fid::xOutputs_xP_ID),
        is_input_(is_input),
        flow_field_(is_input ? fid::xInputs_xF_ID : fid::xOutputs_xF_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TExchangeEntry& entry) override {
    return OwnerAnd(CreateEqualsConstraint(flow_field_, entry.FlowId));
  }
  TEntryComparer MyComparer() const override {
    return [](const TExchangeEntry& a, const TExchangeEntry& b) { return SameKey(a.FlowId, b.FlowId); };
  }
  void CollectEntries() override {
    TIOList& list = FWhoSaves.GetIOs().GetList(is_input_);
    for (int i = 0; i < list.Count(); ++i)
      if (const TInOutput* exchange = list[i]) ClassifyEntry({exchange->GetFlowID(), exchange});
  }
  TExchangeEntry ReadRowKey(IDataSet& rows) override { return {rows.GetAsInteger(flow_field_), nullptr}; }
  void WriteRow(IDataSet& rows, const TExchangeEntry& entry) override {
    entry.Exchange->WriteToRow(rows, ProcessId(), is_input_);
  }

 private:
  bool is_input_;
  int32_t flow_field_;
};

// Exchange comments: keyed by flow id and input flag.
struct TIOCommentEntry {
  int32_t FlowId = 0;
  bool IsInput = false;
  const TInOutput* Exchange = nullptr;
};

class TSaveIOComments final : public TBaseSaveProcess<TIOCommentEntry> {
 public:
  TSaveIOComments(TProcess& process, TDatabaseInfoBase& store)
      : TBaseSaveProcess(process, store, TKuvoDBTables::zdbtIOComments, fid::xIOComment_xP_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TIOCommentEntry& entry) override {
    // xIstInput holds 0 for an input.
    return OwnerAnd(
        CreateEqualsConstraint2(fid::xIOComment_xF_ID, entry.FlowId, fid::xIOComment_xIstInput, entry.IsInput ? 0 : 1));
  }
  TEntryComparer MyComparer() const override {
    return [](const TIOCommentEntry& a, const TIOCommentEntry& b) {
      if (a.FlowId != b.FlowId) return a.FlowId < b.FlowId ? -1 : 1;
      return static_cast<int>(a.IsInput) - static_cast<int>(b.IsInput);
    };
  }
  void CollectEntries() override {
    for (const bool is_input : {true, false}) {
      TIOList& list = FWhoSaves.GetIOs().GetList(is_input);
      for (int i = 0; i < list.Count(); ++i) {
        const TInOutput* exchange = list[i];
        if (exchange != nullptr && exchange->HasStorableComment())
          ClassifyEntry({exchange->GetFlowID(), is_input, exchange});
      }
    }
  }
  TIOCommentEntry ReadRowKey(IDataSet& rows) override {
    return {rows.GetAsInteger(fid::xIOComment_xF_ID), rows.GetAsInteger(fid::xIOComment_xIstInput) == 0, nullptr};
  }
  void WriteRow(IDataSet& rows, const TIOCommentEntry& entry) override {
    entry.Exchange->WriteCommentToRow(rows, ProcessId(), entry.IsInput);
  }
};

// LCWT entries: keyed by flow id; empty entries are not stored.
struct TLCWTEntry {
  int32_t FlowId = 0;
  const TLCWT* Entry = nullptr;
};

class TSaveProcessLCWT final : public TBaseSaveProcess<TLCWTEntry> {
 public:
  TSaveProcessLCWT(TProcess& process, TDatabaseInfoBase& store)
      : TBaseSaveProcess(process, store, TKuvoDBTables::zdbtProcessLCWT, fid::xProcLCWT_xP_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TLCWTEntry& entry) override {
    return OwnerAnd(CreateEqualsConstraint(fid::xProcLCWT_xF_ID, entry.FlowId));
  }
  TEntryComparer MyComparer() const override {
    return [](const TLCWTEntry& a, const TLCWTEntry& b) { return SameKey(a.FlowId, b.FlowId); };
  }
  void CollectEntries() override {
    for (int i = 0; i < FWhoSaves.GetLCWTCount(); ++i) {
      const TLCWT* entry = FWhoSaves.GetLCWT(i);
      if (entry != nullptr && !entry->IsEmpty()) ClassifyEntry({entry->GetFlowId(), entry});
    }
  }
  TLCWTEntry ReadRowKey(IDataSet& rows) override { return {rows.GetAsInteger(fid::xProcLCWT_xF_ID), nullptr}; }
  void WriteRow(IDataSet& rows, const TLCWTEntry& entry) override { entry.Entry->WriteToRow(rows, ProcessId()); }
};

// Machine- and personnel-cost rows: keyed by flow id. The values are taken
// when the entries are collected: the total as the row computes it then and
// the effective cycle time.
struct TCostEntry {
  std::string ParameterName;
  double Total = 0;
  double CycleTime = 0;
  int32_t FlowId = 0;
};

struct TCostColumns {
  TKuvoDBTables Table;
  int32_t Owner, Flow, Total, CycleTime, Alias;
};

constexpr TCostColumns kMachCostColumns{TKuvoDBTables::zdbtProcessMC, fid::xProcMC_xP_ID,    fid::xProcMC_xF_ID,
                                        fid::xProcMC_xGesamt,         fid::xProcMC_xZyklus, fid::xProcMC_xAlias};
constexpr TCostColumns kPersCostColumns{TKuvoDBTables::zdbtProcessPC, fid::xProcPC_xP_ID,    fid::xProcPC_xF_ID,
                                        fid::xProcPC_xGesamt,         fid::xProcPC_xZyklus, fid::xProcPC_xAlias};

template <class TRow>
class TSaveProcessCosts final : public TBaseSaveProcess<TCostEntry> {
 public:
  TSaveProcessCosts(TProcess& process, TDatabaseInfoBase& store, std::vector<std::unique_ptr<TRow>>& rows,
                    const TCostColumns& columns)
      : TBaseSaveProcess(process, store, columns.Table, columns.Owner), rows_(rows), columns_(columns) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TCostEntry& entry) override {
    return OwnerAnd(CreateEqualsConstraint(columns_.Flow, entry.FlowId));
  }
  TEntryComparer MyComparer() const override {
    return [](const TCostEntry& a, const TCostEntry& b) { return SameKey(a.FlowId, b.FlowId); };
  }
  // A row without flow has no key to be stored under: it is left out.
  void CollectEntries() override {
    for (const auto& row : rows_) {
      if (row == nullptr || row->HasNoFlow()) continue;
      TObjectParameter* parameter = row->GetParameter();
      ClassifyEntry({parameter != nullptr ? parameter->GetName() : std::string(), row->CalcTotal(),
                     row->GetEffectiveCycleTime(), row->GetFlowId()});
    }
  }
  TCostEntry ReadRowKey(IDataSet& rows) override {
    TCostEntry key;
    key.FlowId = rows.GetAsInteger(columns_.Flow);
    return key;
  }
  void WriteRow(IDataSet& rows, const TCostEntry& entry) override {
    rows.SetAsInteger(columns_.Owner, ProcessId());
    rows.SetAsInteger(columns_.Flow, entry.FlowId);
    rows.SetAsFloat(columns_.Total, entry.Total);
    rows.SetAsFloat(columns_.CycleTime, entry.CycleTime);
    rows.SetAsString(columns_.Alias, entry.ParameterName);
  }

 private:
  std::vector<std::unique_ptr<TRow>>& rows_;
  TCostColumns columns_;
};

// Dynamic flow specifications: keyed by flow id and quantity id.
struct TDFSpecEntry {
  int32_t FlowId = 0;
  int32_t QuantityId = 0;
  const TDFSpec* Record = nullptr;
};

class TSaveDFSpec final : public TBaseSaveProcess<TDFSpecEntry> {
 public:
  TSaveDFSpec(TProcess& process, TDatabaseInfoBase& store)
      : TBaseSaveProcess(process, store, TKuvoDBTables::zdbtDFSpecs, fid::xDFspec_xP_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TDFSpecEntry& entry) override {
    return OwnerAnd(CreateEqualsConstraint2(fid::xDFspec_xF_ID, entry.FlowId, fid::xDFspec_xQ_ID, entry.QuantityId));
  }
  TEntryComparer MyComparer() const override {
    return [](const TDFSpecEntry& a, const TDFSpecEntry& b) {
      if (a.FlowId != b.FlowId) return a.FlowId < b.FlowId ? -1 : 1;
      return a.QuantityId == b.QuantityId ? 0 : (a.QuantityId < b.QuantityId ? -1 : 1);
    };
  }
  // Every specification with flow and quantity, with or without formula.
  void CollectEntries() override {
    for (int i = 0; i < FWhoSaves.GetDFSpecCount(); ++i) {
      const TDFSpec* dfs = FWhoSaves.GetDFSpec(i);
      if (dfs != nullptr && dfs->GetFlow() != nullptr && dfs->GetQuantity() != nullptr)
        ClassifyEntry({dfs->GetFlowId(), dfs->GetQuantityId(), dfs});
    }
  }
  TDFSpecEntry ReadRowKey(IDataSet& rows) override {
    return {rows.GetAsInteger(fid::xDFspec_xF_ID), rows.GetAsInteger(fid::xDFspec_xQ_ID), nullptr};
  }
  void WriteRow(IDataSet& rows, const TDFSpecEntry& entry) override {
    entry.Record->WriteToRow(rows, ProcessId(), &FWhoSaves);
  }
};

// Utilisation quotes: keyed by flow id.
struct TUtilQuoteEntry {
  int32_t FlowId = 0;
  const TUtilquote* Quote = nullptr;
};

class TSaveUtilQuote final : public TBaseSaveProcess<TUtilQuoteEntry> {
 public:
  TSaveUtilQuote(TProcess& process, TDatabaseInfoBase& store)
      : TBaseSaveProcess(process, store, TKuvoDBTables::zdbtUtilquotes, fid::xUtilQuote_xP_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TUtilQuoteEntry& entry) override {
    return OwnerAnd(CreateEqualsConstraint(fid::xUtilQuote_xF_ID, entry.FlowId));
  }
  TEntryComparer MyComparer() const override {
    return [](const TUtilQuoteEntry& a, const TUtilQuoteEntry& b) { return SameKey(a.FlowId, b.FlowId); };
  }
  // Every quote with a flow, with or without formula.
  void CollectEntries() override {
    for (int i = 0; i < FWhoSaves.GetUtilQuoteCount(); ++i) {
      const TUtilquote* quote = FWhoSaves.GetUtilQuote(i);
      if (quote != nullptr && quote->GetFlow() != nullptr) ClassifyEntry({quote->GetFlowId(), quote});
    }
  }
  TUtilQuoteEntry ReadRowKey(IDataSet& rows) override { return {rows.GetAsInteger(fid::xUtilQuote_xF_ID), nullptr}; }
  void WriteRow(IDataSet& rows, const TUtilQuoteEntry& entry) override {
    entry.Quote->WriteToRow(rows, ProcessId(), &FWhoSaves);
  }
};

// Parameters: keyed by name, compared with case respected.
struct TParameterEntry {
  std::string Name;
  const TObjectParameter* Parameter = nullptr;
};

class TSaveProcessParameters final : public TBaseSaveProcess<TParameterEntry> {
 public:
  TSaveProcessParameters(TProcess& process, TDatabaseInfoBase& store)
      : TBaseSaveProcess(process, store, TKuvoDBTables::zdbtProcessParameters, fid::xParam_xP_ID) {}

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TParameterEntry& entry) override {
    return OwnerAnd(CreateEqualsConstraint(fid::xParam_xName, entry.Name));
  }
  TEntryComparer MyComparer() const override {
    return [](const TParameterEntry& a, const TParameterEntry& b) { return CompareStr(a.Name, b.Name); };
  }
  void CollectEntries() override {
    for (size_t i = 0; i < FWhoSaves.GetParameterCount(); ++i)
      if (const TObjectParameter* parameter = FWhoSaves.GetParameter(i))
        ClassifyEntry({parameter->GetName(), parameter});
  }
  TParameterEntry ReadRowKey(IDataSet& rows) override { return {rows.GetAsString(fid::xParam_xName), nullptr}; }
  void WriteRow(IDataSet& rows, const TParameterEntry& entry) override {
    const TObjectParameter& parameter = *entry.Parameter;
    rows.SetAsInteger(fid::xParam_xP_ID, ProcessId());
    rows.SetAsString(fid::xParam_xName, parameter.GetName());
    rows.SetAsFloat(fid::xParam_xWert, parameter.GetValue());
    rows.SetAsInteger(fid::xParam_xStreubreite, parameter.GetStandardDeviation());
    rows.SetAsString(fid::xParam_xGleichung,
                     parameter.GetFormula() != nullptr ? parameter.GetFormula()->GetStreamText() : std::string());
    rows.SetAsString(fid::xParam_xKommentar, parameter.GetComment());
    rows.SetAsFloat(fid::xParam_xMinimum, parameter.GetMin());
    rows.SetAsFloat(fid::xParam_xMaximum, parameter.GetMax());
    rows.SetAsString(fid::xParam_xNameHistory, parameter.GetNameHistory());
  }
};

// The tables of a process's child rows with their owner field, in the order
// DeleteFromDB empties them.
struct TChildTable {
  TKuvoDBTables Table;
  int32_t OwnerField;
};

constexpr std::array<TChildTable, 9> kChildTables = {{
    {TKuvoDBTables::zdbtInputs, fid::xInputs_xP_ID},
    {TKuvoDBTables::zdbtOutputs, fid::xOutputs_xP_ID},
    {TKuvoDBTables::zdbtIOComments, fid::xIOComment_xP_ID},
    {TKuvoDBTables::zdbtProcessLCWT, fid::xProcLCWT_xP_ID},
    {TKuvoDBTables::zdbtProcessMC, fid::xProcMC_xP_ID},
    {TKuvoDBTables::zdbtProcessPC, fid::xProcPC_xP_ID},
    {TKuvoDBTables::zdbtDFSpecs, fid::xDFspec_xP_ID},
    {TKuvoDBTables::zdbtUtilquotes, fid::xUtilQuote_xP_ID},
    {TKuvoDBTables::zdbtProcessParameters, fid::xParam_xP_ID},
}};

// The order in which DeleteDetailsFromDB marks them.
constexpr std::array<TChildTable, 9> kDetailTables = {{
    {TKuvoDBTables::zdbtDFSpecs, fid::xDFspec_xP_ID},
    {TKuvoDBTables::zdbtInputs, fid::xInputs_xP_ID},
    {TKuvoDBTables::zdbtIOComments, fid::xIOComment_xP_ID},
    {TKuvoDBTables::zdbtOutputs, fid::xOutputs_xP_ID},
    {TKuvoDBTables::zdbtProcessLCWT, fid::xProcLCWT_xP_ID},
    {TKuvoDBTables::zdbtProcessMC, fid::xProcMC_xP_ID},
    {TKuvoDBTables::zdbtProcessParameters, fid::xParam_xP_ID},
    {TKuvoDBTables::zdbtProcessPC, fid::xProcPC_xP_ID},
    {TKuvoDBTables::zdbtUtilquotes, fid::xUtilQuote_xP_ID},
}};

void RegisterPlaces(const std::string& nation, const std::string& data_source) {
  TNations::Instance().Add(nation);
  TDataSources::Instance().Add(data_source);
}

}  // namespace

// ---- Rows ----

std::span<const int32_t> TProcess::GetFieldIds() const { return kProcessFieldIds; }

void TProcess::LoadDQI(IDataSet& dataset) { FDQI = QualityIndicatorById(dataset.GetAsInteger(fid::xProzesse_xDQI_ID)); }

void TProcess::LoadLCWEDQI(IDataSet& dataset) {
  FLCWEDQI = QualityIndicatorById(dataset.GetAsInteger(fid::xProzesse_xLCWTDQI));
}

void TProcess::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TBasicProcess::ReadFromDataSet(dataset);
    FLatitude = dataset.GetAsFloat(fid::xProzesse_xBGrad);
    FLongitude = dataset.GetAsFloat(fid::xProzesse_xLGrad);
    LoadDQI(dataset);
    FTexts[kProcComment] = TrimTrailingLineBreaks(FTexts[kProcComment]);
    LoadLCWEDQI(dataset);
    RegisterPlaces(FTexts[kProcNation], FTexts[kProcDataSource]);
    FLCWEFactor = dataset.GetAsFloat(fid::xProzesse_xLCWTFaktor);
    const std::string alias = dataset.GetAsString(fid::xProzesse_xLCWTAlias);
    if (alias.empty()) {
      SetLCWEAlias(nullptr);
    } else {
      // The parameter's stored value arrives with the parameter rows later;
      // until then the alias stands for 1.
      SetParameterValue(alias, 1.0);
      SetLCWEAlias(FindParameter(alias));
    }
  });
}

void TProcess::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TBasicProcess::WriteToDataSet(dataset);
    if (IsStub()) return;
    dataset.Edit();
    dataset.SetAsFloat(fid::xProzesse_xBGrad, FLatitude);
    dataset.SetAsFloat(fid::xProzesse_xLGrad, FLongitude);
    dataset.SetAsInteger(fid::xProzesse_xDQI_ID, IdOrZero(FDQI));
    dataset.SetAsInteger(fid::xProzesse_xLCWTDQI, IdOrZero(FLCWEDQI));
    dataset.SetAsString(fid::xProzesse_xLCWTAlias, FLCWEAlias != nullptr ? FLCWEAlias->GetName() : std::string());
    dataset.SetAsFloat(fid::xProzesse_xLCWTFaktor, FLCWEFactor);
    dataset.Post();
  });
  RegisterPlaces(FTexts[kProcNation], FTexts[kProcDataSource]);
}

void TProcess::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TBasicProcess::SaveDetailsToDB(store);
  {
    TEvaluationContextGuard context(this);
    TSaveProcessParameters(*this, store).Execute();
  }
  TSaveExchanges(*this, store, true).Execute();
  TSaveExchanges(*this, store, false).Execute();
  TSaveIOComments(*this, store).Execute();
  TSaveProcessLCWT(*this, store).Execute();
  TSaveProcessCosts<TProcMachCost>(*this, store, FMachCosts, kMachCostColumns).Execute();
  TSaveProcessCosts<TProcPersCost>(*this, store, FPersCosts, kPersCostColumns).Execute();
  TEvaluationContextGuard context(this);
  TSaveDFSpec(*this, store).Execute();
  TSaveUtilQuote(*this, store).Execute();
}

bool TProcess::DeleteFromDB(TDatabaseInfoBase& store) {
  bool result = false;
  RunInStoreTransaction(store, "", [&] {
    for (const TChildTable& child : kChildTables)
      store.DeleteRows(child.Table, CreateEqualsConstraint(child.OwnerField, FId));
    result = TBasicProcess::DeleteFromDB(store);
  });
  return result;
}

void TProcess::DeleteDetailsFromDB() {
  TBasicProcess::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store);
  for (const TChildTable& child : kDetailTables)
    store->SetObjectState(child.Table, CreateEqualsConstraint(child.OwnerField, FId), nullptr);
  store->SetObjectState(TKuvoDBTables::zdbtProcess, CreateGuidEqualsConstraint(fid::xProzesse_xGUID, FGuid), nullptr);
}

// ---- JSON ----

void TProcess::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TBasicProcess::WriteToJSON(adapter);
  adapter.SetDouble("latitude", FLatitude);
  adapter.SetDouble("longitude", FLongitude);
  adapter.SetGuid("dataQualityIndicator-ref", FDQI != nullptr ? FDQI->GetGuid() : NullGuid());
  adapter.SetGuid("lifeCycleWorkingEnvironmentDataQualityIndicator-ref",
                  FLCWEDQI != nullptr ? FLCWEDQI->GetGuid() : NullGuid());
  adapter.SetString("lifeCycleWorkingEnvironmentAlias", FLCWEAlias != nullptr ? FLCWEAlias->GetName() : "");
  adapter.SetDouble("lifeCycleWorkingEnvironmentFactor", FLCWEFactor);
  FIOs->GetInputs().AddToJSONArray(*adapter.AddArray("inputFlows"));
  FIOs->GetOutputs().AddToJSONArray(*adapter.AddArray("outputFlows"));
  FLCWT.WriteToJSON(*adapter.AddArray("lifeCycleWorkingEnvironmentCosts"));
  WriteCostRowsJSON(*adapter.AddArray("machineCosts"), FMachCosts, "machineFlow-ref");
  WriteCostRowsJSON(*adapter.AddArray("personnelCosts"), FPersCosts, "personnelFlow-ref");
  {
    TEvaluationContextGuard context(this);
    TJSONArraySOAdapter& specs = *adapter.AddArray("dynamicFlowSpecifications");
    for (int i = 0; i < GetDFSpecCount(); ++i) {
      const TDFSpec& dfs = *GetDFSpec(i);
      TJSONObjectSOAdapter* item = specs.AddObject();
      item->SetGuid("flow-ref", dfs.GetFlowGuid());
      item->SetGuid("quantity-ref", dfs.GetQuantityGuid());
      SetTokenOrNull(*item, dfs);
      item->SetDouble("value", dfs.GetValue());
    }
  }
  TEvaluationContextGuard context(this);
  TJSONArraySOAdapter& quotes = *adapter.AddArray("utilizationQuotes");
  for (int i = 0; i < GetUtilQuoteCount(); ++i) {
    const TUtilquote& quote = *GetUtilQuote(i);
    TJSONObjectSOAdapter* item = quotes.AddObject();
    item->SetGuid("flow-ref", quote.GetFlowGuid());
    SetTokenOrNull(*item, quote);
    item->SetDouble("value", quote.GetValue());
  }
}

void TProcess::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TBasicProcess::ReadFromJSON(adapter);
  FLatitude = adapter.GetDouble("latitude", 0);
  FLongitude = adapter.GetDouble("longitude", 0);
  FLCWEFactor = adapter.GetDouble("lifeCycleWorkingEnvironmentFactor", 0);
  SetLCWEAlias(FindParameter(adapter.GetString("lifeCycleWorkingEnvironmentAlias", "")));
  ReadJSONHook1(adapter);
  ReadJSONHook2(adapter);
  ReadJSONHook3(adapter);
  ReadJSONHook4(adapter);
}

// ---- Model text stream ----

void TProcess::WriteToStream(TKuvoFileStream& stream) {
  TBasicProcess::WriteToStream(stream);
  if (IsStub()) return;
  const std::vector<std::string> comment = SplitTextLines(FTexts[kProcComment]);
  stream.WriteLine(IntToText(FInts[kProcYear]) + "," + FloatField(FLatitude) + "," + FloatField(FLongitude) + "," +
                   IntToText(IdOrZero(FDQI)) + "," + IntToText(static_cast<int64_t>(comment.size())));
  WriteTextLines(stream, comment);
  WriteCountedText(stream, FTexts[kProcSynonyms]);
  WriteCountedText(stream, FTexts[kProcLCCComment]);
  WriteCountedText(stream, FTexts[kProcDynamicFlowComment]);
  const std::vector<std::string> lcwe_comment = SplitTextLines(FTexts[kProcLCWEComment]);
  stream.WriteLine(QuoteField(FTexts[kProcDataSource]) + "," + QuoteField(FTexts[kProcNation]) + "," +
                   QuoteField(FTexts[kProcGraphic]) + "," + IntToText(GetDynamicFlowType()) + "," +
                   IntToText(FInts[kProcLCWEYear]) + "," + IntToText(IdOrZero(FLCWEDQI)) + "," +
                   IntToText(static_cast<int64_t>(lcwe_comment.size())));
  WriteTextLines(stream, lcwe_comment);
  stream.WriteLine(QuoteField(FLCWEAlias != nullptr ? FLCWEAlias->GetName() : std::string()) + "," +
                   FloatField(FLCWEFactor));
  FIOs->GetInputs().WriteToStream(stream);
  FIOs->GetOutputs().WriteToStream(stream);
  FLCWT.WriteToStream(stream);
  WriteCostRowLines(stream, FMachCosts);
  WriteCostRowLines(stream, FPersCosts);
  TEvaluationContextGuard context(this);
  if (FDFSpecs != nullptr)
    FDFSpecs->WriteToStream(stream, this);
  else
    stream.WriteLine("0");
  if (FUtilQuotes != nullptr)
    FUtilQuotes->WriteToStream(stream, this);
  else
    stream.WriteLine("0");
}

void TProcess::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TBasicProcess::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  FIOs->Clear(true);
  FreeDetails();
  FLCWEAlias = nullptr;  // bound again from line 6
  const int32_t version = stream.Version();
  std::string line;

  // 1. Year, position, quality indicator, comment.
  stream.ReadLn(line);
  size_t pos = 0;
  FInts[kProcYear] = GetNextIntField(line, pos);
  FLatitude = GetNextFloatField(line, pos);
  FLongitude = GetNextFloatField(line, pos);
  if (version < kOldTextFieldsVersion) FTexts[kProcGeoRestrictions] = GetNextField(line, pos);
  FDQI = QualityIndicatorById(GetNextIntField(line, pos));
  std::string comment = ReadTextLines(stream, stream.ReadCountField(line, pos, "comment line"));
  // 2.-4. Synonyms, life-cycle-cost comment, dynamic-flow comment.
  FTexts[kProcSynonyms] = ReadCountedText(stream);
  FTexts[kProcLCCComment] = ReadCountedText(stream);
  if (version >= kDynamicFlowVersion) FTexts[kProcDynamicFlowComment] = ReadCountedText(stream);

  // 5. Data source, [type token], nation, [allocation], graphic, dynamic flow
  // type, LCWE year, LCWE quality indicator, LCWE comment.
  if (stream.Eof()) {
    FTexts[kProcComment] = comment;
    return;
  }
  stream.ReadLn(line);
  pos = 0;
  FTexts[kProcDataSource] = GetNextField(line, pos);
  if (version < kProcessTypeTokenVersion) {
    const std::string token = GetNextField(line, pos);
    if (token.empty()) {
      FInts[kProcType] = 2;
    } else if (SameText(token, "tr") || SameText(token, "pl")) {
      FInts[kProcType] = 3;
    } else {
      FInts[kProcType] = 0;
      if (!SameText(token, "b"))
        comment = AppendLine(LoadResText(SProcessTypeTokenCaption) + ": " + token, comment);
    }
  }
  FTexts[kProcNation] = GetNextField(line, pos);
  if (version < kOldTextFieldsVersion) {
    const std::string allocation = GetNextField(line, pos);
    if (!allocation.empty()) comment = AppendLine(comment, LoadResText(SProcessAllocationCaption) + ": " + allocation);
  }
  FTexts[kProcComment] = comment;
  FTexts[kProcGraphic] = GetNextField(line, pos);
  const int32_t dynamic_flow_type = version >= kDynamicFlowVersion ? GetNextIntField(line, pos) : 0;
  SetDynamicFlowType(static_cast<uint8_t>(dynamic_flow_type));
  FInts[kProcLCWEYear] = GetNextIntField(line, pos);
  FLCWEDQI = QualityIndicatorById(GetNextIntField(line, pos));
  FTexts[kProcLCWEComment] = ReadTextLines(stream, stream.ReadCountField(line, pos, "comment line"));

  // 6. Alias and factor: the parameters were read before, so a bound alias
  // brings its stored value.
  if (stream.Eof()) return;
  stream.ReadLn(line);
  pos = 0;
  const std::string alias = GetNextField(line, pos);
  FLCWEFactor = GetNextFloatField(line, pos);
  SetLCWEAlias(FindParameter(alias));

  // 7.-9. Exchanges, LCWT entries, cost rows.
  FIOs->GetInputs().ReadFromStream(stream, this);
  FIOs->GetOutputs().ReadFromStream(stream, this);
  FLCWT.ReadFromStream(stream, this);
  ReadCostRowLines(stream, FMachCosts, this);
  ReadCostRowLines(stream, FPersCosts, this);

  // 10. Specifications and quotes.
  if (version < kDynamicFlowVersion) return;
  TEvaluationContextGuard context(this);
  auto specs = std::make_unique<TDFSpecList>();
  specs->ReadFromStream(stream, this);
  if (!specs->IsEmpty()) FDFSpecs = std::move(specs);
  auto quotes = std::make_unique<TUtilsQuoteList>();
  quotes->ReadFromStream(stream, this);
  if (!quotes->IsEmpty()) FUtilQuotes = std::move(quotes);
}

}  // namespace kuvo
