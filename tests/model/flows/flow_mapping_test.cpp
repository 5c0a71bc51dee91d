// Flow mapping: the built-in table (layouts, counts per service pack, order
// and duplicates, the telling rows), IsCompatible by service pack, direction
// and process, and "FlowMappingList.txt" replacing the table: the header
// line, blanks around separators, bad GUIDs and numbers, a bad line skipped
// with a message-log line naming file and line (later lookups do not raise),
// and the written form read back.
#include "model/flows/flow_mapping.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/language_files.h"
#include "foundation/strings.h"
#include "storage/database_info.h"
#include "support/message_capture.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace flow_mapping_test {
namespace {

const TGUID kWaterNew = StrToGuid("{0123D60D-1C78-4A38-9FA0-90B1B6C9491E}");
const TGUID kWaterOld = StrToGuid("{2AB2AFE5-0525-4D32-A93B-1CA561DAE341}");
const TGUID kBufferOld = StrToGuid("{36951315-9B32-49AF-BDB2-0F303AED1E52}");
const TGUID kBufferNew = StrToGuid("{2FE7D5B1-A02B-4FA2-ADEE-60C4F9067008}");
const TGUID kBufferProcess = StrToGuid("{483FF2BC-E1E8-49E6-BFCA-465CB6CDE1EE}");

void WriteFile(const std::string& path, const std::string& text) {
  TFileStream stream(path, fmCreate);
  stream.Write(text.data(), text.size());
}

// Mapping files are looked up in a folder of the test's own; the mapper and
// the service-pack number are made fresh for every test.
class FlowMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TFlowMapper::FreeInstance();
    SetSystemFilesProgramFolder(dir_.Path());
    old_pack_ = GetCurrentServicePackNumber();
  }
  void TearDown() override {
    TFlowMapper::FreeInstance();
    SetSystemFilesProgramFolder("");
    SetCurrentServicePackNumber(old_pack_);
  }
  std::string MappingFile() const { return dir_.File("FlowMappingList.txt"); }

  test::TempDir dir_;
  int32_t old_pack_ = 0;
};

TEST_F(FlowMappingTest, TheBuiltInTableHoldsItsEntriesInOrderWithTheDuplicates) {
  const TFlowMappingList& list = TFlowMapper::Instance().Mappings();
  ASSERT_EQ(list.Count(), 198);
  std::vector<int32_t> packs;
  std::map<int32_t, int32_t> per_pack;
  for (const TFlowMapping& m : list.Items()) {
    if (packs.empty() || packs.back() != m.ServicePackVersionValid) packs.push_back(m.ServicePackVersionValid);
    ++per_pack[m.ServicePackVersionValid];
  }
  EXPECT_EQ(packs, (std::vector<int32_t>{19, 23, 26, 29}));
  EXPECT_EQ(per_pack[19], 135);
  EXPECT_EQ(per_pack[23], 37);
  EXPECT_EQ(per_pack[26], 12);
  EXPECT_EQ(per_pack[29], 14);
  // One service-pack-23 line stands 15 times.
  std::map<std::string, int32_t> lines;
  int32_t most = 0;
  for (const TFlowMapping& m : list.Items())
    if (m.ServicePackVersionValid == 23)
      most = std::max(most, ++lines[GuidToStr(m.OldFlowGuid) + GuidToStr(m.NewFlowGuid)]);
  EXPECT_EQ(most, 15);

  // The telling rows: new first for "Water", a quoted name holding ';', and
  // an old-first row limited to one process.
  const TFlowMapping& water = list.Get(0);
  EXPECT_EQ(water.NewFlowGuid, kWaterNew);
  EXPECT_EQ(water.OldFlowGuid, kWaterOld);
  EXPECT_TRUE(IsNullGuid(water.ProcessGuid));
  bool quoted = false;
  bool buffer = false;
  for (const TFlowMapping& m : list.Items()) {
    if (m.OldFlowGuid == StrToGuid("{537A9294-95D2-4F70-878F-8B4DE6602FFE}"))
      quoted = m.NewFlowGuid == StrToGuid("{0121B491-4C54-4B47-9723-39238E8FAD6A}") && m.ServicePackVersionValid == 19;
    if (m.OldFlowGuid == kBufferOld)
      buffer = m.NewFlowGuid == kBufferNew && m.ProcessGuid == kBufferProcess && m.ServicePackVersionValid == 26;
  }
  EXPECT_TRUE(quoted);
  EXPECT_TRUE(buffer);
  for (std::string_view line : BuiltInFlowMappingOldFirst()) EXPECT_EQ(SplitQuoted(line, ';', '"').size(), 6u) << line;
}

TEST_F(FlowMappingTest, CompatibleOnlyInItsServicePackInItsDirectionAndForItsProcess) {
  const TGUID any_process = NewGuid();
  struct TCase {
    int32_t pack;
    TGUID guid;
    TGUID to;
    TGUID process;
    bool expected;
  };
  const TCase cases[] = {
      {19, kWaterNew, kWaterOld, any_process, true},
      {19, kWaterNew, kWaterOld, TGUID{}, true},
      {19, kWaterOld, kWaterNew, any_process, false},  // swapped
      {23, kWaterNew, kWaterOld, any_process, false},  // another service pack
      {26, kBufferNew, kBufferOld, kBufferProcess, true},
      {26, kBufferNew, kBufferOld, any_process, false},  // limited to one process
      {29, kBufferNew, kBufferOld, kBufferProcess, false},
  };
  for (const TCase& c : cases) {
    SetCurrentServicePackNumber(c.pack);
    EXPECT_EQ(TFlowMapper::IsCompatible(c.guid, c.to, c.process), c.expected) << c.pack;
  }
}

TEST_F(FlowMappingTest, AFileReplacesTheTableAndItsBadLinesAreSkippedAndLogged) {
  test::TScopedMessageLog log;
  const TGUID old_flow = NewGuid();
  const TGUID new_flow = NewGuid();
  const TGUID process = NewGuid();
  WriteFile(MappingFile(),
            "OldFlowGuid;NewFlowGuid;ServicePack;ProcessGuid\r\n" +
                GuidToStr(old_flow) + " ; " + GuidToStr(new_flow) + " ;\t30 ; " + GuidToStr(process) + "\r\n" +
                "just one field\r\n" +                                               // line 3: too few fields
                GuidToStr(old_flow) + ";not a guid;x;" + GuidToStr(process) + "\n" +  // bad GUID and number
                GuidToStr(old_flow) + ";" + GuidToStr(new_flow) + ";31;\"\"\r\n");    // any process
  const TFlowMappingList& list = TFlowMapper::Instance().Mappings();
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Get(0).OldFlowGuid, old_flow);
  EXPECT_EQ(list.Get(0).NewFlowGuid, new_flow);
  EXPECT_EQ(list.Get(0).ServicePackVersionValid, 30);
  EXPECT_EQ(list.Get(0).ProcessGuid, process);
  EXPECT_TRUE(IsNullGuid(list.Get(1).NewFlowGuid));
  EXPECT_EQ(list.Get(1).ServicePackVersionValid, 0);
  EXPECT_TRUE(IsNullGuid(list.Get(2).ProcessGuid));

  const std::string text = log.Text();
  EXPECT_NE(text.find(MappingFile()), std::string::npos) << text;
  EXPECT_NE(text.find("line 3"), std::string::npos) << text;

  // The built-in entries are gone; lookups answer from the file and do not raise.
  SetCurrentServicePackNumber(19);
  EXPECT_FALSE(TFlowMapper::IsCompatible(kWaterNew, kWaterOld, TGUID{}));
  SetCurrentServicePackNumber(30);
  EXPECT_TRUE(TFlowMapper::IsCompatible(new_flow, old_flow, process));
  EXPECT_FALSE(TFlowMapper::IsCompatible(new_flow, old_flow, NewGuid()));
  SetCurrentServicePackNumber(31);
  EXPECT_TRUE(TFlowMapper::IsCompatible(new_flow, old_flow, NewGuid()));

  // Written and read back: the same entries.
  const std::string copy = dir_.File("copy.txt");
  list.SaveToFile(copy);
  TFlowMappingList read;
  read.LoadFromFile(copy);
  ASSERT_EQ(read.Count(), list.Count());
  for (int32_t i = 0; i < read.Count(); ++i) {
    EXPECT_EQ(read.Get(i).OldFlowGuid, list.Get(i).OldFlowGuid);
    EXPECT_EQ(read.Get(i).NewFlowGuid, list.Get(i).NewFlowGuid);
    EXPECT_EQ(read.Get(i).ProcessGuid, list.Get(i).ProcessGuid);
    EXPECT_EQ(read.Get(i).ServicePackVersionValid, list.Get(i).ServicePackVersionValid);
  }
}

TEST_F(FlowMappingTest, AFileOfOnlyTheHeaderEmptiesTheList) {
  WriteFile(MappingFile(), "OldFlowGuid;NewFlowGuid;ServicePack;ProcessGuid\r\n");
  EXPECT_EQ(TFlowMapper::Instance().Mappings().Count(), 0);
  SetCurrentServicePackNumber(19);
  EXPECT_FALSE(TFlowMapper::IsCompatible(kWaterNew, kWaterOld, TGUID{}));
}

TEST(FlowMappingLineTest, FieldsAreSplitAtSemicolonsAndBlanks) {
  struct TCase {
    const char* line;
    std::vector<std::string> fields;
  };
  const TCase cases[] = {
      {"a;b;c;d", {"a", "b", "c", "d"}},
      {"  a ; b ;\tc ;d  ", {"a", "b", "c", "d"}},
      {"a b;c", {"a", "b", "c"}},
      {"\"x; y\";\"say \"\"hi\"\"\";z", {"x; y", "say \"hi\"", "z"}},
      {"a;;b", {"a", "", "b"}},
      {"a;", {"a", ""}},
      {"", {}},
      {"   ", {}},
  };
  for (const TCase& c : cases) EXPECT_EQ(SplitFlowMappingLine(c.line), c.fields) << c.line;
}

}  // namespace
}  // namespace flow_mapping_test
}  // namespace kuvo
