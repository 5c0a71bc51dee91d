#include "model/plans/flow_instance.h"

#include <algorithm>

#include "foundation/collation.h"
#include "foundation/json_adapter.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/change_report.h"
#include "model/core/folder.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/params/dynamic_flow_spec.h"
#include "model/plans/plan.h"
#include "storage/dataset_wrapper.h"
#include "storage/declared_schema_fields.h"

namespace kuvo {

namespace {

// Some point of the flow instance other than `excluded` lies at the instance.
bool ReachesInstance(const TFlowInstance& flow_instance, const TBasicProcessInstance* instance,
                     const TFIPoint* excluded) {
  for (int p = 0; p < flow_instance.GetPointCount(); ++p)
    if (const TFIPoint* point = flow_instance.GetPoint(p); point != excluded && point->ProcessInstance == instance)
      return true;
  return false;
}

}  // namespace

TFlowInstance::TFlowInstance(TBasicPlan* plan) : TInstanceObject(plan) {}

TFlowInstance::~TFlowInstance() { NetworkChanged(); }

TPlan2* TFlowInstance::Plan() const { return dynamic_cast<TPlan2*>(FPlan); }

void TFlowInstance::SetFlow(TFlowBase* flow) {
  if (flow == FFlow) return;
  TFlowBase* old_flow = FFlow;
  FFlow = flow;
  if (flow != nullptr) {
    if (old_flow != nullptr)
      for (const auto& point : FPoints)
        if (point->ProcessInstance != nullptr)
          point->ProcessInstance->ReplaceConnectedFlow(old_flow, flow, point->PointType == TFIPointType::FISink);
    FFlowId = flow->GetId();
  }
  FColor = kFlowInstanceDefaultColor;
  if (flow != nullptr)
    if (IObjectCache* cache = GetObjectCache())
      if (auto* folder = dynamic_cast<TKuvoType*>(cache->GetTypeById(flow->GetTypeId())))
        if (folder->GetColor() != 0) FColor = folder->GetColor();
}

std::string TFlowInstance::GetName() const { return FFlow != nullptr ? FFlow->GetName() : std::string("Product"); }

TFIPoint* TFlowInstance::GetPoint(int index) const {
  return index >= 0 && index < GetPointCount() ? FPoints[static_cast<size_t>(index)].get() : nullptr;
}

TFIStretch* TFlowInstance::GetStretch(int index) const {
  return index >= 0 && index < GetStretchCount() ? FStretches[static_cast<size_t>(index)].get() : nullptr;
}

TFIPoint* TFlowInstance::AddPoint(int32_t x, int32_t y, TFIPointType type, TBasicProcessInstance* instance) {
  auto point = std::make_unique<TFIPoint>();
  point->x = x;
  point->y = y;
  point->PointType = type;
  point->ProcessInstance = instance;
  point->iNumber = GetPointCount();
  // Inner points, and a further point at an instance the flow instance
  // already reaches, leave the plan's connections (and amounts) as they are.
  const bool connects = instance != nullptr && !ReachesInstance(*this, instance, nullptr);
  FPoints.push_back(std::move(point));
  if (connects) NetworkChanged();
  return FPoints.back().get();
}

TFIStretch* TFlowInstance::AddStretch(TFIPoint* start, TFIPoint* end) {
  auto stretch = std::make_unique<TFIStretch>();
  stretch->StartPoint = start;
  stretch->EndPoint = end;
  FStretches.push_back(std::move(stretch));
  return FStretches.back().get();
}

void TFlowInstance::RemoveStretch(TFIStretch* stretch) {
  std::erase_if(FStretches, [stretch](const std::unique_ptr<TFIStretch>& s) { return s.get() == stretch; });
}

void TFlowInstance::RemovePoint(TFIPoint* point) {
  for (const auto& stretch : FStretches) {
    if (stretch->StartPoint == point) stretch->StartPoint = nullptr;
    if (stretch->EndPoint == point) stretch->EndPoint = nullptr;
  }
  const bool disconnects = point != nullptr && point->ProcessInstance != nullptr &&
                           !ReachesInstance(*this, point->ProcessInstance, point);
  std::erase_if(FPoints, [point](const std::unique_ptr<TFIPoint>& p) { return p.get() == point; });
  if (disconnects) NetworkChanged();
}

void TFlowInstance::NetworkChanged() const {
  if (TPlan2* plan = Plan()) plan->NetworkChanged();
}

TFIPoint* TFlowInstance::FindPointByNumber(int32_t number) const {
  for (const auto& point : FPoints)
    if (point->iNumber == number) return point.get();
  return nullptr;
}

int TFlowInstance::CountPoints(bool sinks) const {
  const TFIPointType type = sinks ? TFIPointType::FISink : TFIPointType::FISource;
  return static_cast<int>(std::count_if(FPoints.begin(), FPoints.end(),
                                        [type](const std::unique_ptr<TFIPoint>& p) { return p->PointType == type; }));
}

bool TFlowInstance::IsConnected(const TBasicProcessInstance* instance, bool as_sink) const {
  const TFIPointType type = as_sink ? TFIPointType::FISink : TFIPointType::FISource;
  for (const auto& point : FPoints)
    if (point->ProcessInstance == instance && point->PointType == type) return true;
  return false;
}

bool TFlowInstance::TouchesInstance(const TBasicProcessInstance* instance) const {
  for (const auto& point : FPoints)
    if (point->ProcessInstance == instance) return true;
  return false;
}

void TFlowInstance::NumberPoints() {
  for (size_t i = 0; i < FPoints.size(); ++i) FPoints[i]->iNumber = static_cast<int32_t>(i);
}

// ---------------------------------------------------------------- amounts

namespace {

// What the sources give and the sinks take of the flow at the current scales.
std::pair<double, double> EndAmounts(const std::vector<std::unique_ptr<TFIPoint>>& points, TFlowBase* flow) {
  double sources = 0.0;
  double sinks = 0.0;
  for (const auto& point : points) {
    if (point->ProcessInstance == nullptr) continue;
    if (point->PointType == TFIPointType::FISource)
      sources += point->ProcessInstance->GetScaledAmount(flow, false);
    else if (point->PointType == TFIPointType::FISink)
      sinks += point->ProcessInstance->GetScaledAmount(flow, true);
  }
  return {sources, sinks};
}

}  // namespace

double TFlowInstance::GetSurplus() const {
  const auto [sources, sinks] = EndAmounts(FPoints, FFlow);
  return sources - sinks;
}

double TFlowInstance::GetCarriedAmount() const {
  if (FPoints.empty()) return 0.0;
  const auto [sources, sinks] = EndAmounts(FPoints, FFlow);
  return std::min(sinks, sources);
}

void TFlowInstance::StoreAmounts() {
  const auto [sources, sinks] = EndAmounts(FPoints, FFlow);
  FAmount = FPoints.empty() ? 0.0 : std::min(sinks, sources);
  FSurplus = sources - sinks;
}

double TFlowInstance::GetQuantityFactor(TQuantity* quantity) const {
  auto* flow = dynamic_cast<TFlow*>(FFlow);
  if (flow == nullptr) return 1.0;
  bool mixed = false;
  if (!flow->IsConversionDynamicFor(quantity))
    return flow->GetConversionFactor(quantity, quantity != nullptr ? quantity->GetReferenceUnit() : nullptr, mixed,
                                     nullptr, 0, nullptr);
  double weights = 0.0;
  double weighted = 0.0;
  for (const auto& point : FPoints) {
    if (point->ProcessInstance == nullptr || point->PointType != TFIPointType::FISource) continue;
    const double weight = point->ProcessInstance->GetScaledAmount(FFlow, false);
    weights += weight;
    weighted += weight * flow->GetConversionFactor(quantity, quantity->GetReferenceUnit(), mixed,
                                                   point->ProcessInstance, 1, nullptr);
  }
  return weights == 0 ? 0.0 : weighted / weights;
}

bool TFlowInstance::AppliesToFlow(const TFlow& flow) const { return IsSameObject(FFlow, &flow); }

std::unique_ptr<TDFSpecList> TFlowInstance::GetVariableFlowSpecs() const {
  auto* flow = dynamic_cast<TFlow*>(FFlow);
  if (flow == nullptr || !HasDynamicConversion(*flow)) return nullptr;
  auto specs = std::make_unique<TDFSpecList>();
  // Working out a factor may add conversions to the flow: then the walk
  // starts again from the first.
  int32_t count = flow->GetConversionCount();
  for (int32_t i = 0; i < count; ++i) {
    TFlowQuantityConversion* conversion = flow->GetConversion(i);
    if (!conversion->GetDynamic()) continue;
    TQuantity* quantity = conversion->GetQuantity();
    const double factor = GetQuantityFactor(quantity);
    if (flow->GetConversionCount() != count) {
      specs->Clear();
      count = flow->GetConversionCount();
      i = -1;
      continue;
    }
    specs->Add(std::make_unique<TDFSpec>(flow, quantity, factor));
  }
  if (specs->IsEmpty()) return nullptr;
  return specs;
}

// ---------------------------------------------------------------- copying

std::unique_ptr<TInstanceObject> TFlowInstance::CreateCopy(TBasicPlan* plan) const {
  auto copy = std::make_unique<TFlowInstance>(plan);
  copy->Assign(this);
  return copy;
}

void TFlowInstance::Assign(const TInstanceObject* source) {
  if (source == nullptr || source == this) return;
  TInstanceObject::Assign(source);
  const auto* other = dynamic_cast<const TFlowInstance*>(source);
  if (other == nullptr) return;
  FColor = other->FColor;
  FBroken = other->FBroken;
  FFlow = other->FFlow;
  FStretches.clear();
  FPoints.clear();
  NetworkChanged();
  TPlan2* plan = Plan();
  for (const auto& point : other->FPoints) {
    TBasicProcessInstance* instance = nullptr;
    if (point->ProcessInstance != nullptr && plan != nullptr)
      instance = plan->FindProcessInstanceById(point->ProcessInstance->GetInstanceId());
    TFIPoint* copy = AddPoint(point->x, point->y, point->PointType, instance);
    copy->iNumber = point->iNumber;
  }
  auto position = [other](const TFIPoint* point) -> int {
    for (size_t i = 0; i < other->FPoints.size(); ++i)
      if (other->FPoints[i].get() == point) return static_cast<int>(i);
    return -1;
  };
  for (const auto& stretch : other->FStretches) {
    TFIStretch* copy = AddStretch(GetPoint(position(stretch->StartPoint)), GetPoint(position(stretch->EndPoint)));
    copy->StartPtIndex = stretch->StartPtIndex;
    copy->EndPtIndex = stretch->EndPtIndex;
  }
}

bool TFlowInstance::UsesObject(const TKuvoObject* object, int32_t mode) const {
  return object != nullptr && object == FFlow;
}

void TFlowInstance::ReplaceObject(TKuvoObject* old_object, TKuvoObject* new_object, bool keep_states) {
  auto* new_flow = dynamic_cast<TFlowBase*>(new_object);
  if (new_flow == nullptr || new_flow->IsStub()) return;
  if (old_object == FFlow) FFlow = new_flow;
}

bool TFlowInstance::CollectReferencedObjects(std::vector<TKuvoObject*>& list, int32_t& sorted_count,
                                             bool with_references, bool skip_process_links) {
  if (FFlow == nullptr) return false;
  return FFlow->AddToDependencyList(list, sorted_count, with_references, skip_process_links);
}

void TFlowInstance::AfterLoad(const TReferenceResolver& resolver) {
  if (FFlow == nullptr || !resolver) return;
  auto* found = dynamic_cast<TFlowBase*>(resolver(FPlan, FFlow->GetGuid()));
  if (found != nullptr && found->GetState() == TObjectState::os_Deleted) found = nullptr;
  FFlow = found;
}

TKuvoRootObject* TFlowInstance::FindObjectByName(std::string_view name, std::span<const TObjectType> kinds) {
  std::string_view plain = name;
  if (plain.size() >= 2 && (plain.front() == '\'' || plain.front() == '"') && plain.back() == plain.front())
    plain = plain.substr(1, plain.size() - 2);
  if (std::find(kinds.begin(), kinds.end(), TObjectType::Flow) != kinds.end() && SameText(plain, GetName()))
    return this;
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->FindObjectByQualifiedName(name, kinds) : nullptr;
}

// ---------------------------------------------------------------- forms

void TFlowInstance::WriteToStream(TKuvoFileStream& stream) const {
  TInstanceObject::WriteToStream(stream);
  stream.WriteLine(IntToText(FColor) + "," + BoolToField(FBroken) + "," +
                   IntToText(FFlow != nullptr ? FFlow->GetId() : -1));
  stream.WriteLine(IntToText(GetPointCount()));
  for (const auto& point : FPoints)
    stream.WriteLine(IntToText(point->x) + "," + IntToText(point->y) + "," +
                     IntToText(point->ProcessInstance != nullptr ? point->ProcessInstance->GetInstanceId() : -1) +
                     "," + IntToText(static_cast<int32_t>(point->PointType)));
  auto position = [this](const TFIPoint* point) -> int {
    for (size_t i = 0; i < FPoints.size(); ++i)
      if (FPoints[i].get() == point) return static_cast<int>(i);
    return -1;
  };
  stream.WriteLine(IntToText(GetStretchCount()));
  for (const auto& stretch : FStretches)
    stream.WriteLine(IntToText(position(stretch->StartPoint)) + "," + IntToText(position(stretch->EndPoint)));
}

void TFlowInstance::ReadFromStream(const std::string& first_line, TKuvoFileStream& stream) {
  TInstanceObject::ReadFromStream(first_line, stream);
  std::string line = stream.ReadLine();
  size_t pos = 0;
  FColor = GetNextIntField(line, pos);
  FBroken = GetNextBoolField(line, pos);
  const int32_t flow_id = GetNextIntField(line, pos);
  IObjectCache* cache = GetObjectCache();
  FFlow = cache != nullptr && flow_id >= 0 ? dynamic_cast<TFlowBase*>(cache->GetObjectById(flow_id, kFlowTypeCode))
                                           : nullptr;
  FFlowId = FFlow != nullptr ? flow_id : 0;
  FPoints.clear();
  FStretches.clear();
  NetworkChanged();
  line = stream.ReadLine();
  pos = 0;
  const int32_t point_count = stream.ReadCountField(line, pos, "flow instance point");
  TPlan2* plan = Plan();
  for (int32_t i = 0; i < point_count && !stream.Eof(); ++i) {
    line = stream.ReadLine();
    pos = 0;
    const int32_t x = GetNextIntField(line, pos);
    const int32_t y = GetNextIntField(line, pos);
    const int32_t instance_id = GetNextIntField(line, pos);
    const int32_t type = GetNextIntField(line, pos);
    TBasicProcessInstance* instance =
        instance_id >= 0 && plan != nullptr ? plan->FindProcessInstanceById(instance_id) : nullptr;
    AddPoint(x, y, static_cast<TFIPointType>(type), instance);
  }
  line = stream.ReadLine();
  pos = 0;
  const int32_t stretch_count = stream.ReadCountField(line, pos, "flow instance stretch");
  for (int32_t i = 0; i < stretch_count && !stream.Eof(); ++i) {
    line = stream.ReadLine();
    pos = 0;
    const int32_t start = GetNextIntField(line, pos);
    const int32_t end = GetNextIntField(line, pos);
    if (start >= GetPointCount() || end >= GetPointCount())
      throw EReadError("Flow instance " + IntToText(FInstanceId) + ": stretch end " +
                       IntToText(std::max(start, end)) + " is outside the point list");
    AddStretch(GetPoint(start), GetPoint(end));
  }
}

void TFlowInstance::WriteJSON(TJSONObjectSOAdapter& adapter) const {
  TInstanceObject::WriteJSON(adapter);
  adapter.SetInteger("color", FColor);
  adapter.SetBoolean("broken", FBroken);
  adapter.SetGuid("flow-ref", FFlow != nullptr ? FFlow->GetGuid() : TGUID{});
  TJSONArraySOAdapter* points = adapter.AddArray("points");
  for (const auto& point : FPoints) {
    TJSONObjectSOAdapter* item = points->AddObject();
    item->SetInteger("pointId", point->iNumber);
    item->SetInteger("posX", point->x);
    item->SetInteger("posY", point->y);
    item->SetInteger("processInstanceId",
                     point->ProcessInstance != nullptr ? point->ProcessInstance->GetInstanceId() : 0);
    item->SetInteger("pointType", static_cast<int32_t>(point->PointType));
  }
  TJSONArraySOAdapter* stretches = adapter.AddArray("streches");
  for (const auto& stretch : FStretches) {
    TJSONObjectSOAdapter* item = stretches->AddObject();
    item->SetInteger("startPointId", stretch->StartPoint != nullptr ? stretch->StartPoint->iNumber : -1);
    item->SetInteger("endPointId", stretch->EndPoint != nullptr ? stretch->EndPoint->iNumber : -1);
  }
}

void TFlowInstance::LoadFromDataSet(IDataSet& dataset) {
  WithOpenDataSet(dataset, [&] {
    TInstanceObject::LoadFromDataSet(dataset);
    FBroken = dataset.GetAsBoolean(fid::xFlusInst_xBroken);
    FFlowId = dataset.GetAsInteger(fid::xFlusInst_xF_ID);
    FColor = dataset.GetAsInteger(fid::xFlusInst_xColor);
    if (FFlow == nullptr)
      if (IObjectCache* cache = GetObjectCache())
        FFlow = dynamic_cast<TFlowBase*>(cache->GetObjectById(FFlowId, kFlowTypeCode));
  });
}

void TFlowInstance::SaveToDataSet(IDataSet& dataset) {
  SaveRowWithColumns(dataset, false, [&] { WriteColumns(dataset); });
}

void TFlowInstance::WriteColumns(IDataSet& dataset) const {
  dataset.SetAsInteger(fid::xFlusInst_xColor, FColor);
  dataset.SetAsBoolean(fid::xFlusInst_xBroken, FBroken);
  dataset.SetAsInteger(fid::xFlusInst_xF_ID, FFlow != nullptr ? FFlow->GetId() : -1);
}

void TFlowInstance::ReadPoint(IDataSet& row) {
  const int32_t instance_id = row.GetAsInteger(fid::xFlInstPt_xPInst_ID);
  TPlan2* plan = Plan();
  TBasicProcessInstance* instance =
      instance_id > 0 && plan != nullptr ? plan->FindProcessInstanceById(instance_id) : nullptr;
  TFIPoint* point = AddPoint(row.GetAsInteger(fid::xFlInstPt_xX), row.GetAsInteger(fid::xFlInstPt_xY),
                             static_cast<TFIPointType>(row.GetAsInteger(fid::xFlInstPt_xPtTyp)), instance);
  point->iNumber = row.GetAsInteger(fid::xFlInstPt_xNr);
}

void TFlowInstance::ReadStretch(IDataSet& row) {
  const int32_t start = row.GetAsInteger(fid::xFlInstSt_xOriginPt);
  const int32_t end = row.GetAsInteger(fid::xFlInstSt_xTargetPt);
  TFIStretch* stretch = AddStretch(FindPointByNumber(start), FindPointByNumber(end));
  stretch->StartPtIndex = start;
  stretch->EndPtIndex = end;
}

void TFlowInstance::CompareTo(const TInstanceObject& other, TKuvoChangeReport& report) const {
  const auto* stored = dynamic_cast<const TFlowInstance*>(&other);
  if (stored == nullptr) return;
  if (FBroken != stored->FBroken) {
    report.FDataChanged = true;
    report.GetDetails().AddDetail("", FBroken ? "Broken" : "Not broken", stored->FBroken ? "Broken" : "Not broken");
  }
  bool differs = false;
  if (!report.FDataChanged && !report.FCompletelyChanged) {
    differs = FColor != stored->FColor || GetPointCount() != stored->GetPointCount() ||
              GetStretchCount() != stored->GetStretchCount();
    for (int i = 0; !differs && i < GetPointCount(); ++i) {
      const TFIPoint& a = *FPoints[static_cast<size_t>(i)];
      const TFIPoint& b = *stored->FPoints[static_cast<size_t>(i)];
      differs = a.x != b.x || a.y != b.y || a.PointType != b.PointType ||
                (a.ProcessInstance == nullptr) != (b.ProcessInstance == nullptr) ||
                (a.ProcessInstance != nullptr &&
                 a.ProcessInstance->GetInstanceId() != b.ProcessInstance->GetInstanceId());
    }
  }
  if (differs) report.GetDetails().AddDetail("", "graphic changes", "graphic changes");
}

void TFlowInstance::PropagateFlowChange(TFlowBase* old_flow, TFlowBase* new_flow, TBasicProcessInstance* skip) {
  if (old_flow == nullptr || new_flow == nullptr || !IsSameObject(GetFlow(), old_flow)) return;
  ReplaceObject(old_flow, new_flow, false);
  for (int p = 0; p < GetPointCount(); ++p) {
    TFIPoint* point = GetPoint(p);
    if (point->ProcessInstance != nullptr && point->ProcessInstance != skip)
      point->ProcessInstance->PropagateFlowChange(old_flow, new_flow, point->PointType == TFIPointType::FISource);
  }
}

}  // namespace kuvo
