#include "model/core/property_types.h"

#include <algorithm>
#include <initializer_list>

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/translation.h"
#include "model/core/property_tables.h"

namespace kuvo {

namespace {

using enum TKuvoPropertyType;

// The caption table whose texts carry accelerator markers.
constexpr int32_t kAcceleratorCaptionKind = 1;

constexpr int32_t RootFolderOf(TObjectType kind) { return Ord(kind) * kTypeIdFactor; }

bool SameKindForName(TKuvoPropertyType row, TKuvoPropertyType wanted) {
  auto family = [](TKuvoPropertyType t) { return t == zptEnum ? zptInteger : t; };
  return family(row) == family(wanted);
}

bool HoldsRemovedObject(std::span<const TRemovedProperty> removed, int32_t id) {
  return std::any_of(removed.begin(), removed.end(),
                     [id](const TRemovedProperty& r) { return r.Kind == zptObject && r.PropertyId == id; });
}

}  // namespace

// ---- Tables ----

TPropertyTable GetPropertyTable(TTypeId typeId) {
  int32_t kind = typeId.SType();
  if (kind == Ord(TObjectType::Balance)) kind = Ord(TObjectType::Unknown);
  return ObjectKindPropertyRows(kind);
}

TPropertyTable GetListColumnTable(int32_t listKind) { return ListKindColumnRows(listKind); }

int32_t ListColumnSearchId(const TPropertyDescriptor& listRow, const TPropertyDescriptor& column) {
  return listRow.SearchId > 0 ? column.SearchId * listRow.SearchId : column.SearchId;
}

// ---- Enumerated values ----

int32_t GetEnumValueCount(int32_t captionKind) { return static_cast<int32_t>(EnumCaptionTexts(captionKind).size()); }

std::string GetEnumValueCaption(int32_t captionKind, int32_t value) {
  if (value < 0) return {};
  const std::span<const std::string_view> texts = EnumCaptionTexts(captionKind);
  if (texts.empty()) return IntToText(value);
  if (static_cast<size_t>(value) >= texts.size()) return {};
  const std::string_view text = texts[static_cast<size_t>(value)];
  if (captionKind == kAcceleratorCaptionKind) return StripHotkeyText(text);
  return std::string(text);
}

int32_t FindEnumValueByCaption(int32_t captionKind, std::string_view text) {
  if (text.empty()) return -1;
  const std::span<const std::string_view> texts = EnumCaptionTexts(captionKind);
  for (int32_t value = static_cast<int32_t>(texts.size()) - 1; value >= 0; --value)
    if (SameText(texts[static_cast<size_t>(value)], text)) return value;
  return -1;
}

// ---- Properties by id ----

std::string GetPropertyName(TTypeId typeId, int32_t propertyId, TKuvoPropertyType kind) {
  if (propertyId < 0) return {};
  for (const TPropertyDescriptor& row : GetPropertyTable(typeId))
    if (row.PropertyId == propertyId && SameKindForName(row.PropertyType, kind)) return std::string(row.Caption);
  return {};
}

int32_t GetPropertyValueKind(TTypeId typeId, int32_t propertyId, TKuvoPropertyType kind) {
  for (const TPropertyDescriptor& row : GetPropertyTable(typeId))
    if (row.PropertyId == propertyId && row.PropertyType == kind) return row.CaptionKind;
  return 0;
}

std::string PropertyValueText(int32_t value, TTypeId typeId, int32_t propertyId) {
  const int32_t captionKind = GetPropertyValueKind(typeId, propertyId, zptEnum);
  return captionKind != 0 ? GetEnumValueCaption(captionKind, value) : IntToText(value);
}

TTypeIdList GetReferencedTypeIds(TTypeId typeId, int32_t objectPropertyId) {
  const int32_t users = RootFolderOf(TObjectType::User);
  const int32_t citations = RootFolderOf(TObjectType::Citation);
  switch (typeId.SType()) {
    case Ord(TObjectType::User):
    case Ord(TObjectType::Citation):
      return objectPropertyId == 0 ? TTypeIdList(users) : TTypeIdList();
    case Ord(TObjectType::Quantity):
      switch (objectPropertyId) {
        case 0:
          return TTypeIdList(citations);
        case 1:  // the owner of the data set is a contact, as for flows and processes
          return TTypeIdList(users);
        default:
          return TTypeIdList(RootFolderOf(TObjectType::StandardUnit));
      }
    case Ord(TObjectType::Flow):
      switch (objectPropertyId) {
        case 0:
          return TTypeIdList(citations);
        case 1:
        case 2:
          return TTypeIdList(users);
        default:
          return TTypeIdList(RootFolderOf(TObjectType::Quantity));
      }
    case Ord(TObjectType::Process):
      switch (objectPropertyId) {
        case 0:
        case 2:
        case 6:
        case 7:
        case 8:
        case 11:
        case 12:
          return TTypeIdList(citations);
        case 5:
        case 17:
          return TTypeIdList(RootFolderOf(TObjectType::Process));
        case 1:
        case 3:
        case 4:
        case 10:
        case 13:
        case 14:
        case 15:
        case 16:
          return TTypeIdList(users);
        case 9:  // supported impact assessment methods: impact categories and their sources
          return TTypeIdList(RootFolderOf(TObjectType::Quantity), citations);
        default:
          return TTypeIdList(RootFolderOf(TObjectType::QualityIndicator));
      }
    case Ord(TObjectType::Interpretation):
      return TTypeIdList(RootFolderOf(TObjectType::Quantity));
    default:
      return {};
  }
}

bool IsPropertyNewerThan(TPropertyTable rows, TKuvoPropertyType kind, int32_t propertyId, int32_t version) {
  for (const TPropertyDescriptor& row : rows)
    if (row.PropertyType == kind && row.PropertyId == propertyId) return row.SinceVersion > version;
  return false;
}

// ---- Stream versions ----

std::vector<TRemovedProperty> GetRemovedProperties(TTypeId typeId, int32_t fileVersion, int32_t upToVersion) {
  const int32_t kind = typeId.SType();
  std::vector<TRemovedProperty> result;
  for (const TRemovedProperty& row : RemovedPropertyRows())
    if (Ord(row.TypeId) == kind && row.Introduced <= fileVersion && fileVersion < row.Removed &&
        row.Removed <= upToVersion)
      result.push_back(row);
  return result;
}

int32_t MapStoredObjectIndex(int32_t storedIndex, int32_t version, TPropertyTable rows,
                             std::span<const TRemovedProperty> removed) {
  if (storedIndex < 0 || HoldsRemovedObject(removed, storedIndex)) return -1;
  int32_t lastTableId = -1;
  for (const TPropertyDescriptor& row : rows)
    if (row.PropertyType == zptObject) lastTableId = std::max(lastTableId, row.PropertyId);

  int32_t result = -1;
  int32_t i = 0;
  while (i <= storedIndex) {
    while (HoldsRemovedObject(removed, i)) ++i;
    ++result;
    // Beyond every reference the tables know: written by a newer program, or
    // a corrupt index. Callers skip it like a removed one.
    if (result > lastTableId) return -1;
    // A property added after the stream was written has no stored entry: the
    // stored position stays for the next property.
    if (!IsPropertyNewerThan(rows, zptObject, result, version)) ++i;
  }
  return IsPropertyNewerThan(rows, zptObject, result, version) ? -1 : result;
}

bool IsSearchableTextProperty(TTypeId typeId, int32_t stringPropertyId) {
  auto oneOf = [stringPropertyId](std::initializer_list<int32_t> ids) {
    return std::find(ids.begin(), ids.end(), stringPropertyId) != ids.end();
  };
  switch (typeId.SType()) {
    case Ord(TObjectType::Process):
      return oneOf({1, 2, 3, 9, 10, 11});
    case Ord(TObjectType::Flow):
      return oneOf({0, 1, 3, 4, 5, 6});
    case Ord(TObjectType::GlobalParameter):
      return stringPropertyId == 0;
    default:
      return false;
  }
}

}  // namespace kuvo
