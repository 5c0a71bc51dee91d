#include "groupware/model_historians.h"

#include <memory>

#include "groupware/historic_rows.h"
#include "groupware/type_historian.h"
#include "model/processes/flow_lcc.h"
#include "model/processes/process_fill_loaders.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

std::vector<THistoricRow> RowsOf(TDatabaseInfoBase& store, TKuvoDBTables table, int32_t owner_field,
                                 int32_t owner_id, std::vector<int32_t> key_fields, int32_t transaction) {
  return CreateRowsAfterTransaction(store, table, CreateEqualsConstraint(owner_field, Variant(owner_id)),
                                    key_fields, transaction);
}

// The cost of a flow in one of the three cost tables, as a load reads it: an
// empty flow cost leaves the flow without cost, the other kinds stay.
template <class TCostClass>
void RebuildCost(TDatabaseInfoBase& store, TFlow& flow, TKuvoDBTables table, int32_t flow_field,
                 int32_t transaction) {
  for (const THistoricRow& row : RowsOf(store, table, flow_field, flow.GetId(), {flow_field}, transaction)) {
    auto cost = std::make_unique<TCostClass>();
    cost->ReadFromDataSet(*row);
    if (cost->IsEmpty() && std::is_same_v<TCostClass, TFlowCost>)
      flow.SetCost(nullptr);
    else
      flow.SetCost(std::move(cost));
  }
}

template <class THistorianClass>
void RegisterModelObjectHistorian(TObjectType kind) {
  THistorianFactory::RegisterHistorian(
      Ord(kind),
      [](IHistoryManagement* history, ITypeManagement* types, IObjectManagement* objects, TDatabaseInfoBase* database) {
        return std::make_unique<THistorianClass>(history, types, objects, database);
      });
}

}  // namespace

template <>
void TQuantityHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  auto& quantity = dynamic_cast<TQuantity&>(aCopy);
  auto& historic = dynamic_cast<THistoricObject&>(aCopy);
  // The conversions taken over are the copy's own clones: unlisted only.
  while (quantity.GetConversionCount() > 0) quantity.DeleteConversion(quantity.GetConversionCount() - 1, false);
  for (const THistoricRow& row : RowsOf(*FDBInfo, TKuvoDBTables::zdbtFQConversion, fid::xUmrechF_xG_ID,
                                        quantity.GetId(), {fid::xUmrechF_xF_ID}, aTransactionNr)) {
    auto* flow = dynamic_cast<TFlow*>(LiveObject(row->GetAsInteger(fid::xUmrechF_xF_ID), TObjectType::Flow));
    if (flow == nullptr) continue;
    // No flow lists the conversion; the copy keeps it alive.
    auto conversion =
        std::make_shared<TFlowQuantityConversion>(flow, &quantity, row->GetAsFloat(fid::xUmrechF_xUmrechnungsFaktor));
    conversion->SetVariation(row->GetAsInteger(fid::xUmrechF_xStreubreite));
    conversion->SetDynamic(row->GetAsBoolean(fid::xUmrechF_xistDyna));
    quantity.AddConversion(conversion.get());
    historic.AddSelfCreatedObject(std::move(conversion));
  }
}

template <>
void TFlowHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  auto& flow = dynamic_cast<TFlow&>(aCopy);
  while (flow.GetConversionCount() > 0) flow.DeleteConversion(flow.GetConversionCount() - 1, true);
  for (const THistoricRow& row : RowsOf(*FDBInfo, TKuvoDBTables::zdbtFQConversion, fid::xUmrechF_xF_ID,
                                        flow.GetId(), {fid::xUmrechF_xG_ID}, aTransactionNr)) {
    auto* quantity =
        dynamic_cast<TQuantity*>(LiveObject(row->GetAsInteger(fid::xUmrechF_xG_ID), TObjectType::Quantity));
    if (quantity == nullptr) continue;
    // Listed by the copy only, not by the live quantity.
    auto conversion =
        std::make_unique<TFlowQuantityConversion>(&flow, quantity, row->GetAsFloat(fid::xUmrechF_xUmrechnungsFaktor));
    conversion->SetVariation(row->GetAsInteger(fid::xUmrechF_xStreubreite));
    conversion->SetDynamic(row->GetAsBoolean(fid::xUmrechF_xistDyna));
    flow.AddConversion(std::move(conversion));
  }
  flow.SetCost(nullptr);
  RebuildCost<TFlowCost>(*FDBInfo, flow, TKuvoDBTables::zdbtFlowCost, fid::xFlowCost_xF_ID, aTransactionNr);
  RebuildCost<TMachCost>(*FDBInfo, flow, TKuvoDBTables::zdbtMachCost, fid::xMachCost_xF_ID, aTransactionNr);
  RebuildCost<TPersCost>(*FDBInfo, flow, TKuvoDBTables::zdbtPersCost, fid::xPersCost_xF_ID, aTransactionNr);
}

template <>
void TUnitHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  auto& unit = dynamic_cast<TUnit&>(aCopy);
  unit.ClearSymbols();
  for (const THistoricRow& row :
       RowsOf(*FDBInfo, TKuvoDBTables::zdbtUnitConversion, fid::xEinheiten_xStandardEinheit_ID, unit.GetId(),
              {fid::xEinheiten_xBezeichnung}, aTransactionNr))
    unit.AddSymbol(row->GetAsString(fid::xEinheiten_xBezeichnung), row->GetAsFloat(fid::xEinheiten_xUmrechnungsFaktor));
}

template <>
void TInterpretationHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  auto& set = dynamic_cast<TInterpretation&>(aCopy);
  while (set.GetWeightCount() > 0) set.DeleteWeight(set.GetWeightCount() - 1);
  for (const THistoricRow& row : RowsOf(*FDBInfo, TKuvoDBTables::zdbtEvalFactors, fid::xBFaktor_xBew_ID,
                                        set.GetId(), {fid::xBFaktor_xG_ID}, aTransactionNr)) {
    // A weight whose quantity is gone stays, without quantity, as a load keeps it.
    auto* quantity =
        dynamic_cast<TQuantity*>(LiveObject(row->GetAsInteger(fid::xBFaktor_xG_ID), TObjectType::Quantity));
    set.AddWeight(std::make_unique<TWeight>(quantity, row->GetAsFloat(fid::xBFaktor_xBFaktor),
                                            row->GetAsInteger(fid::xBFaktor_xStreubreite)));
  }
}

template <>
void TProjectHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  auto& project = dynamic_cast<TProject&>(aCopy);
  // Not RemoveObject: that saves the project.
  project.ClearObjects();
  for (const THistoricRow& row :
       RowsOf(*FDBInfo, TKuvoDBTables::zdbtProjectObjects, fid::xProjObj_xPj_ID, project.GetId(),
              {fid::xProjObj_xObj_ID, fid::xProjObj_xTyp_ID}, aTransactionNr))
    if (TKuvoObject* member =
            LiveObjectOfType(row->GetAsInteger(fid::xProjObj_xObj_ID), row->GetAsInteger(fid::xProjObj_xTyp_ID)))
      project.AddObject(member);
}

template <>
void TGlobalParamHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  // The columns as a load reads them (a global parameter has no formula).
  static const TParameterFieldIds kFields{fid::xGlobalPS_xName,    0,
                                          fid::xGlobalPS_xWert,    fid::xGlobalPS_xMinimum,
                                          fid::xGlobalPS_xMaximum, fid::xGlobalPS_xKommentar,
                                          fid::xGlobalPS_xStreubreite, fid::xGlobalPS_xNameHistory};
  auto& set = dynamic_cast<TGlobalParam&>(aCopy);
  TParamList& parameters = set.GetParameters();
  parameters.ClearList(true);
  for (const THistoricRow& row : RowsOf(*FDBInfo, TKuvoDBTables::zdbtGlobalPS, fid::xGlobalPS_xObj_ID, set.GetId(),
                                        {fid::xGlobalPS_xName}, aTransactionNr))
    parameters.Add(TObjectParameter::CreateFromRecord(kFields, *row, true).release());
  parameters.Sort();
}

template <>
void TProcessHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  THistoricStoreView rows_then(*FDBInfo, aTransactionNr);
  ReadProcessDetails(dynamic_cast<TProcess&>(aCopy), rows_then);
}

template <>
void TProductModelHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  THistoricStoreView rows_then(*FDBInfo, aTransactionNr);
  LoadProductModelDetails(dynamic_cast<TProductModel&>(aCopy), rows_then);
}

template <>
void TPlanHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) {
  THistoricStoreView rows_then(*FDBInfo, aTransactionNr);
  dynamic_cast<TPlan2&>(aCopy).LoadDetailsFromDB(rows_then);
}

void RegisterModelObjectHistorians() {
  RegisterModelObjectHistorian<TPlanHistorian>(TObjectType::Plan);
  RegisterModelObjectHistorian<TProcessHistorian>(TObjectType::Process);
  RegisterModelObjectHistorian<TProductModelHistorian>(TObjectType::ProductModel);
  RegisterModelObjectHistorian<TFlowHistorian>(TObjectType::Flow);
  RegisterModelObjectHistorian<TQuantityHistorian>(TObjectType::Quantity);
  RegisterModelObjectHistorian<TUnitHistorian>(TObjectType::StandardUnit);
  RegisterModelObjectHistorian<TUserHistorian>(TObjectType::User);
  RegisterModelObjectHistorian<TProjectHistorian>(TObjectType::Project);
  RegisterModelObjectHistorian<TGlobalParamHistorian>(TObjectType::GlobalParameter);
  RegisterModelObjectHistorian<TDQIHistorian>(TObjectType::QualityIndicator);
  RegisterModelObjectHistorian<TInterpretationHistorian>(TObjectType::Interpretation);
  RegisterModelObjectHistorian<TCitationHistorian>(TObjectType::Citation);
}

}  // namespace kuvo
