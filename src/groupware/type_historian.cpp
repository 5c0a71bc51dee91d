#include "groupware/type_historian.h"

#include <algorithm>
#include <utility>

#include "foundation/utils.h"
#include "groupware/groupware_errors.h"
#include "groupware/historian.h"
#include "groupware/history_columns.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"
#include "storage/field_order.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

namespace {

constexpr TKuvoDBTables kFolderTable = TKuvoDBTables::zdbtRepository;

// Runs `action` over the folder history rows that match, opened in the
// given order (history-row order when nil). Nothing when the store has no
// history table.
template <class F>
void WithFolderHistory(TDatabaseInfoBase& store, IDataFieldConstraintPtr constraint, IDataFieldOrderPtr order,
                       F&& action) {
  WithHistoryRows(store, kFolderTable, std::move(constraint), std::move(order), {}, std::forward<F>(action));
}

// The distinct transactions of the folder's history rows, in the order of
// their first appearance; every row checked.
std::vector<int32_t> FolderTransactions(TDatabaseInfoBase& store, const TKuvoType& folder) {
  return DistinctHistoryTransactions(store, kFolderTable,
                                     CreateGuidEqualsConstraint(fid::xKuvoRpst_xGUID, folder.GetGuid()));
}

}  // namespace

// ---------------------------------------------------------------- THistoricType

THistoricType::THistoricType(const TTypeHistoryEnvironment& aEnvironment) : environment_(aEnvironment) {
  SetTransactionData(std::make_shared<TTransactionData>());
}

void THistoricType::CopyFrom(const TKuvoType& aSource) {
  TKuvoType::CopyFrom(aSource);
  if (const auto* other = dynamic_cast<const THistoricType*>(&aSource)) {
    SetDesiredTransactionNr(other->GetDesiredTransactionNr());
    SetHistoricTypeGUID(other->GetHistoricTypeGUID());
    const ITransactionData data = other->GetTransactionData();
    SetTransactionData(data != nullptr ? data->Clone() : nullptr);
  }
}

TGUID THistoricType::GetHistoricParentGuid() const {
  const int32_t parent_id = GetParentId();
  TGUID guid = NullGuid();
  bool current = true;
  if (environment_.DBInfo != nullptr) {
    WithFolderHistory(*environment_.DBInfo, CreateEqualsConstraint(fid::xKuvoRpst_xID, Variant(parent_id)),
                      CreateFieldOrder(fid::history_transaction, TFieldOrderDirection::fodAscending),
                      [&](IDataSet& rows) {
                        rows.First();
                        THistoryScanner scanner;
                        if (scanner.Run(GetDesiredTransactionNr(), rows) != TScannerState::Current) {
                          current = false;
                          guid = rows.GetAsGuid(fid::xKuvoRpst_xGUID);
                        }
                      });
  }
  if (current && environment_.TypeCache != nullptr)
    if (IFolder* parent = environment_.TypeCache->GetTypeById(parent_id)) guid = parent->GetGuid();
  return guid;
}

void THistoricType::AddMinimalRequiredReferences(TReferenceList& aList) const {
  if (GetParentId() == 0) return;
  AddUniqueReference(aList, GetHistoricParentGuid(), TObjectType::Folder, TMinimalRequiredState::AsCompleteObject);
}

// ---------------------------------------------------------------- TKuvoTypeHistorian

TKuvoTypeHistorian::TKuvoTypeHistorian(ITypeManagement* aTypeManagement, TDatabaseInfoBase* aDBInfo) {
  CheckIntfArgNotNil(aTypeManagement, "aTypeManagement");
  CheckObjArgNotNil(aDBInfo, "aDBInfo");
  FEnvironment.TypeCache = aTypeManagement;
  FEnvironment.DBInfo = aDBInfo;
}

std::unique_ptr<THistoricType> TKuvoTypeHistorian::CreateFromHistory(const TKuvoType* aType, const TGUID& aGuid,
                                                                     int32_t aTransactionNr) {
  auto historic = std::make_unique<THistoricType>(FEnvironment);
  THistoryScanner scanner;
  TScannerState state = TScannerState::Initial;
  const TKuvoType* live = aType;
  WithFolderHistory(*FEnvironment.DBInfo, CreateGuidEqualsConstraint(fid::xKuvoRpst_xGUID, aGuid), nullptr,
                    [&](IDataSet& rows) {
                      state = scanner.Run(aTransactionNr, rows);
                      if (state == TScannerState::Current) return;
                      if (aType != nullptr) historic->CopyFrom(*aType);
                      historic->ReadRow(rows);
                    });
  if (state == TScannerState::Current || state == TScannerState::Initial) {
    // Unchanged since the transaction (or no history table): the present
    // folder stands, with its present state.
    if (live == nullptr) live = dynamic_cast<TKuvoType*>(FEnvironment.TypeCache->GetTypeByGuid(aGuid));
    if (live == nullptr) return nullptr;
    historic->CopyFrom(*live);
  }
  THistoricObject& object = historic->HistoricObject();
  object.SetTransactionData(scanner.GetTransactionData());
  object.SetDesiredTransactionNr(aTransactionNr);
  object.SetHistoricTypeGUID(historic->GetHistoricParentGuid());
  if (state != TScannerState::Current && state != TScannerState::Initial)
    historic->SetObjectState(THistoryScanner::ConvertToObjectState(state));
  return historic;
}

std::unique_ptr<THistoricType> TKuvoTypeHistorian::CreateInStateAfterTransactionNr(const TKuvoType& aType,
                                                                                  int32_t aTransactionNr) {
  return CreateFromHistory(&aType, aType.GetGuid(), aTransactionNr);
}

std::unique_ptr<THistoricType> TKuvoTypeHistorian::CreateInStateAfterTransactionNr(const TGUID& aTypeGUID,
                                                                                  int32_t aTransactionNr) {
  return CreateFromHistory(nullptr, aTypeGUID, aTransactionNr);
}

std::unique_ptr<THistoricType> TKuvoTypeHistorian::CreateInStateOfLastRevisionNr(const TKuvoType& aType) {
  return CreateInStateAfterTransactionNr(aType, -1);
}

std::unique_ptr<THistoricType> TKuvoTypeHistorian::CreateInStateOfLastRevisionNr(const TGUID& aTypeGUID) {
  return CreateInStateAfterTransactionNr(aTypeGUID, -1);
}

THistoricTypeList TKuvoTypeHistorian::CreateNonAggregatedListOfDeletedTypes() {
  THistoricTypeList list;
  WithFolderHistory(*FEnvironment.DBInfo, CreateEqualsConstraint(fid::history_action, Variant("D")), nullptr,
                    [&](IDataSet& rows) {
                      for (rows.First(); !rows.Eof(); rows.Next()) {
                        ReadHistoryRowStamp(rows);
                        auto folder = std::make_unique<THistoricType>(FEnvironment);
                        folder->ReadRow(rows);
                        folder->SetObjectState(TObjectState::os_Deleted);
                        list.push_back(std::move(folder));
                      }
                    });
  return list;
}

void TKuvoTypeHistorian::RemoveReinserted(THistoricTypeList& aList) {
  if (aList.empty()) return;
  WithFolderHistory(*FEnvironment.DBInfo, CreateEqualsConstraint(fid::history_action, Variant("I")), nullptr,
                    [&](IDataSet& rows) {
                      for (rows.First(); !rows.Eof(); rows.Next()) {
                        ReadHistoryRowStamp(rows);
                        const TGUID guid = rows.GetAsGuid(fid::xKuvoRpst_xGUID);
                        std::erase_if(aList, [&](const auto& folder) { return folder->GetGuid() == guid; });
                      }
                    });
}

THistoricTypeList TKuvoTypeHistorian::CreateListOfDeleted() {
  THistoricTypeList list = CreateNonAggregatedListOfDeletedTypes();
  RemoveReinserted(list);
  return list;
}

THistoricTypeList TKuvoTypeHistorian::CreateListOfAllHistoricObjects(const TKuvoType& aType) {
  THistoricTypeList list;
  list.push_back(CreateInStateOfLastRevisionNr(aType));
  for (const int32_t nr : FolderTransactions(*FEnvironment.DBInfo, aType))
    list.push_back(CreateInStateAfterTransactionNr(aType, nr));
  return list;
}

int32_t TKuvoTypeHistorian::GetNumberOfTransactions(const TKuvoType& aType) {
  // Counted here rather than by the store, so that every row counted is
  // checked as the other questions check it.
  return static_cast<int32_t>(FolderTransactions(*FEnvironment.DBInfo, aType).size());
}

std::unique_ptr<IFolder> TKuvoTypeHistorian::CreateInStateAfterTransactionNr(IFolder& folder, int32_t transaction_nr) {
  if (auto* type = dynamic_cast<TKuvoType*>(&folder)) return CreateInStateAfterTransactionNr(*type, transaction_nr);
  return CreateInStateAfterTransactionNr(folder.GetGuid(), transaction_nr);
}

std::vector<std::unique_ptr<IFolder>> TKuvoTypeHistorian::CreateNonAggregatedListOfDeleted() {
  std::vector<std::unique_ptr<IFolder>> folders;
  for (auto& folder : CreateNonAggregatedListOfDeletedTypes()) folders.push_back(std::move(folder));
  return folders;
}

// ---------------------------------------------------------------- factory

namespace {

constexpr int32_t kFirstHistoricKind = 1;   // balance
constexpr int32_t kLastHistoricKind = 13;  // citation

std::vector<THistorianCreator>& Historians() {
  static std::vector<THistorianCreator> creators(kLastHistoricKind + 1);
  return creators;
}

}  // namespace

void THistorianFactory::RegisterHistorian(int32_t aSType, THistorianCreator aCreator) {
  CheckArgRange(aSType, kFirstHistoricKind, kLastHistoricKind, "aSType");
  Historians()[static_cast<size_t>(aSType)] = std::move(aCreator);
}

bool THistorianFactory::IsRegisteredHistorian(int32_t aSType) {
  return aSType >= kFirstHistoricKind && aSType <= kLastHistoricKind &&
         static_cast<bool>(Historians()[static_cast<size_t>(aSType)]);
}

std::unique_ptr<IHistorian> THistorianFactory::CreateHistorian(int32_t aSType, IHistoryManagement* aHistoryCache,
                                                               ITypeManagement* aTypeCache,
                                                               IObjectManagement* aObjCache,
                                                               TDatabaseInfoBase* aDBInfo) {
  CheckArgRange(aSType, kFirstHistoricKind, kLastHistoricKind, "aSType");
  const THistorianCreator& creator = Historians()[static_cast<size_t>(aSType)];
  CheckArgNotNil(creator ? &creator : nullptr, "aSType");
  return creator(aHistoryCache, aTypeCache, aObjCache, aDBInfo);
}

std::unique_ptr<IHistorian> TGroupwareHistorianFactory::CreateHistorian(int32_t s_type_id, IHistoryManagement& history,
                                                                        ITypeManagement& types,
                                                                        IObjectManagement& objects,
                                                                        TDatabaseInfoBase* database) {
  // Without a database there is no history to read: nil, as for a kind
  // without historian.
  if (database == nullptr || !THistorianFactory::IsRegisteredHistorian(s_type_id)) return nullptr;
  return THistorianFactory::CreateHistorian(s_type_id, &history, &types, &objects, database);
}

std::unique_ptr<ITypeHistorian> TGroupwareHistorianFactory::CreateTypeHistorian(ITypeManagement& types,
                                                                                TDatabaseInfoBase* database) {
  return std::make_unique<TKuvoTypeHistorian>(&types, database);
}

void RegisterGroupwareHistorians() {
  RegisterModelObjectHistorians();
  static TGroupwareHistorianFactory factory;
  HistorianFactorySlot().Register(&factory);
}

}  // namespace kuvo
