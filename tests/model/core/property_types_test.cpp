#include "model/core/property_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kuvo {
namespace property_types_test {
namespace {

using enum TKuvoPropertyType;

std::vector<int32_t> Ids(const TTypeIdList& list) {
  std::vector<int32_t> out;
  for (TTypeId id : list.Items()) out.push_back(id);
  return out;
}

// ---- Table sizes ----

TEST(PropertyTableTest, RowCountsPerObjectKind) {
  struct Case {
    int32_t typeId;
    size_t rows;
  };
  const Case cases[] = {
      {kManualAllocationTypeId, 2}, {kExtendedAllocationTypeId, 5},
      {0, 1},   {1, 1},   {2, 9},   {3, 85},  {4, 19}, {5, 8}, {6, 2},
      {7, 12},  {8, 7},   {9, 2},   {10, 1},  {11, 2}, {12, 9}, {13, 4},
      // Every form of a type id addresses its kind's table.
      {300000, 85}, {300017, 85}, {3017, 85}, {100000, 1},
      // Kinds without a table.
      {14, 0}, {19, 0}, {22, 0}, {26, 0}, {27, 0}, {-1, 0}, {-105, 0}, {1400000, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(GetPropertyTable(c.typeId).size(), c.rows) << "type id " << c.typeId;
}

TEST(PropertyTableTest, BalanceSharesTheUnknownTable) {
  EXPECT_EQ(GetPropertyTable(1).data(), GetPropertyTable(0).data());
  EXPECT_EQ(GetPropertyTable(1)[0].Caption, "Name");
}

TEST(PropertyTableTest, ColumnCountsPerListKind) {
  const size_t expected[] = {0, 2, 4, 10, 12, 13, 3, 7, 7, 4, 3, 3, 7, 1, 21, 5, 8, 0, 0, 2, 3, 14, 2, 3, 2, 0};
  for (int32_t kind = 0; kind < 26; ++kind)
    EXPECT_EQ(GetListColumnTable(kind).size(), expected[kind]) << "list kind " << kind;
  EXPECT_TRUE(GetListColumnTable(-1).empty());
}

// ---- Exact rows ----

struct RowCase {
  int32_t table;  // type id, or list kind for column rows
  size_t index;
  TPropertyDescriptor row;
};

void ExpectRow(TPropertyTable table, const RowCase& c) {
  SCOPED_TRACE(testing::Message() << "table " << c.table << " row " << c.index);
  ASSERT_LT(c.index, table.size());
  const TPropertyDescriptor& row = table[c.index];
  EXPECT_EQ(row.Caption, c.row.Caption);
  EXPECT_EQ(row.PropertyType, c.row.PropertyType);
  EXPECT_EQ(row.PropertyId, c.row.PropertyId);
  EXPECT_EQ(row.SinceVersion, c.row.SinceVersion);
  EXPECT_EQ(row.CaptionKind, c.row.CaptionKind);
  EXPECT_EQ(row.ListKind, c.row.ListKind);
  EXPECT_EQ(row.SearchId, c.row.SearchId);
}

TEST(PropertyTableTest, ObjectRowsAsDefined) {
  const RowCase cases[] = {
      {-110, 0, {"Extended allocation", zptObject, -1, 3000, 0, 0, 0}},
      {-110, 1, {"Allocated inputs", zptList, -1, 3000, 0, 19, 0}},
      {-100, 3, {"Include wastes in allocation", zptBoolean, -1, 3000, 0, 0, 0}},
      {-100, 4, {"Allocated inputs", zptList, -1, 3000, 0, 20, 0}},
      {1, 0, {"Name", zptString, -1, 3000, 0, 0, 0}},
      {2, 0, {"Color", zptInteger, 0, 3000, 0, 0, 0}},
      {2, 4, {"Add image|", zptString, 0, 3000, 0, 0, 3229}},
      {2, 8, {"Comment", zptList, -1, 3000, 0, 16, 1249}},
      {3, 0, {"Reference year", zptInteger, 0, 3000, 4, 0, 0}},
      {3, 7, {"Type", zptEnum, 2, 4127, 5, 0, 0}},
      {3, 19, {"Inputs", zptList, -1, 3000, 0, 8, 1049}},
      {3, 42, {"LCI method approaches", zptString, 21, 4127, 10, 0, 1019}},
      {3, 71, {"Official approval of data set by producer/operator", zptObject, 15, 4127, 0, 0, 3413}},
      {3, 84, {"", zptInteger, 11, 4131, 0, 0, 0}},
      {4, 0, {"Flow type", zptEnum, 0, 4122, 4, 0, 0}},
      {4, 5, {"Quantity", zptList, -1, 3000, 0, 2, 1319}},
      {4, 18, {"Data entry by", zptObject, 2, 4127, 0, 0, 1439}},
      {5, 2, {"Associated side of balance", zptEnum, 0, 4119, 3, 0, 0}},
      {5, 7, {"Owner of the data set", zptObject, 1, 4127, 0, 0, 1423}},
      {6, 1, {"Unit", zptList, -1, 3000, 0, 0, 0}},
      {7, 2, {"User rights", zptEnum, 0, 3000, 1, 0, 1373}},
      {7, 3, {"Password", zptString, 2, 3000, 0, 0, -3}},
      {8, 6, {"Object list", zptList, -1, 3000, 0, 13, 3539}},
      {9, 0, {"Value", zptFloat, -1, 3000, 0, 0, 0}},
      {10, 0, {"Quantity", zptList, -1, 3000, 0, 6, 0}},
      {11, 1, {"Parameter", zptList, -1, 3000, 0, 7, 1361}},
      {12, 1, {"", zptString, -1, 4000, 0, 0, 3011}},
      {12, 7, {"", zptList, -1, 4000, 0, 22, 3191}},
      {13, 1, {"Publication type", zptEnum, 0, 4127, 2, 0, 0}},
      {13, 3, {"Belongs to", zptObject, 0, 4127, 0, 0, 1399}},
  };
  for (const RowCase& c : cases) ExpectRow(GetPropertyTable(c.table), c);
}

TEST(PropertyTableTest, ListColumnsAsDefined) {
  const RowCase cases[] = {
      {1, 1, {"1 %s = * <Unit>", zptFloat, -1, 3000, 0, 1, 0}},
      {2, 0, {"Quantity", zptObject, -1, 3000, 0, 0, 1297}},
      {5, 12, {"Other absent days", zptFloat, -1, 3000, 0, 0, 0}},
      {7, 3, {"Standard deviation", zptInteger, -1, 4000, 0, 0, 2027}},
      {8, 6, {"General comment", zptString, -1, 4000, 0, 0, 2099}},
      {12, 6, {"Origin", zptObject, -1, 4000, 0, 0, 1103}},
      {14, 19, {"Parameter", zptList, -1, 3000, 0, 7, 0}},
      {14, 20, {"", zptList, -1, 3000, 0, 0, 0}},
      {15, 4, {"", zptList, -1, 3000, 0, 18, 0}},
      {21, 6, {"Grouping", zptString, -1, 4000, 0, 0, 3109}},
      {21, 13, {"Code number", zptString, -1, 4130, 0, 0, 3181}},
      {24, 1, {"", zptList, -1, 4000, 0, 0, 0}},
  };
  for (const RowCase& c : cases) ExpectRow(GetListColumnTable(c.table), c);
}

// The stream forms and the search rely on these holding for every table.
TEST(PropertyTableTest, EveryIndexedRowIsFoundByItsIdAndEveryListKindResolves) {
  const int32_t types[] = {-110, -100, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
  for (int32_t type : types) {
    for (const TPropertyDescriptor& row : GetPropertyTable(type)) {
      SCOPED_TRACE(testing::Message() << "type " << type << " row " << row.Caption);
      EXPECT_GE(row.SinceVersion, kOldestPropertyVersion);
      if (row.PropertyId >= 0) {
        EXPECT_EQ(GetPropertyName(type, row.PropertyId, row.PropertyType), row.Caption);
      }
      if (row.CaptionKind != 0) {
        EXPECT_GT(GetEnumValueCount(row.CaptionKind), 0);
      }
      if (row.PropertyType == zptList && row.ListKind != 0 && row.ListKind != 17 && row.ListKind != 18) {
        EXPECT_FALSE(GetListColumnTable(row.ListKind).empty());
      }
    }
  }
}

TEST(PropertyTableTest, ListColumnSearchNumberMultipliesAPositiveListRowNumber) {
  const TPropertyDescriptor& partList = GetPropertyTable(12)[6];
  ASSERT_EQ(partList.ListKind, 21);
  const TPropertyDescriptor& grouping = GetListColumnTable(21)[6];
  EXPECT_EQ(ListColumnSearchId(partList, grouping), 9908383);

  const TPropertyDescriptor instances = GetPropertyTable(2)[6];  // "Process instance", 1231
  EXPECT_EQ(ListColumnSearchId(instances, GetListColumnTable(14)[1]), 1231 * 1259);

  constexpr TPropertyDescriptor negative{"", zptList, -1, 3000, 0, 7, -3};
  constexpr TPropertyDescriptor none{"", zptList, -1, 3000, 0, 7, 0};
  EXPECT_EQ(ListColumnSearchId(negative, GetListColumnTable(7)[0]), 2003);
  EXPECT_EQ(ListColumnSearchId(none, GetListColumnTable(7)[0]), 2003);
}

// ---- Enumerated values ----

TEST(EnumCaptionTest, ValueCountsPerCaptionKind) {
  const int32_t expected[] = {0, 5, 10, 3, 3, 5, 6, 4, 8, 5, 23, 3, 6, 9, 12, 7, 7, 5, 0};
  for (int32_t kind = 0; kind <= 18; ++kind) EXPECT_EQ(GetEnumValueCount(kind), expected[kind]) << "kind " << kind;
  EXPECT_EQ(GetEnumValueCount(-1), 0);
}

TEST(EnumCaptionTest, CaptionOfAValue) {
  struct Case {
    int32_t kind;
    int32_t value;
    const char* caption;
  };
  const Case cases[] = {
      {2, 1, "Article in periodical"},
      {2, 9, "Other unpublished and grey literature"},
      {2, 10, ""},  // one past the last value
      {1, 0, "Administrator"},
      {1, 4, "Reference"},
      {8, 3, "Data set finalized; unpublished"},
      {10, 10, "Allocation - 100% to main function"},
      {10, 22, "Other"},
      {17, 4, "Other"},
      {2, -1, ""},
      {0, 7, "7"},  // kinds without a table give the number
      {18, 12, "12"},
      {0, -1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetEnumValueCaption(c.kind, c.value), c.caption) << "kind " << c.kind << " value " << c.value;
}

TEST(EnumCaptionTest, FindValueByCaptionIgnoresCase) {
  struct Case {
    int32_t kind;
    const char* text;
    int32_t value;
  };
  const Case cases[] = {
      {16, "very GOOD", 0},
      {16, "Not applicable", 6},
      {10, "ALLOCATION - MASS", 5},
      {3, "outputs", 2},
      {1, "lca expert", 2},
      {16, "", -1},
      {16, "Very good ", -1},  // whole text only
      {15, "Very good", -1},   // another kind's caption
      {0, "7", -1},            // kinds without a table find nothing
      {18, "Other", -1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindEnumValueByCaption(c.kind, c.text), c.value) << "kind " << c.kind << " text " << c.text;
}

TEST(EnumCaptionTest, EveryCaptionIsFoundAgain) {
  for (int32_t kind = 1; kind <= 17; ++kind)
    for (int32_t value = 0; value < GetEnumValueCount(kind); ++value)
      EXPECT_EQ(FindEnumValueByCaption(kind, GetEnumValueCaption(kind, value)), value)
          << "kind " << kind << " value " << value;
}

// ---- Properties by id ----

TEST(PropertyLookupTest, NameByIdAndKind) {
  struct Case {
    int32_t typeId;
    int32_t id;
    TKuvoPropertyType kind;
    const char* name;
  };
  const Case cases[] = {
      {2, 0, zptEnum, "Color"},  // integer and enum rows share one numbering
      {2, 0, zptInteger, "Color"},
      {200000, 0, zptString, "Add image|"},
      {3, 2, zptInteger, "Type"},
      {3, 2, zptString, "Source"},
      {3, 40, zptString, "Registration number"},
      {3, 17, zptObject, "Complementing processes"},
      {3, 11, zptInteger, ""},  // unnamed row
      {4, 0, zptEnum, "Flow type"},
      {7, 0, zptEnum, "User rights"},
      {3, 41, zptString, ""},
      {3, 18, zptObject, ""},
      {3, 0, zptFloat, ""},  // float rows have no ids
      {3, -1, zptObject, ""},
      {14, 0, zptString, ""},
      {-110, 0, zptObject, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetPropertyName(c.typeId, c.id, c.kind), c.name) << "type " << c.typeId << " id " << c.id;
}

TEST(PropertyLookupTest, ValueKindNeedsTheExactKind) {
  EXPECT_EQ(GetPropertyValueKind(3, 2, zptEnum), 5);
  EXPECT_EQ(GetPropertyValueKind(3, 2, zptInteger), 0);
  EXPECT_EQ(GetPropertyValueKind(3, 0, zptInteger), 4);
  EXPECT_EQ(GetPropertyValueKind(3, 21, zptString), 10);
  EXPECT_EQ(GetPropertyValueKind(300000, 10, zptEnum), 17);
  EXPECT_EQ(GetPropertyValueKind(5, 0, zptEnum), 3);
  EXPECT_EQ(GetPropertyValueKind(3, 99, zptEnum), 0);
  EXPECT_EQ(GetPropertyValueKind(20, 0, zptEnum), 0);
}

TEST(PropertyLookupTest, ValueTextUsesTheEnumCaptions) {
  EXPECT_EQ(PropertyValueText(4, 3, 2), "Avoided product system");
  EXPECT_EQ(PropertyValueText(5, 3, 2), "");  // caption table 5 has five values
  EXPECT_EQ(PropertyValueText(2, 400000, 0), "Outputs");
  EXPECT_EQ(PropertyValueText(3, 7, 0), "Guest");
  EXPECT_EQ(PropertyValueText(2011, 3, 0), "2011");  // an integer row: captions only for enum rows
  EXPECT_EQ(PropertyValueText(-3, 2, 0), "-3");
  EXPECT_EQ(PropertyValueText(-1, 3, 2), "");
}

TEST(PropertyLookupTest, ReferencedTypeIds) {
  struct Case {
    int32_t typeId;
    int32_t id;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {3, 9, {500000, 1300000}},
      {3, 0, {1300000}},
      {3, 12, {1300000}},
      {3, 5, {300000}},
      {3, 17, {300000}},
      {3, 16, {700000}},
      {3, 18, {900000}},
      {3, -1, {900000}},
      {300000, 4, {700000}},
      {4, 0, {1300000}},
      {4, 2, {700000}},
      {4, -1, {500000}},
      {5, 0, {1300000}},
      {5, -1, {600000}},
      {5, 1, {700000}},  // the owner of the data set is a contact
      {7, 0, {700000}},
      {7, 1, {}},
      {13, 0, {700000}},
      {10, 3, {500000}},
      {2, 0, {}},
      {-110, 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Ids(GetReferencedTypeIds(c.typeId, c.id)), c.ids) << "type " << c.typeId << " id " << c.id;
}

TEST(PropertyLookupTest, NewerThanLooksAtTheFirstRowOfThatKind) {
  const TPropertyTable process = GetPropertyTable(3);
  EXPECT_TRUE(IsPropertyNewerThan(process, zptObject, 17, 4127));
  EXPECT_FALSE(IsPropertyNewerThan(process, zptObject, 17, 4128));
  EXPECT_FALSE(IsPropertyNewerThan(process, zptEnum, 2, 4127));
  EXPECT_TRUE(IsPropertyNewerThan(process, zptEnum, 2, 4000));
  EXPECT_FALSE(IsPropertyNewerThan(process, zptInteger, 2, 4000));  // no integer row 2
  EXPECT_FALSE(IsPropertyNewerThan(process, zptObject, 99, 3000));
  EXPECT_FALSE(IsPropertyNewerThan({}, zptObject, 0, 3000));
}

TEST(PropertyLookupTest, SearchableTextProperties) {
  const std::vector<int32_t> process = {1, 2, 3, 9, 10, 11};
  const std::vector<int32_t> flow = {0, 1, 3, 4, 5, 6};
  for (int32_t id = -1; id <= 41; ++id) {
    const bool inProcess = std::find(process.begin(), process.end(), id) != process.end();
    const bool inFlow = std::find(flow.begin(), flow.end(), id) != flow.end();
    EXPECT_EQ(IsSearchableTextProperty(3, id), inProcess) << "process " << id;
    EXPECT_EQ(IsSearchableTextProperty(300005, id), inProcess) << "process folder " << id;
    EXPECT_EQ(IsSearchableTextProperty(4, id), inFlow) << "flow " << id;
    EXPECT_EQ(IsSearchableTextProperty(11, id), id == 0) << "global parameter " << id;
    EXPECT_FALSE(IsSearchableTextProperty(5, id)) << "quantity " << id;
  }
}

// ---- Stream versions ----

TEST(RemovedPropertyTest, RowsBetweenFileVersionAndTarget) {
  const std::vector<TRemovedProperty> quantity = GetRemovedProperties(5, 4127, 6115);
  ASSERT_EQ(quantity.size(), 4u);
  EXPECT_EQ(quantity[0].Kind, zptString);
  EXPECT_EQ(quantity[0].PropertyId, 2);
  EXPECT_EQ(quantity[1].Kind, zptObject);
  EXPECT_EQ(quantity[1].PropertyId, 1);
  EXPECT_EQ(quantity[3].Kind, zptInteger);
  for (const TRemovedProperty& r : quantity) {
    EXPECT_EQ(r.TypeId, TObjectType::Quantity);
    EXPECT_EQ(r.Introduced, 4127);
    EXPECT_EQ(r.Removed, 4128);
  }

  struct Case {
    int32_t typeId, fileVersion, upTo;
    size_t rows;
  };
  const Case cases[] = {
      {5, 4128, 6115, 0},  // already without them
      {5, 4000, 6115, 0},  // written before they existed
      {5, 4127, 4127, 0},  // target still holds them
      {4, 4127, 6115, 6},
      {4, 4000, 6115, 1},  // only the flow's string 2 was there
      {400000, 4100, 4128, 1},
      {3, 3000, 6115, 2},
      {3, 4127, 6115, 3},
      {2, 4127, 6115, 0},
      {-110, 4127, 6115, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetRemovedProperties(c.typeId, c.fileVersion, c.upTo).size(), c.rows)
        << "type " << c.typeId << " from " << c.fileVersion << " to " << c.upTo;
}

TEST(RemovedPropertyTest, StoredQuantityReferencesOfVersion4127) {
  const std::vector<TRemovedProperty> removed = GetRemovedProperties(5, 4127, 6115);
  const TPropertyTable quantity = GetPropertyTable(5);
  EXPECT_EQ(MapStoredObjectIndex(0, 4127, quantity, removed), 0);   // "Reference, Citation"
  EXPECT_EQ(MapStoredObjectIndex(1, 4127, quantity, removed), -1);  // the removed property
  EXPECT_EQ(MapStoredObjectIndex(2, 4127, quantity, removed), 1);   // "Owner of the data set"
  EXPECT_EQ(MapStoredObjectIndex(-1, 4127, quantity, removed), -1);
  // A current stream maps one to one.
  EXPECT_EQ(MapStoredObjectIndex(0, 6115, quantity, {}), 0);
  EXPECT_EQ(MapStoredObjectIndex(1, 6115, quantity, {}), 1);
  // Written before the quantity had any references: nothing is stored.
  EXPECT_EQ(MapStoredObjectIndex(0, 4000, quantity, {}), -1);
}

TEST(RemovedPropertyTest, StoredProcessReferencesSkipLaterAndRemovedProperties) {
  // A 4127 stream holds the object references 0-3, the removed 4, then 5-16;
  // the current 4 and 17 came with 4128.
  const std::vector<TRemovedProperty> removed = GetRemovedProperties(3, 4127, 6115);
  const TPropertyTable process = GetPropertyTable(3);
  EXPECT_EQ(MapStoredObjectIndex(3, 4127, process, removed), 3);
  EXPECT_EQ(MapStoredObjectIndex(4, 4127, process, removed), -1);
  EXPECT_EQ(MapStoredObjectIndex(5, 4127, process, removed), 5);
  EXPECT_EQ(MapStoredObjectIndex(16, 4127, process, removed), 16);
  // A 4128 stream holds all eighteen in order.
  for (int32_t i = 0; i <= 17; ++i) EXPECT_EQ(MapStoredObjectIndex(i, 4128, process, {}), i) << i;
}

TEST(RemovedPropertyTest, StoredIndexBeyondTheKnownReferencesMapsToNone) {
  const std::vector<TRemovedProperty> removed = GetRemovedProperties(3, 4127, 6115);
  const TPropertyTable process = GetPropertyTable(3);
  EXPECT_EQ(MapStoredObjectIndex(17, 4127, process, removed), -1);
  EXPECT_EQ(MapStoredObjectIndex(18, 6115, process, {}), -1);
  EXPECT_EQ(MapStoredObjectIndex(2147483647, 6115, process, {}), -1);  // corrupt index: answered at once
  EXPECT_EQ(MapStoredObjectIndex(0, 6115, GetPropertyTable(2), {}), -1);  // the plan has no indexed references
}

}  // namespace
}  // namespace property_types_test
}  // namespace kuvo
