#include "groupware/historian.h"

#include <algorithm>
#include <typeinfo>
#include <utility>

#include "foundation/collation.h"
#include "foundation/utils.h"
#include "groupware/history_columns.h"
#include "groupware/history_scanner.h"
#include "groupware/type_historian.h"
#include "model/core/model_enums.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

THistoricObject& HistoricPartOf(TKuvoObject& object) {
  auto* historic = dynamic_cast<THistoricObject*>(&object);
  if (historic == nullptr) throw EInvalidOperation("a historian's empty object must be a historic object");
  return *historic;
}

// The folder that holds the object, as the type cache knows it (the all-zero
// GUID when it knows none).
TGUID FolderGuidOf(ITypeManagement* types, const TKuvoObject& object) {
  if (types == nullptr) return NullGuid();
  IFolder* folder = types->GetTypeById(object.GetTypeId());
  return folder != nullptr ? folder->GetGuid() : NullGuid();
}

}  // namespace

// ---------------------------------------------------------------- THistorian

THistorian::THistorian(IHistoryManagement* aHistoryCache, ITypeManagement* aTypeCache, IObjectManagement* aObjCache,
                       TDatabaseInfoBase* aDBInfo)
    : FHistoryCache(aHistoryCache), FTypeCache(aTypeCache), FObjCache(aObjCache), FDBInfo(aDBInfo) {
  CheckObjArgNotNil(aDBInfo, "aDBInfo");
}

bool THistorian::IsOwnKind(const TKuvoObject& aObject) const {
  // By kind, not by object class: flows and interpretations have several.
  return dynamic_cast<const TOwnedKuvoObject*>(&aObject) != nullptr &&
         aObject.GetSTypeId() == CreateEmptyObject()->GetSTypeId();
}

TKuvoObject* THistorian::LiveObjectOfType(int32_t aId, int32_t type_id) const {
  if (FObjCache != nullptr) return dynamic_cast<TKuvoObject*>(FObjCache->GetDataObjectById(aId, type_id));
  IObjectCache* cache = ObjectCacheSlot().Get();
  return cache != nullptr ? cache->GetObjectById(aId, type_id) : nullptr;
}

IDataFieldConstraintPtr THistorian::CreateGuidConstraint(const TKuvoObject& aObject) {
  return CreateGuidEqualsConstraint(aObject.GetCommonFieldId(TCommonField::Guid), aObject.GetGuid());
}

IDataFieldConstraintPtr THistorian::CreateNonStubGuidConstraint(const TKuvoObject& aObject) {
  return CombineConstraintsAnd(
      CreateGuidConstraint(aObject),
      std::make_shared<TDataFieldConstraint>(aObject.GetCommonFieldId(TCommonField::Flags),
                                             TDataFieldRelation::drBitsNotSet, Variant(int32_t{kFlagStub})));
}

std::unique_ptr<TKuvoObject> THistorian::CreateInStateAfterTransactionNr(TKuvoObject& aObject, int32_t aTransactionNr,
                                                                         bool aAsStub) {
  if (!IsOwnKind(aObject)) return nullptr;
  std::unique_ptr<TOwnedKuvoObject> copy = CreateEmptyObject();
  THistoricObject& historic = HistoricPartOf(*copy);
  // The live object's values and state first: they stand when it has not
  // changed since the transaction; otherwise the row overwrites them.
  copy->Assign(&aObject);
  THistoryScanner scanner;
  TScannerState state = TScannerState::Current;
  // The transaction the copy's values stand for, for the rows the kind
  // keeps in other tables.
  int32_t values_after = aTransactionNr;
  WithHistoryRows(*FDBInfo, GetTable(), CreateGuidConstraint(aObject), nullptr, {}, [&](IDataSet& rows) {
    state = scanner.Run(aTransactionNr, rows);
    // Without history rows the live values stand, also before every
    // transaction (an empty data set has no row to read).
    if (state == TScannerState::Current || rows.RecordCount() == 0) return;
    if (state == TScannerState::Deleted || state == TScannerState::NotYetExistant) {
      // An insert row holds the values after its transaction, an update or
      // delete row those before it.
      const int32_t row_transaction = HistoryTransactionNr(rows);
      values_after = SameText(rows.GetAsString(fid::history_action), "I") ? row_transaction : row_transaction - 1;
    }
    copy->ReadFromDataSet(rows);
  });
  if (state != TScannerState::Current) copy->SetState(THistoryScanner::ConvertToObjectState(state));
  RebuildRelatedRows(*copy, values_after);
  historic.SetTransactionData(scanner.GetTransactionData());
  historic.SetDesiredTransactionNr(aTransactionNr);
  historic.SetHistoricTypeGUID(FolderGuidOf(FTypeCache, *copy));
  if (aAsStub) copy->SetStub(true);
  historic.SetHistoricIsStub(aAsStub);
  return copy;
}

std::unique_ptr<TKuvoObject> THistorian::CreateInStateOfLastRevisionNr(TKuvoObject& aObject) {
  return CreateInStateAfterTransactionNr(aObject, -1, false);
}

std::unique_ptr<TKuvoObjectList> THistorian::BuildDeletedObjects(IDataSet& aRows) {
  auto list = std::make_unique<TKuvoObjectList>();
  list->SetOwnsObjects(true);
  list->SetSorted(false);
  for (aRows.First(); !aRows.Eof(); aRows.Next()) {
    std::unique_ptr<TOwnedKuvoObject> object = CreateEmptyObject();
    const THistoryRowStamp stamp = ReadHistoryRowStamp(aRows);
    auto data = std::make_shared<TTransactionData>();
    data->SetTransactionNr(stamp.TransactionNr);
    data->SetDate(stamp.Date);
    HistoricPartOf(*object).SetTransactionData(std::move(data));
    const auto column = [&](TCommonField field) { return object->GetCommonFieldId(field); };
    object->SetLastChangeDateTime(aRows.GetAsDateTime(column(TCommonField::LastChange)));
    object->SetGroupGuid(aRows.GetAsGuid(column(TCommonField::GroupGuid)));
    object->SetGuid(aRows.GetAsGuid(column(TCommonField::Guid)));
    object->SetName(aRows.GetAsString(column(TCommonField::Name)));
    object->SetId(aRows.GetAsInteger(column(TCommonField::Id)));
    object->SetTypeId(aRows.GetAsInteger(column(TCommonField::TypeId)));
    object->SetFlags(static_cast<uint16_t>(aRows.GetAsInteger(column(TCommonField::Flags))));
    object->SetObjectClass(static_cast<TObjectType>(aRows.GetAsInteger(column(TCommonField::ObjectClass))));
    object->SetState(TObjectState::os_Deleted);
    list->Add(object.release());
  }
  return list;
}

std::unique_ptr<TKuvoObjectList> THistorian::CreateDeletedObjectsOfTable(TKuvoDBTables aTable) {
  std::unique_ptr<TKuvoObjectList> list;
  WithHistoryRows(*FDBInfo, aTable, CreateEqualsConstraint(fid::history_action, Variant("D")), nullptr, {},
                  [&](IDataSet& rows) { list = BuildDeletedObjects(rows); });
  if (list == nullptr) {
    list = std::make_unique<TKuvoObjectList>();
    list->SetOwnsObjects(true);
  }
  return list;
}

std::unique_ptr<TKuvoObjectList> THistorian::CreateNonAggregatedListOfDeleted() {
  return CreateDeletedObjectsOfTable(GetTable());
}

void THistorian::RemoveReinserted(TKuvoObjectList& aList, TKuvoDBTables aTable) {
  if (aList.Count() == 0) return;
  const int32_t guid_column = aList.First()->GetCommonFieldId(TCommonField::Guid);
  const IDataFieldConstraintPtr inserts = CreateEqualsConstraint(fid::history_action, Variant("I"));
  WithHistoryRows(*FDBInfo, aTable, inserts, nullptr, {}, [&](IDataSet& rows) {
    for (rows.First(); !rows.Eof(); rows.Next()) {
      ReadHistoryRowStamp(rows);
      const TGUID guid = rows.GetAsGuid(guid_column);
      for (int index = aList.Count() - 1; index >= 0; --index)
        if (aList[index]->GetGuid() == guid) aList.Delete(index, true);
    }
  });
}

std::unique_ptr<TKuvoObjectList> THistorian::CreateAggregatedListOfDeleted(TKuvoDBTables aTable) {
  std::unique_ptr<TKuvoObjectList> list = CreateDeletedObjectsOfTable(aTable);
  RemoveReinserted(*list, aTable);
  return list;
}

std::unique_ptr<TKuvoObjectList> THistorian::CreateListOfDeleted() { return CreateAggregatedListOfDeleted(GetTable()); }

void THistorian::CollectTransactionNumbers(std::vector<int32_t>& aList, const TKuvoObject& aObject) {
  const int32_t flags_column = aObject.GetCommonFieldId(TCommonField::Flags);
  const auto is_stub_row = [&](IDataSet& row) { return (row.GetAsInteger(flags_column) & kFlagStub) != 0; };
  for (const int32_t nr :
       DistinctHistoryTransactions(*FDBInfo, GetTable(), CreateGuidConstraint(aObject), {flags_column}, is_stub_row))
    if (std::find(aList.begin(), aList.end(), nr) == aList.end()) aList.push_back(nr);
}

std::unique_ptr<TKuvoObjectList> THistorian::CreateListOfAllHistoricObjects(TKuvoObject& aObject) {
  auto list = std::make_unique<TKuvoObjectList>();
  list->SetOwnsObjects(true);
  list->SetSorted(false);
  std::vector<int32_t> transactions;
  CollectTransactionNumbers(transactions, aObject);
  if (std::unique_ptr<TKuvoObject> last = CreateInStateOfLastRevisionNr(aObject)) list->Add(last.release());
  for (const int32_t nr : transactions)
    if (std::unique_ptr<TKuvoObject> copy = CreateInStateAfterTransactionNr(aObject, nr, false))
      list->Add(copy.release());
  return list;
}

int32_t THistorian::GetNumberOfTransactions(TKuvoObject& aObject) {
  // Counted here rather than by the store, so that every row counted is
  // checked as the other questions check it.
  return static_cast<int32_t>(
      DistinctHistoryTransactions(*FDBInfo, GetTable(), CreateNonStubGuidConstraint(aObject)).size());
}

// ---------------------------------------------------------------- copies

void AssignHistoricData(THistoricObject& aTarget, const TKuvoObject* aSource) {
  const auto* other = dynamic_cast<const THistoricObject*>(aSource);
  if (other == nullptr || other == &aTarget) return;
  aTarget.SetDesiredTransactionNr(other->GetDesiredTransactionNr());
  aTarget.SetHistoricTypeGUID(other->GetHistoricTypeGUID());
  aTarget.SetHistoricIsStub(other->GetHistoricIsStub());
  const ITransactionData data = other->GetTransactionData();
  aTarget.SetTransactionData(data != nullptr ? data->Clone() : nullptr);
}

}  // namespace kuvo
