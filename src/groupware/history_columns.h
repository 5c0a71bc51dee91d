// The history columns of a history row (its row number, transaction number
// and date), read with the check every reader of history rows makes, and the
// way the historians open history rows.
//
// A history row is damaged when its transaction number is missing (NULL) or
// is no integer of 32 bits, or when its date is one the date helpers cannot
// represent (the store refuses such a date, CheckedStoredDateTime). A damaged
// row cannot be placed among the transactions: read as some transaction it
// would give a wrong historic copy, left out it would hide a change. So every
// reader refuses it with EDamagedHistoryRow, whichever question it answers:
// the scanner checks every row of the object before it scans, and the lists
// of deleted objects, the lists of historic states and the transaction counts
// check every row they read.
//
// One thread at a time; the store is borrowed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_order.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

// "damaged history row <history_id>: " and what is wrong.
KUVO_DECLARE_EXCEPTION(EDamagedHistoryRow, Exception);

struct THistoryRowStamp {
  int32_t TransactionNr = 0;
  TDateTime Date = 0;  // local time
};

// The transaction number of the row under the cursor; EDamagedHistoryRow
// when it is missing or no integer.
int32_t HistoryTransactionNr(IDataSet& aRow);
// Its transaction number and date, both checked.
THistoryRowStamp ReadHistoryRowStamp(IDataSet& aRow);
// Checks every row from the first on; the cursor ends at the end.
void CheckHistoryRows(IDataSet& aRows);

// Runs `action` over the history rows of `aTable` that match `aConstraint`,
// in `aOrder` (nil: history-row order). With `aFieldIds` only those columns
// and the history columns are read (all columns when empty). The data set is
// opened, closed and handed back to the store, also when an error passes.
// Nothing when the store has no history table.
template <class F>
void WithHistoryRows(TDatabaseInfoBase& aStore, TKuvoDBTables aTable, IDataFieldConstraintPtr aConstraint,
                     IDataFieldOrderPtr aOrder, std::vector<int32_t> aFieldIds, F&& action) {
  IDataSetPtr rows;
  if (aFieldIds.empty()) {
    rows = aStore.OpenHistoryTable(aTable, std::move(aConstraint), std::move(aOrder));
  } else {
    for (const int32_t column : {fid::history_id, fid::history_transaction, fid::history_date})
      if (std::find(aFieldIds.begin(), aFieldIds.end(), column) == aFieldIds.end()) aFieldIds.push_back(column);
    rows = aStore.CreateHistoryDataSet(aTable, std::move(aConstraint), std::move(aOrder), aFieldIds);
  }
  if (rows == nullptr) return;
  WithStoreDataSet(aStore, rows, std::forward<F>(action));
}

// The distinct transaction numbers of the history rows of `aTable` that
// match, in the order of their first appearance in history-row order,
// reading the history columns and `aFieldIds`. Every row read is checked;
// `aSkip`, when given, leaves a checked row out. Empty without a history
// table.
std::vector<int32_t> DistinctHistoryTransactions(TDatabaseInfoBase& aStore, TKuvoDBTables aTable,
                                                 IDataFieldConstraintPtr aConstraint,
                                                 const std::vector<int32_t>& aFieldIds = {},
                                                 const std::function<bool(IDataSet&)>& aSkip = {});

}  // namespace kuvo
