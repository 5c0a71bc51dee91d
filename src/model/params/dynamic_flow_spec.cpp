#include "model/params/dynamic_flow_spec.h"

#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/params/evaluation_context.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

int32_t TDFSpec::GetQuantityId() const { return FQuantity != nullptr ? FQuantity->GetId() : -1; }

void TDFSpec::SetQuantityById(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  FQuantity = cache != nullptr ? cache->GetObjectById(id, kQuantityTypeCode) : nullptr;
}

TGUID TDFSpec::GetQuantityGuid() const { return FQuantity != nullptr ? FQuantity->GetGuid() : NullGuid(); }

void TDFSpec::SetQuantityByGuid(const TGUID& guid) {
  IObjectCache* cache = GetObjectCache();
  FQuantity = cache != nullptr ? cache->GetObjectByGuid(guid, kQuantityTypeCode) : nullptr;
}

std::unique_ptr<TDFSpec> TDFSpec::Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                                        bool with_formula) const {
  auto copy = std::make_unique<TDFSpec>(GetFlow(), nullptr);
  copy->Assign(*this, old_owner, new_owner, with_formula);
  return copy;
}

void TDFSpec::Assign(const TDFSpec& source, const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                     bool with_formula) {
  AssignBase(source, old_owner, new_owner, with_formula);
  FQuantity = source.FQuantity;
}

void TDFSpec::ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  ResolveFlow(owner, resolver);
  FQuantity = ResolveRecordObject(FQuantity, owner, resolver);
  ResolveFormula(owner, resolver);
}

void TDFSpec::CollectReferences(TRequiredReferenceList& list) const {
  CollectFlowReference(list);
  if (FQuantity != nullptr) list.Add(FQuantity->GetGuid(), kRecordReferenceRequiredState, TObjectType::Quantity);
  CollectFormulaReferences(list);
}

const TFieldTable<TDFSpec>& TDFSpec::OwnFields() {
  using F = TFieldTable<TDFSpec>;
  // Table order is the stream order (flow id, quantity id, formula, value)
  // and the JSON key order ("flow", "quantity", "value", "token").
  static const F table{
      F::Integer("Flow id", &TDFSpec::GetFlowId, &TDFSpec::SetFlowById).Column(fid::xDFspec_xF_ID).Stream(0),
      F::Guid("Flow", &TDFSpec::GetFlowGuid, &TDFSpec::SetFlowByGuid).Json("flow"),
      F::Integer("Quantity id", &TDFSpec::GetQuantityId, &TDFSpec::SetQuantityById)
          .Column(fid::xDFspec_xQ_ID)
          .Stream(0),
      F::Guid("Quantity", &TDFSpec::GetQuantityGuid, &TDFSpec::SetQuantityByGuid).Json("quantity"),
      F::Text("Formula", &TDFSpec::GetFormulaStreamText, &TDFSpec::SetFormulaText)
          .Column(fid::xDFspec_xGleichung)
          .Stream(0),
      F::Float("Value", &TDFSpec::GetValue, &TDFSpec::SetValue).Column(fid::xDFspec_xWert).Stream(0).Json("value"),
      F::Text("Token", &TDFSpec::GetFormulaStorageText, &TDFSpec::SetFormulaText).Json("token"),
  };
  return table;
}

std::string TDFSpec::ToStreamLine(TKuvoRootObject* owner) const {
  TEvaluationContextGuard context(owner);
  return FieldsToStreamLine(OwnFields(), *this, 0, kKuvoStreamVersion);
}

std::unique_ptr<TDFSpec> TDFSpec::FromStreamLine(std::string_view line, TKuvoRootObject* owner) {
  TEvaluationContextGuard context(owner);
  auto dfs = std::make_unique<TDFSpec>(nullptr, nullptr);
  size_t pos = 0;
  ReadFieldsFromStreamLine(OwnFields(), *dfs, 0, line, pos, kKuvoStreamVersion);
  if (!dfs->IsComplete()) return nullptr;
  return dfs;
}

void TDFSpec::WriteToRow(IDataSet& row, int32_t owner_id, TKuvoRootObject* owner) const {
  TEvaluationContextGuard context(owner);
  row.SetAsInteger(fid::xDFspec_xP_ID, owner_id);
  WriteFieldsToRow(OwnFields(), *this, row);
}

std::unique_ptr<TDFSpec> TDFSpec::FromRow(IDataSet& row, TKuvoRootObject* owner) {
  TEvaluationContextGuard context(owner);
  auto dfs = std::make_unique<TDFSpec>(nullptr, nullptr);
  ReadFieldsFromRow(OwnFields(), *dfs, row);
  if (!dfs->IsComplete()) return nullptr;
  return dfs;
}

void TDFSpec::WriteToJSON(TJSONObjectSOAdapter& adapter, TKuvoRootObject* owner) const {
  TEvaluationContextGuard context(owner);
  WriteFieldsToJSON(OwnFields(), *this, adapter);
}

std::unique_ptr<TDFSpec> TDFSpec::FromJSON(TJSONObjectSOAdapter& adapter, TKuvoRootObject* owner) {
  TEvaluationContextGuard context(owner);
  auto dfs = std::make_unique<TDFSpec>(nullptr, nullptr);
  ReadFieldsFromJSON(OwnFields(), *dfs, adapter);
  if (!dfs->IsComplete()) return nullptr;
  return dfs;
}

// ---- The list ----

void TDFSpecList::ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  ResolveAndDrop(owner, resolver,
                 [](const TDFSpec& dfs) { return dfs.GetFlow() == nullptr || dfs.GetQuantity() == nullptr; });
}

void TDFSpecList::WriteToStream(TKuvoFileStream& stream, TKuvoRootObject* owner) const {
  stream.WriteLine(IntToText(Count()));
  for (const auto& dfs : FItems) stream.WriteLine(dfs->ToStreamLine(owner));
}

void TDFSpecList::ReadFromStream(TKuvoFileStream& stream, TKuvoRootObject* owner) {
  const int32_t count = ReadRecordCount(stream, "dynamic flow");
  std::string line;
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    Add(TDFSpec::FromStreamLine(line, owner));
  }
}

void TDFSpecList::WriteToJSON(TJSONArraySOAdapter& array, TKuvoRootObject* owner) const {
  for (const auto& dfs : FItems) dfs->WriteToJSON(*array.AddObject(), owner);
}

void TDFSpecList::ReadFromJSON(TJSONArraySOAdapter& array, TKuvoRootObject* owner) {
  for (int32_t i = 0; i < array.Count(); ++i) {
    TJSONObjectSOAdapter* item = array.GetItem(i);
    if (item != nullptr && item->Value().IsObject()) Add(TDFSpec::FromJSON(*item, owner));
  }
}

}  // namespace kuvo
