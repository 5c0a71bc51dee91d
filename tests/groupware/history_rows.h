// History rows of one object in memory, read through the data-set interface
// as a store's history table reads them: after Next on the last row the set
// is at its end but its fields still read the last row.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "storage/cached_dataset.h"
#include "storage/declared_schema_fields.h"

namespace kuvo::test {

struct THistoryRow {
  std::string Action;
  int32_t Transaction;
};

class THistoryRows : public TCachedDatasetWrapper {
 public:
  explicit THistoryRows(std::vector<THistoryRow> rows) : rows_(std::move(rows)) {}

  void First() override {
    position_ = 0;
    at_end_ = rows_.empty();
    Load();
  }
  bool Next() override {
    if (position_ + 1 < rows_.size()) {
      ++position_;
      Load();
      return true;
    }
    at_end_ = true;
    return false;
  }
  bool Eof() override { return at_end_; }
  int32_t RecordCount() override { return static_cast<int32_t>(rows_.size()); }

  // Row `row` (0-based) reads `value` in the column `field_id` instead: a
  // damaged row.
  void Damage(size_t row, int32_t field_id, TCachedValue value) {
    damages_.push_back({row, field_id, std::move(value)});
  }

  // 0-based row under the cursor.
  size_t Position() const { return position_; }
  bool AtEnd() const { return at_end_; }

 private:
  void Load() {
    if (rows_.empty()) return;
    const THistoryRow& row = rows_[position_];
    SetValue(fid::history_id, TCachedValue::Integer(static_cast<int32_t>(position_) + 100));
    SetValue(fid::history_action, TCachedValue::String(row.Action));
    SetValue(fid::history_transaction, TCachedValue::Integer(row.Transaction));
    SetValue(fid::history_date, TCachedValue::DateTime(45000.0 + row.Transaction));
    for (const TDamage& damage : damages_)
      if (damage.Row == position_) SetValue(damage.FieldId, damage.Value);
  }

  struct TDamage {
    size_t Row;
    int32_t FieldId;
    TCachedValue Value;
  };

  std::vector<THistoryRow> rows_;
  std::vector<TDamage> damages_;
  size_t position_ = 0;
  bool at_end_ = false;
};

}  // namespace kuvo::test
