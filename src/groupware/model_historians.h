// The historians of the model-object kinds (THistorian, historian.h).
//
// A kind that keeps rows in tables of its own details rebuilds them as they
// were after the same transaction as its own row (CreateRowsAfterTransaction),
// never leaving the live object's rows in an older copy:
//   quantities (5)       the flows' conversions into them (xUmrechF by quantity)
//   flows (4)            their conversions into quantities (xUmrechF by flow)
//                        and their cost rows (xFlowCost, xMachCost, xPersCost)
//   unit groups (6)      their unit conversions (xEinheiten)
//   interpretations (10) their weights (xBFaktor)
//   projects (8)         their members (xProjObj)
//   global parameters (11) their parameters (xGlobalPS)
//   processes (3)        parameters, exchanges and their comments, LCWT
//                        entries, machine and personnel cost rows, dynamic
//                        flow specifications and quotes (read by the fill's
//                        own readers, ReadProcessDetails, from
//                        THistoricStoreView)
//   product models (12)  their parts, relations with their parts and
//                        lubricant mappings (LoadProductModelDetails, from
//                        THistoricStoreView)
//   plans (2)            their network: parameters, process instances with
//                        their parameters and flows, flow instances with
//                        their points and stretches, comments, the
//                        replacement history (read by the plan itself from
//                        THistoricStoreView)
// Users (7), data-quality indicators (9) and citations (13) keep one row.
// Related rows name other objects by id; a copy refers to those objects as
// the cache holds them now (as it does for the references of its own row),
// and leaves out a row whose object the cache no longer has, as a load does.
//
// Balances (whose detail is a stored file) have no historian: the factory
// answers nil for them. The files table's history keeps no file content (its
// triggers leave the content column out), so an older balance file cannot be
// rebuilt, and a copy with an old row and today's file would be wrong.
#pragma once

#include "groupware/historian.h"
#include "model/core/project.h"
#include "model/core/user.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/flows/weighting_set.h"
#include "model/params/global_param.h"
#include "model/params/quality_indicator.h"
#include "model/plans/plan.h"
#include "model/processes/process.h"
#include "model/product/product_model.h"

namespace kuvo {

using TUserHistorian = TSingleTableHistorian<TUser, TKuvoDBTables::zdbtUser>;
using TDQIHistorian = TSingleTableHistorian<TDQI, TKuvoDBTables::zdbtDQI>;

// The historian of a kind whose objects keep rows in other tables; each
// kind's RebuildRelatedRows (model_historians.cpp) reads them.
template <class T, TKuvoDBTables Table>
class TDetailRowsHistorian : public TSingleTableHistorian<T, Table> {
 public:
  using TSingleTableHistorian<T, Table>::TSingleTableHistorian;

 protected:
  void RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr) override;
};

using TPlanHistorian = TDetailRowsHistorian<TPlan2, TKuvoDBTables::zdbtPlan>;
using TProcessHistorian = TDetailRowsHistorian<TProcess, TKuvoDBTables::zdbtProcess>;
using TFlowHistorian = TDetailRowsHistorian<TFlow, TKuvoDBTables::zdbtFlow>;
using TQuantityHistorian = TDetailRowsHistorian<TQuantity, TKuvoDBTables::zdbtQuantity>;
using TUnitHistorian = TDetailRowsHistorian<TUnit, TKuvoDBTables::zdbtUnit>;
using TProjectHistorian = TDetailRowsHistorian<TProject, TKuvoDBTables::zdbtProject>;
using TInterpretationHistorian = TDetailRowsHistorian<TInterpretation, TKuvoDBTables::zdbtInterpretation>;
using TGlobalParamHistorian = TDetailRowsHistorian<TGlobalParam, TKuvoDBTables::zdbtGlobalParameter>;
using TProductModelHistorian = TDetailRowsHistorian<TProductModel, TKuvoDBTables::zdbtProductModel>;

template <>
void TPlanHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);
template <>
void TProcessHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);
template <>
void TFlowHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);
template <>
void TQuantityHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);
template <>
void TUnitHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);
template <>
void TProjectHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);
template <>
void TInterpretationHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);
template <>
void TGlobalParamHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);
template <>
void TProductModelHistorian::RebuildRelatedRows(TOwnedKuvoObject& aCopy, int32_t aTransactionNr);

}  // namespace kuvo
