// The database fill of the process-wide cache (cache_fill.h).
#include "model/cache/cache_fill.h"

#include <array>
#include <exception>
#include <memory>
#include <utility>

#include "foundation/debug_log.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "model/cache/main_thread_queue.h"
#include "model/cache/obj_cache.h"
#include "model/cache/observer_center.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_factory.h"
#include "model/core/object_type.h"
#include "model/core/project.h"
#include "model/core/sequence.h"
#include "model/params/global_param.h"
#include "model/params/object_parameter.h"
#include "storage/database_info.h"
#include "storage/declared_schema_fields.h"
#include "storage/field_order.h"

namespace kuvo {

namespace {

std::array<TFillLoaderFunction, static_cast<size_t>(TFillLoader::Count)>& Loaders() {
  static std::array<TFillLoaderFunction, static_cast<size_t>(TFillLoader::Count)> loaders;
  return loaders;
}

constexpr int32_t TypeCode(TObjectType kind) { return Ord(kind) * kTypeIdFactor; }

// The message of the owner's notice that the fill is done.
constexpr uint32_t kFillDoneMessage = WM_USER + 1;

// Puts the message silent mode back as it was on every way out.
class TSilentModeScope {
 public:
  TSilentModeScope() : previous_(SilentMode()) { SetSilentMode(true); }
  ~TSilentModeScope() { SetSilentMode(previous_); }
  TSilentModeScope(const TSilentModeScope&) = delete;
  TSilentModeScope& operator=(const TSilentModeScope&) = delete;

 private:
  bool previous_;
};

// One labelled step: its name marks the fill's debug span.
void Step(IDebugTimeSpan& span, std::string_view label) { span.Mark(label); }

void RunLoader(TFillLoader step, const TFillContext& context) {
  if (const TFillLoaderFunction& loader = GetFillLoader(step)) loader(context);
}

const TModelClass* ModelClassOrNil(TObjectType kind) {
  try {
    return TModelFactory::GetModelClass(Ord(kind));
  } catch (const EModelClassNotFound&) {
    return nullptr;
  }
}

void PostToObserverCenter(uintptr_t code) {
  if (TKuvoObserverCenter* center = ControllerObserverCenter()) center->PostMessage(kObserverNoticeMessage, code, 0);
}

}  // namespace

// ---------------------------------------------------------------- registry

void TFillContext::SetStage(int32_t stage) const { Cache.SetFillStage(stage); }

void RegisterFillLoader(TFillLoader step, TFillLoaderFunction loader) {
  Loaders().at(static_cast<size_t>(step)) = std::move(loader);
}

const TFillLoaderFunction& GetFillLoader(TFillLoader step) { return Loaders().at(static_cast<size_t>(step)); }

void ForEachTableRow(TDatabaseInfoBase& database, TKuvoDBTables table, IDataFieldConstraintPtr constraint,
                     int32_t order_field, const std::function<void(IDataSet&)>& action) {
  IDataSetPtr rows =
      order_field > 0
          ? database.OpenOrderedTable(table, std::move(constraint),
                                      CreateFieldOrder(order_field, TFieldOrderDirection::fodAscending))
          : database.OpenTable(table, std::move(constraint));
  if (rows == nullptr) return;
  WithStoreDataSet(database, rows, [&](IDataSet& row) {
    for (row.First(); !row.Eof(); row.Next()) action(row);
  });
}

// ---------------------------------------------------------------- entry

void TObjCache::Fill(TMainThreadQueue* owner, bool threaded) {
  WaitForFill();
  if (!HasDatabase()) return;
  TDatabaseInfoBase* database = TCacheBase::GetDatabaseInfo();
  // Rolling the caller's transaction back would drop its work unseen.
  if (database->InTransaction()) throw EFillInTransaction(kFillInTransactionMessage);
  if (GetFillStage() <= 0) SetFillStage(kFillStageStart);
  fill_start_version_ = database->GetVersion();
  if (fill_start_version_ > kHighestFillableVersion) {
    SetFillStage(0);
    const std::string name = database->GetShortName() + " " + database->BuildCaption();
    Clear();
    database->CloseDatabaseHandle();
    CloseDatabase();
    ShowWarningMessage("Unable to open database: \"" + name + "\" was created with a newer version. ");
    return;
  }
  if (!database->IsLinkedToServer()) database->ApplyDatabaseHotfixes();
  if (!threaded) {
    PrivateFill();
    return;
  }
  fill_error_.clear();
  fill_thread_ = std::thread([this, owner] {
    try {
      PrivateFill();
      if (owner != nullptr) owner->PostMessage(kFillDoneMessage, 0, 0);
    } catch (const std::exception& error) {
      fill_error_ = error.what();
      DebugLogObject(error);
    } catch (...) {
      fill_error_ = "Unknown error";
    }
  });
}

void TObjCache::FillInBackground(std::function<void()> on_filled) {
  WaitForFill();
  // The queue belongs to the caller's thread: the notice runs there.
  fill_queue_ = std::make_unique<TMainThreadQueue>(
      [on_filled = std::move(on_filled)](uint32_t message, uintptr_t, intptr_t) {
        if (message == kFillDoneMessage && on_filled) on_filled();
      });
  Fill(fill_queue_.get(), true);
}

void TObjCache::WaitForFill() {
  if (fill_thread_.joinable()) fill_thread_.join();
}

std::string TObjCache::GetLastFillError() const { return fill_error_; }

// ---------------------------------------------------------------- the fill

void TObjCache::PrivateFill() {
  TCacheLock lock = LockCache();
  TDatabaseInfoBase* database = TCacheBase::GetDatabaseInfo();
  const std::string address = HasDatabase() ? database->GetOptions().ToDisplayString() : std::string();
  DebugLog(address.empty() ? std::string("TObjCache.PrivateFill started")
                           : "TObjCache.PrivateFill started (loading " + address + ")");
  TStoreConnection connection(*database, TStoreConnection::kRequired);
  Clear();
  SetEmpty(false);
  const bool flow_kinds =
      fill_start_version_ < kFlowKindsBelowVersion && database->GetVersion() >= kFlowKindsFromVersion;
  const TSilentModeScope silent;
  const auto span = StartDebugTimeSpan("PrivateFill");
  const TFillContext context{*this, *database, fill_start_version_};
  // The rows of a kind, what its layer adds to them, its references.
  const auto load_kind = [&](TObjectType kind, TFillLoader details) {
    LoadObjectsOfType(kind);
    RunLoader(details, context);
    LoadObjectReferences(kind);
  };
  RegisterFillSequences();

  Step(*span, "Load Constants");
  LoadConstants();
  Step(*span, "Load Folders");
  LoadTypes();
  RunLoader(TFillLoader::DatabaseLanguage, context);
  Step(*span, "Build Folder Tree");
  BuildTypeTree();
  Step(*span, "Load Users");
  LoadObjectsOfType(TObjectType::User);
  AssignDefaultOwners();
  LoadObjectReferences(TObjectType::User);
  Step(*span, "Load Citations");
  LoadObjectsOfType(TObjectType::Citation);
  LoadObjectReferences(TObjectType::Citation);
  Step(*span, "Load Quality Indicators");
  LoadObjectsOfType(TObjectType::QualityIndicator);
  LoadObjectReferences(TObjectType::QualityIndicator);
  SetFillStage(kFillStageFoldersLoaded);
  lock.unlock();
  PostToObserverCenter(kNoticeFoldersLoaded);

  Step(*span, "Load Global Parameters");
  LoadGlobalParameters();
  LoadObjectReferences(TObjectType::GlobalParameter);
  Step(*span, "Load Standard Units");
  load_kind(TObjectType::StandardUnit, TFillLoader::UnitConversions);
  SetFillStage(5999);
  Step(*span, "Load Quantities");
  LoadObjectsOfType(TObjectType::Quantity);
  LoadObjectReferences(TObjectType::Quantity);
  SetFillStage(4999);
  Step(*span, "Load Flows");
  RunLoader(TFillLoader::Flows, context);
  RunLoader(TFillLoader::FlowCosts, context);
  ResolveTimeUnits();
  if (flow_kinds) LoadFlowIOTypes();
  LoadObjectReferences(TObjectType::Flow);
  SetFillStage(3999);
  Step(*span, "Load Interpretation");
  load_kind(TObjectType::Interpretation, TFillLoader::InterpretationWeights);
  Step(*span, "Load Processes");
  LoadObjectsOfType(TObjectType::Process);
  SetFillStage(3899);
  RunLoader(TFillLoader::ProcessDetails, context);
  LoadObjectReferences(TObjectType::Process);

  SetFillStage(2999);
  // Whatever nobody took over is freed on every way out.
  CreateTempAllocationLists();
  struct TReleaseAllocations {
    TObjCache& cache;
    bool done = false;
    ~TReleaseAllocations() {
      if (!done) WhileFailing([this] { cache.ReleaseFillAllocations(); });
    }
  } release{*this};
  Step(*span, "Load Manual Allocation Lists");
  RunLoader(TFillLoader::Allocations, context);
  Step(*span, "Load Plans");
  RunLoader(TFillLoader::Plans, context);
  SetFillStage(2099);
  LoadObjectReferences(TObjectType::Plan);
  release.done = true;
  ReleaseFillAllocations();
  SetFillStage(1999);

  Step(*span, "Load Product Model");
  load_kind(TObjectType::ProductModel, TFillLoader::ProductModelDetails);
  SetFillStage(1499);
  Step(*span, "Load Scenarios");
  RunLoader(TFillLoader::Scenarios, context);
  // Balance rows, when a balance class is registered (their files stay in
  // the database's file store).
  if (ModelClassOrNil(TObjectType::Balance) != nullptr) LoadObjectsOfType(TObjectType::Balance);
  LoadObjectReferences(TObjectType::Balance);
  Step(*span, "Load Projects");
  LoadProjects();
  LoadObjectReferences(TObjectType::Project);

  SetFillStage(0);
  PostToObserverCenter(kNoticeFillFinished);
  DebugLog("TObjCache.PrivateFill finished");
  span->Stop();
}

// ---------------------------------------------------------------- generic loaders

void TObjCache::LoadObjectsOfType(TObjectType kind) {
  TDatabaseInfoBase* database = TCacheBase::GetDatabaseInfo();
  const TKuvoDBTables table = ObjectTypeToDBTable(Ord(kind));
  ForEachTableRow(*database, table, nullptr, 0, [&](IDataSet& row) {
    std::unique_ptr<TKuvoObject> object = TModelFactory::CreateObject(Ord(kind));
    object->ReadFromDataSet(row);
    InsertObject(std::move(object));
  });
}

void TObjCache::LoadObjectReferences(TObjectType kind) {
  TDatabaseInfoBase* database = TCacheBase::GetDatabaseInfo();
  // Positions come in ascending order within each property list.
  IDataFieldOrderPtr order = AppendFieldOrder(
      fid::xObjRefs_xID, TFieldOrderDirection::fodAscending,
      AppendFieldOrder(fid::xObjRefs_xPropertyIx, TFieldOrderDirection::fodAscending,
                       CreateFieldOrder(fid::xObjRefs_xLfdNr, TFieldOrderDirection::fodAscending)));
  IDataSetPtr rows = database->OpenOrderedTable(TKuvoDBTables::zdbtObjectRefs,
                                                CreateEqualsConstraint(fid::xObjRefs_xTyp, Ord(kind)), order);
  if (rows == nullptr) return;
  WithStoreDataSet(*database, rows, [&](IDataSet& row) {
    for (row.First(); !row.Eof(); row.Next()) {
      TKuvoObject* object = GetObjectById(row.GetAsInteger(fid::xObjRefs_xID), row.GetAsInteger(fid::xObjRefs_xTyp));
      TKuvoObject* referenced =
          GetObjectById(row.GetAsInteger(fid::xObjRefs_xRef_ID), row.GetAsInteger(fid::xObjRefs_xRef_Typ));
      if (object == nullptr || referenced == nullptr) continue;
      // Keys from kPositionalPropertyKey on keep the stored positions.
      object->SetPropertyObject(row.GetAsInteger(fid::xObjRefs_xLfdNr),
                                row.GetAsInteger(fid::xObjRefs_xPropertyIx) + kPositionalPropertyKey, referenced);
    }
  });
}

void TObjCache::LoadGlobalParameters() {
  LoadObjectsOfType(TObjectType::GlobalParameter);
  TDatabaseInfoBase* database = TCacheBase::GetDatabaseInfo();
  static const TParameterFieldIds kFields{fid::xGlobalPS_xName,    0,
                                          fid::xGlobalPS_xWert,    fid::xGlobalPS_xMinimum,
                                          fid::xGlobalPS_xMaximum, fid::xGlobalPS_xKommentar,
                                          fid::xGlobalPS_xStreubreite, fid::xGlobalPS_xNameHistory};
  TFillRowOwner<TGlobalParam> owner_of_row(*this, TObjectType::GlobalParameter);
  ForEachTableRow(*database, TKuvoDBTables::zdbtGlobalPS, nullptr, fid::xGlobalPS_xObj_ID, [&](IDataSet& row) {
    TGlobalParam* owner = owner_of_row.Get(row.GetAsInteger(fid::xGlobalPS_xObj_ID));
    if (owner == nullptr) return;
    owner->GetParameters().Add(TObjectParameter::CreateFromRecord(kFields, row, true).release());
  });
  if (const TKuvoObjectList* sets = GetObjectList(TypeCode(TObjectType::GlobalParameter)))
    for (int i = 0; i < sets->Count(); ++i)
      if (auto* set = dynamic_cast<TGlobalParam*>(sets->GetItem(i))) set->GetParameters().Sort();
}

void TObjCache::LoadProjects() {
  LoadObjectsOfType(TObjectType::Project);
  TDatabaseInfoBase* database = TCacheBase::GetDatabaseInfo();
  TFillRowOwner<TProject> owner(*this, TObjectType::Project);
  ForEachTableRow(*database, TKuvoDBTables::zdbtProjectObjects, nullptr, fid::xProjObj_xPj_ID, [&](IDataSet& row) {
    TProject* project = owner.Get(row.GetAsInteger(fid::xProjObj_xPj_ID));
    TKuvoObject* member = GetObjectById(row.GetAsInteger(fid::xProjObj_xObj_ID), row.GetAsInteger(fid::xProjObj_xTyp_ID));
    if (project != nullptr && member != nullptr) project->AddObject(member);
  });
}

// ---------------------------------------------------------------- id sequences

void TObjCache::RegisterFillSequences() {
  TDatabaseInfoBase& database = *TCacheBase::GetDatabaseInfo();
  static constexpr std::array<TObjectType, 12> kKinds = {
      TObjectType::Plan,           TObjectType::Process,        TObjectType::Flow,
      TObjectType::Quantity,       TObjectType::StandardUnit,   TObjectType::User,
      TObjectType::Project,        TObjectType::QualityIndicator, TObjectType::Interpretation,
      TObjectType::GlobalParameter, TObjectType::ProductModel,  TObjectType::Citation};
  for (TObjectType kind : kKinds) {
    const TModelClass* model_class = ModelClassOrNil(kind);
    if (model_class == nullptr) continue;
    const TKuvoDBTables table = ObjectTypeToDBTable(Ord(kind));
    ISequencePtr sequence =
        LargerSequence(CreateHistoryIdSequence(database, table), CreateIdSequence(database, table));
    if (kind == TObjectType::Flow) sequence = LargerSequence(NewSequenceFrom(kFlowSequenceFloor), sequence);
    // A database without the table keeps the sequence the class had.
    if (sequence != nullptr) RegisterSequence(model_class, sequence);
  }
}

}  // namespace kuvo
