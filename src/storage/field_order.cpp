#include "storage/field_order.h"

#include "foundation/errors.h"
#include "foundation/number_text.h"

namespace kuvo {

namespace {

std::string OrderText(const std::string& column, TFieldOrderDirection direction) {
  switch (direction) {
    case TFieldOrderDirection::fodAscending:
      return column + " ASC";
    case TFieldOrderDirection::fodDescending:
      return column + " DESC";
  }
  return column + " ";
}

}  // namespace

TDataFieldOrder::TDataFieldOrder(int32_t field_id, TFieldOrderDirection direction)
    : field_id_(field_id), direction_(direction) {}

std::string TDataFieldOrder::ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields) const {
  return OrderText(GetFieldSQLName(structure, fields, field_id_), direction_);
}

std::string TDataFieldOrder::ToReadableSQL() const { return OrderText(IntToText(field_id_), direction_); }

TDataFieldOrderList::TDataFieldOrderList(int32_t field_id, TFieldOrderDirection direction,
                                         IDataFieldOrderPtr previous)
    : own_(field_id, direction), previous_(std::move(previous)) {
  if (!previous_) throw EArgumentException("Argument Previous may not be nil");
}

std::string TDataFieldOrderList::ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields) const {
  return previous_->ToSQL(structure, fields) + ", " + own_.ToSQL(structure, fields);
}

std::string TDataFieldOrderList::ToReadableSQL() const {
  return previous_->ToReadableSQL() + ", " + own_.ToReadableSQL();
}

IDataFieldOrderPtr CreateFieldOrder(int32_t field_id, TFieldOrderDirection direction) {
  return std::make_shared<TDataFieldOrder>(field_id, direction);
}

IDataFieldOrderPtr AppendFieldOrder(int32_t field_id, TFieldOrderDirection direction, IDataFieldOrderPtr previous) {
  if (!previous) return CreateFieldOrder(field_id, direction);
  return std::make_shared<TDataFieldOrderList>(field_id, direction, std::move(previous));
}

}  // namespace kuvo
