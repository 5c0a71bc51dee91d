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

// The rows of `aTable` matching `aOwner` (nil: every row) as they were
// right after `aTransactionNr` (-1: before every recorded transaction). The
// rows that still exist come in the table's order, then those gone since, in
// the order of their history. Empty when the store has neither the table nor its
// history. A damaged history row among those read (history_columns.h) raises
// EDamagedHistoryRow.
std::vector<THistoricRow> CreateRowsAfterTransaction(TDatabaseInfoBase& aStore, TKuvoDBTables aTable,
                                                     const IDataFieldConstraintPtr& aOwner,
                                                     const std::vector<int32_t>& aKeyFields,
                                                     int32_t aTransactionNr);

// Rows in memory read one after the other as a data set reads a table
// (after Next on the last row it is at its end, its fields still reading the
// last row). Reads only; opening and closing do nothing.
class THistoricRowsDataSet : public TCachedDatasetWrapper {
 public:
  explicit THistoricRowsDataSet(std::vector<THistoricRow> aRows) : rows_(std::move(aRows)) {}

  // The value in the row under the cursor; EListError "Item not found" on
  // an empty set or for a column the table has not.
  const TCachedValue& GetValue(int32_t field_id) const override;
  void First() override;
  bool Next() override;
  bool Eof() override { return at_end_; }
  int32_t RecordCount() override { return static_cast<int32_t>(rows_.size()); }
  int32_t RecNo() override { return rows_.empty() ? -1 : static_cast<int32_t>(position_) + 1; }

 private:
  std::vector<THistoricRow> rows_;
  size_t position_ = 0;
  bool at_end_ = true;
};

// A store that reads every table as it was right after one transaction of
// another store, for code that reads an object's detail rows itself (a
// plan's network): OpenTable and OpenOrderedTable answer the rows of
// CreateRowsAfterTransaction, told apart by the table's declared key
// columns and in the order of those keys (any order asked for is not
// followed). It writes nothing and opens nothing else; version and language
// are the source's. The source store is borrowed.
class THistoricStoreView : public TDatabaseInfoBase {
 public:
  THistoricStoreView(TDatabaseInfoBase& aSource, int32_t aTransactionNr)
      : source_(aSource), transaction_(aTransactionNr) {}

  IDataSetPtr OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                               IDataFieldOrderPtr order) override;
  IDataSetStructurePtr GetStructure() override { return source_.GetStructure(); }
  // The source's, so that readers read what its version holds.
  int32_t GetVersion() override { return source_.GetVersion(); }
  std::string GetLanguage() override { return source_.GetLanguage(); }

 private:
  TDatabaseInfoBase& source_;
  int32_t transaction_;
};

// The declared key columns of a table, in column order.
std::vector<int32_t> KeyFieldsOf(TDatabaseInfoBase& aStore, TKuvoDBTables aTable);

}  // namespace kuvo
