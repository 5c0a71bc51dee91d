#include "storage/field_constraint.h"

#include "foundation/errors.h"
#include "foundation/number_text.h"

namespace kuvo {

namespace {

constexpr int kHighestRelation = 11;

// The text between the column and the value of the comparing relations.
const char* ComparisonOperator(TDataFieldRelation relation) {
  switch (relation) {
    case TDataFieldRelation::drLess:
      return " < ";
    case TDataFieldRelation::drLessOrEqual:
      return " <= ";
    case TDataFieldRelation::drEquals:
      return " = ";
    case TDataFieldRelation::drGreaterOrEqual:
      return " >= ";
    case TDataFieldRelation::drGreater:
      return " > ";
    case TDataFieldRelation::drNotEqual:
      return " <> ";
    case TDataFieldRelation::drLike:
      return " like ";
    case TDataFieldRelation::drBitsSet:
    case TDataFieldRelation::drBitsNotSet:
      return " & ";
    default:
      return nullptr;
  }
}

// The parts of one relation around a column text and a value text, the same
// for the SQL and the readable form.
std::string Compose(TDataFieldRelation relation, const std::string& name, const std::string& value) {
  switch (relation) {
    case TDataFieldRelation::drValueOnly:
      return value;
    case TDataFieldRelation::drNotIn:
      return name + " not in ( " + value + ")";
    case TDataFieldRelation::drIn:
      return name + " in (" + value + ")";
    case TDataFieldRelation::drBitsNotSet:
      return "NOT (" + name + " & " + value + ")";
    default:
      return name + ComparisonOperator(relation) + value;
  }
}

bool IsListRelation(TDataFieldRelation relation) {
  return relation == TDataFieldRelation::drNotIn || relation == TDataFieldRelation::drIn;
}

std::string QuoteConstraintString(std::string_view text) {
  std::string quoted = "'";
  for (char ch : text) {
    if (ch == '\'') quoted += '\'';
    quoted += ch;
  }
  quoted += '\'';
  return quoted;
}

// One tuple of a constraint set as the text its columns are compared with.
std::string TupleText(const TValueArray& tuple) {
  std::string text;
  for (size_t i = 0; i < tuple.size(); ++i) {
    if (i > 0) text += ':';
    text += VarToDisplayStr(tuple[i], "");
  }
  return text;
}

}  // namespace

std::optional<std::vector<int64_t>> ParseIdList(const Variant& value) {
  std::vector<int64_t> ids;
  if (value.IsEmptyOrNull()) return ids;
  if (value.VarType() == TVarType::varInteger) {
    ids.push_back(value.AsInteger());
    return ids;
  }
  if (value.VarType() != TVarType::varString) return std::nullopt;
  const std::string& text = value.AsString();
  if (text.find_first_not_of(' ') == std::string::npos) return ids;
  size_t start = 0;
  while (true) {
    const size_t comma = text.find(',', start);
    const std::string_view item =
        std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::optional<int64_t> id = TryTextToInt64(item);
    if (!id) return std::nullopt;
    ids.push_back(*id);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return ids;
}

// ---------------------------------------------------------------------------

TDataFieldConstraint::TDataFieldConstraint(int32_t field_id, TDataFieldRelation relation, Variant value)
    : field_id_(field_id), relation_(relation), value_(std::move(value)) {}

TDataFieldConstraint::TDataFieldConstraint(int32_t field_id, TSqlText condition)
    : field_id_(field_id),
      relation_(TDataFieldRelation::drValueOnly),
      value_(condition.Text()),
      constant_condition_(true) {}

std::string TDataFieldConstraint::ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields,
                                        TSqlParams& params) const {
  if (static_cast<int>(relation_) > kHighestRelation) throw Exception(ToString());
  if (relation_ == TDataFieldRelation::drValueOnly) {
    // The value is written as it stands, so it must be a constant of the
    // program; no value at all gives the empty condition.
    if (constant_condition_ || value_.IsEmptyOrNull()) return VarToDisplayStr(value_, "");
    throw EInvalidArgumentException("Refused to write a condition that is not a constant of the program: " +
                                    ToString());
  }
  const std::string name = GetFieldSQLName(structure, fields, field_id_);
  if (IsListRelation(relation_)) {
    std::optional<std::vector<int64_t>> ids = ParseIdList(value_);
    if (!ids) throw EInvalidArgumentException("Refused a list that is not a list of integer ids: " + ToString());
    std::string list;
    for (size_t i = 0; i < ids->size(); ++i) {
      if (i > 0) list += ',';
      list += IntToText((*ids)[i]);
    }
    return Compose(relation_, name, list);
  }
  return Compose(relation_, name, params.Add(value_));
}

std::string TDataFieldConstraint::ToReadableSQL() const {
  if (static_cast<int>(relation_) > kHighestRelation) throw Exception(ToString());
  const bool raw = relation_ == TDataFieldRelation::drValueOnly || IsListRelation(relation_);
  return Compose(relation_, IntToText(field_id_), VarToDisplayStr(value_, raw ? "" : "null"));
}

std::string TDataFieldConstraint::ToString() const {
  return IntToText(field_id_) + " OP{" + IntToText(static_cast<int>(relation_)) + "} " +
         VarToDisplayStr(value_, "null");
}

// ---------------------------------------------------------------------------

TDataFieldCombinedConstraint::TDataFieldCombinedConstraint(IDataFieldConstraintPtr first,
                                                           TConstraintJoinKind join_kind,
                                                           IDataFieldConstraintPtr second)
    : first_(std::move(first)), join_kind_(join_kind), second_(std::move(second)) {
  if (!first_) throw EArgumentException("Argument First may not be nil");
  if (!second_) throw EArgumentException("Argument Second may not be nil");
}

namespace {

const char* JoinText(TConstraintJoinKind join_kind) {
  switch (join_kind) {
    case TConstraintJoinKind::jkAnd:
      return ") AND (";
    case TConstraintJoinKind::jkOr:
      return ") OR (";
  }
  return nullptr;
}

}  // namespace

std::string TDataFieldCombinedConstraint::ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields,
                                                TSqlParams& params) const {
  const char* join = JoinText(join_kind_);
  if (join == nullptr) throw Exception(ToString());
  // First is rendered before Second, so the placeholders number in text order.
  std::string text = "(" + first_->ToSQL(structure, fields, params);
  text += join;
  text += second_->ToSQL(structure, fields, params) + ")";
  return text;
}

std::string TDataFieldCombinedConstraint::ToReadableSQL() const {
  const char* join = JoinText(join_kind_);
  if (join == nullptr) throw Exception(ToString());
  return "(" + first_->ToReadableSQL() + join + second_->ToReadableSQL() + ")";
}

std::string TDataFieldCombinedConstraint::ToString() const {
  return first_->ToReadableSQL() + " OP{" + IntToText(static_cast<int>(join_kind_)) + "} " +
         second_->ToReadableSQL();
}

// ---------------------------------------------------------------------------

TDataFieldContraintSet::TDataFieldContraintSet(TFieldIDArray field_ids, TDataFieldRelation relation,
                                               TValueArrayList values)
    : field_ids_(std::move(field_ids)), relation_(relation), values_(std::move(values)) {}

namespace {

constexpr const char* kOnlyInNotIn = "Currently only supported operations are: IN, NOT IN";
constexpr const char* kColumnJoin = "||':'||";

std::string SetRelationText(TDataFieldRelation relation) {
  if (relation == TDataFieldRelation::drNotIn) return " not in (";
  if (relation == TDataFieldRelation::drIn) return " in (";
  throw Exception(kOnlyInNotIn);
}

}  // namespace

std::string TDataFieldContraintSet::ToSQL(const IDataSetStructure& structure, const IDataFieldList& fields,
                                          TSqlParams& params) const {
  const std::string relation = SetRelationText(relation_);
  std::string columns;
  for (size_t i = 0; i < field_ids_.size(); ++i) {
    if (i > 0) columns += kColumnJoin;
    columns += GetFieldSQLName(structure, fields, field_ids_[i]);
  }
  std::string list;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i > 0) list += ',';
    list += params.Add(Variant(TupleText(values_[i])));
  }
  return columns + relation + list + ")";
}

std::string TDataFieldContraintSet::ToReadableSQL() const {
  const std::string relation = SetRelationText(relation_);
  std::string columns;
  for (size_t i = 0; i < field_ids_.size(); ++i) {
    if (i > 0) columns += kColumnJoin;
    columns += IntToText(field_ids_[i]);
  }
  std::string list;
  for (size_t i = 0; i < values_.size(); ++i) {
    if (i > 0) list += ',';
    list += QuoteConstraintString(TupleText(values_[i]));
  }
  return columns + relation + list + ")";
}

// ---------------------------------------------------------------------------

namespace {

IDataFieldConstraintPtr Make(int32_t field_id, TDataFieldRelation relation, Variant value) {
  return std::make_shared<TDataFieldConstraint>(field_id, relation, std::move(value));
}

IDataFieldConstraintPtr And(IDataFieldConstraintPtr first, IDataFieldConstraintPtr second) {
  return std::make_shared<TDataFieldCombinedConstraint>(std::move(first), TConstraintJoinKind::jkAnd,
                                                        std::move(second));
}

}  // namespace

IDataFieldConstraintPtr CreateEqualsConstraint(int32_t field_id, Variant value) {
  return Make(field_id, TDataFieldRelation::drEquals, std::move(value));
}

IDataFieldConstraintPtr CreateGuidEqualsConstraint(int32_t field_id, const TGUID& guid) {
  return Make(field_id, TDataFieldRelation::drEquals, Variant(GuidToStr(guid)));
}

IDataFieldConstraintPtr CreateEqualsConstraint2(int32_t field_id1, Variant value1, int32_t field_id2,
                                                Variant value2) {
  return And(CreateEqualsConstraint(field_id1, std::move(value1)),
             CreateEqualsConstraint(field_id2, std::move(value2)));
}

IDataFieldConstraintPtr CreateEqualsAndGreaterConstraint(int32_t field_id1, Variant value1, int32_t field_id2,
                                                         Variant value2) {
  return And(CreateEqualsConstraint(field_id1, std::move(value1)),
             CreateGreaterConstraint(field_id2, std::move(value2)));
}

IDataFieldConstraintPtr CreateGreaterConstraint(int32_t field_id, Variant value) {
  return Make(field_id, TDataFieldRelation::drGreater, std::move(value));
}

IDataFieldConstraintPtr CreateGreaterOrEqualConstraint(int32_t field_id, Variant value) {
  return Make(field_id, TDataFieldRelation::drGreaterOrEqual, std::move(value));
}

IDataFieldConstraintPtr CreateBetweenConstraint(int32_t field_id, Variant low, Variant high) {
  return And(Make(field_id, TDataFieldRelation::drGreaterOrEqual, std::move(low)),
             Make(field_id, TDataFieldRelation::drLessOrEqual, std::move(high)));
}

IDataFieldConstraintPtr CreateNotEqualConstraint(int32_t field_id, Variant value) {
  return Make(field_id, TDataFieldRelation::drNotEqual, std::move(value));
}

IDataFieldConstraintPtr CombineConstraintsAnd(IDataFieldConstraintPtr first, IDataFieldConstraintPtr second) {
  return And(std::move(first), std::move(second));
}

}  // namespace kuvo
