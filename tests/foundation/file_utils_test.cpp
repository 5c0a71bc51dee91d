// File and path utilities: the path-text rules on Windows-style and native
// texts, the one mapping to native paths, and the file operations with their
// errors (EOSError with errno and a detail naming the file).
#include "foundation/file_utils.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/date_time.h"
#include "foundation/errors.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace file_utils_test {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

bool RunningAsRoot() { return ::geteuid() == 0; }

template <class F>
EOSError CatchOSError(F&& f) {
  try {
    f();
  } catch (const EOSError& e) {
    return e;
  }
  ADD_FAILURE() << "no EOSError";
  return EOSError(0, "");
}

// ---- Path texts ----------------------------------------------------------------

TEST(PathText, ToNativePathMapsStoredTexts) {
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\data\\a.db", "/data/a.db"},       // the drive's root is the root
      {"c:/a/b", "/a/b"},
      {"C:", "/"},
      {"C:x.txt", "C:x.txt"},                 // drive-relative: left as it is
      {"\\\\srv\\share\\x", "//srv/share/x"},
      {"\\\\?\\C:\\a", "/a"},
      {"\\\\?\\UNC\\srv\\share", "//srv/share"},
      {"\\\\.\\C:\\x", "/x"},
      {"/home/anna/a.db", "/home/anna/a.db"},
      {"/home/anna/db\\x.zrm", "/home/anna/db/x.zrm"},
      {"rel\\x", "rel/x"},
      {"<DB-directory>\\x", "<DB-directory>/x"},
      {"", ""},
  };
  for (const auto& [text, native] : cases) {
    EXPECT_EQ(ToNativePath(text), native) << text;
    EXPECT_EQ(ToLongPath(text), native) << text;
  }
}

TEST(PathText, NormalizePathResolvesDotsAndPrefixes) {
  const std::pair<const char*, const char*> cases[] = {
      {"\\\\?\\UNC\\srv\\share\\x", "\\\\srv\\share\\x"},
      {"\\\\?\\C:\\x", "C:\\x"},
      {"\\\\.\\C:\\x", "C:\\x"},
      {"C:\\a\\..\\b\\.\\c", "C:\\b\\c"},
      {"C:/a/b", "C:\\a\\b"},
      {"C:\\a\\", "C:\\a\\"},
      {"C:\\..\\..", "C:\\"},
      {"\\\\srv\\share\\..\\x", "\\\\srv\\share\\x"},
      {"\\\\srv", "\\\\srv"},
      {"\\x\\..\\y", "\\y"},
      {"/a/../../b", "/b"},
      {"/home/anna/db\\x", "/home/anna/db/x"},
      {"/a//b/", "/a/b/"},
      {"", ""},
  };
  for (const auto& [text, full] : cases) EXPECT_EQ(NormalizePath(text), full) << text;
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(NormalizePath("x\\y"), cwd + "/x/y");
  EXPECT_EQ(NormalizePath("."), cwd);
}

struct CombineCase {
  const char* base;
  const char* relative;
  bool normalize;
  const char* result;
};

TEST(PathText, CombinePath) {
  const CombineCase cases[] = {
      {"C:\\a", "\\b\\c", false, "C:\\a\\b\\c"},
      {"C:\\a\\", "D:\\x", false, "D:\\x"},
      {"", "rel", false, "rel"},
      {"C:\\a", "", false, "C:\\a\\"},
      {"C:\\a", "..\\b", true, "C:\\b"},
      {"C:\\a", "\\\\srv\\s", false, "\\\\srv\\s"},
      {"C:\\a", "\\\\?\\C:\\x", false, "\\\\?\\C:\\x"},
      {"/home/anna", "db\\x.zrm", false, "/home/anna/db\\x.zrm"},
      {"/home/anna", "/etc/x", false, "/etc/x"},  // a native absolute path replaces
      {"/home/anna/", "a.db", false, "/home/anna/a.db"},
      {"/home/anna", "../bob/a.db", true, "/home/bob/a.db"},
      {"dir", "f.txt", false, "dir/f.txt"},
      {"dir", "sub\\f.txt", false, "dir\\sub\\f.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(CombinePath(c.base, c.relative, c.normalize), c.result) << c.base << " + " << c.relative;
  try {
    CombinePath("", "");
    FAIL();
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "Base and Relative path is empty");
  }
}

TEST(PathText, AbsolutePathTests) {
  struct Case {
    const char* path;
    bool rooted;
    bool unc;
  };
  const Case cases[] = {
      {"C:", false, false},          {"C:x", false, false},       {"C:\\", true, false},
      {"C:/x", true, false},         {"\\x", true, false},        {"\\", true, false},
      {"/home/x", true, false},      {"/", true, false},          {"\\\\x", false, true},
      {"\\\\srv\\share", false, true}, {"//srv/share", false, true}, {"\\\\?\\UNC\\srv\\s", false, true},
      {"\\\\?\\C:\\x", false, false}, {"\\\\", false, false},       {"\\\\a|b", false, false},
      {"\\\\srv\\*.txt", false, true}, {"rel\\x", false, false},    {"", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(IsDriveOrRootedPath(c.path), c.rooted);
    EXPECT_EQ(IsUncPath(c.path), c.unc);
    EXPECT_EQ(IsAbsolutePath(c.path), c.rooted || c.unc);
  }
}

TEST(PathText, NameParts) {
  struct Case {
    const char* path;
    const char* name;
    const char* ext;
    const char* stem;
    const char* file_path;
    const char* dir;
  };
  const Case cases[] = {
      {"C:\\d\\archive.tar.gz", "archive.tar.gz", ".gz", "archive.tar", "C:\\d\\", "C:\\d"},
      {"C:\\x.txt", "x.txt", ".txt", "x", "C:\\", "C:\\"},
      {"C:x.txt", "x.txt", ".txt", "x", "C:", "C:"},
      {"/home/u/a.b/c", "c", "", "c", "/home/u/a.b/", "/home/u/a.b"},
      {"/tmp/report 10:30.txt", "report 10:30.txt", ".txt", "report 10:30", "/tmp/", "/tmp"},
      {"/a", "a", "", "a", "/", "/"},
      {"name", "name", "", "name", "", ""},
      {"dir\\", "", "", "", "dir\\", "dir"},
      {"a.", "a.", ".", "a", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFileName(c.path), c.name);
    EXPECT_EQ(GetFileExt(c.path), c.ext);
    EXPECT_EQ(GetFileNameWithoutExt(c.path), c.stem);
    EXPECT_EQ(GetFilePath(c.path), c.file_path);
    EXPECT_EQ(GetFileDir(c.path), c.dir);
  }
  EXPECT_EQ(GetParentDir("C:\\a\\b"), "C:\\a");
  EXPECT_EQ(GetParentDir("/home/u/"), "/home");
}

TEST(PathText, Extensions) {
  EXPECT_TRUE(HasFileExt("a.TXT", {"txt", ".csv"}));
  EXPECT_FALSE(HasFileExt("a.txt.bak", {"txt"}));
  EXPECT_TRUE(HasFileExt("a.Csv", std::vector<std::string>{"zrm", "CSV"}));
  EXPECT_EQ(EnsureFileExt("a", "log"), "a.log");
  EXPECT_EQ(EnsureFileExt("a.LOG", ".log"), "a.LOG");
  EXPECT_EQ(EnsureFileExt("", "log"), "");
  EXPECT_EQ(ReplaceFileExtension("a.txt", "csv"), "a.csv");
  EXPECT_EQ(ReplaceFileExtension("a", ".csv"), "a.csv");
  EXPECT_EQ(ReplaceFileExtension("d\\a.txt", ""), "d\\a");
  EXPECT_EQ(ReplaceFileExtension("d.x\\a", "b"), "d.x\\a.b");
  EXPECT_EQ(InsertFileNameSuffix("C:\\d\\help.pdf", ".DE"), "C:\\d\\help.DE.pdf");
  EXPECT_EQ(InsertFileNameSuffix("/opt/kuvo/SysData/dash.html", ".JA"), "/opt/kuvo/SysData/dash.JA.html");
  EXPECT_EQ(DottedFileExt("txt"), ".txt");
  EXPECT_EQ(DottedFileExt(".txt"), ".txt");
  EXPECT_EQ(DottedFileExt(""), "");
  EXPECT_EQ(UndottedFileExt(".txt"), "txt");
  EXPECT_EQ(UndottedFileExt(""), "");
}

TEST(PathText, ReplaceInvalidFileNameChars) {
  EXPECT_EQ(ReplaceInvalidFileNameChars("a:b?c", U'_'), "a_b_c");
  EXPECT_EQ(ReplaceInvalidFileNameChars("a/b\\c|d\"e<f>g*h\x01i\x7Fj", U'-'), "a-b-c-d-e-f-g-h-i-j");
  EXPECT_EQ(ReplaceInvalidFileNameChars("\xC3\xA4:", U'\u00E9'), "\xC3\xA4\xC3\xA9");
  try {
    ReplaceInvalidFileNameChars("a", 0);
    FAIL();
  } catch (const EArgumentException& e) {
    EXPECT_EQ(e.Message(), "aReplacementChar may not be #0");
  }
}

TEST(PathText, SamePath) {
  EXPECT_TRUE(SamePath("C:\\a\\f.txt", "c:/a/./f.txt"));
  EXPECT_TRUE(SamePath("/tmp/a/./f", "/tmp/a/f"));
  EXPECT_TRUE(SamePath("/tmp/a/../b", "/tmp/b"));
  // Linux file names are case-sensitive: these are two files.
  EXPECT_FALSE(SamePath("/tmp/A", "/tmp/a"));
  EXPECT_FALSE(SamePath("C:\\A\\F.TXT", "C:\\a\\f.txt"));
  EXPECT_TRUE(SamePath("", ""));
  EXPECT_FALSE(SamePath("", "a"));
}

TEST(PathText, FileMasks) {
  EXPECT_TRUE(MatchesFileMask("a.TXT", "*.txt"));
  EXPECT_TRUE(MatchesFileMask("a.txt", "*.*"));
  EXPECT_TRUE(MatchesFileMask("noext", "*.*"));
  EXPECT_FALSE(MatchesFileMask("ab.txt", "?.txt"));
  EXPECT_TRUE(MatchesFileMask("b.txt", "?.txt"));
  EXPECT_FALSE(MatchesFileMask("a.txt.bak", "*.txt"));
  EXPECT_TRUE(MatchesFileMask("help.DE.pdf", "help*.pdf"));
  EXPECT_TRUE(MatchesFileMask("\xC3\x84.txt", "\xC3\xA4.*"));  // Ä matches ä
}

TEST(OSError, MessageNamesCodeSystemTextAndDetail) {
  EXPECT_EQ(OSErrorMessage(ENOENT, "Filename: x"), "System Error.  Code: 2.\nNo such file or directory\nFilename: x");
  EXPECT_EQ(OSErrorMessage(EACCES), "System Error.  Code: 13.\nPermission denied");
  EXPECT_EQ(OSErrorMessage(0), "A call to an OS function failed");
  EOSError e = CatchOSError([] { RaiseOSError(EEXIST, "Dir: d"); });
  EXPECT_EQ(e.ErrorCode(), EEXIST);
}

// ---- Files and folders ---------------------------------------------------------

class FileOps : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }
  std::string Make(const std::string& name, const std::string& content = "data") const {
    std::string p = Path(name);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    WriteFileBytes(p, content);
    return p;
  }
  TempDir dir_;
};

TEST_F(FileOps, ExistenceFollowsTheStoredTextStyle) {
  Make("sub/f.txt");
  std::string windows_style = dir_.Path() + "\\sub\\f.txt";
  EXPECT_TRUE(FileExistsLong(windows_style));
  EXPECT_FALSE(FileMissing(windows_style));
  EXPECT_FALSE(FileExistsLong(dir_.Path() + "\\sub"));
  EXPECT_TRUE(DirectoryExistsLong(dir_.Path() + "\\sub\\"));
  EXPECT_FALSE(DirectoryExistsLong(windows_style));
  EXPECT_FALSE(FileExistsLong(Path("missing")));
  EXPECT_FALSE(FileExistsLong(""));
  ::symlink(Path("sub/f.txt").c_str(), Path("link").c_str());
  EXPECT_TRUE(FileExistsLong(Path("link")));
}

TEST_F(FileOps, DeleteFileIfExists) {
  std::string ro = Make("ro.txt");
  ::chmod(ro.c_str(), 0444);
  EXPECT_TRUE(DeleteFileIfExists(ro));
  EXPECT_FALSE(FileExistsLong(ro));
  EXPECT_FALSE(DeleteFileIfExists(ro));
  EXPECT_FALSE(DeleteFileIfExists(""));
  Make("d/sub/x");
  EXPECT_FALSE(DeleteFileIfExists(Path("d")));  // a folder is no file
}

TEST_F(FileOps, DeleteFileIfExistsRaisesWhenTheFolderForbidsIt) {
  if (RunningAsRoot()) GTEST_SKIP() << "root may delete anything";
  std::string f = Make("locked/f.txt");
  ::chmod(Path("locked").c_str(), 0555);
  EOSError e = CatchOSError([&] { DeleteFileIfExists(f); });
  ::chmod(Path("locked").c_str(), 0755);
  EXPECT_EQ(e.ErrorCode(), EACCES);
  EXPECT_EQ(e.Message(), OSErrorMessage(EACCES, "Filename: " + f));
}

TEST_F(FileOps, CopyFileNoOverwriteKeepsContentModeAndTime) {
  std::string src = Make("src.txt", "hello");
  ::chmod(src.c_str(), 0640);
  struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
  ::utimensat(AT_FDCWD, src.c_str(), times, 0);
  CopyFileNoOverwrite(src, Path("dst.txt"));
  EXPECT_EQ(ReadFileBytes(Path("dst.txt")), "hello");
  struct stat st {};
  ::stat(Path("dst.txt").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);

  EOSError exists = CatchOSError([&] { CopyFileNoOverwrite(src, Path("dst.txt")); });
  EXPECT_EQ(exists.ErrorCode(), EEXIST);
  EXPECT_NE(exists.Message().find("Source: " + src + " Target: " + Path("dst.txt")), std::string::npos);

  EOSError missing = CatchOSError([&] { CopyFileNoOverwrite(Path("none"), Path("new.txt")); });
  EXPECT_EQ(missing.ErrorCode(), ENOENT);
  EXPECT_FALSE(FileExistsLong(Path("new.txt")));
}

TEST_F(FileOps, OverwriteFileReplacesOrLeavesTheOldFileIntact) {
  std::string old_file = Make("old.txt", "old");
  std::string new_file = Make("new.txt", "new content");
  OverwriteFile(old_file, new_file);
  EXPECT_EQ(ReadFileBytes(old_file), "new content");
  EXPECT_EQ(ReadFileBytes(new_file), "new content");

  EOSError e = CatchOSError([&] { OverwriteFile(old_file, Path("missing.txt")); });
  EXPECT_EQ(e.ErrorCode(), ENOENT);
  EXPECT_NE(e.Message().find("Old: " + old_file + " New: " + Path("missing.txt")), std::string::npos);
  EXPECT_EQ(ReadFileBytes(old_file), "new content");
  // No stray copy is left beside it.
  int entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 2);
}

TEST_F(FileOps, CopyFileOverOntoItselfChangesNothing) {
  std::string f = Make("a/f.txt", "precious");
  CopyFileOver(f, dir_.Path() + "/a/./f.txt");
  CopyFileOver(dir_.Path() + "\\a\\f.txt", f);
  ::symlink(Path("a").c_str(), Path("alias").c_str());
  CopyFileOver(Path("alias/f.txt"), f);  // the same file through a link
  EXPECT_EQ(ReadFileBytes(f), "precious");
  CopyFileOver(f, Path("copy.txt"));
  EXPECT_EQ(ReadFileBytes(Path("copy.txt")), "precious");
}

TEST_F(FileOps, MoveNeverReplacesAnExistingTarget) {
  std::string a = Make("a.txt", "A");
  std::string b = Make("b.txt", "B");
  EOSError e = CatchOSError([&] { MoveFileOrRaise(a, b); });
  EXPECT_EQ(e.ErrorCode(), EEXIST);
  EXPECT_NE(e.Message().find("Source: " + a + " Target: " + b), std::string::npos);
  EXPECT_EQ(ReadFileBytes(a), "A");
  EXPECT_EQ(ReadFileBytes(b), "B");

  EXPECT_TRUE(RenameFileLong(a, Path("c.txt")));
  EXPECT_FALSE(FileExistsLong(a));
  EXPECT_EQ(ReadFileBytes(Path("c.txt")), "A");
  EXPECT_EQ(CatchOSError([&] { MoveFileOrRaise(a, Path("d.txt")); }).ErrorCode(), ENOENT);
}

TEST_F(FileOps, ForceDirectories) {
  std::string nested = dir_.Path() + "\\x\\y\\z\\";
  EXPECT_TRUE(ForceDirectoriesLong(nested));
  EXPECT_TRUE(DirectoryExistsLong(Path("x/y/z")));
  EXPECT_TRUE(ForceDirectoriesLong(nested));  // already there
  EXPECT_TRUE(ForceFileDirectory(Path("p/q/file.txt")));
  EXPECT_TRUE(DirectoryExistsLong(Path("p/q")));
  EXPECT_FALSE(ForceDirectoriesLong(""));

  std::string file = Make("plain");
  EXPECT_FALSE(ForceDirectoriesLong(file));  // a file stands in the way
  EOSError e = CatchOSError([&] { ForceDirectoriesLong(file + "/sub"); });
  EXPECT_EQ(e.ErrorCode(), ENOTDIR);
  EXPECT_NE(e.Message().find("Dir: " + file + "/sub"), std::string::npos);
}

TEST_F(FileOps, DeleteFilesInDirByMask) {
  Make("a.tmp");
  Make("B.TMP");
  Make("keep.txt");
  Make("sub.tmp/inner.tmp");
  DeleteFilesInDir(dir_.Path(), "*.tmp");
  EXPECT_FALSE(FileExistsLong(Path("a.tmp")));
  EXPECT_FALSE(FileExistsLong(Path("B.TMP")));
  EXPECT_TRUE(FileExistsLong(Path("keep.txt")));
  EXPECT_TRUE(FileExistsLong(Path("sub.tmp/inner.tmp")));
  DeleteAllFilesInDir(dir_.Path());
  EXPECT_FALSE(FileExistsLong(Path("keep.txt")));
  EXPECT_TRUE(DirectoryExistsLong(Path("sub.tmp")));
  try {
    DeleteFilesInDir("", "*.*");
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Directory must point to a location and may not be empty");
  }
}

TEST_F(FileOps, RemoveDirectoryTreeRemovesHiddenEntriesButNeverFollowsLinks) {
  TempDir outside;
  WriteFileBytes(outside.File("keep.txt"), "keep");
  Make("tree/a.txt");
  Make("tree/.hidden/b.txt");
  Make("tree/sub/deeper/.c");
  std::string ro = Make("tree/sub/ro.txt");
  ::chmod(ro.c_str(), 0444);
  ::symlink(outside.Path().c_str(), Path("tree/sub/link").c_str());
  RemoveDirectoryTree(Path("tree"));
  EXPECT_FALSE(DirectoryExistsLong(Path("tree")));
  EXPECT_EQ(ReadFileBytes(outside.File("keep.txt")), "keep");

  // A link given as the folder is removed, not what it points to.
  ::symlink(outside.Path().c_str(), Path("link").c_str());
  RemoveDirectoryTree(Path("link"));
  EXPECT_EQ(ReadFileBytes(outside.File("keep.txt")), "keep");
  struct stat st {};
  EXPECT_NE(::lstat(Path("link").c_str(), &st), 0);

  RemoveDirectoryTree(Path("missing"));  // nothing to do
  EXPECT_THROW(RemoveDirectoryTree(""), EInvalidOperation);
}

TEST_F(FileOps, FileDateAndSize) {
  test::ScopedTimeZone tz("CET-1");
  std::string f = Make("f.bin", "12345");
  // 2021-06-01 10:00:00 UTC, shown in local time one hour later.
  struct timespec times[2] = {{1622541600, 0}, {1622541600, 0}};
  ::utimensat(AT_FDCWD, f.c_str(), times, 0);
  TDateTime d = 0;
  ASSERT_TRUE(TryGetFileDate(f, d));
  EXPECT_NEAR(d, EncodeDateTime(2021, 6, 1, 11, 0, 0, 0), 1e-9);
  EXPECT_NEAR(GetFileDate(f), d, 1e-12);
  EXPECT_FALSE(TryGetFileDate(Path("missing"), d));
  EXPECT_EQ(GetFileDate(Path("missing")), 0.0);

  EXPECT_EQ(GetFileSizeLong(f), 5);
  EXPECT_EQ(GetFileSizeLong(Make("empty", "")), 0);
  EXPECT_EQ(GetFileSizeLong(Path("missing")), -1);
  EXPECT_EQ(GetFileSizeLong(dir_.Path()), -1);
}

TEST_F(FileOps, IsFileLockedSeesLocksOfOthers) {
  std::string f = Make("db.sqlite");
  EXPECT_FALSE(IsFileLocked(f));
  EXPECT_FALSE(IsFileLocked(Path("missing")));

  int holder = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_SH), 0);
  EXPECT_TRUE(IsFileLocked(f));
  ::close(holder);
  EXPECT_FALSE(IsFileLocked(f));
}

TEST_F(FileOps, IsFileLockedKeepsThisProcessesRecordLocks) {
  // Closing any descriptor of a file drops the process's POSIX locks on it;
  // the test must not open the file, or a database held here would lose its lock.
  std::string f = Make("db.sqlite");
  int fd = ::open(f.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
  EXPECT_TRUE(IsFileLocked(f));

  int probe = ::open(f.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  struct flock query {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(probe, F_OFD_GETLK, &query), 0);
  EXPECT_EQ(query.l_type, F_WRLCK);  // still held
  ::close(probe);
  ::close(fd);
}

TEST_F(FileOps, IsFileLockedWhenNotWritable) {
  if (RunningAsRoot()) GTEST_SKIP() << "root may write anything";
  std::string f = Make("ro.txt");
  ::chmod(f.c_str(), 0444);
  EXPECT_TRUE(IsFileLocked(f));
}

TEST_F(FileOps, CanCreateFileProbesWithoutLeavingAFile) {
  EXPECT_TRUE(CanCreateFile(Path("new.txt")));
  EXPECT_FALSE(FileExistsLong(Path("new.txt")));
  EXPECT_FALSE(CanCreateFile(Make("taken.txt")));
  EXPECT_FALSE(CanCreateFile(Path("no/such/dir/x")));
  EXPECT_FALSE(CanCreateFile(""));
}

TEST_F(FileOps, ReadOnlyAttribute) {
  std::string f = Make("f.txt");
  EXPECT_FALSE(HasReadOnlyAttr(f));
  EXPECT_TRUE(SetFileAttrLong(f, faReadOnly));
  EXPECT_TRUE(HasReadOnlyAttr(f));
  EXPECT_TRUE(IsFileReadOnly(f));
  EXPECT_TRUE(SetFileAttrLong(f, faNormal));
  EXPECT_FALSE(HasReadOnlyAttr(f));
  EXPECT_FALSE(IsFileReadOnly(f));
  EXPECT_FALSE(HasReadOnlyAttr(Path("missing")));
  EXPECT_FALSE(SetFileAttrLong(Path("missing"), faReadOnly));
}

TEST_F(FileOps, IsDirectoryReadOnlyLeavesNoProbe) {
  EXPECT_FALSE(IsDirectoryReadOnly(dir_.Path()));
  EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
  EXPECT_TRUE(IsDirectoryReadOnly(Path("missing")));
  if (RunningAsRoot()) return;  // root writes into any folder
  Make("ro/f.txt");
  ::chmod(Path("ro").c_str(), 0555);
  EXPECT_TRUE(IsDirectoryReadOnly(Path("ro")));
  EXPECT_TRUE(IsFileReadOnly(Path("ro/f.txt")));
  ::chmod(Path("ro").c_str(), 0755);
}

TEST(Drives, LinuxHasOneFixedRoot) {
  EXPECT_EQ(GetDriveTypeOf("C:\\"), dtFixed);
  EXPECT_EQ(GetDriveTypeOf("/x/"), dtNoRootDir);
  try {
    GetDriveTypeOf("C:");
    FAIL();
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Invalid Drive: \"C:\"");
  }
  EXPECT_EQ(GetLogicalDrivesOfTypes(0), std::vector<std::string>{"/"});
  EXPECT_EQ(GetFixedDrives(), std::vector<std::string>{"/"});
  EXPECT_TRUE(GetLogicalDrivesOfTypes(DriveTypeBit(dtRemote)).empty());
}

TEST_F(FileOps, FindFilesListsSubFoldersFirstAndNeverFolders) {
  Make("a.txt");
  Make("b.log");
  Make("sub/c.txt");
  Make("sub/deeper/d.TXT");
  Make("sub/x.txt/inner.log");  // a folder named like a match
  Make(".hidden/e.txt");
  ::symlink(Path("sub").c_str(), Path("link").c_str());
  std::string root = dir_.Path();
  std::vector<std::string> expected = {root + "/sub/deeper/d.TXT", root + "/sub/c.txt", root + "/a.txt"};
  EXPECT_EQ(FindFiles("*.txt", root, true), expected);
  EXPECT_EQ(FindFiles("*.txt", root, false), std::vector<std::string>{root + "/a.txt"});
  EXPECT_TRUE(FindFiles("*.txt", Path("missing"), true).empty());
}

TEST_F(FileOps, FileSearchFiltersHiddenAndFolders) {
  Make("f.txt");
  Make(".dot");
  Make("d/x");
  TFileSearch all{"*.*", dir_.Path()};
  std::vector<std::string> names;
  while (all.Next()) names.push_back(all.GetName() + (all.IsDirectory() ? "/" : "") + (all.IsDotEntry() ? "!" : ""));
  EXPECT_EQ(names, (std::vector<std::string>{"./!", "../!", ".dot", "d/", "f.txt"}));

  TFileSearch filtered{"*.*", dir_.Path()};
  filtered.SetAttributes(faDirectory);
  names.clear();
  while (filtered.Next()) names.push_back(filtered.GetName());
  EXPECT_EQ(names, (std::vector<std::string>{".", "..", "d", "f.txt"}));

  TFileSearch files_only{"*.*", dir_.Path()};
  files_only.SetAttributes(0);
  EXPECT_EQ(files_only.GetFullName(), dir_.Path() + "/f.txt");  // starts the search
  EXPECT_TRUE(files_only.Active());
  EXPECT_FALSE(files_only.Next());
  EXPECT_EQ(files_only.GetFullName(), "");
  files_only.Close();
  EXPECT_TRUE(files_only.Next());  // a closed search starts again

  TFileSearch none{"*.*", Path("missing")};
  EXPECT_FALSE(none.Next());
  EXPECT_EQ(none.GetFullName(), "");
  EXPECT_FALSE(none.IsDirectory());
}

TEST_F(FileOps, UniqueFileName) {
  EXPECT_EQ(UniqueFileName(dir_.Path(), "report.txt"), dir_.Path() + "/report.txt");
  Make("report.txt");
  Make("report (2).txt");
  std::string unique = UniqueFileName(dir_.Path(), "report.txt");
  EXPECT_EQ(unique, dir_.Path() + "/report (3).txt");
  EXPECT_FALSE(FileExistsLong(unique));
  Make("folder/x");
  EXPECT_EQ(UniqueFileName(dir_.Path(), "folder"), dir_.Path() + "/folder (2)");
}

TEST_F(FileOps, UncFileStreamOpensStoredPathTexts) {
  std::string windows_style = dir_.Path() + "\\s.bin";
  {
    TUNCFileStream out(windows_style, fmCreate);
    out.Write("abc", 3);
  }
  EXPECT_EQ(ReadFileBytes(Path("s.bin")), "abc");
  TUNCFileStream in(windows_style, fmOpenRead);
  char buf[3];
  in.ReadBuffer(buf, 3);
  EXPECT_EQ(std::string(buf, 3), "abc");
  EXPECT_THROW(TUNCFileStream(dir_.Path() + "\\missing", fmOpenRead), EFOpenError);
}

}  // namespace
}  // namespace file_utils_test
}  // namespace kuvo
