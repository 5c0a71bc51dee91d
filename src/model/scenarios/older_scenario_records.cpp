#include "model/scenarios/older_scenario_records.h"

#include "foundation/kuvo_file_stream.h"
#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/quantity.h"
#include "model/params/parametrized_object.h"
#include "model/plans/plan.h"
#include "model/plans/process_instance.h"
#include "model/processes/extended_allocation.h"
#include "model/scenarios/scenario.h"

namespace kuvo {

namespace {

constexpr int32_t kWeightingTypeCode = 1000000;

TKuvoObject* ObjectById(int32_t id, int32_t type_code) {
  IObjectCache* cache = GetObjectCache();
  return cache != nullptr ? cache->GetObjectById(id, GetSTypeID(type_code)) : nullptr;
}

struct TRecordLine {
  std::string text;
  size_t pos = 0;
  std::string Text() { return GetNextField(text, pos); }
  int32_t Int() { return GetNextIntField(text, pos); }
  double Float() { return GetNextFloatField(text, pos); }
};

TRecordLine NextLine(TKuvoFileStream& stream) { return TRecordLine{stream.ReadLine()}; }

void LogDropped(const TScenario& scenario, const std::string& what, int32_t line_number) {
  AppendToMessageLog("Scenario \"" + scenario.Name + "\": " + what + " record " + IntToText(line_number) +
                     " of the older layout names nothing of the model and was dropped");
}

TProcessInstance* InstanceOf(TKuvoObject* plan_object, int32_t instance_id) {
  auto* plan = dynamic_cast<TPlan2*>(plan_object);
  return plan != nullptr ? dynamic_cast<TProcessInstance*>(plan->FindProcessInstanceById(instance_id)) : nullptr;
}

void Walk(const TPathNode& node, TKuvoObject* target, int32_t instance_id, TKuvoPath& path,
          std::vector<std::unique_ptr<TKuvoPath>>& list, int32_t depth) {
  bool hit = false;
  if (instance_id < 0) {
    // An instance stands for the object it refers to.
    TKuvoObject* object = node.Instance() != nullptr ? node.Instance()->GetReferencedObject() : node.Object();
    hit = depth > 0 && object != nullptr && IsSameObject(target, object);
  } else if (TBasicProcessInstance* instance = node.Instance()) {
    hit = instance->GetInstanceId() == instance_id && IsSameObject(instance->GetPlan(), target);
  }
  if (hit) list.push_back(TKuvoPath::Clone(path));
  // Plans do not hold themselves; the bound keeps a broken model from looping.
  if (depth > 64) return;
  for (int32_t i = 0; i < GetStructureChildCount(node); ++i) {
    const TPathNode child = GetStructureChild(node, i);
    if (child.IsNull()) continue;
    const bool chain = child.IsNodeOf(TPMNodeKind::ModuleChain);
    if (!chain) path.AppendEntry(node, child);
    Walk(child, target, instance_id, path, list, depth + 1);
    if (!chain) path.RemoveLastEntry();
  }
}

int32_t AddParameterSettings(TScenario& scenario, TKuvoObject* object, int32_t instance_id, const std::string& name,
                             double value, int32_t number) {
  if (object == nullptr) return 0;
  if (instance_id >= 0) {
    TProcessInstance* instance = InstanceOf(object, instance_id);
    if (instance == nullptr || instance->FindParameterByName(name) == nullptr) return 0;
  } else {
    auto* parametrized = dynamic_cast<TParametrizedKuvoObject*>(object);
    if (parametrized == nullptr || parametrized->FindParameter(name) == nullptr) return 0;
  }
  int32_t added = 0;
  for (auto& path : FindObjectPaths(scenario, object, instance_id)) {
    auto setting = std::make_unique<TParameterSetting>();
    setting->TakePath(std::move(path));
    setting->SetParameterName(name, nullptr);
    setting->SetValue(value);
    setting->StreamNumber = number;
    if (scenario.AddSetting(std::move(setting), false, false)) ++added;
  }
  return added;
}

int32_t AddAllocationSettings(TScenario& scenario, TKuvoObject* plan, int32_t instance_id, int32_t allocation,
                              const int32_t partial[3]) {
  TProcessInstance* instance = InstanceOf(plan, instance_id);
  if (instance == nullptr || (allocation <= 0 && instance->GetExtendedAllocation() == nullptr)) return 0;
  int32_t added = 0;
  for (auto& path : FindObjectPaths(scenario, plan, instance_id)) {
    TBasicProcessInstance* target = path->GetTarget().Instance();
    if (target == nullptr) continue;
    auto setting = std::make_unique<TAllocSetting>();
    setting->AllocKind = 0;
    setting->AllocationKey = allocation < 0 ? target->GetExtendedAllocation() : ObjectById(allocation, kQuantityTypeCode);
    if (setting->AllocationKey == nullptr) continue;
    TKuvoObject* key = setting->AllocationKey;
    const std::unique_ptr<TKuvoPath> kept = TKuvoPath::Clone(*path);
    setting->TakePath(std::move(path));
    if (scenario.AddSetting(std::move(setting), false, false)) ++added;
    if (dynamic_cast<TExtendedAllocation*>(key) == nullptr) continue;
    for (uint8_t kind = 1; kind <= 3; ++kind) {
      TKuvoObject* resolved = TAllocSetting::ResolveAllocation(key, partial[kind - 1]);
      if (resolved == nullptr) continue;
      auto partial_setting = std::make_unique<TAllocSetting>();
      partial_setting->AllocKind = kind;
      partial_setting->AllocationKey = resolved;
      partial_setting->TakePath(TKuvoPath::Clone(*kept));
      if (scenario.AddSetting(std::move(partial_setting), false, false)) ++added;
    }
  }
  return added;
}

// A quantity or weighting record: the setting's path is the one entry naming
// the flow or weighting set.
bool AddFactorSetting(TScenario& scenario, TKuvoObject* holder, TKuvoObject* quantity, TRecordLine& line) {
  auto setting = std::make_unique<TQWSetting>();
  setting->Quantity = dynamic_cast<TQuantity*>(quantity);
  if (holder == nullptr || setting->Quantity == nullptr) return false;
  auto entry = std::make_unique<TKuvoPathEntry>();
  entry->SetObject(holder);
  entry->SetOccurrence(1);
  setting->Path().SetEntry(0, std::move(entry));
  setting->SetValue(line.Float());
  setting->StreamNumber = line.Int();
  return static_cast<bool>(scenario.AddSetting(std::move(setting), false, false));
}

int32_t ReadCount(TKuvoFileStream& stream, std::string_view what) { return stream.ReadCountLine(what); }

}  // namespace

std::vector<std::unique_ptr<TKuvoPath>> FindObjectPaths(const TScenario& scenario, TKuvoObject* target,
                                                        int32_t instance_id) {
  std::vector<std::unique_ptr<TKuvoPath>> list;
  TKuvoObject* start = scenario.GetBasicObject() != nullptr ? scenario.GetBasicObject() : target;
  if (start == nullptr) return list;
  TKuvoPath path;
  const TPathNode node(static_cast<TKuvoRootObject*>(start));
  path.AppendEntry({}, node);
  Walk(node, target, instance_id, path, list, 0);
  return list;
}

void ReadOlderScenarioRecords(TKuvoFileStream& stream, TScenario& scenario, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    stream.RequireItem(i, count, "parameter records");
    TRecordLine line = NextLine(stream);
    const int32_t a = line.Int();
    const int32_t b = line.Int();
    const std::string name = line.Text();
    const double value = line.Float();
    const int32_t number = line.Int();
    const int32_t added = a >= 0 ? AddParameterSettings(scenario, ObjectById(a, kPlanTypeCode), b, name, value, number)
                                 : AddParameterSettings(scenario, ObjectById(b, GetSTypeID(-a)), -1, name, value, number);
    if (added == 0) LogDropped(scenario, "A parameter", i + 1);
  }
  const int32_t allocations = ReadCount(stream, "allocation record");
  for (int32_t i = 0; i < allocations; ++i) {
    stream.RequireItem(i, allocations, "allocation records");
    TRecordLine line = NextLine(stream);
    TKuvoObject* plan = ObjectById(line.Int(), kPlanTypeCode);
    const int32_t instance_id = line.Int();
    int32_t added = 0;
    if (InstanceOf(plan, instance_id) != nullptr) {
      const int32_t allocation = line.Int();
      const int32_t partial[3] = {line.Int(), line.Int(), line.Int()};
      added = AddAllocationSettings(scenario, plan, instance_id, allocation, partial);
    }
    if (added == 0) LogDropped(scenario, "An allocation", i + 1);
  }
  // Quantity records name the quantity first, weighting records the set.
  const struct {
    const char* what;
    const char* counted;
    int32_t holder_type;
    bool holder_first;
  } factor_sections[2] = {{"A quantity", "quantity record", kFlowTypeCode, false},
                          {"A weighting", "weighting record", kWeightingTypeCode, true}};
  for (const auto& section : factor_sections) {
    const int32_t records = ReadCount(stream, section.counted);
    for (int32_t i = 0; i < records; ++i) {
      stream.RequireItem(i, records, std::string(section.counted) + "s");
      TRecordLine line = NextLine(stream);
      const int32_t first = line.Int();
      const int32_t second = line.Int();
      TKuvoObject* holder = ObjectById(section.holder_first ? first : second, section.holder_type);
      TKuvoObject* quantity = ObjectById(section.holder_first ? second : first, kQuantityTypeCode);
      if (!AddFactorSetting(scenario, holder, quantity, line)) LogDropped(scenario, section.what, i + 1);
    }
  }
}

}  // namespace kuvo
