// The application controller (TKuvoController): the process-wide object that
// holds the login record of the current user, a list of model objects, the
// database lists and the observer centre; that installs fresh process-wide
// caches and resets the calculation switches before each model load
// (Initialize); and that decides whether the current user may edit an
// object or change its quality-assurance status.
//
// The caches and the observer centre belong to the cache layer above this
// one. Initialize makes them through the registered ICacheFactory; without
// one it installs no cache (model objects then work headless) and still
// resets the switches. The controller owns what it made: a later Initialize
// or the controller's end uninstalls and frees it, so repeated model loads
// leak nothing.
//
// Also here, because the controller and the object model both need them and
// they must sit below the subsystems that implement them: the user rights
// levels and the login record, the window administrator's interface
// (IWindowAdmin), the flow-name proposals' interface (IFlowProposals), and
// the process-wide calculation switches that Initialize resets.
//
// Threads: main thread only; nothing here is locked.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "foundation/component.h"
#include "foundation/guid.h"
#include "foundation/service_slot.h"
#include "model/core/model_enums.h"
#include "model/core/model_interfaces.h"
#include "model/core/object_type.h"

namespace kuvo {

class IObjectCache;
class TDatabaseInfoList;
class TKuvoController;
class TKuvoDBList;
class TKuvoObject;
class TKuvoObjectList;
class TKuvoRootObject;

// ---- Users' rights and the login record ----

// The rights level of a user; stored as one byte, never renumbered.
enum class TKuvoUserRights : uint8_t {
  gurAdmin = 0,
  gurMainUser = 1,
  gurClerk = 2,
  gurGuest = 3,
  gurReference = 4,
};

// The login record: the name and password typed at a login and, once the
// login succeeded, the user's id, GUID, rights and group. The password is
// kept in memory only; it is never logged or shown.
class TKuvoAuthentication {
 public:
  // GUID and group all zero, rights gurGuest.
  TKuvoAuthentication(std::string user_name, std::string password, int32_t user_id)
      : FUserName(std::move(user_name)), FPassword(std::move(password)), FUserId(user_id) {}

  const TGUID& GetGuid() const { return FGuid; }
  void SetGuid(const TGUID& guid) { FGuid = guid; }
  const std::string& GetUserName() const { return FUserName; }
  void SetUserName(std::string name) { FUserName = std::move(name); }
  const std::string& GetPassword() const { return FPassword; }
  int32_t GetUserId() const { return FUserId; }
  void SetUserId(int32_t id) { FUserId = id; }
  TKuvoUserRights GetUserRights() const { return FUserRights; }
  void SetUserRights(TKuvoUserRights rights) { FUserRights = rights; }
  const TGUID& GetGroupGuid() const { return FGroupGuid; }
  void SetGroupGuid(const TGUID& guid) { FGroupGuid = guid; }

 private:
  TGUID FGuid{};
  std::string FUserName;
  std::string FPassword;
  int32_t FUserId;
  TKuvoUserRights FUserRights = TKuvoUserRights::gurGuest;
  TGUID FGroupGuid{};
};

// ---- The window administrator ----

// What the controller and the model core need of the plan editor's window
// administrator. The plan editor registers its own; without one the
// headless default (GetWinAdmin) does what the engine needs.
class IWindowAdmin {
 public:
  // Called after the current project was closed.
  virtual void NotifyProjectClosed() = 0;
  // After the object cache saved an object: when the cache has a current
  // project and the object is neither a project nor a stub, the project
  // takes it, and saves itself when that changed it and it saves
  // automatically.
  virtual void AddToCurrentProject(TKuvoObject* object) = 0;
  // The administrator as an observer of the observer centre; nil when it
  // observes nothing.
  virtual I_KuvoObserver* GetObserver() = 0;

 protected:
  virtual ~IWindowAdmin() = default;
};

// The registration point (service_slot.h: the slot does not own it).
TServiceSlot<IWindowAdmin>& WindowAdminSlot();
// The registered administrator, else the headless one: NotifyProjectClosed
// does nothing, AddToCurrentProject does what is described above, and it
// observes nothing. Never nil.
IWindowAdmin& GetWinAdmin();

// ---- The flow-name proposals ----

// The type-ahead list of flow names (the flows subsystem registers it).
class IFlowProposals {
 public:
  // Rebuilds the list from the object cache.
  virtual void Rebuild() = 0;
  // The list as an observer of the observer centre; nil when it observes
  // nothing.
  virtual I_KuvoObserver* GetObserver() = 0;

 protected:
  virtual ~IFlowProposals() = default;
};

TServiceSlot<IFlowProposals>& FlowProposalsSlot();

// ---- What Initialize creates: the cache layer's factory ----

// Makes the observer centre and the caches of one Initialize. Each result
// is owned by the controller from then on and freed through TComponent, so
// the factory need not outlive what it made. The caches do not install or
// withdraw themselves as the process-wide ones: the controller installs
// them once all are made and withdraws them before it frees them. Raising
// from any operation leaves the controller's caches and centre as they were.
class ICacheFactory {
 public:
  // A new observer centre attached to the controller, with `host` (may be
  // nil) as its main observer and `observers` registered in that order.
  virtual std::unique_ptr<TComponent> CreateObserverCenter(TKuvoController& controller, I_KuvoObserver* host,
                                                           std::span<I_KuvoObserver* const> observers) = 0;
  // A new, empty object cache. It implements IObjectCache, which the
  // controller installs with SetObjectCache.
  virtual std::unique_ptr<TComponent> CreateObjectCache() = 0;
  // A new temporary-object cache over `cache`, with its flag set.
  virtual std::unique_ptr<TComponent> CreateTempObjectCache(IObjectCache& cache) = 0;

 protected:
  virtual ~ICacheFactory() = default;
};

// The registration point (service_slot.h: the slot does not own it).
TServiceSlot<ICacheFactory>& CacheFactorySlot();
ICacheFactory* RegisterCacheFactory(ICacheFactory* factory);

// The process-wide temporary-object cache that the controller installed;
// nil before the first Initialize with a factory and after the controller's
// end. The cache layer reads it through its own accessor.
TComponent* GetInstalledTempObjCache();

// ---- The host ----

// A host handed to Initialize (the desktop main form; the engine passes
// nil) that wants to know its controller: told at Initialize, and told nil
// when the controller goes. A host is reached from the observer given to
// Initialize by dynamic_cast, as is its component.
class IControllerHost {
 public:
  virtual void RegisterController(TKuvoController* controller) = 0;

 protected:
  virtual ~IControllerHost() = default;
};

// ---- Calculation switches that Initialize resets ----

// A plan is duplicating itself: allocation objects copied meanwhile take
// the id -1. False after Initialize.
bool PlanCopyInProgress();
void SetPlanCopyInProgress(bool on);
// A plan whose equation system is not completely specified warns. False
// after Initialize.
bool WarnUnderdeterminedEquations();
void SetWarnUnderdeterminedEquations(bool on);
// A plan whose equation system cannot be solved names the broken flow. True
// after Initialize.
bool WarnBrokenFlows();
void SetWarnBrokenFlows(bool on);
// The installed service pack is the storage layer's current service-pack
// number (GetCurrentServicePackNumber); Initialize sets it to 0.

// The highest service pack installed in the "Service Packs" folder of the
// program folder (see the .cpp for the file-name rules); 0 when none.
int32_t FindHighestServicePack(std::string_view language_text, std::string_view service_pack_text);
// The same, in a given folder.
int32_t FindHighestServicePackIn(const std::string& folder, std::string_view language_text,
                                 std::string_view service_pack_text);

// ---- The controller ----

class TKuvoController : public TComponent {
 public:
  // Login record "System" with id -1, an empty object list, empty database
  // lists, no observer centre, no caches.
  TKuvoController();
  // Uninstalls and frees the temporary-object cache and the object cache,
  // frees the database lists, the observer centre (then tells the host nil),
  // the login record and the object list.
  ~TKuvoController() override;

  std::string ClassName() const override { return "TKuvoController"; }

  // The process-wide controller, created on first use and freed at program
  // end; its login record takes the user name LastUser of the program
  // settings. While it exists it is the current-group provider of the model
  // (model_services.h): new objects and copies get GetGroupGuid.
  static TKuvoController& Instance();
  static bool Exists();

  // Keeps `host` (nil allowed; not owned, watched when it is a component),
  // makes a new observer centre and new caches through the registered
  // factory and installs them in place of those of the previous call, which
  // are freed; then resets the calculation switches and the installed
  // service pack. Without a factory the previous caches and centre are
  // freed all the same and none are installed.
  void Initialize(I_KuvoObserver* host = nullptr);

  // The user object whose GUID is the login record's, found in the object
  // cache among the users (type code 700000); nil without an object cache
  // or when there is none. The object is a TUser, owned by the cache.
  TKuvoObject* GetCurrentUser() const;
  // The built-in public group (kPublicGroupGuid, storage/file_manager.h);
  // `default_guid` is not consulted.
  TGUID GetGroupGuid(const TGUID& default_guid = TGUID{}) const;

  // The current user may edit the item. A plan's process instance stands
  // for the object it refers to (IRightsStandIn). Nil: false; an item that
  // is no model object: true. Never raises.
  bool CanEdit(TKuvoRootObject* item) const;
  // The current user may give the object that QA status. Never raises.
  bool HasRight(TKuvoObject* object, TQAStatus new_status) const;
  // False for the type ids 900000 to 900005 unless `force`.
  static bool IsEditableTypeId(int32_t type_id, bool force);
  // The current user's IUser::IsActionAllowedOn; false without current user.
  bool IsActionAllowedOn(TKuvoObject* object, int32_t action) const;
  // The observer centre's reply to "the cache has been filled": rebuilds
  // the flow-name proposals (when registered) and sets the screen cursor
  // back to the default.
  void RebuildFlowProposals();

  TKuvoAuthentication& GetAuthentication() { return *FAuthentication; }
  const TKuvoAuthentication& GetAuthentication() const { return *FAuthentication; }
  TKuvoObjectList& GetObjectList() { return *FObjectList; }
  TKuvoDBList& GetDBList() { return *FDBList; }
  TDatabaseInfoList& GetDatabaseInfoList() { return *FDatabaseInfoList; }
  // The observer centre of the last Initialize (a TKuvoObserverCenter of
  // the cache layer); nil before. Owned by the controller.
  TComponent* GetObserverCenter() const { return FObserverCenter.get(); }
  // The caches of the last Initialize; nil before or without a factory.
  // Owned by the controller.
  TComponent* GetObjCache() const { return FObjCache.get(); }
  TComponent* GetTempObjCache() const { return FTempObjCache.get(); }
  I_KuvoObserver* GetHost() const { return FHost; }

 protected:
  // The host's component going away clears the host.
  void Notification(TComponent* component, TOperation operation) override;

 private:
  void SetHost(I_KuvoObserver* host);
  void ReleaseCaches();

  std::unique_ptr<TComponent> FTempObjCache;
  std::unique_ptr<TComponent> FObjCache;
  IObjectCache* FObjCacheFace = nullptr;  // FObjCache as IObjectCache
  std::unique_ptr<TKuvoDBList> FDBList;
  std::unique_ptr<TDatabaseInfoList> FDatabaseInfoList;
  I_KuvoObserver* FHost = nullptr;         // not owned
  TComponent* FHostComponent = nullptr;    // FHost as a component, watched
  std::unique_ptr<TKuvoAuthentication> FAuthentication;
  std::unique_ptr<TComponent> FObserverCenter;
  std::unique_ptr<TKuvoObjectList> FObjectList;
};

// TKuvoController::Instance().
TKuvoController& GetController();

// An item that stands for a model object when rights are decided: a plan's
// process instance stands for the process or sub-plan it refers to.
class IRightsStandIn {
 public:
  // The object decided on in its place; nil when it refers to none.
  virtual TKuvoObject* GetRightsObject() const = 0;

 protected:
  virtual ~IRightsStandIn() = default;
};

}  // namespace kuvo
