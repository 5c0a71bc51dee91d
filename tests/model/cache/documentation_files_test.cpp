// Documentation links turned into local files: the download address (only
// http and https, the file name percent-encoded), collapsing local paths into
// macros (the documentation folder before the program folder), the program
// folder's macro confined to its folder, and the download cache in "Docu"
// with its 30-day age.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_utils.h"
#include "foundation/service_slot.h"
#include "foundation/system_info.h"
#include "model/cache/documentation_files.h"
#include "model/cache/obj_cache.h"
#include "model/core/path_macros.h"
#include "storage/database_info.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace documentation_files_test {
namespace {

TEST(DocumentationUrlTest, OnlyHttpAddressesWithTheNameEncoded) {
  struct TCase {
    const char* format;
    const char* name;
    const char* url;
  };
  const std::vector<TCase> cases = {
      {"https://docs.example/x/%s", "Steel 2020.pdf", "https://docs.example/x/Steel%202020.pdf"},
      {"http://docs.example/x/%s?v=1", "a/../b?c#d&e.pdf", "http://docs.example/x/a%2F..%2Fb%3Fc%23d%26e.pdf?v=1"},
      {"HTTPS://docs.example/%s", "\xC3\xA4.pdf", "HTTPS://docs.example/%C3%A4.pdf"},
      {"file:///etc/%s", "passwd", ""},
      {"ftp://docs.example/%s", "a.pdf", ""},
      {"https://docs.example/", "a.pdf", ""},
      {"https://docs.example/%s/%s", "a.pdf", ""},
      {"https://docs.example/%d/%s", "a.pdf", ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(BuildDocumentationUrl(c.format, c.name), c.url) << c.format;
}

// Links from model data open only files inside the given folders (after ".."
// and symbolic links) and only http and https addresses.
TEST(DocumentationLinkTest, OnlyFilesInsideTheFoldersAndWebAddressesPass) {
  test::TempDir root;
  const std::string inside = root.File("program");
  std::filesystem::create_directories(inside + "/pics");
  test::WriteFileBytes(inside + "/pics/a.png", "x");
  test::WriteFileBytes(root.File("secret.txt"), "x");
  // A link inside the folder that points out of it.
  std::filesystem::create_symlink(root.File("secret.txt"), inside + "/pics/escape.png");
  std::filesystem::create_directory_symlink(root.Path(), inside + "/up");
  const std::vector<std::string> folders = {inside + "/"};

  enum TExpect { kPass, kOutside, kRefused };
  struct TCase {
    std::string link;
    TExpect expect;
    std::string result;
  };
  const std::vector<TCase> cases = {
      {inside + "/pics/a.png", kPass, inside + "/pics/a.png"},
      {inside + "\\pics\\.\\b\\..\\a.png", kPass, inside + "/pics/a.png"},
      {inside + "/pics/missing.png", kPass, inside + "/pics/missing.png"},
      {inside + "/pics/../../secret.txt", kOutside, ""},
      {inside + "/pics/escape.png", kOutside, ""},
      {inside + "/up/secret.txt", kOutside, ""},
      {inside + "x/a.png", kOutside, ""},
      {"/etc/passwd", kOutside, ""},
      {"C:\\Windows\\win.ini", kOutside, ""},
      {"\\\\server\\share\\a.png", kOutside, ""},
      {"pics\\a.png", kOutside, ""},
      {"../secret.txt", kOutside, ""},
      {"file:///etc/passwd", kRefused, ""},
      {"FILE://" + inside + "/pics/a.png", kRefused, ""},
      {"javascript:alert(1)", kRefused, ""},
      {" JavaScript:alert(1)", kRefused, ""},
      {"data:image/png;base64,AAAA", kRefused, ""},
      {"ftp://docs.example/a.png", kRefused, ""},
      {"http://docs.example/a.png", kPass, "http://docs.example/a.png"},
      {"HTTPS://docs.example/a b.pdf", kPass, "HTTPS://docs.example/a b.pdf"},
      {"", kPass, ""},
  };
  for (const TCase& c : cases) {
    switch (c.expect) {
      case kPass:
        EXPECT_EQ(ConfineDocumentationLink(c.link, folders), c.result) << c.link;
        break;
      case kOutside:
        EXPECT_THROW(ConfineDocumentationLink(c.link, folders), EPathOutsideFolder) << c.link;
        break;
      case kRefused:
        EXPECT_THROW(ConfineDocumentationLink(c.link, folders), EDocumentationLinkRefused) << c.link;
        break;
    }
  }
  try {
    ConfineDocumentationLink("javascript:alert(1)", folders);
  } catch (const EDocumentationLinkRefused& error) {
    EXPECT_STREQ(error.what(), "The address \"javascript:alert(1)\" is neither an http nor an https address");
  }
}

class FakeDownloader : public IDocumentationDownloader {
 public:
  bool TryDownload(const std::string& url, const std::string& path) override {
    urls.push_back(url);
    if (!succeed) return false;
    test::WriteFileBytes(path, "downloaded");
    return true;
  }
  std::vector<std::string> urls;
  bool succeed = true;
};

class DocumentationFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDocumentationServer("https://docs.example/"); }
  void TearDown() override {
    SetDocumentationServer("");
    std::filesystem::remove_all(DownloadFolder());
  }
  static std::string DownloadFolder() { return CombinePath(GetSpecialFolder(sfUserData), kDocuDownloadFolder); }

  TObjCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
  FakeDownloader downloader_;
  TScopedService<IDocumentationDownloader> download_{DocumentationDownloaderSlot(), &downloader_};
};

TEST_F(DocumentationFilesTest, LocalPathsCollapseIntoTheirMacros) {
  cache_.GetDatabaseInfo()->SetLanguage("DE");
  const std::string program = GetSpecialFolder(sfProgram);
  EXPECT_EQ(cache_.CollapsePathMacros(CombinePath(program, "Dokumentation Deutsch/steel.pdf")),
            "<Kuvo4 documentation directory>/steel.pdf");
  EXPECT_EQ(cache_.CollapsePathMacros(program + "docs/steel.pdf"), "<Kuvo-directory>docs/steel.pdf");
  EXPECT_EQ(cache_.CollapsePathMacros("/elsewhere/steel.pdf"), "/elsewhere/steel.pdf");
  EXPECT_EQ(cache_.CollapsePathMacros(""), "");
}

TEST_F(DocumentationFilesTest, TheProgramFolderMacroStaysInsideItsFolder) {
  EXPECT_THROW(cache_.ResolveDocumentationFile("<Kuvo-directory>\\..\\..\\etc\\passwd"), EPathOutsideFolder);
  EXPECT_TRUE(downloader_.urls.empty());
}

TEST_F(DocumentationFilesTest, LinksOutsideTheDocumentedFoldersAreRefused) {
  cache_.GetDatabaseInfo()->SetLanguage("EN");
  const std::string documentation = GetDocumentationFolder("EN");
  EXPECT_EQ(cache_.ResolveDocumentationFile("<Kuvo4 documentation directory>\\steel.pdf"),
            CombinePath(documentation, "steel.pdf"));
  EXPECT_EQ(cache_.ResolveDocumentationFile("https://docs.example/steel.pdf"), "https://docs.example/steel.pdf");
  EXPECT_THROW(cache_.ResolveDocumentationFile("<Kuvo4 documentation directory>\\..\\..\\..\\etc\\passwd"),
               EPathOutsideFolder);
  EXPECT_THROW(cache_.ResolveDocumentationFile("/etc/passwd"), EPathOutsideFolder);
  EXPECT_THROW(cache_.ResolveDocumentationFile("steel.pdf"), EPathOutsideFolder);
  EXPECT_THROW(cache_.ResolveDocumentationFile("file:///etc/passwd"), EDocumentationLinkRefused);
  EXPECT_THROW(cache_.ResolveDocumentationFile("javascript:alert(1)"), EDocumentationLinkRefused);
  EXPECT_TRUE(downloader_.urls.empty());
}

TEST_F(DocumentationFilesTest, AMissingFileIsDownloadedOnceAndAgainWhenOld) {
  const std::string cached = CombinePath(DownloadFolder(), "Steel 2020.pdf");
  EXPECT_EQ(cache_.ResolveDocumentationFile("<Kuvo-directory>\\manuals\\Steel 2020.pdf"), cached);
  EXPECT_EQ(downloader_.urls,
            std::vector<std::string>{"https://docs.example/xml-data/external_docs/Steel%202020.pdf"});
  EXPECT_EQ(test::ReadFileBytes(cached), "downloaded");
  EXPECT_EQ(cache_.ResolveDocumentationFile("<Kuvo-directory>\\manuals\\Steel 2020.pdf"), cached);
  EXPECT_EQ(downloader_.urls.size(), 1u);
  // 31 days old: fetched again.
  std::filesystem::last_write_time(cached,
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 31));
  EXPECT_EQ(cache_.ResolveDocumentationFile("<Kuvo-directory>\\manuals\\Steel 2020.pdf"), cached);
  EXPECT_EQ(downloader_.urls.size(), 2u);
}

TEST_F(DocumentationFilesTest, AFailedDownloadGivesTheProgramFolderPath) {
  downloader_.succeed = false;
  EXPECT_EQ(cache_.ResolveDocumentationFile("<Kuvo-directory>\\manuals\\x.pdf"),
            CombinePath(GetSpecialFolder(sfProgram), "manuals/x.pdf"));
  EXPECT_EQ(downloader_.urls.size(), 1u);
}

}  // namespace
}  // namespace documentation_files_test
}  // namespace kuvo
