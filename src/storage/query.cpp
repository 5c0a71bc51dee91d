#include "storage/query.h"

#include <algorithm>
#include <cstring>

#include "foundation/collation.h"
#include "foundation/debug_log.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "storage/connection.h"
#include "storage/connection_engine.h"

namespace kuvo {

namespace {

std::string QuoteName(std::string_view name) {
  std::string quoted = "\"";
  for (char ch : name) {
    quoted += ch;
    if (ch == '"') quoted += '"';
  }
  quoted += '"';
  return quoted;
}

std::string Placeholder(std::vector<TDbBoundValue>& values, Variant value, bool as_blob) {
  values.push_back({std::move(value), as_blob});
  return "?" + IntToText(static_cast<int64_t>(values.size()));
}

// ---- packed rows
// A row is the concatenation of its columns, each a kind byte (TVarType)
// followed by its value: nothing for empty and Null, one byte for a Boolean,
// a zigzag varint for integers and currency units, eight bytes for floats and
// date-times, a varint length and the bytes for texts.

void PutVarint(std::string& out, uint64_t value) {
  while (value >= 0x80) {
    out += static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  out += static_cast<char>(value);
}

uint64_t GetVarint(const char*& p) {
  uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<uint8_t>(*p++);
    value |= static_cast<uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) return value;
  }
}

void PutInt(std::string& out, int64_t value) {
  PutVarint(out, (static_cast<uint64_t>(value) << 1) ^ static_cast<uint64_t>(value >> 63));
}

int64_t GetInt(const char*& p) {
  const uint64_t raw = GetVarint(p);
  return static_cast<int64_t>(raw >> 1) ^ -static_cast<int64_t>(raw & 1);
}

void PutDouble(std::string& out, double value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

double GetDouble(const char*& p) {
  double value;
  std::memcpy(&value, p, sizeof value);
  p += sizeof value;
  return value;
}

void PutText(std::string& out, std::string_view text) {
  out += static_cast<char>(TVarType::varString);
  PutVarint(out, text.size());
  out.append(text);
}

void PackValue(std::string& out, const Variant& value) {
  const TVarType kind = value.VarType();
  if (kind == TVarType::varString) return PutText(out, value.AsString());
  out += static_cast<char>(kind);
  switch (kind) {
    case TVarType::varBoolean: out += static_cast<char>(value.AsBoolean() ? 1 : 0); break;
    case TVarType::varInteger: PutInt(out, value.AsInteger()); break;
    case TVarType::varCurrency: PutInt(out, value.AsCurrencyUnits()); break;
    case TVarType::varFloat: PutDouble(out, value.AsFloat()); break;
    case TVarType::varDateTime: PutDouble(out, value.AsDateTime()); break;
    default: break;
  }
}

// The column of the statement's current row, packed as ReadVariant reads it.
void PackColumn(std::string& out, const sql::Statement& statement, int column) {
  switch (statement.ColumnType(column)) {
    case sql::ValueType::Integer:
      out += static_cast<char>(TVarType::varInteger);
      PutInt(out, statement.ColumnInt64(column));
      break;
    case sql::ValueType::Float:
      out += static_cast<char>(TVarType::varFloat);
      PutDouble(out, statement.ColumnDouble(column));
      break;
    case sql::ValueType::Text: PutText(out, statement.ColumnText(column)); break;
    case sql::ValueType::Blob: {
      const std::vector<uint8_t> bytes = statement.ColumnBlob(column);
      PutText(out, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      break;
    }
    case sql::ValueType::Null: out += static_cast<char>(TVarType::varNull); break;
  }
}

// Moves past one packed column.
void SkipValue(const char*& p) {
  switch (static_cast<TVarType>(*p++)) {
    case TVarType::varBoolean: ++p; break;
    case TVarType::varInteger:
    case TVarType::varCurrency: GetVarint(p); break;
    case TVarType::varFloat:
    case TVarType::varDateTime: p += sizeof(double); break;
    case TVarType::varString: {
      const uint64_t size = GetVarint(p);
      p += size;
      break;
    }
    default: break;
  }
}

Variant UnpackValue(const char* p) {
  switch (static_cast<TVarType>(*p++)) {
    case TVarType::varEmpty: return Variant();
    case TVarType::varNull: return Variant::Null();
    case TVarType::varBoolean: return Variant(*p != 0);
    case TVarType::varInteger: return Variant(GetInt(p));
    case TVarType::varCurrency: return Variant::FromCurrencyUnits(GetInt(p));
    case TVarType::varFloat: return Variant(GetDouble(p));
    case TVarType::varDateTime: return Variant::DateTime(GetDouble(p));
    case TVarType::varString: {
      const uint64_t size = GetVarint(p);
      return Variant(std::string_view(p, size));
    }
  }
  return Variant::Null();
}

std::string PackRow(const std::vector<Variant>& values) {
  std::string packed;
  for (const Variant& value : values) PackValue(packed, value);
  return packed;
}

std::vector<Variant> UnpackRow(const std::string& packed, size_t count) {
  std::vector<Variant> values;
  values.reserve(count);
  const char* p = packed.data();
  for (size_t i = 0; i < count; ++i) {
    values.push_back(UnpackValue(p));
    SkipValue(p);
  }
  return values;
}

TFieldType FieldTypeOfValue(const Variant& value) {
  switch (value.VarType()) {
    case TVarType::varInteger:
    case TVarType::varBoolean: return TFieldType::ftLargeint;
    case TVarType::varFloat: return TFieldType::ftFloat;
    default: return TFieldType::ftString;
  }
}

}  // namespace

// The prepared statements of the posts, by text, for one engine. A posting
// loop runs the same few statements for every row.
struct TDbQuery::TStatementCache {
  static constexpr size_t kCapacity = 8;

  sql::Database* engine = nullptr;
  std::vector<std::pair<std::string, sql::Statement>> entries;  // most recent last

  sql::Statement& Get(sql::Database& on, const std::string& text) {
    if (engine != &on) {
      entries.clear();
      engine = &on;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].first != text) continue;
      if (i + 1 != entries.size()) std::rotate(entries.begin() + static_cast<std::ptrdiff_t>(i),
                                               entries.begin() + static_cast<std::ptrdiff_t>(i) + 1, entries.end());
      return entries.back().second;
    }
    sql::Statement statement = on.Prepare(text);
    if (entries.size() == kCapacity) entries.erase(entries.begin());
    entries.emplace_back(text, std::move(statement));
    return entries.back().second;
  }

  void Clear() {
    entries.clear();
    engine = nullptr;
  }
};

TDbQuery::TDbQuery(TDbConnection& connection)
    : connection_(&connection), statements_(std::make_unique<TStatementCache>()) {
  connection.AddQuery(this);
  SetSpecificOption("FetchAll", "True");
}

TDbQuery::~TDbQuery() {
  try {
    Close();
  } catch (const std::exception& error) {
    // A row that could not be written when the query went away: the caller
    // dropped the query without posting or cancelling.
    DebugLogObject(error);
  }
  statements_->Clear();
  if (connection_ != nullptr) connection_->RemoveQuery(this);
}

void TDbQuery::Detach() {
  statements_->Clear();
  connection_ = nullptr;
}

void TDbQuery::RunStatement(const std::string& text, const std::vector<TDbBoundValue>& values) {
  sql::Database& engine = RequireConnection().Engine();
  EngineCall([&] {
    sql::Statement& statement = statements_->Get(engine, text);
    statement.Reset();
    statement.ClearBindings();
    for (size_t i = 0; i < values.size(); ++i)
      BindVariant(statement, static_cast<int>(i) + 1, values[i].value, values[i].as_blob);
    statement.Run();
    statement.Reset();
  });
}

void TDbQuery::SetSQL(std::string sql) {
  Close();
  sql_ = std::move(sql);
}

void TDbQuery::SetSpecificOption(const std::string& name, const std::string& value) {
  for (auto& option : options_) {
    if (SameText(option.first, name)) {
      option.second = value;
      return;
    }
  }
  options_.emplace_back(name, value);
}

std::string TDbQuery::SpecificOption(const std::string& name) const {
  for (const auto& option : options_)
    if (SameText(option.first, name)) return option.second;
  return std::string();
}

TDbConnection& TDbQuery::RequireConnection() const {
  if (connection_ == nullptr)
    throw EDatabaseError(0, "The query's connection no longer exists");
  return *connection_;
}

void TDbQuery::RequireActive() const {
  if (!Active()) throw EDatabaseError(0, "Cannot perform this operation on a closed dataset");
}

// ---------------------------------------------------------------- open and close

void TDbQuery::FetchRows() {
  sql::Database& engine = RequireConnection().Engine();
  std::vector<TDbFieldDef> defs;
  std::vector<std::string> tables, columns;
  std::vector<TPackedRow> rows;
  EngineCall([&] {
    sql::Statement statement = engine.Prepare(sql_);
    BindParams(statement, params_);
    const int count = statement.ColumnCount();
    for (int i = 0; i < count; ++i) {
      TDbFieldDef def;
      def.name = statement.ColumnName(i);
      def.data_type = FieldTypeOfDeclaredType(statement.ColumnDeclaredType(i), &def.size);
      defs.push_back(std::move(def));
      tables.push_back(statement.ColumnTableName(i));
      columns.push_back(statement.ColumnOriginName(i));
    }
    std::string packed;
    while (statement.Step()) {
      packed.clear();
      for (int i = 0; i < count; ++i) PackColumn(packed, statement, i);
      rows.emplace_back(packed);
    }
  });
  // Columns computed by expressions take the type of their first value.
  std::vector<Variant> first;
  if (!rows.empty()) first = UnpackRow(rows[0], defs.size());
  for (size_t i = 0; i < defs.size(); ++i) {
    if (defs[i].data_type != TFieldType::ftUnknown) continue;
    defs[i].data_type = rows.empty() ? TFieldType::ftString : FieldTypeOfValue(first[i]);
  }
  // Field objects live until the query closes: a re-read with the same
  // columns keeps them.
  bool same_fields = defs.size() == fields_.size();
  for (size_t i = 0; i < defs.size() && same_fields; ++i) {
    const TDbFieldDef& held = fields_[i]->Def();
    same_fields = held.name == defs[i].name && held.data_type == defs[i].data_type && held.size == defs[i].size;
  }
  if (!same_fields) {
    fields_.clear();
    for (size_t i = 0; i < defs.size(); ++i)
      fields_.push_back(std::make_unique<TDbField>(*this, static_cast<int>(i), defs[i]));
  }
  rows_ = std::move(rows);
  unread_rows_.clear();
  RowsChanged();
  unpacked_.assign(defs.size(), Variant());
  unpacked_stamp_.assign(defs.size(), 0);
  column_offsets_.assign(defs.size(), 0);
  target_resolved_ = false;
  reread_text_.clear();
  insert_texts_.clear();
  target_table_.clear();
  target_columns_.clear();
  key_fields_.clear();
  // Where rows would be written: the one table every column comes from.
  if (!tables.empty()) {
    bool one_table = true;
    for (size_t i = 0; i < tables.size(); ++i)
      if (tables[i].empty() || columns[i].empty() || !SameText(tables[i], tables[0])) one_table = false;
    if (one_table) {
      target_table_ = tables[0];
      target_columns_ = columns;
    }
  }
}

void TDbQuery::Open() {
  if (Active()) return;
  FetchRows();
  state_ = TDataSetState::dsBrowse;
  modified_.assign(fields_.size(), false);
  current_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
}

void TDbQuery::Close() {
  if (!Active()) return;
  if (BeforeClose) BeforeClose(*this);
  try {
    CheckBrowseMode();
  } catch (...) {
    statements_->Clear();
    throw;
  }
  statements_->Clear();
  fields_.clear();
  rows_.clear();
  unread_rows_.clear();
  RowsChanged();
  unpacked_.clear();
  unpacked_stamp_.clear();
  column_offsets_.clear();
  buffer_.clear();
  modified_.clear();
  state_ = TDataSetState::dsInactive;
  current_ = -1;
  bof_ = eof_ = true;
  target_resolved_ = false;
  reread_text_.clear();
  insert_texts_.clear();
  target_table_.clear();
  target_columns_.clear();
  key_fields_.clear();
  if (AfterClose) AfterClose(*this);
}

void TDbQuery::ExecSQL() {
  Close();
  sql::Database& engine = RequireConnection().Engine();
  EngineCall([&] {
    sql::Statement statement = engine.Prepare(sql_);
    BindParams(statement, params_);
    statement.Run();
  });
}

void TDbQuery::Refresh() {
  if (!Active()) return;
  CheckBrowseMode();
  const int previous = current_;
  FetchRows();
  modified_.assign(fields_.size(), false);
  if (rows_.empty()) {
    current_ = -1;
    bof_ = eof_ = true;
  } else {
    current_ = previous < 0 ? 0 : std::min(previous, static_cast<int>(rows_.size()) - 1);
    bof_ = current_ == 0;
    eof_ = false;
  }
}

// ---------------------------------------------------------------- cursor

void TDbQuery::First() {
  RequireActive();
  CheckBrowseMode();
  current_ = rows_.empty() ? -1 : 0;
  bof_ = true;
  eof_ = rows_.empty();
}

void TDbQuery::Next() {
  RequireActive();
  CheckBrowseMode();
  if (current_ + 1 < static_cast<int>(rows_.size())) {
    ++current_;
    eof_ = false;
  } else {
    eof_ = true;
  }
  bof_ = false;
}

void TDbQuery::Prior() {
  RequireActive();
  CheckBrowseMode();
  if (current_ > 0) {
    --current_;
    bof_ = false;
  } else {
    bof_ = true;
  }
  eof_ = rows_.empty();
}

void TDbQuery::Last() {
  RequireActive();
  CheckBrowseMode();
  current_ = static_cast<int>(rows_.size()) - 1;
  eof_ = true;
  bof_ = rows_.empty();
}

int TDbQuery::RecordCount() const { return Active() ? static_cast<int>(rows_.size()) : 0; }

int TDbQuery::RecNo() const {
  if (!Active() || state_ == TDataSetState::dsInsert || current_ < 0) return 0;
  return current_ + 1;
}

bool TDbQuery::Locate(const std::string& key_fields, const std::vector<Variant>& values) {
  RequireActive();
  CheckBrowseMode();
  std::vector<TDbField*> keys;
  size_t start = 0;
  while (start <= key_fields.size()) {
    size_t end = key_fields.find(';', start);
    if (end == std::string::npos) end = key_fields.size();
    keys.push_back(&FieldByName(TrimWhite(key_fields.substr(start, end - start))));
    start = end + 1;
  }
  if (keys.size() != values.size())
    throw EDatabaseError(0, "Locate needs one value for each of the fields " + key_fields);

  const int before = current_;
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
    current_ = row;
    bool match = true;
    for (size_t k = 0; k < keys.size() && match; ++k) match = keys[k]->Matches(values[k]);
    if (match) {
      bof_ = false;
      eof_ = false;
      return true;
    }
  }
  current_ = before;
  return false;
}

// ---------------------------------------------------------------- fields

TDbField& TDbQuery::Fields(int index) {
  if (index < 0 || index >= FieldCount())
    throw EDatabaseError(0, "Field index out of range: " + IntToText(index));
  return *fields_[static_cast<size_t>(index)];
}

TDbField* TDbQuery::FindField(std::string_view name) {
  for (const auto& field : fields_)
    if (SameText(field->FieldName(), name)) return field.get();
  return nullptr;
}

TDbField& TDbQuery::FieldByName(std::string_view name) {
  TDbField* field = FindField(name);
  if (field == nullptr) throw EDatabaseError(0, "Field '" + std::string(name) + "' not found");
  return *field;
}

std::vector<TDbFieldDef> TDbQuery::FieldDefs() const {
  std::vector<TDbFieldDef> defs;
  for (const auto& field : fields_) defs.push_back(field->Def());
  return defs;
}

const Variant& TDbQuery::CurrentValue(int index) const {
  static const Variant kNull = Variant::Null();
  const auto column = static_cast<size_t>(index);
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return buffer_[column];
  if (current_ < 0 || current_ >= static_cast<int>(rows_.size())) return kNull;
  ReadBackRow(current_);
  const TPackedRow& row = rows_[static_cast<size_t>(current_)];
  if (unpacked_row_ != current_ || unpacked_version_ != rows_version_) {
    // Another row: find where its columns start, unpack none yet.
    unpacked_row_ = current_;
    unpacked_version_ = rows_version_;
    ++unpack_stamp_;
    const char* p = row.data();
    for (size_t i = 0; i < column_offsets_.size(); ++i) {
      column_offsets_[i] = static_cast<uint32_t>(p - row.data());
      SkipValue(p);
    }
  }
  if (unpacked_stamp_[column] != unpack_stamp_) {
    unpacked_[column] = UnpackValue(row.data() + column_offsets_[column]);
    unpacked_stamp_[column] = unpack_stamp_;
  }
  return unpacked_[column];
}

TDbQuery::TRow TDbQuery::CurrentRow() const {
  ReadBackRow(current_);
  return UnpackRow(rows_[static_cast<size_t>(current_)], fields_.size());
}

void TDbQuery::ReadBackRow(int index) const {
  if (unread_rows_.empty() || index > unread_rows_.back().first) return;
  const auto unread = std::lower_bound(unread_rows_.begin(), unread_rows_.end(), std::make_pair(index, INT64_MIN));
  if (unread == unread_rows_.end() || unread->first != index) return;
  const int64_t row_id = unread->second;
  unread_rows_.erase(unread);
  if (connection_ == nullptr) return;  // the row stays as it was written
  sql::Database& engine = connection_->Engine();
  if (reread_text_.empty()) {
    std::string columns;
    for (const std::string& column : target_columns_) {
      if (!columns.empty()) columns += ",";
      columns += QuoteName(column);
    }
    reread_text_ = "SELECT " + columns + " FROM " + QuoteName(target_table_) + " WHERE _rowid_ = ?1";
  }
  try {
    EngineCall([&] {
      sql::Statement& reread = statements_->Get(engine, reread_text_);
      reread.Reset();
      reread.BindInt64(1, row_id);
      if (reread.Step()) {
        std::string packed;
        for (size_t i = 0; i < fields_.size(); ++i) PackColumn(packed, reread, static_cast<int>(i));
        rows_[static_cast<size_t>(index)] = std::move(packed);
        unpacked_row_ = -1;
      }
      reread.Reset();
    });
  } catch (const EDatabaseError&) {
    // A table without row ids: the row stays as it was written.
  }
}

void TDbQuery::ReadBackAllRows() const {
  while (!unread_rows_.empty()) ReadBackRow(unread_rows_.back().first);
}

namespace {

// Whether a value set into an edited row is the one the row holds: the same
// value, or the same number or text in the kind the column gave it back
// (a flag read as 0/1, a number set as text, a date-time read as its text).
bool SameStoredValue(const Variant& stored, const Variant& value) {
  if (stored == value) return true;
  auto number = [](const Variant& v, double& out) {
    switch (v.VarType()) {
      case TVarType::varBoolean:
        out = v.AsBoolean() ? 1.0 : 0.0;
        return true;
      case TVarType::varInteger:
        out = static_cast<double>(v.AsInteger());
        return true;
      case TVarType::varFloat:
        out = v.AsFloat();
        return true;
      default:
        return false;
    }
  };
  double a = 0.0;
  double b = 0.0;
  if (stored.VarType() != TVarType::varInteger || value.VarType() != TVarType::varInteger)
    if (number(stored, a) && number(value, b)) return a == b;
  const bool stored_text = stored.VarType() == TVarType::varString;
  if (stored_text == (value.VarType() == TVarType::varString)) return false;
  const Variant& text = stored_text ? stored : value;
  const Variant& other = stored_text ? value : stored;
  if (other.VarType() == TVarType::varInteger) return text.AsString() == std::to_string(other.AsInteger());
  if (other.VarType() == TVarType::varDateTime) return text.AsString() == DateTimeToStorageText(other.AsDateTime());
  return false;
}

}  // namespace

void TDbQuery::SetCurrentValue(int index, Variant value) {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert)
    throw EDatabaseError(0, "Dataset not in edit or insert mode");
  const size_t i = static_cast<size_t>(index);
  // An edited row whose column gets the value it holds keeps the column out
  // of the update: a rewrite that changes nothing issues no statement.
  if (state_ == TDataSetState::dsEdit && !modified_[i] && SameStoredValue(buffer_[i], value)) return;
  buffer_[i] = std::move(value);
  modified_[i] = true;
}

// ---------------------------------------------------------------- editing

void TDbQuery::CheckBrowseMode() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  bool changed = false;
  for (bool modified : modified_) changed = changed || modified;
  if (changed) {
    Post();
  } else {
    Cancel();
  }
}

void TDbQuery::Append() {
  RequireActive();
  CheckBrowseMode();
  buffer_.assign(fields_.size(), Variant::Null());
  modified_.assign(fields_.size(), false);
  state_ = TDataSetState::dsInsert;
  eof_ = true;
  bof_ = false;
}

void TDbQuery::Edit() {
  RequireActive();
  if (state_ == TDataSetState::dsEdit || state_ == TDataSetState::dsInsert) return;
  if (current_ < 0) {
    Append();
    return;
  }
  buffer_ = CurrentRow();
  modified_.assign(fields_.size(), false);
  state_ = TDataSetState::dsEdit;
}

void TDbQuery::Post() {
  if (state_ == TDataSetState::dsInsert) {
    PostInsert();
  } else if (state_ == TDataSetState::dsEdit) {
    PostUpdate();
  } else {
    return;
  }
  state_ = TDataSetState::dsBrowse;
  modified_.assign(fields_.size(), false);
  buffer_.clear();
  if (AfterPost) AfterPost(*this);
}

void TDbQuery::Cancel() {
  if (state_ != TDataSetState::dsEdit && state_ != TDataSetState::dsInsert) return;
  const bool was_insert = state_ == TDataSetState::dsInsert;
  state_ = TDataSetState::dsBrowse;
  buffer_.clear();
  modified_.assign(fields_.size(), false);
  if (was_insert) eof_ = rows_.empty();
  if (AfterCancel) AfterCancel(*this);
}

void TDbQuery::ResolveUpdateTarget() {
  if (target_table_.empty())
    throw EDatabaseError(0, "The rows of this query cannot be written: its columns do not all come from one table");
  if (target_resolved_) return;
  std::vector<sql::ColumnInfo> columns =
      EngineCall([&] { return RequireConnection().Engine().TableColumns(target_table_); });
  std::vector<std::pair<int, std::string>> key_columns;
  for (const sql::ColumnInfo& column : columns)
    if (column.primary_key_index > 0) key_columns.emplace_back(column.primary_key_index, column.name);
  std::sort(key_columns.begin(), key_columns.end());
  key_fields_.clear();
  for (const auto& key : key_columns) {
    int found = -1;
    for (size_t i = 0; i < target_columns_.size() && found < 0; ++i)
      if (SameText(target_columns_[i], key.second)) found = static_cast<int>(i);
    if (found < 0) {
      // The key is not fully in the result: find rows by all their values.
      key_fields_.clear();
      break;
    }
    key_fields_.push_back(found);
  }
  target_resolved_ = true;
}

std::string TDbQuery::KeyCondition(const TRow& row, std::vector<TDbBoundValue>& values) const {
  std::vector<int> fields = key_fields_;
  if (fields.empty()) {
    // Without a usable key every column but the blobs identifies the row.
    for (size_t i = 0; i < fields_.size(); ++i)
      if (fields_[i]->DataType() != TFieldType::ftBlob) fields.push_back(static_cast<int>(i));
  }
  std::string condition;
  for (int index : fields) {
    if (!condition.empty()) condition += " AND ";
    const Variant& value = row[static_cast<size_t>(index)];
    condition += QuoteName(target_columns_[static_cast<size_t>(index)]);
    if (value.IsEmptyOrNull()) {
      condition += " IS NULL";
    } else {
      condition += " = " + Placeholder(values, value, false);
    }
  }
  return condition.empty() ? "1=0" : condition;
}

void TDbQuery::CheckOneRow(int changed, const char* action) const {
  if (strict_update_ && changed != 1)
    throw EDatabaseError(0, std::string(action) + " failed: " + IntToText(changed) +
                                " rows were affected instead of one");
}

// Runs `write` so that a failure (a strict-update check among them) leaves
// the database as it was before. A statement addressed by the full primary
// key changes at most one row and SQLite undoes a failing statement on its
// own, so only writes found by all their values (which may hit several
// equal rows) need a savepoint; one per row made every save encrypt each
// page a second time for the savepoint's journal.
template <class F>
void TDbQuery::InSavepoint(F&& write) {
  if (!key_fields_.empty() || !strict_update_) {
    write();
    return;
  }
  RunStatement("SAVEPOINT kuvo_post", {});
  try {
    write();
  } catch (...) {
    try {
      RequireConnection().Engine().Execute("ROLLBACK TO kuvo_post; RELEASE kuvo_post");
    } catch (const std::exception& error) {
      DebugLog(error.what(), false);
    }
    throw;
  }
  RunStatement("RELEASE kuvo_post", {});
}

void TDbQuery::PostInsert() {
  ResolveUpdateTarget();
  sql::Database& engine = RequireConnection().Engine();
  std::string& text = insert_texts_[modified_];
  if (text.empty()) {
    std::string names, placeholders;
    int64_t number = 0;
    for (size_t i = 0; i < fields_.size(); ++i) {
      if (!modified_[i]) continue;
      if (!names.empty()) {
        names += ",";
        placeholders += ",";
      }
      names += QuoteName(target_columns_[i]);
      placeholders += "?" + IntToText(++number);
    }
    text = "INSERT INTO " + QuoteName(target_table_);
    text += names.empty() ? " DEFAULT VALUES" : " (" + names + ") VALUES (" + placeholders + ")";
  }

  // One INSERT statement is atomic. The row is read back as stored when it
  // is first looked at (ReadBackRow).
  EngineCall([&] {
    // Bound straight from the row being inserted.
    sql::Statement& statement = statements_->Get(engine, text);
    statement.Reset();
    statement.ClearBindings();
    int number = 0;
    for (size_t i = 0; i < fields_.size(); ++i)
      if (modified_[i]) BindVariant(statement, ++number, buffer_[i], fields_[i]->DataType() == TFieldType::ftBlob);
    statement.Run();
    statement.Reset();
  });
  rows_.push_back(PackRow(buffer_));
  unread_rows_.emplace_back(static_cast<int>(rows_.size()) - 1, engine.LastInsertRowId());
  RowsChanged();
  current_ = static_cast<int>(rows_.size()) - 1;
  bof_ = false;
  eof_ = false;
}

void TDbQuery::PostUpdate() {
  ResolveUpdateTarget();
  sql::Database& engine = RequireConnection().Engine();
  std::vector<TDbBoundValue> values;
  std::string assignments;
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (!modified_[i]) continue;
    if (!assignments.empty()) assignments += ", ";
    assignments += QuoteName(target_columns_[i]) + " = " +
                   Placeholder(values, buffer_[i], fields_[i]->DataType() == TFieldType::ftBlob);
  }
  if (!assignments.empty()) {
    std::string text = "UPDATE " + QuoteName(target_table_) + " SET " + assignments + " WHERE " +
                       KeyCondition(CurrentRow(), values);
    InSavepoint([&] {
      RunStatement(text, values);
      CheckOneRow(engine.Changes(), "Update");
    });
  }
  rows_[static_cast<size_t>(current_)] = PackRow(buffer_);
  RowsChanged();
}

void TDbQuery::Delete() {
  RequireActive();
  if (state_ == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (state_ == TDataSetState::dsEdit) Cancel();
  if (current_ < 0) throw EDatabaseError(0, "Cannot perform this operation on an empty dataset");
  // The rows behind move up: none may wait for its read-back by index.
  ReadBackAllRows();
  ResolveUpdateTarget();
  sql::Database& engine = RequireConnection().Engine();
  std::vector<TDbBoundValue> values;
  std::string text = "DELETE FROM " + QuoteName(target_table_) + " WHERE " + KeyCondition(CurrentRow(), values);
  InSavepoint([&] {
    RunStatement(text, values);
    CheckOneRow(engine.Changes(), "Delete");
  });
  rows_.erase(rows_.begin() + current_);
  RowsChanged();
  if (rows_.empty()) {
    current_ = -1;
    bof_ = eof_ = true;
  } else if (current_ >= static_cast<int>(rows_.size())) {
    current_ = static_cast<int>(rows_.size()) - 1;
    eof_ = true;
  } else {
    eof_ = false;
  }
}

// ---------------------------------------------------------------- factory

std::unique_ptr<TDbQuery> CreateQuery(TDbConnection& connection) {
  auto query = std::make_unique<TDbQuery>(connection);
  query->SetSpecificOption("FetchAll", "True");
  return query;
}

}  // namespace kuvo
