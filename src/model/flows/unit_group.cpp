// Unit groups: the reference symbol, the unit conversions and their forms.
#include "model/flows/unit_group.h"

#include "model/flows/flow_base.h"

#include <array>
#include <exception>

#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/params/quality_indicator.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

const TResStringRec SUnitKindCaption = {"Unit"};
const TResStringRec SUnitConversionCaption = {"Conversion factor"};
const TResStringRec SUnitNotPresent = {"not present"};

namespace {

constexpr std::array<int32_t, kCommonFieldCount> kUnitFieldIds = {
    fid::xStandardEinheiten_xID,          fid::xStandardEinheiten_xTyp,
    fid::xStandardEinheiten_xBenutzer_ID, fid::xStandardEinheiten_xDatum_Zeit,
    fid::xStandardEinheiten_xName,        fid::xStandardEinheiten_xGUID,
    fid::xStandardEinheiten_xFlags,       fid::xStandardEinheiten_xVersionNo,
    fid::xStandardEinheiten_xObjectState, fid::xStandardEinheiten_xObjectClass,
    fid::xStandardEinheiten_xQAStatus,    fid::xStandardEinheiten_xGroup,
};

constexpr const char* kSymbolKey = "symbol";
constexpr const char* kConversionsKey = "unitConversions";
constexpr const char* kConversionFactorKey = "conversionFactor";
// The list separator of the process-wide format settings.
constexpr const char* kListSeparator = ",";

// A stream's currency spellings become the currency text.
std::string NormaliseStreamSymbol(const std::string& symbol) {
  if (symbol == "\xE2\x82\xAC" || symbol == "?" || SameText(symbol, "EUR")) return CurrencyText();
  return symbol;
}

}  // namespace

const std::string& CurrencyText() {
  static const std::string text = "EUR";
  return text;
}

std::string FormatUnitSymbol(const TUnitSymbol& symbol, const std::string& reference_symbol,
                             std::string_view precision_fmt) {
  const double value = symbol.GetFactor() != 0 ? 1.0 / symbol.GetFactor() : 0.0;
  return symbol.GetSymbol() + "\t" + FormatPrecision(value, precision_fmt) + "\t" + reference_symbol;
}

std::string FormatUnitSymbol(const TUnitSymbol& symbol, const std::string& reference_symbol) {
  return FormatUnitSymbol(symbol, reference_symbol, FlowDetailPrecisionFmt());
}

// ---- Construction ----

TUnit::TUnit() { SetObjectClass(TObjectType::StandardUnit); }

TUnit::~TUnit() = default;

std::span<const int32_t> TUnit::GetFieldIds() const { return kUnitFieldIds; }

std::string TUnit::GetKindCaption() const { return LoadResText(SUnitKindCaption); }

// ---- Conversions ----

TUnitSymbol& TUnit::GetSymbol(int32_t index) const {
  if (index < 0 || index >= GetSymbolCount())
    throw EListError("List index out of bounds (" + IntToText(index) + ")");
  return *FSymbols[static_cast<size_t>(index)];
}

void TUnit::AddSymbol(const std::string& symbol, double factor) {
  FSymbols.push_back(std::make_unique<TUnitSymbol>(symbol == "#" ? CurrencyText() : symbol, factor));
}

int32_t TUnit::IndexOfSymbol(std::string_view symbol) const {
  for (int32_t i = GetSymbolCount() - 1; i >= 0; --i)
    if (SameText(FSymbols[static_cast<size_t>(i)]->GetSymbol(), symbol)) return i;
  return -1;
}

double TUnit::GetSymbolFactor(std::string_view symbol) const {
  if (SameText(symbol, FReferenceSymbol)) return 1.0;
  const int32_t index = IndexOfSymbol(symbol);
  return index >= 0 ? FSymbols[static_cast<size_t>(index)]->GetFactor() : 0.0;
}

bool TUnit::MatchesSymbol(std::string_view text) const {
  return SameText(text, FReferenceSymbol) || IndexOfSymbol(text) >= 0;
}

std::vector<std::pair<std::string, double>> TUnit::GetUnitSymbols() const {
  std::vector<std::pair<std::string, double>> symbols;
  symbols.reserve(FSymbols.size());
  for (const auto& symbol : FSymbols) symbols.emplace_back(symbol->GetSymbol(), symbol->GetFactor());
  return symbols;
}

void TUnit::AddSymbolFromJSON(TJSONObjectSOAdapter& adapter) {
  AddSymbol(adapter.GetString(kSymbolKey, ""), adapter.GetDouble(kConversionFactorKey, 0.0));
}

void TUnit::AddSymbolsFromJSON(TJSONArraySOAdapter& adapter) {
  for (int32_t i = 0; i < adapter.Count(); ++i)
    if (TJSONObjectSOAdapter* item = adapter.GetItem(i)) AddSymbolFromJSON(*item);
}

void TUnit::LoadSymbolsFromJSON(TJSONObjectSOAdapter& adapter) {
  FSymbols.clear();
  if (TJSONArraySOAdapter* array = adapter.GetArray(kConversionsKey)) AddSymbolsFromJSON(*array);
}

// ---- Properties ----

std::string TUnit::GetStringProperty(int32_t index) const {
  if (index == 0) return FReferenceSymbol;
  return TOwnedKuvoObject::GetStringProperty(index);
}

void TUnit::SetStringProperty(int32_t index, const std::string& text) {
  if (index == 0) {
    FReferenceSymbol = TrimRight(text);
    return;
  }
  TOwnedKuvoObject::SetStringProperty(index, text);
}

// ---- Rows ----

void TUnit::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TOwnedKuvoObject::ReadFromDataSet(dataset);
    FReferenceSymbol = dataset.GetAsString(fid::xStandardEinheiten_xBezeichnung);
    if (FReferenceSymbol == "#") FReferenceSymbol = CurrencyText();
  });
}

void TUnit::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TOwnedKuvoObject::WriteToDataSet(dataset);
    if (!IsStub()) {
      dataset.Edit();
      dataset.SetAsString(fid::xStandardEinheiten_xBezeichnung, FReferenceSymbol);
      dataset.Post();
    }
  });
}

// ---- JSON ----

void TUnit::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::WriteToJSON(adapter);
  adapter.SetString(kSymbolKey, FReferenceSymbol);
  TJSONArraySOAdapter* array = adapter.AddArray(kConversionsKey);
  for (const auto& symbol : FSymbols) {
    TJSONObjectSOAdapter* item = array->AddObject();
    item->SetDouble(kConversionFactorKey, symbol->GetFactor());
    item->SetString(kSymbolKey, symbol->GetSymbol());
  }
}

void TUnit::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::ReadFromJSON(adapter);
  FReferenceSymbol = adapter.GetString(kSymbolKey, "");
  LoadSymbolsFromJSON(adapter);
}

// ---- Model text stream ----

void TUnit::WriteToStream(TKuvoFileStream& stream) {
  TOwnedKuvoObject::WriteToStream(stream);
  if (IsStub()) return;
  stream.WriteLine(QuoteField(FReferenceSymbol) + "," + IntToText(GetSymbolCount()));
  for (const auto& symbol : FSymbols)
    stream.WriteLine(QuoteField(symbol->GetSymbol()) + "," + QuoteField(FloatToText(symbol->GetFactor())));
}

void TUnit::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TOwnedKuvoObject::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  FReferenceSymbol = NormaliseStreamSymbol(GetNextField(line, pos));
  const int32_t count = stream.ReadCountField(line, pos, "unit");
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    size_t field_pos = 0;
    const std::string symbol = NormaliseStreamSymbol(GetNextField(line, field_pos));
    const double factor = GetNextFloatField(line, field_pos);
    AddSymbol(symbol, factor);
  }
}

// ---- Copy, search, hint ----

void TUnit::Assign(const TKuvoObject* source) {
  TOwnedKuvoObject::Assign(source);
  const auto* other = dynamic_cast<const TUnit*>(source);
  if (other == nullptr || other == this || IsStub()) return;
  for (const auto& symbol : other->FSymbols) AddSymbol(symbol->GetSymbol(), symbol->GetFactor());
  FReferenceSymbol = other->FReferenceSymbol;
}

void TUnit::Clear() {
  TOwnedKuvoObject::Clear();
  FSymbols.clear();
}

bool TUnit::MatchesText(std::string_view text, int32_t mode) const {
  const std::string lower = LowerCaseStr(text);
  if (TOwnedKuvoObject::MatchesText(lower, mode)) return true;
  for (const auto& symbol : FSymbols)
    if (LowerCaseStr(symbol->GetSymbol()).find(lower) != std::string::npos) return true;
  return false;
}

std::string TUnit::GetHint() const {
  std::string hint = FReferenceSymbol;
  for (const auto& symbol : FSymbols) hint += std::string(kListSeparator) + " " + symbol->GetSymbol();
  return hint;
}

// ---- Comparison ----

void TUnit::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TOwnedKuvoObject::CompareTo(other, report);
  const auto* edited = dynamic_cast<const TUnit*>(&other);
  if (edited == nullptr || report.FCompletelyChanged) return;
  const std::string pattern = FlowDetailPrecisionFmt();
  const std::string not_present = LoadResText(SUnitNotPresent);
  if (GetSymbolCount() != edited->GetSymbolCount()) report.FDataChanged = true;
  TKuvoChangeDetailList& details = report.GetDetails();
  details.BeginSection(StripHotkeyText(LoadResText(SUnitConversionCaption)));
  for (const auto& symbol : FSymbols) {
    const int32_t index = edited->IndexOfSymbol(symbol->GetSymbol());
    if (index < 0) {
      details.AddDetail(symbol->GetSymbol(), FormatUnitSymbol(*symbol, FReferenceSymbol, pattern), not_present);
      report.FDataChanged = true;
    } else if (const TUnitSymbol& counterpart = edited->GetSymbol(index);
               CompareValues(symbol->GetFactor(), counterpart.GetFactor()) != 0) {
      details.AddDetail(symbol->GetSymbol(), FormatUnitSymbol(*symbol, FReferenceSymbol, pattern),
                        FormatUnitSymbol(counterpart, edited->FReferenceSymbol, pattern));
      report.FDataChanged = true;
    }
  }
  for (const auto& symbol : edited->FSymbols)
    if (IndexOfSymbol(symbol->GetSymbol()) < 0)
      details.AddDetail(symbol->GetSymbol(), not_present, FormatUnitSymbol(*symbol, FReferenceSymbol, pattern));
  details.EndSection();
  if (report.FDataChanged) report.FChangedObject = const_cast<TUnit*>(this);
}

// ---- Rows in the database ----

void TUnit::DeleteDetailsFromDB() {
  TOwnedKuvoObject::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtUnit,
                        CreateGuidEqualsConstraint(fid::xStandardEinheiten_xGUID, FGuid), nullptr);
  store->SetObjectState(TKuvoDBTables::zdbtUnitConversion,
                        CreateEqualsConstraint(fid::xEinheiten_xStandardEinheit_ID, Variant(FId)), nullptr);
}

void TUnit::DeleteHistoryAfterTransaction(int32_t transaction) {
  TOwnedKuvoObject::DeleteHistoryAfterTransaction(transaction);
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  store->SetObjectState(
      TKuvoDBTables::zdbtUnit, CreateGuidEqualsConstraint(fid::xStandardEinheiten_xGUID, FGuid),
      CreateEqualsAndGreaterConstraint(fid::xStandardEinheiten_xGUID, Variant(GuidToStr(FGuid)),
                                       fid::history_transaction, Variant(transaction)));
  store->SetObjectState(
      TKuvoDBTables::zdbtUnitConversion, CreateEqualsConstraint(fid::xEinheiten_xStandardEinheit_ID, Variant(FId)),
      CreateEqualsAndGreaterConstraint(fid::xEinheiten_xStandardEinheit_ID, Variant(FId), fid::history_transaction,
                                       Variant(transaction)));
}

void TUnit::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TOwnedKuvoObject::SaveDetailsToDB(store);
  // Rows of symbols the group no longer has; the symbols travel as bound
  // values, never inside the SQL text.
  TValueArrayList kept;
  kept.reserve(FSymbols.size());
  for (const auto& symbol : FSymbols) kept.push_back(TValueArray{Variant(symbol->GetSymbol())});
  store.DeleteRows(TKuvoDBTables::zdbtUnitConversion,
                   CombineConstraintsAnd(CreateEqualsConstraint(fid::xEinheiten_xStandardEinheit_ID, Variant(FId)),
                                         std::make_shared<TDataFieldContraintSet>(
                                             TFieldIDArray{fid::xEinheiten_xBezeichnung},
                                             TDataFieldRelation::drNotIn, std::move(kept))));
  IDataSetPtr dataset = store.OpenTable(TKuvoDBTables::zdbtUnitConversion,
                                        CreateEqualsConstraint(fid::xEinheiten_xStandardEinheit_ID, Variant(FId)));
  if (!dataset) return;
  WithStoreDataSet(store, dataset, [&](IDataSet& rows) {
    rows.BeforeWrite();
    for (const auto& symbol : FSymbols) {
      if (rows.Locate(*CreateEqualsConstraint(fid::xEinheiten_xBezeichnung, Variant(symbol->GetSymbol()))))
        rows.Edit();
      else
        rows.Append();
      rows.SetAsInteger(fid::xEinheiten_xStandardEinheit_ID, FId);
      rows.SetAsString(fid::xEinheiten_xBezeichnung, symbol->GetSymbol());
      rows.SetAsFloat(fid::xEinheiten_xUmrechnungsFaktor, symbol->GetFactor());
      rows.Post();
    }
  });
}

bool TUnit::DeleteFromDB(TDatabaseInfoBase& store) {
  TStoreTransaction transaction(store, "TUnit.DeleteFromDB");
  store.DeleteRows(TKuvoDBTables::zdbtUnitConversion,
                   CreateEqualsConstraint(fid::xEinheiten_xStandardEinheit_ID, Variant(FId)));
  const bool result = TOwnedKuvoObject::DeleteFromDB(store);
  transaction.Commit();
  return result;
}

}  // namespace kuvo
