// Citations: source, comment and publication type in JSON, rows and the
// generic property lines.
#include "model/core/citation.h"

#include <array>

#include "foundation/strings.h"
#include "model/core/model_factory.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

namespace {

constexpr std::array<int32_t, kCommonFieldCount> kCitationFieldIds = {
    fid::xLiteratur_xID,          fid::xLiteratur_xTyp,       fid::xLiteratur_xBenutzer_ID,
    fid::xLiteratur_xDatum_Zeit,  fid::xLiteratur_xName,      fid::xLiteratur_xGUID,
    fid::xLiteratur_xFlags,       fid::xLiteratur_xVersionNo, fid::xLiteratur_xObjectState,
    fid::xLiteratur_xObjectClass, fid::xLiteratur_xQAStatus,  fid::xLiteratur_xGroup,
};

constexpr int32_t kSourceProperty = 0;
constexpr int32_t kCommentProperty = 1;
constexpr int32_t kPublicationTypeProperty = 0;

std::string WithoutTrailingWhite(const std::string& text) { return TrimWhite(text, false, true); }

}  // namespace

TCitation::TCitation() { SetObjectClass(TObjectType::Citation); }

std::span<const int32_t> TCitation::GetFieldIds() const { return kCitationFieldIds; }

std::string TCitation::GetKindCaption() const { return "Reference, Citation"; }

std::string TCitation::GetClassCaption() const { return "Citation"; }

const TFieldTable<TCitation>& TCitation::OwnFields() {
  using F = TFieldTable<TCitation>;
  static const F table{
      F::Text("Source", &TCitation::FSource).Column(fid::xLiteratur_xCitation).Json("source").Copy(),
      F::Text("Comment", &TCitation::FComment).Column(fid::xLiteratur_xKommentar).Json("comment").Copy(),
      F::Integer("Publication type", &TCitation::FPublicationType)
          .Column(fid::xLiteratur_xPubType)
          .Json("publicationType")
          .Copy(),
  };
  return table;
}

// ---- Generic properties ----

int32_t TCitation::GetIntProperty(int32_t index) const {
  if (index == kPublicationTypeProperty) return FPublicationType;
  return TOwnedKuvoObject::GetIntProperty(index);
}

std::string TCitation::GetStringProperty(int32_t index) const {
  if (index == kSourceProperty) return WithoutTrailingWhite(FSource);
  if (index == kCommentProperty) return WithoutTrailingWhite(FComment);
  return TOwnedKuvoObject::GetStringProperty(index);
}

void TCitation::SetIntProperty(int32_t index, int32_t value) {
  if (index != kPublicationTypeProperty) return TOwnedKuvoObject::SetIntProperty(index, value);
  FPublicationType = value;
}

void TCitation::SetStringProperty(int32_t index, const std::string& text) {
  if (index == kSourceProperty)
    FSource = WithoutTrailingWhite(text);
  else if (index == kCommentProperty)
    FComment = WithoutTrailingWhite(text);
  else
    TOwnedKuvoObject::SetStringProperty(index, text);
}

// ---- Persistence ----

void TCitation::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TOwnedKuvoObject::ReadFromDataSet(dataset);
    ReadFieldsFromRow(OwnFields(), *this, dataset);
  });
}

void TCitation::WriteToDataSet(IDataSet& dataset) {
  // Held open, the dataset keeps the inherited write's row pending for the
  // own columns.
  WithRowWrite(dataset, [&] {
    TOwnedKuvoObject::WriteToDataSet(dataset);
    if (!IsStub()) WriteFieldsToRow(OwnFields(), *this, dataset);
    dataset.Post();
  });
}

void TCitation::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::ReadFromJSON(adapter);
  ReadFieldsFromJSON(OwnFields(), *this, adapter);
}

void TCitation::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TOwnedKuvoObject::WriteToJSON(adapter);
  WriteFieldsToJSON(OwnFields(), *this, adapter);
}

void TCitation::Assign(const TKuvoObject* source) {
  if (source == this || source == nullptr) return;
  TOwnedKuvoObject::Assign(source);
  if (const auto* citation = dynamic_cast<const TCitation*>(source)) CopyFields(OwnFields(), *this, *citation);
}

void TCitation::DeleteDetailsFromDB() {
  TOwnedKuvoObject::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtCitation, CreateGuidEqualsConstraint(fid::xLiteratur_xGUID, FGuid),
                        nullptr);
}

void RegisterCitationClasses() {
  TModelFactory::RegisterModelClass(Ord(TObjectType::Citation), ModelClassOf<TCitation>());
}

}  // namespace kuvo
