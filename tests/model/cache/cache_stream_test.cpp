// The model text stream at cache level: a hand-written model file (folders,
// a user, citations, a stub, a balance with its balance section) loads into
// the cache and is written back line for line; the count line names the main
// object; balance files stay inside their folder whatever the balance's name;
// the debug log never shows a user's line.
#include "model/cache/cache_stream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/command_line.h"
#include "foundation/debug_log.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "model/cache/object_cache.h"
#include "model/core/citation.h"
#include "model/core/model_factory.h"
#include "model/core/user.h"
#include "support/model_file.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace cache_stream_test {
namespace {

using test::ExpectWrittenBackAs;
using test::ReadFileBytes;
using test::RegisterTestBalanceClass;
using test::TFileKeepingCache;
using test::WriteCacheLines;

class CacheStreamTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    RegisterUserClasses();
    RegisterCitationClasses();
    RegisterTestBalanceClass();
    ModelFileTest::SetUp();
  }
  // Loads a data file into the cache; the stream stays open for the test.
  TKuvoObject* Load(const std::string& name) { return reader_.Load(cache_, "model/cache/" + name); }

  TFileKeepingCache cache_;
  TScopedService<IObjectCache> registered_{ObjectCacheSlot(), &cache_};
};

TEST_F(CacheStreamTest, AModelFileLoadsAndIsWrittenBackLineForLine) {
  TKuvoObject* main_object = Load("model_round_trip.zrm");

  EXPECT_EQ(cache_.GetFolderList()->Count(), 3);
  ASSERT_NE(cache_.GetTypeById(1300000), nullptr);
  EXPECT_EQ(cache_.GetTypeName(700000), "Users");
  EXPECT_EQ(cache_.GetObjectCount(7), 1);
  EXPECT_EQ(cache_.GetObjectCount(13), 2);
  EXPECT_EQ(cache_.GetObjectCount(1), 1);
  TKuvoObject* stub = cache_.GetObjectById(3, 13);
  ASSERT_NE(stub, nullptr);
  EXPECT_TRUE(stub->IsStub());
  TKuvoObject* balance = cache_.GetObjectById(5, 1);
  ASSERT_NE(balance, nullptr);
  // Only the count: the last object read that is no stub.
  EXPECT_EQ(main_object, balance);

  // The balance section became the balance's file, with its own header.
  const std::string path = BalanceTempFilePath("Result A");
  EXPECT_EQ(GetFileDir(path), temp_.Path());
  std::unique_ptr<TKuvoFileStream> file = TKuvoFileStream::Create(path, fmOpenRead);
  EXPECT_TRUE(file->IsCompressed());
  EXPECT_EQ(file->ContentType(), "Balance");
  EXPECT_EQ(file->ReadLine(), "line one of the balance");
  EXPECT_EQ(file->ReadLine(), "2,\"two\",3.5");
  EXPECT_TRUE(file->Eof());
  file->Close();

  // Written back with the balance file kept in the database.
  cache_.files->files["result a.zrc"] = ReadFileBytes(path);
  ExpectWrittenBackAs(cache_, "model/cache/model_round_trip.zrm");
}

TEST_F(CacheStreamTest, TheCountLineNamesTheMainObjectAndTheLogShowsNoUserLine) {
  const std::vector<std::string> saved = CommandLineParams();
  const std::string log = temp_.File("debug.log");
  SetCommandLine({"-debuglog", "-debugfileout", log});
  ReloadDebugLogSettings();
  testing::internal::CaptureStderr();
  TKuvoObject* main_object = Load("user_password.zrm");
  testing::internal::GetCapturedStderr();
  SetCommandLine(saved);
  ReloadDebugLogSettings();

  EXPECT_EQ(main_object, cache_.GetObjectById(2, 13));
  auto* user = dynamic_cast<TUser*>(cache_.GetObjectById(1, 7));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->GetPassword(), "hunter2");
  const std::string text = ReadFileBytes(log);
  EXPECT_NE(text.find("Read Object: 0 -> 700000,1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Read Object: 1 -> 1300000,2,Smith 2020,{B0000000-0000-4000-8000-000000000002}"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("Anna"), std::string::npos);
}

TEST_F(CacheStreamTest, BalanceNamesNeverLeaveTheBalanceFolder) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {
      {"Result A", "Result A.zrc"},
      {"../../etc/passwd", ".._.._etc_passwd.zrc"},
      {"..\\..\\x", ".._.._x.zrc"},
      {"/abs/path", "_abs_path.zrc"},
      {"..", "...zrc"},
      {"", "_.zrc"},
      {"a:b\tc", "a_b_c.zrc"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BalanceTempFileName(c.name), c.file) << c.name;
    EXPECT_EQ(GetFileDir(BalanceTempFilePath(c.name)), temp_.Path()) << c.name;
  }
}

TEST_F(CacheStreamTest, BalanceSectionsWithoutStartMarkerOrFileAndDuplicates) {
  TMemoryStream bytes;
  TKuvoFileStreamOptions options;
  options.Language = "Deutsch";
  options.Version = 6110;
  {
    std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "m.zrm", options);
    for (const char* line :
         {"3", "100000,5,Old,{B0000000-0000-4000-8000-000000000005},0,1,0,{3467D371-E529-4317-96EE-29BBD652F69F}",
          "01.02.2024 10:20:30,0,0", "", "", "body without marker", "###end_of_balance###",
          "100000,6,Missing,{B0000000-0000-4000-8000-000000000006},0,1,0,{3467D371-E529-4317-96EE-29BBD652F69F}",
          "01.02.2024 10:20:30,0,0", "", "", "###END_OF_BALANCE###",
          "100000,5,Second,{B0000000-0000-4000-8000-000000000007},0,1,0,{3467D371-E529-4317-96EE-29BBD652F69F}",
          "01.02.2024 10:20:30,0,0", "", "", "###END_OF_BALANCE###"})
      out->WriteLine(line);
    out->Close();
  }
  bytes.SetPosition(0);
  std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, "m.zrm");
  TKuvoObject* main_object = nullptr;
  cache_.ReadObjects(0, *in, main_object);

  // The first object with id 5 stays.
  EXPECT_EQ(cache_.GetObjectCount(1), 2);
  EXPECT_EQ(cache_.GetObjectById(5, 1)->GetName(), "Old");
  EXPECT_EQ(main_object, cache_.GetObjectById(6, 1));

  std::unique_ptr<TKuvoFileStream> old = TKuvoFileStream::Create(BalanceTempFilePath("Old"), fmOpenRead);
  EXPECT_EQ(old->Language(), "Deutsch");
  EXPECT_EQ(old->Version(), 6110);
  EXPECT_TRUE(old->IsCompressed());
  EXPECT_EQ(old->ReadLine(), "body without marker");
  EXPECT_TRUE(old->Eof());
  // A missing file was written as the end marker alone: an empty file.
  std::unique_ptr<TKuvoFileStream> missing = TKuvoFileStream::Create(BalanceTempFilePath("Missing"), fmOpenRead);
  EXPECT_EQ(missing->ReadLine(), "");
  EXPECT_TRUE(missing->Eof());

  // Writing a balance whose file is missing gives the end marker alone.
  std::vector<std::string> written = WriteCacheLines(cache_, nullptr);
  ASSERT_GE(written.size(), 2U);
  EXPECT_EQ(written.back(), "###END_OF_BALANCE###");
  EXPECT_EQ(written[written.size() - 2], "");
}

TEST_F(CacheStreamTest, ATruncatedFolderSectionIsAnErrorNotAnEndlessLoop) {
  TMemoryStream bytes;
  {
    std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes, fmCreate, "m.zrm");
    out->WriteLine("2000000000");
    out->WriteLine("0,700000,Users,{A7000000-0000-4000-8000-000000000007},22,7");
    out->WriteLine("0,0,0,,0");
    out->Close();
  }
  bytes.SetPosition(0);
  std::unique_ptr<TKuvoFileStream> in = TKuvoFileStream::CreateOnStream(bytes, fmOpenRead, "m.zrm");
  EXPECT_THROW(cache_.ReadTypes(*in), EReadError);
}

// A stub citation: its header and change line.
const std::string kStubCitation[] = {
    "1300000,3,Old source,{B0000000-0000-4000-8000-000000000003},1536,13,0,{3467D371-E529-4317-96EE-29BBD652F69F}",
    "01.02.2024 10:20:30,1,0"};

// A stream of the lines given, open for reading.
class TLinesStream {
 public:
  explicit TLinesStream(const std::vector<std::string>& lines) {
    {
      std::unique_ptr<TKuvoFileStream> out = TKuvoFileStream::CreateOnStream(bytes_, fmCreate, "m.zrm");
      for (const std::string& line : lines) out->WriteLine(line);
      out->Close();
    }
    bytes_.SetPosition(0);
    in_ = TKuvoFileStream::CreateOnStream(bytes_, fmOpenRead, "m.zrm");
  }
  TKuvoFileStream& operator*() { return *in_; }

 private:
  TMemoryStream bytes_;
  std::unique_ptr<TKuvoFileStream> in_;
};

// Regression: a count that was no count read as -1, and the model loaded
// empty without an error.
TEST_F(CacheStreamTest, ACountThatIsNoCountIsAReadError) {
  for (const char* count : {"-1", "-5", "4294967297", "2147483648", "abc", "1x"}) {
    SCOPED_TRACE(count);
    TLinesStream folders({count, "0,700000,Users,{A7000000-0000-4000-8000-000000000007},22,7", "0,0,0,,0"});
    try {
      cache_.ReadTypes(*folders);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "Invalid folder count in line 2 of \"m.zrm\"");
    }
    TLinesStream objects({std::string(count) + ",3,13", kStubCitation[0], kStubCitation[1]});
    TKuvoObject* main_object = nullptr;
    try {
      cache_.ReadObjects(0, *objects, main_object);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "Invalid object count in line 2 of \"m.zrm\"");
    }
    EXPECT_EQ(cache_.GetObjectCount(13), 0);
  }
  // An empty count line still means no folders.
  TLinesStream empty({""});
  cache_.ReadTypes(*empty);
  EXPECT_EQ(cache_.GetFolderList()->Count(), 0);
}

// Regression: the object section ran on past the end of a truncated stream
// and reported an unrelated error.
TEST_F(CacheStreamTest, ATruncatedObjectSectionSaysTheStreamEnded) {
  TLinesStream objects({"3", kStubCitation[0], kStubCitation[1]});
  TKuvoObject* main_object = nullptr;
  try {
    cache_.ReadObjects(0, *objects, main_object);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Model stream ends after 1 of 3 objects");
  }
  EXPECT_EQ(cache_.GetObjectCount(13), 1);
}

}  // namespace
}  // namespace cache_stream_test
}  // namespace kuvo
