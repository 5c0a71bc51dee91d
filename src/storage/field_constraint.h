// Row filters on numeric field ids.
//
// A loader or saver never writes an SQL condition: it builds a constraint on
// field ids (CreateEqualsConstraint and its siblings) and hands it to the
// database store, which renders the WHERE text against the declared schema.
// Constraints are immutable after construction and shared (std::shared_ptr);
// chains hold their parts, which live as long as any chain holds them.
// Nothing is checked at construction; a fault shows when the text is rendered,
// that is when the store opens the dataset.
//
// Rendering for SQL: ToSQL(structure, fields, params) writes column names from
// the declared schema and a numbered placeholder ("?1", "?2" ...) for every
// compared value, which it appends to `params` (see sql_params.h for how the
// query layer binds them). No value is ever written into the text, with two
// exceptions that cannot change the statement:
//   - relation 0 (the value is a whole condition): only a TSqlText, a constant
//     of the program, is written; any other value is refused;
//   - relations 8 and 9 (NOT IN / IN a list): the list must consist of integer
//     ids (an integer value, or a text of comma-separated integers); they are
//     written as the numbers parsed from it. Anything else is refused.
// The refusal is EInvalidArgumentException, raised by ToSQL.
//
// ToReadableSQL() is the form without a schema, for messages and logs only:
// field ids instead of column names and values as plain text. It is never SQL
// to run.
//
// Readers that walk a chain (dataset Locate and DeleteRows) see a combined
// constraint's field id, value and relation as those of its First and follow
// GetSecond.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/guid.h"
#include "storage/dataset_structure.h"
#include "storage/sql_params.h"
#include "storage/variant.h"

namespace kuvo {

// Relation codes (stored as one byte).
enum class TDataFieldRelation : uint8_t {
  drValueOnly = 0,       // the value is itself a complete condition
  drLess = 1,            // name < value
  drLessOrEqual = 2,     // name <= value
  drEquals = 3,          // name = value
  drGreaterOrEqual = 4,  // name >= value
  drGreater = 5,         // name > value
  drNotEqual = 6,        // name <> value
  drLike = 7,            // name like value (the value carries the wildcards)
  drNotIn = 8,           // name not in ( list)
  drIn = 9,              // name in (list)
  drBitsSet = 10,        // name & value
  drBitsNotSet = 11,     // NOT (name & value)
};

enum class TConstraintJoinKind : uint8_t { jkAnd = 0, jkOr = 1 };

class IDataFieldConstraint {
 public:
  virtual ~IDataFieldConstraint() = default;
  // The constrained field id; -1 for a constraint set.
  virtual int32_t GetFieldId() const = 0;
  // The compared value; the integer 1 for a constraint set.
  virtual Variant GetValue() const = 0;
  virtual TDataFieldRelation GetRelation() const = 0;
  // The SQL condition against `structure`, with the column names that
  // `fields` (the field list of the table being opened) gives; values go to
  // `params`. Raises on a fault of the constraint (see each class).
  virtual std::string ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields,
                            TSqlParams& params) const = 0;
  // The readable form without schema, for messages only.
  virtual std::string ToReadableSQL() const = 0;
  virtual std::string ToString() const = 0;
};

using IDataFieldConstraintPtr = std::shared_ptr<const IDataFieldConstraint>;

// A constraint joined with the rest of a chain.
class IDataFieldCombinedConstraint : public IDataFieldConstraint {
 public:
  virtual IDataFieldConstraintPtr GetSecond() const = 0;
  virtual TConstraintJoinKind GetJoinKind() const = 0;
};

// One field compared with one value.
class TDataFieldConstraint final : public IDataFieldConstraint {
 public:
  TDataFieldConstraint(int32_t field_id, TDataFieldRelation relation, Variant value);
  // A relation-0 constraint whose condition is a constant of the program,
  // e.g. TSqlText("1=0") to open a table without reading a row.
  TDataFieldConstraint(int32_t field_id, TSqlText condition);

  int32_t GetFieldId() const override { return field_id_; }
  Variant GetValue() const override { return value_; }
  TDataFieldRelation GetRelation() const override { return relation_; }
  // A relation code above 11 raises Exception with ToString's text.
  std::string ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields,
                    TSqlParams& params) const override;
  std::string ToReadableSQL() const override;
  // "112 OP{5} 4": field id, " OP{", relation code, "} ", the value's plain
  // text ("null" for no value).
  std::string ToString() const override;

 private:
  int32_t field_id_;
  TDataFieldRelation relation_;
  Variant value_;
  bool constant_condition_ = false;  // value_ came from a TSqlText
};

// Two constraints joined by AND or OR. First's field id, value and relation
// stand for the whole.
class TDataFieldCombinedConstraint final : public IDataFieldCombinedConstraint {
 public:
  // Raises EArgumentException when `first` or `second` is nullptr.
  TDataFieldCombinedConstraint(IDataFieldConstraintPtr first, TConstraintJoinKind join_kind,
                               IDataFieldConstraintPtr second);

  int32_t GetFieldId() const override { return first_->GetFieldId(); }
  Variant GetValue() const override { return first_->GetValue(); }
  TDataFieldRelation GetRelation() const override { return first_->GetRelation(); }
  IDataFieldConstraintPtr GetSecond() const override { return second_; }
  TConstraintJoinKind GetJoinKind() const override { return join_kind_; }
  IDataFieldConstraintPtr GetFirst() const { return first_; }
  // "(First) AND (Second)" or "(First) OR (Second)"; another join kind raises
  // Exception with ToString's text.
  std::string ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields,
                    TSqlParams& params) const override;
  std::string ToReadableSQL() const override;
  // First's readable form, " OP{", the join kind, "} ", Second's readable form.
  std::string ToString() const override;

 private:
  IDataFieldConstraintPtr first_;
  TConstraintJoinKind join_kind_;
  IDataFieldConstraintPtr second_;
};

using TFieldIDArray = std::vector<int32_t>;
using TValueArray = std::vector<Variant>;
using TValueArrayList = std::vector<TValueArray>;

// A membership test over several columns at once: the row's fields, joined
// as text with ':' between them, must (relation 9) or must not (relation 8)
// be one of the tuples, whose values are joined the same way. The values are
// compared as text. Each tuple's text is bound as one parameter:
//   xTyp||':'||xID in (?1,?2)
class TDataFieldContraintSet final : public IDataFieldConstraint {
 public:
  TDataFieldContraintSet(TFieldIDArray field_ids, TDataFieldRelation relation, TValueArrayList values);

  int32_t GetFieldId() const override { return -1; }
  Variant GetValue() const override { return Variant(1); }
  TDataFieldRelation GetRelation() const override { return relation_; }
  const TFieldIDArray& GetFieldIds() const { return field_ids_; }
  const TValueArrayList& GetValues() const { return values_; }
  // A relation other than 8 and 9 raises Exception
  // "Currently only supported operations are: IN, NOT IN".
  std::string ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields,
                    TSqlParams& params) const override;
  // Field ids joined by "||':'||" and the tuples as quoted texts.
  std::string ToReadableSQL() const override;
  std::string ToString() const override { return ToReadableSQL(); }

 private:
  TFieldIDArray field_ids_;
  TDataFieldRelation relation_;
  TValueArrayList values_;
};

// Builders; each answers a new constraint.
IDataFieldConstraintPtr CreateEqualsConstraint(int32_t field_id, Variant value);
// Equals with the GUID's braced upper-case text.
IDataFieldConstraintPtr CreateGuidEqualsConstraint(int32_t field_id, const TGUID& guid);
// (field_id1 = value1) AND (field_id2 = value2)
IDataFieldConstraintPtr CreateEqualsConstraint2(int32_t field_id1, Variant value1, int32_t field_id2,
                                                Variant value2);
// (field_id1 = value1) AND (field_id2 > value2)
IDataFieldConstraintPtr CreateEqualsAndGreaterConstraint(int32_t field_id1, Variant value1, int32_t field_id2,
                                                         Variant value2);
IDataFieldConstraintPtr CreateGreaterConstraint(int32_t field_id, Variant value);
IDataFieldConstraintPtr CreateGreaterOrEqualConstraint(int32_t field_id, Variant value);
// (field_id >= low) AND (field_id <= high)
IDataFieldConstraintPtr CreateBetweenConstraint(int32_t field_id, Variant low, Variant high);
IDataFieldConstraintPtr CreateNotEqualConstraint(int32_t field_id, Variant value);
// (first) AND (second)
IDataFieldConstraintPtr CombineConstraintsAnd(IDataFieldConstraintPtr first, IDataFieldConstraintPtr second);

// The integer ids of an IN / NOT IN list value: an integer, or a text of
// integers separated by commas (blanks around each allowed; the empty text is
// the empty list). nullopt for anything else.
std::optional<std::vector<int64_t>> ParseIdList(const Variant& value);

}  // namespace kuvo
