// TScenarioCache: the scenario environments of one object cache, at most one
// per basic object (a plan or a product model). It is the cache's scenario
// section (model/cache/scenario_section.h): it reads the environments that
// follow the objects of a model stream (the current layout from version 4120
// on, the scenario records of versions 4116 to 4119), writes those of the
// written objects, and frees an environment with its object.
//
// RegisterScenarioClasses() registers the section factory (and is what a
// program or test binary calls to have scenarios in its caches).
//
// Ownership: the cache owns its environments; GetScenarioEnvironment hands
// out a borrowed pointer valid until the object leaves the cache or the
// cache is cleared. Threads: the thread that owns the object cache.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "model/cache/scenario_section.h"
#include "model/scenarios/scenario_environment.h"

namespace kuvo {

class TDatabaseInfoBase;
class TKuvoChangeDetailList;

// The first stream versions with scenario records and with environments.
inline constexpr int32_t kFirstScenarioRecordVersion = 4116;
inline constexpr int32_t kFirstEnvironmentVersion = 4120;

class TScenarioCache : public IScenarioCacheSection {
 public:
  TScenarioCache() = default;
  ~TScenarioCache() override;

  const std::vector<std::unique_ptr<TScenarioEnvironment>>& Environments() const { return FEnvironments; }
  // The environment of the object (the very object); with `create` a new one
  // is made when it has none. Nil for nil.
  TScenarioEnvironment* FindScenarioEnvironment(TKuvoObject* object, bool create);
  // The first environment with a group (of any kind) of that id; nil when none.
  TScenarioEnvironment* FindEnvironmentByGroupId(int32_t group_id) const;
  // Takes the environment (made elsewhere) as the one of its basic object;
  // a previous one of that object is freed.
  TScenarioEnvironment* AddEnvironment(std::unique_ptr<TScenarioEnvironment> environment);
  void RemoveEnvironment(TScenarioEnvironment* environment);

  // ---- The database ----
  // The environments of the cached objects from the group and scenario rows
  // (groups first). Rows naming no cached object or no group, and groups
  // of an unknown type, are skipped with a message-log line.
  void FillFromDatabase(TDatabaseInfoBase& database);
  // In one transaction: the cache's environment of the same basic object
  // takes the given one's content (scenarios the given one no longer has
  // lose their rows first), and is written.
  void SaveScenarioEnvironment(TScenarioEnvironment& environment, TDatabaseInfoBase& database);
  // In one transaction: the environment's scenarios lose their rows; the
  // cache's environment of that object is freed.
  void DeleteScenarioEnvironment(TScenarioEnvironment* environment, TDatabaseInfoBase& database);
  // The object is deleted from the database: a process, plan or product
  // model takes its environment along (rows and all).
  void ObjectDeleted(TKuvoObject* object, TDatabaseInfoBase& database) override;
  // `clone` was made of `source`: unless it is a balance or has no
  // scenarios, it gets a copy of the source's environment, its paths
  // starting at the clone, stored under new ids. The source's stays as it is.
  void ObjectCloned(TKuvoObject* source, TKuvoObject* clone, TDatabaseInfoBase& database) override;

  void ReadSection(TKuvoFileStream& stream, TKuvoObject* main_object) override;
  void WriteSection(TKuvoFileStream& stream, const std::vector<TKuvoObject*>& objects) override;
  void Clear() override;
  void ObjectRemoved(TKuvoObject* object) override;

 private:
  std::vector<std::unique_ptr<TScenarioEnvironment>> FEnvironments;
};

// The scenario cache of the process-wide object cache; nil without one.
TScenarioCache* GetScenarioCache();
// The environment of a model object through the process-wide cache; nil
// without a cache or without an environment.
TScenarioEnvironment* GetScenarioEnvironment(TKuvoObject* object);

// Registers the scenario section factory with the object caches and the
// comparison of environments with the model objects' change comparison.
void RegisterScenarioClasses();

// ---- Change comparison (scenario_compare.cpp) ----
// Detail lines of how `other` differs from `own`, one section each.
void CompareScenarios(TScenario& own, TScenario& other, TKuvoChangeDetailList& details);
void CompareGroups(TScenarioGroup& own, TScenarioGroup& other, TKuvoChangeDetailList& details);
void CompareEnvironments(TScenarioEnvironment& own, TScenarioEnvironment& other, TKuvoChangeDetailList& details);
void RegisterScenarioComparison();

}  // namespace kuvo
