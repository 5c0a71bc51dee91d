// The declared schema as generated from scripts/schema/fields.tsv, and the
// creation script of an empty database.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "storage/declared_schema.h"
#include "storage/sqlite_provider.h"

namespace kuvo {
namespace declared_schema_test {
namespace {

std::vector<std::string> SplitLines(const std::string& script) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (true) {
    const size_t end = script.find("\r\n", start);
    lines.push_back(script.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  return lines;
}

class DeclaredSchema : public ::testing::Test {
 protected:
  TCommonDatabaseStructure schema_;
};

struct TableCase {
  const char* name;
  TKuvoDBTables table;
  size_t columns;
};

// Every table with its enumeration value and column count.
const TableCase kTables[] = {
    {"xSysData", TKuvoDBTables::zdbtSystemData, 3},       {"xKuvoRpst", TKuvoDBTables::zdbtRepository, 12},
    {"xObjRefs", TKuvoDBTables::zdbtObjectRefs, 6},       {"xDoku", TKuvoDBTables::zdbtDocu, 3},
    {"xXMLDoku", TKuvoDBTables::zdbtXMLDocu, 3},          {"xBenutzer", TKuvoDBTables::zdbtUser, 23},
    {"xLiteratur", TKuvoDBTables::zdbtCitation, 15},      {"xStandardEinheiten", TKuvoDBTables::zdbtUnit, 13},
    {"xEinheiten", TKuvoDBTables::zdbtUnitConversion, 3}, {"xGroessen", TKuvoDBTables::zdbtQuantity, 18},
    {"xFluesse", TKuvoDBTables::zdbtFlow, 24},            {"xUmrechF", TKuvoDBTables::zdbtFQConversion, 5},
    {"xFlowCost", TKuvoDBTables::zdbtFlowCost, 11},       {"xMachCost", TKuvoDBTables::zdbtMachCost, 13},
    {"xPersCost", TKuvoDBTables::zdbtPersCost, 14},       {"xProzesse", TKuvoDBTables::zdbtProcess, 72},
    {"xParam", TKuvoDBTables::zdbtProcessParameters, 9},  {"xInputs", TKuvoDBTables::zdbtInputs, 7},
    {"xOutputs", TKuvoDBTables::zdbtOutputs, 7},          {"xIOComment", TKuvoDBTables::zdbtIOComments, 4},
    {"xDFspec", TKuvoDBTables::zdbtDFSpecs, 5},           {"xUtilQuote", TKuvoDBTables::zdbtUtilquotes, 4},
    {"xProcMC", TKuvoDBTables::zdbtProcessMC, 5},         {"xProcPC", TKuvoDBTables::zdbtProcessPC, 5},
    {"xProcLCWT", TKuvoDBTables::zdbtProcessLCWT, 8},     {"xPlaene", TKuvoDBTables::zdbtPlan, 18},
    {"xPlanParm", TKuvoDBTables::zdbtPlanParameters, 9},  {"xPlInOut", TKuvoDBTables::zdbtPlanIOs, 5},
    {"xProzInst", TKuvoDBTables::zdbtPInstances, 23},     {"xInstParm", TKuvoDBTables::zdbtPIParameters, 7},
    {"xPsInstFl", TKuvoDBTables::zdbtPIFlows, 5},         {"xFlusInst", TKuvoDBTables::zdbtFInstances, 5},
    {"xFlInstSt", TKuvoDBTables::zdbtFIStretches, 4},     {"xFlInstPt", TKuvoDBTables::zdbtFIPoints, 7},
    {"xPlCmnt", TKuvoDBTables::zdbtPlanComments, 10},     {"xP2PHistory", TKuvoDBTables::zdbtP2PHistory, 7},
    {"xA_Key", TKuvoDBTables::zdbtManAlloc, 7},           {"xA_KeyVal", TKuvoDBTables::zdbtMAValues, 3},
    {"xA_Ext", TKuvoDBTables::zdbtExtAlloc, 12},          {"xA_ExtVal", TKuvoDBTables::zdbtEAValues, 5},
    {"xBewert", TKuvoDBTables::zdbtInterpretation, 12},   {"xBFaktor", TKuvoDBTables::zdbtEvalFactors, 4},
    {"xDQ", TKuvoDBTables::zdbtDQI, 14},                  {"xGlobal", TKuvoDBTables::zdbtGlobalParameter, 13},
    {"xGlobalPS", TKuvoDBTables::zdbtGlobalPS, 8},        {"xProdmod", TKuvoDBTables::zdbtProductModel, 19},
    {"xPMPart", TKuvoDBTables::zdbtPMPart, 18},           {"xPMRelation", TKuvoDBTables::zdbtPMRelation, 7},
    {"xPMRelPart", TKuvoDBTables::zdbtPMRelPart, 3},      {"xPMLubMap", TKuvoDBTables::zdbtPMLubMap, 4},
    {"xProjekte", TKuvoDBTables::zdbtProject, 18},        {"xProjObj", TKuvoDBTables::zdbtProjectObjects, 3},
    {"xBilanzen", TKuvoDBTables::zdbtBalance, 12},        {"xScenario", TKuvoDBTables::zdbtScenario, 6},
    {"xScSettings", TKuvoDBTables::zdbtScenarioSettings, 13},
    {"xScenarioGroups", TKuvoDBTables::zdbtScenarioGroups, 5},
    {"xFiles", TKuvoDBTables::zdbtFiles, 7},
};

TEST_F(DeclaredSchema, EveryTableHasItsNameEnumValueAndColumnCount) {
  ASSERT_EQ(std::size(kTables), 57u);
  size_t total = 0;
  for (const TableCase& t : kTables) {
    EXPECT_EQ(GetDBTableName(t.table), t.name);
    EXPECT_EQ(schema_.GetFieldList(t.name).Count(), t.columns) << t.name;
    total += t.columns;
  }
  EXPECT_EQ(total, 585u);
  EXPECT_EQ(schema_.GetFieldList("*_history").Count(), 5u);
  EXPECT_EQ(schema_.Count(), static_cast<size_t>(kDeclaredColumnCount));
  EXPECT_EQ(schema_.GetTableNames().size(), 58u);  // 57 tables and "*_history"
}

TEST_F(DeclaredSchema, FieldIdsAreUniqueAndTheGapsNameNoColumn) {
  const std::set<int32_t> unused = {231, 233, 235, 349, 557, 558, 559, 560, 561, 562, 563, 566, 567, 568,
                                    612, 613, 614, 615, 616, 617, 618, 619, 620, 621, 622, 623, 624, 625,
                                    626, 627, 628, 629, 630, 631, 632, 633, 634, 635, 636, 637, 638, 639,
                                    640, 641, 644, 661, 698};
  ASSERT_EQ(unused.size(), 47u);
  std::set<int32_t> seen;
  for (const IDataFieldPtr& field : SortedFields(schema_)) {
    EXPECT_GE(field->GetFieldId(), kFirstFieldId);
    EXPECT_LE(field->GetFieldId(), kLastFieldId);
    EXPECT_TRUE(seen.insert(field->GetFieldId()).second) << field->GetFieldId();
    EXPECT_FALSE(field->GetNullWhenEmpty());
  }
  for (int32_t id = kFirstFieldId; id <= kLastFieldId; ++id)
    EXPECT_EQ(schema_.GetField(id) == nullptr, unused.count(id) == 1) << id;
  EXPECT_EQ(seen.size() + unused.size(), 637u);  // every id of 100..736 once
}

TEST_F(DeclaredSchema, HistoryColumnsAndNamedConstants) {
  struct Case {
    int32_t id;
    const char* column;
    TFieldType type;
  };
  const Case history[] = {
      {fid::history_id, "history_id", TFieldType::ftInteger},
      {fid::history_action, "history_action", TFieldType::ftString},
      {fid::history_transaction, "history_transaction", TFieldType::ftInteger},
      {fid::history_date, "history_date", TFieldType::ftDateTime},
      {fid::history_revno, "history_revno", TFieldType::ftInteger},
  };
  const int32_t expected_ids[] = {642, 643, 645, 646, 647};
  for (size_t i = 0; i < std::size(history); ++i) {
    EXPECT_EQ(history[i].id, expected_ids[i]);
    IDataFieldPtr f = schema_.GetField(history[i].id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->GetTableName(), "*_history");
    EXPECT_EQ(f->GetName(), history[i].column);
    EXPECT_EQ(f->GetDataType(), history[i].type);
  }
  EXPECT_EQ(schema_.GetField(fid::history_action)->GetSize(), 1);

  // A few constants against their declarations.
  EXPECT_EQ(fid::xSysData_xID, 601);
  EXPECT_EQ(fid::xObjRefs_xLfdNr, 312);
  EXPECT_EQ(schema_.GetField(fid::xProzesse_xGUID)->GetKeyKind(), TFieldKeyKind::kkUniqueKey);
  EXPECT_EQ(schema_.GetField(fid::xKuvoRpst_xName)->GetSize(), 1536);
  EXPECT_EQ(schema_.GetField(fid::xXMLDoku_xXML)->GetDataType(), TFieldType::ftBlob);
  EXPECT_EQ(schema_.GetField(fid::xFiles_xGROUP)->GetName(), "xGROUP");
}

TEST_F(DeclaredSchema, KeysOfTheTables) {
  auto keys = [&](const char* table, TFieldKeyKind kind) {
    std::vector<std::string> names;
    for (const auto& f : SortedFields(schema_.GetFieldList(table)))
      if (f->GetKeyKind() == kind) names.push_back(f->GetName());
    return names;
  };
  EXPECT_EQ(keys("xObjRefs", TFieldKeyKind::kkPrimaryKey),
            (std::vector<std::string>{"xID", "xTyp", "xRef_ID", "xRef_Typ", "xPropertyIx", "xLfdNr"}));
  EXPECT_EQ(keys("xDoku", TFieldKeyKind::kkPrimaryKey), (std::vector<std::string>{"xTyp", "xID", "xDateiname"}));
  EXPECT_EQ(keys("xP2PHistory", TFieldKeyKind::kkPrimaryKey), (std::vector<std::string>{"xPl_ID", "xGUID"}));
  EXPECT_TRUE(keys("xP2PHistory", TFieldKeyKind::kkUniqueKey).empty());

  std::set<std::string> unique_guid_tables;
  for (const auto& f : SortedFields(schema_))
    if (f->GetKeyKind() == TFieldKeyKind::kkUniqueKey) {
      EXPECT_EQ(f->GetName(), "xGUID");
      unique_guid_tables.insert(f->GetTableName());
    }
  EXPECT_EQ(unique_guid_tables,
            (std::set<std::string>{"xKuvoRpst", "xBenutzer", "xLiteratur", "xStandardEinheiten", "xGroessen",
                                   "xFluesse", "xProzesse", "xPlaene", "xBewert", "xDQ", "xGlobal", "xProdmod",
                                   "xProjekte", "xBilanzen", "xFiles"}));
}

TEST_F(DeclaredSchema, CreationScriptHasOneStatementPerLine) {
  const std::string script = schema_.CreateTablesScript();
  const std::vector<std::string> lines = SplitLines(script);
  ASSERT_EQ(lines.size(), 58u);  // 57 tables and xGroups
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    EXPECT_FALSE(line.empty());
    EXPECT_EQ(line.find('*'), std::string::npos) << line;
  }
  // In the order of the table enumeration, xGroups last.
  EXPECT_EQ(lines.front(), "CREATE TABLE xSysData (xID INTEGER ,xStringData VARCHAR(255) ,xIntData INTEGER ,"
                           "PRIMARY KEY (xID))");
  EXPECT_EQ(lines[56].rfind("CREATE TABLE xFiles (", 0), 0u);
  EXPECT_EQ(lines.back(), "create table xGroups ( xGUID varchar ( 38 ), xName varchar ( 100 ) )");
  EXPECT_NE(script.substr(script.size() - 2), "\r\n");

  int unique_guid = 0;
  for (const std::string& line : lines)
    if (line.find(",UNIQUE (xGUID))") != std::string::npos) ++unique_guid;
  EXPECT_EQ(unique_guid, 15);
}

TEST_F(DeclaredSchema, ExactCreateTableStatements) {
  struct Case {
    const char* table;
    const char* statement;
  };
  const Case cases[] = {
      {"xObjRefs",
       "CREATE TABLE xObjRefs (xID INTEGER ,xTyp INTEGER ,xRef_ID INTEGER ,xRef_Typ INTEGER ,xPropertyIx INTEGER "
       ",xLfdNr INTEGER ,PRIMARY KEY (xID,xTyp,xRef_ID,xRef_Typ,xPropertyIx,xLfdNr))"},
      {"xDoku", "CREATE TABLE xDoku (xTyp INTEGER ,xID INTEGER ,xDateiname VARCHAR(255) ,"
                "PRIMARY KEY (xTyp,xID,xDateiname))"},
      {"xXMLDoku", "CREATE TABLE xXMLDoku (xTyp INTEGER ,xID INTEGER ,xXML BLOB ,PRIMARY KEY (xTyp,xID))"},
      {"xUmrechF", "CREATE TABLE xUmrechF (xG_ID INTEGER ,xF_ID INTEGER ,xUmrechnungsFaktor FLOAT ,"
                   "xStreubreite INTEGER ,xistDyna BOOLEAN ,PRIMARY KEY (xG_ID,xF_ID))"},
      {"xFiles", "CREATE TABLE xFiles (xFileName VARCHAR(255) ,xFileType VARCHAR(255) ,xFileContent BLOB ,"
                 "xFileVersion INTEGER ,xDatum_Zeit TIMESTAMP ,xGUID VARCHAR(38) ,xGROUP VARCHAR(38) ,"
                 "PRIMARY KEY (xFileName),UNIQUE (xGUID))"},
      {"xP2PHistory", "CREATE TABLE xP2PHistory (xPl_ID INTEGER ,xGUID VARCHAR(38) ,xName VARCHAR(120) ,"
                      "xFilter TEXT ,xRelevantOutput VARCHAR(38) ,xDatum_Zeit TIMESTAMP ,xUserGUID VARCHAR(38) ,"
                      "PRIMARY KEY (xPl_ID,xGUID))"},
  };
  const std::string script = schema_.CreateTablesScript();
  const TSQLiteStatements sqlite;
  for (const Case& c : cases) {
    EXPECT_EQ(sqlite.CreateTableSQL(schema_.GetFieldList(c.table)), c.statement);
    EXPECT_NE(script.find(std::string(c.statement) + "\r\n"), std::string::npos) << c.table;
  }
  EXPECT_EQ(sqlite.CreateTableSQL(schema_.GetFieldList("*_history")), "");
  EXPECT_EQ(sqlite.CreateTableSQL(schema_.GetFieldList("xNoSuchTable")), "");
}

// A dialect that answers "T<column count>" and records what it was asked.
class CountingDialect : public TAnsiSQLStatements {
 public:
  std::string CreateTableSQL(const IDataFieldList& fields) const override {
    counts.push_back(fields.Count());
    return std::string("T") + std::to_string(fields.Count());
  }
  mutable std::vector<size_t> counts;
};

TEST_F(DeclaredSchema, CreationScriptAsksTheDialectForEachTable) {
  CountingDialect dialect;
  const std::string script = schema_.CreateTablesScript(dialect);
  const std::vector<size_t>& counts = dialect.counts;
  EXPECT_EQ(counts.size(), 57u);  // the pseudo-table is never asked for
  EXPECT_EQ(SplitLines(script).size(), 58u);
  EXPECT_EQ(script.rfind("T3\r\n", 0), 0u);  // xSysData first
}

}  // namespace
}  // namespace declared_schema_test
}  // namespace kuvo
