// The row-synchronising saver against one encrypted SQLite database with its
// history triggers on: appending, rewriting in place, deleting orphans, the
// order of the three phases, rows of other owners, duplicate keys, rollback of
// a failed save with the exception passing on unchanged, keys with quotes,
// and stores that give no dataset. Also WithStoreDataSet, the open-act-close-
// release block around one dataset of the store, on the same database.
#include "storage/row_saver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "storage/connection.h"
#include "storage/declared_schema_fields.h"
#include "storage/sqlite_store.h"
#include "support/temp_dir.h"

namespace kuvo {
namespace row_saver_test {
namespace {

using test::TempDir;

// The SQLite store, counting what a saver asks of it. It can pretend that the
// database lacks one table.
class TCountingStore : public TSqLiteDatabaseInfo {
 public:
  using TSqLiteDatabaseInfo::TSqLiteDatabaseInfo;

  IDataSetPtr OpenOrderedTable(TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                               IDataFieldOrderPtr order) override {
    if (table == MissingTable) return nullptr;
    IDataSetPtr data_set = TSqLiteDatabaseInfo::OpenOrderedTable(table, std::move(constraint), std::move(order));
    if (data_set != nullptr) Opened.push_back(data_set);
    return data_set;
  }
  void DeleteRows(TKuvoDBTables table, IDataFieldConstraintPtr constraint) override {
    ++Deletes;
    TSqLiteDatabaseInfo::DeleteRows(table, std::move(constraint));
  }
  void ReleaseDataSet(const IDataSetPtr& data_set) override {
    ++Releases;
    TSqLiteDatabaseInfo::ReleaseDataSet(data_set);
  }

  void ResetCounts() {
    Opened.clear();
    Deletes = 0;
    Releases = 0;
  }
  // Every dataset handed out was closed and given back.
  bool AllClosedAndReleased() const {
    for (const IDataSetPtr& data_set : Opened) {
      auto* wrapper = dynamic_cast<TDatasetWrapper*>(data_set.get());
      if (wrapper == nullptr || wrapper->OpenCount() != 0) return false;
    }
    return Releases == static_cast<int>(Opened.size());
  }

  std::vector<IDataSetPtr> Opened;
  int Deletes = 0;
  int Releases = 0;
  TKuvoDBTables MissingTable = TKuvoDBTables::zdbtUnknown;
};

// ---- An owner with exchanges: xInputs, key xF_ID, primary key (xP_ID, xF_ID).

struct TInputRow {
  int32_t FlowId = 0;
  double Amount = 0.0;
  std::string Alias;
};

struct TTestOwner {
  int32_t Id = 0;
  std::vector<TInputRow> Inputs;
};

class TSaveTestInputs : public TSaveSomething<TInputRow, const TTestOwner> {
 public:
  using TSaveSomething::TSaveSomething;
  // WriteRow raises for this flow (0: never).
  int32_t FailOnFlow = 0;

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TInputRow& entry) override {
    return CreateEqualsConstraint2(fid::xInputs_xP_ID, FWhoSaves.Id, fid::xInputs_xF_ID, entry.FlowId);
  }
  IDataSetPtr OpenOwnerRows() override { return OpenRowsOfOwner(fid::xInputs_xP_ID, FWhoSaves.Id); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtInputs; }
  TEntryComparer MyComparer() const override {
    return [](const TInputRow& a, const TInputRow& b) { return a.FlowId < b.FlowId ? -1 : a.FlowId > b.FlowId; };
  }
  void CollectEntries() override {
    for (const TInputRow& input : FWhoSaves.Inputs) ClassifyEntry(input);
  }
  TInputRow ReadRowKey(IDataSet& data_set) override {
    TInputRow key;
    key.FlowId = data_set.GetAsInteger(fid::xInputs_xF_ID);
    return key;
  }
  void WriteRow(IDataSet& data_set, const TInputRow& entry) override {
    if (entry.FlowId == FailOnFlow) throw EConvertError("'x' is not a valid floating point value");
    data_set.SetAsInteger(fid::xInputs_xP_ID, FWhoSaves.Id);
    data_set.SetAsInteger(fid::xInputs_xF_ID, entry.FlowId);
    data_set.SetAsFloat(fid::xInputs_xMenge, entry.Amount);
    data_set.SetAsString(fid::xInputs_xAlias, entry.Alias);
  }
};

// ---- Object references: xObjRefs keyed by xRef_ID alone, while the primary
// key also holds xLfdNr, so one owner may store several rows of one key.

struct TRefRow {
  int32_t RefId = 0;
  int32_t Number = 0;
};

struct TRefOwner {
  int32_t Id = 0;
  std::vector<TRefRow> Refs;
};

class TSaveTestRefs : public TSaveSomething<TRefRow, const TRefOwner> {
 public:
  using TSaveSomething::TSaveSomething;

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TRefRow& entry) override {
    return CreateEqualsConstraint2(fid::xObjRefs_xID, FWhoSaves.Id, fid::xObjRefs_xRef_ID, entry.RefId);
  }
  IDataSetPtr OpenOwnerRows() override { return OpenRowsOfOwner(fid::xObjRefs_xID, FWhoSaves.Id); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtObjectRefs; }
  TEntryComparer MyComparer() const override {
    return [](const TRefRow& a, const TRefRow& b) { return a.RefId < b.RefId ? -1 : a.RefId > b.RefId; };
  }
  void CollectEntries() override {
    for (const TRefRow& ref : FWhoSaves.Refs) ClassifyEntry(ref);
  }
  TRefRow ReadRowKey(IDataSet& data_set) override { return {data_set.GetAsInteger(fid::xObjRefs_xRef_ID), 0}; }
  void WriteRow(IDataSet& data_set, const TRefRow& entry) override {
    data_set.SetAsInteger(fid::xObjRefs_xID, FWhoSaves.Id);
    data_set.SetAsInteger(fid::xObjRefs_xTyp, 3);
    data_set.SetAsInteger(fid::xObjRefs_xRef_ID, entry.RefId);
    data_set.SetAsInteger(fid::xObjRefs_xRef_Typ, 4);
    data_set.SetAsInteger(fid::xObjRefs_xPropertyIx, 0);
    data_set.SetAsInteger(fid::xObjRefs_xLfdNr, entry.Number);
  }
};

// ---- Parameters: xParam keyed by name, compared with regard to case.

struct TParamRow {
  std::string Name;
  double Value = 0.0;
};

struct TParamOwner {
  int32_t Id = 0;
  std::vector<TParamRow> Params;
};

class TSaveTestParams : public TSaveSomething<TParamRow, const TParamOwner> {
 public:
  using TSaveSomething::TSaveSomething;

 protected:
  IDataFieldConstraintPtr CreateRowConstraint(const TParamRow& entry) override {
    return CreateEqualsConstraint2(fid::xParam_xP_ID, FWhoSaves.Id, fid::xParam_xName, entry.Name);
  }
  IDataSetPtr OpenOwnerRows() override { return OpenRowsOfOwner(fid::xParam_xP_ID, FWhoSaves.Id); }
  TKuvoDBTables GetTable() const override { return TKuvoDBTables::zdbtProcessParameters; }
  TEntryComparer MyComparer() const override {
    return [](const TParamRow& a, const TParamRow& b) { return a.Name.compare(b.Name); };
  }
  void CollectEntries() override {
    for (const TParamRow& param : FWhoSaves.Params) ClassifyEntry(param);
  }
  TParamRow ReadRowKey(IDataSet& data_set) override { return {data_set.GetAsString(fid::xParam_xName), 0.0}; }
  void WriteRow(IDataSet& data_set, const TParamRow& entry) override {
    data_set.SetAsInteger(fid::xParam_xP_ID, FWhoSaves.Id);
    data_set.SetAsString(fid::xParam_xName, entry.Name);
    data_set.SetAsFloat(fid::xParam_xWert, entry.Value);
  }
};

// One encrypted database for the suite, connected and with history triggers
// for its whole run. Each test starts with the three tables and their
// history empty.
class RowSaverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir();
    store_ = new TCountingStore(BuildSqliteStoreUrl(dir_->File("rows.KuvoDB")));
    store_->CreateDatabase();
    store_->Connect();
    store_->CreateHistoryTriggers();
  }
  static void TearDownTestSuite() {
    store_->ResetCounts();
    store_->Disconnect();
    delete store_;
    delete dir_;
  }
  void SetUp() override {
    for (const char* table : {"xInputs", "xObjRefs", "xParam"})
      Exec(std::string("DELETE FROM ") + table + "\r\nDELETE FROM " + table + "_history");
    store_->MissingTable = TKuvoDBTables::zdbtUnknown;
    store_->ResetCounts();
  }
  void TearDown() override {
    EXPECT_FALSE(store_->InTransaction());
    store_->ResetCounts();
  }

  static void Exec(const std::string& sql) { store_->GetConnection().ExecScript(sql); }
  static std::string Text(const std::string& sql) {
    Variant value = store_->GetConnection().ExecuteScalar(sql);
    return value.IsEmptyOrNull() ? std::string() : value.AsString();
  }

  // Saves as an owner's save does: one store transaction around the saver.
  template <class TSaver>
  static void Save(TSaver& saver) {
    RunInStoreTransaction(*store_, "RowSaverTest.SaveToDB", [&] { saver.Execute(); });
  }
  static void SaveInputs(const TTestOwner& owner) {
    TSaveTestInputs saver(owner, *store_);
    Save(saver);
  }

  // "flow=amount/alias" of an owner's xInputs rows by flow.
  static std::string Inputs(int32_t owner) {
    return Text(
        "SELECT group_concat(xF_ID || '=' || xMenge || '/' || ifnull(xAlias, ''), ' ') FROM "
        "(SELECT * FROM xInputs WHERE xP_ID = " +
        IntToText(owner) + " ORDER BY xF_ID)");
  }
  // "rowid:flow" of an owner's xInputs rows by flow.
  static std::string InputRowIds(int32_t owner) {
    return Text(
        "SELECT group_concat(rowid || ':' || xF_ID, ' ') FROM "
        "(SELECT rowid, xF_ID FROM xInputs WHERE xP_ID = " +
        IntToText(owner) + " ORDER BY xF_ID)");
  }
  // The history of xInputs in the order written: action and flow ("D1 U3 I4").
  static std::string InputHistory() {
    return Text(
        "SELECT group_concat(history_action || xF_ID, ' ') FROM "
        "(SELECT history_action, xF_ID FROM xinputs_history ORDER BY history_id)");
  }
  static std::string Refs(int32_t owner) {
    return Text(
        "SELECT group_concat(xRef_ID || '#' || xLfdNr, ' ') FROM "
        "(SELECT * FROM xObjRefs WHERE xID = " +
        IntToText(owner) + " ORDER BY xRef_ID, xLfdNr)");
  }

  static TempDir* dir_;
  static TCountingStore* store_;
};

TempDir* RowSaverTest::dir_ = nullptr;
TCountingStore* RowSaverTest::store_ = nullptr;

TEST_F(RowSaverTest, AnOwnerWithoutRowsGetsEveryEntryAppendedInListOrder) {
  TTestOwner owner{1, {{30, 1.5, "a"}, {10, 2.25, ""}, {20, -4.0, "rate"}}};
  TSaveTestInputs saver(owner, *store_);
  Save(saver);

  EXPECT_EQ(Inputs(1), "10=2.25/ 20=-4.0/rate 30=1.5/a");
  EXPECT_EQ(InputHistory(), "I30 I10 I20");
  EXPECT_EQ(store_->Deletes, 0);
  EXPECT_EQ(store_->Opened.size(), 2u);  // the stored keys, then the empty table
  EXPECT_TRUE(store_->AllClosedAndReleased());
  EXPECT_TRUE(saver.Orphans().empty());
  EXPECT_TRUE(saver.Modified().empty());
  EXPECT_EQ(saver.New().size(), 3u);
}

TEST_F(RowSaverTest, KeptKeysAreRewrittenInPlaceAndUnchangedRowsLeaveNoHistory) {
  SaveInputs({1, {{10, 1.0, "a"}, {20, 2.0, "b"}, {30, 3.0, "c"}}});
  const std::string row_ids = InputRowIds(1);
  Exec("DELETE FROM xinputs_history");
  store_->ResetCounts();

  // Another order in the list, one value changed.
  TTestOwner owner{1, {{30, 3.0, "c"}, {20, 2.5, "b2"}, {10, 1.0, "a"}}};
  TSaveTestInputs saver(owner, *store_);
  Save(saver);

  EXPECT_EQ(Inputs(1), "10=1.0/a 20=2.5/b2 30=3.0/c");
  EXPECT_EQ(InputRowIds(1), row_ids);
  EXPECT_EQ(InputHistory(), "U20");  // rows 10 and 30 were written unchanged
  EXPECT_EQ(store_->Deletes, 0);
  EXPECT_EQ(store_->Opened.size(), 2u);  // the stored keys, then the scan; nothing to append
  EXPECT_TRUE(store_->AllClosedAndReleased());
}

TEST_F(RowSaverTest, AnOwnerWithoutEntriesLosesEveryRowOneDeleteEachAndOtherOwnersKeepTheirs) {
  SaveInputs({1, {{10, 1.0, ""}, {20, 2.0, ""}, {30, 3.0, ""}}});
  SaveInputs({2, {{10, 7.0, "x"}}});
  store_->ResetCounts();

  TTestOwner owner{1, {}};
  TSaveTestInputs saver(owner, *store_);
  Save(saver);

  EXPECT_EQ(Inputs(1), "");
  EXPECT_EQ(Inputs(2), "10=7.0/x");
  EXPECT_EQ(store_->Deletes, 3);
  EXPECT_EQ(store_->Opened.size(), 1u);  // only the stored keys
  EXPECT_TRUE(store_->AllClosedAndReleased());
  EXPECT_EQ(saver.Orphans().size(), 3u);
}

TEST_F(RowSaverTest, RemovedKeyIsDeletedFirstThenKeptRowRewrittenThenNewEntryAppended) {
  SaveInputs({1, {{1, 1.0, ""}, {2, 2.0, ""}, {3, 3.0, ""}}});
  SaveInputs({2, {{1, 9.0, ""}, {4, 9.0, ""}}});
  const std::string kept_row = Text("SELECT rowid FROM xInputs WHERE xP_ID = 1 AND xF_ID = 3");
  Exec("DELETE FROM xinputs_history");

  TTestOwner owner{1, {{4, 4.0, "new"}, {3, 3.5, ""}, {2, 2.0, ""}}};
  TSaveTestInputs saver(owner, *store_);
  Save(saver);

  EXPECT_EQ(Inputs(1), "2=2.0/ 3=3.5/ 4=4.0/new");
  EXPECT_EQ(Inputs(2), "1=9.0/ 4=9.0/");
  EXPECT_EQ(InputHistory(), "D1 U3 I4");
  EXPECT_EQ(Text("SELECT rowid FROM xInputs WHERE xP_ID = 1 AND xF_ID = 3"), kept_row);
  ASSERT_EQ(saver.Orphans().size(), 1u);
  EXPECT_EQ(saver.Orphans()[0].FlowId, 1);
  EXPECT_TRUE(saver.Modified().empty());
  ASSERT_EQ(saver.New().size(), 1u);
  EXPECT_EQ(saver.New()[0].FlowId, 4);
}

TEST_F(RowSaverTest, DuplicateEntriesAreAllKeptWhereTheTableAllowsThem) {
  // Two entries of one key, no row yet: both appended.
  TRefOwner owner{5, {{7, 1}, {7, 2}, {8, 1}}};
  TSaveTestRefs first(owner, *store_);
  Save(first);
  EXPECT_EQ(Refs(5), "7#1 7#2 8#1");

  // Two rows and two entries of one key pair up in order; a third entry of
  // the key is appended.
  owner.Refs = {{7, 3}, {7, 4}, {7, 5}, {8, 1}};
  TSaveTestRefs second(owner, *store_);
  Save(second);
  EXPECT_EQ(Refs(5), "7#3 7#4 7#5 8#1");
  EXPECT_EQ(second.New().size(), 1u);
}

TEST_F(RowSaverTest, DuplicateEntryAgainstTheTablesPrimaryKeyFailsTheWholeSave) {
  SaveInputs({1, {{5, 1.0, "old"}, {6, 6.0, ""}}});
  const std::string before = Inputs(1);

  // The first entry of flow 5 rewrites the row, the second cannot be appended.
  TTestOwner owner{1, {{5, 2.0, "first"}, {5, 3.0, "second"}}};
  TSaveTestInputs saver(owner, *store_);
  EXPECT_THROW(Save(saver), EDatabaseError);

  EXPECT_EQ(Inputs(1), before);
  EXPECT_TRUE(store_->AllClosedAndReleased());
}

TEST_F(RowSaverTest, MoreStoredRowsOfAKeyThanEntriesFailsAndKeepsTheRows) {
  TRefOwner owner{5, {{7, 1}, {7, 2}, {9, 1}}};
  TSaveTestRefs first(owner, *store_);
  Save(first);

  // The second row of key 7 is an orphan; deleting it by key takes both rows,
  // so the entry of key 7 finds no row to rewrite.
  owner.Refs = {{7, 3}, {9, 2}};
  TSaveTestRefs second(owner, *store_);
  try {
    Save(second);
    FAIL() << "no exception";
  } catch (const EExpectedTableRowsWereNotFound& error) {
    EXPECT_STREQ(error.what(), "There should be more table rows to be updated");
  }
  EXPECT_EQ(Refs(5), "7#1 7#2 9#1");
  EXPECT_TRUE(store_->AllClosedAndReleased());
}

// A failure while rewriting or while appending undoes the deletes and the
// rows already written; the exception arrives as it was raised.
TEST_F(RowSaverTest, AFailureMidwayRollsEverythingBackAndPassesTheExceptionOn) {
  for (int32_t failing_flow : {3, 4}) {
    SCOPED_TRACE(failing_flow);
    Exec("DELETE FROM xInputs");
    SaveInputs({1, {{1, 1.0, ""}, {2, 2.0, ""}, {3, 3.0, ""}}});
    const std::string before = Inputs(1);
    const std::string history_before = InputHistory();
    store_->ResetCounts();

    TTestOwner owner{1, {{2, 2.5, ""}, {3, 3.5, ""}, {4, 4.0, ""}, {5, 5.0, ""}}};
    TSaveTestInputs saver(owner, *store_);
    saver.FailOnFlow = failing_flow;
    try {
      Save(saver);
      FAIL() << "no exception";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), "'x' is not a valid floating point value");
    }
    EXPECT_EQ(store_->Deletes, 1);  // flow 1 was deleted before the failure
    EXPECT_EQ(Inputs(1), before);
    EXPECT_EQ(InputHistory(), history_before);
    EXPECT_TRUE(store_->AllClosedAndReleased());
    EXPECT_FALSE(store_->InTransaction());
  }
}

TEST_F(RowSaverTest, TextKeysAreBoundAndComparedWithRegardToCase) {
  const std::string hostile = "x'); DELETE --";  // within the 15 characters of xName
  TParamOwner owner{3, {{"Rate", 1.0}, {"it's", 2.0}, {hostile, 3.0}}};
  TSaveTestParams first(owner, *store_);
  Save(first);
  Exec("INSERT INTO xParam (xP_ID, xName, xWert) VALUES (4, 'Rate', 9.0)");

  // A name changed only in case is another key: its old row goes, a new one
  // comes; the quoted names are found and rewritten as any other.
  owner.Params = {{"rate", 1.0}, {"it's", 2.5}, {hostile, 3.5}};
  TSaveTestParams second(owner, *store_);
  Save(second);

  EXPECT_EQ(Text("SELECT group_concat(xName || '=' || xWert, '|') FROM "
                 "(SELECT * FROM xParam WHERE xP_ID = 3 ORDER BY xName)"),
            "it's=2.5|rate=1.0|" + hostile + "=3.5");
  EXPECT_EQ(Text("SELECT xName || '=' || xWert FROM xParam WHERE xP_ID = 4"), "Rate=9.0");
  ASSERT_EQ(second.Orphans().size(), 1u);
  EXPECT_EQ(second.Orphans()[0].Name, "Rate");
  ASSERT_EQ(second.New().size(), 1u);
  EXPECT_EQ(second.New()[0].Name, "rate");
}

TEST_F(RowSaverTest, AStoreWithoutTablesTakesNothingAndRaisesNothing) {
  TDatabaseInfoBase no_tables;
  TTestOwner owner{1, {{10, 1.0, ""}}};
  TSaveTestInputs saver(owner, no_tables);
  EXPECT_NO_THROW(saver.Execute());
  EXPECT_EQ(saver.New().size(), 1u);
}

TEST_F(RowSaverTest, ADatabaseLackingTheTableRefusesEntriesInsteadOfDroppingThem) {
  store_->MissingTable = TKuvoDBTables::zdbtInputs;

  TTestOwner empty{1, {}};
  TSaveTestInputs nothing_to_store(empty, *store_);
  EXPECT_NO_THROW(Save(nothing_to_store));

  TTestOwner owner{1, {{10, 1.0, ""}}};
  TSaveTestInputs saver(owner, *store_);
  try {
    Save(saver);
    FAIL() << "no exception";
  } catch (const EDatabaseException& error) {
    EXPECT_STREQ(error.what(), "The database has no table xInputs to store rows in");
  }
}

// ---- WithStoreDataSet

// The wrapper's open count: 0 once every user has closed it.
int32_t OpenCountOf(const IDataSetPtr& data_set) {
  auto* wrapper = dynamic_cast<TDatasetWrapper*>(data_set.get());
  return wrapper != nullptr ? wrapper->OpenCount() : -1;
}

void AppendInput(IDataSet& rows, int32_t owner, int32_t flow, double amount) {
  rows.Append();
  rows.SetAsInteger(fid::xInputs_xP_ID, owner);
  rows.SetAsInteger(fid::xInputs_xF_ID, flow);
  rows.SetAsFloat(fid::xInputs_xMenge, amount);
}

TEST_F(RowSaverTest, WithStoreDataSetRunsTheActionOnTheOpenDataSetThenClosesAndReleasesOnce) {
  const IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtInputs, CreateEqualsConstraint(fid::xInputs_xP_ID, 1));
  ASSERT_NE(rows, nullptr);
  int32_t open_count_in_action = 0;
  WithStoreDataSet(*store_, rows, [&](IDataSet& data) {
    open_count_in_action = OpenCountOf(rows);
    AppendInput(data, 1, 10, 1.5);
    data.Post();
  });

  EXPECT_EQ(open_count_in_action, 1);
  EXPECT_EQ(Inputs(1), "10=1.5/");
  EXPECT_EQ(store_->Releases, 1);
  EXPECT_TRUE(store_->AllClosedAndReleased());
}

// A close would write a modified row still pending: after a failure the row
// is cancelled first, so nothing of a failed action is stored.
TEST_F(RowSaverTest, WithStoreDataSetCancelsAFailedActionsRowReleasesAndPassesTheErrorOn) {
  const IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtInputs, CreateEqualsConstraint(fid::xInputs_xP_ID, 1));
  ASSERT_NE(rows, nullptr);
  try {
    WithStoreDataSet(*store_, rows, [&](IDataSet& data) {
      AppendInput(data, 1, 10, 1.5);
      throw EConvertError("'x' is not a valid floating point value");
    });
    FAIL() << "no exception";
  } catch (const EConvertError& error) {
    EXPECT_STREQ(error.what(), "'x' is not a valid floating point value");
  }

  EXPECT_EQ(Inputs(1), "");
  EXPECT_EQ(store_->Releases, 1);
  EXPECT_TRUE(store_->AllClosedAndReleased());
}

// A row posted while a nested user held the dataset is written by the last
// close; when that write fails, the row is dropped, the dataset really closed
// and released, and the store's error passes on.
TEST_F(RowSaverTest, WithStoreDataSetCleansUpWhenTheClosingWriteFails) {
  Exec("INSERT INTO xInputs (xP_ID, xF_ID, xMenge) VALUES (1, 10, 1.0)");
  const IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtInputs, CreateEqualsConstraint(fid::xInputs_xP_ID, 1));
  ASSERT_NE(rows, nullptr);
  EXPECT_THROW(WithStoreDataSet(*store_, rows,
                                [&](IDataSet& data) {
                                  WithOpenDataSet(data, [&] {
                                    AppendInput(data, 1, 10, 2.0);  // the key (1, 10) is taken
                                    data.Post();                    // deferred: two users hold it open
                                  });
                                }),
               EDatabaseError);

  EXPECT_EQ(Inputs(1), "10=1.0/");
  EXPECT_EQ(OpenCountOf(rows), 0);
  EXPECT_EQ(store_->Releases, 1);
  EXPECT_TRUE(store_->AllClosedAndReleased());
}

// ---- WithRowWrite

// Held open by an outer user, the dataset defers the action's Post to the
// last close: WithRowWrite closes only its own Open.
TEST_F(RowSaverTest, WithRowWriteWritesTheRowAndClosesOnce) {
  const IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtInputs, CreateEqualsConstraint(fid::xInputs_xP_ID, 1));
  ASSERT_NE(rows, nullptr);
  int32_t open_count_in_action = 0;
  WithRowWrite(*rows, [&] {
    open_count_in_action = OpenCountOf(rows);
    AppendInput(*rows, 1, 10, 1.5);
    rows->Post();
  });
  EXPECT_EQ(open_count_in_action, 1);
  EXPECT_EQ(OpenCountOf(rows), 0);
  EXPECT_EQ(Inputs(1), "10=1.5/");

  rows->Open();
  WithRowWrite(*rows, [&] {
    AppendInput(*rows, 1, 20, 2.5);
    rows->Post();
  });
  EXPECT_EQ(OpenCountOf(rows), 1);
  EXPECT_EQ(Inputs(1), "10=1.5/");
  rows->Close();
  EXPECT_EQ(Inputs(1), "10=1.5/ 20=2.5/");
  store_->ReleaseDataSet(rows);
}

// A close writes a row still being appended, and the last close writes a
// post deferred while an outer user held the dataset: after a failure the
// row is cancelled first, so nothing of the failed action is stored.
TEST_F(RowSaverTest, WithRowWriteCancelsAFailedActionsRowAndPassesTheErrorOn) {
  const IDataSetPtr rows = store_->OpenTable(TKuvoDBTables::zdbtInputs, CreateEqualsConstraint(fid::xInputs_xP_ID, 1));
  ASSERT_NE(rows, nullptr);
  for (const bool held_open : {false, true}) {
    SCOPED_TRACE(held_open ? "held open by an outer user" : "not held open");
    if (held_open) rows->Open();
    try {
      WithRowWrite(*rows, [&] {
        AppendInput(*rows, 1, held_open ? 20 : 10, 1.5);
        if (held_open) rows->Post();
        throw EConvertError("'x' is not a valid floating point value");
      });
      FAIL() << "no exception";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), "'x' is not a valid floating point value");
    }
    EXPECT_EQ(OpenCountOf(rows), held_open ? 1 : 0);
    if (held_open) rows->Close();
    EXPECT_EQ(Inputs(1), "");
  }
  store_->ReleaseDataSet(rows);
}

}  // namespace
}  // namespace row_saver_test
}  // namespace kuvo
