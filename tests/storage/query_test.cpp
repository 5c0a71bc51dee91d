// The query as a dataset: walking rows, typed fields, and writing rows back
// with bound values (insert, update, delete, strict update), as the dataset
// layer uses it.
#include "storage/query.h"

#include <gtest/gtest.h>

#include "foundation/byte_stream.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/storage_errors.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace query_test {
namespace {

using test::TempDir;

class QueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TDbOptions options;
    options.SetProvider("SQLite");
    options.SetDatabaseName(dir_.File("q.db"));
    options.GetQueryList().SetValue("ForceCreateDatabase", "True");
    connection_.ConnectTo(options, kConnectCreate);
    connection_.ExecScript(
        "CREATE TABLE xFluesse (xID INTEGER PRIMARY KEY AUTOINCREMENT, xName VARCHAR(100), xAmount FLOAT, "
        "xFlag BOOLEAN, xDate TIMESTAMP, xNote TEXT, xData BLOB, xState INTEGER DEFAULT 6)\r\n"
        "INSERT INTO xFluesse (xName, xAmount, xFlag) VALUES ('alpha', 1.5, 1)\r\n"
        "INSERT INTO xFluesse (xName, xAmount, xFlag) VALUES ('beta', 2.5, 0)\r\n"
        "INSERT INTO xFluesse (xName, xAmount, xFlag) VALUES ('gamma', 3.5, 1)");
  }

  std::unique_ptr<TDbQuery> OpenQuery(const std::string& sql) {
    std::unique_ptr<TDbQuery> query = CreateQuery(connection_);
    query->SetSQL(sql);
    query->Open();
    return query;
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    auto query = OpenQuery("SELECT xName FROM xFluesse ORDER BY xID");
    for (query->First(); !query->Eof(); query->Next()) names.push_back(query->Fields(0).AsString());
    return names;
  }

  TempDir dir_;
  TDbConnection connection_;
};

TEST_F(QueryTest, WalksAllRowsAndTypesFieldsByDeclaration) {
  auto query = OpenQuery("SELECT * FROM xFluesse ORDER BY xID");
  EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(query->RecordCount(), 3);
  EXPECT_EQ(query->RecNo(), 1);
  EXPECT_EQ(query->FieldByName("xID").DataType(), TFieldType::ftInteger);
  EXPECT_EQ(query->FieldByName("XNAME").DataType(), TFieldType::ftString);
  EXPECT_EQ(query->FieldByName("xName").Size(), 100);
  EXPECT_EQ(query->FieldByName("xFlag").DataType(), TFieldType::ftBoolean);
  EXPECT_EQ(query->FieldByName("xDate").DataType(), TFieldType::ftDateTime);
  EXPECT_EQ(query->FieldByName("xNote").DataType(), TFieldType::ftMemo);
  EXPECT_TRUE(query->FieldByName("xNote").IsBlob());
  EXPECT_TRUE(query->FieldByName("xData").IsBlob());
  EXPECT_FALSE(query->FieldByName("xName").IsBlob());
  EXPECT_EQ(query->FindField("missing"), nullptr);
  EXPECT_THROW(query->FieldByName("missing"), EDatabaseError);

  std::vector<std::string> seen;
  while (!query->Eof()) {
    seen.push_back(query->FieldByName("xName").AsString() + ":" + query->FieldByName("xAmount").AsString());
    query->Next();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"alpha:1.5", "beta:2.5", "gamma:3.5"}));
  EXPECT_EQ(query->RecNo(), 3);

  query->First();
  TDbField& flag = query->FieldByName("xFlag");
  EXPECT_TRUE(flag.AsBoolean());
  EXPECT_EQ(flag.AsVariant(), Variant(true));
  // NULL columns read as the zero of each kind.
  TDbField& date = query->FieldByName("xDate");
  EXPECT_TRUE(date.IsNull());
  EXPECT_EQ(date.AsDateTime(), 0.0);
  EXPECT_EQ(date.AsString(), "");
  EXPECT_EQ(date.AsInteger(), 0);
  EXPECT_TRUE(date.AsVariant().IsNull());
  EXPECT_THROW(query->FieldByName("xName").AsInteger(), EConvertError);
  EXPECT_EQ(query->FieldByName("xAmount").AsInteger(), 2);

  query->Close();
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(query->FieldCount(), 0);
}

TEST_F(QueryTest, ExpressionColumnsAndEmptyResults) {
  auto query = OpenQuery("SELECT COUNT(*) AS n, MAX(xAmount) AS top, 'x' AS label FROM xFluesse");
  EXPECT_EQ(query->FieldByName("n").AsInteger(), 3);
  EXPECT_EQ(query->FieldByName("n").DataType(), TFieldType::ftLargeint);
  EXPECT_DOUBLE_EQ(query->FieldByName("top").AsFloat(), 3.5);
  EXPECT_EQ(query->FieldByName("label").AsString(), "x");
  query->Append();
  query->FieldByName("label").SetAsString("y");
  EXPECT_THROW(query->Post(), EDatabaseError);  // no single table to write to
  query->Cancel();

  auto empty = OpenQuery("SELECT * FROM xFluesse WHERE 1=0");
  EXPECT_TRUE(empty->Eof());
  EXPECT_TRUE(empty->Bof());
  EXPECT_EQ(empty->RecordCount(), 0);
  EXPECT_EQ(empty->RecNo(), 0);
  EXPECT_TRUE(empty->FieldByName("xName").IsNull());
  EXPECT_EQ(empty->FieldCount(), 8);
}

TEST_F(QueryTest, BoundParametersSelectRows) {
  std::unique_ptr<TDbQuery> query = CreateQuery(connection_);
  query->SetSQL("SELECT xName FROM xFluesse WHERE (xName = ?1 OR xAmount > ?2) ORDER BY xID");
  query->Params().Add(Variant("alpha' OR '1'='1"));
  query->Params().Add(Variant(3.0));
  query->Open();
  ASSERT_EQ(query->RecordCount(), 1);
  EXPECT_EQ(query->Fields(0).AsString(), "gamma");
}

TEST_F(QueryTest, AppendAndPostInsertsTheRowAndReadsItBack) {
  auto query = OpenQuery("SELECT * FROM xFluesse");
  query->Append();
  EXPECT_EQ(query->State(), TDataSetState::dsInsert);
  query->FieldByName("xName").SetAsString("Robert'); DROP TABLE xFluesse; --");
  query->FieldByName("xFlag").SetAsBoolean(true);
  query->FieldByName("xDate").SetAsDateTime(EncodeDateTime(2023, 12, 31, 23, 59, 58, 7));
  query->Post();
  EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
  EXPECT_EQ(query->RecordCount(), 4);
  // The generated key and the column default come back from the file.
  EXPECT_EQ(query->FieldByName("xID").AsInteger(), 4);
  EXPECT_EQ(query->FieldByName("xState").AsInteger(), 6);
  EXPECT_EQ(query->FieldByName("xDate").AsString(), "2023-12-31 23:59:58.007");
  EXPECT_EQ(query->FieldByName("xDate").AsDateTime(), EncodeDateTime(2023, 12, 31, 23, 59, 58, 7));
  EXPECT_EQ(connection_.ExecuteScalar("SELECT xName FROM xFluesse WHERE xID = 4"),
            Variant("Robert'); DROP TABLE xFluesse; --"));
}

// Appended rows come back as stored when they are first looked at, in any
// order, also after a row before them was deleted.
TEST_F(QueryTest, AppendedRowsAreReadBackWhenLookedAt) {
  auto query = OpenQuery("SELECT * FROM xFluesse ORDER BY xID");
  for (const char* name : {"delta", "epsilon", "zeta"}) {
    query->Append();
    query->FieldByName("xName").SetAsString(name);
  }
  query->Post();
  query->First();
  query->Next();
  query->Delete();  // beta
  query->Next();
  EXPECT_EQ(query->FieldByName("xName").AsString(), "delta");
  EXPECT_EQ(query->FieldByName("xID").AsInteger(), 4);
  EXPECT_EQ(query->FieldByName("xState").AsInteger(), 6);
  query->Last();
  EXPECT_EQ(query->FieldByName("xID").AsInteger(), 6);
  EXPECT_EQ(query->FieldByName("xState").AsInteger(), 6);
  query->Prior();
  query->Edit();
  query->FieldByName("xNote").SetAsString("kept");
  query->Post();
  EXPECT_EQ(connection_.ExecuteScalar("SELECT xNote FROM xFluesse WHERE xID = 5 AND xState = 6"), Variant("kept"));
  EXPECT_EQ(query->FieldByName("xState").AsInteger(), 6);
}

TEST_F(QueryTest, EditAndPostUpdatesOneRowByItsKey) {
  auto query = OpenQuery("SELECT xID, xName FROM xFluesse ORDER BY xID");
  query->Next();
  query->Edit();
  query->FieldByName("xName").SetAsString("BETA");
  // Reads during editing see the edited value.
  EXPECT_EQ(query->FieldByName("xName").AsString(), "BETA");
  query->Post();
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "BETA", "gamma"}));

  // Writing needs edit or insert state.
  EXPECT_THROW(query->FieldByName("xName").SetAsString("x"), EDatabaseError);

  // An edit without changes writes nothing and is cancelled by moving on.
  query->Edit();
  query->Next();
  EXPECT_EQ(query->State(), TDataSetState::dsBrowse);
}

// Regression: a text longer than its column's declared width was stored
// whole. It is refused, and nothing of the row is written; the width counts
// UTF-16 units, so 100 umlauts (200 bytes) fit a VARCHAR(100).
TEST_F(QueryTest, TextLongerThanTheDeclaredWidthIsRefused) {
  auto query = OpenQuery("SELECT * FROM xFluesse ORDER BY xID");
  query->Append();
  try {
    query->FieldByName("xName").SetAsString(std::string(300, 'n'));
    ADD_FAILURE() << "accepted";
  } catch (const ETextTooLongForColumn& e) {
    EXPECT_EQ(e.Message(), "The text for column \"xName\" has 300 characters; the column holds 100");
  }
  std::string emoji_101;
  for (int i = 0; i < 50; ++i) emoji_101 += "\xF0\x9F\x98\x80";  // two units each
  emoji_101 += "e";
  EXPECT_THROW(query->FieldByName("xName").SetAsString(emoji_101), ETextTooLongForColumn);
  std::string umlauts;
  for (int i = 0; i < 100; ++i) umlauts += "\xC3\xA4";
  query->FieldByName("xName").SetAsString(umlauts);
  query->FieldByName("xNote").SetAsString(std::string(300, 'm'));  // TEXT has no width
  query->Post();
  EXPECT_EQ(connection_.ExecuteScalar("SELECT xName FROM xFluesse WHERE xID = 4"), Variant(umlauts));
  EXPECT_EQ(Names().size(), 4u);
}

TEST_F(QueryTest, MovingAndClosingWriteThePendingRow) {
  auto query = OpenQuery("SELECT * FROM xFluesse ORDER BY xID");
  query->Edit();
  query->FieldByName("xName").SetAsString("first");
  query->Next();  // writes the edited row before moving
  query->Edit();
  query->FieldByName("xName").SetAsString("second");
  query->Close();  // writes before closing
  EXPECT_EQ(Names(), (std::vector<std::string>{"first", "second", "gamma"}));

  query->Open();
  query->Edit();
  query->FieldByName("xName").SetAsString("dropped");
  query->Cancel();
  EXPECT_EQ(query->FieldByName("xName").AsString(), "first");
  query->Close();
  EXPECT_EQ(Names()[0], "first");
}

TEST_F(QueryTest, DeleteMovesToTheFollowingRow) {
  auto query = OpenQuery("SELECT * FROM xFluesse ORDER BY xID");
  query->Next();
  query->Delete();
  EXPECT_EQ(query->FieldByName("xName").AsString(), "gamma");
  EXPECT_FALSE(query->Eof());
  query->Delete();  // the last row: the end is reached
  EXPECT_TRUE(query->Eof());
  EXPECT_EQ(Names(), std::vector<std::string>{"alpha"});

  // Deleting until the end from the first row empties the result.
  query->First();
  while (!query->Eof()) query->Delete();
  EXPECT_EQ(query->RecordCount(), 0);
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT COUNT(*) FROM xFluesse"), 0);
}

TEST_F(QueryTest, StrictUpdateRefusesToChangeMoreThanOneRow) {
  // Without a primary key rows are found by all their values; two equal rows
  // cannot be told apart.
  connection_.ExecScript(
      "CREATE TABLE xGroups (xGUID VARCHAR(38), xName VARCHAR(100))\r\n"
      "INSERT INTO xGroups VALUES ('{A}', 'same')\r\n"
      "INSERT INTO xGroups VALUES ('{A}', 'same')\r\n"
      "INSERT INTO xGroups VALUES ('{B}', 'other')");
  auto query = OpenQuery("SELECT * FROM xGroups ORDER BY xName DESC");
  query->Edit();
  query->FieldByName("xName").SetAsString("changed");
  try {
    query->Post();
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Update failed: 2 rows were affected instead of one");
  }
  query->Cancel();
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT COUNT(*) FROM xGroups WHERE xName = 'changed'"), 0);
  EXPECT_THROW(query->Delete(), EDatabaseError);
  EXPECT_EQ(connection_.ExecuteScalarInt("SELECT COUNT(*) FROM xGroups"), 3);

  // A distinct row is found by its values.
  query->Last();
  query->Edit();
  query->FieldByName("xName").SetAsString("renamed");
  query->Post();
  EXPECT_EQ(connection_.ExecuteScalar("SELECT xName FROM xGroups WHERE xGUID = '{B}'"), Variant("renamed"));

  // A row that vanished under the query is an error too.
  query->First();
  connection_.ExecuteSQL("DELETE FROM xGroups");
  query->Edit();
  query->FieldByName("xName").SetAsString("gone");
  EXPECT_THROW(query->Post(), EDatabaseError);
  query->Cancel();
}

TEST_F(QueryTest, LocateByOneOrSeveralColumns) {
  auto query = OpenQuery("SELECT * FROM xFluesse ORDER BY xID");
  EXPECT_TRUE(query->Locate("xName", {Variant("gamma")}));
  EXPECT_EQ(query->RecNo(), 3);
  EXPECT_FALSE(query->Locate("xName", {Variant("GAMMA")}));  // with regard to case
  EXPECT_EQ(query->RecNo(), 3);                              // not moved
  EXPECT_TRUE(query->Locate("xFlag;xAmount", {Variant(true), Variant(1.5)}));
  EXPECT_EQ(query->RecNo(), 1);
  EXPECT_TRUE(query->Locate("xID", {Variant(2)}));
  EXPECT_EQ(query->FieldByName("xName").AsString(), "beta");
  EXPECT_TRUE(query->Locate("xDate", {Variant::Null()}));
  EXPECT_EQ(query->RecNo(), 1);
  EXPECT_THROW(query->Locate("xName;xID", {Variant("a")}), EDatabaseError);
}

TEST_F(QueryTest, BlobsAndMemosThroughStreams) {
  auto query = OpenQuery("SELECT * FROM xFluesse WHERE xID = 1");
  const std::string bytes("\0\x01\xFFpayload\0", 11);
  query->Edit();
  TMemoryStream in(bytes);
  query->FieldByName("xData").LoadFromStream(in);
  TMemoryStream note("a memo text");
  query->FieldByName("xNote").LoadFromStream(note);
  query->Post();
  query->Close();

  query->Open();
  TMemoryStream out;
  query->FieldByName("xData").SaveToStream(out);
  EXPECT_EQ(out.Bytes(), bytes);
  EXPECT_EQ(query->FieldByName("xNote").AsString(), "a memo text");
  EXPECT_EQ(connection_.ExecuteScalar("SELECT typeof(xData) FROM xFluesse WHERE xID = 1"), Variant("blob"));
  EXPECT_EQ(connection_.ExecuteScalar("SELECT typeof(xNote) FROM xFluesse WHERE xID = 1"), Variant("text"));
}

TEST_F(QueryTest, NotificationsAndRefresh) {
  auto query = OpenQuery("SELECT * FROM xFluesse ORDER BY xID");
  std::vector<std::string> events;
  query->BeforeClose = [&](TDbQuery&) { events.push_back("before-close"); };
  query->AfterClose = [&](TDbQuery&) { events.push_back("after-close"); };
  query->AfterPost = [&](TDbQuery&) { events.push_back("after-post"); };
  query->AfterCancel = [&](TDbQuery&) { events.push_back("after-cancel"); };
  query->Edit();
  query->FieldByName("xAmount").SetAsFloat(9.0);
  query->Post();
  query->Append();
  query->Cancel();
  EXPECT_EQ(query->RecordCount(), 3);

  connection_.ExecuteSQL("INSERT INTO xFluesse (xName) VALUES ('delta')");
  query->Next();
  query->Refresh();
  EXPECT_EQ(query->RecordCount(), 4);
  EXPECT_EQ(query->RecNo(), 2);
  query->Close();
  EXPECT_EQ(events, (std::vector<std::string>{"after-post", "after-cancel", "before-close", "after-close"}));
}

TEST_F(QueryTest, ExecSQLRunsStatementsWithValues) {
  std::unique_ptr<TDbQuery> query = CreateQuery(connection_);
  query->SetSQL("UPDATE xFluesse SET xNote = ?1 WHERE xID = ?2");
  query->Params().Add(Variant("note"));
  query->Params().Add(Variant(2));
  query->ExecSQL();
  EXPECT_EQ(connection_.ExecuteScalar("SELECT xNote FROM xFluesse WHERE xID = 2"), Variant("note"));
}

}  // namespace
}  // namespace query_test
}  // namespace kuvo
