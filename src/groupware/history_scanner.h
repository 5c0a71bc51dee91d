// THistoryScanner: in which state was one object right after a given
// transaction, and which of its history rows holds its values then.
//
// Every stored table has a "_history" twin written by triggers: an insert row
// holds the values as inserted, an update or delete row the values the row
// had before the change; each carries its action ("I", "U", "D"), its
// transaction number, date and row number. The scanner walks the rows of
// one object (in the order the caller gives them) with a finite state
// machine; a transition is chosen by the row's action, how the desired
// transaction compares with the row's, and whether the row is the last.
//
// After Run the data set's cursor stands on the row that holds the object's
// values for the result; for Current the live object holds them instead.
// After Next on the last row a data set reports its end but still reads the
// last row; the scanner relies on that.
//
// A scanner is used by one thread for one object at a time and may run
// several times.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/errors.h"
#include "groupware/historic_object.h"
#include "model/core/model_enums.h"
#include "storage/dataset_wrapper.h"

namespace kuvo {

KUVO_DECLARE_EXCEPTION(EHistoryScannerException, Exception);
// "Run terminated in non final state"
KUVO_DECLARE_EXCEPTION(ETerminatedInNonFinalState, EHistoryScannerException);
// "more than one applyable transition was found: " and each ID with ", ".
KUVO_DECLARE_EXCEPTION(ENonDeterministicTransitions, EHistoryScannerException);

enum class TScannerState : uint8_t {
  Initial = 0,
  NotYetExistant = 1,
  Added = 2,
  Added_final = 3,
  Modified = 4,
  Deleted = 5,
  Current = 6,
  Normal = 7
};
enum class THistActionSymbol : uint8_t { Insert = 0, Update = 1, Delete = 2, Undefined = 3 };
// The desired transaction compared with the current row's.
enum class TRelation : uint8_t {
  desired_lesser_tr = 0,
  desired_lesserEqual_tr = 1,
  desired_equal_tr = 2,
  desired_greater_tr = 3,
  desired_greaterEqual_tr = 4,
  AnyRelation = 5
};
enum class TIsLastRow : uint8_t { Yes = 0, No = 1, BehindLastRow = 2, DontCare = 3 };
enum class TSideEffect : uint8_t { MoveNext = 0, RefreshTransactionData = 1, None = 2 };
// Bit i for TSideEffect i.
using TSideEffectSet = uint8_t;

struct TPreCondition {
  THistActionSymbol CurrentSymbol;
  TRelation DesiredTransactionNr_to_CurrentTransactionNr;
  TIsLastRow LastRow;
};

struct TScannerTransition {
  int32_t ID;
  TScannerState StartState;
  TScannerState EndState;
  TPreCondition PreCond;
  TSideEffectSet SideEffect;
};

class THistoryScanner {
 public:
  THistoryScanner();

  // Scans the open data set `aHT`, which holds only the history rows of one
  // object; returns the end state and leaves the cursor on the row to read.
  // Transaction -1 (before every transaction) gives NotYetExistant at once;
  // an empty history gives Current. Every row is checked first: a damaged
  // one (history_columns.h) raises EDamagedHistoryRow, whatever the answer
  // would have been.
  TScannerState Run(int32_t aTransactionNr, IDataSet& aHT);
  // A copy of the transaction data of the last consumed or refreshed row;
  // for NotYetExistant a new one with TransactionNr -1.
  ITransactionData GetTransactionData() const;
  // NotYetExistant, Added (and Added_final), Modified, Deleted and Normal
  // have object states; Initial and Current raise EInvalidArgumentException.
  static TObjectState ConvertToObjectState(TScannerState aState);

  const std::vector<TScannerTransition>& Transitions() const { return FTransistions; }
  // The IDs of the transitions applied by the last run, in order.
  const std::vector<int32_t>& AppliedTransitions() const { return applied_; }

 private:
  THistActionSymbol GetCurrentSymbol();
  TRelation GetCurrentRelation();
  TIsLastRow GetIsLastRow() const;
  static bool MatchesRelation(TRelation aActual, TRelation aPattern);
  static bool MatchesLastRow(TIsLastRow aActual, TIsLastRow aPattern);
  const TScannerTransition* FindApplyableTransition();
  void ApplyTransition(const TScannerTransition& aTransition);
  void ReadTransactionDataFromRow();
  TScannerState ResolveWithoutScan();
  void CheckFinalState() const;

  std::vector<TScannerState> FFinalStates;
  std::vector<TScannerTransition> FTransistions;
  TScannerState FInitial = TScannerState::Initial;
  TScannerState FCurrentState = TScannerState::Initial;
  IDataSet* FTable = nullptr;
  int32_t FRowCount = 0;
  int32_t FDesiredTransactionNr = 0;
  int32_t FCurrentRowNr = 0;
  ITransactionData FTransactionData;
  std::vector<const TScannerTransition*> FApplyableTransitions;
  std::vector<int32_t> applied_;
};

}  // namespace kuvo
