// Data quality indicators: the valuation and description with their row,
// JSON and stream forms, and the comparison of valuations.
#include "model/params/quality_indicator.h"

#include <array>
#include <exception>
#include <vector>

#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/params/object_parameter.h"
#include "platform/json/json_value.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

const TResStringRec SDQIKindCaption = {"Quality indicators"};
const TResStringRec SDQINoStatement = {"No statement"};
const TResStringRec SDQIValueCaption = {"Value"};

namespace {

constexpr const char* kValuationKey = "valuation";
constexpr const char* kDescriptionKey = "description";
constexpr int32_t kDescriptionProperty = 0;

constexpr std::array<int32_t, kCommonFieldCount> kDQIFieldIds = {
    fid::xDQ_xID,          fid::xDQ_xTyp,       fid::xDQ_xBenutzer_ID, fid::xDQ_xDatum_Zeit,
    fid::xDQ_xName,        fid::xDQ_xGUID,      fid::xDQ_xFlags,       fid::xDQ_xVersionNo,
    fid::xDQ_xObjectState, fid::xDQ_xObjectClass, fid::xDQ_xQAStatus, fid::xDQ_xGroup,
};

}  // namespace

std::string CurrentPrecisionFmt() { return TKuvoSettings::Instance().PrecisionFmt; }

// ---- Construction and constants ----

TDQI::TDQI() { SetObjectClass(TObjectType::QualityIndicator); }

std::span<const int32_t> TDQI::GetFieldIds() const { return kDQIFieldIds; }

std::string TDQI::GetKindCaption() const { return LoadResText(SDQIKindCaption); }

std::string TDQI::ObjectTextOrDefault(const TDQI* indicator) {
  return indicator != nullptr ? indicator->ToString() : LoadResText(SDQINoStatement);
}

// ---- Properties ----

std::string TDQI::GetStringProperty(int32_t index) const {
  if (index == kDescriptionProperty) return FDescription;
  return TOwnedKuvoObject::GetStringProperty(index);
}

void TDQI::SetStringProperty(int32_t index, const std::string& text) {
  if (index == kDescriptionProperty) {
    FDescription = TrimRight(text);
    return;
  }
  TOwnedKuvoObject::SetStringProperty(index, text);
}

std::string TDQI::GetHint() const { return ReplaceAllText(FDescription, "\r\n", " "); }

// The row columns and the JSON keys; the JSON "valuation" is read by hand,
// since a text holding a number counts as well.
const TFieldTable<TDQI>& TDQI::OwnFields() {
  using F = TFieldTable<TDQI>;
  static const F table{
      F::Float("Valuation", &TDQI::FValuation)
          .Column(fid::xDQ_xBewertung)
          .Json(kValuationKey)
          .JsonWriteOnly()
          .Copy(),
      F::Text("Description", &TDQI::FDescription).Json(kDescriptionKey).Copy(),
      // Rows keep the description without trailing white space.
      F::Text("Stored description", &TDQI::GetDescription,
              [](TDQI& indicator, const std::string& text) { indicator.FDescription = TrimRight(text); })
          .Column(fid::xDQ_xBeschreibung),
  };
  return table;
}

// ---- Rows ----

void TDQI::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TOwnedKuvoObject::ReadFromDataSet(dataset);
    ReadFieldsFromRow(OwnFields(), *this, dataset);
  });
}

void TDQI::WriteToDataSet(IDataSet& dataset) {
  // Held open, so that the inherited Post waits for the own columns.
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TOwnedKuvoObject::WriteToDataSet(dataset);
    if (!IsStub()) {
      dataset.Edit();
      WriteFieldsToRow(OwnFields(), *this, dataset);
      dataset.Post();
    }
  });
}

// ---- JSON ----

void TDQI::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::WriteToJSON(adapter);
  WriteFieldsToJSON(OwnFields(), *this, adapter);
}

void TDQI::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::ReadFromJSON(adapter);
  FValuation = 0;
  if (const TJsonValue valuation = adapter.Value().Get(kValuationKey)) {
    if (valuation.Kind() == TJsonKind::Double || valuation.Kind() == TJsonKind::Integer)
      FValuation = valuation.AsDouble();
    else if (valuation.IsString())
      FValuation = TextToFloat(valuation.AsString());  // "." as decimal mark; raises EConvertError
  }
  ReadFieldsFromJSON(OwnFields(), *this, adapter);
}

// ---- Model text stream ----

void TDQI::WriteToStream(TKuvoFileStream& stream) {
  TOwnedKuvoObject::WriteToStream(stream);
  if (IsStub()) return;
  const std::vector<std::string> lines = SplitTextLines(FDescription);
  stream.WriteLine(QuoteField(FloatToText(FValuation)) + "," + IntToText(static_cast<int64_t>(lines.size())));
  for (const std::string& line : lines) stream.WriteLine(QuoteField(line));
}

void TDQI::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TOwnedKuvoObject::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  FValuation = GetNextFloatField(line, pos);
  const int32_t count = stream.ReadCountField(line, pos, "description line");
  FDescription.clear();
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    size_t field_pos = 0;
    const std::string text = GetNextField(line, field_pos);
    SetStringProperty(kDescriptionProperty, i == 0 ? text : FDescription + "\r\n" + text);
  }
}

// ---- Copy and comparison ----

void TDQI::Assign(const TKuvoObject* source) {
  TOwnedKuvoObject::Assign(source);
  if (const auto* other = dynamic_cast<const TDQI*>(source); other != nullptr && other != this)
    CopyFields(OwnFields(), *this, *other);
}

void TDQI::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TOwnedKuvoObject::CompareTo(other, report);
  CompareValuation(other, report, nullptr);
}

void TDQI::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report, std::string_view precision_fmt) const {
  TOwnedKuvoObject::CompareTo(other, report);
  CompareValuation(other, report, &precision_fmt);
}

void TDQI::CompareValuation(const TKuvoObject& other, TKuvoChangeReport& report,
                            const std::string_view* precision_fmt) const {
  const auto* indicator = dynamic_cast<const TDQI*>(&other);
  if (indicator == nullptr) return;
  const bool differ = CompareValues(FValuation, indicator->FValuation) != 0;
  if (differ) report.FDataChanged = true;
  if (report.FDataChanged) report.FChangedObject = const_cast<TDQI*>(this);
  if (!differ) return;
  const std::string pattern = precision_fmt != nullptr ? std::string(*precision_fmt) : CurrentPrecisionFmt();
  report.GetDetails().AddDetail(StripHotkeyText(LoadResText(SDQIValueCaption)),
                                FormatPrecision(FValuation, pattern),
                                FormatPrecision(indicator->FValuation, pattern));
}

// ---- Details in the database ----

void TDQI::DeleteDetailsFromDB() {
  TOwnedKuvoObject::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtDQI, CreateGuidEqualsConstraint(fid::xDQ_xGUID, FGuid), nullptr);
}

}  // namespace kuvo
