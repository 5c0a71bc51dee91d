// GUID corrections through the object cache on an attached database: the
// built-in folders get their fixed GUIDs by the ids the caller knows, unless
// some folder has the fixed GUID already.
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
namespace guid_corrections_test {
namespace {

class GuidCorrectionsTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override { Exec("delete from xKuvoRpst"); }
  static std::string GuidOfRow(const std::string& table, int id) {
    std::unique_ptr<TDbQuery> query = CreateQuery(store_->GetConnection());
    query->SetSQL("select xGuid from " + table + " where xID = " + std::to_string(id));
    query->Open();
    std::string guid = query->Eof() ? "" : query->Fields(0).AsString();
    query->Close();
    return guid;
  }
};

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
}  // namespace guid_corrections_test
}  // namespace kuvo
