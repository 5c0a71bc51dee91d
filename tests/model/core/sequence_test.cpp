// Id sequences: the counter and its two failures, seeding above the highest
// id in use (never in a gap), the per-class registry with its debug-log
// lines, and the database candidates read from a real encrypted store
// (table, history table, missing tables, a shared dataset left untouched).
#include "model/core/sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/command_line.h"
#include "foundation/debug_log.h"
#include "foundation/strings.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/model_factory.h"
#include "model_test_objects.h"
#include "storage/connection.h"
#include "storage/sqlite_store.h"
#include "support/error_text.h"
#include "support/temp_dir.h"
#include "support/temp_store.h"

namespace kuvo {
namespace sequence_test {
namespace {

using test::TTestObject;

using test::ErrorText;

// ---------------------------------------------------------------- the counter

TEST(SequenceTest, CounterRefusesToStartAtOrAboveItsMaximum) {
  struct Case {
    int32_t current, maximum;
    const char* error;
  };
  const Case cases[] = {
      {5, 5, "Current sequence value (5) must be smaller than 5"},
      {6, 5, "Current sequence value (6) must be smaller than 5"},
      {2147483647, 2147483647, "Current sequence value (2147483647) must be smaller than 2147483647"},
      {0, -1, "Current sequence value (0) must be smaller than -1"},
      {4, 5, "(no error)"},
      {-2147483647 - 1, 2147483647, "(no error)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText([&] { NewSequence(c.current, c.maximum); }), c.error);
  EXPECT_THROW(NewSequence(5, 5), ESequenceInvalid);
}

TEST(SequenceTest, NextStopsAtTheMaximumAndLeavesTheCounter) {
  ISequencePtr sequence = NewSequence(4, 5);
  EXPECT_EQ(sequence->Current(), 4);
  EXPECT_EQ(sequence->Next(), 5);
  EXPECT_EQ(ErrorText([&] { sequence->Next(); }), "Maximum sequence value of 5 was reached");
  EXPECT_THROW(sequence->Next(), ESequenceExeeded);
  EXPECT_EQ(sequence->Current(), 5);

  ISequencePtr from_zero = NewSequenceFrom(0);
  EXPECT_EQ(from_zero->Current(), 0);
  EXPECT_EQ(from_zero->Next(), 1);
  EXPECT_EQ(from_zero->Next(), 2);
  EXPECT_EQ(from_zero->Current(), 2);

  ISequencePtr last = NewSequenceFrom(2147483646);
  EXPECT_EQ(last->Next(), 2147483647);
  EXPECT_EQ(ErrorText([&] { last->Next(); }), "Maximum sequence value of 2147483647 was reached");
}

// ---------------------------------------------------------------- seeding

TEST(SequenceTest, SeedingStartsAboveTheHighestIdInUseNeverInAGap) {
  struct Case {
    std::vector<int32_t> ids;
    int32_t floor;
    int32_t first_next;
  };
  const Case cases[] = {
      {{1, 2, 10}, 0, 11},          // the gap 3..9 is never handed out
      {{10, 2, 1}, 0, 11},          // order does not matter
      {{}, 0, 1},                   // nothing in use
      {{-1, -1}, 0, 1},             // objects not yet stored do not count
      {{1, 2, 10}, 50000, 50001},   // a floor above the ids in use
      {{60000, 3}, 50000, 60001},   // ids above the floor
      {{2147483646}, 0, 2147483647},
  };
  for (const Case& c : cases) {
    ISequencePtr sequence = NewSequenceAboveIdsInUse(c.ids, c.floor);
    EXPECT_EQ(sequence->Next(), c.first_next) << ::testing::PrintToString(c.ids) << " floor " << c.floor;
  }
  EXPECT_EQ(ErrorText([] { NewSequenceAboveIdsInUse(std::vector<int32_t>{7, 2147483647}); }),
            "Current sequence value (2147483647) must be smaller than 2147483647");
}

TEST(SequenceTest, SeedingFromAnObjectListUsesTheIdsOfItsObjects) {
  TTestObject one(TObjectType::Flow, "one", 1), two(TObjectType::Flow, "two", 2), ten(TObjectType::Flow, "ten", 10),
      unstored(TObjectType::Flow, "new", -1);
  TKuvoObjectList list;
  for (TTestObject* object : {&ten, &unstored, &one, &two}) list.Add(object);
  list.Add(nullptr);
  ISequencePtr sequence = NewSequenceAboveIdsInUse(list);
  EXPECT_EQ(sequence->Current(), 10);
  EXPECT_EQ(sequence->Next(), 11);
  EXPECT_EQ(NewSequenceAboveIdsInUse(TKuvoObjectList())->Next(), 1);
}

TEST(SequenceTest, LargerSequencePrefersTheSecondUnlessTheFirstIsAhead) {
  ISequencePtr low = NewSequenceFrom(3), high = NewSequenceFrom(9), tie = NewSequenceFrom(9);
  EXPECT_EQ(LargerSequence(nullptr, nullptr), nullptr);
  EXPECT_EQ(LargerSequence(low, nullptr), low);
  EXPECT_EQ(LargerSequence(nullptr, low), low);
  EXPECT_EQ(LargerSequence(high, low), high);
  EXPECT_EQ(LargerSequence(low, high), high);
  EXPECT_EQ(LargerSequence(high, tie), tie);
}

// ---------------------------------------------------------------- the registry

class TFirstClass : public TTestObject {};
class TSecondClass : public TTestObject {};
class TNeverRegistered : public TTestObject {};

class SequenceRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CommandLineParams(); }
  void TearDown() override {
    RegisterSequence(&ModelClassOf<TFirstClass>(), nullptr);
    RegisterSequence(&ModelClassOf<TSecondClass>(), nullptr);
    SetCommandLine(saved_);
    ReloadDebugLogSettings();
  }
  void LogTo(const std::string& file) {
    SetCommandLine({"-debuglog", "-debugfileout", file});
    ReloadDebugLogSettings();
  }
  std::vector<std::string> saved_;
};

TEST_F(SequenceRegistryTest, RegisteredSequencesAreFoundPerClassAndReplaced) {
  const TModelClass* first = &ModelClassOf<TFirstClass>();
  const TModelClass* second = &ModelClassOf<TSecondClass>();
  ISequencePtr a = NewSequenceFrom(10), b = NewSequenceFrom(20), c = NewSequenceFrom(30);
  RegisterSequence(first, a);
  RegisterSequence(second, b);
  EXPECT_EQ(GetSequence(first), a);
  EXPECT_EQ(GetSequence(second), b);
  RegisterSequence(first, c);
  EXPECT_EQ(GetSequence(first), c);
  // The registry holds the sequence: drawing through it advances the one counter.
  EXPECT_EQ(GetSequence(first)->Next(), 31);
  EXPECT_EQ(c->Current(), 31);
}

TEST_F(SequenceRegistryTest, MissingOrNilRegistrationsAndNilClassesRaise) {
  const TModelClass* first = &ModelClassOf<TFirstClass>();
  EXPECT_EQ(ErrorText([] { GetSequence(&ModelClassOf<TNeverRegistered>()); }),
            "No sequence registered for class TNeverRegistered");
  RegisterSequence(first, NewSequenceFrom(1));
  RegisterSequence(first, nullptr);
  EXPECT_EQ(ErrorText([&] { GetSequence(first); }), "No sequence registered for class TFirstClass");
  EXPECT_THROW(GetSequence(first), ESequenceInvalid);
  EXPECT_EQ(ErrorText([] { RegisterSequence(nullptr, NewSequenceFrom(1)); }),
            "Argument aClass (nil) may not be nil");
  EXPECT_EQ(ErrorText([] { GetSequence(nullptr); }), "Argument aClass (nil) may not be nil");
}

TEST_F(SequenceRegistryTest, RegistrationsAreWrittenToTheDebugLog) {
  test::TempDir dir;
  const std::string log = dir.File("debug.log");
  LogTo(log);
  const TModelClass* first = &ModelClassOf<TFirstClass>();
  testing::internal::CaptureStderr();
  RegisterSequence(first, NewSequenceFrom(4));
  RegisterSequence(first, NewSequenceFrom(17));
  RegisterSequence(first, nullptr);
  testing::internal::GetCapturedStderr();

  const std::string text = test::ReadFileBytes(log);
  const std::vector<std::string> expected = {"Register Sequence for TFirstClass with 4",
                                             "Register Sequence for TFirstClass with 17",
                                             "Unregister Sequence for TFirstClass"};
  size_t from = 0;
  for (const std::string& line : expected) {
    const size_t at = text.find(line, from);
    ASSERT_NE(at, std::string::npos) << line << "\nin\n" << text;
    from = at + line.size();
  }
}

// ---------------------------------------------------------------- database candidates

// One encrypted temporary database for the suite (a keyed open is slow),
// kept connected by the store.
class DatabaseSequenceTest : public test::TempStoreSuite<> {
 protected:
  void TearDown() override { EXPECT_EQ(store_->OpenCount(), 1); }
};

TEST_F(DatabaseSequenceTest, TableCandidatesStartAboveTheLargestKey) {
  Exec("INSERT INTO xFluesse (xID) VALUES (1); INSERT INTO xFluesse (xID) VALUES (2);"
       "INSERT INTO xFluesse (xID) VALUES (10);");
  // A deleted flow keeps its id in the history table.
  store_->CreateHistoryTriggers();
  Exec("INSERT INTO xFluesse (xID) VALUES (15); DELETE FROM xFluesse WHERE xID = 15;");
  store_->DropHistoryTriggers();

  ISequencePtr table = CreateIdSequence(*store_, TKuvoDBTables::zdbtFlow);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Current(), 10);
  EXPECT_EQ(table->Next(), 11);

  ISequencePtr history = CreateHistoryIdSequence(*store_, TKuvoDBTables::zdbtFlow);
  ASSERT_NE(history, nullptr);
  EXPECT_EQ(history->Current(), 15);

  ISequencePtr chosen = LargerSequence(CreateHistoryIdSequence(*store_, TKuvoDBTables::zdbtFlow),
                                       CreateIdSequence(*store_, TKuvoDBTables::zdbtFlow));
  EXPECT_EQ(chosen->Next(), 16) << "neither a live nor a deleted id is handed out again";

  // An empty table starts at 0.
  ISequencePtr empty = CreateIdSequence(*store_, TKuvoDBTables::zdbtProcess);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Next(), 1);
  Exec("DELETE FROM xFluesse; DELETE FROM xFluesse_history;");
}

TEST_F(DatabaseSequenceTest, MissingTablesGiveNoCandidate) {
  ASSERT_NE(CreateHistoryIdSequence(*store_, TKuvoDBTables::zdbtPlan), nullptr);
  Exec("DROP TABLE xPlaene_history");
  store_->GetConnection().ClearTableNames();  // the connection keeps a list of names
  EXPECT_NE(CreateIdSequence(*store_, TKuvoDBTables::zdbtPlan), nullptr);
  EXPECT_EQ(CreateHistoryIdSequence(*store_, TKuvoDBTables::zdbtPlan), nullptr);
  Exec("DROP TABLE xPlaene");
  store_->GetConnection().ClearTableNames();
  EXPECT_EQ(CreateIdSequence(*store_, TKuvoDBTables::zdbtPlan), nullptr);
  EXPECT_EQ(CreateHistoryIdSequence(*store_, TKuvoDBTables::zdbtPlan), nullptr);

  // A store without database has no table at all.
  TDatabaseInfoBase no_database;
  EXPECT_EQ(CreateIdSequence(no_database, TKuvoDBTables::zdbtFlow), nullptr);
  EXPECT_EQ(no_database.ConnectCount(), 0) << "the connection level is given back";
}

TEST_F(DatabaseSequenceTest, TablesNotKeyedByIdAreRefused) {
  EXPECT_EQ(ErrorText([] { CreateIdSequence(*store_, TKuvoDBTables::zdbtInputs); }),
            "Primary Key not defined for Table: xInputs");
  EXPECT_THROW(CreateHistoryIdSequence(*store_, TKuvoDBTables::zdbtInputs), ENotSupportedException);
}

TEST_F(DatabaseSequenceTest, ASharedWholeTableDatasetKeepsItsCursor) {
  Exec("INSERT INTO xGroessen (xID) VALUES (4); INSERT INTO xGroessen (xID) VALUES (8);");
  store_->BeginDataSetCache();
  IDataSetPtr shared = store_->OpenTable(TKuvoDBTables::zdbtQuantity, nullptr);
  ASSERT_NE(shared, nullptr);
  shared->Open();
  shared->First();
  shared->Next();
  const int32_t before = shared->RecNo();
  ASSERT_EQ(before, 2);
  ISequencePtr sequence = CreateIdSequence(*store_, TKuvoDBTables::zdbtQuantity);
  EXPECT_EQ(sequence->Next(), 9);
  EXPECT_EQ(shared->RecNo(), before);
  EXPECT_FALSE(shared->Eof());
  shared->Close();
  store_->EndDataSetCache();
  Exec("DELETE FROM xGroessen");
}

}  // namespace
}  // namespace sequence_test
}  // namespace kuvo
