#include "model/flows/flow_fill_loaders.h"

#include <memory>

#include "model/cache/cache_fill.h"
#include "model/cache/obj_cache.h"
#include "model/core/object_type.h"
#include "foundation/collation.h"
#include "model/flows/flow.h"
#include "model/flows/idis_attributes.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/flows/weighting_set.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

constexpr int32_t TypeCode(TObjectType kind) { return Ord(kind) * kTypeIdFactor; }

// The dismantling information comes in the database's language: German for
// a German database, English for any other.
void SetDismantlingLanguage(const TFillContext& context) {
  SetIDISLanguage(SameText(context.Database.GetLanguage(), "Deutsch") ? "GERMAN" : "ENGLISH");
}

void LoadUnitConversions(const TFillContext& context) {
  TFillRowOwner<TUnit> unit(context.Cache, TObjectType::StandardUnit);
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtUnitConversion, nullptr, fid::xEinheiten_xStandardEinheit_ID,
                  [&](IDataSet& row) {
                    if (TUnit* group = unit.Get(row.GetAsInteger(fid::xEinheiten_xStandardEinheit_ID)))
                      group->AddSymbol(row.GetAsString(fid::xEinheiten_xBezeichnung),
                                       row.GetAsFloat(fid::xEinheiten_xUmrechnungsFaktor));
                  });
}

void LoadFlows(const TFillContext& context) {
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtFlow, nullptr, 0, [&](IDataSet& row) {
    auto flow = std::make_unique<TFlow>();
    flow->ReadFromDataSet(row);
    TFlow* raw = flow.get();
    context.Cache.InsertObject(std::move(flow));
    if (TQuantity* quantity = raw->GetReferenceQuantity()) quantity->AddReferenceFlow(raw);
  });
  LoadFlowConversions(context.Database, context.Cache);
}

void LoadInterpretationWeights(const TFillContext& context) {
  TFillRowOwner<TInterpretation> set(context.Cache, TObjectType::Interpretation);
  ForEachTableRow(context.Database, TKuvoDBTables::zdbtEvalFactors, nullptr, fid::xBFaktor_xBew_ID,
                  [&](IDataSet& row) {
                    TInterpretation* owner = set.Get(row.GetAsInteger(fid::xBFaktor_xBew_ID));
                    if (owner == nullptr) return;
                    // A weight whose quantity is missing stays, without quantity.
                    auto* quantity = dynamic_cast<TQuantity*>(context.Cache.GetObjectById(
                        row.GetAsInteger(fid::xBFaktor_xG_ID), TypeCode(TObjectType::Quantity)));
                    owner->AddWeight(std::make_unique<TWeight>(quantity, row.GetAsFloat(fid::xBFaktor_xBFaktor),
                                                               row.GetAsInteger(fid::xBFaktor_xStreubreite)));
                  });
}

}  // namespace

void RegisterFlowFillLoaders() {
  RegisterFillLoader(TFillLoader::DatabaseLanguage, SetDismantlingLanguage);
  RegisterFillLoader(TFillLoader::UnitConversions, LoadUnitConversions);
  RegisterFillLoader(TFillLoader::Flows, LoadFlows);
  RegisterFillLoader(TFillLoader::InterpretationWeights, LoadInterpretationWeights);
}

}  // namespace kuvo
