// Stored balances: the file name confined to its folder, the JSON form with
// and without an object cache, and the balance file saved with the object
// and deleted with it in the real encrypted store.
#include <gtest/gtest.h>

#include "foundation/byte_stream.h"
#include "foundation/json_adapter.h"
#include "model/plans/balance.h"
#include "plan_fixture.h"
#include "support/temp_store.h"

namespace kuvo {
namespace balance_test {
namespace {

std::string ContentOf(IStoredFile& file) {
  TStream& content = file.GetContent();
  std::string bytes(static_cast<size_t>(content.Size()), '\0');
  content.SetPosition(0);
  if (!bytes.empty()) content.Read(bytes.data(), bytes.size());
  return bytes;
}

TEST(BalanceTest, TheFileNameIsThePlainNameWithItsExtension) {
  struct TCase {
    const char* name;
    const char* file;
  };
  const TCase cases[] = {
      {"Steel", "Steel.zrc"},
      {"Steel.ZRC", "Steel.ZRC"},
      {"Steel.zrc.bak", "Steel.zrc.bak.zrc"},
      {"", "_.zrc"},
      // Separators and drives never make the file leave its folder.
      {"../../etc/passwd", ".._.._etc_passwd.zrc"},
      {"C:\\data\\x", "C__data_x.zrc"},
  };
  for (const TCase& c : cases) {
    TBalance balance;
    balance.SetName(c.name);
    EXPECT_EQ(balance.GetBalanceFileName(), c.file) << c.name;
  }
}

TEST(BalanceTest, WithoutAnObjectCacheTheJsonCarriesAnEmptyFileAndIgnoresOne) {
  TBalance balance;
  balance.SetName("Run 1");
  EXPECT_EQ(balance.GetObjectClass(), TObjectType::Balance);
  EXPECT_EQ(balance.Get_I_TYPE(), 100000);
  std::unique_ptr<TJSONObjectSOAdapter> json = balance.ToJSONObject();
  EXPECT_EQ(json->GetString("balanceFileStream", "?"), "");
  json->SetString("balanceFileStream", "QUJD");
  balance.ReadFromJSON(*json);
  EXPECT_EQ(balance.GetHeldBalanceFile(), nullptr);
  EXPECT_TRUE(balance.GetBalanceFile()->IsContentEmpty());
}

class BalanceStoreTest : public test::TempStoreSuite<test::PlanCacheTest> {
 protected:
  void SetUp() override {
    Exec("DELETE FROM xBilanzen; DELETE FROM xFiles;");
    cache_.database = store_;
  }
  void TearDown() override { cache_.database = nullptr; }
  static int32_t Rows(const std::string& table, const std::string& where = "1") {
    return Scalar("SELECT COUNT(*) FROM " + table + " WHERE " + where);
  }
};

TEST_F(BalanceStoreTest, TheContentTravelsThroughJsonAndTheFileTable) {
  TBalance balance;
  balance.SetId(5);
  balance.SetName("Run A");
  std::unique_ptr<TJSONObjectSOAdapter> json = balance.ToJSONObject();
  json->SetString("balanceFileStream", "QUJD");  // "ABC"
  balance.ReadFromJSON(*json);
  ASSERT_NE(balance.GetHeldBalanceFile(), nullptr);
  balance.SaveToDB(*store_);
  EXPECT_EQ(balance.GetHeldBalanceFile(), nullptr);
  EXPECT_EQ(Rows("xBilanzen"), 1);
  EXPECT_EQ(Rows("xFiles", "xFileName = 'run a.zrc' AND xFileType = '.zrc'"), 1);
  EXPECT_EQ(ContentOf(*balance.GetBalanceFile()), "ABC");
  EXPECT_EQ(balance.ToJSONObject()->GetString("balanceFileStream", ""), "QUJD");

  balance.DeleteDetailsFromDB();
  EXPECT_EQ(Rows("xBilanzen"), 0);
  EXPECT_EQ(Rows("xFiles"), 0);
}

TEST_F(BalanceStoreTest, AnEmptyFileIsNeitherStoredNorLetGo) {
  TBalance balance;
  balance.SetId(6);
  balance.SetName("Empty");
  std::unique_ptr<TJSONObjectSOAdapter> json = balance.ToJSONObject();
  json->SetString("balanceFileStream", "");
  balance.ReadFromJSON(*json);
  Exec("DELETE FROM xFiles;");  // the lookup stored an empty file
  balance.SaveToDB(*store_);
  EXPECT_NE(balance.GetHeldBalanceFile(), nullptr);
  EXPECT_EQ(Rows("xFiles"), 0);
}

}  // namespace
}  // namespace balance_test
}  // namespace kuvo
