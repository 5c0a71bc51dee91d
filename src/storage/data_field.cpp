#include "storage/data_field.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "foundation/collation.h"
#include "foundation/errors.h"
#include "foundation/number_text.h"

namespace kuvo {

namespace {

constexpr std::array<std::string_view, 52> kFieldTypeNames = {
    "ftUnknown",     "ftString",      "ftSmallint",     "ftInteger",    "ftWord",
    "ftBoolean",     "ftFloat",       "ftCurrency",     "ftBCD",        "ftDate",
    "ftTime",        "ftDateTime",    "ftBytes",        "ftVarBytes",   "ftAutoInc",
    "ftBlob",        "ftMemo",        "ftGraphic",      "ftFmtMemo",    "ftParadoxOle",
    "ftDBaseOle",    "ftTypedBinary", "ftCursor",       "ftFixedChar",  "ftWideString",
    "ftLargeint",    "ftADT",         "ftArray",        "ftReference",  "ftDataSet",
    "ftOraBlob",     "ftOraClob",     "ftVariant",      "ftInterface",  "ftIDispatch",
    "ftGuid",        "ftTimeStamp",   "ftFMTBcd",       "ftFixedWideChar", "ftWideMemo",
    "ftOraTimeStamp", "ftOraInterval", "ftLongWord",    "ftShortint",   "ftByte",
    "ftExtended",    "ftConnection",  "ftParams",       "ftStream",     "ftTimeStampOffset",
    "ftObject",      "ftSingle",
};

// Ascending field id; equal ids (never within one list) by column name.
bool FieldOrderLess(const IDataFieldPtr& a, const IDataFieldPtr& b) {
  if (a->GetFieldId() != b->GetFieldId()) return a->GetFieldId() < b->GetFieldId();
  return CompareStr(a->GetName(), b->GetName()) < 0;
}

}  // namespace

std::string_view FieldTypeName(TFieldType type) {
  const auto index = static_cast<size_t>(type);
  return index < kFieldTypeNames.size() ? kFieldTypeNames[index] : std::string_view();
}

Variant DefaultValueOfType(TFieldType type) {
  switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
    case TFieldType::ftWideMemo:
      return Variant(std::string());
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftLargeint:
    case TFieldType::ftLongWord:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
      return Variant(0);
    case TFieldType::ftBoolean:
      return Variant(false);
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
      return Variant::FromCurrencyUnits(0);
    case TFieldType::ftGuid:
      return Variant("{00000000-0000-0000-0000-000000000000}");
    default:
      return Variant::Null();
  }
}

TDataField::TDataField(std::string name, std::string table_name, TFieldKeyKind key_kind,
                       TFieldType data_type, int32_t size, int32_t field_id, bool null_when_empty)
    : name_(std::move(name)),
      table_name_(std::move(table_name)),
      key_kind_(key_kind),
      data_type_(data_type),
      size_(size),
      field_id_(field_id),
      null_when_empty_(null_when_empty) {}

std::string TDataField::GetQualifiedName(char separator) const {
  if (table_name_.empty()) return name_;
  std::string text = table_name_;
  text += separator;
  text += name_;
  return text;
}

std::string DataFieldToString(const IDataField& field) {
  std::string text = field.GetQualifiedName('.') + " (ID:" + IntToText(field.GetFieldId()) + ")";
  if (field.GetDataType() != TFieldType::ftUnknown) {
    text += " : TFieldType.";
    text += FieldTypeName(field.GetDataType());
  }
  if (field.GetSize() > 0) text += " (" + IntToText(field.GetSize()) + ")";
  return text;
}

std::vector<IDataFieldPtr> SortedFields(const IDataFieldList& list) {
  std::vector<IDataFieldPtr> fields;
  fields.reserve(list.Count());
  auto enumerator = list.GetEnumerator();
  while (enumerator->MoveNext()) fields.push_back(enumerator->GetCurrent());
  return fields;
}

TDataFieldEnumerator::TDataFieldEnumerator(std::vector<IDataFieldPtr> fields) : fields_(std::move(fields)) {
  std::sort(fields_.begin(), fields_.end(), FieldOrderLess);
}

IDataFieldPtr TDataFieldEnumerator::GetCurrent() const {
  if (position_ < 0 || position_ >= static_cast<int64_t>(fields_.size())) return nullptr;
  return fields_[static_cast<size_t>(position_)];
}

bool TDataFieldEnumerator::MoveNext() {
  if (position_ + 1 >= static_cast<int64_t>(fields_.size())) return false;
  ++position_;
  return true;
}

void TFieldIdFieldsDictionary::Add(IDataFieldPtr field) {
  assert(field && "a field list holds declarations, never nullptr");
  const int32_t id = field->GetFieldId();
  fields_[id] = std::move(field);
}

IDataFieldPtr TFieldIdFieldsDictionary::GetField(int32_t field_id) const {
  auto it = fields_.find(field_id);
  return it == fields_.end() ? nullptr : it->second;
}

std::unique_ptr<IDataFieldEnumerator> TFieldIdFieldsDictionary::GetEnumerator() const {
  std::vector<IDataFieldPtr> snapshot;
  snapshot.reserve(fields_.size());
  for (const auto& [id, field] : fields_) snapshot.push_back(field);
  return std::make_unique<TDataFieldEnumerator>(std::move(snapshot));
}

TInterfacedFieldIdFieldsDictionary::TInterfacedFieldIdFieldsDictionary(const IDataFieldList* aCopyFromFieldList) {
  if (aCopyFromFieldList == nullptr)
    throw EArgumentException("Argument aCopyFromFieldList may not be nil");
  auto enumerator = aCopyFromFieldList->GetEnumerator();
  while (enumerator->MoveNext()) Add(enumerator->GetCurrent());
}

}  // namespace kuvo
