// Process persistence: the model-stream lines (written by hand and read back
// line for line, and the older layouts of versions 4099 and 4110), the JSON
// form, and the rows of a real encrypted SQLite database: the process row,
// the nine child tables in line with the process after each save (dynamic
// flow specifications and quotes without formula included), reading the
// row back, and deleting with a rollback when a delete fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "model/cache/object_cache.h"
#include "model/core/folder.h"
#include "model/core/model_factory.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/register_flow_classes.h"
#include "model/flows/unit_group.h"
#include "model/params/object_parameter.h"
#include "model/params/quality_indicator.h"
#include "model/processes/flow_lcc.h"
#include "model/processes/process.h"
#include "model/processes/process_cost_rows.h"
#include "model/processes/register_process_classes.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/sqlite_store.h"
#include "storage/storage_errors.h"
#include "support/flow_cache_fixture.h"
#include "support/model_stream.h"
#include "support/temp_store.h"

namespace kuvo {
namespace process_persistence_test {
namespace {

void ReadStream(TProcess& process, const std::string& bytes) {
  TMemoryStream memory(bytes);
  auto stream = TKuvoFileStream::CreateOnStream(memory, fmOpenRead, "test.zrm");
  const std::string first = stream->ReadLine();
  process.ReadFromStream(first, *stream);
}

// The lines an empty process writes after the inherited ones.
constexpr size_t kEmptyProcessOwnLines = 13;

// Flows Out (id 10), In (id 4711), Press (id 20, a machine cost of rate
// 60); the quantities Mass (id 1) and Q (id 2); the quality indicator id 5.
class ProcessPersistenceTest : public test::FlowCacheTest {
 protected:
  void SetUp() override {
    RegisterFlowClasses();
    RegisterProcessClasses();
    for (int32_t folder : {400000, 500000, 600000, 900000}) AddFolder(folder, "Folder " + std::to_string(folder));
    unit_ = AddUnit(1, "Mass", "", kDefaultUnitGroupGuid);
    mass_ = AddQuantity(1, "Mass", unit_, kDefaultReferenceQuantityGuid);
    q_ = AddQuantity(2, "Q", unit_);
    // Out's GUID sorts after In's although its id is lower.
    out_ = AddFlow(10, "Out", mass_, TGUID{0xFFFFFFFF, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x10}});
    in_ = AddFlow(4711, "In", mass_, TGUID{0x00000001, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0x01}});
    press_ = AddFlow(20, "Press", mass_);
    auto rate = std::make_unique<TMachCost>();
    rate->SetMachRate(60);
    press_->SetCost(std::move(rate));
    auto dqi = std::make_unique<TDQI>();
    dqi->SetId(5);
    dqi->SetTypeId(900000);
    dqi->SetName("Good");
    dqi->SetGuid(NewGuid());
    dqi_ = Insert(std::move(dqi));
  }

  // A process with a bit of everything:
  //   parameters p = 3, L1 = 2 (the LCWE alias);
  //   input In 1.5 bound to p, classification 9, variation 10, comment "a, b";
  //   output Out 1, classification 9;
  //   one LCWT entry, one machine-cost row of half an hour, one dynamic flow
  //   specification and one quote, both without formula.
  void Fill(TProcess& process) {
    process.SetId(7);
    process.SetTypeId(300000);
    process.SetName("Steel");
    process.SetGuid(TGUID{0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 5, 5, 5, 5}});
    process.SetParameterValue("p", 3);
    process.SetParameterValue("L1", 2);
    process.SetIntProperty(kProcYear, 2020);
    process.SetIntProperty(kProcLCWEYear, 2019);
    process.SetLatitude(48.5);
    process.SetLongitude(11.25);
    process.SetDQI(dqi_);
    process.SetStringProperty(kProcComment, "first\r\nsecond, with comma");
    process.SetStringProperty(kProcSynonyms, "syn");
    process.SetStringProperty(kProcDynamicFlowComment, "df");
    process.SetStringProperty(kProcDataSource, "DS");
    process.SetStringProperty(kProcNation, "DE");
    process.SetStringProperty(kProcGraphic, "g.png");
    process.SetDynamicFlowType(1);
    process.SetLCWEAlias(process.FindParameter("L1"));
    process.GetInputs().Add(new TInOutput(in_, 1.5, 9, process.FindParameter("p"), 10, 0, "a, b"));
    process.GetOutputs().Add(new TInOutput(out_, 1, 9));
    process.AddLCWT(std::make_unique<TLCWT>(out_, 1.5, 5, 0, 2, 0, 0));
    auto row = std::make_unique<TProcMachCost>();
    row->SetFlow(press_);
    row->SetCycleTime(0.5);
    process.GetMachCosts().push_back(std::move(row));
    process.AddDFSpec(std::make_unique<TDFSpec>(out_, q_, 3));
    process.AddUtilQuote(std::make_unique<TUtilquote>(in_, 0.5));
  }

  // The inherited lines of an empty process written at `version`.
  std::vector<std::string> BaseLines(int32_t version) {
    TProcess empty;
    empty.SetId(8);
    empty.SetTypeId(300000);
    empty.SetName("Old");
    std::vector<std::string> lines = test::LinesOf(test::WriteStream(empty, version));
    lines.resize(lines.size() - kEmptyProcessOwnLines);
    return lines;
  }

  TUnit* unit_ = nullptr;
  TQuantity* mass_ = nullptr;
  TQuantity* q_ = nullptr;
  TFlow* out_ = nullptr;
  TFlow* in_ = nullptr;
  TFlow* press_ = nullptr;
  TDQI* dqi_ = nullptr;
};

// ---------------------------------------------------------------- model stream

TEST_F(ProcessPersistenceTest, TheProcessLinesAreWrittenAsDefinedAndReadBackLineForLine) {
  TProcess process;
  Fill(process);
  const std::vector<std::string> lines = test::LinesOf(test::WriteStream(process));
  const std::vector<std::string> own = {
      "2020,48.5,11.25,5,2",
      "first",
      "\"second, with comma\"",
      "1",
      "syn",
      "0",
      "1",
      "df",
      "DS,DE,g.png,1,2019,0,0",
      "L1,2",
      "1",
      "4711,p,1.5,9,10,0,\"a, b\"",
      "1",
      "10,,1,9,0,0,",
      "1",
      "10,1.5,5,0,2,0,0",
      "1",
      ",30,0.5,20",
      "0",
      "1",
      "10,2,,3",
      "1",
      "4711,,0.5",
  };
  ASSERT_GT(lines.size(), own.size());
  EXPECT_EQ(std::vector<std::string>(lines.end() - static_cast<std::ptrdiff_t>(own.size()), lines.end()), own);

  TProcess read;
  ReadStream(read, test::StreamOf(lines));
  EXPECT_EQ(read.GetIntProperty(kProcYear), 2020);
  EXPECT_EQ(read.GetLatitude(), 48.5);
  EXPECT_EQ(read.GetDQI(), dqi_);
  EXPECT_EQ(read.GetStringProperty(kProcComment), "first\r\nsecond, with comma");
  EXPECT_EQ(read.GetDynamicFlowType(), 1);
  EXPECT_EQ(read.GetLCWEAlias(), read.FindParameter("L1"));
  EXPECT_EQ(read.GetLCWEFactor(), 2);
  ASSERT_EQ(read.GetInputs().Count(), 1);
  EXPECT_EQ(read.GetInputs()[0]->GetParameter(), read.FindParameter("p"));
  EXPECT_EQ(read.GetInputs()[0]->GetComment(), "a, b");
  ASSERT_EQ(read.GetMachCosts().size(), 1u);
  EXPECT_EQ(read.GetMachCosts()[0]->GetFlow(), press_);
  ASSERT_EQ(read.GetDFSpecCount(), 1);
  EXPECT_EQ(read.GetDFSpec(0)->GetQuantity(), q_);
  ASSERT_EQ(read.GetUtilQuoteCount(), 1);
  EXPECT_EQ(test::LinesOf(test::WriteStream(read)), lines);
}

TEST_F(ProcessPersistenceTest, AProcessWithoutAliasWritesTheAliasLineAsACommaAndTheFactor) {
  TProcess process;
  process.SetLCWEFactor(1.5);
  const std::vector<std::string> lines = test::LinesOf(test::WriteStream(process));
  EXPECT_EQ(lines[lines.size() - 8], ",1.5");  // line 6 of the thirteen
}

TEST_F(ProcessPersistenceTest, AStubWritesAndReadsOnlyTheInheritedLines) {
  TProcess stub;
  stub.SetName("Stub");
  stub.SetLatitude(48.25);
  stub.SetLCWEFactor(7.5);
  stub.SetStub(true);
  std::vector<std::string> lines = test::LinesOf(test::WriteStream(stub));
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("48.25"), std::string::npos) << line;
    EXPECT_EQ(line.find("7.5"), std::string::npos) << line;
  }
  // Reading a stub takes nothing past the inherited lines.
  lines.push_back("2000,1,2,0,0");
  TProcess read;
  read.SetStub(true);
  ReadStream(read, test::StreamOf(lines));
  EXPECT_EQ(read.GetLatitude(), 0);
  EXPECT_EQ(read.GetName(), "Stub");
}

TEST_F(ProcessPersistenceTest, Version4110ReadsTheProcessTypeTokenAndTheRemovedTextFields) {
  struct TCase {
    std::string token;
    int32_t type;
    std::string comment;
  };
  const TCase cases[] = {
      {"", 2, "old\r\nAllocation: by mass"},
      {"TR", 3, "old\r\nAllocation: by mass"},
      {"pl", 3, "old\r\nAllocation: by mass"},
      {"b", 0, "old\r\nAllocation: by mass"},
      {"x", 0, "Type: x\r\nold\r\nAllocation: by mass"},
  };
  for (const TCase& c : cases) {
    std::vector<std::string> lines = BaseLines(4110);
    const std::vector<std::string> own = {
        "2000,1,2,geo,5,1", "old", "0", "0", "1", "df",
        "DS," + c.token + ",DE,\"by mass\",g,3,1999,0,0", ",1", "0", "0", "0", "0", "0", "1", "10,2,,7", "0",
    };
    lines.insert(lines.end(), own.begin(), own.end());
    TProcess read;
    ReadStream(read, test::StreamOf(lines, 4110));
    EXPECT_EQ(read.GetIntProperty(kProcType), c.type) << c.token;
    EXPECT_EQ(read.GetStringProperty(kProcComment), c.comment) << c.token;
    EXPECT_EQ(read.GetStringProperty(kProcGeoRestrictions), "geo");
    EXPECT_EQ(read.GetStringProperty(kProcNation), "DE");
    EXPECT_EQ(read.GetStringProperty(kProcDynamicFlowComment), "df");
    EXPECT_EQ(read.GetDynamicFlowType(), 3);
    EXPECT_EQ(read.GetIntProperty(kProcLCWEYear), 1999);
    EXPECT_EQ(read.GetDQI(), dqi_);
    EXPECT_EQ(read.GetDFSpecCount(), 1);
  }
}

TEST_F(ProcessPersistenceTest, Version4099HasNoDynamicFlowCommentTypeSpecificationsOrQuotes) {
  std::vector<std::string> lines = BaseLines(4099);
  const std::vector<std::string> own = {
      "2000,1,2,,0,0", "0", "0", "DS,tr,DE,,g,1999,0,0", ",1", "0", "0", "0", "0", "0",
      "1", "10,2,,7",  // not read: the version has no specifications
  };
  lines.insert(lines.end(), own.begin(), own.end());
  TProcess read;
  read.SetDynamicFlowType(4);
  ReadStream(read, test::StreamOf(lines, 4099));
  EXPECT_EQ(read.GetDynamicFlowType(), 0);
  EXPECT_EQ(read.GetStringProperty(kProcGraphic), "g");
  EXPECT_EQ(read.GetIntProperty(kProcLCWEYear), 1999);
  EXPECT_EQ(read.GetStringProperty(kProcDynamicFlowComment), "");
  EXPECT_EQ(read.GetDFSpecCount(), 0);
  EXPECT_EQ(read.GetDQI(), nullptr);
}

TEST_F(ProcessPersistenceTest, UnknownIdsDropExchangesSpecificationsAndQuotesButKeepLcwtEntries) {
  std::vector<std::string> lines = BaseLines(-1);
  const std::vector<std::string> own = {
      "2000,1,2,99,0", "0", "0", "0", ",,,0,2000,0,0", ",1",
      "2", "4711,,1,1,0,0,", "999,,1,1,0,0,",  // inputs: the second flow is unknown
      "0", "1", "999,1,0,0,0,0,0",              // LCWT entry of an unknown flow: kept
      "0", "0", "2", "10,2,,1", "10,999,,1",    // a specification of an unknown quantity
      "1", "999,,1",
  };
  lines.insert(lines.end(), own.begin(), own.end());
  TProcess read;
  ReadStream(read, test::StreamOf(lines));
  EXPECT_EQ(read.GetDQI(), nullptr);
  EXPECT_EQ(read.GetInputs().Count(), 1);
  ASSERT_EQ(read.GetLCWTCount(), 1);
  EXPECT_EQ(read.GetLCWT(0)->GetFlow(), nullptr);
  EXPECT_EQ(read.GetDFSpecCount(), 1);
  EXPECT_EQ(read.GetUtilQuoteCount(), 0);
}

// ---------------------------------------------------------------- JSON

TEST_F(ProcessPersistenceTest, JsonCarriesTheProcessKeysInTheirOrder) {
  TProcess process;
  Fill(process);
  process.SetDQI(nullptr);
  process.GetInputs().Add(new TInOutput(out_, 2, 0));  // Out sorts after In by GUID
  auto json = process.ToJSONObject();
  const std::string text = json->AsJSON();
  const std::string zero = "\"" + GuidToStr(NullGuid()) + "\"";
  const std::vector<std::string> keys = {
      "\"latitude\":48.5",
      "\"longitude\":11.25",
      "\"dataQualityIndicator-ref\":" + zero,
      "\"lifeCycleWorkingEnvironmentDataQualityIndicator-ref\":" + zero,
      "\"lifeCycleWorkingEnvironmentAlias\":\"L1\"",
      "\"lifeCycleWorkingEnvironmentFactor\":2",
      "\"inputFlows\":[{\"flow-ref\":\"" + GuidToStr(in_->GetGuid()),
      "\"flow-ref\":\"" + GuidToStr(out_->GetGuid()),
      "\"outputFlows\"",
      "\"lifeCycleWorkingEnvironmentCosts\":[{\"flow-ref\"",
      "\"machineCosts\":[{\"parameter\":null,\"total\":30",
      "\"cycleTime\":0.5",
      "\"machineFlow-ref\"",
      "\"personnelCosts\":[]",
      "\"dynamicFlowSpecifications\":[{\"flow-ref\"",
      "\"quantity-ref\":\"" + GuidToStr(q_->GetGuid()) + "\",\"token\":null,\"value\":3",
      "\"utilizationQuotes\":[{\"flow-ref\":\"" + GuidToStr(in_->GetGuid()) + "\",\"token\":null,\"value\":0.5",
  };
  size_t last = 0;
  for (const std::string& key : keys) {
    const size_t at = text.find(key, last);
    ASSERT_NE(at, std::string::npos) << key << " in " << text;
    last = at;
  }

  TProcess read;
  read.SetParameterValue("L1", 4);
  auto adapter = TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse(text));
  read.ReadFromJSON(*adapter);
  EXPECT_EQ(read.GetLatitude(), 48.5);
  EXPECT_EQ(read.GetLongitude(), 11.25);
  EXPECT_EQ(read.GetLCWEAlias(), read.FindParameter("L1"));
  EXPECT_EQ(read.GetLCWEFactor(), 4);  // the bound parameter's value
  EXPECT_EQ(read.GetInputs().Count(), 0);  // exchanges are not read from JSON
  EXPECT_EQ(read.GetDFSpecCount(), 0);

  TProcess defaults;
  defaults.SetLatitude(3);
  auto empty = TJSONObjectSOAdapter::CreateFrom(TJsonValue::Parse("{\"latitude\":\"north\"}"));
  defaults.ReadFromJSON(*empty);
  EXPECT_EQ(defaults.GetLatitude(), 0);
  EXPECT_EQ(defaults.GetLCWEFactor(), 0);
  EXPECT_EQ(defaults.GetLCWEAlias(), nullptr);
}

// ---------------------------------------------------------------- the store

// A store whose deletes can be told to fail, shared by the suite.
class ProcessStoreTest : public test::TempStoreSuite<ProcessPersistenceTest, test::TFailingDeleteStore> {
 protected:
  void SetUp() override {
    ProcessPersistenceTest::SetUp();
    store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
    std::string sql;
    for (const char* table : {"xProzesse", "xInputs", "xOutputs", "xIOComment", "xProcLCWT", "xProcMC", "xProcPC",
                              "xDFspec", "xUtilQuote", "xParam"})
      sql += std::string("DELETE FROM ") + table + ";";
    store_->GetConnection().ExecScript(sql);
  }
  void TearDown() override { EXPECT_FALSE(store_->InTransaction()); }

  static std::string Text(const std::string& sql) { return VarToDisplayStr(store_->GetConnection().ExecuteScalar(sql), ""); }
  static int32_t ChildRows(int32_t id) {
    int32_t count = 0;
    for (const char* table : {"xInputs", "xOutputs", "xIOComment", "xProcLCWT", "xProcMC", "xProcPC", "xDFspec",
                              "xUtilQuote", "xParam"})
      count += Scalar(std::string("SELECT COUNT(*) FROM ") + table + " WHERE xP_ID = " + std::to_string(id));
    return count;
  }
};

TEST_F(ProcessStoreTest, SavingWritesTheRowAndEveryChildTableAndSavingAgainBringsThemInLine) {
  TProcess process;
  Fill(process);
  process.SaveToDB(*store_);
  const int32_t id = process.GetId();
  ASSERT_GT(id, 0);
  const std::string where = " WHERE xP_ID = " + std::to_string(id);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProzesse WHERE xID = " + std::to_string(id) +
                   " AND xDQI_ID = 5 AND xLCWTAlias = 'L1' AND xLCWTFaktor = 2 AND xBGrad = 48.5 AND xLGrad = 11.25"),
            1);
  EXPECT_EQ(Scalar("SELECT xStreubreite FROM xInputs" + where + " AND xF_ID = 4711"), 1000);
  EXPECT_EQ(Text("SELECT xAlias FROM xInputs" + where), "p");
  EXPECT_EQ(Text("SELECT xAlias FROM xOutputs" + where), "");
  EXPECT_EQ(Scalar("SELECT xIstInput FROM xIOComment" + where + " AND xF_ID = 4711"), 0);
  EXPECT_EQ(Scalar("SELECT xStreubreite FROM xProcLCWT" + where), 5);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProcMC" + where + " AND xZyklus = 0.5 AND xGesamt = 30"), 1);
  // Specifications and quotes without formula keep their fixed values.
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xDFspec" + where + " AND xF_ID = 10 AND xQ_ID = 2 AND xWert = 3"), 1);
  EXPECT_EQ(Text("SELECT xGleichung FROM xDFspec" + where), "");
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xUtilQuote" + where + " AND xF_ID = 4711 AND xWert = 0.5"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xParam" + where), 2);

  // The comment goes blank, a parameter changes only in case, the machine
  // row is bound to a parameter (the effective cycle time is stored), the
  // output and the quote go.
  process.GetInputs()[0]->SetComment("  ");
  process.FindParameter("L1")->SetName("l1");
  process.GetMachCosts()[0]->SetParameter(process.FindParameter("p"));
  process.GetMachCosts()[0]->SetCycleTime(6);  // stored 2, effective 6
  process.GetOutputs().ClearList(true);
  process.GetUtilQuoteList()->Delete(0);
  process.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xIOComment" + where), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xOutputs" + where), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xUtilQuote" + where), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xParam" + where + " AND xName = 'l1'"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xParam" + where + " AND xName = 'L1'"), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProcMC" + where + " AND xZyklus = 6 AND xAlias = 'p' AND xGesamt = 360"), 1);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xInputs" + where), 1);
}

TEST_F(ProcessStoreTest, ReadingTheRowTrimsTheCommentAndBindsTheAliasAtOne) {
  TProcess process;
  Fill(process);
  process.SaveToDB(*store_);
  const std::string id = std::to_string(process.GetId());
  store_->GetConnection().ExecScript("UPDATE xProzesse SET xKommentar = 'abc' || char(13, 10, 13, 10) WHERE xID = " +
                                     id);
  IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtProcess, CreateEqualsConstraint(fid::xProzesse_xID,
                                                                                        process.GetId()));
  rows->Open();
  TProcess read;
  read.ReadFromDataSet(*rows);
  EXPECT_EQ(read.GetStringProperty(kProcComment), "abc");
  EXPECT_EQ(read.GetLatitude(), 48.5);
  EXPECT_EQ(read.GetLongitude(), 11.25);
  EXPECT_EQ(read.GetDQI(), dqi_);
  EXPECT_EQ(read.GetLCWEDQI(), nullptr);
  ASSERT_NE(read.GetLCWEAlias(), nullptr);
  EXPECT_EQ(read.GetLCWEAlias()->GetName(), "L1");
  EXPECT_EQ(read.GetLCWEFactor(), 1);
  EXPECT_EQ(read.GetName(), "Steel");
  rows->Close();
  store_->ReleaseDataSet(rows);

  store_->GetConnection().ExecScript("UPDATE xProzesse SET xKommentar = 'abc' || char(13, 10) || 'd' WHERE xID = " +
                                     id);
  rows = store_->OpenTable(TKuvoDBTables::zdbtProcess, CreateEqualsConstraint(fid::xProzesse_xID, process.GetId()));
  rows->Open();
  TProcess again;
  again.ReadFromDataSet(*rows);
  EXPECT_EQ(again.GetStringProperty(kProcComment), "abc\r\nd");
  rows->Close();
  store_->ReleaseDataSet(rows);
}

TEST_F(ProcessStoreTest, DeletingRemovesEveryChildRowOrNothingWhenADeleteFails) {
  TProcess process;
  Fill(process);
  process.SaveToDB(*store_);
  const int32_t id = process.GetId();
  ASSERT_EQ(ChildRows(id), 9);

  store_->fail_deletes_of = TKuvoDBTables::zdbtDFSpecs;
  EXPECT_THROW(process.DeleteFromDB(*store_), EDatabaseException);
  EXPECT_FALSE(store_->InTransaction());
  EXPECT_EQ(ChildRows(id), 9);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProzesse"), 1);

  store_->fail_deletes_of = TKuvoDBTables::zdbtUnknown;
  EXPECT_TRUE(process.DeleteFromDB(*store_));
  EXPECT_EQ(ChildRows(id), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProzesse"), 0);
}

TEST_F(ProcessStoreTest, DeletingTheDetailsDropsTheHistoryOfTheChildRowsAndMarksTheRow) {
  TProcess process;
  Fill(process);
  process.SaveToDB(*store_);
  const std::string id = std::to_string(process.GetId());
  // What a change would have left: history rows and a marked row.
  store_->GetConnection().ExecScript("INSERT INTO xinputs_history (history_action, xP_ID, xF_ID) VALUES ('U', " + id +
                                     ", 4711), ('U', 99, 4711);"
                                     "INSERT INTO xparam_history (history_action, xP_ID, xName) VALUES ('U', " + id +
                                     ", 'p');"
                                     "UPDATE xProzesse SET xObjectState = 2 WHERE xID = " + id);
  cache_.database = store_;
  process.DeleteDetailsFromDB();
  cache_.database = nullptr;
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xinputs_history WHERE xP_ID = " + id), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xparam_history WHERE xP_ID = " + id), 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xinputs_history WHERE xP_ID = 99"), 1);  // another process's
  EXPECT_EQ(Scalar("SELECT xObjectState FROM xProzesse WHERE xID = " + id), 0);
  EXPECT_EQ(ChildRows(process.GetId()), 9);  // the rows themselves stay
}

TEST_F(ProcessStoreTest, AStubWritesOnlyTheCommonColumns) {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Process), ModelClassOf<TProcess>());
  TProcess stub;
  stub.SetId(9);
  stub.SetTypeId(300000);
  stub.SetName("Stub");
  stub.SetLatitude(12);
  stub.SetStub(true);
  stub.SaveToDB(*store_);
  EXPECT_EQ(Scalar("SELECT COUNT(*) FROM xProzesse WHERE xName = 'Stub' AND (xBGrad IS NULL OR xBGrad = 0)"), 1);
}

}  // namespace
}  // namespace process_persistence_test
}  // namespace kuvo
