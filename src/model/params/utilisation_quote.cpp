#include "model/params/utilisation_quote.h"

#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/params/evaluation_context.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

// ---- The shared record ----

int32_t TFlowValueRecord::GetFlowId() const { return FFlow != nullptr ? FFlow->GetId() : -1; }

void TFlowValueRecord::SetFormula(TKuvoTokenPtr formula) {
  if (formula.get() == FFormula.get()) {
    (void)formula.release();  // the same token: keep owning it once
    return;
  }
  FFormula = std::move(formula);
}

double TFlowValueRecord::EvaluateFormula(TKuvoRootObject* owner) {
  if (FFormula == nullptr) return FValue;
  TEvaluationContextGuard context(owner);
  FValue = FFormula->Evaluate();
  return FValue;
}

void TFlowValueRecord::SetFlowById(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  FFlow = cache != nullptr ? cache->GetObjectById(id, kFlowTypeCode) : nullptr;
}

TGUID TFlowValueRecord::GetFlowGuid() const { return FFlow != nullptr ? FFlow->GetGuid() : NullGuid(); }

void TFlowValueRecord::SetFlowByGuid(const TGUID& guid) {
  IObjectCache* cache = GetObjectCache();
  FFlow = cache != nullptr ? cache->GetObjectByGuid(guid, kFlowTypeCode) : nullptr;
}

std::string TFlowValueRecord::GetFormulaStreamText() const {
  return FFormula != nullptr ? FFormula->GetStreamText() : std::string();
}

std::string TFlowValueRecord::GetFormulaStorageText() const {
  return FFormula != nullptr ? FFormula->GetStorageText() : std::string();
}

void TFlowValueRecord::SetFormulaText(const std::string& text) {
  TKuvoTokenPtr formula;
  if (!text.empty()) ParseFormula(text, formula);
  FFormula = std::move(formula);
}

void TFlowValueRecord::AssignBase(const TFlowValueRecord& source, const TKuvoRootObject* old_owner,
                                  TKuvoRootObject* new_owner, bool with_formula) {
  if (&source == this) {
    if (!with_formula) FFormula.reset();
    return;
  }
  // The copy is made before the own formula goes, so that a failing clone
  // leaves this record as it was.
  TKuvoTokenPtr formula;
  if (with_formula && source.FFormula != nullptr) formula = source.FFormula->Clone(old_owner, new_owner);
  FFlow = source.FFlow;
  FValue = source.FValue;
  FFormula = std::move(formula);
}

TKuvoObject* ResolveRecordObject(TKuvoObject* object, IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  if (object == nullptr || !resolver) return nullptr;
  auto* resolved = dynamic_cast<TKuvoObject*>(resolver(owner, object->GetGuid()));
  if (resolved == nullptr || resolved->GetState() == TObjectState::os_Deleted) return nullptr;
  return resolved;
}

void TFlowValueRecord::ResolveFlow(IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  FFlow = ResolveRecordObject(FFlow, owner, resolver);
}

void TFlowValueRecord::ResolveFormula(IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  if (FFormula != nullptr) FFormula->RemapReferences(resolver, owner);
}

void TFlowValueRecord::CollectFlowReference(TRequiredReferenceList& list) const {
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRecordReferenceRequiredState, TObjectType::Flow);
}

void TFlowValueRecord::CollectFormulaReferences(TRequiredReferenceList& list) const {
  if (FFormula != nullptr) FFormula->CollectReferences(list);
}

// ---- Utilisation quote ----

std::unique_ptr<TUtilquote> TUtilquote::Clone(const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                                               bool with_formula) const {
  auto copy = std::make_unique<TUtilquote>(GetFlow());
  copy->Assign(*this, old_owner, new_owner, with_formula);
  return copy;
}

void TUtilquote::Assign(const TUtilquote& source, const TKuvoRootObject* old_owner, TKuvoRootObject* new_owner,
                        bool with_formula) {
  AssignBase(source, old_owner, new_owner, with_formula);
}

void TUtilquote::ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  ResolveFlow(owner, resolver);
  ResolveFormula(owner, resolver);
}

void TUtilquote::CollectReferences(TRequiredReferenceList& list) const {
  CollectFlowReference(list);
  CollectFormulaReferences(list);
}

const TFieldTable<TUtilquote>& TUtilquote::OwnFields() {
  using F = TFieldTable<TUtilquote>;
  // Table order is the stream order (flow id, formula, value) and the JSON
  // key order ("flow", "value", "token").
  static const F table{
      F::Integer("Flow id", &TUtilquote::GetFlowId, &TUtilquote::SetFlowById)
          .Column(fid::xUtilQuote_xF_ID)
          .Stream(0),
      F::Guid("Flow", &TUtilquote::GetFlowGuid, &TUtilquote::SetFlowByGuid).Json("flow"),
      F::Text("Formula", &TUtilquote::GetFormulaStreamText, &TUtilquote::SetFormulaText)
          .Column(fid::xUtilQuote_xGleichung)
          .Stream(0),
      F::Float("Value", &TUtilquote::GetValue, &TUtilquote::SetValue)
          .Column(fid::xUtilQuote_xWert)
          .Stream(0)
          .Json("value"),
      F::Text("Token", &TUtilquote::GetFormulaStorageText, &TUtilquote::SetFormulaText).Json("token"),
  };
  return table;
}

std::string TUtilquote::ToStreamLine(TKuvoRootObject* owner) const {
  TEvaluationContextGuard context(owner);
  return FieldsToStreamLine(OwnFields(), *this, 0, kKuvoStreamVersion);
}

std::unique_ptr<TUtilquote> TUtilquote::FromStreamLine(std::string_view line, TKuvoRootObject* owner) {
  TEvaluationContextGuard context(owner);
  auto quote = std::make_unique<TUtilquote>(nullptr);
  size_t pos = 0;
  ReadFieldsFromStreamLine(OwnFields(), *quote, 0, line, pos, kKuvoStreamVersion);
  if (quote->GetFlow() == nullptr) return nullptr;
  return quote;
}

void TUtilquote::WriteToRow(IDataSet& row, int32_t owner_id, TKuvoRootObject* owner) const {
  TEvaluationContextGuard context(owner);
  row.SetAsInteger(fid::xUtilQuote_xP_ID, owner_id);
  WriteFieldsToRow(OwnFields(), *this, row);
}

std::unique_ptr<TUtilquote> TUtilquote::FromRow(IDataSet& row, TKuvoRootObject* owner) {
  TEvaluationContextGuard context(owner);
  auto quote = std::make_unique<TUtilquote>(nullptr);
  ReadFieldsFromRow(OwnFields(), *quote, row);
  if (quote->GetFlow() == nullptr) return nullptr;
  return quote;
}

void TUtilquote::WriteToJSON(TJSONObjectSOAdapter& adapter, TKuvoRootObject* owner) const {
  TEvaluationContextGuard context(owner);
  WriteFieldsToJSON(OwnFields(), *this, adapter);
}

std::unique_ptr<TUtilquote> TUtilquote::FromJSON(TJSONObjectSOAdapter& adapter, TKuvoRootObject* owner) {
  TEvaluationContextGuard context(owner);
  auto quote = std::make_unique<TUtilquote>(nullptr);
  ReadFieldsFromJSON(OwnFields(), *quote, adapter);
  if (quote->GetFlow() == nullptr) return nullptr;
  return quote;
}

// ---- The list ----

void TUtilsQuoteList::ResolveReferences(IChangeTrackedObj* owner, const TReferenceResolver& resolver) {
  ResolveAndDrop(owner, resolver, [](const TUtilquote& quote) { return quote.GetFlow() == nullptr; });
}

int32_t ReadRecordCount(TKuvoFileStream& stream, std::string_view what) {
  if (stream.Eof()) return 0;
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  const int32_t count = GetNextIntField(line, pos);
  return count > 0 ? stream.CheckCount(count, what) : 0;
}

void TUtilsQuoteList::WriteToStream(TKuvoFileStream& stream, TKuvoRootObject* owner) const {
  stream.WriteLine(IntToText(Count()));
  for (const auto& quote : FItems) stream.WriteLine(quote->ToStreamLine(owner));
}

void TUtilsQuoteList::ReadFromStream(TKuvoFileStream& stream, TKuvoRootObject* owner) {
  const int32_t count = ReadRecordCount(stream, "utilisation quote");
  std::string line;
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    Add(TUtilquote::FromStreamLine(line, owner));
  }
}

void TUtilsQuoteList::WriteToJSON(TJSONArraySOAdapter& array, TKuvoRootObject* owner) const {
  for (const auto& quote : FItems) quote->WriteToJSON(*array.AddObject(), owner);
}

void TUtilsQuoteList::ReadFromJSON(TJSONArraySOAdapter& array, TKuvoRootObject* owner) {
  for (int32_t i = 0; i < array.Count(); ++i) {
    TJSONObjectSOAdapter* item = array.GetItem(i);
    if (item != nullptr && item->Value().IsObject()) Add(TUtilquote::FromJSON(*item, owner));
  }
}

}  // namespace kuvo
