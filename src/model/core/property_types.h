// Property descriptors: the generic properties a model object exposes besides
// its class-specific fields.
//
// For every object kind a fixed table of property descriptors, for every list
// kind a table of column descriptors, and seventeen caption tables that name
// the values of enumerations. Property access by index, the text-stream forms
// of property values, the search, the comparison of owned objects and the
// forms look properties up here.
//
// A property id counts among the rows of one kind only: a type's string
// properties are 0, 1, 2 ..., its integer properties 0, 1, 2 ... (integer and
// enum rows share one numbering); object rows with ids are the object's
// reference properties. Which value an id addresses is each model class's
// business; the numbering is fixed here and meets stored streams, so it is
// never changed.
//
// All tables are constant data with static storage: the spans and string
// views handed out stay valid for the life of the program, and every routine
// may be called from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/core/object_type.h"

namespace kuvo {

// The kind of value of a property; stored as one byte.
enum class TKuvoPropertyType : uint8_t {
  zptInteger = 0,
  zptFloat = 1,
  zptString = 2,
  zptBoolean = 3,
  zptEnum = 4,
  zptObject = 5,
  zptList = 6,
};

// The first model-stream version; rows without a later version hold since it.
constexpr int32_t kOldestPropertyVersion = 3000;

// One row of a property or list-column table.
struct TPropertyDescriptor {
  std::string_view Caption;      // display name; empty for unnamed rows
  TKuvoPropertyType PropertyType;
  int32_t PropertyId;            // index among the object's values of that kind; -1: no indexed value
  int32_t SinceVersion;          // first model-stream version that holds the property
  uint8_t CaptionKind;           // caption table (1-17) naming the values; 0: none
  uint8_t ListKind;              // for list rows: the list kind whose columns describe the items; 0: none
  int32_t SearchId;              // number under which the search refers to the property; 0: none
};

using TPropertyTable = std::span<const TPropertyDescriptor>;

// A property that older model streams hold and the current tables no longer
// have. Present in streams of versions Introduced <= v < Removed.
struct TRemovedProperty {
  TObjectType TypeId;
  TKuvoPropertyType Kind;
  int32_t PropertyId;
  int32_t Introduced;
  int32_t Removed;
};

// ---- Tables ----

// The property table of a type id in any form: -110 and -100 give the manual
// and extended allocation tables; otherwise the table of the kind
// (GetSTypeID): Unknown and Balance share a one-row table, Plan .. Citation
// have their own. Any other type id gives an empty span.
TPropertyTable GetPropertyTable(TTypeId typeId);

// The column table of a list kind (1-16, 19-24); an empty span for any other.
TPropertyTable GetListColumnTable(int32_t listKind);

// The search number of a list column: the column's SearchId times the
// SearchId of the list's row when that is positive, else the column's own.
int32_t ListColumnSearchId(const TPropertyDescriptor& listRow, const TPropertyDescriptor& column);

// ---- Enumerated values ----

// The number of values of caption table 1-17; 0 for any other kind.
int32_t GetEnumValueCount(int32_t captionKind);

// The display text of an enumerated value. Value below 0: empty. Kinds 1-17:
// the caption of the value (kind 1 without its accelerator marker), empty when
// the value is not below the kind's count. Any other kind: the value as
// decimal text.
std::string GetEnumValueCaption(int32_t captionKind, int32_t value);

// The value whose caption equals `text` without regard to case, tried from the
// highest value down (the first match wins); -1 when the text is empty, the
// kind lies outside 1-17 or no caption matches. Compares the caption as
// stored, accelerator marker included.
int32_t FindEnumValueByCaption(int32_t captionKind, std::string_view text);

// ---- Properties by id ----

// The caption of the first row of the type's table with that property id
// whose kind equals `kind`, zptInteger and zptEnum counting as the same kind;
// empty when the id is below 0 or no row matches.
std::string GetPropertyName(TTypeId typeId, int32_t propertyId, TKuvoPropertyType kind);

// The caption kind of the first row with exactly that kind and property id;
// 0 when there is none.
int32_t GetPropertyValueKind(TTypeId typeId, int32_t propertyId, TKuvoPropertyType kind);

// The display text of an integer property value: the enum caption when the
// type's enum row with that id names its values, else the decimal text.
std::string PropertyValueText(int32_t value, TTypeId typeId, int32_t propertyId);

// The root folder ids whose objects the object property `objectPropertyId` of
// the type may reference; an empty list for a property or type that
// references nothing.
TTypeIdList GetReferencedTypeIds(TTypeId typeId, int32_t objectPropertyId);

// True when the first row with exactly that kind and property id has a
// SinceVersion above `version`; false when there is no such row.
bool IsPropertyNewerThan(TPropertyTable rows, TKuvoPropertyType kind, int32_t propertyId, int32_t version);

// ---- Stream versions ----

// The removed properties of the type's kind with
// Introduced <= fileVersion < Removed <= upToVersion, in table order. The
// caller owns the returned list.
std::vector<TRemovedProperty> GetRemovedProperties(TTypeId typeId, int32_t fileVersion, int32_t upToVersion);

// The property id of the object reference stored at `storedIndex` in a
// stream of `version`. Streams list a type's object references in the order
// of their property ids as the tables stood when the stream was written:
// properties added later are missing, removed ones (`removed`, from
// GetRemovedProperties) are present. -1 when the stored reference belongs to
// a removed property or to none the tables know.
int32_t MapStoredObjectIndex(int32_t storedIndex, int32_t version, TPropertyTable rows,
                             std::span<const TRemovedProperty> removed);

// True for the string properties that take part in the plain text search:
// Process 1, 2, 3, 9, 10, 11; Flow 0, 1, 3, 4, 5, 6; GlobalParameter 0.
bool IsSearchableTextProperty(TTypeId typeId, int32_t stringPropertyId);

}  // namespace kuvo
