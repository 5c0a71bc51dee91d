// The history scanner's state machine over one object's history rows: the
// end state, the transitions taken, the row the cursor is left on and the
// transaction data, for the worked examples and the edges of the table;
// object states of the end states; faults.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "groupware/history_columns.h"
#include "groupware/history_rows.h"
#include "groupware/history_scanner.h"

namespace kuvo::test {
namespace history_scanner_test {
namespace {

using S = TScannerState;

struct TScanCase {
  std::vector<THistoryRow> rows;
  int32_t desired;
  S state;
  std::vector<int32_t> transitions;
  size_t cursor;  // 0-based row the values are read from
  bool behind_end;
  int32_t data_transaction;  // of GetTransactionData
};

TEST(HistoryScannerTest, TransitionTable) {
  const std::vector<TScanCase> cases = {
      // worked examples
      {{{"I", 5}, {"U", 8}, {"U", 12}}, 10, S::Added_final, {3, 4, 5}, 2, false, 8},
      {{{"U", 3}, {"U", 7}}, 5, S::Modified, {12}, 1, false, 3},
      {{{"U", 3}}, 5, S::Current, {12, 20}, 0, true, 3},
      {{{"I", 4}}, 2, S::NotYetExistant, {1}, 0, true, -1},
      {{{"I", 4}}, 4, S::Added, {3}, 0, true, 4},
      {{{"I", 4}, {"D", 9}}, 6, S::Added, {3}, 1, false, 4},
      {{{"I", 4}, {"D", 9}}, 9, S::Deleted, {3, 21}, 1, false, 9},
      {{{"D", 9}}, 5, S::Normal, {8}, 0, false, 9},
      // edges
      {{{"U", 3}}, 3, S::Current, {16}, 0, true, 3},
      {{{"U", 3}}, 1, S::Normal, {11}, 0, false, 3},
      {{{"I", 2}, {"D", 5}, {"I", 7}}, 8, S::Added, {3, 6, 17}, 2, true, 7},
      {{{"I", 2}, {"D", 5}, {"I", 7}}, 7, S::Added, {3, 6, 18}, 2, false, 7},
      {{{"I", 2}, {"U", 4}, {"U", 6}}, 9, S::Current, {3, 4, 9}, 2, true, 6},
      {{{"U", 2}, {"U", 4}, {"D", 6}}, 9, S::Deleted, {12, 13, 15}, 2, true, 6},
      {{{"U", 5}, {"U", 7}}, 5, S::Modified, {10}, 1, false, 5},
      {{{"D", 4}}, 4, S::Deleted, {22}, 0, false, 4},
      {{{"D", 4}, {"I", 8}}, 6, S::Deleted, {7}, 1, false, 4},
      {{{"I", 4}, {"U", 9}}, -1, S::NotYetExistant, {}, 0, false, -1},
      {{}, -1, S::NotYetExistant, {}, 0, true, -1},
      {{}, 5, S::Current, {}, 0, true, 0},
  };
  THistoryScanner scanner;  // one scanner for every run: each starts afresh
  for (const TScanCase& test_case : cases) {
    std::string rows;
    for (const THistoryRow& row : test_case.rows) rows += row.Action + " " + std::to_string(row.Transaction) + ", ";
    SCOPED_TRACE(rows + "D = " + std::to_string(test_case.desired));
    THistoryRows history(test_case.rows);
    EXPECT_EQ(scanner.Run(test_case.desired, history), test_case.state);
    EXPECT_EQ(scanner.AppliedTransitions(), test_case.transitions);
    if (!test_case.rows.empty()) {
      EXPECT_EQ(history.Position(), test_case.cursor);
      EXPECT_EQ(history.AtEnd(), test_case.behind_end);
    }
    EXPECT_EQ(scanner.GetTransactionData()->GetTransactionNr(), test_case.data_transaction);
  }
}

TEST(HistoryScannerTest, TheTableHasTwentyTransitionsAndNoTwoApplyToOneRow) {
  THistoryScanner scanner;
  std::set<int32_t> ids;
  for (const TScannerTransition& transition : scanner.Transitions()) ids.insert(transition.ID);
  EXPECT_EQ(ids.size(), 20u);
  EXPECT_EQ(ids.count(2), 0u);
  EXPECT_EQ(ids.count(19), 0u);
}

TEST(HistoryScannerTest, TransactionDataOfTheConsumedRowAndIndependentCopies) {
  THistoryScanner scanner;
  THistoryRows history({{"I", 5}, {"U", 8}, {"U", 12}});
  scanner.Run(10, history);
  ITransactionData data = scanner.GetTransactionData();
  EXPECT_EQ(data->GetTransactionNr(), 8);
  EXPECT_EQ(data->GetID(), 101);
  EXPECT_EQ(data->GetOperation(), "U");
  EXPECT_EQ(data->GetDate(), 45008.0);
  EXPECT_EQ(data->GetUser(), "");
  data->SetTransactionNr(99);
  EXPECT_EQ(scanner.GetTransactionData()->GetTransactionNr(), 8);

  ITransactionData before = std::make_shared<TTransactionData>();
  before->SetTransactionNr(-1);
  ITransactionData copy = before->Clone();
  copy->SetOperation("I");
  EXPECT_EQ(copy->GetTransactionNr(), -1);
  EXPECT_EQ(before->GetOperation(), "");
}

TEST(HistoryScannerTest, ActionsAreReadWithoutRegardToCaseAndUnknownOnesFail) {
  THistoryScanner scanner;
  THistoryRows lower({{"u", 3}});
  EXPECT_EQ(scanner.Run(3, lower), S::Current);
  THistoryRows odd({{"X", 3}});
  try {
    scanner.Run(3, odd);
    ADD_FAILURE();
  } catch (const EInvalidArgumentException& error) {
    EXPECT_EQ(error.Message(), "unknown history action: <X>");
  }
  // Nothing applies to an insert after an insert: the run stops on it.
  THistoryRows twice({{"I", 3}, {"I", 4}});
  EXPECT_EQ(scanner.Run(5, twice), S::Added);
}

// A damaged row is refused by every run over its object's rows, wherever it
// stands and whatever the run would have answered (-1 and a transaction
// before every row included); the scanner still runs afterwards.
TEST(HistoryScannerTest, ADamagedRowIsRefusedWhateverTheRunWouldAnswer) {
  struct TDamage {
    int32_t Field;
    TCachedValue Value;
    std::string Message;  // for the damage in row 0 (history_id 100)
  };
  const std::vector<TDamage> damages = {
      {fid::history_date, TCachedValue::DateTime(1e308),
       "damaged history row 100: '1E308' is not a valid date and time"},
      {fid::history_date, TCachedValue::DateTime(-1e308),
       "damaged history row 100: '-1E308' is not a valid date and time"},
      {fid::history_date, TCachedValue::DateTime(std::numeric_limits<double>::quiet_NaN()),
       "damaged history row 100: 'NAN' is not a valid date and time"},
      {fid::history_transaction, TCachedValue::String("abc"),
       "damaged history row 100: the transaction number 'abc' is no integer"},
      {fid::history_transaction, TCachedValue::Float(2.5),
       "damaged history row 100: the transaction number '2.5' is no integer"},
      {fid::history_transaction, TCachedValue::FromVariant(Variant::Null()),
       "damaged history row 100: no transaction number"},
  };
  THistoryScanner scanner;
  for (const TDamage& damage : damages) {
    SCOPED_TRACE(damage.Message);
    for (const size_t row : {0u, 2u}) {
      for (const int32_t desired : {-1, 1, 3, 6, 9}) {
        SCOPED_TRACE("row " + std::to_string(row) + ", D = " + std::to_string(desired));
        THistoryRows history({{"I", 3}, {"U", 5}, {"D", 8}});
        history.Damage(row, damage.Field, damage.Value);
        try {
          scanner.Run(desired, history);
          ADD_FAILURE() << "not refused";
        } catch (const EDamagedHistoryRow& error) {
          if (row == 0) {
            EXPECT_EQ(error.Message(), damage.Message);
          }
        }
      }
    }
  }
  THistoryRows sound({{"I", 3}, {"U", 5}, {"D", 8}});
  EXPECT_EQ(scanner.Run(6, sound), S::Added);
}

TEST(HistoryScannerTest, ObjectStatesOfTheEndStates) {
  EXPECT_EQ(THistoryScanner::ConvertToObjectState(S::NotYetExistant), TObjectState::os_NotYetExistant);
  EXPECT_EQ(THistoryScanner::ConvertToObjectState(S::Added), TObjectState::os_Added);
  EXPECT_EQ(THistoryScanner::ConvertToObjectState(S::Added_final), TObjectState::os_Added);
  EXPECT_EQ(THistoryScanner::ConvertToObjectState(S::Modified), TObjectState::os_Modified);
  EXPECT_EQ(THistoryScanner::ConvertToObjectState(S::Deleted), TObjectState::os_Deleted);
  EXPECT_EQ(THistoryScanner::ConvertToObjectState(S::Normal), TObjectState::os_Normal);
  const std::vector<std::pair<S, std::string>> failing = {
      {S::Initial, "State \"Initial\": no matching TObjectState available"},
      {S::Current, "State \"Current\": no matching TObjectState available"},
      {static_cast<S>(9), "unknown TScanner state 9"},
  };
  for (const auto& [state, message] : failing) {
    try {
      THistoryScanner::ConvertToObjectState(state);
      ADD_FAILURE() << message;
    } catch (const EInvalidArgumentException& error) {
      EXPECT_EQ(error.Message(), message);
    }
  }
}

// ---------------------------------------------------------------- historic objects

TEST(HistoricObjectTest, ReferencesAreListedOnce) {
  TReferenceList list;
  const TGUID parent{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  AddUniqueReference(list, parent, TObjectType::Folder, TMinimalRequiredState::AsCompleteObject);
  AddUniqueReference(list, parent, TObjectType::Folder, TMinimalRequiredState::AsCompleteObject);
  EXPECT_EQ(list.size(), 1u);
  AddUniqueReference(list, parent, TObjectType::Folder, TMinimalRequiredState::AsStub);
  AddUniqueReference(list, parent, TObjectType::Flow, TMinimalRequiredState::AsStub);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1], MakeReference(parent, TObjectType::Folder, TMinimalRequiredState::AsStub));
}

TEST(HistoricObjectTest, SelfCreatedObjectsLiveAsLongAsTheHistoricObject) {
  auto watched = std::make_shared<int>(7);
  std::weak_ptr<int> alive = watched;
  {
    THistoricObject historic;
    EXPECT_EQ(historic.GetTransactionData(), nullptr);
    EXPECT_EQ(historic.GetDesiredTransactionNr(), 0);
    EXPECT_FALSE(historic.GetHistoricIsStub());
    EXPECT_TRUE(IsNullGuid(historic.GetHistoricTypeGUID()));
    historic.AddSelfCreatedObject(std::move(watched));
    EXPECT_FALSE(alive.expired());
  }
  EXPECT_TRUE(alive.expired());
}

}  // namespace
}  // namespace history_scanner_test
}  // namespace kuvo::test
