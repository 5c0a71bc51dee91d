#include "model/scenarios/scenario_cache.h"

#include <algorithm>

#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "model/cache/obj_cache.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_type.h"
#include "model/plans/plan_setting_paths.h"
#include "model/scenarios/scenario_fill_loaders.h"

namespace kuvo {

namespace {

constexpr int32_t kSkippedRecordFields = 5;

class TScenarioCacheFactory : public IScenarioCacheSectionFactory {
 public:
  std::unique_ptr<IScenarioCacheSection> CreateSection(TObjectCache& cache) override {
    return std::make_unique<TScenarioCache>();
  }
};

// The objects of a reference-resolving pass, asked through its resolver.
class TResolverLookup : public IPathObjectLookup {
 public:
  TResolverLookup(TKuvoObject& plan, const TReferenceResolver& resolver) : plan_(plan), resolver_(resolver) {}
  TKuvoObject* FindObject(const TGUID& guid, int32_t stype) override {
    auto* object = dynamic_cast<TKuvoObject*>(resolver_(&plan_, guid));
    return object != nullptr && (stype == 0 || object->GetSTypeId() == stype) ? object : nullptr;
  }
  IFolder* FindFolder(const TGUID& guid) override { return dynamic_cast<IFolder*>(resolver_(&plan_, guid)); }

 private:
  TKuvoObject& plan_;
  const TReferenceResolver& resolver_;
};

class TPlanSettingPaths : public IPlanSettingPaths {
 public:
  void ResolveSettingPaths(TKuvoObject& plan, const TReferenceResolver& resolver) override {
    TScenarioEnvironment* environment = GetScenarioEnvironment(&plan);
    if (environment == nullptr || !resolver) return;
    TResolverLookup lookup(plan, resolver);
    environment->ResolveSettingPaths(&lookup, &plan);
  }
  void CollectSettingPathReferences(TKuvoObject& plan, TRequiredReferenceList& list) override {
    if (TScenarioEnvironment* environment = GetScenarioEnvironment(&plan))
      environment->CollectSettingPathReferences(list, &plan);
  }
};

}  // namespace

TScenarioCache::~TScenarioCache() { Clear(); }

TScenarioEnvironment* TScenarioCache::FindScenarioEnvironment(TKuvoObject* object, bool create) {
  if (object == nullptr) return nullptr;
  for (const auto& environment : FEnvironments)
    if (environment->GetBasicObject() == object) return environment.get();
  if (!create) return nullptr;
  FEnvironments.push_back(std::make_unique<TScenarioEnvironment>(object));
  return FEnvironments.back().get();
}

TScenarioEnvironment* TScenarioCache::FindEnvironmentByGroupId(int32_t group_id) const {
  for (const auto& environment : FEnvironments)
    if (environment->FindGroupById(group_id) != nullptr) return environment.get();
  return nullptr;
}

TScenarioEnvironment* TScenarioCache::AddEnvironment(std::unique_ptr<TScenarioEnvironment> environment) {
  if (TScenarioEnvironment* previous = FindScenarioEnvironment(environment->GetBasicObject(), false))
    RemoveEnvironment(previous);
  FEnvironments.push_back(std::move(environment));
  return FEnvironments.back().get();
}

void TScenarioCache::RemoveEnvironment(TScenarioEnvironment* environment) {
  auto at = std::find_if(FEnvironments.begin(), FEnvironments.end(),
                         [environment](const auto& held) { return held.get() == environment; });
  if (at == FEnvironments.end()) return;
  std::unique_ptr<TScenarioEnvironment> removed = std::move(*at);
  FEnvironments.erase(at);
}

void TScenarioCache::ReadSection(TKuvoFileStream& stream, TKuvoObject* main_object) {
  if (stream.Eof()) return;
  const std::string line = stream.ReadLine();
  if (stream.Version() < kFirstScenarioRecordVersion) return;
  size_t pos = 0;
  const int32_t count = stream.ReadCountField(line, pos, "scenario environment");
  if (stream.Version() >= kFirstEnvironmentVersion) {
    for (int32_t i = 0; i < count; ++i) {
      stream.RequireItem(i, count, "scenario environments");
      auto environment = std::make_unique<TScenarioEnvironment>(nullptr);
      environment->ReadFromStream(stream);
      AddEnvironment(std::move(environment));
    }
    return;
  }
  IObjectCache* cache = GetObjectCache();
  for (int32_t i = 0; i < count; ++i) {
    stream.RequireItem(i, count, "scenario records");
    const std::string record = stream.ReadLine();
    size_t at = 0;
    for (int32_t k = 0; k < kSkippedRecordFields; ++k) GetNextField(record, at);
    const int32_t id = GetNextIntField(record, at);
    const int32_t type = GetNextIntField(record, at);
    TKuvoObject* basic = cache != nullptr ? cache->GetObjectById(id, GetSTypeID(type)) : nullptr;
    if (basic == nullptr) basic = main_object;
    TScenarioEnvironment* environment = FindScenarioEnvironment(basic, true);
    if (environment == nullptr) {
      // Nothing to hang the record on: it is read into a scratch environment.
      TScenarioEnvironment scratch(nullptr);
      scratch.AddNewGroup("Scenario group 1")->AddScenario({}, kKindCopy)->ReadFromStream(stream, record.substr(at));
      continue;
    }
    TScenarioGroup* group =
        environment->GetGroupCount() > 0 ? environment->GetGroup(0) : environment->AddNewGroup("Scenario group 1");
    group->AddScenario({}, kKindCopy)->ReadFromStream(stream, record.substr(at));
  }
}

void TScenarioCache::WriteSection(TKuvoFileStream& stream, const std::vector<TKuvoObject*>& objects) {
  IObjectCache* cache = GetObjectCache();
  std::vector<TScenarioEnvironment*> selected;
  for (const auto& environment : FEnvironments) {
    TKuvoObject* basic = environment->GetBasicObject();
    if (basic == nullptr) continue;
    TKuvoObject* cached = cache != nullptr ? cache->GetObjectById(basic->GetId(), basic->GetSTypeId()) : basic;
    if (cached != nullptr && std::find(objects.begin(), objects.end(), cached) != objects.end())
      selected.push_back(environment.get());
  }
  stream.WriteLine(IntToText(static_cast<int64_t>(selected.size())));
  for (TScenarioEnvironment* environment : selected) environment->WriteToStream(stream);
}

void TScenarioCache::Clear() {
  while (!FEnvironments.empty()) {
    std::unique_ptr<TScenarioEnvironment> last = std::move(FEnvironments.back());
    FEnvironments.pop_back();
  }
}

void TScenarioCache::ObjectRemoved(TKuvoObject* object) {
  RemoveEnvironment(FindScenarioEnvironment(object, false));
}

TScenarioCache* GetScenarioCache() {
  auto* cache = dynamic_cast<TObjCache*>(GetObjectCache());
  return cache != nullptr ? dynamic_cast<TScenarioCache*>(cache->GetScenarioSection()) : nullptr;
}

TScenarioEnvironment* GetScenarioEnvironment(TKuvoObject* object) {
  TScenarioCache* cache = GetScenarioCache();
  return cache != nullptr ? cache->FindScenarioEnvironment(object, false) : nullptr;
}

void RegisterScenarioClasses() {
  static TScenarioCacheFactory factory;
  ScenarioCacheSectionSlot().Register(&factory);
  static TPlanSettingPaths setting_paths;
  PlanSettingPathsSlot().Register(&setting_paths);
  RegisterScenarioComparison();
  RegisterScenarioFillLoaders();
}

}  // namespace kuvo
