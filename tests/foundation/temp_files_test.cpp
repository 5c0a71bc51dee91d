// Temporary files and folders: the names handed out, the clean-up at the end
// of the manager's life, releasing, the confinement of folder deletion to the
// process folder, and the checks of the temporary data folder.
#include "foundation/temp_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "foundation/number_text.h"
#include "foundation/system_info.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace temp_files_test {
namespace {

namespace fs = std::filesystem;

class TempFilesTest : public ::testing::Test {
 protected:
  std::string DataFolder() const { return dir_.File("tmpdata"); }
  std::string ProcessFolder() const { return DataFolder() + "/" + IntToText(::getpid()); }

  test::TempDir dir_;
};

TEST_F(TempFilesTest, RootFolderIsPrivateProcessFolderInTheTempDataFolder) {
  TTempFileManager manager(DataFolder());
  EXPECT_TRUE(manager.RootFolder().empty());
  EXPECT_EQ(manager.GetRootFolder(), ProcessFolder());
  struct stat st {};
  ASSERT_EQ(::stat(DataFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(ProcessFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(TempFilesTest, FileNamesCountFromZeroAndSkipExistingFiles) {
  TTempFileManager manager(DataFolder());
  EXPECT_EQ(manager.GetTempFileName(".xml"), ProcessFolder() + "/temp0.xml");
  test::WriteFileBytes(ProcessFolder() + "/temp1.xml", "x");
  EXPECT_EQ(manager.GetTempFileName(".xml"), ProcessFolder() + "/temp2.xml");
  EXPECT_EQ(manager.GetTempFileName(""), ProcessFolder() + "/temp3");
  EXPECT_FALSE(fs::exists(ProcessFolder() + "/temp0.xml"));  // names only
  EXPECT_EQ(manager.Files().size(), 3u);
}

TEST_F(TempFilesTest, FolderNamesNeverRepeatAndSkipExistingFolders) {
  TTempFileManager manager(DataFolder());
  std::string first = manager.GetTempFolderName();
  EXPECT_EQ(first, ProcessFolder() + "/tempFolder0");
  EXPECT_FALSE(fs::exists(first));
  fs::create_directory(ProcessFolder() + "/tempFolder1");
  EXPECT_EQ(manager.GetTempFolderName(), ProcessFolder() + "/tempFolder2");
  std::string created = manager.CreateTempFolder();
  EXPECT_EQ(created, ProcessFolder() + "/tempFolder3");
  EXPECT_TRUE(fs::is_directory(created));
}

TEST_F(TempFilesTest, EverythingIsRemovedAtTheEndOfTheManagersLife) {
  std::string outside_file = dir_.File("outside.txt");
  std::string registered_folder;
  std::string created_folder;
  std::string unregistered_file;
  {
    TTempFileManager manager(DataFolder());
    test::WriteFileBytes(manager.GetTempFileName(".tmp"), "a");
    test::WriteFileBytes(outside_file, "b");
    manager.RegisterFile(outside_file);
    created_folder = manager.CreateTempFolder();
    test::WriteFileBytes(created_folder + "/inner.txt", "c");
    registered_folder = manager.GetRootFolder() + "/mine";
    fs::create_directories(registered_folder + "/deep");
    manager.RegisterFolder(registered_folder);
    unregistered_file = manager.GetRootFolder() + "/stray.bin";
    test::WriteFileBytes(unregistered_file, "d");
  }
  EXPECT_FALSE(fs::exists(outside_file));
  EXPECT_FALSE(fs::exists(created_folder));
  EXPECT_FALSE(fs::exists(registered_folder));
  EXPECT_FALSE(fs::exists(unregistered_file));
  EXPECT_FALSE(fs::exists(ProcessFolder()));
  EXPECT_TRUE(fs::exists(DataFolder()));
}

TEST_F(TempFilesTest, ReleaseWithoutDeleteKeepsTheFileAndTakesItOutOfTheCleanUp) {
  std::string kept = dir_.File("kept.txt");
  std::string deleted = dir_.File("deleted.txt");
  test::WriteFileBytes(kept, "k");
  test::WriteFileBytes(deleted, "d");
  {
    TTempFileManager manager(DataFolder());
    manager.RegisterFile(kept);
    manager.RegisterFile(kept);  // duplicates allowed: the first is released
    manager.RegisterFile(deleted);
    manager.ReleaseFile(kept, false);
    ASSERT_EQ(manager.Files().size(), 2u);
    manager.ReleaseFile(kept, false);
    manager.ReleaseFile(deleted, true);
    EXPECT_FALSE(fs::exists(deleted));
    EXPECT_TRUE(manager.Files().empty());
  }
  EXPECT_TRUE(fs::exists(kept));
}

TEST_F(TempFilesTest, ReleaseFolderDeletesItsTree) {
  TTempFileManager manager(DataFolder());
  std::string folder = manager.CreateTempFolder();
  test::WriteFileBytes(folder + "/a.txt", "a");
  manager.ReleaseFolder(folder, true);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(manager.Folders().empty());
}

// A folder registered from outside the process folder would be deleted with
// everything in it at program end.
TEST_F(TempFilesTest, OutsideFolderIsRefusedAndNeverDeleted) {
  std::string outside = dir_.File("precious");
  fs::create_directories(outside + "/sub");
  test::WriteFileBytes(outside + "/sub/data.txt", "keep me");
  {
    TTempFileManager manager(DataFolder());
    std::string root = manager.GetRootFolder();
    fs::create_directory_symlink(outside, root + "/link");
    const std::string refused[] = {
        outside,                  // plainly outside
        root + "/../precious",    // leaves by ".."
        root + "/a/../../x",      // leaves by ".." further down
        DataFolder(),             // the folder above the process folder
        root + "/link/sub",       // inside by its text, outside through a link
        "relative/folder",        // resolved against the current folder
        "",
    };
    for (const std::string& path : refused) {
      SCOPED_TRACE(path);
      EXPECT_THROW(manager.RegisterFolder(path), EInvalidOperation);
      EXPECT_THROW(manager.ReleaseFolder(path, true), EInvalidOperation);
    }
    EXPECT_TRUE(manager.Folders().empty());
    try {
      manager.RegisterFolder(outside);
    } catch (const EInvalidOperation& error) {
      EXPECT_EQ(std::string(error.what()), "Temporary folder \"" + outside +
                                               "\" lies outside the process's temporary folder \"" + root + "\"");
    }
    // The link itself lies inside: deleting it removes the link only.
    manager.RegisterFolder(root + "/link");
  }
  EXPECT_EQ(test::ReadFileBytes(outside + "/sub/data.txt"), "keep me");
  EXPECT_FALSE(fs::exists(ProcessFolder()));
}

TEST_F(TempFilesTest, UnsafeTempDataFolderIsRefused) {
  {
    SCOPED_TRACE("writable by others");
    fs::create_directory(DataFolder());
    ::chmod(DataFolder().c_str(), 0777);
    TTempFileManager manager(DataFolder());
    EXPECT_THROW(manager.GetTempFileName(".xml"), ETempFolderNotSafe);
    EXPECT_FALSE(fs::exists(ProcessFolder()));
  }
  {
    SCOPED_TRACE("a link");
    std::string link = dir_.File("link");
    fs::create_directory(dir_.File("target"));
    fs::create_directory_symlink(dir_.File("target"), link);
    TTempFileManager manager(link);
    EXPECT_THROW(manager.GetRootFolder(), ETempFolderNotSafe);
  }
  if (::geteuid() == 0) {
    SCOPED_TRACE("owned by another user");
    std::string foreign = dir_.File("foreign");
    fs::create_directory(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    TTempFileManager manager(foreign);
    EXPECT_THROW(manager.GetRootFolder(), ETempFolderNotSafe);
  }
}

TEST(TempFileManagerInstance, UsesTheTempDataFolder) {
  TTempFileManager& manager = TTempFileManager::Instance();
  EXPECT_EQ(&manager, &TTempFileManager::Instance());
  std::string expected = GetSpecialFolder(sfTempData);
  while (!expected.empty() && expected.back() == '/') expected.pop_back();
  EXPECT_EQ(manager.GetRootFolder(), expected + "/" + IntToText(::getpid()));
}

}  // namespace
}  // namespace temp_files_test
}  // namespace kuvo
