// Files kept in a database, on a real encrypted database: written, listed,
// read back, replaced and deleted by any form of their name; free names for
// taken ones; import and export with their disk files; the refusal of names
// that would leave their folder; the columns an older database lacks; stores
// without a files table; and the file-object maker a higher layer registers.
#include "storage/file_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/guid.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/database_list.h"
#include "storage/declared_schema.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace file_manager_test {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

using test::ErrorText;

std::string ContentOf(IStoredFile& file) {
  TStream& content = file.GetContent();
  const int64_t position = content.Position();
  content.SetPosition(0);
  std::string bytes(static_cast<size_t>(content.Size()), '\0');
  if (!bytes.empty()) content.ReadBuffer(bytes.data(), bytes.size());
  content.SetPosition(position);
  return bytes;
}

void SetContent(IStoredFile& file, const std::string& bytes) {
  file.ClearContent();
  file.GetContent().Write(bytes.data(), bytes.size());
}

// One encrypted database for the suite, kept connected (a keyed open is
// slow). Each test starts with no stored file.
class FileManagerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    store_ = new TSqLiteDatabaseInfo(BuildSqliteStoreUrl(dir_->File("files.KuvoDB")));
    store_->CreateDatabase();
    store_->Connect();
  }
  static void TearDownTestSuite() {
    store_->Disconnect();
    delete store_;
    delete dir_;
  }
  void SetUp() override {
    Exec("DELETE FROM xFiles");
    manager_ = CreateFileManager(*store_);
  }
  void TearDown() override { EXPECT_EQ(store_->OpenCount(), 1); }

  static void Exec(const std::string& sql) { store_->GetConnection().ExecScript(sql); }
  static std::string Text(const std::string& sql) {
    return VarToDisplayStr(store_->GetConnection().ExecuteScalar(sql), "(null)");
  }
  static int32_t Rows() { return store_->GetConnection().ExecuteScalarInt("SELECT COUNT(*) FROM xFiles"); }

  static TempDir* dir_;
  static TSqLiteDatabaseInfo* store_;
  IFileManagerPtr manager_;
  TempDir disk_;
};

TempDir* FileManagerTest::dir_ = nullptr;
TSqLiteDatabaseInfo* FileManagerTest::store_ = nullptr;

TEST_F(FileManagerTest, AFileIsWrittenListedReadBackReplacedAndDeleted) {
  IStoredFilePtr file = manager_->CreateFile("Report.XML");
  EXPECT_EQ(file->GetFileName(), "Report.XML");
  EXPECT_EQ(file->GetNormalizedFileName(), "report.xml");
  SetContent(*file, std::string("first\0bytes", 11));
  manager_->SaveFile(*file);

  EXPECT_EQ(manager_->GetFileNames(), std::vector<std::string>{"report.xml"});
  EXPECT_TRUE(manager_->FileExists("C:\\Temp\\Report.XML"));
  EXPECT_TRUE(manager_->FileExists("report.xml"));
  EXPECT_TRUE(manager_->FileExists("/home/anna/REPORT.xml"));
  EXPECT_FALSE(manager_->FileExists("report.xm"));
  EXPECT_EQ(Text("SELECT xFileType FROM xFiles"), ".XML");
  EXPECT_EQ(Text("SELECT xGROUP FROM xFiles"), GuidToStr(kPublicGroupGuid));
  EXPECT_NE(Text("SELECT xDatum_Zeit FROM xFiles"), "(null)");

  IStoredFilePtr read = manager_->GetFile("C:\\Temp\\REPORT.XML");
  EXPECT_EQ(ContentOf(*read), std::string("first\0bytes", 11));
  EXPECT_EQ(read->GetContent().Position(), 0);
  EXPECT_EQ(read->GetFileName(), "report.xml");
  auto& stored = dynamic_cast<TStoredFile&>(*read);
  EXPECT_FALSE(IsNullGuid(stored.Guid()));
  EXPECT_EQ(stored.Guid(), dynamic_cast<TStoredFile&>(*file).Guid());
  EXPECT_EQ(Text("SELECT xGUID FROM xFiles"), GuidToStr(stored.Guid()));
  EXPECT_GT(stored.LastChange(), 0.0);

  SetContent(*read, "second");
  manager_->SaveFile(*read);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(ContentOf(*manager_->GetFile("report.xml")), "second");
  EXPECT_EQ(Text("SELECT xGUID FROM xFiles"), GuidToStr(stored.Guid()));

  manager_->DeleteFile("c:\\elsewhere\\Report.Xml");
  EXPECT_FALSE(manager_->FileExists("report.xml"));
  EXPECT_TRUE(manager_->GetFileNames().empty());
  manager_->DeleteFile("report.xml");  // nothing left to delete
}

TEST_F(FileManagerTest, CreatingATakenNameGivesTheFirstFreeNumberedName) {
  EXPECT_EQ(manager_->CreateFile("a.txt")->GetFileName(), "a.txt");
  EXPECT_EQ(manager_->CreateFile("a.txt")->GetFileName(), "a_1.txt");
  EXPECT_EQ(manager_->CreateFile("A.TXT")->GetFileName(), "A_2.TXT");
  // A folder stays in the name while the key is free, and goes with it.
  IStoredFilePtr with_folder = manager_->CreateFile("C:\\x\\b.txt");
  EXPECT_EQ(with_folder->GetFileName(), "C:\\x\\b.txt");
  EXPECT_EQ(with_folder->GetNormalizedFileName(), "b.txt");
  EXPECT_EQ(manager_->CreateFile("C:\\x\\b.txt")->GetFileName(), "b_1.txt");
  EXPECT_EQ(manager_->GetFileNames(), (std::vector<std::string>{"a.txt", "a_1.txt", "a_2.txt", "b.txt", "b_1.txt"}));
}

TEST_F(FileManagerTest, ReadingAFileThatIsNotStoredWritesNothing) {
  IStoredFilePtr file = manager_->GetFile("Notes.txt");
  EXPECT_TRUE(file->IsContentEmpty());
  EXPECT_EQ(file->GetFileName(), "Notes.txt");
  EXPECT_FALSE(manager_->FileExists("notes.txt"));
  EXPECT_EQ(Rows(), 0);
}

TEST_F(FileManagerTest, ImportAndExportCarryTheBytesOfDiskFiles) {
  const std::string missing = disk_.File("missing.csv");
  EXPECT_EQ(ErrorText([&] { manager_->ImportFile(missing); }), "File should exists: " + missing);
  EXPECT_THROW(manager_->ImportFile(missing), EFileShouldExists);
  EXPECT_EQ(Rows(), 0);

  const std::string source = disk_.File("Data.csv");
  WriteFileBytes(source, "a;b\r\n1;2\r\n");
  IStoredFilePtr imported = manager_->ImportFile(source);
  EXPECT_EQ(imported->GetFileName(), source);
  EXPECT_EQ(ContentOf(*manager_->GetFile("data.csv")), "a;b\r\n1;2\r\n");
  EXPECT_EQ(manager_->ImportFile(source)->GetFileName(), "Data_1.csv");

  const std::string folder = CombinePath(disk_.Path(), "out/sub");
  const std::string first = manager_->ExportFile("C:\\Import\\Data.csv", folder);
  EXPECT_EQ(first, CombinePath(folder, "Data.csv"));
  EXPECT_EQ(ReadFileBytes(first), "a;b\r\n1;2\r\n");
  // A name taken on disk gives another, free one; the first file stays.
  WriteFileBytes(first, "mine");
  const std::string second = manager_->ExportFile("data\\Data.csv", folder);
  EXPECT_EQ(second, CombinePath(folder, "Data (2).csv"));
  EXPECT_EQ(ReadFileBytes(second), "a;b\r\n1;2\r\n");
  EXPECT_EQ(ReadFileBytes(first), "mine");
}

TEST_F(FileManagerTest, NamesThatWouldLeaveTheirFolderAreRefused) {
  const std::string folder = CombinePath(disk_.Path(), "export");
  for (const char* name : {"..", "x/..", "C:\\docs\\..", ".", "", "dir/", "a\x01z.txt"}) {
    EXPECT_EQ(ErrorText([&] { manager_->CreateFile(name); }),
              std::string("Invalid name for a file kept in a database: \"") + name + "\"")
        << name;
    EXPECT_THROW(manager_->GetFile(name), EStoredFileNameError) << name;
    EXPECT_THROW(manager_->ExportFile(name, folder), EStoredFileNameError) << name;
  }
  TStoredFile dots("..");
  EXPECT_THROW(manager_->SaveFile(dots), EStoredFileNameError);
  EXPECT_EQ(Rows(), 0);
  EXPECT_FALSE(DirectoryExistsLong(folder));

  // Rows of a database from elsewhere whose keys hold folders: what is
  // written out lands in the folder under the plain file name.
  Exec("INSERT INTO xFiles (xFileName, xFileContent) VALUES ('..\\..\\evil.txt', X'6576696C')");
  Exec("INSERT INTO xFiles (xFileName, xFileContent) VALUES ('../up.txt', X'7570')");
  EXPECT_EQ(manager_->GetFileNames(), (std::vector<std::string>{"../up.txt", "..\\..\\evil.txt"}));
  EXPECT_EQ(manager_->ExportFile("../up.txt", folder), CombinePath(folder, "up.txt"));
  EXPECT_FALSE(FileExistsLong(CombinePath(disk_.Path(), "up.txt")));
  EXPECT_EQ(manager_->ExportFile("..\\..\\evil.txt", folder), CombinePath(folder, "evil.txt"));
  EXPECT_FALSE(FileExistsLong(CombinePath(disk_.Path(), "evil.txt")));
}

TEST_F(FileManagerTest, AMakerRegisteredByAHigherLayerMakesTheFileObjects) {
  struct TMarkedFile : TStoredFile {
    using TStoredFile::TStoredFile;
  };
  struct TMaker final : IStoredFileFactory {
    IStoredFilePtr CreateStoredFile(std::string_view name) override {
      ++made;
      return std::make_shared<TMarkedFile>(name);
    }
    int made = 0;
  } maker;
  TScopedService<IStoredFileFactory> registration(GetStoredFileFactorySlot(), &maker);
  IStoredFilePtr created = manager_->CreateFile("m.txt");
  IStoredFilePtr read = manager_->GetFile("m.txt");
  EXPECT_NE(dynamic_cast<TMarkedFile*>(created.get()), nullptr);
  EXPECT_NE(dynamic_cast<TMarkedFile*>(read.get()), nullptr);
  EXPECT_EQ(maker.made, 2);
}

TEST_F(FileManagerTest, AStoreThatCannotConnectRaises) {
  TSqLiteDatabaseInfo missing(BuildSqliteStoreUrl(disk_.File("none.KuvoDB")));
  IFileManagerPtr manager = CreateFileManager(missing);
  EXPECT_THROW(manager->FileExists("a.txt"), EDatabaseConnectionFailed);
  EXPECT_THROW(manager->CreateFile("a.txt"), EDatabaseConnectionFailed);
  EXPECT_FALSE(FileExistsLong(disk_.File("none.KuvoDB")));
}

// ---------------------------------------------------------------- other stores

TEST(FileManagerOtherStores, AStoreWithoutFilesTableHoldsNoFiles) {
  TFileStreamDatabaseInfo store(nullptr);
  IFileManagerPtr manager = CreateFileManager(store);
  EXPECT_FALSE(manager->FileExists("a.txt"));
  IStoredFilePtr file = manager->GetFile("a.txt");
  EXPECT_EQ(file->GetFileName(), "a.txt");
  EXPECT_TRUE(file->IsContentEmpty());
  manager->SaveFile(*file);
  manager->DeleteFile("a.txt");
  EXPECT_FALSE(manager->FileExists("a.txt"));
  EXPECT_TRUE(manager->GetFileNames().empty());
  EXPECT_EQ(store.ConnectCount(), 0);
}

TEST(FileManagerOtherStores, ADatabaseBefore6102KeepsNoTimeGuidOrGroup) {
  TempDir dir;
  const std::string path = dir.File("old.KuvoDB");
  {
    TDbConnection connection;
    TDbOptions options;
    options.SetProvider("SQLite");
    options.SetDatabaseName(path);
    options.GetQueryList().SetValue("ForceCreateDatabase", "True");
    connection.ConnectTo(options, kConnectCreate);
    TCommonDatabaseStructure structure;
    connection.ExecuteSQL(SQLiteCreateTableSQL(structure.GetFieldList("xSysData")));
    connection.ExecuteSQL(SQLiteCreateTableSQL(structure.GetFieldList("xFiles")));
    connection.ExecuteSQL("INSERT INTO xSysData (xID, xStringData, xIntData) VALUES (88000, 'old', 6101)");
  }
  TSqLiteDatabaseInfo store(BuildSqliteStoreUrl(path) + "&UnEncrypted=True");
  TStoreConnection connection(store);
  ASSERT_TRUE(connection.Connected());
  ASSERT_EQ(store.GetVersion(), 6101);
  IFileManagerPtr manager = CreateFileManager(store);
  IStoredFilePtr file = manager->CreateFile("old.txt");
  SetContent(*file, "x");
  manager->SaveFile(*file);
  TDbConnection& db = store.GetConnection();
  EXPECT_TRUE(db.ExecuteScalar("SELECT xGUID FROM xFiles").IsEmptyOrNull());
  EXPECT_TRUE(db.ExecuteScalar("SELECT xDatum_Zeit FROM xFiles").IsEmptyOrNull());
  EXPECT_TRUE(db.ExecuteScalar("SELECT xGROUP FROM xFiles").IsEmptyOrNull());
  // Read back into the public group.
  db.ExecScript("UPDATE xFiles SET xGROUP = '{11111111-2222-3333-4444-555555555555}'");
  auto read = std::dynamic_pointer_cast<TStoredFile>(manager->GetFile("old.txt"));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GroupGuid(), kPublicGroupGuid);
  EXPECT_TRUE(IsNullGuid(read->Guid()));
  EXPECT_EQ(ContentOf(*read), "x");
}

}  // namespace
}  // namespace file_manager_test
}  // namespace kuvo
