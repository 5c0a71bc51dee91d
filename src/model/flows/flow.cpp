// Flows: the reference quantity, the conversion list, the conversion factor
// into quantities, folders and weighting sets, and the flow's stream, JSON
// and conversion-row forms.
#include "model/flows/flow.h"

#include <algorithm>
#include <exception>

#include "foundation/debug_log.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/core/change_report.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/remembered_cast.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"
#include "model/params/quality_indicator.h"
#include "storage/database_info.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_constraint.h"

namespace kuvo {

const TResStringRec SFlowQuantityCaption = {"Quantity"};
const TResStringRec SFlowNotPresent = {"not present"};
const TResStringRec SProductFlowName = {"Product"};
const TResStringRec SDisassembledFlowName = {"Disassembled part"};

namespace {

constexpr int32_t kBasisTextVersion = 4127;
constexpr int32_t kDynamicFlagVersion = 4100;
constexpr int32_t kChemFormulaText = 1;
constexpr int32_t kCasCodeText = 0;
constexpr int32_t kCommentText = 2;

TQuantity* QuantityById(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? dynamic_cast<TQuantity*>(cache->GetObjectById(id, kQuantityTypeCode)) : nullptr;
}

TQuantity* QuantityByGuid(const TGUID& guid) {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? dynamic_cast<TQuantity*>(cache->GetObjectByGuid(guid, kQuantityTypeCode)) : nullptr;
}

const TUnit* UnitOf(const TQuantity* quantity) { return quantity != nullptr ? quantity->GetReferenceUnit() : nullptr; }

std::string UnitSymbolOf(const TQuantity* quantity) {
  const TUnit* unit = UnitOf(quantity);
  return unit != nullptr ? unit->GetReferenceSymbol() : std::string();
}

// Whether the quantity counts for the measure (itself, or inside the folder).
bool InMeasure(const TQuantity* quantity, const TQuantity* measure_quantity, const IFolder* folder) {
  if (quantity == nullptr) return false;
  if (folder != nullptr) return quantity->IsOfType(folder->GetId());
  return quantity == measure_quantity;
}

}  // namespace

// ---- TFlowQuantityConversion ----

std::unique_ptr<TFlowQuantityConversion> TFlowQuantityConversion::Clone() const {
  auto copy = std::make_unique<TFlowQuantityConversion>(FFlow, FQuantity, FFactor);
  copy->Assign(*this);
  return copy;
}

void TFlowQuantityConversion::Assign(const TFlowQuantityConversion& source) {
  FFlow = source.FFlow;
  FQuantity = source.FQuantity;
  FFactor = source.FFactor;
  FVariation = source.FVariation;
  FDynamic = source.FDynamic;
}

void TFlowQuantityConversion::DetachFromQuantity() {
  if (FQuantity != nullptr) FQuantity->RemoveConversion(this, false);
}

int32_t TFlowQuantityConversion::GetQuantityID() const { return FQuantity != nullptr ? FQuantity->GetId() : -1; }

void TFlowQuantityConversion::RelinkQuantity(const TReferenceResolver& resolver) {
  if (FQuantity == nullptr || !resolver) return;
  auto* found = dynamic_cast<TQuantity*>(resolver(FFlow, FQuantity->GetGuid()));
  if (found == nullptr || found == FQuantity) return;
  found->AddConversion(this);
  FQuantity->RemoveConversion(this, false);
  FQuantity = found;
}

void TFlowQuantityConversion::CollectRequiredReferences(TRequiredReferenceList& list) const {
  if (FFlow != nullptr) list.Add(FFlow->GetGuid(), kRequiredStateFolder, TObjectType::Flow);
  if (FQuantity != nullptr) list.Add(FQuantity->GetGuid(), kRequiredStateFolder, TObjectType::Quantity);
}

std::string FormatConversionForFlow(const TFlowQuantityConversion& conversion, std::string_view precision_fmt) {
  TFlow* flow = conversion.GetFlow();
  const TQuantity* quantity = conversion.GetQuantity();
  return GetObjectDisplayName(quantity, false) + "\t" + (conversion.GetDynamic() ? "X" : "") + "\t" +
         FormatPrecision(conversion.GetFactor(), precision_fmt) + "\t" + UnitSymbolOf(quantity) + "/" +
         UnitSymbolOf(flow != nullptr ? flow->GetReferenceQuantity() : nullptr) + "\t" +
         IntToText(conversion.GetVariation()) + " %";
}

// ---- TFlow: construction ----

TFlow::TFlow() = default;

TFlow::~TFlow() {
  if (FReferenceQuantity != nullptr) FReferenceQuantity->RemoveReferenceFlow(this);
  for (auto& conversion : FConversions) conversion->DetachFromQuantity();
}

// ---- Reference quantity ----

TQuantity* TFlow::GetReferenceQuantity() {
  if (FReferenceQuantity != nullptr) return FReferenceQuantity;
  if (FRefQuantityId != -1) {
    if (TQuantity* found = QuantityById(FRefQuantityId)) {
      FReferenceQuantity = found;
      TFlowBase::SetRefQuantityGUID(found->GetGuid());
      FRefQuantityId = found->GetId();
      return found;
    }
  } else if (const TGUID guid = GetRefQuantityGUID(); !IsNullGuid(guid)) {
    FReferenceQuantity = QuantityByGuid(guid);
  }
  if (FReferenceQuantity == nullptr) {
    TFlowBase::SetRefQuantityGUID(kDefaultReferenceQuantityGuid);
    FReferenceQuantity = QuantityByGuid(kDefaultReferenceQuantityGuid);
  }
  return FReferenceQuantity;
}

void TFlow::SetReferenceQuantity(TQuantity* quantity) {
  if (quantity != nullptr) {
    TFlowBase::SetRefQuantityGUID(quantity->GetGuid());
    FRefQuantityId = quantity->GetId();
  } else {
    TFlowBase::SetRefQuantityGUID(kDefaultReferenceQuantityGuid);
  }
  FReferenceQuantity = quantity;
}

void TFlow::SetRefQuantityGUID(const TGUID& guid) {
  TFlowBase::SetRefQuantityGUID(guid);
  if (FReferenceQuantity != nullptr && FReferenceQuantity->GetGuid() != guid) FReferenceQuantity = nullptr;
}

// ---- Conversions ----

int32_t TFlow::IndexOfConversion(const TFlowQuantityConversion* conversion) const {
  for (int32_t i = GetConversionCount() - 1; i >= 0; --i)
    if (FConversions[static_cast<size_t>(i)].get() == conversion) return i;
  return -1;
}

void TFlow::AddConversion(std::unique_ptr<TFlowQuantityConversion> conversion) {
  if (!conversion) return;
  conversion->SetFlow(this);
  FConversions.push_back(std::move(conversion));
}

std::unique_ptr<TFlowQuantityConversion> TFlow::RemoveConversion(TFlowQuantityConversion* conversion, bool free) {
  return DeleteConversion(IndexOfConversion(conversion), free);
}

std::unique_ptr<TFlowQuantityConversion> TFlow::DeleteConversion(int32_t index, bool free) {
  if (index < 0 || index >= GetConversionCount()) return nullptr;
  std::unique_ptr<TFlowQuantityConversion> owned = std::move(FConversions[static_cast<size_t>(index)]);
  FConversions.erase(FConversions.begin() + index);
  if (free) {
    owned->DetachFromQuantity();
    return nullptr;
  }
  return owned;
}

bool TFlow::FindConversionByGUID(const TGUID& guid, TFlowQuantityConversion*& conversion) const {
  for (const auto& candidate : FConversions)
    if (candidate->GetQuantity() != nullptr && candidate->GetQuantity()->GetGuid() == guid) {
      conversion = candidate.get();
      return true;
    }
  return false;
}

TKuvoObject* TFlow::GetReferenceQuantityObject() { return GetReferenceQuantity(); }

void TFlow::MarkConversionDynamic(TKuvoObject* quantity) {
  auto* target = dynamic_cast<TQuantity*>(quantity);
  if (target == nullptr) return;
  TFlowQuantityConversion* conversion = nullptr;
  if (FindConversionByGUID(target->GetGuid(), conversion)) {
    conversion->SetDynamic(true);
    return;
  }
  auto added = std::make_unique<TFlowQuantityConversion>(this, target, 0.0);
  added->SetDynamic(true);
  AddConversion(std::move(added));
}

TKuvoObject* TFlow::GetConversionQuantityObject(int32_t index) const {
  if (index < 0 || index >= GetConversionCount()) return nullptr;
  return GetConversion(index)->GetQuantity();
}

bool TFlow::IsConversionDynamicFor(const TQuantity* quantity) const {
  if (quantity == nullptr) return false;
  TFlowQuantityConversion* conversion = nullptr;
  return FindConversionByGUID(quantity->GetGuid(), conversion) && conversion->GetDynamic();
}

void TFlow::CollectConversionReferences(TRequiredReferenceList& list) const {
  for (const auto& conversion : FConversions) conversion->CollectRequiredReferences(list);
}

bool TFlow::IsReplacedByResolver(const TReferenceResolver& resolver) {
  if (!resolver) return false;
  IChangeTrackedObj* found = resolver(this, FGuid);
  return found != static_cast<IChangeTrackedObj*>(this);
}

// ---- Conversion factor ----

double TFlow::GetConversionFactor(IDataObject* measure, const TUnit* unit, bool& mixed_units,
                                  TKuvoRootObject* context, int32_t mode, const IQuantityWeighting* weighting) {
  auto* measure_quantity = RememberedCast<TQuantity>(measure);
  auto* folder = measure_quantity == nullptr ? RememberedCast<IFolder>(measure) : nullptr;
  const auto* measure_weighting =
      measure_quantity == nullptr && folder == nullptr ? RememberedCast<const IQuantityWeighting>(measure) : nullptr;
  if (measure_quantity == nullptr && folder == nullptr && measure_weighting == nullptr) return 0.0;

  TQuantity* reference = GetReferenceQuantity();
  int32_t index = -1;
  TQuantity* current = nullptr;
  if (measure_quantity != nullptr) {
    if (measure_quantity == reference) {
      current = reference;
    } else {
      for (int32_t i = 0; i < GetConversionCount(); ++i)
        if (FConversions[static_cast<size_t>(i)]->GetQuantity() == measure_quantity) {
          index = i;
          current = measure_quantity;
          break;
        }
      if (current == nullptr) return 0.0;
    }
  } else {
    // A folder or a weighting set is walked from the reference quantity on:
    // a flow without one has no factor there at all.
    if (reference == nullptr) return 0.0;
    current = reference;
  }

  double total = 0.0;
  const TUnit* remembered = nullptr;
  bool have_unit = false;
  const bool walk = measure_quantity == nullptr;
  while (true) {
    if (current != nullptr) {
      double w = weighting != nullptr ? weighting->GetReciprocalFactor(current) : 1.0;
      if (measure_weighting != nullptr && w != 0) w *= measure_weighting->GetReciprocalFactor(current);
      if (mode == 2 && (current->GetInputOutputType() == 1 ||
                        (current->GetInputOutputType() == 0 && FFlowType != kFlowTypeEmission)))
        w = -w;
      const TUnit* current_unit = current->GetReferenceUnit();
      const bool counts = w != 0 && (folder == nullptr || current->IsOfType(folder->GetId())) &&
                          (unit == nullptr || current_unit == unit);
      if (counts) {
        if (index < 0) {
          total = w;
        } else {
          TFlowQuantityConversion& conversion = *FConversions[static_cast<size_t>(index)];
          double factor = conversion.GetFactor();
          auto* model_context = dynamic_cast<TKuvoObject*>(context);
          auto* conversion_context = dynamic_cast<IFlowConversionContext*>(context);
          const bool stored = !conversion.GetDynamic() || context == nullptr ||
                              (mode == 0 && model_context != nullptr) || conversion_context == nullptr ||
                              !conversion_context->AppliesToFlow(*this);
          if (!stored) factor = conversion_context->GetModeConversionFactor(*this, *current, mode);
          total += factor * w;
        }
        if (!have_unit) {
          remembered = current_unit;
          have_unit = true;
        } else if (current_unit != remembered && measure_weighting == nullptr) {
          mixed_units = true;
          return 0.0;
        }
      }
    }
    if (!walk) break;
    ++index;
    if (index >= GetConversionCount()) break;
    current = FConversions[static_cast<size_t>(index)]->GetQuantity();
  }
  return total;
}

double TFlow::GetConversionFactor(IDataObject* quantity, TKuvoRootObject* context) {
  bool mixed = false;
  return GetConversionFactor(quantity, nullptr, mixed, context, 0, nullptr);
}

bool TFlow::IsConversionDynamic(IDataObject* quantity) {
  return IsConversionDynamicFor(dynamic_cast<TQuantity*>(quantity));
}

double GetStaticConversionFactor(TFlow& flow, IDataObject* measure, const TUnit* unit, bool& dynamic,
                                 bool& mixed_units) {
  dynamic = false;
  auto* measure_quantity = dynamic_cast<TQuantity*>(measure);
  auto* folder = measure_quantity == nullptr ? dynamic_cast<IFolder*>(measure) : nullptr;
  if (measure_quantity == nullptr && folder == nullptr) return 0.0;
  TQuantity* reference = flow.GetReferenceQuantity();
  int32_t index = -1;
  TQuantity* current = reference;
  if (measure_quantity != nullptr && measure_quantity != reference) {
    current = nullptr;
    for (int32_t i = 0; i < flow.GetConversionCount(); ++i)
      if (flow.GetConversion(i)->GetQuantity() == measure_quantity) {
        index = i;
        current = measure_quantity;
        break;
      }
    if (current == nullptr) return 0.0;
  }
  // A folder is walked from the reference quantity on: none, no factor.
  if (current == nullptr) return 0.0;
  double sum = 0.0;
  const TUnit* remembered = nullptr;
  bool have_unit = false;
  while (true) {
    if (current != nullptr && InMeasure(current, measure_quantity, folder) &&
        (unit == nullptr || current->GetReferenceUnit() == unit)) {
      if (current == reference && index < 0) {
        sum = 1.0;
      } else if (index >= 0) {
        sum += flow.GetConversion(index)->GetFactor();
        dynamic = dynamic || flow.GetConversion(index)->GetDynamic();
      }
      const TUnit* current_unit = current->GetReferenceUnit();
      if (!have_unit) {
        remembered = current_unit;
        have_unit = true;
      } else if (current_unit != remembered) {
        dynamic = false;
        mixed_units = true;
        return 0.0;
      }
    }
    if (folder == nullptr) break;
    ++index;
    if (index >= flow.GetConversionCount()) break;
    current = flow.GetConversion(index)->GetQuantity();
  }
  return sum;
}

bool HasDynamicConversion(const TFlow& flow) {
  for (int32_t i = 0; i < flow.GetConversionCount(); ++i)
    if (flow.GetConversion(i)->GetDynamic()) return true;
  return false;
}

TUnit* GetCommonReferenceUnit(TFlow& flow, IDataObject* measure) {
  auto* folder = dynamic_cast<IFolder*>(measure);
  if (folder == nullptr) {
    auto* quantity = dynamic_cast<TQuantity*>(measure);
    return quantity != nullptr ? quantity->GetReferenceUnit() : nullptr;
  }
  TUnit* held = nullptr;
  if (TQuantity* reference = flow.GetReferenceQuantity(); reference != nullptr && reference->IsOfType(folder->GetId()))
    held = reference->GetReferenceUnit();
  for (int32_t i = 0; i < flow.GetConversionCount(); ++i) {
    TQuantity* quantity = flow.GetConversion(i)->GetQuantity();
    if (quantity == nullptr || !quantity->IsOfType(folder->GetId())) continue;
    TUnit* unit = quantity->GetReferenceUnit();
    if (held == nullptr)
      held = unit;
    else if (unit != held)
      return nullptr;
  }
  return held;
}

// ---- Rows ----

void TFlow::ReadFromDataSet(IDataSet& dataset) {
  FReferenceQuantity = nullptr;
  TFlowBase::ReadFromDataSet(dataset);
}

void TFlow::WriteToDataSet(IDataSet& dataset) {
  if (FReferenceQuantity != nullptr) {
    TFlowBase::SetRefQuantityGUID(FReferenceQuantity->GetGuid());
    FRefQuantityId = FReferenceQuantity->GetId();
  }
  TFlowBase::WriteToDataSet(dataset);
}

void TFlow::DeleteConversionRows(TDatabaseInfoBase& store) {
  std::string ids;
  for (const auto& conversion : FConversions)
    if (conversion->GetQuantity() != nullptr) ids += (ids.empty() ? "" : ",") + IntToText(conversion->GetQuantityID());
  store.DeleteRows(TKuvoDBTables::zdbtFQConversion,
                   CombineConstraintsAnd(CreateEqualsConstraint(fid::xUmrechF_xF_ID, Variant(FId)),
                                         std::make_shared<TDataFieldConstraint>(
                                             fid::xUmrechF_xG_ID, TDataFieldRelation::drNotIn, Variant(ids))));
}

void TFlow::SaveDetailsToDB(TDatabaseInfoBase& store) {
  TFlowBase::SaveDetailsToDB(store);
  DeleteConversionRows(store);
  IDataSetPtr dataset =
      store.OpenTable(TKuvoDBTables::zdbtFQConversion, CreateEqualsConstraint(fid::xUmrechF_xF_ID, Variant(FId)));
  if (!dataset) return;
  WithStoreDataSet(store, dataset, [&](IDataSet& rows) {
    rows.BeforeWrite();
    for (const auto& conversion : FConversions) {
      if (conversion->GetQuantity() == nullptr) continue;
      if (rows.Locate(*CreateEqualsConstraint(fid::xUmrechF_xG_ID, Variant(conversion->GetQuantityID()))))
        rows.Edit();
      else
        rows.Append();
      rows.SetAsInteger(fid::xUmrechF_xF_ID, FId);
      rows.SetAsInteger(fid::xUmrechF_xG_ID, conversion->GetQuantityID());
      rows.SetAsFloat(fid::xUmrechF_xUmrechnungsFaktor, conversion->GetFactor());
      rows.SetAsInteger(fid::xUmrechF_xStreubreite, conversion->GetVariation());
      rows.SetAsBoolean(fid::xUmrechF_xistDyna, conversion->GetDynamic());
      rows.Post();
    }
  });
}

bool TFlow::DeleteFromDB(TDatabaseInfoBase& store) {
  TStoreTransaction transaction(store, "TFlow.DeleteFromDB");
  store.DeleteRows(TKuvoDBTables::zdbtFQConversion, CreateEqualsConstraint(fid::xUmrechF_xF_ID, Variant(FId)));
  const bool result = TFlowBase::DeleteFromDB(store);
  transaction.Commit();
  return result;
}

void TFlow::DeleteDetailsFromDB() {
  TFlowBase::DeleteDetailsFromDB();
  IObjectCache* cache = GetObjectCache();
  TDatabaseInfoBase* store = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
  if (store == nullptr) return;
  store->SetObjectState(TKuvoDBTables::zdbtFQConversion, CreateEqualsConstraint(fid::xUmrechF_xF_ID, Variant(FId)),
                        nullptr);
}

void LoadFlowConversions(TDatabaseInfoBase& store, IObjectCache& cache) {
  IDataSetPtr dataset = store.OpenTable(TKuvoDBTables::zdbtFQConversion, nullptr);
  if (!dataset) return;
  // A failure part way (a field that does not convert) closes and releases
  // the dataset before it passes on.
  try {
    WithOpenDataSet(*dataset, [&] {
      for (dataset->First(); !dataset->Eof(); dataset->Next()) {
        const int32_t flow_id = dataset->GetAsInteger(fid::xUmrechF_xF_ID);
        const int32_t quantity_id = dataset->GetAsInteger(fid::xUmrechF_xG_ID);
        auto* flow = dynamic_cast<TFlow*>(cache.GetObjectById(flow_id, kFlowTypeCode));
        auto* quantity = dynamic_cast<TQuantity*>(cache.GetObjectById(quantity_id, kQuantityTypeCode));
        if (flow == nullptr || quantity == nullptr) {
          AppendToMessageLog("Conversion dropped: flow id " + IntToText(flow_id) +
                             (flow == nullptr ? " (no such flow)" : " \"" + flow->GetName() + "\"") + ", quantity id " +
                             IntToText(quantity_id) + (quantity == nullptr ? " (no such quantity)" : ""));
          continue;
        }
        const double factor = dataset->GetAsFloat(fid::xUmrechF_xUmrechnungsFaktor);
        auto conversion = std::make_unique<TFlowQuantityConversion>(flow, quantity, factor);
        conversion->SetVariation(dataset->GetAsInteger(fid::xUmrechF_xStreubreite));
        conversion->SetDynamic(dataset->GetAsBoolean(fid::xUmrechF_xistDyna));
        quantity->AddConversion(conversion.get());
        flow->AddConversion(std::move(conversion));
      }
    });
  } catch (...) {
    WhileFailing([&] { store.ReleaseDataSet(dataset); });
    throw;
  }
  store.ReleaseDataSet(dataset);
}

// ---- JSON ----

void TFlow::ReadFromJSON(TJSONObjectSOAdapter& adapter) { TFlowBase::ReadFromJSON(adapter); }

void TFlow::WriteToJSON(TJSONObjectSOAdapter& adapter) {
  TFlowBase::WriteToJSON(adapter);
  TQuantity* reference = GetReferenceQuantity();
  adapter.SetGuid("referenceQuantity-ref", FState == TObjectState::os_Deleted || reference == nullptr
                                               ? TGUID{}
                                               : reference->GetGuid());
  TJSONArraySOAdapter* array = adapter.AddArray("conversions");
  for (const auto& conversion : FConversions) {
    TJSONObjectSOAdapter* item = array->AddObject();
    item->SetGuid("quantity-ref", conversion->GetQuantity() != nullptr ? conversion->GetQuantity()->GetGuid() : TGUID{});
    item->SetDouble("factor", conversion->GetFactor());
    item->SetInteger("variation", conversion->GetVariation());
    item->SetBoolean("dynamic", conversion->GetDynamic());
  }
}

// ---- Model text stream ----

void TFlow::WriteToStream(TKuvoFileStream& stream) {
  TFlowBase::WriteToStream(stream);
  if (IsStub()) return;
  const std::vector<std::string> lines = SplitTextLines(TrimWhite(FTexts[kCommentText], false, true));
  // A flow without any reference quantity writes the stored id.
  TQuantity* reference = GetReferenceQuantity();
  const int32_t quantity_id = reference != nullptr ? reference->GetId() : FRefQuantityId;
  stream.WriteLine(QuoteField(FTexts[kChemFormulaText]) + "," + IntToText(quantity_id) + "," +
                   QuoteField(FTexts[kCasCodeText]) + "," + IntToText(static_cast<int64_t>(lines.size())) + "," +
                   IntToText(FFlowType));
  for (const std::string& line : lines) stream.WriteLine(QuoteField(line));
  stream.WriteLine(IntToText(GetConversionCount()));
  for (const auto& conversion : FConversions)
    stream.WriteLine(IntToText(conversion->GetQuantityID()) + "," + BoolToField(conversion->GetDynamic()) + "," +
                     QuoteField(FloatToText(conversion->GetFactor())) + "," + IntToText(conversion->GetVariation()));
  stream.WriteLine(FCost ? FCost->WriteToText() : std::string("0"));
}

namespace {

// A cost line kept as it stands while no cost factory is registered.
class TUnparsedFlowCost final : public TFlowCostBase {
 public:
  TUnparsedFlowCost(int32_t kind, std::string line) : kind_(kind), line_(std::move(line)) {}
  int32_t GetKind() const override { return kind_; }
  std::unique_ptr<TFlowCostBase> Clone() const override { return std::make_unique<TUnparsedFlowCost>(kind_, line_); }
  double GetTotal() const override { return 0.0; }
  bool IsEmpty() const override { return false; }
  bool Scale(double) override { return false; }
  void WriteToJSON(TJSONObjectSOAdapter&) const override {}
  void ReadFromJSON(TJSONObjectSOAdapter&) override {}
  std::string WriteToText() const override { return line_; }
  void ReadFromText(const std::string& line, size_t) override { line_ = line; }
  void SaveToDatabase(TDatabaseInfoBase&, int32_t) override {}
  void CompareTo(const TFlowCostBase*, TKuvoChangeReport&) const override {}

 private:
  int32_t kind_;
  std::string line_;
};

}  // namespace

void TFlow::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TFlowBase::ReadFromStream(first_line, stream);
  if (IsStub() || stream.Eof()) return;
  const int32_t version = stream.Version();
  std::string line;
  stream.ReadLn(line);
  size_t pos = 0;
  FTexts[kChemFormulaText] = GetNextField(line, pos);
  SetReferenceQuantity(QuantityById(GetNextIntField(line, pos)));
  if (FReferenceQuantity == nullptr) {
    IObjectCache* cache = GetObjectCache();
    FReferenceQuantity = nullptr;
    if (auto* first = cache != nullptr ? dynamic_cast<TQuantity*>(cache->FindObjectByName("", kQuantityTypeCode))
                                       : nullptr)
      SetReferenceQuantity(first);
  }
  if (FReferenceQuantity != nullptr) FReferenceQuantity->AddReferenceFlow(this);
  FTexts[kCasCodeText] = GetNextField(line, pos);
  std::string comment;
  if (version <= kBasisTextVersion) {
    const std::string basis = GetNextField(line, pos);
    if (!basis.empty()) comment = StripHotkeyText(LoadResText(SFlowBasisCaption)) + ": " + basis;
  }
  const int32_t comment_lines = stream.ReadCountField(line, pos, "comment line");
  const bool has_flow_type = pos < line.size();
  if (has_flow_type) FFlowType = static_cast<uint8_t>(GetNextIntField(line, pos));
  for (int32_t i = 0; i < comment_lines && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    size_t field_pos = 0;
    const std::string text = GetNextField(line, field_pos);
    comment = comment.empty() ? text : comment + "\r\n" + text;
  }
  FTexts[kCommentText] = comment;

  if (stream.Eof()) return;
  stream.ReadLn(line);
  pos = 0;
  const int32_t count = stream.ReadCountField(line, pos, "conversion");
  for (int32_t i = 0; i < count && !stream.Eof(); ++i) {
    stream.ReadLn(line);
    size_t field_pos = 0;
    const int32_t quantity_id = GetNextIntField(line, field_pos);
    const bool dynamic = version < kDynamicFlagVersion ? false : GetNextBoolField(line, field_pos);
    const double factor = GetNextFloatField(line, field_pos);
    const int32_t variation = GetNextIntField(line, field_pos);
    TQuantity* quantity = QuantityById(quantity_id);
    if (quantity == nullptr) {
      // Dropped, but not silently: the loss shows in the message log.
      AppendToMessageLog("Flow \"" + GetName() + "\" " + GuidToStr(FGuid) + ": conversion into quantity id " +
                         IntToText(quantity_id) + " dropped, no such quantity");
      continue;
    }
    auto conversion = std::make_unique<TFlowQuantityConversion>(this, quantity, factor);
    conversion->SetDynamic(dynamic);
    conversion->SetVariation(variation);
    quantity->AddConversion(conversion.get());
    AddConversion(std::move(conversion));
  }

  if (!stream.Eof()) {
    stream.ReadLn(line);
    FCost.reset();
    pos = 0;
    const int32_t kind = GetNextIntField(line, pos);
    if (kind >= 1 && kind <= 3) {
      TFlowCostFactory* factory = FlowCostFactorySlot().Get();
      std::unique_ptr<TFlowCostBase> cost = factory != nullptr ? factory->CreateCost(kind) : nullptr;
      if (cost) {
        cost->ReadFromText(line, pos);
        if (!cost->IsEmpty()) FCost = std::move(cost);
      } else {
        FCost = std::make_unique<TUnparsedFlowCost>(kind, line);
      }
    }
  }
  // Without a flow type in the stream the flow stays "not elementary".
  if (!has_flow_type) FFlowType = kFlowTypeNotElementary;
}

// ---- Copy, references ----

void TFlow::Accept(IDataModelVisitor* visitor) {
  TFlowBase::Accept(visitor);
  if (FReferenceQuantity != nullptr) FReferenceQuantity->Accept(visitor);
}

void TFlow::Assign(const TKuvoObject* source) {
  if (source == this) return;
  TFlowBase::Assign(source);
  auto* other = dynamic_cast<TFlow*>(const_cast<TKuvoObject*>(source));
  if (other == nullptr || IsStub()) return;
  try {
    if (FReferenceQuantity != nullptr) FReferenceQuantity->RemoveReferenceFlow(this);
  } catch (...) {
    // Leaving the old list is best effort.
  }
  FReferenceQuantity = other->GetReferenceQuantity();
  for (const auto& conversion : other->FConversions) {
    if (conversion->GetFlow() == nullptr) continue;
    std::unique_ptr<TFlowQuantityConversion> clone = conversion->Clone();
    clone->SetFlow(this);
    FConversions.push_back(std::move(clone));
  }
}

void TFlow::Clear() {
  TFlowBase::Clear();
  for (auto& conversion : FConversions) conversion->DetachFromQuantity();
  FConversions.clear();
}

bool TFlow::UsesObject(const TKuvoObject* other, int32_t mode) const {
  if (other == this) return false;
  if (TFlowBase::UsesObject(other, mode)) return true;
  if (dynamic_cast<const TQuantity*>(other) == nullptr) return false;
  if (other == FReferenceQuantity) return true;
  return std::any_of(FConversions.begin(), FConversions.end(),
                     [&](const auto& conversion) { return conversion->GetQuantity() == other; });
}

bool TFlow::AddToDependencyList(std::vector<TKuvoObject*>& list, int32_t& sorted_count, bool with_references,
                                bool skip_process_links) {
  const bool added = TFlowBase::AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  if (added && !IsStub()) {
    if (TQuantity* reference = GetReferenceQuantity())
      reference->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
    for (const auto& conversion : FConversions)
      if (TQuantity* quantity = conversion->GetQuantity())
        quantity->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
  }
  return added;
}

void TFlow::ResolveReferencesFromCache(const TReferenceResolver& resolver) {
  if (IsReplacedByResolver(resolver)) {
    Clear();
    return;
  }
  TFlowBase::ResolveReferencesFromCache(resolver);
  for (auto& conversion : FConversions) conversion->RelinkQuantity(resolver);
  if (FReferenceQuantity != nullptr && resolver) {
    IChangeTrackedObj* found = resolver(this, FReferenceQuantity->GetGuid());
    if (found != nullptr && found->GetState() == TObjectState::os_Deleted) {
      FReferenceQuantity = nullptr;
      FRefQuantityId = -1;
    } else if (auto* quantity = dynamic_cast<TQuantity*>(found)) {
      FReferenceQuantity = quantity;
      FRefQuantityId = quantity->GetId();
    }
  }
}

void TFlow::CollectRequiredReferences(TRequiredReferenceList& list) {
  TFlowBase::CollectRequiredReferences(list);
  if (FReferenceQuantity != nullptr)
    list.Add(FReferenceQuantity->GetGuid(), kRequiredStateFolder, TObjectType::Quantity);
  CollectConversionReferences(list);
}

// ---- Comparison ----

void TFlow::CompareTo(const TKuvoObject& other, TKuvoChangeReport& report) const {
  TFlowBase::CompareTo(other, report);
  auto* edited = dynamic_cast<TFlow*>(const_cast<TKuvoObject*>(&other));
  if (edited == nullptr) return;
  auto* self = const_cast<TFlow*>(this);
  TKuvoChangeDetailList& details = report.GetDetails();
  TKuvoObjectList& changed = report.GetChangedReferences();
  auto add_changed = [&](TKuvoObject* object) {
    if (object != nullptr && changed.IndexOf(object) < 0) changed.Add(object);
  };
  const std::string caption = StripHotkeyText(LoadResText(SFlowQuantityCaption));
  TQuantity* reference = self->GetReferenceQuantity();
  TQuantity* edited_reference = edited->GetReferenceQuantity();
  if (reference != nullptr && edited_reference != nullptr && !IsSameRootObject(reference, edited_reference)) {
    add_changed(reference);
    add_changed(edited_reference);
    details.AddDetail(caption, reference->GetName(), edited_reference->GetName());
  }
  const std::string pattern = FlowDetailPrecisionFmt();
  const std::string not_present = LoadResText(SFlowNotPresent);
  details.BeginSection(caption);
  for (const auto& conversion : FConversions) {
    const TFlowQuantityConversion* match = nullptr;
    for (const auto& candidate : edited->FConversions)
      if (IsSameRootObject(candidate->GetQuantity(), conversion->GetQuantity())) {
        match = candidate.get();
        break;
      }
    const std::string name = GetObjectDisplayName(conversion->GetQuantity(), false);
    if (match != nullptr && CompareValues(match->GetFactor(), conversion->GetFactor()) == 0 &&
        match->GetDynamic() == conversion->GetDynamic()) {
      if (match->GetVariation() != conversion->GetVariation()) {
        report.FDataChanged = true;
        details.AddDetail(name, FormatConversionForFlow(*conversion, pattern), FormatConversionForFlow(*match, pattern));
      }
      continue;
    }
    add_changed(conversion->GetQuantity());
    if ((match == nullptr && conversion->GetDynamic()) || (match != nullptr && match->GetDynamic() != conversion->GetDynamic()))
      report.FVariableQuantitiesChanged = true;
    details.AddDetail(name, FormatConversionForFlow(*conversion, pattern),
                      match != nullptr ? FormatConversionForFlow(*match, pattern) : not_present);
  }
  for (const auto& conversion : edited->FConversions) {
    const bool found = std::any_of(FConversions.begin(), FConversions.end(), [&](const auto& candidate) {
      return IsSameRootObject(candidate->GetQuantity(), conversion->GetQuantity());
    });
    if (found) continue;
    add_changed(conversion->GetQuantity());
    if (conversion->GetDynamic()) report.FVariableQuantitiesChanged = true;
    details.AddDetail(GetObjectDisplayName(conversion->GetQuantity(), false), not_present,
                      FormatConversionForFlow(*conversion, pattern));
  }
  details.EndSection();
  if (report.FDataChanged || report.HasChangedReferences()) report.FChangedObject = self;
}

}  // namespace kuvo
