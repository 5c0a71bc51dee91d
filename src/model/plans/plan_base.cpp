#include "model/plans/plan_base.h"

#include <array>

#include "foundation/json_adapter.h"
#include "foundation/program_settings.h"
#include "foundation/strings.h"
#include "model/core/field_description.h"
#include "model/core/path_macros.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {
namespace {

constexpr std::array<int32_t, kCommonFieldCount> kPlanFieldIds = {
    fid::xPlaene_xID,          fid::xPlaene_xTyp,       fid::xPlaene_xBenutzer_ID,
    fid::xPlaene_xDatum_Zeit,  fid::xPlaene_xName,      fid::xPlaene_xGUID,
    fid::xPlaene_xFlags,       fid::xPlaene_xVersionNo, fid::xPlaene_xObjectState,
    fid::xPlaene_xObjectClass, fid::xPlaene_xQAStatus,  fid::xPlaene_xGroup,
};

constexpr const char* kGraphicUriKey = "graphicUri";

}  // namespace

// The row columns of the plan; the picture's JSON key is written apart
// (it travels as a URI there). Colour, maximum pixel size and picture are
// copied; the visible quantity, its unit symbol and the indicator are not.
const TFieldTable<TBasicPlan>& TBasicPlan::OwnFields() {
  using F = TFieldTable<TBasicPlan>;
  static const F table{
      F::Integer("Color", &TBasicPlan::FColor).Column(fid::xPlaene_xColor).Json("color").Copy(),
      F::Integer("Maximum pixel size", &TBasicPlan::FMaxPixel).Column(fid::xPlaene_xMaxPixel).Json("maxPixel").Copy(),
      F::Text("Graphic", &TBasicPlan::FGraphicUri).Column(fid::xPlaene_xGrafik).Copy(),
      F::Integer("Visible quantity", &TBasicPlan::FVisibleQuantityId).Column(fid::xPlaene_xVisibleQnt),
      F::Text("Visible quantity unit", &TBasicPlan::FVisibleQuantityUnitSymbol)
          .Column(fid::xPlaene_xVisibleQntUnitSymbol),
      F::Integer("Data quality indicator", &TBasicPlan::FDQIId).Column(fid::xPlaene_xDQI_ID),
  };
  return table;
}

TBasicPlan::TBasicPlan() {
  const TKuvoSettings& settings = TKuvoSettings::Instance();
  FColor = settings.DefPlanBkgColor;
  FMaxPixel = settings.DefPlanMaxFW;
}

void TBasicPlan::SetGraphicUri(const std::string& text) { FGraphicUri = TrimRight(text); }

std::span<const int32_t> TBasicPlan::GetFieldIds() const { return kPlanFieldIds; }

int32_t TBasicPlan::GetIntProperty(int32_t index) const {
  switch (index) {
    case 0:
      return FColor;
    case 1:
      return FMaxPixel;
    default:
      return TParametrizedKuvoObject::GetIntProperty(index);
  }
}

std::string TBasicPlan::GetStringProperty(int32_t index) const {
  if (index == 0) return FGraphicUri;
  return TParametrizedKuvoObject::GetStringProperty(index);
}

void TBasicPlan::SetIntProperty(int32_t index, int32_t value) {
  switch (index) {
    case 0:
      FColor = value;
      break;
    case 1:
      FMaxPixel = value;
      break;
    default:
      TParametrizedKuvoObject::SetIntProperty(index, value);
  }
}

void TBasicPlan::SetStringProperty(int32_t index, const std::string& text) {
  if (index == 0) {
    SetGraphicUri(text);
    return;
  }
  TParametrizedKuvoObject::SetStringProperty(index, text);
}

void TBasicPlan::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TParametrizedKuvoObject::ReadFromDataSet(dataset);
    ReadFieldsFromRow(OwnFields(), *this, dataset);
  });
}

void TBasicPlan::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TParametrizedKuvoObject::WriteToDataSet(dataset);
    // A stub knows none of its plan columns: the stored ones stay.
    if (!IsStub()) {
      dataset.Edit();
      WriteFieldsToRow(OwnFields(), *this, dataset);
      dataset.Post();
    }
  });
}

void TBasicPlan::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TParametrizedKuvoObject::ReadFromJSON(adapter);
  ReadFieldsFromJSON(OwnFields(), *this, adapter);
  FGraphicUri = UriToMacroPath(adapter.GetString(kGraphicUriKey, ""));
}

void TBasicPlan::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TParametrizedKuvoObject::WriteToJSON(adapter);
  WriteFieldsToJSON(OwnFields(), *this, adapter);
  adapter.SetString(kGraphicUriKey, MacroPathToUri(FGraphicUri));
}

void TBasicPlan::Assign(const TKuvoObject* source) {
  if (source == this || source == nullptr) return;
  TParametrizedKuvoObject::Assign(source);
  const auto* plan = dynamic_cast<const TBasicPlan*>(source);
  if (plan == nullptr || IsStub()) return;
  CopyFields(OwnFields(), *this, *plan);
}

}  // namespace kuvo
