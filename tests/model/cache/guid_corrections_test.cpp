// GUID corrections on a real database: null and repeated GUIDs of a table get
// new ones (the first row of a GUID keeps it; case matters), and the built-in
// folders get their fixed GUIDs by the ids the caller knows, unless some
// folder has the fixed GUID already.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/guid.h"
#include "foundation/service_slot.h"
#include "model/cache/guid_corrections.h"
#include "model/cache/obj_cache.h"
#include "storage/query.h"
#include "support/temp_store.h"

namespace kuvo {
namespace {

class GuidCorrectionsTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    Exec("delete from xLiteratur");
    Exec("delete from xKuvoRpst");
  }
  static std::string GuidOfRow(const std::string& table, int id) {
    std::unique_ptr<TDbQuery> query = CreateQuery(store_->GetConnection());
    query->SetSQL("select xGuid from " + table + " where xID = " + std::to_string(id));
    query->Open();
    std::string guid = query->Eof() ? "" : query->Fields(0).AsString();
    query->Close();
    return guid;
  }
};

TEST_F(GuidCorrectionsTest, NullAndRepeatedGuidsGetNewOnes) {
  // Older databases had no unique index on the GUIDs: a table of that shape.
  Exec("drop table if exists xOldLiteratur");
  Exec("create table xOldLiteratur (xID integer, xName text, xGuid text)");
  const std::string shared = "{11111111-2222-4333-8444-555555555555}";
  Exec("insert into xOldLiteratur values (1, 'a', '" + shared + "')");
  Exec("insert into xOldLiteratur values (2, 'b', '" + shared + "')");
  Exec("insert into xOldLiteratur values (3, 'c', '" + shared + "')");
  Exec("insert into xOldLiteratur values (4, 'd', '{11111111-2222-4333-8444-55555555555a}')");
  Exec("insert into xOldLiteratur values (5, 'e', '{11111111-2222-4333-8444-55555555555A}')");
  Exec("insert into xOldLiteratur values (6, 'f', '{00000000-0000-0000-0000-000000000000}')");
  CorrectNullGuids(store_->GetConnection(), "xOldLiteratur");
  CorrectDuplicatedGuids(store_->GetConnection(), "xOldLiteratur");
  EXPECT_EQ(GuidOfRow("xOldLiteratur", 1), shared);
  EXPECT_NE(GuidOfRow("xOldLiteratur", 2), shared);
  EXPECT_NE(GuidOfRow("xOldLiteratur", 3), shared);
  EXPECT_NE(GuidOfRow("xOldLiteratur", 2), GuidOfRow("xOldLiteratur", 3));
  EXPECT_EQ(GuidOfRow("xOldLiteratur", 4), "{11111111-2222-4333-8444-55555555555a}");  // case differs: no repeat
  const std::string renewed = GuidOfRow("xOldLiteratur", 6);
  TGUID parsed;
  EXPECT_TRUE(TryStrToGuid(renewed, parsed)) << renewed;
  EXPECT_FALSE(IsNullGuid(parsed));
  EXPECT_EQ(renewed, GuidToStr(parsed));  // upper-case braced text
  EXPECT_EQ(Scalar("select count(*) from sqlite_master where name = 'xx_temp'"), 0);
  Exec("drop table xOldLiteratur");

  // The table set of the database itself: a null GUID of a declared table.
  Exec("insert into xLiteratur (xID, xName, xGuid) values (7, 'g', '{00000000-0000-0000-0000-000000000000}')");
  CorrectGuidsOfTables(store_->GetConnection(), ObjectGuidTables());
  EXPECT_NE(GuidOfRow("xLiteratur", 7), "{00000000-0000-0000-0000-000000000000}");
}

TEST_F(GuidCorrectionsTest, BuiltInFoldersGetTheirFixedGuidsById) {
  Exec("insert into xKuvoRpst (xID, xName, xGuid) values (1300005, 'Sources', "
       "'{AD000005-0000-4000-8000-000000000005}')");
  TObjCache cache;
  TScopedService<IObjectCache> registered(ObjectCacheSlot(), &cache);
  cache.AttachDatabase(store_);
  TBuiltInObjectIds ids;
  ids.SetFolder(3, 1300005);  // the built-in top folder
  TEnsureObjectsHaveCorrectGuid(ids, cache).Execute();
  EXPECT_EQ(GuidOfRow("xKuvoRpst", 1300005), GuidToStr(kBuiltInFolders[2].Guid));

  // A folder that has the fixed GUID already keeps the others alone.
  Exec("insert into xKuvoRpst (xID, xName, xGuid) values (1300006, 'Other', "
       "'{AD000006-0000-4000-8000-000000000006}')");
  ids.SetFolder(3, 1300006);
  TEnsureObjectsHaveCorrectGuid(ids, cache).Execute();
  EXPECT_EQ(GuidOfRow("xKuvoRpst", 1300006), "{AD000006-0000-4000-8000-000000000006}");
  cache.CloseDatabase();
}

}  // namespace
}  // namespace kuvo
