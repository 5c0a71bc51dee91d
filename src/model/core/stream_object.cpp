#include "model/core/stream_object.h"

#include <algorithm>
#include <cassert>
#include <limits>
#include <optional>

#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/model_factory.h"
#include "model/core/object_cache_interface.h"
#include "model/core/remembered_cast.h"

namespace kuvo {

namespace {

// Stream versions of the documentation-link lines.
constexpr int32_t kLinkLinesFrom = 4112;     // above: link lines
constexpr int32_t kOldLinkLinesFrom = 4002;  // above, and below 4100: link lines
constexpr int32_t kOldLinkLinesTo = 4100;

// The key of references whose stored key belongs to a removed property.
constexpr int32_t kRemovedPropertyKey = 999;

bool HasDocumentationLinkLines(int32_t version) {
  return version > kLinkLinesFrom || (version > kOldLinkLinesFrom && version < kOldLinkLinesTo);
}

bool IsIntegerRow(TKuvoPropertyType kind) {
  return kind == TKuvoPropertyType::zptInteger || kind == TKuvoPropertyType::zptEnum;
}

bool IsStringRow(TKuvoPropertyType kind) { return kind == TKuvoPropertyType::zptString; }

// Whether the row takes part in the property lines of a stream of `version`.
bool IsStreamedRow(const TPropertyDescriptor& row, int32_t min_version) {
  return row.PropertyId >= 0 && row.SinceVersion >= min_version;
}

// The multi-line text whose line count is the field at `pos` of `line`; the
// lines that follow in the stream are joined with CR LF.
std::string ReadMultiLineValue(TKuvoFileStream& stream, std::string_view line, size_t pos) {
  const int32_t count = stream.ReadCountField(line, pos, "text line");
  std::string text;
  std::string text_line;
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(text_line);
    size_t field_pos = 0;
    if (i > 0) text += "\r\n";
    text += GetNextField(text_line, field_pos);
  }
  return text;
}

int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

const TFieldInfo& CommonField(std::string_view name) {
  const auto* field = TKuvoObject::CommonFields().Find(name);
  assert(field != nullptr && "a common field the stream reads is missing from the table");
  return *field;
}

// The header fields read by the rules of their description (range, default).
const TFieldInfo& ObjectClassField() {
  static const TFieldInfo& field = CommonField("Object class");
  return field;
}
const TFieldInfo& QAStatusField() {
  static const TFieldInfo& field = CommonField("QA status");
  return field;
}
const TFieldInfo& GroupField() {
  static const TFieldInfo& field = CommonField("Group");
  return field;
}

// An integer header field by the rules of its description, without the
// general field value: the default when it lies outside the range.
int64_t ReadIntegerField(std::string_view line, size_t& pos, const TFieldInfo& field) {
  assert(field.Kind == TFieldKind::fkInteger && "an integer field of the header");
  const int64_t value = GetNextIntField(line, pos);
  if (field.HasRange && (value < field.RangeMin || value > field.RangeMax)) return field.GetDefault().Int;
  return value;
}

}  // namespace

// ---- Writing ----

namespace {

// The lines of a text in multi-line form (see WriteMultiLineText).
void WriteTextLines(std::string_view text, TKuvoFileStream& stream) {
  stream.AppendInt(static_cast<int64_t>(TextLineCount(text)));
  stream.EndLine();
  ForEachTextLine(text, [&stream](std::string_view line) {
    stream.AppendQuoted(line);
    stream.EndLine();
  });
}

// The same through a cursor; an empty text (most texts of most objects) is
// its count alone.
[[gnu::always_inline]] inline void PutMultiLineText(std::string_view text, TKuvoFileStream::TWriteCursor& out) {
  if (text.empty()) {
    out.Char('0');
    out.EndLine();
    return;
  }
  out.WithStream([text](TKuvoFileStream& stream) { WriteTextLines(text, stream); });
}

}  // namespace

// Every object of a model file writes these lines, so they are formatted
// straight into the stream's buffer (a GUID text never needs quotes); the
// values are asked for before the pieces that follow them are put, so that
// the cursor's position stays in a register.
void TStreamKuvoObject::WriteToStream(TKuvoFileStream& stream) {
  const int32_t version = stream.Version();
  TKuvoFileStream::TWriteCursor out(stream);
  out.Int(GetTypeId());
  out.Char(',');
  out.Int(FId);
  out.Char(',');
  out.Quoted(GetName());
  if (version >= kHeaderFieldsVersion) {
    const int64_t flags = GetFlags();
    const bool parametrized = IsParametrized();
    const int64_t object_class = Ord(GetObjectClass());
    out.Char(',');
    out.Guid(FGuid);
    out.Char(',');
    out.Int(flags);
    if (parametrized) {
      out.Char(',');
      out.Int(FVersion);
    }
    out.Char(',');
    out.Int(object_class);
    if (version >= kQAStatusFieldVersion) {
      out.Char(',');
      out.Int(Ord(FQAStatus));
    }
    out.Char(',');
    out.Guid(FGroupGuid);
  }
  out.EndLine();

  // Links never loaded would be lost: a model file is written from the cache.
  if (!FStub) LoadDocumentationLinks();
  out.Text(DateTimeFieldView(FLastChange));  // digits, '.', ':' and a blank
  out.Char(',');
  out.Int(FOwnerId);
  out.Char(',');
  if (FDocumentationLinks.IsEmpty() || !HasDocumentationLinkLines(version)) {
    out.Char('0');
    out.EndLine();
  } else {
    out.Int(FDocumentationLinks.GetCount());
    out.EndLine();
    for (const std::string& link : FDocumentationLinks.Links()) {
      out.Quoted(link);
      out.EndLine();
    }
  }
  out.Close();

  WritePropertiesToStream(stream, kPropertyLinesVersion);
}

void TStreamKuvoObject::WritePropertiesToStream(TKuvoFileStream& stream, int32_t min_version) {
  const int32_t version = stream.Version();
  if (FStub || version < kPropertyLinesVersion) return;
  const TPropertyTable rows = GetPropertyTable(ObjectListTypeId(GetStorageRank()));
  TKuvoFileStream::TWriteCursor out(stream);
  bool line_open = false;  // integers written on the current line
  bool wrote_text = false;
  for (const TPropertyDescriptor& row : rows) {
    if (!IsStreamedRow(row, min_version) || row.SinceVersion > version) continue;
    if (IsIntegerRow(row.PropertyType)) {
      const int64_t value = GetIntProperty(row.PropertyId);
      if (line_open) out.Char(',');
      out.Int(value);
      line_open = true;
    } else if (IsStringRow(row.PropertyType)) {
      // The text's line count ends the current line.
      const std::string text = GetStringProperty(row.PropertyId);
      if (line_open) out.Char(',');
      line_open = false;
      PutMultiLineText(text, out);
      wrote_text = true;
    }
  }
  if (line_open || !wrote_text) out.EndLine();
  if (FPropertyReferences.empty()) {  // most objects: an empty reference line
    out.EndLine();
    return;
  }
  out.Close();
  WriteReferenceLine(stream);
}

void TStreamKuvoObject::WriteMultiLineText(int32_t index, TKuvoFileStream& stream) {
  const std::string text = GetStringProperty(index);
  TKuvoFileStream::TWriteCursor out(stream);
  PutMultiLineText(text, out);
}

void TStreamKuvoObject::WriteReferenceLine(TKuvoFileStream& stream) const {
  TKuvoFileStream::TWriteCursor out(stream);
  bool first = true;
  auto add_triple = [&out, &first](int32_t key, const TKuvoObject& object, bool gap) {
    const int64_t kind = object.GetSTypeId();
    const int64_t id = object.GetId();
    if (!first) out.Char(',');
    first = false;
    out.Int(key);
    out.Char(',');
    out.Int(kind);
    out.Char(',');
    if (gap) out.Char('0');
    out.Int(id);
  };
  // The lists of the keys 0 .. count - 1 in key order, as the map holds them.
  const int32_t key_count = GetObjectPropertyCount();
  for (auto it = FPropertyReferences.lower_bound(0); it != FPropertyReferences.end() && it->first < key_count; ++it) {
    const int32_t key = it->first;
    const TPropertyObjectList& list = it->second;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] != nullptr) {
        add_triple(key, *list[i], false);
        continue;
      }
      // A gap names the next object of the list; gaps at the end are dropped.
      auto next = std::find_if(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end(),
                               [](const TKuvoObject* object) { return object != nullptr; });
      if (next == list.end()) break;
      add_triple(key, **next, true);
    }
  }
  out.EndLine();
}

// ---- Reading ----

void TStreamKuvoObject::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  Clear();
  ReadHeaderLine(first_line, stream);
  ReadChangeLine(stream);
  ReadPropertiesFromStream(stream, kPropertyLinesVersion);
}

void TStreamKuvoObject::ReadHeaderLine(const std::string& line, const TKuvoFileStream& stream) {
  const int32_t version = stream.Version();
  size_t pos = 0;
  const int32_t type_id = EnsureExtendedRange(GetNextIntField(line, pos));
  SetTypeId(type_id);
  if (type_id > 0)
    if (IObjectCache* cache = GetObjectCache())
      if (cache->GetTypeById(type_id) == nullptr) SetTypeId(GetLongTypeID(type_id));
  FId = GetNextIntField(line, pos);
  SetName(GetNextField(line, pos));

  if (version < kHeaderFieldsVersion) {
    AssignGuid(TGUID{});
    SetFlags(0);
    FVersion = 0;
    return;
  }
  AssignGuid(TryGetNextGuidField(line, pos).value_or(TGUID{}));
  uint16_t flags = 0;
  if (pos < line.size()) {
    const int32_t value = GetNextIntField(line, pos);
    if (value >= 0 && value <= 0xFFFF) flags = static_cast<uint16_t>(value);
  }
  SetFlags(flags);
  if (IsParametrized())
    FVersion = GetNextIntField(line, pos);
  else if (FDataProvider != 0)
    FVersion = ClampToInt32(static_cast<int64_t>(stream.SpVersion()) * 1000000);
  SetObjectClass(static_cast<TObjectType>(ReadIntegerField(line, pos, ObjectClassField())));
  if (version >= kQAStatusFieldVersion)
    FQAStatus = static_cast<TQAStatus>(ReadIntegerField(line, pos, QAStatusField()));
  else
    FQAStatus = FDataProvider != 0 ? TQAStatus::QualityAssured : TQAStatus::Draft;
  // The GUID field as field_io::ReadStream reads it, without the general
  // field value: the field's default when it holds no GUID.
  const std::optional<TGUID> group = TryGetNextGuidField(line, pos);
  SetGroupGuid(group ? *group : GroupField().GetDefault().Guid);
}

void TStreamKuvoObject::ReadChangeLine(TKuvoFileStream& stream) {
  // Read for every object of a load and parsed at once, before anything
  // below could read another change line: one buffer per thread.
  thread_local std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  FLastChange = GetNextDateTimeField(line, pos);
  const int32_t owner_id = GetNextIntField(line, pos);
  const int32_t link_count = stream.ReadCountField(line, pos, "documentation link");

  IObjectCache* cache = GetObjectCache();
  if (GetSTypeId() == Ord(TObjectType::User) || cache == nullptr) {
    FOwnerId = owner_id;
  } else {
    TKuvoObject* user = cache->GetObjectById(owner_id, kUserTypeCode);
    if (user == nullptr) user = cache->FindObjectByName("", kUserTypeCode);
    SetStreamOwner(user);
  }

  if (!HasDocumentationLinkLines(stream.Version())) return;
  FDocumentationLinks.Clear();
  std::string link_line;
  for (int32_t i = 0; i < link_count && !stream.Eof(); ++i) {
    stream.ReadLn(link_line);
    size_t link_pos = 0;
    FDocumentationLinks.Add(NormalizeDocuPathMacro(GetNextField(link_line, link_pos)));
  }
}

void TStreamKuvoObject::ReadPropertiesFromStream(TKuvoFileStream& stream, int32_t min_version) {
  const int32_t version = stream.Version();
  if (FStub || version < kPropertyLinesVersion) return;
  const int32_t kind_type = ObjectListTypeId(GetStorageRank());
  const TPropertyTable rows = GetPropertyTable(kind_type);
  std::vector<TRemovedProperty> removed;
  if (version < kCurrentPropertyVersion) removed = GetRemovedProperties(kind_type, version, kCurrentPropertyVersion);

  // The line being read and the position in it; after a text the line is
  // used up and the next field starts on a fresh line.
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  bool have_line = true;
  auto field_left = [&]() {
    if (!have_line) {
      stream.ReadLn(line);
      pos = 0;
      have_line = true;
    }
    return pos < line.size();
  };
  auto read_text = [&]() {
    std::string text = ReadMultiLineValue(stream, line, pos);
    have_line = false;
    return text;
  };

  int32_t skipped = 0;
  for (size_t k = 0; k < rows.size(); ++k) {
    const TPropertyDescriptor& row = rows[k];
    const bool handled = IsStreamedRow(row, min_version);
    const bool reads_integer = handled && IsIntegerRow(row.PropertyType) && row.SinceVersion <= version;

    // Fields of properties the tables no longer have, matched by their
    // property id against the table position plus the fields skipped so far.
    for (;;) {
      const int32_t stored_index = static_cast<int32_t>(k) + skipped;
      auto old = std::find_if(removed.begin(), removed.end(),
                              [stored_index](const TRemovedProperty& r) { return r.PropertyId == stored_index; });
      if (old == removed.end()) break;
      if (IsStringRow(old->Kind)) {
        if (field_left()) {
          std::string text = read_text();
          if (handled && IsStringRow(row.PropertyType)) SetStringProperty(row.PropertyId, text);
        }
      } else if (IsIntegerRow(row.PropertyType)) {
        const bool left = reads_integer ? field_left() : (have_line && pos < line.size());
        if (left) GetNextIntField(line, pos);
      }
      ++skipped;
    }

    if (!handled) continue;
    if (IsStringRow(row.PropertyType)) {
      if (row.SinceVersion > version || !field_left())
        SetStringProperty(row.PropertyId, std::string());
      else
        SetStringProperty(row.PropertyId, read_text());
    } else if (IsIntegerRow(row.PropertyType)) {
      if (row.SinceVersion > version || !field_left())
        SetIntProperty(row.PropertyId, 0);
      else
        SetIntProperty(row.PropertyId, GetNextIntField(line, pos));
    }
  }

  std::erase_if(removed, [](const TRemovedProperty& r) { return r.Kind != TKuvoPropertyType::zptObject; });
  std::string reference_line;
  stream.ReadLn(reference_line);
  ReadReferenceLine(reference_line, version, !removed.empty(), removed);
}

void TStreamKuvoObject::ReadMultiLineText(int32_t index, TKuvoFileStream& stream, std::string_view line, size_t pos) {
  std::string next_line;
  if (line.empty()) {
    stream.ReadLn(next_line);
    line = next_line;
    pos = 0;
  }
  SetStringProperty(index, ReadMultiLineValue(stream, line, pos));
}

void TStreamKuvoObject::ReadReferenceLine(const std::string& line, int32_t version, bool convert,
                                          std::span<const TRemovedProperty> removed) {
  const TPropertyTable rows = GetPropertyTable(ObjectListTypeId(GetStorageRank()));
  size_t pos = 0;
  while (pos < line.size()) {
    int32_t key = GetNextIntField(line, pos);
    const int32_t kind = ReadSTypeIdField(line, pos);
    const std::string id_text = TrimWhite(GetNextField(line, pos));
    const std::optional<int32_t> parsed = TryTextToInt(id_text);
    const int32_t id = id_text.empty() ? 0 : parsed.value_or(-1);
    if (convert) {
      key = MapStoredObjectIndex(key, version, rows, removed);
      if (key < 0) key = kRemovedPropertyKey;
    }
    const int32_t positional_key = key + kPositionalPropertyKey;
    // A gap: the triple names the object that follows it, with "0" in front
    // of its id; the position stays empty.
    const bool gap = id_text.size() > 1 && id_text.front() == '0';
    TKuvoObject* object = gap ? nullptr : ReferencedObject(id, kind);
    SetPropertyObject(GetPropertyObjectCount(key), positional_key, object);
  }
}

TKuvoObject* TStreamKuvoObject::ReferencedObject(int32_t id, int32_t kind) {
  if (IObjectCache* cache = GetObjectCache())
    if (TKuvoObject* object = cache->GetObjectById(id, kind)) return object;
  std::unique_ptr<TKuvoObject> stub = TModelFactory::CreateObject(kind);
  stub->SetId(id);
  stub->SetTypeId(GetLongTypeID(kind));
  stub->SetStub(true);
  FStreamStubs.push_back(std::move(stub));
  return FStreamStubs.back().get();
}

std::vector<std::unique_ptr<TKuvoObject>> TStreamKuvoObject::TakeStreamStubs() {
  std::vector<std::unique_ptr<TKuvoObject>> stubs;
  stubs.swap(FStreamStubs);
  return stubs;
}

void TStreamKuvoObject::SetStreamOwner(TKuvoObject* user) { FOwnerId = user != nullptr ? user->GetId() : 0; }

bool TStreamKuvoObject::IsParametrized() const { return RememberedCast<const IParametrizedObject>(this) != nullptr; }

}  // namespace kuvo
