// Exchanges of processes.
#include "model/processes/exchange.h"

#include <limits>

#include "foundation/errors.h"
#include "foundation/json_adapter.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "foundation/utils.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow_base.h"
#include "model/params/formula_objects.h"
#include "model/params/object_parameter.h"
#include "model/params/utilisation_quote.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

// The columns of one exchange table, in the order the row lists them.
struct TExchangeColumns {
  int32_t ProcessId;
  int32_t FlowId;
  int32_t Amount;
  int32_t Alias;
  int32_t Variation;
  int32_t Quality;
  int32_t Classification;
};

constexpr TExchangeColumns kInputColumns{fid::xInputs_xP_ID,     fid::xInputs_xF_ID,        fid::xInputs_xMenge,
                                         fid::xInputs_xAlias,    fid::xInputs_xStreubreite, fid::xInputs_xDQI,
                                         fid::xInputs_xWertstoff};
constexpr TExchangeColumns kOutputColumns{fid::xOutputs_xP_ID,     fid::xOutputs_xF_ID,        fid::xOutputs_xMenge,
                                          fid::xOutputs_xAlias,    fid::xOutputs_xStreubreite, fid::xOutputs_xDQI,
                                          fid::xOutputs_xWertstoff};

const TExchangeColumns& ColumnsOf(bool is_input) { return is_input ? kInputColumns : kOutputColumns; }

// The table holds the variation times 100.
constexpr int32_t kStoredVariationScale = 100;

int32_t ToStoredVariation(int32_t variation) {
  // A variation beyond what the column holds after scaling is kept at the
  // column's limit rather than wrapped into a wrong sign.
  const int64_t scaled = static_cast<int64_t>(variation) * kStoredVariationScale;
  if (scaled > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (scaled < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(scaled);
}

// Who read the exchange, for the message log.
std::string OwnerText(const TKuvoRootObject* owner) {
  if (owner == nullptr) return "Exchange list";
  if (const auto* object = dynamic_cast<const TKuvoObject*>(owner))
    return object->GetClassCaption() + " \"" + object->GetName() + "\" (id " + IntToText(object->GetId()) + ")";
  return owner->ClassName() + " \"" + owner->GetDisplayName() + "\"";
}

// The flow with that id among the flows of the object cache; nil when there
// is none (or no cache).
TFlowBase* FindFlowById(int32_t id) {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr || id <= 0) return nullptr;
  return dynamic_cast<TFlowBase*>(cache->GetObjectById(id, kFlowTypeCode));
}

void LogDroppedExchange(int32_t flow_id, const TKuvoRootObject* owner) {
  AppendToMessageLog(OwnerText(owner) + ": the exchange's flow id " + IntToText(flow_id) +
                     " names no flow; the exchange was dropped.");
}

}  // namespace

// ---- IO types ----

bool IsMarkedIOType(TIOType io_type) {
  switch (io_type) {
    case TIOType::iotPlain:
      return false;
    case TIOType::iotValuable:
    case TIOType::iotSecondary:
      return true;
  }
  throw EInvalidArgumentException("Argument aIOType has unknown TIOType");
}

std::string IOTypeMark(TIOType io_type) {
  switch (io_type) {
    case TIOType::iotValuable:
      return "X";
    case TIOType::iotSecondary:
      return "*";
    default:
      return {};
  }
}

TObjectParameter* FindOwnerParameter(TKuvoRootObject* owner, std::string_view name) {
  if (owner == nullptr || name.empty()) return nullptr;
  if (auto* parametrised = dynamic_cast<IFormulaParameterOwner*>(owner))
    return dynamic_cast<TObjectParameter*>(parametrised->FindParameter(name));
  if (auto* instance = dynamic_cast<IFormulaProcessInstance*>(owner))
    return dynamic_cast<TObjectParameter*>(instance->FindInstanceParameter(name));
  return nullptr;
}

// ---- The exchange ----

TInOutput::TInOutput(TFlowBase* flow, double amount, int32_t classification, TObjectParameter* parameter,
                     int32_t variation, int32_t data_quality, std::string comment) {
  SetValues(flow, amount, classification, parameter, variation, data_quality, std::move(comment));
}

void TInOutput::SetValues(TFlowBase* flow, double amount, int32_t classification, TObjectParameter* parameter,
                          int32_t variation, int32_t data_quality, std::string comment) {
  SetFlow(flow);
  FParameter = parameter;
  FAmount = amount;
  FClassification = static_cast<uint8_t>(classification & 0xFF);
  FVariation = variation;
  FDataQuality = data_quality;
  FComment = std::move(comment);
  MarkFlowUse();
}

void TInOutput::MarkFlowUse() {
  const TIOType io_type = GetIOType();
  if (FFlow != nullptr && (io_type == TIOType::iotValuable || io_type == TIOType::iotSecondary))
    FFlow->MarkUsedByMarkedExchange();
}

void TInOutput::Clear() { SetValues(nullptr, 0, 0, nullptr, 0, 0, {}); }

void TInOutput::Assign(const TInOutput& source, TKuvoRootObject* owner) {
  if (&source != this) {
    // Copied first: Clear must not touch what it is assigned from.
    std::string comment = source.GetComment();
    TFlowBase* flow = source.GetFlow();
    const double amount = source.FAmount;
    const uint8_t classification = source.FClassification;
    TObjectParameter* parameter = source.FParameter;
    const int32_t variation = source.FVariation;
    const int32_t data_quality = source.FDataQuality;
    Clear();
    SetValues(flow, amount, classification, parameter, variation, data_quality, std::move(comment));
  }
  if (FParameter != nullptr) RebindParameter(owner);
}

std::unique_ptr<TInOutput> TInOutput::Clone(TKuvoRootObject* owner) const {
  auto copy = std::make_unique<TInOutput>(GetFlow(), FAmount, FClassification, FParameter, FVariation, FDataQuality,
                                          GetComment());
  if (copy->FParameter != nullptr) copy->RebindParameter(owner);
  return copy;
}

int32_t TInOutput::GetFlowID() const {
  const TFlowBase* flow = GetFlow();
  return flow != nullptr ? flow->GetId() : 0;
}

void TInOutput::RelinkFlow(const TReferenceResolver& resolver, IChangeTrackedObj* context) {
  TFlowBase* flow = GetFlow();
  if (flow == nullptr) return;
  SetFlow(dynamic_cast<TFlowBase*>(ResolveRecordObject(flow, context, resolver)));
}

void TInOutput::AddUsedObject(TRequiredReferenceList& list) const {
  const TFlowBase* flow = GetFlow();
  if (flow != nullptr) list.Add(flow->GetGuid(), kRecordReferenceRequiredState, flow->GetObjectClass());
}

TGUID TInOutput::GetFlowGUID() const {
  const TFlowBase* flow = GetFlow();
  return flow != nullptr ? flow->GetGuid() : NullGuid();
}

std::string TInOutput::GetParameterName() const {
  return FParameter != nullptr ? FParameter->GetName() : std::string();
}

void TInOutput::SetIOType(TIOType io_type) {
  FClassification = static_cast<uint8_t>((FClassification & 0xF8) | (static_cast<uint8_t>(io_type) & 7));
  MarkFlowUse();
}

bool TInOutput::IsReferenceFlow() const {
  return (FClassification & kReferenceFlowBit) != 0 && GetIOType() != TIOType::iotPlain;
}

bool TInOutput::HasIOTypeAtLeast(TIOType io_type) const { return IOTypeRank(GetIOType()) >= IOTypeRank(io_type); }

bool TInOutput::IsMarked() const { return IsMarkedIOType(GetIOType()); }

void TInOutput::RebindParameter(TKuvoRootObject* owner) {
  if (FParameter == nullptr || owner == nullptr) return;
  const bool knows_parameters = dynamic_cast<IFormulaParameterOwner*>(owner) != nullptr ||
                                dynamic_cast<IFormulaProcessInstance*>(owner) != nullptr;
  if (!knows_parameters) return;
  FParameter = FindOwnerParameter(owner, FParameter->GetName());
}

void TInOutput::Accept(IDataModelVisitor* visitor) {
  CheckIntfArgNotNil(visitor, "aVisitor");
  if (auto* exchange_visitor = dynamic_cast<IInOutputVisitor*>(visitor)) exchange_visitor->VisitInOutput(*this);
}

// ---- Forms ----

std::string TInOutput::ToStreamLine() const {
  std::string line = IntToText(GetFlowID());
  line += ',';
  line += QuoteField(GetParameterName());
  line += ',';
  line += FloatToText(FAmount);
  line += ',';
  line += IntToText(FClassification);
  line += ',';
  line += IntToText(FVariation);
  line += ',';
  line += IntToText(FDataQuality);
  line += ',';
  line += QuoteField(EscapeLineBreaks(GetComment()));
  return line;
}

std::unique_ptr<TInOutput> TInOutput::FromStreamLine(std::string_view line, TKuvoRootObject* owner) {
  size_t pos = 0;
  const int32_t flow_id = GetNextIntField(line, pos);
  const std::string parameter_name = GetNextField(line, pos);
  const double amount = GetNextFloatField(line, pos);
  const int32_t classification = GetNextIntField(line, pos);
  const int32_t variation = GetNextIntField(line, pos);
  const int32_t data_quality = GetNextIntField(line, pos);
  std::string comment = UnescapeLineBreaks(GetNextField(line, pos));
  TFlowBase* flow = FindFlowById(flow_id);
  if (flow == nullptr) {
    LogDroppedExchange(flow_id, owner);
    return nullptr;
  }
  return std::make_unique<TInOutput>(flow, amount, classification, FindOwnerParameter(owner, parameter_name), variation,
                                     data_quality, std::move(comment));
}

void TInOutput::WriteToRow(IDataSet& row, int32_t process_id, bool is_input) const {
  const TExchangeColumns& columns = ColumnsOf(is_input);
  row.SetAsInteger(columns.ProcessId, process_id);
  row.SetAsInteger(columns.FlowId, GetFlowID());
  row.SetAsFloat(columns.Amount, FAmount);
  row.SetAsString(columns.Alias, GetParameterName());
  row.SetAsInteger(columns.Variation, ToStoredVariation(FVariation));
  row.SetAsInteger(columns.Quality, FDataQuality);
  row.SetAsInteger(columns.Classification, FClassification);
}

std::unique_ptr<TInOutput> TInOutput::FromRow(IDataSet& row, bool is_input, TKuvoRootObject* owner) {
  const TExchangeColumns& columns = ColumnsOf(is_input);
  const int32_t flow_id = row.GetAsInteger(columns.FlowId);
  TFlowBase* flow = FindFlowById(flow_id);
  if (flow == nullptr) {
    LogDroppedExchange(flow_id, owner);
    return nullptr;
  }
  return std::make_unique<TInOutput>(flow, row.GetAsFloat(columns.Amount), row.GetAsInteger(columns.Classification),
                                     FindOwnerParameter(owner, row.GetAsString(columns.Alias)),
                                     row.GetAsInteger(columns.Variation) / kStoredVariationScale,
                                     row.GetAsInteger(columns.Quality));
}

bool TInOutput::HasStorableComment() const { return !IsBlank(GetComment()); }

void TInOutput::WriteCommentToRow(IDataSet& row, int32_t process_id, bool is_input) const {
  row.SetAsInteger(fid::xIOComment_xP_ID, process_id);
  row.SetAsInteger(fid::xIOComment_xF_ID, GetFlowID());
  // Stored inverted: 0 marks an input.
  row.SetAsInteger(fid::xIOComment_xIstInput, is_input ? 0 : 1);
  row.SetAsString(fid::xIOComment_xKommentar, GetComment());
}

void TInOutput::WriteToJSON(TJSONObjectSOAdapter& adapter) const {
  adapter.SetGuid("flow-ref", GetFlowGUID());
  const std::string parameter_name = GetParameterName();
  if (parameter_name.empty())
    adapter.SetNull("parameterName");
  else
    adapter.SetString("parameterName", parameter_name);
  adapter.SetDouble("amount", FAmount);
  adapter.SetInteger("classification", FClassification);
  adapter.SetInteger("ioType", static_cast<int32_t>(GetIOType()));
  adapter.SetBoolean("isReferenceFlow", IsReferenceFlow());
  adapter.SetInteger("variation", FVariation);
  adapter.SetInteger("dataQualityIndicator", FDataQuality);
  adapter.SetString("comment", GetComment());
}

}  // namespace kuvo
