// Global parameter sets: class constants, the short name in every form, and
// the parameter rows of xGlobalPS.
#include "model/params/global_param.h"

#include <array>
#include <exception>

#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/model_factory.h"
#include "model/core/object_cache_interface.h"
#include "model/params/evaluation_context.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/row_saver.h"

namespace kuvo {

namespace {

constexpr std::array<int32_t, kCommonFieldCount> kGlobalParamFieldIds = {
    fid::xGlobal_xID,          fid::xGlobal_xTyp,         fid::xGlobal_xBenutzer_ID, fid::xGlobal_xDatum_Zeit,
    fid::xGlobal_xName,        fid::xGlobal_xGUID,        fid::xGlobal_xFlags,       fid::xGlobal_xVersionNo,
    fid::xGlobal_xObjectState, fid::xGlobal_xObjectClass, fid::xGlobal_xQAStatus,    fid::xGlobal_xGroup,
};

constexpr std::string_view kHintSeparator = ", ";

IDataFieldConstraintPtr ParameterRowsOf(int32_t set_id) {
  return CreateEqualsConstraint(fid::xGlobalPS_xObj_ID, set_id);
}

// One xGlobalPS row: its key name, and the parameter that writes it (nil for
// a key read from the store).
struct TParameterRow {
  std::string Name;
  const TObjectParameter* Parameter = nullptr;
};

// The row-synchronising saver of the parameter rows. Names are matched
// exactly, as the store compares the key column; they reach the store only
// as bound values of equality constraints and row fields.
class TSaveGlobalParameters : public TSaveSomething<TParameterRow, TGlobalParam> {
 public:
  using TSaveSomething::TSaveSomething;

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TParameterRow& entry) override {
    return CreateEqualsConstraint2(fid::xGlobalPS_xObj_ID, FWhoSaves.GetId(), fid::xGlobalPS_xName, entry.Name);
  }
  IDataSetPtr OpenOwnerRows() override { return OpenRowsOfOwner(fid::xGlobalPS_xObj_ID, FWhoSaves.GetId()); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtGlobalPS; }
  TEntryComparer MyComparer() const override {
    return [](const TParameterRow& a, const TParameterRow& b) { return a.Name == b.Name ? 0 : 1; };
  }
  void CollectEntries() override {
    for (const TObjectParameter* parameter : FWhoSaves.GetParameters())
      ClassifyEntry(TParameterRow{parameter->GetName(), parameter});
  }
  TParameterRow ReadRowKey(IDataSet& rows) override {
    return TParameterRow{rows.GetAsString(fid::xGlobalPS_xName), nullptr};
  }
  void WriteRow(IDataSet& rows, const TParameterRow& entry) override {
    const TObjectParameter& parameter = *entry.Parameter;
    rows.SetAsInteger(fid::xGlobalPS_xObj_ID, FWhoSaves.GetId());
    rows.SetAsString(fid::xGlobalPS_xName, parameter.GetName());
    rows.SetAsFloat(fid::xGlobalPS_xWert, parameter.GetValue());
    rows.SetAsFloat(fid::xGlobalPS_xMinimum, parameter.GetMin());
    rows.SetAsFloat(fid::xGlobalPS_xMaximum, parameter.GetMax());
    rows.SetAsInteger(fid::xGlobalPS_xStreubreite, parameter.GetStandardDeviation());
    rows.SetAsString(fid::xGlobalPS_xKommentar, parameter.GetComment());
    rows.SetAsString(fid::xGlobalPS_xNameHistory, parameter.GetNameHistory());
  }
};

}  // namespace

// ---- Construction and constants ----

TGlobalParam::TGlobalParam() {
  SetObjectClass(TObjectType::GlobalParameter);
  FParameters.SetSorted(false);
}

const TFieldTable<TGlobalParam>& TGlobalParam::OwnFields() {
  using F = TFieldTable<TGlobalParam>;
  static const F table{
      F::Text("Short name", &TGlobalParam::FShortName).Column(fid::xGlobal_xShortName).Json("shortName"),
  };
  return table;
}

std::span<const int32_t> TGlobalParam::GetFieldIds() const { return kGlobalParamFieldIds; }

std::string TGlobalParam::GetKindCaption() const { return "Global parameters"; }

std::string TGlobalParam::GetClassCaption() const { return "GlobalParameter"; }

std::string TGlobalParam::GetStringProperty(int32_t index) const {
  if (index == 0) return FShortName;
  return TParametrizedKuvoObject::GetStringProperty(index);
}

void TGlobalParam::SetStringProperty(int32_t index, const std::string& text) {
  if (index != 0) {
    TParametrizedKuvoObject::SetStringProperty(index, text);
    return;
  }
  FShortName = TrimWhite(text, false, true);
}

std::string TGlobalParam::GetHint() const {
  std::string hint;
  for (int i = 0; i < FParameters.Count(); ++i) {
    if (i > 0) hint += kHintSeparator;
    hint += FParameters.GetItem(i)->GetName();
  }
  return hint;
}

// ---- Forms ----

void TGlobalParam::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TParametrizedKuvoObject::ReadFromDataSet(dataset);
    ReadFieldsFromRow(OwnFields(), *this, dataset);
  });
}

void TGlobalParam::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    // The inherited Post waits while this call holds the dataset open, so the
    // short name lands in the same row.
    TParametrizedKuvoObject::WriteToDataSet(dataset);
    if (!IsStub()) WriteFieldsToRow(OwnFields(), *this, dataset);
    dataset.Post();
  });
}

void TGlobalParam::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TParametrizedKuvoObject::ReadFromJSON(adapter);
  ReadFieldsFromJSON(OwnFields(), *this, adapter);
}

void TGlobalParam::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TParametrizedKuvoObject::WriteToJSON(adapter);
  WriteFieldsToJSON(OwnFields(), *this, adapter);
}

void TGlobalParam::WriteToStream(TKuvoFileStream& stream) {
  TParametrizedKuvoObject::WriteToStream(stream);
  if (!IsStub()) stream.WriteLine(QuoteField(FShortName));
}

void TGlobalParam::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TParametrizedKuvoObject::ReadFromStream(first_line, stream);
  if (IsStub()) return;
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  FShortName = GetNextField(line, pos);
}

// ---- Storage ----

void TGlobalParam::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TParametrizedKuvoObject::SaveDetailsToDB(store);
  SaveParameterRows(store);
}

void TGlobalParam::SaveParameterRows(TDatabaseInfoBase& store) {
  TStoreConnection connection(store);
  if (FParameters.Count() > 0) FParameters.SetSorted(true);
  TEvaluationContextGuard guard(this);
  TSaveGlobalParameters saver(*this, store);
  saver.Execute();
}

bool TGlobalParam::DeleteFromDB(TDatabaseInfoBase& store) {
  TStoreConnection connection(store);
  bool result = false;
  RunInStoreTransaction(store, ClassName() + ".DeleteFromDB: ID=" + IntToText(FId), [&] {
    store.DeleteRows(TKuvoDBTables::zdbtGlobalPS, ParameterRowsOf(FId));
    result = TParametrizedKuvoObject::DeleteFromDB(store);
  });
  return result;
}

void TGlobalParam::DeleteDetailsFromDB() {
  TParametrizedKuvoObject::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtGlobalPS, ParameterRowsOf(FId), nullptr);
  store->SetObjectState(TKuvoDBTables::zdbtGlobalParameter, CreateGuidEqualsConstraint(fid::xGlobal_xGUID, FGuid),
                        nullptr);
}

// ---- Search ----

bool TGlobalParam::MatchesPropertyText(const TSearchCriteria& criteria) const {
  if (TParametrizedKuvoObject::MatchesPropertyText(criteria)) return true;
  for (const auto& description : criteria.TextProperties) {
    if (description->PropertyId != kNoOwnPropertyId) continue;
    const int32_t number = description->SearchNumber();
    if (number != kParameterNameSearchNumber && number != kParameterCommentSearchNumber) continue;
    for (const TObjectParameter* parameter : FParameters) {
      const std::string& text = number == kParameterNameSearchNumber ? parameter->GetName() : parameter->GetComment();
      if (criteria.MatchesSearchWords(kSearchPropertyTextWords, text)) return true;
    }
  }
  return false;
}

// ---- Registration ----

void RegisterGlobalParamClass() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::GlobalParameter), ModelClassOf<TGlobalParam>());
}

}  // namespace kuvo
