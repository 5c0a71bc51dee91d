// Sort orders on numeric field ids.
//
// A loader that wants its rows in order builds an order on field ids and
// hands it to the database store next to its constraint; the store renders
// the ORDER BY text against the declared schema. Orders chain: an order list
// renders the orders before it first ("xLfdNr ASC, xPropertyIx ASC, xID ASC").
// Orders are immutable and shared (std::shared_ptr); an absent order is
// nullptr. An order writes only column names from the schema and the words
// ASC and DESC, so it carries no values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/dataset_structure.h"

namespace kuvo {

enum class TFieldOrderDirection : uint8_t { fodAscending = 0, fodDescending = 1 };

class IDataFieldOrder {
 public:
  virtual ~IDataFieldOrder() = default;
  virtual int32_t GetFieldId() const = 0;
  virtual TFieldOrderDirection GetDirection() const = 0;
  // The ORDER BY text with the column names that `fields` gives; raises
  // EInvalidArgumentException for a field id that `fields` does not hold.
  virtual std::string ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields) const = 0;
  // The form without schema (field ids instead of names), for messages only.
  virtual std::string ToReadableSQL() const = 0;
};

using IDataFieldOrderPtr = std::shared_ptr<const IDataFieldOrder>;

class IDataFieldOrderList : public IDataFieldOrder {
 public:
  // The orders that come before this one.
  virtual IDataFieldOrderPtr GetPrevious() const = 0;
};

// One column and its direction: "name ASC", "name DESC"; a direction outside
// the two leaves the column and a trailing blank.
class TDataFieldOrder final : public IDataFieldOrder {
 public:
  TDataFieldOrder(int32_t field_id, TFieldOrderDirection direction);

  int32_t GetFieldId() const override { return field_id_; }
  TFieldOrderDirection GetDirection() const override { return direction_; }
  std::string ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields) const override;
  std::string ToReadableSQL() const override;

 private:
  int32_t field_id_;
  TFieldOrderDirection direction_;
};

// An order after earlier ones: "<previous>, <this>".
class TDataFieldOrderList final : public IDataFieldOrderList {
 public:
  // Raises EArgumentException for a nullptr `previous` (AppendFieldOrder makes
  // a plain order then).
  TDataFieldOrderList(int32_t field_id, TFieldOrderDirection direction, IDataFieldOrderPtr previous);

  int32_t GetFieldId() const override { return own_.GetFieldId(); }
  TFieldOrderDirection GetDirection() const override { return own_.GetDirection(); }
  std::string ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields) const override;
  std::string ToReadableSQL() const override;
  IDataFieldOrderPtr GetPrevious() const override { return previous_; }

 private:
  TDataFieldOrder own_;
  IDataFieldOrderPtr previous_;
};

IDataFieldOrderPtr CreateFieldOrder(int32_t field_id, TFieldOrderDirection direction);
// A plain order when `previous` is nullptr, else an order list after it.
IDataFieldOrderPtr AppendFieldOrder(int32_t field_id, TFieldOrderDirection direction, IDataFieldOrderPtr previous);

}  // namespace kuvo
