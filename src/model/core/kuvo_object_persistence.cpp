// The persistent forms of TKuvoObject's common fields: the JSON keys every
// object writes first, the twelve common columns of its main-table row with
// the state transitions of writing, the deletion of the row, touching a
// stored row, and saving the documentation links. The fields are described
// once, in CommonFields; the special keys and steps follow it in code.
#include <exception>

#include "foundation/date_time.h"
#include "foundation/json_adapter.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/path_macros.h"
#include "model/core/save_doku_links.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/field_constraint.h"
#include "storage/file_manager.h"

namespace kuvo {

namespace {

constexpr const char* kDocumentationLinksKey = "documentationLinks";
constexpr const char* kXmlDocumentationKey = "ecoSpoldXmlDocumentation";
constexpr const char* kSaveDokuLinksTransaction = "SaveDokuLinks";

TFieldValue TrueValue() { return TFieldValue::OfBool(true); }
TFieldValue NowValue() { return TFieldValue::OfFloat(Now()); }
TFieldValue PublicGroupValue() { return TFieldValue::OfGuid(kPublicGroupGuid); }

}  // namespace

// The table order is the JSON key order of every object; rows read and write
// the fields that name a common column.
const TFieldTable<TKuvoObject>& TKuvoObject::CommonFields() {
  using F = TFieldTable<TKuvoObject>;
  using enum TCommonField;
  static const F table{
      F::Text("@objectType", &TKuvoObject::GetClassCaption, nullptr).Json("@objectType").JsonWriteOnly(),
      F::Integer("Id", &TKuvoObject::FId).CommonColumn(Id).Copy(),
      F::Guid("GUID", &TKuvoObject::GetGuid, &TKuvoObject::AssignGuid).Json("uuid").CommonColumn(Guid).Copy(),
      F::Text("Name", &TKuvoObject::GetName, &TKuvoObject::SetName).Json("name").CommonColumn(Name),
      F::Text("JSON version", [](const TKuvoObject&) { return std::string(kKuvoJsonVersion); }, nullptr)
          .Json("jsonVersion")
          .JsonWriteOnly(),
      F::Guid("Folder", &TKuvoObject::GetFolderGuid, &TKuvoObject::SetStoredFolderGuid).Json("folder-ref"),
      F::Text("Data provider", &TKuvoObject::GetDataProviderText, &TKuvoObject::SetDataProviderText)
          .Json("dataProvider")
          .Compare("Data provider"),
      F::Boolean("Black box", &TKuvoObject::FBlackBox).Json("blackBox").Copy(),
      F::Boolean("Visible", &TKuvoObject::FVisible).Json("visible").Default(TrueValue),
      // Read directly: reading "stub" does not hide the object.
      F::Boolean("Stub", &TKuvoObject::FStub).Json("stub"),
      F::Integer("Object class", &TKuvoObject::GetObjectClass, &TKuvoObject::SetObjectClass)
          .Json("objectClass")
          .CommonColumn(ObjectClass)
          .Range(0, Ord(kLastObjectType))
          .Copy(),
      // Read and copied into both the current and the loaded status.
      F::Integer("QA status", &TKuvoObject::GetQAStatus,
                 [](TKuvoObject& object, TQAStatus status) {
                   object.FQAStatus = status;
                   object.FLoadedQAStatus = status;
                 })
          .Json("qaStatus")
          .CommonColumn(QAStatus)
          .Range(Ord(TQAStatus::Draft), Ord(kLastQAStatus))
          .Copy()
          .Compare("QA Status", [](const TKuvoObject& object) { return QAStatusCaption(object.GetQAStatus()); }),
      F::Guid("Group", &TKuvoObject::GetGroupGuid, &TKuvoObject::SetGroupGuid)
          .Json("groups")
          .JsonArrayOfOne()
          .CommonColumn(GroupGuid)
          .Default(PublicGroupValue)
          .Copy()
          .Compare("Group", [](const TKuvoObject& object) { return object.GetGroupName(); }),
      F::Text("Documents", [](const TKuvoObject& object) { return object.FDocumentationLinks.GetText(); }, nullptr)
          .CompareMarker("Documents:"),
      F::DateTime("Last change", &TKuvoObject::FLastChange)
          .Json("lastChangeDateTime")
          .CommonColumn(LastChange)
          .Default(NowValue)
          .Copy(),
      F::Integer("Version", &TKuvoObject::FVersion).Json("version").CommonColumn(Version).Copy(),
      // Rows only.
      F::Integer("Type id", &TKuvoObject::FTypeId).CommonColumn(TypeId).Copy().CompareSilent(),
      F::Integer("Flags", &TKuvoObject::GetFlags, &TKuvoObject::SetFlags).CommonColumn(Flags),
      F::Integer("Owner id", &TKuvoObject::FOwnerId).CommonColumn(OwnerId).Copy(),
      F::Integer("State", &TKuvoObject::FState).CommonColumn(State).Copy(),
  };
  return table;
}

// ---- JSON ----

void TKuvoObject::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  if (!FStub) LoadDocumentationLinks();
  WriteFieldsToJSON(CommonFields(), *this, adapter);
  TJSONArraySOAdapter* links = adapter.AddArray(kDocumentationLinksKey);
  if (!FStub)
    for (const std::string& link : FDocumentationLinks.Links()) links->AddString(MacroPathToUri(link));
  adapter.SetString(kXmlDocumentationKey, FStub ? std::string() : GetXmlDocumentationText());
}

void TKuvoObject::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  ReadFieldsFromJSON(CommonFields(), *this, adapter);

  // The folder named by "folder-ref", when the cache knows it; the object
  // class read above stays.
  if (!IsNullGuid(FFolderGuid))
    if (auto* types = dynamic_cast<ITypeManagement*>(GetObjectCache()))
      if (IFolder* folder = types->GetTypeByGuid(FFolderGuid)) FTypeId = folder->GetId();

  // Elements that are no texts are left out, like keys of another kind.
  FDocumentationLinks.Clear();
  if (TJSONArraySOAdapter* links = adapter.GetArray(kDocumentationLinksKey))
    for (int32_t i = 0; i < links->Count(); ++i)
      if (TJSONObjectSOAdapter* link = links->GetItem(i); link->Value().IsString())
        FDocumentationLinks.Add(UriToMacroPath(link->AsString()));

  const std::string xml = adapter.GetString(kXmlDocumentationKey, "");
  if (auto* import = dynamic_cast<IXmlDocumentationImport*>(GetObjectCache()))
    import->StoreXmlDocumentationByGuid(GetSTypeId(), FGuid, xml);
}

// ---- Dataset rows ----

void TKuvoObject::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] { ReadFieldsFromRow(CommonFields(), *this, dataset, GetFieldIds()); });
  if (FStub) {
    // A stub lies in the root folder of its kind.
    const TObjectType kind = GetObjectClass();
    FTypeId = kind == TObjectType::Unknown ? GetLongTypeID(FTypeId) : GetLongTypeID(kind);
  }
}

void TKuvoObject::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    const TObjectState state_before = FState;
    try {
      AssignNewId();
      TouchLastChange();
      // A row being appended by a caller is current too; an empty dataset
      // reads its Id column as 0, so id 0 matches only a row that is there.
      const int32_t id_column = GetCommonFieldId(TCommonField::Id);
      if (dataset.GetAsInteger(id_column) == FId && (FId != 0 || !dataset.Eof())) {
        dataset.Edit();
        if (FState == TObjectState::os_Normal)
          FState = TObjectState::os_Modified;
        else if (FState == TObjectState::os_GroupwareUpdate)
          FState = TObjectState::os_Normal;
      } else {
        dataset.Append();
        FState = FState == TObjectState::os_GroupwareUpdate ? TObjectState::os_Normal : TObjectState::os_Added;
      }
      WriteFieldsToRow(CommonFields(), *this, dataset, GetFieldIds());
      dataset.Post();
    } catch (...) {
      // Nothing was stored: the state says so again (the row is cancelled on
      // the way out of WithRowWrite).
      FState = state_before;
      throw;
    }
  });
}

void TKuvoObject::DeleteFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    dataset.BeforeWrite();
    const IDataFieldConstraintPtr constraint = CreateEqualsConstraint(GetCommonFieldId(TCommonField::Id), FId);
    dataset.DeleteRows(constraint.get());
    dataset.Post();
  });
}

void TKuvoObject::TouchStoredRow() {
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store);
  const int32_t id_column = GetCommonFieldId(TCommonField::Id);
  const IDataSetPtr dataset =
      store->OpenTable(ObjectTypeToDBTable(GetSTypeId()), CreateEqualsConstraint(id_column, FId));
  if (dataset == nullptr) return;
  WithStoreDataSet(*store, dataset, [&](IDataSet& row) {
    row.BeforeWrite();
    if (row.Eof() || row.GetAsInteger(id_column) != FId) return;
    const TObjectState state_before = FState;
    const TDateTime change_before = FLastChange;
    row.Edit();
    try {
      if (FState == TObjectState::os_Normal) FState = TObjectState::os_Modified;
      FLastChange = Now();
      row.SetAsInteger(GetCommonFieldId(TCommonField::State), Ord(FState));
      row.SetAsDateTime(GetCommonFieldId(TCommonField::LastChange), FLastChange);
      row.Post();
    } catch (...) {
      // The row itself is cancelled on the way out of WithStoreDataSet.
      FState = state_before;
      FLastChange = change_before;
      throw;
    }
  });
}

// ---- Documentation links ----

void TKuvoObject::SaveDokuLinks(TDatabaseInfoBase& store) {
  LoadDocumentationLinks();
  // Still not loaded (no cache, or no stored link): the list is empty because
  // nothing is known, not because the links were removed.
  if (!FDocumentationLinks.IsLoaded()) return;
  TStoreConnection connection(store);
  RunInStoreTransaction(store, kSaveDokuLinksTransaction, [&] {
    TSaveDokuLinks saver(*this, store);
    saver.Execute();
  });
}

}  // namespace kuvo
