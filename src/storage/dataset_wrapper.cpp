#include "storage/dataset_wrapper.h"

#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "storage/query.h"
#include "storage/query_field.h"

namespace kuvo {

namespace {

[[noreturn]] void RaiseNotEquals(const IDataFieldConstraint& constraint) {
  throw EInvalidDatabaseQuery("Can only handle Equals relation: " + constraint.ToReadableSQL());
}

// The links of an equality chain in the order Locate searches them: a
// combined constraint stands for its First (walked in turn when it is itself
// combined), followed by its Second.
void CollectLinks(const IDataFieldConstraint& constraint, std::vector<const IDataFieldConstraint*>& links) {
  const auto* combined = dynamic_cast<const IDataFieldCombinedConstraint*>(&constraint);
  if (combined == nullptr) {
    links.push_back(&constraint);
    return;
  }
  const auto* concrete = dynamic_cast<const TDataFieldCombinedConstraint*>(combined);
  if (concrete != nullptr && concrete->GetFirst() != nullptr) {
    CollectLinks(*concrete->GetFirst(), links);
  } else {
    links.push_back(&constraint);
  }
  if (IDataFieldConstraintPtr second = combined->GetSecond()) CollectLinks(*second, links);
}

}  // namespace

std::shared_ptr<const IDataFieldList> TableFieldList(const IDataSetStructurePtr& structure,
                                                     std::string_view table_name) {
  if (structure == nullptr) throw EArgumentException("Argument structure may not be nil");
  return std::shared_ptr<const IDataFieldList>(structure, &structure->GetFieldList(table_name));
}

// ---------------------------------------------------------------- life cycle

TDatasetWrapper::TDatasetWrapper(TDbQuery& dataset, std::shared_ptr<const IDataFieldList> field_list,
                                 std::string name)
    : dataset_(&dataset), field_list_(std::move(field_list)), name_(std::move(name)) {
  InstallHandlers();
}

TDatasetWrapper::TDatasetWrapper(std::unique_ptr<TDbQuery> dataset,
                                 std::shared_ptr<const IDataFieldList> field_list, std::string name)
    : owned_(std::move(dataset)),
      dataset_(owned_.get()),
      field_list_(std::move(field_list)),
      name_(std::move(name)) {
  if (dataset_ == nullptr) throw EArgumentException("Argument DataSet may not be nil");
  InstallHandlers();
}

TDatasetWrapper::~TDatasetWrapper() {
  try {
    Close();
  } catch (const std::exception& error) {
    // A deferred row that could not be written when the last reference went:
    // the user dropped the dataset without closing it.
    DebugLogObject(error);
  }
  RemoveHandlers();
  // owned_ goes after this body: its own close writes or drops what is left.
}

void TDatasetWrapper::InstallHandlers() {
  dataset_->BeforeClose = [this](TDbQuery& query) {
    if (!post_pending_) return;
    post_pending_ = false;
    query.Post();
  };
  dataset_->AfterClose = [this](TDbQuery&) {
    open_count_ = 0;
    post_pending_ = false;
    ClearCache();
  };
  dataset_->AfterPost = [this](TDbQuery&) { post_pending_ = false; };
  dataset_->AfterCancel = [this](TDbQuery&) { post_pending_ = false; };
}

void TDatasetWrapper::RemoveHandlers() {
  dataset_->BeforeClose = nullptr;
  dataset_->AfterClose = nullptr;
  dataset_->AfterPost = nullptr;
  dataset_->AfterCancel = nullptr;
}

std::string TDatasetWrapper::ToString() const { return "TDatasetWrapper"; }

TOwnedDatasetWrapper::TOwnedDatasetWrapper(std::unique_ptr<TDbQuery> dataset,
                                           std::shared_ptr<const IDataFieldList> field_list, std::string name)
    : TDatasetWrapper(std::move(dataset), std::move(field_list), std::move(name)) {}

std::string TOwnedDatasetWrapper::ToString() const { return "TOwnedDatasetWrapper"; }

// ---------------------------------------------------------------- fields

void TDatasetWrapper::ClearCache() { field_cache_.fill(TCachedField{}); }

std::string TDatasetWrapper::ColumnNameOf(int32_t field_id) const {
  if (field_list_ == nullptr) return std::string();
  IDataFieldPtr field = field_list_->GetField(field_id);
  return field == nullptr ? std::string() : field->GetName();
}

bool TDatasetWrapper::IsNullWhenEmpty(int32_t field_id) const {
  if (field_id == 0 || field_list_ == nullptr) return false;
  IDataFieldPtr field = field_list_->GetField(field_id);
  return field != nullptr && field->GetNullWhenEmpty();
}

TDatasetWrapper::TCachedField TDatasetWrapper::Lookup(int32_t field_id) const {
  IDataFieldPtr declared = field_list_ == nullptr ? nullptr : field_list_->GetField(field_id);
  const std::string column = declared == nullptr ? std::string() : declared->GetName();
  TDbField* field = column.empty() ? nullptr : dataset_->FindField(column);
  if (field == nullptr)
    throw EInvalidOperation("The data element " + IntToText(field_id) + " (" + column +
                            ") is not known to this dataset");
  return TCachedField{field, declared->GetNullWhenEmpty()};
}

TDatasetWrapper::TCachedField TDatasetWrapper::Resolve(int32_t field_id) {
  if (field_id == 0) return TCachedField{};
  const int32_t index = field_id - kCacheFirstId;
  if (index < 0 || index >= kCacheSize) return Lookup(field_id);
  TCachedField& entry = field_cache_[static_cast<size_t>(index)];
  if (entry.field == nullptr) entry = Lookup(field_id);
  return entry;
}

TDbField* TDatasetWrapper::FieldByFieldId(int32_t field_id) { return Resolve(field_id).field; }

// ---------------------------------------------------------------- cursor

void TDatasetWrapper::First() { dataset_->First(); }

bool TDatasetWrapper::Next() {
  dataset_->Next();
  return !dataset_->Eof();
}

bool TDatasetWrapper::Eof() { return dataset_->Eof(); }

int32_t TDatasetWrapper::RecordCount() { return dataset_->RecordCount(); }

int32_t TDatasetWrapper::RecNo() { return dataset_->RecNo(); }

Variant TDatasetWrapper::LocateValue(const IDataFieldConstraint& link) {
  Variant value = link.GetValue();
  TDbField* field = FieldByFieldId(link.GetFieldId());
  if (field != nullptr && field->IsTextField() && !field->IsGuidField() && value.IsEmptyOrNull())
    value = Variant(std::string());
  return value;
}

bool TDatasetWrapper::Locate(const IDataFieldConstraint& constraint) {
  std::vector<const IDataFieldConstraint*> links;
  CollectLinks(constraint, links);
  // Every relation is checked before anything moves.
  for (const IDataFieldConstraint* link : links)
    if (link->GetRelation() != TDataFieldRelation::drEquals) RaiseNotEquals(constraint);
  std::string keys;
  std::vector<Variant> values;
  for (const IDataFieldConstraint* link : links) {
    if (!keys.empty()) keys += ';';
    keys += ColumnNameOf(link->GetFieldId());
    values.push_back(LocateValue(*link));
  }
  return dataset_->Locate(keys, values);
}

IDataFieldConstraintPtr TDatasetWrapper::GetKeyConstraint() {
  IDataFieldConstraintPtr result;
  if (field_list_ == nullptr) return result;
  for (const IDataFieldPtr& declared : SortedFields(*field_list_)) {
    if (declared->GetKeyKind() != TFieldKeyKind::kkPrimaryKey) continue;
    // A list spanning the whole schema holds the keys of every table; only
    // this table's key identifies the row.
    if (!name_.empty() && !SameText(declared->GetTableName(), name_)) continue;
    const int32_t id = declared->GetFieldId();
    TDbField* field = FieldByFieldId(id);
    auto link = std::make_shared<TDataFieldConstraint>(id, TDataFieldRelation::drEquals, field->AsVariant());
    if (result == nullptr) {
      result = std::move(link);
    } else {
      result =
          std::make_shared<TDataFieldCombinedConstraint>(std::move(link), TConstraintJoinKind::jkAnd, result);
    }
  }
  return result;
}

// ---------------------------------------------------------------- open and close

void TDatasetWrapper::Open() {
  if (open_count_ == 0) dataset_->Open();
  ++open_count_;
}

void TDatasetWrapper::Close() {
  if (open_count_ <= 0) return;
  --open_count_;
  if (open_count_ > 0) return;
  ClearCache();
  try {
    dataset_->Close();
  } catch (...) {
    // The query is still open with the row it could not write: the wrapper
    // stays open with it, so the caller can cancel and close again.
    if (dataset_->Active()) open_count_ = 1;
    throw;
  }
}

void TDatasetWrapper::Refresh() {
  if (open_count_ <= 0) return;
  ClearCache();
  dataset_->Refresh();
}

// ---------------------------------------------------------------- editing

bool TDatasetWrapper::InEditState() const {
  switch (dataset_->State()) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey: return true;
    default: return false;
  }
}

void TDatasetWrapper::Append() {
  try {
    dataset_->Append();
  } catch (...) {
    DebugLog(ToString());
    throw;
  }
}

void TDatasetWrapper::Edit() {
  try {
    dataset_->Edit();
  } catch (...) {
    DebugLog(ToString());
    throw;
  }
}

void TDatasetWrapper::Post() {
  if (!InEditState()) return;
  if (open_count_ >= 2) {
    post_pending_ = true;
    return;
  }
  post_pending_ = false;
  try {
    dataset_->Post();
  } catch (...) {
    DebugLog(ToString());
    throw;
  }
}

void TDatasetWrapper::Cancel() {
  if (!InEditState()) return;
  post_pending_ = false;
  dataset_->Cancel();
}

void TDatasetWrapper::DeleteRows(const IDataFieldConstraint* constraint) {
  if (constraint == nullptr) {
    while (!dataset_->Eof()) dataset_->Delete();
    return;
  }
  while (Locate(*constraint)) dataset_->Delete();
}

// ---------------------------------------------------------------- typed reads

bool TDatasetWrapper::GetAsBoolean(int32_t field_id) {
  TDbField* field = FieldByFieldId(field_id);
  return field != nullptr && field->AsBoolean();
}

double TDatasetWrapper::GetAsCurrency(int32_t field_id) {
  TDbField* field = FieldByFieldId(field_id);
  return field == nullptr ? 0.0 : field->AsCurrency();
}

// Date-time 0 means "no date": a NULL column reads as 0 and 0 is stored as it
// is, without a time-zone shift that would turn it into a date.
TDateTime TDatasetWrapper::GetAsDateTime(int32_t field_id) {
  TDbField* field = FieldByFieldId(field_id);
  if (field == nullptr || field->IsNull()) return 0.0;
  TDateTime utc = field->AsDateTime();
  return utc == 0.0 ? 0.0 : TVxDateTime::UtcToLocal(utc);
}

double TDatasetWrapper::GetAsFloat(int32_t field_id) {
  TDbField* field = FieldByFieldId(field_id);
  return field == nullptr ? 0.0 : field->AsFloat();
}

int32_t TDatasetWrapper::GetAsInteger(int32_t field_id) {
  TDbField* field = FieldByFieldId(field_id);
  return field == nullptr ? 0 : field->AsInteger();
}

std::string TDatasetWrapper::GetAsString(int32_t field_id) {
  TDbField* field = FieldByFieldId(field_id);
  return field == nullptr ? std::string() : field->AsString();
}

Variant TDatasetWrapper::GetAsVariant(int32_t field_id) {
  TDbField* field = FieldByFieldId(field_id);
  return field == nullptr ? Variant::Null() : field->AsVariant();
}

TGUID TDatasetWrapper::GetAsGuid(int32_t field_id) { return StrToGuidDef(GetAsString(field_id), NullGuid()); }

// ---------------------------------------------------------------- typed writes

void TDatasetWrapper::SetAsBoolean(int32_t field_id, bool value) {
  if (TDbField* field = FieldByFieldId(field_id)) field->SetAsBoolean(value);
}

void TDatasetWrapper::SetAsCurrency(int32_t field_id, double value) {
  if (TDbField* field = FieldByFieldId(field_id)) field->SetAsCurrency(value);
}

void TDatasetWrapper::SetAsDateTime(int32_t field_id, TDateTime value) {
  if (TDbField* field = FieldByFieldId(field_id))
    field->SetAsDateTime(value == 0.0 ? 0.0 : TVxDateTime::LocalToUtc(value));
}

void TDatasetWrapper::SetAsFloat(int32_t field_id, double value) {
  if (TDbField* field = FieldByFieldId(field_id)) field->SetAsFloat(value);
}

void TDatasetWrapper::SetAsInteger(int32_t field_id, int32_t value) {
  const TCachedField entry = Resolve(field_id);
  if (entry.field == nullptr) return;
  if (value == 0 && entry.null_when_empty) {
    entry.field->Clear();
  } else {
    entry.field->SetAsInteger(value);
  }
}

void TDatasetWrapper::SetAsString(int32_t field_id, const std::string& value) {
  const TCachedField entry = Resolve(field_id);
  if (entry.field == nullptr) return;
  if (value.empty() && entry.null_when_empty) {
    entry.field->Clear();
  } else {
    entry.field->SetAsString(value);
  }
}

void TDatasetWrapper::SetAsVariant(int32_t field_id, const Variant& value) {
  TDbField* field = FieldByFieldId(field_id);
  if (field == nullptr) return;
  if (field->IsTextField() && !field->IsGuidField() && value.IsEmptyOrNull()) {
    field->SetAsString(std::string());
  } else {
    field->SetAsVariant(value);
  }
}

void TDatasetWrapper::SetAsGuid(int32_t field_id, const TGUID& value) {
  const TCachedField entry = Resolve(field_id);
  if (entry.field == nullptr) return;
  if (IsNullGuid(value) && entry.null_when_empty) {
    entry.field->Clear();
  } else {
    SetAsString(field_id, GuidToStr(value));
  }
}

// ---------------------------------------------------------------- blobs

void TDatasetWrapper::ReadBlobToStream(int32_t field_id, TStream& stream) {
  TDbField* field = FieldByFieldId(field_id);
  if (field != nullptr && field->IsBlob()) field->SaveToStream(stream);
}

void TDatasetWrapper::WriteBlobFromStream(int32_t field_id, TStream& stream) {
  TDbField* field = FieldByFieldId(field_id);
  if (field != nullptr && field->IsBlob()) field->LoadFromStream(stream);
}

void TDatasetWrapper::ReadBlobToFile(int32_t field_id, const std::string& file_name) {
  ForceFileDirectory(file_name);
  TFileStream stream(file_name, fmCreate);
  ReadBlobToStream(field_id, stream);
}

void TDatasetWrapper::WriteBlobFromFile(int32_t field_id, const std::string& file_name) {
  TFileStream stream(file_name, fmOpenRead);
  WriteBlobFromStream(field_id, stream);
}

}  // namespace kuvo
