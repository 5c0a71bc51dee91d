// GUID repairs of database rows: null and repeated GUIDs of a table get new
// ones (the first row of a GUID keeps it; letter case matters), the object
// tables of the database being repaired are all covered, and the built-in
// objects get their fixed GUIDs by the ids older databases kept in xSysData,
// unless some row has the fixed GUID already.
#include "model/upgrade/guid_corrections.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/guid.h"
#include "model/upgrade/old_database.h"
#include "storage/connection.h"
#include "storage/sqlite_structure.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace guid_corrections_test {
namespace {

constexpr const char* kNull = "{00000000-0000-0000-0000-000000000000}";

class GuidCorrectionsTest : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeCurrentDatabase(connection_, dir_.File("guids.KuvoDB"), ""); }
  std::string GuidOf(const std::string& table, int id) {
    return connection_.ExecuteScalar("select xGuid from " + table + " where xID = " + std::to_string(id)).AsString();
  }
  void Exec(const std::string& sql) { connection_.ExecuteSQL(sql); }

  test::TempDir dir_;
  TDbConnection connection_;
  TSqLiteDatabaseStructure structure_;
};

TEST_F(GuidCorrectionsTest, NullAndRepeatedGuidsGetNewOnes) {
  // Older databases had no unique index on the GUIDs: a table of that shape.
  Exec("create table xOldLiteratur (xID integer, xName text, xGuid text)");
  const std::string shared = "{11111111-2222-4333-8444-555555555555}";
  Exec("insert into xOldLiteratur values (1, 'a', '" + shared + "')");
  Exec("insert into xOldLiteratur values (2, 'b', '" + shared + "')");
  Exec("insert into xOldLiteratur values (3, 'c', '" + shared + "')");
  Exec("insert into xOldLiteratur values (4, 'd', '{11111111-2222-4333-8444-55555555555a}')");
  Exec("insert into xOldLiteratur values (5, 'e', '{11111111-2222-4333-8444-55555555555A}')");
  Exec("insert into xOldLiteratur values (6, 'f', '" + std::string(kNull) + "')");
  CorrectNullGuids(connection_, "xOldLiteratur");
  CorrectDuplicatedGuids(connection_, "xOldLiteratur");
  EXPECT_EQ(GuidOf("xOldLiteratur", 1), shared);
  EXPECT_NE(GuidOf("xOldLiteratur", 2), shared);
  EXPECT_NE(GuidOf("xOldLiteratur", 3), shared);
  EXPECT_NE(GuidOf("xOldLiteratur", 2), GuidOf("xOldLiteratur", 3));
  EXPECT_EQ(GuidOf("xOldLiteratur", 4), "{11111111-2222-4333-8444-55555555555a}");  // case differs: no repeat
  const std::string renewed = GuidOf("xOldLiteratur", 6);
  TGUID parsed;
  EXPECT_TRUE(TryStrToGuid(renewed, parsed)) << renewed;
  EXPECT_FALSE(IsNullGuid(parsed));
  EXPECT_EQ(renewed, GuidToStr(parsed));  // upper-case braced text
  EXPECT_EQ(connection_.ExecuteScalarInt("select count(*) from sqlite_master where name = 'xx_temp'"), 0);

  // A table without a GUID column is left alone.
  Exec("create table xNoGuid (xID integer)");
  CorrectNullGuids(connection_, "xNoGuid");
  CorrectDuplicatedGuids(connection_, "xNoGuid");

  // Every object table of the database being repaired: a null GUID of a
  // declared table, which the rebuild keeps renewed.
  Exec("insert into xLiteratur (xID, xName, xGuid) values (7, 'g', '" + std::string(kNull) + "')");
  CorrectGuidsOfTables(structure_, connection_);
  EXPECT_NE(GuidOf("xLiteratur", 7), kNull);
  EXPECT_EQ(GuidOf("xLiteratur", 7).size(), 38u);
}

TEST_F(GuidCorrectionsTest, BuiltInObjectsGetTheirFixedGuidsByTheStoredIds) {
  // Slot 10 (the built-in top folder) is kept in row 88100, slot 7 (the
  // built-in flow) in row 88132; the flow's id matches no row.
  Exec("insert into xSysData (xID, xIntData) values (88100, 1300005)");
  Exec("insert into xSysData (xID, xIntData) values (88132, 42)");
  Exec("insert into xKuvoRpst (xID, xName, xGuid) values (1300005, 'Sources', "
       "'{AD000005-0000-4000-8000-000000000005}')");
  const TBuiltInObjectIdSlots ids = ReadBuiltInObjectIds(connection_);
  EXPECT_EQ(ids[10], 1300005);
  EXPECT_EQ(ids[7], 42);
  EXPECT_EQ(ids[0], 0);  // a missing row reads as 0
  EnsureBuiltInObjectGuids(connection_, ids);
  EXPECT_EQ(GuidOf("xKuvoRpst", 1300005), GuidToStr(kBuiltInGuidSlots[10].Guid));
  EXPECT_EQ(connection_.ExecuteScalarInt("select count(*) from xFluesse"), 0);

  // A row that carries the fixed GUID already (in any letter case) keeps the
  // others alone.
  Exec("update xKuvoRpst set xGuid = lower(xGuid) where xID = 1300005");
  Exec("insert into xKuvoRpst (xID, xName, xGuid) values (1300006, 'Other', "
       "'{AD000006-0000-4000-8000-000000000006}')");
  EnsureBuiltInObjectGuid(connection_, kBuiltInGuidSlots[10], 1300006);
  EXPECT_EQ(GuidOf("xKuvoRpst", 1300006), "{AD000006-0000-4000-8000-000000000006}");
}

}  // namespace
}  // namespace guid_corrections_test
}  // namespace kuvo
