#include "groupware/history_columns.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "foundation/number_text.h"
#include "storage/variant.h"

namespace kuvo {

namespace {

[[noreturn]] void RaiseDamaged(IDataSet& row, const std::string& what) {
  throw EDamagedHistoryRow("damaged history row " + VarToDisplayStr(row.GetAsVariant(fid::history_id), "") + ": " +
                           what);
}

// The value when it is a whole number of 32 bits, whatever kind holds it.
std::optional<int32_t> WholeInt32(const Variant& value) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  switch (value.VarType()) {
    case TVarType::varInteger:
      if (value.AsInteger() < kMin || value.AsInteger() > kMax) return std::nullopt;
      return static_cast<int32_t>(value.AsInteger());
    case TVarType::varFloat: {
      const double number = value.AsFloat();
      if (!(number >= static_cast<double>(kMin) && number <= static_cast<double>(kMax)) ||
          number != std::trunc(number))
        return std::nullopt;
      return static_cast<int32_t>(number);
    }
    case TVarType::varString:
      return TryTextToInt(value.AsString());
    default:
      return std::nullopt;
  }
}

}  // namespace

int32_t HistoryTransactionNr(IDataSet& aRow) {
  const Variant value = aRow.GetAsVariant(fid::history_transaction);
  if (value.IsEmptyOrNull()) RaiseDamaged(aRow, "no transaction number");
  const std::optional<int32_t> number = WholeInt32(value);
  if (!number) RaiseDamaged(aRow, "the transaction number '" + VarToDisplayStr(value, "") + "' is no integer");
  return *number;
}

THistoryRowStamp ReadHistoryRowStamp(IDataSet& aRow) {
  THistoryRowStamp stamp;
  stamp.TransactionNr = HistoryTransactionNr(aRow);
  try {
    stamp.Date = aRow.GetAsDateTime(fid::history_date);
  } catch (const EConvertError& error) {
    RaiseDamaged(aRow, error.Message());
  }
  return stamp;
}

void CheckHistoryRows(IDataSet& aRows) {
  for (aRows.First(); !aRows.Eof(); aRows.Next()) ReadHistoryRowStamp(aRows);
}

std::vector<int32_t> DistinctHistoryTransactions(TDatabaseInfoBase& aStore, TKuvoDBTables aTable,
                                                 IDataFieldConstraintPtr aConstraint,
                                                 const std::vector<int32_t>& aFieldIds,
                                                 const std::function<bool(IDataSet&)>& aSkip) {
  std::vector<int32_t> transactions;
  std::vector<int32_t> columns = aFieldIds;
  columns.push_back(fid::history_transaction);  // never all columns: the history ones suffice
  WithHistoryRows(aStore, aTable, std::move(aConstraint), nullptr, std::move(columns), [&](IDataSet& rows) {
    for (rows.First(); !rows.Eof(); rows.Next()) {
      const int32_t nr = ReadHistoryRowStamp(rows).TransactionNr;
      if (aSkip && aSkip(rows)) continue;
      if (std::find(transactions.begin(), transactions.end(), nr) == transactions.end()) transactions.push_back(nr);
    }
  });
  return transactions;
}

}  // namespace kuvo
