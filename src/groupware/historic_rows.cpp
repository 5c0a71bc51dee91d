#include "groupware/historic_rows.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <utility>

#include "foundation/collation.h"
#include "groupware/history_columns.h"
#include "storage/data_field.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

struct TColumn {
  int32_t Id;
  bool IsDate;
};

// `action(field)` for each declared column of the table itself (not the
// history columns), in column order.
template <class F>
void ForEachOwnColumn(TDatabaseInfoBase& store, TKuvoDBTables table, F&& action) {
  IDataSetStructurePtr structure = store.GetStructure();
  if (structure == nullptr) return;
  const IDataFieldList& fields = structure->GetFieldList(GetDBTableName(table));
  for (auto it = fields.GetEnumerator(); it->MoveNext();) {
    const IDataFieldPtr field = it->GetCurrent();
    if (field->GetTableName().find('*') == std::string::npos) action(*field);
  }
}

std::vector<TColumn> ColumnsOf(TDatabaseInfoBase& store, TKuvoDBTables table) {
  std::vector<TColumn> columns;
  ForEachOwnColumn(store, table, [&](const IDataField& field) {
    const TFieldType type = field.GetDataType();
    // Binary columns are no part of what a historic copy shows.
    if (type == TFieldType::ftBlob || type == TFieldType::ftGraphic || type == TFieldType::ftBytes ||
        type == TFieldType::ftVarBytes || type == TFieldType::ftTypedBinary)
      return;
    columns.push_back({field.GetFieldId(),
                       type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime});
  });
  return columns;
}

THistoricRow CopyRow(IDataSet& rows, const std::vector<TColumn>& columns) {
  auto row = std::make_shared<TCachedDatasetWrapper>();
  for (const TColumn& column : columns) {
    if (column.IsDate)
      row->SetAsDateTime(column.Id, rows.GetAsDateTime(column.Id));
    else
      row->SetValue(column.Id, TCachedValue::FromVariant(rows.GetAsVariant(column.Id)));
  }
  return row;
}

// The key columns' values as one text (unit separator between values).
std::string KeyOf(IDataSet& rows, const std::vector<int32_t>& key_fields) {
  std::string key;
  for (const int32_t field : key_fields) {
    key += rows.GetAsString(field);
    key += '\x1f';
  }
  return key;
}

struct TLaterRow {
  THistoricRow Values;  // nil: the row was inserted after the transaction
  bool Used = false;
};

}  // namespace

std::vector<THistoricRow> CreateRowsAfterTransaction(TDatabaseInfoBase& aStore, TKuvoDBTables aTable,
                                                     const IDataFieldConstraintPtr& aOwner,
                                                     const std::vector<int32_t>& aKeyFields,
                                                     int32_t aTransactionNr) {
  const std::vector<TColumn> columns = ColumnsOf(aStore, aTable);
  // The first history row of each key written after the transaction, in
  // history order. Every history row of the owner is read and checked, not
  // only the later ones: a damaged row refuses every copy of its owner, as a
  // damaged row of the object itself does.
  std::unordered_map<std::string, TLaterRow> later;
  std::vector<std::string> later_order;
  if (IDataSetPtr history = aStore.OpenHistoryTable(aTable, aOwner, nullptr)) {
    WithStoreDataSet(aStore, history, [&](IDataSet& rows) {
      for (rows.First(); !rows.Eof(); rows.Next()) {
        if (ReadHistoryRowStamp(rows).TransactionNr <= aTransactionNr) continue;
        std::string key = KeyOf(rows, aKeyFields);
        if (later.count(key) != 0) continue;
        const bool inserted = SameText(rows.GetAsString(fid::history_action), "I");
        later.emplace(key, TLaterRow{inserted ? nullptr : CopyRow(rows, columns)});
        later_order.push_back(std::move(key));
      }
    });
  }
  std::vector<THistoricRow> result;
  if (IDataSetPtr table = aStore.OpenTable(aTable, aOwner)) {
    WithStoreDataSet(aStore, table, [&](IDataSet& rows) {
      for (rows.First(); !rows.Eof(); rows.Next()) {
        const auto found = later.find(KeyOf(rows, aKeyFields));
        if (found == later.end()) {
          result.push_back(CopyRow(rows, columns));
        } else if (!found->second.Used) {
          found->second.Used = true;
          if (found->second.Values != nullptr) result.push_back(found->second.Values);
        }
      }
    });
  }
  for (const std::string& key : later_order) {
    const TLaterRow& row = later.at(key);
    if (!row.Used && row.Values != nullptr) result.push_back(row.Values);
  }
  return result;
}

std::vector<int32_t> KeyFieldsOf(TDatabaseInfoBase& aStore, TKuvoDBTables aTable) {
  std::vector<int32_t> keys;
  ForEachOwnColumn(aStore, aTable, [&](const IDataField& field) {
    if (field.GetKeyKind() == TFieldKeyKind::kkPrimaryKey) keys.push_back(field.GetFieldId());
  });
  return keys;
}

// ---------------------------------------------------------------- THistoricRowsDataSet

const TCachedValue& THistoricRowsDataSet::GetValue(int32_t field_id) const {
  if (rows_.empty()) return TCachedDatasetWrapper::GetValue(field_id);
  return rows_[position_]->GetValue(field_id);
}

void THistoricRowsDataSet::First() {
  position_ = 0;
  at_end_ = rows_.empty();
}

bool THistoricRowsDataSet::Next() {
  if (position_ + 1 < rows_.size()) {
    ++position_;
    return true;
  }
  at_end_ = true;
  return false;
}

// ---------------------------------------------------------------- THistoricStoreView

IDataSetPtr THistoricStoreView::OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                                                 IDataFieldOrderPtr) {
  const std::vector<int32_t> keys = KeyFieldsOf(source_, table);
  std::vector<THistoricRow> rows = CreateRowsAfterTransaction(source_, table, constraint, keys, transaction_);
  // In key order, numbers by value: rows gone since stand where they stood.
  std::stable_sort(rows.begin(), rows.end(), [&](const THistoricRow& a, const THistoricRow& b) {
    for (const int32_t key : keys) {
      const Variant left = a->GetAsVariant(key);
      const Variant right = b->GetAsVariant(key);
      if (left.VarType() == TVarType::varInteger && right.VarType() == TVarType::varInteger) {
        if (left.AsInteger() != right.AsInteger()) return left.AsInteger() < right.AsInteger();
      } else if (a->GetAsString(key) != b->GetAsString(key)) {
        return a->GetAsString(key) < b->GetAsString(key);
      }
    }
    return false;
  });
  return std::make_shared<THistoricRowsDataSet>(std::move(rows));
}

}  // namespace kuvo
