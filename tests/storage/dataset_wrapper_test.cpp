// The dataset wrapper over a query on an encrypted database: columns by
// field id, stored forms (UTC date-time text, 0/1, braced GUIDs, NULL when
// empty), counted open and close, the deferred post, Locate, DeleteRows,
// the key constraint, blobs and the error texts.
#include "storage/dataset_wrapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_stream.h"
#include "foundation/guid.h"
#include "storage/connection.h"
#include "storage/connection_options.h"
#include "storage/declared_schema.h"
#include "storage/field_order.h"
#include "storage/provider_statements.h"
#include "storage/query.h"
#include "storage/query_field.h"
#include "storage/sqlite_file_utils.h"
#include "support/error_text.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace dataset_wrapper_test {
namespace {

using test::ScopedTimeZone;
using test::TempDir;

constexpr const char* kCet = "CET-1CEST,M3.5.0,M10.5.0/3";

using test::ErrorText;

// One encrypted database for the suite (opening with a key is slow), with
// the declared tables the tests use, emptied before each test.
class DatasetWrapperTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    const std::string path = dir_->File("wrapper.KuvoDB");
    CreateEmptySqliteDatabase(path);
    connection_ = new TDbConnection();
    TDbOptions options;
    options.SetProvider("SQLite");
    options.SetDatabaseName(path);
    options.GetQueryList().SetValue("EncryptionKey", GetStoreKey());
    connection_->ConnectTo(options, kConnectOpen);
    structure_ = std::make_shared<TCommonDatabaseStructure>();
    for (const char* table : {"xProzesse", "xGroessen", "xFiles", "xObjRefs"})
      connection_->ExecuteSQL(SQLiteCreateTableSQL(structure_->GetFieldList(table)));
  }

  static void TearDownTestSuite() {
    delete connection_;
    delete dir_;
    structure_.reset();
  }

  void SetUp() override {
    connection_->ExecScript(
        "DELETE FROM xProzesse\r\nDELETE FROM xGroessen\r\nDELETE FROM xFiles\r\n"
        "DELETE FROM xObjRefs");
  }

  // The table's dataset as the store builds it: every column, the condition
  // and order rendered from the declared schema, values bound.
  static std::unique_ptr<TDatasetWrapper> OpenDataSet(
      const std::string& table, const IDataFieldConstraintPtr& constraint = nullptr,
      const IDataFieldOrderPtr& order = nullptr, std::shared_ptr<const IDataFieldList> field_list = nullptr) {
    const IDataFieldList& fields = structure_->GetFieldList(table);
    TSqlParams params;
    const std::string condition = constraint ? constraint->ToSQL(*structure_, fields, params) : "";
    const std::string order_text = order ? order->ToSQL(*structure_, fields) : "";
    std::unique_ptr<TDbQuery> query = CreateQuery(*connection_);
    query->SetSQL(TAnsiSQLStatements().SelectColumnsSQL(table, " * ", condition, order_text));
    query->SetParams(std::move(params));
    if (field_list == nullptr) field_list = structure_;
    return std::make_unique<TOwnedDatasetWrapper>(std::move(query), std::move(field_list), table);
  }

  static int Count(const std::string& sql) { return connection_->ExecuteScalarInt(sql); }
  static Variant Scalar(const std::string& sql) { return connection_->ExecuteScalar(sql); }

  // Appends a process row with an id, a name and a type.
  static void AddProcess(IDataSet& ds, int32_t id, const std::string& name, int32_t typ) {
    ds.Append();
    ds.SetAsInteger(fid::xProzesse_xID, id);
    ds.SetAsString(fid::xProzesse_xName, name);
    ds.SetAsInteger(fid::xProzesse_xTyp, typ);
    ds.Post();
  }

  static void AddProcesses() {
    auto ds = OpenDataSet("xProzesse");
    ds->Open();
    AddProcess(*ds, 1, "alpha", 10);
    AddProcess(*ds, 2, "beta", 20);
    AddProcess(*ds, 3, "gamma", 10);
    AddProcess(*ds, 4, "delta", 20);
    ds->Close();
  }

  static std::vector<int32_t> Ids(IDataSet& ds, int32_t field_id) {
    std::vector<int32_t> ids;
    for (ds.First(); !ds.Eof(); ds.Next()) ids.push_back(ds.GetAsInteger(field_id));
    return ids;
  }

  static TempDir* dir_;
  static TDbConnection* connection_;
  static std::shared_ptr<TCommonDatabaseStructure> structure_;
};

TempDir* DatasetWrapperTest::dir_ = nullptr;
TDbConnection* DatasetWrapperTest::connection_ = nullptr;
std::shared_ptr<TCommonDatabaseStructure> DatasetWrapperTest::structure_;

// ---------------------------------------------------------------- values by field id

TEST_F(DatasetWrapperTest, EveryColumnTypeRoundTripsByFieldId) {
  ScopedTimeZone zone(kCet);
  const TDateTime local = EncodeDateTime(2024, 7, 1, 12, 30, 15, 250);
  const TGUID guid = StrToGuid("{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  {
    auto ds = OpenDataSet("xProzesse");
    ds->Open();
    ds->BeforeWrite();
    ds->Append();
    ds->SetAsInteger(fid::xProzesse_xID, 7);
    ds->SetAsInteger(fid::xProzesse_xBezugsjahr, -2147483647 - 1);
    ds->SetAsFloat(fid::xProzesse_xLGrad, 16.3725);
    ds->SetAsCurrency(fid::xProzesse_xBGrad, 48.20821);
    ds->SetAsString(fid::xProzesse_xName, "Stahl, warmgewalzt");
    ds->SetAsString(fid::xProzesse_xKommentar, "Zeile 1\r\nZeile 2 \xC3\xA4\xC3\xB6\xC3\xBC");
    ds->SetAsDateTime(fid::xProzesse_xDatum_Zeit, local);
    ds->SetAsGuid(fid::xProzesse_xGUID, guid);
    ds->SetAsVariant(fid::xProzesse_xLand, Variant("AT"));
    ds->SetAsVariant(fid::xProzesse_xFlags, Variant(int64_t{5}));
    ds->Post();
    EXPECT_EQ(ds->DataSet().State(), TDataSetState::dsBrowse);
    ds->Close();
  }
  {
    auto ds = OpenDataSet("xGroessen");
    ds->Open();
    ds->Append();
    ds->SetAsInteger(fid::xGroessen_xID, 1);
    ds->SetAsBoolean(fid::xGroessen_xIstZSBGroesse, true);
    ds->Post();
    ds->Append();
    ds->SetAsInteger(fid::xGroessen_xID, 2);
    ds->SetAsBoolean(fid::xGroessen_xIstZSBGroesse, false);
    ds->Close();  // the row being inserted is written when the dataset closes
  }

  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  ASSERT_EQ(ds->RecordCount(), 1);
  EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xID), 7);
  EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xBezugsjahr), -2147483647 - 1);
  EXPECT_DOUBLE_EQ(ds->GetAsFloat(fid::xProzesse_xLGrad), 16.3725);
  EXPECT_DOUBLE_EQ(ds->GetAsCurrency(fid::xProzesse_xBGrad), 48.2082);
  EXPECT_DOUBLE_EQ(ds->GetAsCurrency(fid::xProzesse_xLGrad), 16.3725);
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), "Stahl, warmgewalzt");
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xKommentar), "Zeile 1\r\nZeile 2 \xC3\xA4\xC3\xB6\xC3\xBC");
  EXPECT_NEAR(ds->GetAsDateTime(fid::xProzesse_xDatum_Zeit), local, 0.5 / kMillisecondsPerDay);
  EXPECT_EQ(ds->GetAsGuid(fid::xProzesse_xGUID), guid);
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xGUID), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  EXPECT_EQ(ds->GetAsVariant(fid::xProzesse_xLand), Variant("AT"));
  EXPECT_EQ(ds->GetAsVariant(fid::xProzesse_xFlags), Variant(int64_t{5}));
  EXPECT_TRUE(ds->GetAsVariant(fid::xProzesse_xSynonyme).IsNull());
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xFlags), "5");
  ds->Close();

  // The stored forms.
  EXPECT_EQ(Scalar("SELECT xDatum_Zeit || '' FROM xProzesse").AsString(), "2024-07-01 10:30:15.250");
  EXPECT_EQ(Scalar("SELECT typeof(xLGrad) FROM xProzesse").AsString(), "real");
  EXPECT_EQ(Scalar("SELECT xGUID FROM xProzesse").AsString(), "{6F9619FF-8B86-D011-B42D-00C04FC964FF}");
  EXPECT_EQ(Scalar("SELECT group_concat(typeof(xIstZSBGroesse) || ':' || xIstZSBGroesse, ',') FROM "
                   "(SELECT xIstZSBGroesse FROM xGroessen ORDER BY xID)")
                .AsString(),
            "integer:1,integer:0");

  auto groessen = OpenDataSet("xGroessen", nullptr,
                              CreateFieldOrder(fid::xGroessen_xID, TFieldOrderDirection::fodAscending));
  groessen->Open();
  EXPECT_TRUE(groessen->GetAsBoolean(fid::xGroessen_xIstZSBGroesse));
  EXPECT_EQ(groessen->GetAsVariant(fid::xGroessen_xIstZSBGroesse), Variant(true));
  groessen->Next();
  EXPECT_FALSE(groessen->GetAsBoolean(fid::xGroessen_xIstZSBGroesse));
  EXPECT_FALSE(groessen->Next());
  EXPECT_TRUE(groessen->Eof());
}

TEST_F(DatasetWrapperTest, DateTimesAreStoredAsUtcTextAndReadAsLocalTime) {
  ScopedTimeZone zone(kCet);
  struct Case {
    TDateTime local;
    const char* stored;
  };
  const Case cases[] = {
      {EncodeDateTime(2024, 1, 15, 8, 0, 0, 0), "2024-01-15 07:00:00.000"},    // winter: UTC+1
      {EncodeDateTime(2024, 7, 15, 8, 0, 0, 0), "2024-07-15 06:00:00.000"},    // summer: UTC+2
      {EncodeDateTime(2024, 1, 1, 0, 30, 0, 999), "2023-12-31 23:30:00.999"},  // across the year
      {EncodeDateTime(2024, 10, 27, 4, 0, 0, 0), "2024-10-27 03:00:00.000"},   // after the change back
  };
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  int32_t id = 1;
  for (const Case& c : cases) {
    ds->Append();
    ds->SetAsInteger(fid::xProzesse_xID, id++);
    ds->SetAsDateTime(fid::xProzesse_xDatum_Zeit, c.local);
    ds->Post();
  }
  ds->Close();

  auto sorted = OpenDataSet("xProzesse", nullptr,
                            CreateFieldOrder(fid::xProzesse_xID, TFieldOrderDirection::fodAscending));
  sorted->Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(sorted->GetAsString(fid::xProzesse_xDatum_Zeit), c.stored);
    EXPECT_NEAR(sorted->GetAsDateTime(fid::xProzesse_xDatum_Zeit), c.local, 0.5 / kMillisecondsPerDay);
    sorted->Next();
  }
  // A NULL date-time reads as 0, "no date", not as a date shifted by the zone.
  sorted->First();
  sorted->Edit();
  sorted->SetAsVariant(fid::xProzesse_xDatum_Zeit, Variant::Null());
  sorted->Post();
  EXPECT_TRUE(sorted->GetAsVariant(fid::xProzesse_xDatum_Zeit).IsNull());
  EXPECT_EQ(sorted->GetAsDateTime(fid::xProzesse_xDatum_Zeit), 0.0);
  // And "no date" written stays "no date".
  sorted->Edit();
  sorted->SetAsDateTime(fid::xProzesse_xDatum_Zeit, 0.0);
  sorted->Post();
  EXPECT_EQ(sorted->GetAsDateTime(fid::xProzesse_xDatum_Zeit), 0.0);
}

// A stored date the date helpers cannot represent is refused when read, as
// a date text that does not parse is; the ends of the range read.
TEST_F(DatasetWrapperTest, StoredDateTimesOutsideTheDateRangeAreRefused) {
  ScopedTimeZone zone(kCet);
  struct Case {
    const char* stored;  // SQL literal
    const char* error;   // "" when it reads
  };
  const Case cases[] = {
      {"1e308", "'1E308' is not a valid date and time"},
      {"-1e308", "'-1E308' is not a valid date and time"},
      {"9e999", "'INF' is not a valid date and time"},
      {"-9e999", "'-INF' is not a valid date and time"},
      {"3e6", "'3000000' is not a valid date and time"},  // the year 10113
      {"'10000-01-01 00:00:00'", "'10000-01-01 00:00:00' is not a valid date and time"},
      {"'0001-01-01 00:00:00.000'", ""},
      {"'9999-12-31 23:59:59.999'", ""},
      {"45000.5", ""},
  };
  int32_t id = 1;
  for (const Case& c : cases)
    connection_->ExecuteSQL("INSERT INTO xProzesse (xID, xDatum_Zeit) VALUES (" + std::to_string(id++) + ", " +
                            c.stored + ")");
  auto sorted = OpenDataSet("xProzesse", nullptr,
                            CreateFieldOrder(fid::xProzesse_xID, TFieldOrderDirection::fodAscending));
  sorted->Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    if (*c.error == '\0') {
      EXPECT_TRUE(std::isfinite(sorted->GetAsDateTime(fid::xProzesse_xDatum_Zeit)));
    } else {
      EXPECT_EQ(ErrorText([&] { sorted->GetAsDateTime(fid::xProzesse_xDatum_Zeit); }), c.error);
      EXPECT_THROW(sorted->GetAsVariant(fid::xProzesse_xDatum_Zeit), EConvertError);
    }
    sorted->Next();
  }
}

TEST_F(DatasetWrapperTest, NullWhenEmptyColumnsStoreNullForZeroEmptyTextAndNullGuid) {
  // The declared schema flags no column; a list of its own flags three of xProzesse's.
  auto fields = std::make_shared<TInterfacedFieldIdFieldsDictionary>(&structure_->GetFieldList("xProzesse"));
  fields->Add(std::make_shared<TDataField>("xFlags", "xProzesse", TFieldKeyKind::kkNone,
                                           TFieldType::ftInteger, -1, fid::xProzesse_xFlags, true));
  fields->Add(std::make_shared<TDataField>("xName", "xProzesse", TFieldKeyKind::kkNone, TFieldType::ftString,
                                           100, fid::xProzesse_xName, true));
  fields->Add(std::make_shared<TDataField>("xGUID", "xProzesse", TFieldKeyKind::kkUniqueKey,
                                           TFieldType::ftString, 38, fid::xProzesse_xGUID, true));
  auto ds = OpenDataSet("xProzesse", nullptr, nullptr, fields);
  ds->Open();
  ds->Append();
  ds->SetAsInteger(fid::xProzesse_xID, 1);
  ds->SetAsInteger(fid::xProzesse_xFlags, 0);                      // flagged: NULL
  ds->SetAsInteger(fid::xProzesse_xTyp, 0);                        // not flagged: 0
  ds->SetAsString(fid::xProzesse_xName, "");                       // flagged: NULL
  ds->SetAsString(fid::xProzesse_xLand, "");                       // not flagged: ''
  ds->SetAsGuid(fid::xProzesse_xGUID, NullGuid());                 // flagged: NULL
  ds->SetAsGuid(fid::xProzesse_xGroup, NullGuid());                // not flagged: the zero GUID's text
  ds->SetAsVariant(fid::xProzesse_xDatenquelle, Variant::Null());  // text column: '' even for Null
  ds->Post();
  ds->Append();
  ds->SetAsInteger(fid::xProzesse_xID, 2);
  ds->SetAsInteger(fid::xProzesse_xFlags, 3);
  ds->SetAsString(fid::xProzesse_xName, "x");
  ds->SetAsGuid(fid::xProzesse_xGUID, StrToGuid("{00000000-0000-0000-0000-000000000001}"));
  ds->Post();
  ds->Close();

  EXPECT_EQ(
      Scalar("SELECT (xFlags IS NULL) || (xTyp IS NULL) || xTyp || (xName IS NULL) || (xLand IS NULL) || "
             "length(xLand) || (xGUID IS NULL) || (xDatenquelle IS NULL) || length(xDatenquelle) "
             "FROM xProzesse WHERE xID = 1")
          .AsString(),
      "100100100");
  EXPECT_EQ(Scalar("SELECT xGroup FROM xProzesse WHERE xID = 1").AsString(),
            "{00000000-0000-0000-0000-000000000000}");
  EXPECT_EQ(Scalar("SELECT xFlags || xName || xGUID FROM xProzesse WHERE xID = 2").AsString(),
            "3x{00000000-0000-0000-0000-000000000001}");

  ds->Open();
  ASSERT_TRUE(ds->Locate(*CreateEqualsConstraint(fid::xProzesse_xID, 1)));
  EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xFlags), 0);
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), "");
  EXPECT_EQ(ds->GetAsGuid(fid::xProzesse_xGUID), NullGuid());
  EXPECT_EQ(ds->GetAsGuid(fid::xProzesse_xGroup), NullGuid());
  // A malformed text reads as the zero GUID.
  ds->Edit();
  ds->SetAsString(fid::xProzesse_xGroup, "{not a guid}");
  ds->Post();
  EXPECT_EQ(ds->GetAsGuid(fid::xProzesse_xGroup), NullGuid());
  ds->Close();
}

TEST_F(DatasetWrapperTest, FieldIdZeroIsAPlaceholder) {
  AddProcesses();
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  EXPECT_FALSE(ds->GetAsBoolean(0));
  EXPECT_EQ(ds->GetAsInteger(0), 0);
  EXPECT_EQ(ds->GetAsFloat(0), 0.0);
  EXPECT_EQ(ds->GetAsString(0), "");
  EXPECT_TRUE(ds->GetAsVariant(0).IsNull());
  EXPECT_EQ(ds->GetAsGuid(0), NullGuid());
  ds->Edit();
  ds->SetAsInteger(0, 5);
  ds->SetAsString(0, "ignored");
  ds->SetAsVariant(0, Variant(1.5));
  ds->SetAsGuid(0, NewGuid());
  ds->SetAsBoolean(0, true);
  ds->SetAsDateTime(0, 1.0);
  ds->Post();
  // Nothing was set, so nothing was written.
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse WHERE xName IN ('alpha','beta','gamma','delta')"), 4);
}

TEST_F(DatasetWrapperTest, HostileTextsStayData) {
  const std::vector<std::string> texts = {"'; DROP TABLE xProzesse; --",
                                          "\" OR 1=1 --",
                                          "?1",
                                          "x' || (SELECT xName FROM xProzesse) || '",
                                          "line\r\nbreak\ttab",
                                          std::string("nul\0byte", 8),
                                          "\xF0\x9F\x98\x80 emoji",
                                          ""};
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  for (size_t i = 0; i < texts.size(); ++i) AddProcess(*ds, static_cast<int32_t>(i + 1), texts[i], 1);
  ds->Close();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), static_cast<int>(texts.size()));

  // Read back, located by the text, and selected by a constraint rendered into the query.
  ds->Open();
  for (size_t i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(ds->Locate(*CreateEqualsConstraint(fid::xProzesse_xName, texts[i])));
    EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xID), static_cast<int32_t>(i + 1));
    EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), texts[i]);
  }
  ds->Close();
  auto filtered = OpenDataSet("xProzesse", CreateEqualsConstraint(fid::xProzesse_xName, texts[0]));
  filtered->Open();
  EXPECT_EQ(filtered->RecordCount(), 1);
  EXPECT_EQ(filtered->GetAsInteger(fid::xProzesse_xID), 1);
}

// ---------------------------------------------------------------- counting and the deferred post

TEST_F(DatasetWrapperTest, OpenAndCloseAreCountedInNestedPairs) {
  AddProcesses();
  auto ds = OpenDataSet("xProzesse");
  ds->Close();  // without an Open: nothing
  EXPECT_EQ(ds->OpenCount(), 0);
  ds->Open();
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), "alpha");  // caches the field
  ds->Open();
  EXPECT_EQ(ds->OpenCount(), 2);
  ds->Close();
  EXPECT_TRUE(ds->DataSet().Active());
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), "alpha");
  ds->Close();
  EXPECT_FALSE(ds->DataSet().Active());
  EXPECT_EQ(ds->OpenCount(), 0);
  ds->Close();
  EXPECT_EQ(ds->OpenCount(), 0);
  // The fields of the earlier open are gone; the cache was emptied with them.
  ds->Open();
  EXPECT_EQ(ds->OpenCount(), 1);
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), "alpha");

  // A close by the query's owner leaves the wrapper closed too.
  ds->Open();
  ds->DataSet().Close();
  EXPECT_EQ(ds->OpenCount(), 0);
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 4);
  EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xTyp), 10);
}

TEST_F(DatasetWrapperTest, PostOfASharedDatasetIsDeferredUntilTheLastClose) {
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  ds->Open();
  ds->Append();
  ds->SetAsInteger(fid::xProzesse_xID, 1);
  ds->SetAsString(fid::xProzesse_xName, "deferred");
  ds->Post();
  EXPECT_EQ(ds->DataSet().State(), TDataSetState::dsInsert);
  EXPECT_TRUE(ds->PostPending());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 0);

  ds->Close();  // the inner user lets go: still shared by nobody, still pending
  EXPECT_TRUE(ds->PostPending());
  EXPECT_EQ(ds->DataSet().State(), TDataSetState::dsInsert);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 0);
  ds->Close();
  EXPECT_FALSE(ds->PostPending());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse WHERE xName = 'deferred'"), 1);
}

TEST_F(DatasetWrapperTest, ADeferredRowIsWrittenWhenTheCursorMovesOrARowIsAppended) {
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  ds->Open();
  AddProcess(*ds, 1, "first", 1);
  EXPECT_TRUE(ds->PostPending());
  AddProcess(*ds, 2, "second", 1);  // Append writes the pending row first
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 1);
  EXPECT_TRUE(ds->PostPending());
  ds->First();
  EXPECT_FALSE(ds->PostPending());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 2);

  // An edit made shared and then cancelled is dropped.
  ds->Edit();
  ds->SetAsString(fid::xProzesse_xName, "changed");
  ds->Post();
  EXPECT_TRUE(ds->PostPending());
  ds->Cancel();
  EXPECT_FALSE(ds->PostPending());
  EXPECT_EQ(ds->DataSet().State(), TDataSetState::dsBrowse);
  ds->Close();
  ds->Close();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse WHERE xName = 'changed'"), 0);
}

TEST_F(DatasetWrapperTest, PostOfAnUnsharedDatasetWritesAtOnceAndIgnoresBrowseState) {
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  ds->Post();  // browsing: nothing
  ds->Cancel();
  EXPECT_EQ(ds->DataSet().State(), TDataSetState::dsBrowse);
  AddProcess(*ds, 1, "now", 1);
  EXPECT_FALSE(ds->PostPending());
  EXPECT_EQ(ds->DataSet().State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 1);
  ds->Edit();
  ds->SetAsInteger(fid::xProzesse_xTyp, 42);
  ds->Post();
  EXPECT_EQ(Count("SELECT xTyp FROM xProzesse WHERE xID = 1"), 42);
}

TEST_F(DatasetWrapperTest, AFailedDeferredPostLeavesTheDatasetOpenToCancel) {
  AddProcesses();
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  ds->Open();
  AddProcess(*ds, 1, "duplicate key", 1);
  ds->Close();
  EXPECT_THROW(ds->Close(), EDatabaseError);
  EXPECT_FALSE(ds->PostPending());
  EXPECT_EQ(ds->OpenCount(), 1);
  EXPECT_TRUE(ds->DataSet().Active());
  ds->Cancel();
  ds->Close();
  EXPECT_FALSE(ds->DataSet().Active());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 4);
}

TEST_F(DatasetWrapperTest, FailuresOfTheQueryPropagateUnchanged) {
  AddProcesses();
  auto ds = OpenDataSet("xProzesse");
  EXPECT_EQ(ErrorText([&] { ds->Append(); }), "Cannot perform this operation on a closed dataset");
  EXPECT_EQ(ErrorText([&] { ds->Edit(); }), "Cannot perform this operation on a closed dataset");
  EXPECT_THROW(ds->First(), EDatabaseError);
  ds->Open();
  // Writing needs edit or insert state.
  EXPECT_EQ(ErrorText([&] { ds->SetAsInteger(fid::xProzesse_xTyp, 1); }),
            "Dataset not in edit or insert mode");
  // An immediate post that fails: the exception comes through, nothing is pending.
  AddProcess(*ds, 5, "five", 1);
  ds->Append();
  ds->SetAsInteger(fid::xProzesse_xID, 5);
  EXPECT_THROW(ds->Post(), EDatabaseError);
  EXPECT_FALSE(ds->PostPending());
  ds->Cancel();
  // Conversions are the field's own.
  ASSERT_TRUE(ds->Locate(*CreateEqualsConstraint(fid::xProzesse_xName, "alpha")));
  EXPECT_THROW(ds->GetAsInteger(fid::xProzesse_xName), EConvertError);
}

TEST_F(DatasetWrapperTest, UnknownFieldIdsRaiseTheLookupError) {
  AddProcesses();
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  // Not declared at all, outside and inside the schema's range.
  EXPECT_EQ(ErrorText([&] { ds->GetAsString(99999); }),
            "The data element 99999 () is not known to this dataset");
  EXPECT_EQ(ErrorText([&] { ds->GetAsString(-5); }), "The data element -5 () is not known to this dataset");
  EXPECT_EQ(ErrorText([&] { ds->SetAsInteger(231, 1); }),
            "The data element 231 () is not known to this dataset");
  // Declared for another table, whose column the query lacks.
  EXPECT_EQ(ErrorText([&] { ds->GetAsInteger(fid::xFiles_xFileContent); }),
            "The data element " + std::to_string(fid::xFiles_xFileContent) +
                " (xFileContent) is not known to this dataset");
  EXPECT_THROW(ds->GetAsInteger(fid::xFiles_xFileContent), EInvalidOperation);
  // With one table's field list, another table's id is unknown even when the column name exists.
  auto own = OpenDataSet("xProzesse", nullptr, nullptr, TableFieldList(structure_, "xProzesse"));
  own->Open();
  EXPECT_EQ(ErrorText([&] { own->GetAsString(fid::xFluesse_xName); }),
            "The data element " + std::to_string(fid::xFluesse_xName) + " () is not known to this dataset");
  EXPECT_EQ(own->GetAsString(fid::xProzesse_xName), "alpha");
  // A closed dataset has no fields.
  own->Close();
  EXPECT_THROW(own->GetAsString(fid::xProzesse_xName), EInvalidOperation);
}

// ---------------------------------------------------------------- Locate, DeleteRows, key constraint

TEST_F(DatasetWrapperTest, LocateFindsTheFirstRowOfAnEqualityChain) {
  AddProcesses();
  auto ds = OpenDataSet("xProzesse", nullptr,
                        CreateFieldOrder(fid::xProzesse_xID, TFieldOrderDirection::fodAscending));
  ds->Open();
  EXPECT_TRUE(ds->Locate(*CreateEqualsConstraint(fid::xProzesse_xTyp, 20)));
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), "beta");
  EXPECT_TRUE(ds->Locate(*CreateEqualsConstraint2(fid::xProzesse_xTyp, 20, fid::xProzesse_xName, "delta")));
  EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xID), 4);
  EXPECT_FALSE(ds->Locate(*CreateEqualsConstraint2(fid::xProzesse_xTyp, 10, fid::xProzesse_xName, "delta")));
  EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xID), 4);  // unmoved
  // Texts match with regard to case.
  EXPECT_FALSE(ds->Locate(*CreateEqualsConstraint(fid::xProzesse_xName, "ALPHA")));
  // A chain whose First is itself a chain: every link must hold.
  auto nested =
      CombineConstraintsAnd(CreateEqualsConstraint2(fid::xProzesse_xTyp, 10, fid::xProzesse_xName, "gamma"),
                            CreateEqualsConstraint(fid::xProzesse_xID, 3));
  EXPECT_TRUE(ds->Locate(*nested));
  EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xID), 3);
  auto nested_miss =
      CombineConstraintsAnd(CreateEqualsConstraint2(fid::xProzesse_xTyp, 10, fid::xProzesse_xName, "alpha"),
                            CreateEqualsConstraint(fid::xProzesse_xID, 3));
  EXPECT_FALSE(ds->Locate(*nested_miss));
  // An empty value on a text column searches for the empty text.
  ds->Edit();
  ds->SetAsString(fid::xProzesse_xName, "");
  ds->Post();
  ds->First();
  EXPECT_TRUE(ds->Locate(*CreateEqualsConstraint(fid::xProzesse_xName, Variant::Null())));
  EXPECT_EQ(ds->GetAsInteger(fid::xProzesse_xID), 3);
}

TEST_F(DatasetWrapperTest, LocateRefusesRelationsOtherThanEquals) {
  AddProcesses();
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  ds->Next();
  EXPECT_EQ(
      ErrorText([&] { ds->Locate(*CreateGreaterConstraint(fid::xProzesse_xID, 1)); }),
      "Can only handle Equals relation: " + CreateGreaterConstraint(fid::xProzesse_xID, 1)->ToReadableSQL());
  auto mixed = CreateEqualsAndGreaterConstraint(fid::xProzesse_xTyp, 10, fid::xProzesse_xID, 1);
  EXPECT_THROW(ds->Locate(*mixed), EInvalidDatabaseQuery);
  EXPECT_THROW(ds->Locate(*mixed), EDatabaseException);
  EXPECT_EQ(ds->RecNo(), 2);  // unmoved
}

TEST_F(DatasetWrapperTest, DeleteRowsDeletesAllOrExactlyTheMatchingRows) {
  AddProcesses();
  {
    auto ds = OpenDataSet("xProzesse");
    ds->Open();
    const auto typ10 = CreateEqualsConstraint(fid::xProzesse_xTyp, 10);
    ds->DeleteRows(typ10.get());
    EXPECT_EQ(ds->RecordCount(), 2);
    ds->Close();
  }
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 2);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse WHERE xTyp = 10"), 0);

  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  ds->DeleteRows(nullptr);
  EXPECT_TRUE(ds->Eof());
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 0);
  ds->DeleteRows(nullptr);  // empty: nothing to do
  auto greater = CreateGreaterConstraint(fid::xProzesse_xID, 0);
  EXPECT_THROW(ds->DeleteRows(greater.get()), EInvalidDatabaseQuery);
}

TEST_F(DatasetWrapperTest, KeyConstraintCoversTheTablesPrimaryKey) {
  {
    auto refs = OpenDataSet("xObjRefs");
    refs->Open();
    refs->Append();
    refs->SetAsInteger(fid::xObjRefs_xID, 1);
    refs->SetAsInteger(fid::xObjRefs_xTyp, 2);
    refs->SetAsInteger(fid::xObjRefs_xRef_ID, 3);
    refs->SetAsInteger(fid::xObjRefs_xRef_Typ, 4);
    refs->SetAsInteger(fid::xObjRefs_xPropertyIx, 5);
    refs->SetAsInteger(fid::xObjRefs_xLfdNr, 6);
    refs->Post();
    // The whole schema as field list: only this table's key counts.
    IDataFieldConstraintPtr key = refs->GetKeyConstraint();
    ASSERT_NE(key, nullptr);
    const std::string expected =
        TDataFieldCombinedConstraint(
            std::make_shared<TDataFieldConstraint>(fid::xObjRefs_xLfdNr, TDataFieldRelation::drEquals,
                                                   Variant(6)),
            TConstraintJoinKind::jkAnd,
            CombineConstraintsAnd(
                std::make_shared<TDataFieldConstraint>(fid::xObjRefs_xPropertyIx,
                                                       TDataFieldRelation::drEquals, Variant(5)),
                CombineConstraintsAnd(
                    std::make_shared<TDataFieldConstraint>(fid::xObjRefs_xRef_Typ,
                                                           TDataFieldRelation::drEquals, Variant(4)),
                    CombineConstraintsAnd(
                        std::make_shared<TDataFieldConstraint>(fid::xObjRefs_xRef_ID,
                                                               TDataFieldRelation::drEquals, Variant(3)),
                        CombineConstraintsAnd(
                            std::make_shared<TDataFieldConstraint>(fid::xObjRefs_xTyp,
                                                                   TDataFieldRelation::drEquals, Variant(2)),
                            std::make_shared<TDataFieldConstraint>(
                                fid::xObjRefs_xID, TDataFieldRelation::drEquals, Variant(1)))))))
            .ToReadableSQL();
    EXPECT_EQ(key->ToReadableSQL(), expected);
    EXPECT_EQ(key->GetFieldId(), fid::xObjRefs_xLfdNr);
    EXPECT_TRUE(refs->Locate(*key));
  }
  AddProcesses();
  auto ds = OpenDataSet("xProzesse", nullptr, nullptr, TableFieldList(structure_, "xProzesse"));
  ds->Open();
  ds->Next();
  IDataFieldConstraintPtr key = ds->GetKeyConstraint();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->GetFieldId(), fid::xProzesse_xID);
  EXPECT_EQ(key->GetValue(), Variant(2));
  EXPECT_EQ(dynamic_cast<const IDataFieldCombinedConstraint*>(key.get()), nullptr);
  // A table without a primary key in the list: none.
  auto no_key = std::make_shared<TFieldIdFieldsDictionary>();
  no_key->Add(structure_->GetField(fid::xProzesse_xName));
  auto plain = OpenDataSet("xProzesse", nullptr, nullptr, no_key);
  plain->Open();
  EXPECT_EQ(plain->GetKeyConstraint(), nullptr);
}

// ---------------------------------------------------------------- blobs, refresh, names

TEST_F(DatasetWrapperTest, BlobsGoToAndComeFromStreamsAndFiles) {
  const std::string bytes("\x00\x01\xFF\xFEPK\x03\x04 binary\0end", 20);
  auto ds = OpenDataSet("xFiles");
  ds->Open();
  ds->Append();
  ds->SetAsString(fid::xFiles_xFileName, "settings.config");
  TMemoryStream in(bytes);
  ds->WriteBlobFromStream(fid::xFiles_xFileContent, in);
  ds->Post();
  ds->Close();
  EXPECT_EQ(Scalar("SELECT typeof(xFileContent) || length(xFileContent) FROM xFiles").AsString(), "blob20");

  ds->Open();
  TMemoryStream out;
  ds->ReadBlobToStream(fid::xFiles_xFileContent, out);
  EXPECT_EQ(out.Size(), static_cast<int64_t>(bytes.size()));
  EXPECT_EQ(out.Bytes(), bytes);
  // Not a blob column: the stream stays untouched.
  TMemoryStream untouched;
  ds->ReadBlobToStream(fid::xFiles_xFileName, untouched);
  EXPECT_EQ(untouched.Size(), 0);

  // Files: the folder is made, the file written; and read back into another row.
  const std::string file = dir_->File("blobs/sub/content.bin");
  ds->ReadBlobToFile(fid::xFiles_xFileContent, file);
  EXPECT_EQ(test::ReadFileBytes(file), bytes);
  ds->Append();
  ds->SetAsString(fid::xFiles_xFileName, "copy");
  ds->WriteBlobFromFile(fid::xFiles_xFileContent, file);
  ds->Post();
  EXPECT_THROW(ds->WriteBlobFromFile(fid::xFiles_xFileContent, dir_->File("missing.bin")), EFOpenError);
  ds->Close();
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xFiles a JOIN xFiles b ON a.xFileContent = b.xFileContent "
                  "AND a.xFileName < b.xFileName"),
            1);
}

TEST_F(DatasetWrapperTest, RefreshRereadsTheRowsWhenOpen) {
  AddProcesses();
  auto ds = OpenDataSet("xProzesse", nullptr,
                        CreateFieldOrder(fid::xProzesse_xID, TFieldOrderDirection::fodAscending));
  ds->Refresh();  // closed: nothing
  ds->Open();
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), "alpha");
  connection_->ExecuteSQL("UPDATE xProzesse SET xName = 'ALPHA' WHERE xID = 1");
  connection_->ExecuteSQL("INSERT INTO xProzesse (xID, xName) VALUES (5, 'epsilon')");
  ds->Refresh();
  EXPECT_EQ(ds->RecordCount(), 5);
  EXPECT_EQ(ds->GetAsString(fid::xProzesse_xName), "ALPHA");
  EXPECT_EQ(Ids(*ds, fid::xProzesse_xID), (std::vector<int32_t>{1, 2, 3, 4, 5}));
}

TEST_F(DatasetWrapperTest, CachedFieldsSurviveARefreshByTheQuerysOwner) {
  AddProcesses();
  std::unique_ptr<TDbQuery> query = CreateQuery(*connection_);
  query->SetSQL("SELECT * FROM xProzesse ORDER BY xID");
  TDatasetWrapper ds(*query, structure_, "xProzesse");
  ds.Open();
  EXPECT_EQ(ds.GetAsString(fid::xProzesse_xName), "alpha");
  TDbField* before = &query->FieldByName("xName");
  connection_->ExecuteSQL("UPDATE xProzesse SET xName = 'refreshed' WHERE xID = 1");
  query->Refresh();
  EXPECT_EQ(&query->FieldByName("xName"), before);
  EXPECT_EQ(ds.GetAsString(fid::xProzesse_xName), "refreshed");
}

// The query keeps fetched rows packed; values of every kind come back as
// they were fetched or posted.
TEST_F(DatasetWrapperTest, QueryRowsKeepEveryKindOfValue) {
  const std::string long_text(100000, 'x');
  const std::string with_nul("a\0b", 3);
  std::unique_ptr<TDbQuery> query = CreateQuery(*connection_);
  query->SetSQL("SELECT * FROM xProzesse ORDER BY xID");
  query->Open();
  query->Append();
  query->FieldByName("xID").SetAsInteger(1);
  query->FieldByName("xLGrad").SetAsFloat(-0.1);
  query->FieldByName("xKommentar").SetAsString(long_text);
  query->Post();
  query->Append();
  query->FieldByName("xID").SetAsInteger(2);
  query->Post();

  const Variant values[] = {Variant(int64_t{-9223372036854775807 - 1}),
                            Variant(int64_t{9223372036854775807}),
                            Variant(true),
                            Variant::Currency(-12.3456),
                            Variant::DateTime(45000.25),
                            Variant(with_nul),
                            Variant(""),
                            Variant::Null(),
                            Variant(1e-300)};
  const char* columns[] = {"xTyp",  "xFlags", "xDQI_ID",   "xBGrad",     "xDatum_Zeit",
                           "xName", "xLand",  "xSynonyme", "xLCWTFaktor"};
  query->First();
  query->Edit();
  for (size_t i = 0; i < std::size(values); ++i) query->FieldByName(columns[i]).SetAsVariant(values[i]);
  query->Post();
  query->Next();  // another row, then back: the posted row is read from its packed form
  query->First();
  for (size_t i = 0; i < std::size(values); ++i) {
    SCOPED_TRACE(columns[i]);
    EXPECT_EQ(query->FieldByName(columns[i]).IsNull(), values[i].IsNull());
    EXPECT_EQ(query->FieldByName(columns[i]).AsVariant(), values[i]);
  }
  EXPECT_EQ(query->FieldByName("xKommentar").AsString(), long_text);
  EXPECT_DOUBLE_EQ(query->FieldByName("xLGrad").AsFloat(), -0.1);
  EXPECT_EQ(query->FieldByName("xName").AsString(), with_nul);
  query->Next();
  EXPECT_EQ(query->FieldByName("xID").AsInteger(), 2);
  EXPECT_TRUE(query->FieldByName("xKommentar").IsNull());

  // As stored, read again from the database.
  query->Refresh();
  query->First();
  EXPECT_EQ(query->FieldByName("xTyp").AsLargeInt(), -9223372036854775807 - 1);
  EXPECT_EQ(query->FieldByName("xFlags").AsLargeInt(), 9223372036854775807);
  EXPECT_TRUE(query->FieldByName("xDQI_ID").AsBoolean());
  EXPECT_DOUBLE_EQ(query->FieldByName("xBGrad").AsFloat(), -12.3456);
  EXPECT_EQ(query->FieldByName("xDatum_Zeit").AsDateTime(), 45000.25);
  EXPECT_EQ(query->FieldByName("xName").AsString(), with_nul);
  EXPECT_FALSE(query->FieldByName("xLand").IsNull());
  EXPECT_EQ(query->FieldByName("xLand").AsString(), "");
  EXPECT_TRUE(query->FieldByName("xSynonyme").IsNull());
  EXPECT_EQ(query->FieldByName("xKommentar").AsString(), long_text);
}

// Posts reuse their prepared statements; a failed post leaves them usable,
// and closing the connection with the query open is clean.
TEST_F(DatasetWrapperTest, RepeatedPostsAndFailuresKeepTheQueryUsable) {
  auto ds = OpenDataSet("xProzesse");
  ds->Open();
  connection_->StartTransaction();
  for (int32_t id = 1; id <= 200; ++id) AddProcess(*ds, id, "p" + std::to_string(id), id % 3);
  for (ds->First(); !ds->Eof(); ds->Next()) {
    ds->Edit();
    ds->SetAsInteger(fid::xProzesse_xVersionNo, ds->GetAsInteger(fid::xProzesse_xID) * 2);
    ds->Post();
  }
  connection_->Commit();
  EXPECT_EQ(Count("SELECT SUM(xVersionNo) FROM xProzesse"), 200 * 201);

  // A duplicate key fails and changes nothing; the next post of the same shape works.
  ds->Append();
  ds->SetAsInteger(fid::xProzesse_xID, 5);
  ds->SetAsString(fid::xProzesse_xName, "dup");
  ds->SetAsInteger(fid::xProzesse_xTyp, 0);
  EXPECT_THROW(ds->Post(), EDatabaseError);
  ds->Cancel();
  AddProcess(*ds, 500, "fine", 0);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 201);
  // A row changed behind the query's back: the strict update check rolls back.
  ASSERT_TRUE(ds->Locate(*CreateEqualsConstraint(fid::xProzesse_xID, 7)));
  connection_->ExecuteSQL("DELETE FROM xProzesse WHERE xID = 7");
  ds->Edit();
  ds->SetAsString(fid::xProzesse_xName, "gone");
  EXPECT_EQ(ErrorText([&] { ds->Post(); }), "Update failed: 0 rows were affected instead of one");
  ds->Cancel();
  ds->DeleteRows(CreateEqualsConstraint(fid::xProzesse_xID, 8).get());
  EXPECT_EQ(Count("SELECT COUNT(*) FROM xProzesse"), 199);

  // A connection of its own, closed under an open dataset with cached statements.
  TDbConnection second;
  TDbOptions options;
  options.SetProvider("SQLite");
  options.SetDatabaseName(dir_->File("second.db"));
  options.GetQueryList().SetValue("ForceCreateDatabase", "True");
  second.ConnectTo(options, kConnectCreate);
  second.ExecuteSQL(SQLiteCreateTableSQL(structure_->GetFieldList("xSysData")));
  std::unique_ptr<TDbQuery> query = CreateQuery(second);
  query->SetSQL("SELECT * FROM xSysData");
  TDatasetWrapper sys(*query, structure_, "xSysData");
  sys.Open();
  sys.Append();
  sys.SetAsInteger(fid::xSysData_xID, 88000);
  sys.SetAsInteger(fid::xSysData_xIntData, 6115);
  sys.Post();
  sys.Append();
  sys.SetAsInteger(fid::xSysData_xID, 1);
  second.CloseConnection();  // writes the pending row, then closes
  EXPECT_FALSE(query->Active());
  EXPECT_EQ(sys.OpenCount(), 0);
  second.ConnectTo(options, kConnectOpen);
  EXPECT_EQ(second.ExecuteScalarInt("SELECT COUNT(*) FROM xSysData"), 2);
}

TEST_F(DatasetWrapperTest, NamesAndBorrowedQueries) {
  AddProcesses();
  std::unique_ptr<TDbQuery> query = CreateQuery(*connection_);
  query->SetSQL("SELECT * FROM xProzesse ORDER BY xID");
  {
    TDatasetWrapper borrowed(*query, TableFieldList(structure_, "xProzesse"), "xProzesse");
    EXPECT_EQ(borrowed.ToString(), "TDatasetWrapper");
    EXPECT_EQ(borrowed.Name(), "xProzesse");
    borrowed.Open();
    borrowed.Open();
    EXPECT_EQ(borrowed.GetAsInteger(fid::xProzesse_xID), 1);
  }
  // The wrapper closed once on its way out; the query, still open, is the owner's.
  EXPECT_TRUE(query->Active());
  EXPECT_FALSE(query->AfterClose);
  query->Close();

  auto owned = OpenDataSet("xProzesse");
  EXPECT_EQ(owned->ToString(), "TOwnedDatasetWrapper");
  EXPECT_THROW(TOwnedDatasetWrapper(nullptr, structure_, "x"), EArgumentException);
}

}  // namespace
}  // namespace dataset_wrapper_test
}  // namespace kuvo
