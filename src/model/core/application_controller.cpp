#include "model/core/application_controller.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "foundation/busy_cursor.h"
#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "foundation/program_settings.h"
#include "foundation/system_info.h"
#include "foundation/text_scanner.h"
#include "model/core/kuvo_object.h"
#include "model/core/kuvo_object_list.h"
#include "model/core/model_services.h"
#include "model/core/object_cache_interface.h"
#include "storage/database_info.h"
#include "storage/database_list.h"
#include "storage/file_manager.h"

namespace kuvo {

namespace {

// ---- Process-wide state ----

bool g_plan_copy_in_progress = false;
bool g_warn_underdetermined_equations = false;
bool g_warn_broken_flows = true;
TComponent* g_temp_obj_cache = nullptr;

// The headless window administrator: nothing to refresh, no views to tell;
// only the project membership of saved objects, which needs no window.
class THeadlessWinAdmin final : public IWindowAdmin {
 public:
  void NotifyProjectClosed() override {}
  void AddToCurrentProject(TKuvoObject* object) override {
    IObjectCache* cache = GetObjectCache();
    if (object == nullptr || cache == nullptr || !cache->HasCurrentProject()) return;
    if (object->IsStub() || dynamic_cast<IProject*>(object) != nullptr) return;
    IProject* project = cache->GetCurrentProject();
    if (project != nullptr && project->AddObject(object) && project->GetAutoSave()) project->Save();
  }
  I_KuvoObserver* GetObserver() override { return nullptr; }
};

// The process-wide controller; see Instance.
std::unique_ptr<TKuvoController>& InstanceHolder() {
  static std::unique_ptr<TKuvoController> holder;
  return holder;
}

TGUID ControllerGroup() { return kPublicGroupGuid; }

// The first `count` characters of a UTF-8 text (a lead byte and its
// continuation bytes count as one).
std::string_view FirstChars(std::string_view text, size_t count) {
  size_t end = 0;
  for (size_t n = 0; end < text.size() && n < count; ++n) {
    ++end;
    while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) ++end;
  }
  return text.substr(0, end);
}

bool HasDigit(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

// ---- Registration points and switches ----

TServiceSlot<IWindowAdmin>& WindowAdminSlot() {
  static TServiceSlot<IWindowAdmin> slot;
  return slot;
}

IWindowAdmin& GetWinAdmin() {
  static THeadlessWinAdmin headless;
  IWindowAdmin* registered = WindowAdminSlot().Get();
  return registered != nullptr ? *registered : headless;
}

TServiceSlot<IFlowProposals>& FlowProposalsSlot() {
  static TServiceSlot<IFlowProposals> slot;
  return slot;
}

TServiceSlot<ICacheFactory>& CacheFactorySlot() {
  static TServiceSlot<ICacheFactory> slot;
  return slot;
}

ICacheFactory* RegisterCacheFactory(ICacheFactory* factory) { return CacheFactorySlot().Register(factory); }

TComponent* GetInstalledTempObjCache() { return g_temp_obj_cache; }

bool PlanCopyInProgress() { return g_plan_copy_in_progress; }
void SetPlanCopyInProgress(bool on) { g_plan_copy_in_progress = on; }
bool WarnUnderdeterminedEquations() { return g_warn_underdetermined_equations; }
void SetWarnUnderdeterminedEquations(bool on) { g_warn_underdetermined_equations = on; }
bool WarnBrokenFlows() { return g_warn_broken_flows; }
void SetWarnBrokenFlows(bool on) { g_warn_broken_flows = on; }

// ---- Installed service pack ----

// Service-pack files are named "z" + one character + a kind + the number +
// the first three letters of the language + ".zsp" ("zrsp12eng.zsp"). With a
// service-pack text its first letter is the kind and the number starts at
// the fourth character; without one the kind is "sp" and the number starts
// at the fifth. Names longer than 14 characters are not service packs; after
// the number at most one character may follow.
int32_t FindHighestServicePackIn(const std::string& folder, std::string_view language_text,
                                 std::string_view service_pack_text) {
  const std::string lang = language_text.empty() ? std::string("   ") : LowerCaseStr(FirstChars(language_text, 3));
  std::string mask;
  size_t number_start;  // 0-based
  if (!service_pack_text.empty()) {
    mask = "z?" + LowerCaseStr(FirstChars(service_pack_text, 1)) + "*" + lang + ".zsp";
    number_start = 3;
  } else {
    mask = "z?sp*" + lang + ".zsp";
    number_start = 4;
  }
  const size_t tail = lang.size() + 4;
  int32_t highest = 0;  // no negative numbers of service packs
  for (const std::string& path : FindFiles(mask, folder, false)) {
    const std::string name = GetFileName(path);
    if (name.size() > 14 || name.size() < number_start + tail) continue;
    const std::string_view middle = std::string_view(name).substr(number_start, name.size() - number_start - tail);
    size_t index = 1;  // the scanner counts from 1
    const size_t end = ScanIntegerEnd(middle, index);
    const std::string_view number = middle.substr(index - 1, end - index);
    if (!HasDigit(number) || middle.size() + 1 - end > 1) continue;
    if (const std::optional<int32_t> value = TryTextToInt(number)) highest = std::max(highest, *value);
  }
  return highest;
}

int32_t FindHighestServicePack(std::string_view language_text, std::string_view service_pack_text) {
  return FindHighestServicePackIn(CombinePath(GetSpecialFolder(sfProgram), "Service Packs"), language_text,
                                  service_pack_text);
}

// ---- The controller ----

TKuvoController::TKuvoController()
    : FDBList(std::make_unique<TKuvoDBList>()),
      FDatabaseInfoList(std::make_unique<TDatabaseInfoList>()),
      FAuthentication(std::make_unique<TKuvoAuthentication>("System", "", -1)),
      FObjectList(std::make_unique<TKuvoObjectList>()) {}

TKuvoController::~TKuvoController() {
  ReleaseCaches();
  FDatabaseInfoList.reset();
  FDBList.reset();
  I_KuvoObserver* host = FHost;
  SetHost(nullptr);
  FObserverCenter.reset();
  if (auto* registration = dynamic_cast<IControllerHost*>(host)) registration->RegisterController(nullptr);
  FAuthentication.reset();
  FObjectList.reset();
}

TKuvoController& TKuvoController::Instance() {
  std::unique_ptr<TKuvoController>& holder = InstanceHolder();
  if (!holder) {
    // The registration points the controller's end still reaches must
    // outlive it: made first, they are destroyed after it.
    ObjectCacheSlot();
    WindowAdminSlot();
    FlowProposalsSlot();
    CacheFactorySlot();
    ScreenCursorSlot();
    holder = std::make_unique<TKuvoController>();
    holder->GetAuthentication().SetUserName(TKuvoSettings::Instance().LastUser);
    SetCurrentGroupProvider(&ControllerGroup);
  }
  return *holder;
}

bool TKuvoController::Exists() { return InstanceHolder() != nullptr; }

TKuvoController& GetController() { return TKuvoController::Instance(); }

void TKuvoController::SetHost(I_KuvoObserver* host) {
  auto* component = dynamic_cast<TComponent*>(host);
  if (component != FHostComponent) {
    if (FHostComponent != nullptr) FHostComponent->RemoveFreeNotification(this);
    if (component != nullptr) component->FreeNotification(this);
    FHostComponent = component;
  }
  FHost = host;
}

void TKuvoController::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == TOperation::opRemove && component != nullptr && component == FHostComponent) {
    FHostComponent = nullptr;
    FHost = nullptr;
  }
}

void TKuvoController::ReleaseCaches() {
  // Withdrawn from the process-wide accessors first, and only where they
  // still hold ours; the temporary cache lies over the object cache, so it
  // goes first.
  if (FTempObjCache != nullptr && g_temp_obj_cache == FTempObjCache.get()) g_temp_obj_cache = nullptr;
  if (FObjCacheFace != nullptr && GetObjectCache() == FObjCacheFace) SetObjectCache(nullptr);
  FTempObjCache.reset();
  FObjCacheFace = nullptr;
  FObjCache.reset();
}

void TKuvoController::Initialize(I_KuvoObserver* host) {
  SetHost(host);

  std::unique_ptr<TComponent> center;
  std::unique_ptr<TComponent> cache;
  IObjectCache* cache_face = nullptr;
  std::unique_ptr<TComponent> temp_cache;
  if (ICacheFactory* factory = CacheFactorySlot().Get()) {
    std::vector<I_KuvoObserver*> observers;
    if (I_KuvoObserver* observer = GetWinAdmin().GetObserver()) observers.push_back(observer);
    if (IFlowProposals* proposals = FlowProposalsSlot().Get())
      if (I_KuvoObserver* observer = proposals->GetObserver()) observers.push_back(observer);
    center = factory->CreateObserverCenter(*this, host, observers);
    if (auto* registration = dynamic_cast<IControllerHost*>(host)) registration->RegisterController(this);
    cache = factory->CreateObjectCache();
    cache_face = dynamic_cast<IObjectCache*>(cache.get());
    assert(cache == nullptr || cache_face != nullptr);  // the factory's object cache is no IObjectCache
    if (cache_face != nullptr) temp_cache = factory->CreateTempObjectCache(*cache_face);
  }

  // Everything new is made; what it replaces goes now, the old caches before
  // the old centre that told their observers.
  ReleaseCaches();
  FObserverCenter = std::move(center);
  FObjCache = std::move(cache);
  FObjCacheFace = cache_face;
  FTempObjCache = std::move(temp_cache);
  if (FObjCacheFace != nullptr) SetObjectCache(FObjCacheFace);
  if (FTempObjCache != nullptr) g_temp_obj_cache = FTempObjCache.get();

  g_plan_copy_in_progress = false;
  g_warn_underdetermined_equations = false;
  g_warn_broken_flows = true;
  SetCurrentServicePackNumber(0);
}

TKuvoObject* TKuvoController::GetCurrentUser() const {
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return nullptr;
  return cache->GetObjectByGuid(FAuthentication->GetGuid(), kUserTypeCode);
}

TGUID TKuvoController::GetGroupGuid(const TGUID& /*default_guid*/) const { return kPublicGroupGuid; }

bool TKuvoController::CanEdit(TKuvoRootObject* item) const {
  if (auto* stand_in = dynamic_cast<IRightsStandIn*>(item)) item = stand_in->GetRightsObject();
  if (item == nullptr) return false;
  auto* object = dynamic_cast<TKuvoObject*>(item);
  if (object == nullptr) return true;
  switch (FAuthentication->GetUserRights()) {
    case TKuvoUserRights::gurAdmin:
    case TKuvoUserRights::gurMainUser:
      return true;
    case TKuvoUserRights::gurClerk: {
      if (object->GetQAStatus() == TQAStatus::QualityAssured) return false;
      const TKuvoObject* user = GetCurrentUser();
      return user != nullptr && object->GetOwnerId() == user->GetId();
    }
    case TKuvoUserRights::gurGuest:
    case TKuvoUserRights::gurReference:
      return false;
  }
  return false;
}

bool TKuvoController::HasRight(TKuvoObject* object, TQAStatus new_status) const {
  if (!CanEdit(object) || object == nullptr) return false;
  if (object->GetObjectClass() == TObjectType::QualityIndicator) return false;
  switch (FAuthentication->GetUserRights()) {
    case TKuvoUserRights::gurAdmin:
    case TKuvoUserRights::gurMainUser:
      return true;
    case TKuvoUserRights::gurClerk: {
      const TQAStatus present = object->GetQAStatus();
      if (present == TQAStatus::NeedsRevision || present == TQAStatus::QualityAssured) return false;
      if (new_status != TQAStatus::Draft && new_status != TQAStatus::ReadyForQA) return false;
      const TKuvoObject* user = GetCurrentUser();
      return user != nullptr && object->GetOwnerId() == user->GetId();
    }
    case TKuvoUserRights::gurGuest:
    case TKuvoUserRights::gurReference:
      return false;
  }
  return false;
}

bool TKuvoController::IsEditableTypeId(int32_t type_id, bool force) {
  return force || type_id < 900000 || type_id > 900005;
}

bool TKuvoController::IsActionAllowedOn(TKuvoObject* object, int32_t action) const {
  auto* user = dynamic_cast<IUser*>(GetCurrentUser());
  return user != nullptr && user->IsActionAllowedOn(action, object);
}

void TKuvoController::RebuildFlowProposals() {
  if (IFlowProposals* proposals = FlowProposalsSlot().Get()) proposals->Rebuild();
  SetScreenCursor(crDefault);
}

}  // namespace kuvo
