// Object kinds and type ids: the stored numbers, the conversions between the
// short, old and long forms, the root folders of the kinds, the type-id list,
// the main tables and the storage rank.
#include "model/core/object_type.h"

#include <gtest/gtest.h>

#include "foundation/errors.h"
#include "support/fake_object_cache.h"

namespace kuvo {
namespace object_type_test {
namespace {

// The ordinals are stored: they must never move.
static_assert(Ord(TObjectType::Unknown) == 0);
static_assert(Ord(TObjectType::Flow) == 4);
static_assert(Ord(TObjectType::Citation) == 13);
static_assert(Ord(TObjectType::QualifiedWorkingTimeFlow) == 18);
static_assert(Ord(TObjectType::Folder) == 22);
static_assert(Ord(TObjectType::FreeParametersPackage) == 26);
static_assert(sizeof(TObjectType) == 1);

TEST(ObjectTypeTest, TypeIdConversionsTable) {
  struct Case {
    int32_t id;
    int32_t kind;       // GetSTypeID
    int32_t extended;   // EnsureExtendedRange
    int32_t root;       // GetLongTypeID
  };
  const Case cases[] = {
      {4, 4, 400000, 400000},
      {4001, 4, 400001, 400000},
      {4017, 4, 400017, 400000},
      {400017, 4, 400017, 400000},
      {400000, 4, 400000, 400000},
      {99999, 99, 9900999, 9900000},
      {1000, 1, 100000, 100000},
      {999, 999, 99900000, 99900000},
      {1000002, 10, 1000002, 1000000},
      {0, 0, 0, 0},
      {-110, -110, -110, -11000000},
      {-100, -100, -100, -10000000},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetSTypeID(c.id), c.kind) << c.id;
    EXPECT_EQ(EnsureExtendedRange(c.id), c.extended) << c.id;
    EXPECT_EQ(GetLongTypeID(c.id), c.root) << c.id;
    EXPECT_EQ(TTypeId(c.id).SType(), c.kind) << c.id;
  }
}

TEST(ObjectTypeTest, RootFolderOfEachKind) {
  EXPECT_EQ(GetLongTypeID(TObjectType::Unknown), -1);
  EXPECT_EQ(GetLongTypeID(TObjectType::Balance), 100000);
  EXPECT_EQ(GetLongTypeID(TObjectType::Flow), 400000);
  EXPECT_EQ(GetLongTypeID(TObjectType::Citation), 1300000);
  EXPECT_EQ(GetLongTypeID(TObjectType::Contact), 700001);
  EXPECT_EQ(GetLongTypeID(TObjectType::Weighting), 1000001);
  EXPECT_EQ(GetLongTypeID(TObjectType::Normalization), 1000002);
  EXPECT_EQ(GetLongTypeID(TObjectType::Folder), 0);
  for (TObjectType kind : {TObjectType::MappingScheme, TObjectType::FileObject, TObjectType::SysDataObject,
                           TObjectType::FreeParametersPackage}) {
    try {
      GetLongTypeID(kind);
      ADD_FAILURE() << "kind " << Ord(kind) << " did not raise";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Invalid objectclass");
    }
  }
}

TEST(ObjectTypeTest, WorkingConditionKindsAskTheCacheForTheirFolder) {
  // Without a cache there is no such folder: a clear error, not a made-up id.
  EXPECT_THROW(GetLongTypeID(TObjectType::PersonnelFlow), Exception);
  test::TFakeObjectCache cache;
  cache.AddFolder(400007, "Personnel", TObjectType::PersonnelFlow, kPersonnelFlowFolderGuid);
  cache.AddFolder(400009, "Machines", TObjectType::MachineFlow, kMachineFlowFolderGuid);
  EXPECT_EQ(GetLongTypeID(TObjectType::PersonnelFlow), 400007);
  EXPECT_EQ(GetLongTypeID(TObjectType::MachineFlow), 400009);
  try {
    GetLongTypeID(TObjectType::QualifiedWorkingTimeFlow);
    ADD_FAILURE() << "missing folder did not raise";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Built-in folder {0E5871E7-1004-444A-8F21-0693069CF4FC} of object class 18 not found");
  }
  EXPECT_EQ(GuidToStr(WorkingConditionFolderGuid(TObjectType::HealthAndSafetyFlow)),
            "{CAE1F07C-244D-41F8-9CCA-421D6FC43FF5}");
  EXPECT_EQ(GuidToStr(WorkingConditionFolderGuid(TObjectType::HumanityOfWorkingConditionsFlow)),
            "{B5BD6050-3723-455D-9D8F-DA3A5473D6B0}");
  EXPECT_TRUE(IsNullGuid(WorkingConditionFolderGuid(TObjectType::Flow)));
}

TEST(ObjectTypeTest, TypeIdList) {
  const TTypeIdList empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(TypeIdListFirst(empty), -1);
  EXPECT_FALSE(empty.EqualToSType(4));

  const TTypeIdList one(TTypeId(400017));
  EXPECT_EQ(one.Count(), 1u);
  EXPECT_TRUE(one.EqualToSType(4));
  EXPECT_EQ(TypeIdListFirst(one), 400017);

  const TTypeIdList two(TTypeId(4), TTypeId(400000));
  EXPECT_FALSE(two.EqualToSType(4));  // two entries, although both are flows
  EXPECT_EQ(TypeIdListFirst(two), 4);
  ASSERT_EQ(two.ToArray().size(), 2u);
  EXPECT_EQ(two.ToArray()[1], 400000);
}

TEST(ObjectTypeTest, ReadSTypeIdFieldGivesTheKind) {
  const std::string line = "400017,4001, 3 ,x";
  size_t pos = 0;
  EXPECT_EQ(ReadSTypeIdField(line, pos), 4);
  EXPECT_EQ(ReadSTypeIdField(line, pos), 4);
  EXPECT_EQ(ReadSTypeIdField(line, pos), 3);
  EXPECT_EQ(ReadSTypeIdField(line, pos), -1);  // not a number
}

TEST(ObjectTypeTest, MainTableOfEachKind) {
  struct Case {
    int32_t type_id;
    TKuvoDBTables table;
  };
  const Case cases[] = {
      {1, TKuvoDBTables::zdbtBalance},          {200000, TKuvoDBTables::zdbtPlan},
      {3, TKuvoDBTables::zdbtProcess},          {4017, TKuvoDBTables::zdbtFlow},
      {5, TKuvoDBTables::zdbtQuantity},         {6, TKuvoDBTables::zdbtUnit},
      {700001, TKuvoDBTables::zdbtUser},        {8, TKuvoDBTables::zdbtProject},
      {9, TKuvoDBTables::zdbtDQI},              {1000002, TKuvoDBTables::zdbtInterpretation},
      {11, TKuvoDBTables::zdbtGlobalParameter}, {12, TKuvoDBTables::zdbtProductModel},
      {13, TKuvoDBTables::zdbtCitation},        {-110, TKuvoDBTables::zdbtManAlloc},
      {-100, TKuvoDBTables::zdbtExtAlloc},      {0, TKuvoDBTables::zdbtRepository},
      {14, TKuvoDBTables::zdbtRepository},      {22, TKuvoDBTables::zdbtRepository},
  };
  for (const Case& c : cases) EXPECT_EQ(ObjectTypeToDBTable(c.type_id), c.table) << c.type_id;
}

TEST(ObjectTypeTest, StorageRankBothWays) {
  const int32_t list_ids[] = {700000, 1300000, 600000,  1100000, 900000, 500000, 400000, -110,
                              -100,   1000000, 300000, 200000,  1200000, 100000, 800000};
  for (int32_t rank = 1; rank <= kLastStorageRank; ++rank) {
    const int32_t id = list_ids[rank - 1];
    EXPECT_EQ(ObjectListTypeId(rank), id) << rank;
    EXPECT_EQ(StorageRankOfType(id), rank) << id;
  }
  EXPECT_EQ(StorageRankOfType(-110), kStorageRankManualAllocation);
  EXPECT_EQ(StorageRankOfType(400017), kStorageRankFlow);
  EXPECT_EQ(StorageRankOfType(4), kStorageRankFlow);
  EXPECT_EQ(StorageRankOfType(14), 0);
  EXPECT_EQ(StorageRankOfType(0), 0);
  EXPECT_EQ(ObjectListTypeId(0), 0);
  EXPECT_EQ(ObjectListTypeId(16), 0);
}

}  // namespace
}  // namespace object_type_test
}  // namespace kuvo
