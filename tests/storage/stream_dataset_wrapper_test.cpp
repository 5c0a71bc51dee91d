// The one-row dataset over model text stream lines: when the row is read
// (at creation) and written (at release, exactly once), the order of rows
// written by several wrappers, abandoned rows, and errors at release.
#include "storage/stream_dataset_wrapper.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/stream_fields.h"

namespace kuvo {
namespace stream_dataset_wrapper_test {
namespace {

constexpr int32_t kFirst = 1;
constexpr int32_t kSecond = 2;

// What the wrappers of a test did, in order.
struct TCalls {
  int opens = 0;
  int closes = 0;
  // Field 1 of the row as the first read after creation saw it.
  std::string seen_at_first_read;
};

// A row of two text fields as one line "first,second".
class TTwoFieldWrapper : public TFileStreamDatasetWrapper {
 public:
  TTwoFieldWrapper(TConstructKey key, TKuvoFileStream& stream, bool is_reading)
      : TFileStreamDatasetWrapper(key, stream, is_reading) {}

  void OpenStreamAccess() override {
    if (calls != nullptr) ++calls->opens;
    const std::string line = ReadLine();
    size_t pos = 0;
    SetAsString(kFirst, GetNextField(line, pos));
    SetAsString(kSecond, GetNextField(line, pos));
  }
  void CloseStreamAccess() override {
    if (calls != nullptr) ++calls->closes;
    if (fail_on_close) throw EStreamError("disk full");
    WriteLine(QuoteField(ValueOrEmpty(kFirst).AsString()) + "," + QuoteField(ValueOrEmpty(kSecond).AsString()));
    TFileStreamDatasetWrapper::CloseStreamAccess();
  }

  // Not known while the constructor runs: set right after Create.
  static TCalls* calls;
  bool fail_on_close = false;
};

TCalls* TTwoFieldWrapper::calls = nullptr;

class StreamDatasetWrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TTwoFieldWrapper::calls = &calls_;
    writer_ = TKuvoFileStream::CreateOnStream(memory_, fmCreate, "rows.zrm", {.Version = 6115});
  }
  void TearDown() override { TTwoFieldWrapper::calls = nullptr; }

  // Closes the writer and gives the written body lines.
  std::vector<std::string> WrittenLines() {
    writer_->Close();
    memory_.SetPosition(0);
    auto reader = TKuvoFileStream::CreateOnStream(memory_, fmOpenRead, "rows.zrm");
    std::vector<std::string> lines;
    while (!reader->Eof()) lines.push_back(reader->ReadLine());
    return lines;
  }

  TCalls calls_;
  TMemoryStream memory_;
  std::unique_ptr<TKuvoFileStream> writer_;
};

TEST_F(StreamDatasetWrapperTest, AWritingWrapperWritesItsRowOnceWhenReleased) {
  {
    auto row = TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*writer_, false);
    EXPECT_FALSE(row->IsReading());
    EXPECT_TRUE(row->IsOpen());
    EXPECT_EQ(calls_.opens, 0);
    IDataSetPtr data_set = row;  // handed out as a dataset; the row is written when both go
    row.reset();
    data_set->SetAsString(kFirst, "a, b");
    data_set->SetAsString(kSecond, "c");
    EXPECT_EQ(calls_.closes, 0);
  }
  EXPECT_EQ(calls_.closes, 1);
  EXPECT_EQ(WrittenLines(), std::vector<std::string>{"\"a, b\",c"});
}

TEST_F(StreamDatasetWrapperTest, ARowWithNoFieldSetIsStillWrittenOnce) {
  TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*writer_, false).reset();
  EXPECT_EQ(calls_.closes, 1);
  EXPECT_EQ(WrittenLines(), std::vector<std::string>{","});
}

TEST_F(StreamDatasetWrapperTest, ARowEndedEarlyIsNotWrittenAgainOnRelease) {
  {
    auto row = TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*writer_, false);
    row->SetAsString(kFirst, "x");
    row->CloseStreamAccess();
    EXPECT_FALSE(row->IsOpen());
  }
  EXPECT_EQ(calls_.closes, 1);
  EXPECT_EQ(WrittenLines(), std::vector<std::string>{"x,"});
}

TEST_F(StreamDatasetWrapperTest, RowsReachTheStreamInTheOrderOfRelease) {
  auto first = TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*writer_, false);
  auto second = TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*writer_, false);
  first->SetAsString(kFirst, "created first");
  second->SetAsString(kFirst, "created second");
  second.reset();
  first.reset();
  EXPECT_EQ(WrittenLines(), (std::vector<std::string>{"created second,", "created first,"}));
}

TEST_F(StreamDatasetWrapperTest, ACancelledRowIsAbandoned) {
  {
    auto row = TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*writer_, false);
    row->SetAsString(kFirst, "half written");
    row->Cancel();
    EXPECT_FALSE(row->IsOpen());
  }
  EXPECT_EQ(calls_.closes, 0);
  writer_->WriteLine("next");
  EXPECT_EQ(WrittenLines(), std::vector<std::string>{"next"});
}

TEST_F(StreamDatasetWrapperTest, AnErrorAtReleaseDoesNotEscapeButAnExplicitEndReportsIt) {
  {
    auto row = TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*writer_, false);
    row->fail_on_close = true;
    EXPECT_THROW(row->CloseStreamAccess(), EStreamError);
    EXPECT_TRUE(row->IsOpen());  // not written
  }  // released: the second attempt fails too, and is swallowed
  EXPECT_EQ(calls_.closes, 2);
}

TEST_F(StreamDatasetWrapperTest, AReadingWrapperReadsAtCreationAndNeverWrites) {
  writer_->WriteLine("alpha,\"b,c\"");
  writer_->WriteLine("second row,2");
  writer_->Close();
  memory_.SetPosition(0);
  auto reader = TKuvoFileStream::CreateOnStream(memory_, fmOpenRead, "rows.zrm");

  {
    auto row = TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*reader, true);
    EXPECT_EQ(calls_.opens, 1);  // before any field was read
    EXPECT_TRUE(row->IsReading());
    EXPECT_EQ(row->GetStreamVersion(), 6115);
    EXPECT_EQ(row->GetAsString(kFirst), "alpha");
    EXPECT_EQ(row->GetAsString(kSecond), "b,c");
  }
  EXPECT_EQ(calls_.closes, 0);
  auto next = TFileStreamDatasetWrapper::Create<TTwoFieldWrapper>(*reader, true);
  EXPECT_EQ(next->GetAsString(kFirst), "second row");
  EXPECT_EQ(next->GetAsString(kSecond), "2");
}

TEST_F(StreamDatasetWrapperTest, TheBaseReadsAndWritesLinesOfItsStream) {
  {
    auto row = TFileStreamDatasetWrapper::Create(*writer_, false);
    row->WriteLine("plain line");
  }  // the base writes no row of its own
  EXPECT_EQ(WrittenLines(), std::vector<std::string>{"plain line"});
  memory_.SetPosition(0);
  auto reader = TKuvoFileStream::CreateOnStream(memory_, fmOpenRead, "rows.zrm");
  auto row = TFileStreamDatasetWrapper::Create(*reader, true);
  EXPECT_EQ(row->ReadLine(), "plain line");
}

}  // namespace
}  // namespace stream_dataset_wrapper_test
}  // namespace kuvo
