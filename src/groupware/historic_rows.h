// The rows that an object keeps in a table of its own details (a flow's
// conversions, a unit group's symbols), as they were right after a
// transaction.
//
// History rows of an insert carry the values inserted; those of an update or
// a delete the values the row had before the change. So a row stood after
// transaction T as the first history row written after T says (an update's or
// a delete's old values; an insert means the row did not exist yet), and a
// row without history after T stands as the table holds it now. Rows are told
// apart by their key columns within the owner's rows (the savers find a row by
// them and never change them by an update).
//
// Ownership: the rows belong to the caller. The store is borrowed; every data
// set is opened, closed and handed back, also when an error passes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/cached_dataset.h"
#include "storage/database_info.h"
#include "storage/field_constraint.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

// One row in memory with every column of its table, read as a data set row.
using THistoricRow = std::shared_ptr<TCachedDatasetWrapper>;

// The rows of `aTable` matching `aOwner` as they were right after
// `aTransactionNr` (-1: before every recorded transaction). The rows that
// still exist come in the table's order, then those gone since, in the order
// of their history. Empty when the store has neither the table nor its
// history.
std::vector<THistoricRow> CreateRowsAfterTransaction(TDatabaseInfoBase& aStore, TKuvoDBTables aTable,
                                                     const IDataFieldConstraintPtr& aOwner,
                                                     const std::vector<int32_t>& aKeyFields,
                                                     int32_t aTransactionNr);

}  // namespace kuvo
