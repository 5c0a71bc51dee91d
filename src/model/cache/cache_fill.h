// Filling the process-wide cache from its attached database: the fixed
// sequence of loaders, the fill stage that tells other code how far the fill
// has come, the id sequences registered above the ids the database holds, and
// the registration point through which the layers above the cache (flows,
// processes, plans, product models, scenarios) hand in the loaders of their
// classes.
//
// The cache loads what its own layer and those below it know: constants,
// folders, users, citations, quality indicators, global parameters, the rows
// of the generic object kinds (unit groups, quantities, processes, weighting
// sets, product models, projects), the object references and the project
// members. Every step that needs a class of a higher layer calls the loader
// registered for it; a step without one is passed over (the database's rows
// for it are left alone).
//
// Ownership: the registry holds copies of the loader functions until they are
// replaced; they must not capture anything that dies before the program.
//
// Threads: loaders run on the thread of the fill (the fill thread when
// threaded), one at a time; registration happens at start-up, before any
// fill.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "foundation/errors.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "storage/dataset_wrapper.h"
#include "storage/field_constraint.h"
#include "storage/kuvo_db_tables.h"

namespace kuvo {

class TDatabaseInfoBase;
class TObjCache;

// The fill was asked to run while a store transaction of the database was
// still open: it would have rolled that transaction back.
KUVO_DECLARE_EXCEPTION(EFillInTransaction, Exception);
inline constexpr const char* kFillInTransactionMessage =
    "The cache cannot be filled from the database while a transaction of it is open";

// The flow kinds are worked out during the fill of a database that was
// below this version when the fill began and has reached
// kFlowKindsFromVersion by then.
inline constexpr int32_t kFlowKindsBelowVersion = 4124;
inline constexpr int32_t kFlowKindsFromVersion = 4122;

// The highest database version this program can read.
inline constexpr int32_t kHighestFillableVersion = 6115;
// The fill stage while a fill starts, and the stages after its steps.
inline constexpr int32_t kFillStageStart = 10000;
inline constexpr int32_t kFillStageFoldersLoaded = 6999;
// The flow sequence after a fill stands at least here: new flows never take
// ids the flows of shipped data use.
inline constexpr int32_t kFlowSequenceFloor = 50001;

// What a loader gets: the cache, its database (connected), and the database
// version the fill found before the hotfixes ran.
struct TFillContext {
  TObjCache& Cache;
  TDatabaseInfoBase& Database;
  int32_t VersionAtStart = 0;
  // Sets the cache's fill stage (the loaders with stages of their own).
  void SetStage(int32_t stage) const;
};

using TFillLoaderFunction = std::function<void(const TFillContext&)>;

// The steps of the fill that belong to a higher layer. A registered loader
// does everything its step names; the stage values around the steps are set
// by the fill.
enum class TFillLoader : uint8_t {
  // After the folders: what follows from the database's language (the
  // dismantling-information language).
  DatabaseLanguage,
  // After the unit-group rows: their unit conversions.
  UnitConversions,
  // The flows with their quantity conversions (the stage is 3999 after the
  // flow step).
  Flows,
  // The cost objects of the flows (flow, machine and personnel costs).
  FlowCosts,
  // After the weighting-set rows: their weights.
  InterpretationWeights,
  // Everything of the processes after their rows: parameters, exchanges
  // (stages 3599 and 3399), comments, LCWT, machine and personnel costs,
  // dynamic flows, the LCWT factor bound to a parameter.
  ProcessDetails,
  // The manual and extended allocations into the cache's temporary lists,
  // and their pairing.
  Allocations,
  // The plans with everything they hold (stages 2899 .. 2199 on the way);
  // the plans are in the cache afterwards.
  Plans,
  // The product models' parts, relations and mappings after their rows.
  ProductModelDetails,
  // The scenario groups and scenarios.
  Scenarios,
  Count
};

// Stores the loader for the step (an empty function unregisters it).
void RegisterFillLoader(TFillLoader step, TFillLoaderFunction loader);
// The loader registered for the step; empty when none.
const TFillLoaderFunction& GetFillLoader(TFillLoader step);

// Walks the rows of a table: `action(row)` for each, in the order of
// `order_field` ascending when it is above 0. Nothing when the database has
// no such table. The dataset is closed and handed back on every path.
void ForEachTableRow(TDatabaseInfoBase& database, TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                     int32_t order_field, const std::function<void(IDataSet&)>& action);

// The owner of consecutive rows of a child table, looked up in the cache by
// id and class again only when the id changes from the previous row's. Nil
// when the cache has no object of that id and class.
template <class T>
class TFillRowOwner {
 public:
  TFillRowOwner(IObjectCache& cache, TObjectType kind) : cache_(cache), type_code_(Ord(kind) * kTypeIdFactor) {}
  T* Get(int32_t id) {
    if (!looked_up_ || id != id_) {
      owner_ = dynamic_cast<T*>(cache_.GetObjectById(id, type_code_));
      id_ = id;
      looked_up_ = true;
    }
    return owner_;
  }

 private:
  IObjectCache& cache_;
  int32_t type_code_;
  bool looked_up_ = false;
  int32_t id_ = 0;
  T* owner_ = nullptr;
};

}  // namespace kuvo
