// Backups of an SQLite store into zip containers and their restore (a
// decrypted file under the database's own name, encrypted again on
// restore), dated safety backup names, refused manifests, and copying a
// database into another store as a file or table by table.
#include <gtest/gtest.h>

#include <string>

#include "foundation/byte_stream.h"
#include "foundation/file_utils.h"
#include "foundation/program_settings.h"
#include "foundation/date_text.h"
#include "foundation/zip_container.h"
#include "storage/sqlite_file_utils.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"
#include "support/error_text.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace kuvo {
namespace sqlite_store_backup_test {
namespace {

using test::ErrorText;
using test::TempDir;

class SqliteStoreBackupTest : public test::TempStoreSuite<> {
 protected:
  void SetUp() override {
    saved_backup_folder_ = TKuvoSettings::Instance().DirDBBackups;
    TKuvoSettings::Instance().DirDBBackups = dir_.File("backups");
    Exec("DELETE FROM xFluesse\r\nINSERT INTO xFluesse (xID, xTyp, xName) VALUES (1, 400000, 'kept flow')");
  }
  void TearDown() override { TKuvoSettings::Instance().DirDBBackups = saved_backup_folder_; }

  TempDir dir_;
  std::string saved_backup_folder_;
};

TEST_F(SqliteStoreBackupTest, ABackupHoldsTheDecryptedFileAndRestoresEncrypted) {
  const std::string backup = dir_.File("b/one.zcd");
  EXPECT_TRUE(store_->BackupToFile(backup));
  const std::string name = GetFileName(store_->GetFileName());
  {
    TZipFileContainer container(backup);
    container.EnsureOpen();
    EXPECT_EQ(container.Contents().DataType, "sqlite");
    EXPECT_EQ(container.Contents().Filename, name);
    EXPECT_EQ(container.Contents().Version, 6115);
    EXPECT_EQ(container.GetEntryNames(), (std::vector<std::string>{name, "contents.xml"}));
    TMemoryStream bytes;
    container.ExtractToStream(name, bytes);
    EXPECT_EQ(bytes.Bytes().substr(0, 15), "SQLite format 3");
  }
  const std::string restored_path = dir_.File("restored.KuvoDB");
  TSqLiteDatabaseInfo restored(BuildSqliteStoreUrl(restored_path));
  restored.RestoreFromFile(backup);
  EXPECT_FALSE(IsPlainSqliteFile(restored_path));
  ASSERT_TRUE(restored.TryConnect());
  EXPECT_EQ(restored.GetConnection().ExecuteScalar("SELECT xName FROM xFluesse").AsString(), "kept flow");
  restored.Disconnect();
  // A file already at the path is not overwritten.
  EXPECT_ANY_THROW(restored.RestoreFromFile(backup));
}

TEST_F(SqliteStoreBackupTest, SafetyBackupsAreDatedAndNumberedOnTheSameDay) {
  test::TMessageRecorder messages;
  ASSERT_TRUE(store_->CreateSafetyBackup(true, ""));
  ASSERT_TRUE(store_->CreateSafetyBackup(true, ""));
  const std::string base = CombinePath(dir_.File("backups"), store_->GetShortName() + " sav_" + TodayFileStamp());
  EXPECT_TRUE(FileExistsLong(base + ".zcd"));
  EXPECT_TRUE(FileExistsLong(base + "_1.zcd"));
  EXPECT_TRUE(messages.texts.empty());
}

TEST_F(SqliteStoreBackupTest, RestoreRefusesUnsafeNamesAndContainersOfItsOwnKindOfStore) {
  struct Case {
    const char* data_type;
    const char* file_name;
    const char* error;
  };
  const std::string target = dir_.File("never.KuvoDB");
  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(target));
  int n = 0;
  for (const Case& c :
       {Case{"sqlite", "../escape.KuvoDB", "names the database file \"../escape.KuvoDB\", which is no plain file name"},
        Case{"SQLite", "*", "names the database file \"*\", which is no plain file name"},
        Case{"kuvodb_v1", "x.KuvoDB", "of data type \"kuvodb_v1\" cannot be restored"}}) {
    const std::string container_path = dir_.File("bad" + std::to_string(++n) + ".zcd");
    {
      TZipFileContainer container(container_path);
      container.EnsureOpen();
      container.AddText("not a database", "escape.KuvoDB");
      container.Contents().DataType = c.data_type;
      container.Contents().Filename = c.file_name;
      container.CreateNew();
    }
    EXPECT_NE(ErrorText([&] { store.RestoreFromFile(container_path); }).find(c.error), std::string::npos)
        << c.file_name;
    EXPECT_THROW(store.RestoreFromFile(container_path), EInvalidDatabaseException);
    EXPECT_FALSE(FileExistsLong(target));
    EXPECT_FALSE(FileExistsLong(dir_.File("escape.KuvoDB")));
  }
}

TEST_F(SqliteStoreBackupTest, CopiesGoByFileOrTableByTableAndAFailedCopyDeletesOnlyWhatItMade) {
  // Provider "sqlite": a copy of the file.
  const std::string file_copy = dir_.File("copy.KuvoDB");
  TSqLiteDatabaseInfo by_file(BuildSqliteStoreUrl(file_copy));
  store_->CopyDatabaseTo(by_file);
  EXPECT_TRUE(FileExistsLong(file_copy));

  // Table by table into a new database.
  const std::string table_copy = dir_.File("tables.KuvoDB");
  TSqLiteDatabaseInfo by_tables(BuildSqliteStoreUrl(table_copy));
  store_->CopyTablesTo(by_tables);
  ASSERT_TRUE(by_tables.TryConnect());
  EXPECT_EQ(by_tables.GetConnection().ExecuteScalar("SELECT xName FROM xFluesse").AsString(), "kept flow");
  EXPECT_EQ(by_tables.GetVersion(), 6115);
  by_tables.Disconnect();

  // Stopped by its callback: a target made by the copy is deleted ...
  const std::string stopped_copy = dir_.File("stopped.KuvoDB");
  TSqLiteDatabaseInfo stopped(BuildSqliteStoreUrl(stopped_copy));
  EXPECT_THROW(store_->CopyTablesTo(stopped, nullptr, [](int32_t, int32_t, int32_t stage) { return stage < 2; }),
               EAbort);
  EXPECT_FALSE(FileExistsLong(stopped_copy));
  // ... a target that held a database before is left alone.
  EXPECT_ANY_THROW(store_->CopyTablesTo(by_tables));
  EXPECT_TRUE(FileExistsLong(table_copy));
  ASSERT_TRUE(by_tables.TryConnect());
  EXPECT_EQ(by_tables.GetConnection().ExecuteScalarInt("SELECT COUNT(*) FROM xFluesse"), 1);
  by_tables.Disconnect();
}

}  // namespace
}  // namespace sqlite_store_backup_test
}  // namespace kuvo
