#include "ui/plan/win_admin.h"

#include <algorithm>
#include <exception>

#include "foundation/messages.h"
#include "foundation/strings.h"
#include "model/cache/object_cache.h"
#include "model/cache/observer_center.h"
#include "model/cache/type_cache.h"
#include "model/core/application_controller.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/object_type.h"
#include "model/flows/flow_base.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/flow_instance.h"
#include "ui/common/image_lists.h"
#include "ui/common/no_object_found.h"

namespace kuvo {

namespace {

constexpr const char* kNoSuchObject = "The object \"%s\" does not exist in the current database.";
constexpr const char* kBlackBox = "%s is a black box module. Details are not available.";
constexpr const char* kStillLoading =
    "The loading process is still in progress. The desired action couldn't be executed.";
constexpr const char* kCannotCreate = "Unable to create new object!";
// Type codes of folders whose objects may have black-box details.
constexpr int32_t kFirstObjectTypeCode = 99999;
constexpr int32_t kLastObjectTypeCode = 1400000;
// Kinds whose loading the fill stage tracks.
constexpr int32_t kFirstTrackedKind = 1;
constexpr int32_t kLastTrackedKind = 13;
constexpr int32_t kStagePerKind = 1000;

TWinAdminPartFactory& PartFactory() {
  static TWinAdminPartFactory factory;
  return factory;
}

TWinAdmin*& Instance() {
  static TWinAdmin* instance = nullptr;
  return instance;
}

// The object whose black-box flag hides an instance's details.
const TKuvoObject* BlackBoxSubject(TInstanceObject* instance) {
  if (auto* process_instance = dynamic_cast<TBasicProcessInstance*>(instance))
    return process_instance->GetReferencedObject();
  if (auto* flow_instance = dynamic_cast<TFlowInstance*>(instance)) return flow_instance->GetFlow();
  return nullptr;
}

}  // namespace

void RegisterWinAdminPart(TWinAdminPartFactory factory) { PartFactory() = std::move(factory); }

TWinAdmin& TWinAdmin::GetInstance() {
  if (Instance() == nullptr) Instance() = new TWinAdmin();
  return *Instance();
}

void TWinAdmin::ReleaseInstance() {
  delete Instance();
  Instance() = nullptr;
}

bool TWinAdmin::HasInstance() { return Instance() != nullptr; }

TWinAdmin::TWinAdmin() {
  if (PartFactory()) {
    // Whatever a layer above keeps here must not stop the program's windows
    // from starting: a failure is told and the administrator goes on.
    try {
      FPart = PartFactory()();
    } catch (const std::exception& error) {
      ShowErrorMessage(error.what());
    }
  }
  if (TKuvoObserverCenter* center = ControllerObserverCenter()) {
    center->AddObserver(this);
    FObserving = true;
  }
  FPreviousPlanAdmin = PlanWindowAdminSlot().Register(this);
}

TWinAdmin::~TWinAdmin() {
  if (PlanWindowAdminSlot().Get() == this) PlanWindowAdminSlot().Register(FPreviousPlanAdmin);
  if (FObserving)
    if (TKuvoObserverCenter* center = ControllerObserverCenter()) center->RemoveObserver(this);
  FPart.reset();
}

// ---------------------------------------------------------------- opening objects

IAdminWindow* TWinAdmin::OpenObject(TKuvoObject* object, bool silent) {
  if (object == nullptr) return nullptr;
  if (object->IsStub()) {
    ShowInfoMessage(ReplaceAllText(kNoSuchObject, "%s", object->GetDisplayNameWithType()));
    return nullptr;
  }
  return OpenWindow(object->GetTypeId(), object->GetId(), silent, false, nullptr);
}

IAdminWindow* TWinAdmin::OpenWindow(int32_t type_code, int32_t object_id, bool silent, bool object_given,
                                    TKuvoObject* object) {
  struct TThreadWindows {
    const TWinAdmin& admin;
    bool disabled;
    ~TThreadWindows() {
      if (disabled && admin.OnEnableThreadWindows) admin.OnEnableThreadWindows();
    }
  } windows{*this, !object_given};
  if (windows.disabled && OnDisableThreadWindows) OnDisableThreadWindows();
  if (object_id < 0) object_id = 0;
  if (IAdminWindow* window = FindWindow(type_code, object_id)) {
    if (window->IsMinimized()) window->Restore();
    if (!silent) window->ShowAndFocus();
    return window;
  }
  if (!CheckTypeLoaded(type_code, true)) return nullptr;
  if (object_id == 0 && !TKuvoController::IsEditableTypeId(type_code, false)) {
    ShowErrorMessage(kCannotCreate);
    return nullptr;
  }
  if (type_code > kFirstObjectTypeCode && type_code < kLastObjectTypeCode) {
    if (!object_given) {
      IObjectCache* cache = GetObjectCache();
      object = cache != nullptr ? cache->GetObjectById(object_id, type_code) : nullptr;
    }
    if (object != nullptr && object->GetBlackBox())
      ShowWarningMessage(ReplaceAllText(kBlackBox, "%s", object->GetDisplayNameWithType()));
  }
  return nullptr;
}

IAdminWindow* TWinAdmin::FindWindow(int32_t type_code, int32_t /*object_id*/) const {
  return type_code == 0 ? MainForm : nullptr;
}

bool TWinAdmin::CheckTypeLoaded(int32_t type_code, bool ask) const {
  const int32_t kind = GetSTypeID(type_code);
  bool loaded = true;
  if (kind >= kFirstTrackedKind && kind <= kLastTrackedKind)
    if (auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache()))
      loaded = cache->GetFillStage() < kind * kStagePerKind;
  if (!loaded && ask) ShowInfoMessage(kStillLoading);
  return loaded;
}

void TWinAdmin::ShowBlackBoxMessage(TInstanceObject* instance) {
  const TKuvoObject* subject = BlackBoxSubject(instance);
  if (subject == nullptr || !subject->GetBlackBox()) return;
  ShowWarningMessage(ReplaceAllText(kBlackBox, "%s", subject->GetDisplayNameWithType()));
}

void TWinAdmin::ShowBlackBoxMessage(TBasicProcessInstance& instance) { ShowBlackBoxMessage(&instance); }

TKuvoObject* TWinAdmin::HandleObjectNotFound(int32_t type_code, const std::string& name, const std::string& text) {
  switch (AskNoObjectFound(text)) {
    case 0:
      return CreateNewObject(GetLongTypeID(type_code), name);
    case 1:
      return SearchObject(type_code, text);
    default:
      return nullptr;
  }
}

// ---------------------------------------------------------------- the window list

void TWinAdmin::RegisterWindow(IAdminWindow* window) {
  if (window != nullptr && std::find(FWindows.begin(), FWindows.end(), window) == FWindows.end())
    FWindows.push_back(window);
}

void TWinAdmin::UnregisterWindow(IAdminWindow* window) {
  const auto it = std::find(FWindows.begin(), FWindows.end(), window);
  if (it != FWindows.end()) FWindows.erase(it);
}

void TWinAdmin::ShowPreviousWindow(IAdminWindow* window) { StepWindow(window, -1); }

void TWinAdmin::ShowNextWindow(IAdminWindow* window) { StepWindow(window, 1); }

void TWinAdmin::StepWindow(IAdminWindow* window, int32_t step) {
  const auto it = std::find(FWindows.begin(), FWindows.end(), window);
  if (it == FWindows.end() || FWindows.size() < 2) {
    if (OnBeep) OnBeep();
    return;
  }
  const int32_t count = WindowCount();
  const auto index = static_cast<int32_t>(it - FWindows.begin());
  ShowWindowByIndex((index + step + count) % count);
}

void TWinAdmin::ShowWindowByIndex(int32_t index) {
  if (index < 0 || index >= WindowCount()) return;
  IAdminWindow* window = FWindows[static_cast<size_t>(index)];
  if (window->IsMinimized()) window->Restore();
  window->ShowAndFocus();
}

int32_t TWinAdmin::GetWindowImageIndex(int32_t index) const { return index >= WindowCount() ? -1 : 0; }

void TWinAdmin::FillWindowMenu(TAdminMenuItem& menu_item) {
  while (!menu_item.Items.empty() && menu_item.Items.front()->OnClick)
    menu_item.Items.erase(menu_item.Items.begin());
  menu_item.SubMenuImages = &SmallImages();
  for (int32_t i = 0; i < WindowCount(); ++i) {
    auto item = std::make_unique<TAdminMenuItem>();
    item->Caption = FWindows[static_cast<size_t>(i)]->GetCaption();
    item->ImageIndex = GetWindowImageIndex(i);
    item->Tag = i;
    item->OnClick = [this](TAdminMenuItem& clicked) { WindowMenuItemClick(clicked); };
    menu_item.Items.insert(menu_item.Items.begin() + i, std::move(item));
  }
}

void TWinAdmin::WindowMenuItemClick(const TAdminMenuItem& item) { ShowWindowByIndex(item.Tag); }

// ---------------------------------------------------------------- other services

void TWinAdmin::ShowObjectLocation(TKuvoObject* object) {
  if (object == nullptr) return;
  auto* types = dynamic_cast<ITypeManagement*>(GetObjectCache());
  std::string path;
  for (IFolder* folder = types != nullptr ? types->GetTypeById(object->GetTypeId()) : nullptr; folder != nullptr;
       folder = folder->GetParentFolder())
    path = path.empty() ? folder->GetName() : folder->GetName() + "\\" + path;
  ShowInfoMessage(path);
}

void TWinAdmin::NotifyObjectDeleted(TKuvoObject* object) {
  if (TKuvoObserverCenter* center = ControllerObserverCenter()) center->NotifyTypeDeleted(object);
}

}  // namespace kuvo
