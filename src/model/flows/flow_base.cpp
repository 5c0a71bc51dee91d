// The flow base: flow type, texts, the stored reference quantity, the cost
// object and the flow's own row and JSON forms.
#include "model/flows/flow_base.h"

#include <array>
#include <exception>

#include "foundation/json_adapter.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/utf.h"
#include "model/cache/object_cache.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"
#include "model/flows/flow_name_proposals.h"
#include "model/flows/idis_attributes.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/quality_indicator.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

const TResStringRec SFlowKindCaption = {"Flow"};
const TResStringRec SFlowBasisCaption = {"Basis"};

namespace {

constexpr std::array<int32_t, kCommonFieldCount> kFlowFieldIds = {
    fid::xFluesse_xID,          fid::xFluesse_xTyp,       fid::xFluesse_xBenutzer_ID, fid::xFluesse_xDatum_Zeit,
    fid::xFluesse_xName,        fid::xFluesse_xGUID,      fid::xFluesse_xFlags,       fid::xFluesse_xVersionNo,
    fid::xFluesse_xObjectState, fid::xFluesse_xObjectClass, fid::xFluesse_xQAStatus, fid::xFluesse_xGroup,
};

// Text index -> column, in the order the row is written.
constexpr std::array<std::pair<int32_t, int32_t>, TFlowBase::kTextCount> kTextColumns = {{
    {0, fid::xFluesse_xCASCode},
    {1, fid::xFluesse_xChemFormel},
    {2, fid::xFluesse_xKommentar},
    {3, fid::xFluesse_xSynonyme},
    {4, fid::xFluesse_xBehandlung},
    {5, fid::xFluesse_xMixtyp},
    {6, fid::xFluesse_xZusatz},
    {7, fid::xFluesse_xstatisticalClass},
    {8, fid::xFluesse_xGeographie},
    {9, fid::xFluesse_xTechPurpose},
}};

constexpr std::array<const char*, TFlowBase::kTextCount> kTextKeys = {
    "casCode", "chemFormula", "comment", "synonyms", "treatment",
    "mixType", "addition",    "statisticalClass", "geography", "techPurpose",
};

constexpr int32_t kMixTypeText = 5;
constexpr int32_t kAdditionText = 6;
constexpr int32_t kTreatmentText = 4;

TObjectCache* Cache() { return dynamic_cast<TObjectCache*>(GetObjectCache()); }

// A cost object of the kind that fits the object class.
std::unique_ptr<TFlowCostBase> MakeCostByClass(TObjectType kind) {
  TFlowCostFactory* factory = FlowCostFactorySlot().Get();
  if (factory == nullptr) return nullptr;
  const int32_t cost_kind = kind == TObjectType::MachineFlow ? 2 : kind == TObjectType::PersonnelFlow ? 3 : 1;
  return factory->CreateCost(cost_kind);
}

// The first `count` characters (UTF-16 units as the hint counts them).
std::string LeftChars(const std::string& text, int32_t count) { return LeftPart(text, count); }

int32_t CharLength(const std::string& text) { return static_cast<int32_t>(Utf16Length(text)); }

}  // namespace

namespace {
std::string& DetailPattern() {
  static std::string pattern;
  return pattern;
}
}  // namespace

std::string FlowDetailPrecisionFmt() {
  return DetailPattern().empty() ? CurrentPrecisionFmt() : DetailPattern();
}

void SetFlowDetailPrecisionFmt(const std::string& pattern) { DetailPattern() = pattern; }

TServiceSlot<TFlowCostFactory>& FlowCostFactorySlot() {
  static TServiceSlot<TFlowCostFactory> slot;
  return slot;
}

// ---- Construction ----

TFlowBase::TFlowBase() { SetObjectClass(TObjectType::Flow); }

TFlowBase::~TFlowBase() = default;

TFlow& TFlowBase::AsFlow() { return static_cast<TFlow&>(*this); }

TObjectType TFlowBase::GetObjectClass() const {
  const TObjectType kind = TScaleableKuvoObject::GetObjectClass();
  return kind == TObjectType::Unknown ? TObjectType::Flow : kind;
}

std::span<const int32_t> TFlowBase::GetFieldIds() const { return kFlowFieldIds; }

std::string TFlowBase::GetKindCaption() const { return LoadResText(SFlowKindCaption); }

TGUID TFlowBase::GetRefQuantityGUID() {
  if (IsNullGuid(FRefQuantityGuid)) FRefQuantityGuid = kDefaultReferenceQuantityGuid;
  return FRefQuantityGuid;
}

// ---- Costs ----

void TFlowBase::SetCost(std::unique_ptr<TFlowCostBase> cost) { FCost = std::move(cost); }

TFlowCostBase* TFlowBase::EnsureCost() {
  if (!FCost) {
    FCost = MakeCostByClass(GetObjectClass());
    if (FCost) UpdateCostConversion();
  }
  return FCost.get();
}

void TFlowBase::UpdateCostConversion() {
  TFlow& flow = AsFlow();
  const double total = FCost ? FCost->GetTotal() : 0.0;
  TFlowQuantityConversion* conversion = nullptr;
  if (!flow.FindConversionByGUID(kCostQuantityGuid, conversion)) {
    TObjectCache* cache = Cache();
    auto* cost_quantity = cache != nullptr ? dynamic_cast<TQuantity*>(cache->GetCostQuantity()) : nullptr;
    if (cost_quantity == nullptr) return;  // nothing to convert into
    auto created = std::make_unique<TFlowQuantityConversion>(&flow, cost_quantity, 0.0);
    conversion = created.get();
    flow.AddConversion(std::move(created));
  }
  conversion->SetFactor(total);
  conversion->SetDynamic(false);
  conversion->SetVariation(0);
}

void TFlowBase::ReadCostFromJSON(TJSONObjectSOAdapter& adapter) {
  FCost.reset();
  if (TJSONObjectSOAdapter* child = adapter.GetObject("cost")) {
    FCost = MakeCostByClass(GetObjectClass());
    if (FCost) FCost->ReadFromJSON(*child);
  }
}

void TFlowBase::DeleteCostRows(TDatabaseInfoBase& store) {
  // A failing delete rolls the transaction back, so the store is never left
  // with an open transaction or half the cost rows gone.
  RunInStoreTransaction(store, "", [&] {
    store.DeleteRows(TKuvoDBTables::zdbtFlowCost, CreateEqualsConstraint(fid::xFlowCost_xF_ID, Variant(FId)));
    store.DeleteRows(TKuvoDBTables::zdbtMachCost, CreateEqualsConstraint(fid::xMachCost_xF_ID, Variant(FId)));
    store.DeleteRows(TKuvoDBTables::zdbtPersCost, CreateEqualsConstraint(fid::xPersCost_xF_ID, Variant(FId)));
  });
}

// ---- Properties ----

int32_t TFlowBase::GetIntProperty(int32_t index) const {
  if (index == 0) return FFlowType;
  return TScaleableKuvoObject::GetIntProperty(index);
}

void TFlowBase::SetIntProperty(int32_t index, int32_t value) {
  if (index == 0) {
    FFlowType = static_cast<uint8_t>(value);
    return;
  }
  TScaleableKuvoObject::SetIntProperty(index, value);
}

std::string TFlowBase::GetStringProperty(int32_t index) const {
  if (index >= 0 && index < kTextCount) return FTexts[static_cast<size_t>(index)];
  return TScaleableKuvoObject::GetStringProperty(index);
}

void TFlowBase::SetStringProperty(int32_t index, const std::string& text) {
  if (index >= 0 && index < kTextCount) {
    FTexts[static_cast<size_t>(index)] = TrimRight(text);
    return;
  }
  TScaleableKuvoObject::SetStringProperty(index, text);
}

// ---- Base chain ----

void TFlowBase::SetTypeId(int32_t type_id) {
  TScaleableKuvoObject::SetTypeId(type_id);
  if (FCost) return;
  IObjectCache* cache = GetObjectCache();
  auto* folder = cache != nullptr ? dynamic_cast<TKuvoType*>(cache->GetTypeById(type_id)) : nullptr;
  if (folder == nullptr) return;
  TFlowCostFactory* factory = FlowCostFactorySlot().Get();
  if (factory == nullptr) return;
  if (HasAncestorWithGuid(folder, kMachineFlowFolderGuid))
    FCost = factory->CreateCost(2);
  else if (HasAncestorWithGuid(folder, kPersonnelFlowFolderGuid))
    FCost = factory->CreateCost(3);
}

void TFlowBase::Assign(const TKuvoObject* source) {
  if (source == this) return;
  TScaleableKuvoObject::Assign(source);
  const auto* other = dynamic_cast<const TFlowBase*>(source);
  if (other == nullptr || IsStub()) return;
  FCost = other->FCost ? other->FCost->Clone() : nullptr;
  FRefQuantityGuid = other->FRefQuantityGuid;
  FRefQuantityId = other->FRefQuantityId;
  FFlowType = other->FFlowType;
  FTexts = other->FTexts;
}

void TFlowBase::Clear() {
  TScaleableKuvoObject::Clear();
  FCost.reset();
}

void TFlowBase::UpdateFromChanges() {
  TObjectCache* cache = Cache();
  if (cache != nullptr && cache->GetCostQuantity() != nullptr) {
    TChangeReports& reports = cache->GetChangeReports();
    for (int32_t i = 0; i < reports.Count(); ++i) {
      const TKuvoChangeReport* report = reports.GetReport(i);
      if (report == nullptr || report->FChangedObject != cache->GetCostQuantity()) continue;
      TKuvoObject* cached = cache->GetObjectById(FId, Get_I_TYPE());
      if (cached != nullptr && cached != this) Assign(cached);
      break;
    }
  }
  TScaleableKuvoObject::UpdateFromChanges();
}

bool TFlowBase::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == this) return false;
  return TScaleableKuvoObject::UsesObject(other, mode);
}

void TFlowBase::ReplaceReference(TKuvoObject* old_object, TKuvoObject* new_object, int32_t mode) {
  TScaleableKuvoObject::ReplaceReference(old_object, new_object, mode);
  auto* old_quantity = dynamic_cast<TQuantity*>(old_object);
  auto* new_quantity = dynamic_cast<TQuantity*>(new_object);
  if (old_quantity == nullptr || new_quantity == nullptr || new_quantity->IsStub()) return;
  TFlow& flow = AsFlow();
  if (old_quantity == flow.GetReferenceQuantity()) {
    flow.SetReferenceQuantity(new_quantity);
    old_quantity->RemoveReferenceFlow(&flow);
    new_quantity->AddReferenceFlow(&flow);
    for (int32_t i = 0; i < flow.GetConversionCount(); ++i)
      if (flow.GetConversion(i)->GetQuantity() == new_quantity) {
        flow.DeleteConversion(i, true);
        break;
      }
    return;
  }
  for (int32_t i = 0; i < flow.GetConversionCount(); ++i) {
    TFlowQuantityConversion* conversion = flow.GetConversion(i);
    if (conversion->GetQuantity() != old_quantity) continue;
    if (flow.UsesObject(new_quantity, 0)) {
      flow.DeleteConversion(i, true);
    } else {
      old_quantity->RemoveConversion(conversion, false);
      conversion->SetQuantity(new_quantity);
      new_quantity->AddConversion(conversion);
    }
    break;
  }
}

bool TFlowBase::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                    bool skip_process_links) {
  if (FId == kProductFlowId || FId == kDisassembledFlowId) return false;
  return TScaleableKuvoObject::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

void TFlowBase::DeleteDetailsFromDB() {
  TScaleableKuvoObject::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  TStoreConnection connection(*store, TStoreConnection::kRequired);
  store->SetObjectState(TKuvoDBTables::zdbtFlowCost, CreateEqualsConstraint(fid::xFlowCost_xF_ID, Variant(FId)),
                        nullptr);
  store->SetObjectState(TKuvoDBTables::zdbtMachCost, CreateEqualsConstraint(fid::xMachCost_xF_ID, Variant(FId)),
                        nullptr);
  store->SetObjectState(TKuvoDBTables::zdbtPersCost, CreateEqualsConstraint(fid::xPersCost_xF_ID, Variant(FId)),
                        nullptr);
  store->SetObjectState(TKuvoDBTables::zdbtFlow, CreateGuidEqualsConstraint(fid::xFluesse_xGUID, FGuid), nullptr);
}

void TFlowBase::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TScaleableKuvoObject::SaveDetailsToDB(store);
  if (FCost)
    FCost->SaveToDatabase(store, FId);
  else
    DeleteCostRows(store);
}

bool TFlowBase::DeleteFromDB(TDatabaseInfoBase& store) {
  TStoreTransaction transaction(store, "TFlowBase.DeleteFromDB");
  DeleteCostRows(store);
  const bool result = TScaleableKuvoObject::DeleteFromDB(store);
  transaction.Commit();
  if (TT9ProposalTFlow* proposals = TT9ProposalTFlow::InstanceIfExists()) proposals->RemoveFlow(this);
  return result;
}

void TFlowBase::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  const auto* edited = dynamic_cast<const TFlowBase*>(&other);
  // The IDIS block of the comments is compared apart from the rest: while
  // the base comparison runs, both comments stand without their blocks.
  std::string own_block;
  std::string other_block;
  if (edited != nullptr && edited != this && FTexts[kCommentText] != edited->FTexts[kCommentText]) {
    const TIDIS_Admin& idis = TIDIS_Admin::Instance();
    own_block = idis.GetIDISBlock(FTexts[kCommentText]);
    other_block = idis.GetIDISBlock(edited->FTexts[kCommentText]);
  }
  if (!own_block.empty() || !other_block.empty()) {
    auto* own = const_cast<TFlowBase*>(this);
    auto* theirs = const_cast<TFlowBase*>(edited);
    const std::string own_comment = FTexts[kCommentText];
    const std::string other_comment = edited->FTexts[kCommentText];
    own->FTexts[kCommentText] = TIDIS_Admin::Instance().RemoveIDISBlock(own_comment);
    theirs->FTexts[kCommentText] = TIDIS_Admin::Instance().RemoveIDISBlock(other_comment);
    try {
      TScaleableKuvoObject::CompareTo(other, report);
    } catch (...) {
      own->FTexts[kCommentText] = own_comment;
      theirs->FTexts[kCommentText] = other_comment;
      throw;
    }
    own->FTexts[kCommentText] = own_comment;
    theirs->FTexts[kCommentText] = other_comment;
  } else {
    TScaleableKuvoObject::CompareTo(other, report);
  }
  if (own_block != other_block) {
    report.GetDetails().AddChangedDetail("IDIS");
    report.FDataChanged = true;
  }
  if (edited != nullptr && !report.FCompletelyChanged) {
    if (edited == this) report.FDataChanged = true;
    if (FCost)
      FCost->CompareTo(edited->FCost.get(), report);
    else if (edited->FCost)
      edited->FCost->CompareTo(nullptr, report);
  }
  if (report.FDataChanged || report.HasChangedReferences()) report.FChangedObject = const_cast<TFlowBase*>(this);
}

bool TFlowBase::IsAffectedBy(const TKuvoChangeReport& report) const {
  if (TScaleableKuvoObject::IsAffectedBy(report)) return true;
  if (!report.HasChangedReferences()) return false;
  return const_cast<TKuvoChangeReport&>(report).GetChangedReferences().IndexOf(const_cast<TFlowBase*>(this)) >= 0;
}

bool TFlowBase::RescaleUnit(TKuvoObject* unit, double factor) {
  if (!FCost) return false;
  TObjectCache* cache = Cache();
  auto* cost_quantity = cache != nullptr ? dynamic_cast<TQuantity*>(cache->GetCostQuantity()) : nullptr;
  if (cost_quantity == nullptr || cost_quantity->GetReferenceUnit() != unit) return false;
  return FCost->Scale(factor);
}

std::string TFlowBase::GetHintText(bool plain) const {
  const std::string separator = plain ? "|" : "<font color=\"clblack\"> | </font>";
  std::string hint = FTexts[kMixTypeText];
  int32_t length = CharLength(hint);
  if (!plain && length > 41) {
    hint = LeftChars(hint, 40) + "...";
    length = 40;
  }
  const std::string& addition = FTexts[kAdditionText];
  if (!hint.empty() && !addition.empty()) hint += separator;
  if (!plain && length + CharLength(addition) > 71)
    hint += LeftChars(addition, 70 - length) + "...";
  else
    hint += addition;
  const std::string& treatment = FTexts[kTreatmentText];
  if (!hint.empty() && !treatment.empty()) hint += separator;
  hint += treatment;
  return hint;
}

// ---- Rows ----

void TFlowBase::ReadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TScaleableKuvoObject::ReadFromDataSet(dataset);
    FRefQuantityId = dataset.GetAsInteger(fid::xFluesse_xG_ID);
    FFlowType = static_cast<uint8_t>(dataset.GetAsInteger(fid::xFluesse_xFTyp));
    for (const auto& [index, column] : kTextColumns) FTexts[static_cast<size_t>(index)] = dataset.GetAsString(column);
  });
}

void TFlowBase::WriteToDataSet(IDataSet& dataset) {
  WithRowWrite(dataset, [&] {
    dataset.BeforeWrite();
    TScaleableKuvoObject::WriteToDataSet(dataset);
    if (!IsStub()) {
      dataset.Edit();
      dataset.SetAsInteger(fid::xFluesse_xG_ID, FRefQuantityId);
      dataset.SetAsInteger(fid::xFluesse_xFTyp, FFlowType);
      for (const auto& [index, column] : kTextColumns) dataset.SetAsString(column, FTexts[static_cast<size_t>(index)]);
      dataset.Post();
    }
  });
}

// ---- JSON ----

void TFlowBase::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TScaleableKuvoObject::WriteToJSON(adapter);
  adapter.SetInteger("flowType", FFlowType);
  for (size_t i = 0; i < kTextKeys.size(); ++i) adapter.SetString(kTextKeys[i], FTexts[i]);
  if (FCost) FCost->WriteToJSON(*adapter.AddObject("cost"));
}

void TFlowBase::ReadFromJSON(TJSONObjectSOAdapter& adapter) {
  TScaleableKuvoObject::ReadFromJSON(adapter);
  FFlowType = static_cast<uint8_t>(adapter.GetInteger("flowType", 0));
  for (size_t i = 0; i < kTextKeys.size(); ++i) FTexts[i] = adapter.GetString(kTextKeys[i], "");
  ReadCostFromJSON(adapter);
}

}  // namespace kuvo
