// The zip file container: the manifest's defaults and XML form, a container
// written and read back with entries from files, streams and texts, the
// password protection of the entries but not of the manifest, extraction
// (and the refusal of entry names that would leave the target folder),
// folder creation, and the failures with the system's texts.
#include "foundation/zip_container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/module_info.h"
#include "foundation/sanitizers.h"
#include "foundation/strings.h"
#include "foundation/temp_files.h"
#include "platform/zip/zip.h"
#include "support/temp_dir.h"

#if KUVO_ADDRESS_SANITIZER
// The sanitizer runtime's (g++ ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace kuvo {
namespace zip_container_test {
namespace {

namespace fs = std::filesystem;

// The bytes the heap has handed out and not got back.
size_t HeapBytesInUse() {
#if KUVO_ADDRESS_SANITIZER
  return __sanitizer_get_current_allocated_bytes();
#else
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#endif
}

// Notes the largest heap growth over a starting point whenever asked.
class THeapWatch {
 public:
  void Note() { peak_ = std::max(peak_, HeapBytesInUse() > start_ ? HeapBytesInUse() - start_ : 0); }
  size_t Peak() const { return peak_; }

 private:
  size_t start_ = HeapBytesInUse();
  size_t peak_ = 0;
};

// `size` zero bytes, made as they are read: a stream that holds nothing.
class TZeroStream final : public TStream {
 public:
  TZeroStream(int64_t size, THeapWatch& watch) : size_(size), watch_(watch) {}
  size_t Read(void* buffer, size_t count) override {
    watch_.Note();
    const size_t n = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(count), size_ - position_));
    std::memset(buffer, 0, n);
    position_ += static_cast<int64_t>(n);
    return n;
  }
  void Write(const void*, size_t) override { throw EWriteError("read only"); }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    position_ = origin == TSeekOrigin::Beginning ? offset : origin == TSeekOrigin::End ? size_ + offset : position_ + offset;
    return position_;
  }
  int64_t Size() override { return size_; }

 private:
  int64_t size_;
  int64_t position_ = 0;
  THeapWatch& watch_;
};

// Counts what is written and checks that it is all zero, holding nothing.
class TZeroCheckingSink final : public TStream {
 public:
  explicit TZeroCheckingSink(THeapWatch& watch) : watch_(watch) {}
  size_t Read(void*, size_t) override { return 0; }
  void Write(const void* buffer, size_t count) override {
    watch_.Note();
    const auto* bytes = static_cast<const char*>(buffer);
    for (size_t i = 0; i < count; ++i) non_zero_ += bytes[i] != 0 ? 1 : 0;
    written_ += static_cast<int64_t>(count);
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return written_; }
  int64_t written_ = 0;
  int64_t non_zero_ = 0;

 private:
  THeapWatch& watch_;
};

class RecordingMessageUI : public IKuvoMessageUI {
 public:
  int MessageBox(TWindowHandle, const std::string& text, const std::string&, uint32_t) override {
    texts.push_back(text);
    return IDOK;
  }
  void AddLogWindowLine(const std::string&) override {}
  TWindowHandle GetMessageOwnerWindow() override { return 0; }

  std::vector<std::string> texts;
};

class ZipContainerTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMessageLogFolder(dir_.Path()); }
  void TearDown() override {
    SetMessageLogFolder("");
    SetContainerPassword("");
    CurrentDatabaseLanguage.clear();
  }

  std::string Read(TZipFileContainer& container, const std::string& entry) {
    TMemoryStream stream;
    container.ExtractToStream(entry, stream);
    return stream.Bytes();
  }

  // A plain archive written through the zip layer, as another program might.
  void WriteRawArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    auto archive = zip::Archive::Open(path, true);
    for (const auto& [name, bytes] : entries) archive->AddBytes(name, bytes, zip::AddOptions{});
    archive->Commit();
  }

  test::TempDir dir_;
  RecordingMessageUI ui_;
  TScopedService<IKuvoMessageUI> ui_guard_{MessageUISlot(), &ui_};
};

TEST_F(ZipContainerTest, ConstructionFillsTheManifestAndOpensNothing) {
  CurrentDatabaseLanguage = "German";
  TZipFileContainer container(dir_.File("report.zip"));
  const TFileContents& c = container.Contents();
  EXPECT_EQ(c.DataType, "ZIP");
  EXPECT_EQ(c.Filename, "report.zip");
  EXPECT_EQ(c.Version, 6115);
  EXPECT_EQ(c.SpVersion, ServicePackNumber);
  EXPECT_EQ(c.Language, "German");
  EXPECT_EQ(c.Generator, GetProductNameAndVersion());
  EXPECT_TRUE(std::regex_match(c.CreatedAt, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)"))) << c.CreatedAt;
  EXPECT_TRUE(c.Password.empty());
  EXPECT_FALSE(container.IsOpen());
  EXPECT_FALSE(fs::exists(dir_.File("report.zip")));
  EXPECT_EQ(TZipFileContainer(dir_.File("backup.KuvoDB.zrmx")).Contents().DataType, "ZRMX");
}

TEST_F(ZipContainerTest, ManifestXmlForm) {
  TFileContents c;
  c.SpVersion = 0;
  c.Version = 6115;
  c.Language = "";
  c.Caption = "a<b & \"c\" \xC3\xA4 \xF0\x9F\x98\x80";  // a<b & "c" ä 😀
  c.DataType = "sqlite";
  c.Filename = "db.KuvoDB";
  c.Generator = "Kuvo (1.0)";
  c.CreatedAt = "2024-03-01T10:20:30.400Z";
  c.Comment = std::string(256, 'x');
  const std::string expected =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<object type=\"TFileContents\" >\r\n"
      "  <SpVersion type=\"shortint\">0</SpVersion>\r\n"
      "  <Version type=\"smallint\">6115</Version>\r\n"
      "  <Comment type=\"longstring\">" + std::string(256, 'x') + "</Comment>\r\n"
      "  <Caption type=\"utf8string\">a&lt;b &amp; &#34;c&#34; &#228; &#128512;</Caption>\r\n"
      "  <DataType type=\"string\">sqlite</DataType>\r\n"
      "  <Filename type=\"string\">db.KuvoDB</Filename>\r\n"
      "  <Generator type=\"string\">Kuvo (1.0)</Generator>\r\n"
      "  <CreatedAt type=\"string\">2024-03-01T10:20:30.400Z</CreatedAt>\r\n"
      "</object>\r\n";
  EXPECT_EQ(c.ToString(), expected);

  TFileContents back;
  back.LoadFromXml(c.ToString());
  EXPECT_EQ(back.ToString(), expected);
  c.SpVersion = 70000;
  EXPECT_NE(c.ToString().find("<SpVersion type=\"longint\">70000</SpVersion>"), std::string::npos);
}

TEST_F(ZipContainerTest, ManifestReadingIsTolerant) {
  TFileContents c;
  c.Caption = "kept";
  c.Filename = "replaced by the empty element";
  c.Version = 5;
  c.LoadFromXml(
      "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<!-- written elsewhere -->\r\n"
      "<OBJECT type=\"TFileContents\" name=\"Main\">\r\n"
      "  <Unknown type=\"string\">skipped</Unknown>\r\n"
      "  <SpVersion type=\"longint\">12</SpVersion>\r\n"
      "  <Version type=\"string\">not an integer kind</Version>\r\n"
      "  <language type=\"widestring\">&#x44;e</language>\r\n"
      "  <Comment type=\"utf8string\">&#55357;&#56832;</Comment>\r\n"
      "  <DataType type=\"shortint\">3</DataType>\r\n"
      "  <Filename type=\"string\"/>\r\n"
      "  <object type=\"TChild\"><Caption type=\"string\">child's</Caption></object>\r\n"
      "</OBJECT>\r\n");
  EXPECT_EQ(c.SpVersion, 12);
  EXPECT_EQ(c.Version, 5);  // a value of the wrong kind is skipped
  EXPECT_EQ(c.Language, "De");
  EXPECT_EQ(c.Comment, "\xF0\x9F\x98\x80");  // one code unit per reference, joined
  EXPECT_EQ(c.Caption, "kept");
  EXPECT_EQ(c.Filename, "");
  EXPECT_EQ(c.DataType, "");

  TFileContents before;
  before.Caption = "unchanged";
  const char* broken[] = {"", "<object type=\"TFileContents\" >", "<object><Caption type=\"string\">x</Capt></object>",
                          "<settings><Caption type=\"string\">x</Caption></settings>", "not xml"};
  for (const char* xml : broken) {
    SCOPED_TRACE(xml);
    TFileContents c2 = before;
    EXPECT_THROW(c2.LoadFromXml(xml), EReadError);
    EXPECT_EQ(c2.Caption, "unchanged");
  }
}

TEST_F(ZipContainerTest, WrittenContainerReadsBackWithManifestAndEntries) {
  // The container's folder does not exist yet: it is created.
  std::string path = dir_.File("exports/2024/model.zrmx");
  std::string source_folder = dir_.File("src");
  fs::create_directories(source_folder + "/sub");
  test::WriteFileBytes(source_folder + "/db.KuvoDB", std::string(100000, 'D'));
  test::WriteFileBytes(source_folder + "/sub/a.txt", "in sub");
  {
    TZipFileContainer container(path);
    container.EnsureOpen();
    ASSERT_TRUE(container.IsOpen());
    container.Contents().Caption = "Model \xC3\xA4";
    container.Contents().Version = 7;
    container.Contents().DataType = "sqlite";
    container.AddText("{\"a\":1}", "data\\{1}.json");
    TMemoryStream stream(std::string("stream bytes"));
    stream.Seek(0, TSeekOrigin::End);  // the whole content is added, not the rest
    container.AddStream(stream, "ZRM\\model.zrm");
    container.AddFilesEx(source_folder + "/db.KuvoDB", source_folder, spNoPath);
    EXPECT_EQ(container.StorePath(), spRelativePath);
    container.AddFiles("sub/*.txt", source_folder);
    container.SaveAndClose();
    EXPECT_FALSE(container.IsOpen());
  }
  ASSERT_TRUE(fs::exists(path));

  TZipFileContainer container(path);
  EXPECT_EQ(container.Contents().Caption, "");
  container.EnsureOpen();
  EXPECT_EQ(container.Contents().Caption, "Model \xC3\xA4");
  EXPECT_EQ(container.Contents().Version, 7);
  EXPECT_EQ(container.Contents().DataType, "sqlite");
  EXPECT_EQ(container.Contents().Filename, "model.zrmx");
  std::vector<std::string> names = container.GetEntryNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ZRM/model.zrm", "contents.xml",
                                             "data/{1}.json", "db.KuvoDB", "sub/a.txt"}));
  EXPECT_EQ(Read(container, "data/{1}.json"), "{\"a\":1}");
  EXPECT_EQ(Read(container, "ZRM\\model.zrm"), "stream bytes");
  EXPECT_EQ(Read(container, "zrm/MODEL.zrm"), "stream bytes");  // ignoring case when not exact
  EXPECT_EQ(Read(container, "db.KuvoDB"), std::string(100000, 'D'));
  EXPECT_EQ(Read(container, "sub/a.txt"), "in sub");
  EXPECT_TRUE(container.FindFirstEntry("ZRM\\*.zrm"));
  EXPECT_TRUE(container.FindFirstEntry("*.KUVODB"));
  EXPECT_FALSE(container.FindFirstEntry("*.xyz"));
  TMemoryStream sink;
  EXPECT_THROW(container.ExtractToStream("missing.txt", sink), EZipError);
  container.Close();
}

TEST_F(ZipContainerTest, ManifestIsPlainAndEntriesNeedTheContainerPassword) {
  std::string path = dir_.File("c.zip");
  {
    TZipFileContainer container(path);
    container.EnsureOpen();
    container.AddText("secret", "data.txt");
    container.SaveAndClose();
  }
  auto archive = zip::Archive::Open(path, false);
  for (const zip::EntryInfo& entry : archive->Entries()) {
    EXPECT_EQ(entry.encrypted, entry.name != "contents.xml") << entry.name;
  }
  EXPECT_NE(archive->ReadEntry(*archive->Find("contents.xml"), "", kMaxManifestSize).find("TFileContents"), std::string::npos);
  uint64_t data = *archive->Find("data.txt");
  try {
    archive->ReadEntry(data, "", 100);
    ADD_FAILURE() << "read without password";
  } catch (const zip::Error& error) {
    EXPECT_EQ(error.Kind(), zip::ErrorKind::NoPassword);
  }
  try {
    archive->ReadEntry(data, "Wrong1", 100);
    ADD_FAILURE() << "read with a wrong password";
  } catch (const zip::Error& error) {
    EXPECT_EQ(error.Kind(), zip::ErrorKind::WrongPassword);
    EXPECT_EQ(std::string(error.what()).find(GetContainerPassword()), std::string::npos);
  }
  EXPECT_EQ(archive->ReadEntry(data, GetContainerPassword(), 100), "secret");
}

// Regression: opening a container inflated its manifest whole, however
// large; a small file could ask for gigabytes.
TEST_F(ZipContainerTest, OversizedManifestIsRefusedWithoutReadingIt) {
  std::string path = dir_.File("big.zip");
  {
    auto archive = zip::Archive::Open(path, true);
    archive->AddBytes("contents.xml", std::string(kMaxManifestSize + 1, ' '), zip::AddOptions{});
    archive->AddBytes("data.txt", std::string(kMaxManifestSize + 1, 'x'), zip::AddOptions{});
    archive->Commit();
  }
  TZipFileContainer container(path);
  try {
    container.Open();
    ADD_FAILURE() << "opened";
  } catch (const EZipError& e) {
    EXPECT_NE(e.Message().find("\"contents.xml\""), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("is larger than 1048576 bytes"), std::string::npos) << e.Message();
  }
  EXPECT_FALSE(container.IsOpen());

  // Ordinary entries have no such limit: they are read in pieces.
  auto archive = zip::Archive::Open(path, false);
  size_t total = 0;
  size_t largest_piece = 0;
  archive->ReadEntry(*archive->Find("data.txt"), "", [&](const char*, size_t size) {
    total += size;
    largest_piece = std::max(largest_piece, size);
  });
  EXPECT_EQ(total, kMaxManifestSize + 1);
  EXPECT_LE(largest_piece, 64u * 1024u);
  try {
    archive->ReadEntry(*archive->Find("data.txt"), "", 1000);
    ADD_FAILURE() << "read whole";
  } catch (const zip::Error& error) {
    EXPECT_EQ(error.Kind(), zip::ErrorKind::TooLarge);
  }
}

TEST_F(ZipContainerTest, LargeEntryIsAddedReadAndExtractedInPieces) {
  // Large enough that holding it whole shows, cheap to make: zeros deflate
  // to a few hundred kilobytes.
  constexpr int64_t kSize = int64_t{160} << 20;
  constexpr size_t kBound = size_t{16} << 20;
  const std::string path = dir_.File("large.zip");
  THeapWatch adding;
  {
    TZipFileContainer container(path);
    container.EnsureOpen();
    TZeroStream zeros(kSize, adding);
    container.AddStream(zeros, "large.bin");
    container.AddText("small", "small.txt");
    container.SaveAndClose();
  }
  EXPECT_LT(adding.Peak(), kBound);
  EXPECT_LT(fs::file_size(path), static_cast<uintmax_t>(kSize / 100));
  // The spooled copy went with the close.
  for (const std::string& file : TTempFileManager::Instance().Files())
    EXPECT_NE(GetFileExt(file), ".zipentry") << file;

  TZipFileContainer container(path);
  container.EnsureOpen();
  THeapWatch reading;
  TZeroCheckingSink sink(reading);
  container.ExtractToStream("large.bin", sink);
  EXPECT_EQ(sink.written_, kSize);
  EXPECT_EQ(sink.non_zero_, 0);
  EXPECT_LT(reading.Peak(), kBound);

  const std::string folder = dir_.File("out");
  container.ExtractTo("large.bin", folder);
  EXPECT_EQ(fs::file_size(folder + "/large.bin"), static_cast<uintmax_t>(kSize));
  EXPECT_EQ(Read(container, "small.txt"), "small");
  container.Close();
}

TEST_F(ZipContainerTest, ConfiguredPasswordIsUsedForNewContainers) {
  std::string path = dir_.File("c.zip");
  SetContainerPassword("Other9");
  {
    TZipFileContainer container(path);
    container.EnsureOpen();
    container.AddText("x", "x.txt");
    container.SaveAndClose();
  }
  SetContainerPassword("");
  {
    TZipFileContainer container(path);
    container.EnsureOpen();  // the manifest opens under any password
    EXPECT_THROW(Read(container, "x.txt"), EZipError);
  }
  SetContainerPassword("Other9");
  TZipFileContainer container(path);
  container.EnsureOpen();
  EXPECT_EQ(Read(container, "x.txt"), "x");
}

TEST_F(ZipContainerTest, ExtractToWritesMatchingEntriesIntoTheFolder) {
  std::string path = dir_.File("c.zip");
  {
    TZipFileContainer container(path);
    container.EnsureOpen();
    container.AddText("model", "ZRM\\m.zrm");
    container.AddText("dash", "DSB\\d.dsb");
    container.AddText("db", "db.KuvoDB");
    container.SaveAndClose();
  }
  TZipFileContainer container(path);
  container.EnsureOpen();
  std::string target = dir_.File("out/new");
  EXPECT_EQ(container.ExtractTo("db.KuvoDB", target), target + "/db.KuvoDB");
  EXPECT_EQ(test::ReadFileBytes(target + "/db.KuvoDB"), "db");
  EXPECT_FALSE(fs::exists(target + "/ZRM"));
  container.ExtractTo("*", target);
  EXPECT_EQ(test::ReadFileBytes(target + "/ZRM/m.zrm"), "model");
  EXPECT_EQ(test::ReadFileBytes(target + "/DSB/d.dsb"), "dash");
  // No left-over partial files beside the extracted ones.
  size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(target)) count += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(count, 4u);  // the three entries and the manifest
}

// Entry names come from the archive, that is from outside: extracting must
// never write outside the target folder.
TEST_F(ZipContainerTest, ExtractionRefusesNamesLeavingTheFolder) {
  const char* unsafe[] = {"../x", "/etc/x", "C:\\x", "a/../../x", "..\\x", "c:x", "\\x", "a/.."};
  std::string target = dir_.File("out");
  for (const char* name : unsafe) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(zip::IsSafeEntryName(name));
    std::string path = dir_.File("evil.zip");
    fs::remove(path);
    WriteRawArchive(path, {{"a.txt", "first"}, {name, "escaped"}});
    TZipFileContainer container(path);
    container.EnsureOpen();
    try {
      container.ExtractTo("*", target);
      ADD_FAILURE() << "extracted";
    } catch (const EUnsafeEntryName& error) {
      EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
    }
    EXPECT_FALSE(fs::exists(target + "/a.txt"));  // nothing was written
    auto archive = zip::Archive::Open(path, false);
    EXPECT_THROW(archive->ExtractEntryToFolder(*archive->Find(name), target, ""), zip::Error);
  }
  EXPECT_FALSE(fs::exists(dir_.File("x")));
  EXPECT_FALSE(fs::exists(target));

  for (const char* name : {"a.txt", "a/b/c.txt", "ZRM\\m.zrm", "a..b", "./a", "dir/"}) {
    EXPECT_TRUE(zip::IsSafeEntryName(name)) << name;
  }
}

// Regression: extraction wrote every entry whole, however far it inflated; a
// small archive could fill the disk.
TEST_F(ZipContainerTest, BoundedExtractionStopsWhereTheDataPassesTheBound) {
  constexpr uint64_t kEntry = 64 * 1024;
  constexpr uint64_t kTotal = 100 * 1024;
  const std::string path = dir_.File("bomb.zip");
  const std::string big(1 << 20, '\0');  // deflates to about a kilobyte
  {
    TZipFileContainer container(path);
    container.EnsureOpen();
    container.AddText(std::string(kEntry, 'a'), "a.bin");  // exactly the bound: fine
    container.AddText(std::string(kTotal - kEntry, 'b'), "b.bin");  // exactly the rest: fine
    container.AddText("c", "c.bin");
    container.AddText(big, "big.bin");
    container.AddText("", "empty.bin");
    container.SaveAndClose();
  }
  EXPECT_LT(fs::file_size(path), 16u * 1024u);
  struct Case {
    std::vector<std::string> entries;
    const char* message;  // nullptr: extracted; "..." stands for the archive's path
  };
  const Case cases[] = {
      {{"a.bin", "b.bin", "empty.bin"}, nullptr},
      {{"big.bin"}, "Entry \"big.bin\" of \"...\" is larger than 65536 bytes; nothing was extracted"},
      {{"c.bin", "big.bin"}, "Entry \"big.bin\" of \"...\" is larger than 65536 bytes; nothing was extracted"},
      {{"a.bin", "b.bin", "c.bin"}, "The entries extracted from \"...\" are larger than 102400 bytes in all; "
                                    "nothing was extracted"},
  };
  TZipFileContainer container(path);
  container.EnsureOpen();
  const std::string folder = dir_.File("out");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.back());
    fs::remove_all(folder);
    try {
      const std::vector<std::string> paths = container.ExtractEntries(c.entries, folder, {kEntry, kTotal});
      EXPECT_EQ(c.message, nullptr) << "extracted";
      ASSERT_EQ(paths.size(), c.entries.size());
      EXPECT_EQ(paths[0], folder + "/a.bin");
      EXPECT_EQ(fs::file_size(paths[1]), kTotal - kEntry);
    } catch (const EExtractionTooLarge& error) {
      ASSERT_NE(c.message, nullptr) << error.what();
      EXPECT_EQ(ReplaceAllText(error.Message(), path, "..."), c.message);
      // Nothing stays, also not the entries before the one that passed.
      EXPECT_TRUE(fs::is_empty(folder));
    }
  }
  // Without bounds the entry is written whole, and a missing name is refused
  // before anything is written.
  fs::remove_all(folder);
  EXPECT_EQ(fs::file_size(container.ExtractEntries({"big.bin"}, folder, {})[0]), big.size());
  fs::remove_all(folder);
  EXPECT_THROW(container.ExtractEntries({"a.bin", "missing.bin"}, folder, {}), EZipError);
  EXPECT_FALSE(fs::exists(folder));
  // Names are taken as they are: no wildcards.
  EXPECT_THROW(container.ExtractEntries({"*.bin"}, folder, {}), EZipError);
}

// The sizes an archive states are its own claim: an entry that says it holds
// 10 bytes is measured on what it inflates to.
TEST_F(ZipContainerTest, BoundedExtractionDoesNotTrustTheStatedSize) {
  const std::string path = dir_.File("liar.zip");
  WriteRawArchive(path, {{"liar.bin", std::string(256 * 1024, 'x')}});
  // The uncompressed size in the local header (offset 22) and in the central
  // directory (offset 24) becomes 10.
  std::string bytes = test::ReadFileBytes(path);
  auto patch = [&bytes](const char* signature, size_t offset) {
    const size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    const char ten[4] = {10, 0, 0, 0};
    bytes.replace(at + offset, 4, ten, 4);
  };
  patch("PK\x03\x04", 22);
  patch("PK\x01\x02", 24);
  test::WriteFileBytes(path, bytes);
  {
    auto archive = zip::Archive::Open(path, false);
    ASSERT_EQ(archive->Entries().at(0).size, 10u);
  }

  TZipFileContainer container(path);
  container.EnsureOpen();
  const std::string folder = dir_.File("out");
  try {
    container.ExtractEntries({"liar.bin"}, folder, {1000, 1000});
    ADD_FAILURE() << "extracted";
  } catch (const EExtractionTooLarge& error) {
    EXPECT_NE(error.Message().find("is larger than 1000 bytes"), std::string::npos) << error.Message();
  }
  EXPECT_TRUE(fs::is_empty(folder));  // no partial file either
}

TEST_F(ZipContainerTest, NewContainerIsWrittenOnCloseAndDiscardedWithoutIt) {
  std::string path = dir_.File("new/c.zip");
  {
    TZipFileContainer container(path);
    container.EnsureOpen();
    container.AddText("x", "x.txt");
  }  // destroyed without closing
  EXPECT_FALSE(fs::exists(path));

  TZipFileContainer container(path);
  container.EnsureOpen();
  container.WriteManifest();
  container.Close();
  TZipFileContainer reopened(path);
  reopened.EnsureOpen();
  EXPECT_EQ(reopened.GetEntryNames(), std::vector<std::string>{"contents.xml"});
}

TEST_F(ZipContainerTest, ArchiveWithoutManifestKeepsTheConstructorsValues) {
  std::string path = dir_.File("plain.zip");
  WriteRawArchive(path, {{"a.txt", "a"}});
  TZipFileContainer container(path);
  container.EnsureOpen();
  EXPECT_EQ(container.Contents().Filename, "plain.zip");
  EXPECT_EQ(container.Contents().DataType, "ZIP");
  EXPECT_TRUE(container.FindFirstEntry("a.txt"));
}

TEST_F(ZipContainerTest, FileThatIsNoArchiveIsRefused) {
  std::string path = dir_.File("fake.zip");
  test::WriteFileBytes(path, "this is no zip archive at all, just text");
  TZipFileContainer container(path);
  EXPECT_FALSE(container.IsValidOrNew());
  try {
    container.EnsureOpen();
    ADD_FAILURE() << "opened";
  } catch (const EInvalidContainer& error) {
    EXPECT_STREQ(error.what(), "File is not a valid archive");
  }
  EXPECT_FALSE(container.IsOpen());
  EXPECT_EQ(test::ReadFileBytes(path), "this is no zip archive at all, just text");
  EXPECT_TRUE(TZipFileContainer(dir_.File("missing.zip")).IsValidOrNew());
}

TEST_F(ZipContainerTest, UnwritableFolderWarnsAndLeavesTheContainerClosed) {
  // /proc/self exists and takes no new files, even for root; the folder below
  // it cannot be created.
  for (const char* folder : {"/proc/self", "/proc/self/none"}) {
    SCOPED_TRACE(folder);
    ui_.texts.clear();
    TZipFileContainer container(std::string(folder) + "/c.zip");
    container.EnsureOpen();
    EXPECT_FALSE(container.IsOpen());
    ASSERT_EQ(ui_.texts.size(), 1u);
    EXPECT_EQ(ui_.texts[0], "Folder " + std::string(folder) + " is write protected");
    try {
      container.FindFirstEntry("*");
      ADD_FAILURE() << "searched";
    } catch (const EInvalidOperation& error) {
      EXPECT_STREQ(error.what(), "Must open container before accessing its contents");
    }
    EXPECT_THROW(container.ExtractTo("*", dir_.Path()), EInvalidOperation);
    EXPECT_THROW(container.AddText("x", "x"), EInvalidOperation);
  }
}

TEST_F(ZipContainerTest, InMemoryArchivesAreNotSupported) {
  TZipFileContainer container(dir_.File("c.zip"));
  container.SetInMemory(false);
  EXPECT_THROW(container.SetInMemory(true), ENotSupportedException);
  EXPECT_FALSE(container.InMemory());
}

}  // namespace
}  // namespace zip_container_test
}  // namespace kuvo
