#include "groupware/history_scanner.h"

#include <algorithm>
#include <string>

#include "foundation/strings.h"
#include "groupware/history_columns.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

using S = TScannerState;
using A = THistActionSymbol;
using R = TRelation;
using L = TIsLastRow;

constexpr TSideEffectSet kMoveNext = 1u << static_cast<int>(TSideEffect::MoveNext);
constexpr TSideEffectSet kRefresh = 1u << static_cast<int>(TSideEffect::RefreshTransactionData);
constexpr TSideEffectSet kNone = 1u << static_cast<int>(TSideEffect::None);

}  // namespace

THistoryScanner::THistoryScanner() : FTransactionData(std::make_shared<TTransactionData>()) {
  FInitial = S::Initial;
  FFinalStates = {S::NotYetExistant, S::Added, S::Added_final, S::Modified, S::Deleted, S::Current, S::Normal};
  // IDs 2 and 19 do not exist. At most one transition applies to any row.
  FTransistions = {
      {1, S::Initial, S::NotYetExistant, {A::Insert, R::desired_lesser_tr, L::DontCare}, kMoveNext},
      {3, S::Initial, S::Added, {A::Insert, R::desired_greaterEqual_tr, L::DontCare}, kMoveNext},
      {4, S::Added, S::Added, {A::Update, R::desired_greaterEqual_tr, L::No}, kMoveNext},
      {5, S::Added, S::Added_final, {A::Update, R::desired_lesser_tr, L::Yes}, kNone},
      {6, S::Added, S::Deleted, {A::Delete, R::desired_greater_tr, L::DontCare}, kMoveNext},
      {7, S::Initial, S::Deleted, {A::Delete, R::desired_greater_tr, L::DontCare}, kMoveNext},
      {8, S::Initial, S::Normal, {A::Delete, R::desired_lesser_tr, L::DontCare}, kRefresh},
      {9, S::Added, S::Current, {A::Update, R::desired_greaterEqual_tr, L::Yes}, kMoveNext},
      {10, S::Initial, S::Modified, {A::Update, R::desired_equal_tr, L::No}, kMoveNext},
      {11, S::Initial, S::Normal, {A::Update, R::desired_lesser_tr, L::DontCare}, kRefresh},
      {12, S::Initial, S::Modified, {A::Update, R::desired_greater_tr, L::DontCare}, kMoveNext},
      {13, S::Modified, S::Modified, {A::Update, R::desired_greaterEqual_tr, L::No}, kMoveNext},
      {14, S::Modified, S::Current, {A::Update, R::desired_greaterEqual_tr, L::Yes}, kMoveNext},
      {15, S::Modified, S::Deleted, {A::Delete, R::desired_greaterEqual_tr, L::DontCare}, kMoveNext},
      {16, S::Initial, S::Current, {A::Update, R::desired_equal_tr, L::Yes}, kMoveNext},
      {17, S::Deleted, S::Added, {A::Insert, R::desired_greater_tr, L::DontCare}, kMoveNext},
      {18, S::Deleted, S::Added, {A::Insert, R::desired_equal_tr, L::DontCare}, kRefresh},
      {20, S::Modified, S::Current, {A::Update, R::desired_greaterEqual_tr, L::BehindLastRow}, kNone},
      {21, S::Added, S::Deleted, {A::Delete, R::desired_equal_tr, L::DontCare}, kRefresh},
      {22, S::Initial, S::Deleted, {A::Delete, R::desired_equal_tr, L::DontCare}, kRefresh},
  };
}

TScannerState THistoryScanner::Run(int32_t aTransactionNr, IDataSet& aHT) {
  FTransactionData = std::make_shared<TTransactionData>();
  FTable = &aHT;
  FDesiredTransactionNr = aTransactionNr;
  applied_.clear();
  CheckHistoryRows(aHT);
  aHT.First();
  FRowCount = aHT.RecordCount();
  FCurrentState = FInitial;
  if (FRowCount == 0 || aTransactionNr == -1) return ResolveWithoutScan();
  FCurrentRowNr = 1;
  while (const TScannerTransition* transition = FindApplyableTransition()) ApplyTransition(*transition);
  CheckFinalState();
  return FCurrentState;
}

TScannerState THistoryScanner::ResolveWithoutScan() {
  if (FDesiredTransactionNr == -1) {
    FTransactionData->SetTransactionNr(-1);
    return S::NotYetExistant;
  }
  return S::Current;
}

ITransactionData THistoryScanner::GetTransactionData() const {
  if (FCurrentState == S::NotYetExistant) {
    auto data = std::make_shared<TTransactionData>();
    data->SetTransactionNr(-1);
    return data;
  }
  return FTransactionData->Clone();
}

TObjectState THistoryScanner::ConvertToObjectState(TScannerState aState) {
  switch (aState) {
    case S::Initial:
      throw EInvalidArgumentException("State \"Initial\": no matching TObjectState available");
    case S::NotYetExistant:
      return TObjectState::os_NotYetExistant;
    case S::Added:
    case S::Added_final:
      return TObjectState::os_Added;
    case S::Modified:
      return TObjectState::os_Modified;
    case S::Deleted:
      return TObjectState::os_Deleted;
    case S::Current:
      throw EInvalidArgumentException("State \"Current\": no matching TObjectState available");
    case S::Normal:
      return TObjectState::os_Normal;
  }
  throw EInvalidArgumentException("unknown TScanner state " + std::to_string(static_cast<int>(aState)));
}

THistActionSymbol THistoryScanner::GetCurrentSymbol() {
  const std::string action = FTable->GetAsString(fid::history_action);
  if (!NotSameStr(action, "I", true)) return A::Insert;
  if (!NotSameStr(action, "U", true)) return A::Update;
  if (!NotSameStr(action, "D", true)) return A::Delete;
  throw EInvalidArgumentException("unknown history action: <" + action + ">");
}

TRelation THistoryScanner::GetCurrentRelation() {
  const int32_t row_transaction = HistoryTransactionNr(*FTable);
  if (FDesiredTransactionNr < row_transaction) return R::desired_lesser_tr;
  if (FDesiredTransactionNr == row_transaction) return R::desired_equal_tr;
  return R::desired_greater_tr;
}

TIsLastRow THistoryScanner::GetIsLastRow() const {
  if (FCurrentRowNr == FRowCount) return L::Yes;
  return FCurrentRowNr < FRowCount ? L::No : L::BehindLastRow;
}

bool THistoryScanner::MatchesRelation(TRelation aActual, TRelation aPattern) {
  switch (aPattern) {
    case R::desired_lesserEqual_tr:
      return aActual == R::desired_lesser_tr || aActual == R::desired_equal_tr;
    case R::desired_greaterEqual_tr:
      return aActual == R::desired_greater_tr || aActual == R::desired_equal_tr;
    case R::AnyRelation:
      return true;
    default:
      return aActual == aPattern;
  }
}

bool THistoryScanner::MatchesLastRow(TIsLastRow aActual, TIsLastRow aPattern) {
  return aPattern == L::DontCare || aActual == aPattern;
}

const TScannerTransition* THistoryScanner::FindApplyableTransition() {
  const THistActionSymbol symbol = GetCurrentSymbol();
  const TRelation relation = GetCurrentRelation();
  const TIsLastRow last_row = GetIsLastRow();
  FApplyableTransitions.clear();
  for (const TScannerTransition& transition : FTransistions) {
    if (transition.StartState == FCurrentState && transition.PreCond.CurrentSymbol == symbol &&
        MatchesLastRow(last_row, transition.PreCond.LastRow) &&
        MatchesRelation(relation, transition.PreCond.DesiredTransactionNr_to_CurrentTransactionNr))
      FApplyableTransitions.push_back(&transition);
  }
  if (FApplyableTransitions.empty()) return nullptr;
  if (FApplyableTransitions.size() > 1) {
    std::string message = "more than one applyable transition was found: ";
    for (const TScannerTransition* transition : FApplyableTransitions)
      message += std::to_string(transition->ID) + ", ";
    throw ENonDeterministicTransitions(message);
  }
  return FApplyableTransitions.front();
}

void THistoryScanner::ApplyTransition(const TScannerTransition& aTransition) {
  applied_.push_back(aTransition.ID);
  FCurrentState = aTransition.EndState;
  if (aTransition.SideEffect & kMoveNext) {
    ReadTransactionDataFromRow();
    FTable->Next();
    ++FCurrentRowNr;
  }
  if (aTransition.SideEffect & kRefresh) ReadTransactionDataFromRow();
}

void THistoryScanner::ReadTransactionDataFromRow() {
  const THistoryRowStamp stamp = ReadHistoryRowStamp(*FTable);
  FTransactionData->SetTransactionNr(stamp.TransactionNr);
  FTransactionData->SetDate(stamp.Date);
  FTransactionData->SetID(FTable->GetAsInteger(fid::history_id));
  FTransactionData->SetOperation(FTable->GetAsString(fid::history_action));
}

void THistoryScanner::CheckFinalState() const {
  if (std::find(FFinalStates.begin(), FFinalStates.end(), FCurrentState) == FFinalStates.end())
    throw ETerminatedInNonFinalState("Run terminated in non final state");
}

}  // namespace kuvo
