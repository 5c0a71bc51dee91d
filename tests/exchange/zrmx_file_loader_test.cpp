// The ZRMX import on hostile containers: folder entries posing as the model
// or a dashboard, entries that inflate past the import's bounds, and the
// extraction folder, which goes with the loader and after a failed import.
// (Reading back what the export wrote: zrm_export_test.cpp.)
#include "exchange/zrmx_file_loader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "foundation/temp_files.h"
#include "foundation/zip_container.h"
#include "platform/zip/zip.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace zrmx_file_loader_test {
namespace {

namespace fs = std::filesystem;

using Entries = std::vector<std::pair<std::string, std::string>>;

// What the process's temporary folder holds.
std::set<std::string> TempFolderContent() {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(TTempFileManager::Instance().GetRootFolder()))
    names.insert(entry.path().string());
  return names;
}

class ZRMXFileLoaderTest : public ::testing::Test {
 protected:
  // A container with the entries in this order, their names stored as they
  // are (another program's container may hold backslashes), unencrypted.
  std::string Container(const std::string& name, const Entries& entries) {
    const std::string path = dir_.File(name);
    auto archive = zip::Archive::Open(path, true);
    for (const auto& [entry, bytes] : entries) archive->AddBytes(entry, bytes, zip::AddOptions{});
    archive->Commit();
    return path;
  }

  test::TempDir dir_;
};

// Regression: a folder entry below "ZRM\" was taken as the model file (the
// import answered a folder and reported success), and one named like the
// model hid the real model entry behind it.
TEST_F(ZRMXFileLoaderTest, OnlyFileEntriesAreTheModelOrADashboard) {
  struct Case {
    std::vector<std::string> names;
    const char* model;  // the entry taken as the model; nullptr: none
    std::vector<std::string> dashboards;
  };
  const Case cases[] = {
      {{"ZRM//"}, nullptr, {}},
      {{"ZRM/sub/"}, nullptr, {}},
      {{"ZRM\\sub\\"}, nullptr, {}},
      {{"ZRM/sub/", "DSB/d.dsb"}, nullptr, {}},
      {{"ZRM/a.zrm/", "ZRM/a.zrm"}, "ZRM/a.zrm", {}},
      {{"ZRM\\a.zrm\\", "ZRM\\a.zrm"}, "ZRM\\a.zrm", {}},
      {{"ZRM\\a.zrm/", "ZRM/a.zrm\\", "zrm\\a.zrm"}, "zrm\\a.zrm", {}},
      {{"DSB/", "DSB//", "DSB/sub/", "DSB\\x.dsb\\", "ZRM/a.zrm", "DSB\\d.dsb"}, "ZRM/a.zrm", {"DSB\\d.dsb"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names.front() + " ... " + c.names.back());
    Entries entries;
    for (const std::string& name : c.names) entries.emplace_back(name, "content of " + name);
    const std::string file = Container("folders" + std::to_string(++n) + ".zrmx", entries);
    const std::set<std::string> before = TempFolderContent();
    TZRMXFileLoader loader;
    if (c.model == nullptr) {
      try {
        loader.PrepareLoadZRM_or_ZRMX(file);
        ADD_FAILURE() << "imported " << loader.FilenameZRM();
      } catch (const EZipError& error) {
        EXPECT_EQ(error.Message(), "No model entry in \"" + file + "\"");
      }
      EXPECT_EQ(loader.FilenameZRM(), "");
      EXPECT_EQ(TempFolderContent(), before);
      continue;
    }
    const std::string model = loader.PrepareLoadZRM_or_ZRMX(file);
    ASSERT_TRUE(fs::is_regular_file(model)) << model;
    EXPECT_EQ(test::ReadFileBytes(model), std::string("content of ") + c.model);
    ASSERT_EQ(loader.DashboardsCount(), static_cast<int32_t>(c.dashboards.size()));
    for (size_t i = 0; i < c.dashboards.size(); ++i) {
      const std::string dashboard = loader.GetDashboard(static_cast<int32_t>(i));
      ASSERT_TRUE(fs::is_regular_file(dashboard)) << dashboard;
      EXPECT_EQ(test::ReadFileBytes(dashboard), "content of " + c.dashboards[i]);
    }
  }
}

// Regression: the import wrote every entry whole, however far it inflated
// (a 100 KB container gave a 100 MiB model file). The bounds are made small
// here; the data is zeros, which deflate a thousandfold.
TEST_F(ZRMXFileLoaderTest, AnImportStopsAtItsBoundsAndLeavesNothing) {
  const TExtractLimits limits{64 * 1024, 100 * 1024};
  const std::string zeros(1 << 20, '\0');
  struct Case {
    Entries entries;
    const char* message;  // a part of the error; nullptr: imported
  };
  const Case cases[] = {
      {{{"ZRM/m.zrm", std::string(64 * 1024, 'm')}, {"DSB/a.dsb", std::string(36 * 1024, 'a')}}, nullptr},
      {{{"ZRM/m.zrm", zeros}}, "Entry \"ZRM/m.zrm\" of "},
      {{{"ZRM/m.zrm", "model"}, {"DSB/a.dsb", "a"}, {"DSB/b.dsb", zeros}}, "Entry \"DSB/b.dsb\" of "},
      {{{"DSB/a.dsb", std::string(30 * 1024, 'a')},
        {"ZRM/m.zrm", std::string(60 * 1024, 'm')},
        {"DSB/b.dsb", std::string(30 * 1024, 'b')}},
       " are larger than 102400 bytes in all; nothing was extracted"},
      // Any failure leaves nothing, also one found before the first byte.
      {{{"ZRM/m.zrm", "model"}, {"DSB/../../evil.dsb", "x"}}, "would leave the folder"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.back().first);
    const std::string file = Container("bomb" + std::to_string(++n) + ".zrmx", c.entries);
    EXPECT_LT(fs::file_size(file), 16u * 1024u);
    const std::set<std::string> before = TempFolderContent();
    TZRMXFileLoader loader(limits);
    if (c.message == nullptr) {
      const std::string model = loader.PrepareLoadZRM_or_ZRMX(file);
      EXPECT_EQ(fs::file_size(model), 64u * 1024u);
      ASSERT_EQ(loader.DashboardsCount(), 1);
      EXPECT_EQ(fs::file_size(loader.GetDashboard(0)), 36u * 1024u);
      continue;
    }
    try {
      loader.PrepareLoadZRM_or_ZRMX(file);
      ADD_FAILURE() << "imported";
    } catch (const EZipError& error) {
      EXPECT_NE(error.Message().find(c.message), std::string::npos) << error.Message();
    }
    EXPECT_EQ(loader.FilenameZRM(), "");
    EXPECT_EQ(loader.OriginalFileType(), TZRMXFileFormat::tffUndefined);
    EXPECT_EQ(TempFolderContent(), before);
    EXPECT_FALSE(fs::exists(dir_.File("evil.dsb")));
  }
}

// Regression: every import left its extracted files until the program ended.
TEST_F(ZRMXFileLoaderTest, ExtractedFilesGoWithTheLoader) {
  const std::string file = Container("model.zrmx", {{"ZRM/m.zrm", "model"}, {"DSB/d.dsb", "dashboard"}});
  const std::set<std::string> before = TempFolderContent();
  std::string folder;
  {
    TZRMXFileLoader loader;
    const std::string first = loader.PrepareLoadZRM_or_ZRMX(file);
    const std::string first_folder = fs::path(first).parent_path().parent_path().string();
    EXPECT_EQ(TempFolderContent().count(first_folder), 1u);
    EXPECT_TRUE(fs::exists(loader.GetDashboard(0)));
    // The next file replaces what the loader extracted before.
    const std::string second = loader.PrepareLoadZRM_or_ZRMX(file);
    EXPECT_FALSE(fs::exists(first_folder));
    EXPECT_TRUE(fs::exists(second));
    loader.PrepareLoadZRM_or_ZRMX(dir_.File("plain.zrm"));
    EXPECT_EQ(TempFolderContent(), before);
    folder = fs::path(loader.PrepareLoadZRM_or_ZRMX(file)).parent_path().parent_path().string();
    EXPECT_TRUE(fs::exists(folder));
  }
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(TempFolderContent(), before);
  for (const std::string& registered : TTempFileManager::Instance().Folders()) EXPECT_NE(registered, folder);
}

}  // namespace
}  // namespace zrmx_file_loader_test
}  // namespace kuvo
