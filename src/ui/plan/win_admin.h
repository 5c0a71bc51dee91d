// TWinAdmin: the process-wide window administrator of the modelling
// application. Windows, the object cache and the plan editor ask it to open
// the editor window of a model object, to step through the open windows, to
// build the window menu, to show where an object is filed and to relay
// deletions to the observers of the application controller.
//
// No editor windows exist in this program: opening an object checks what a
// window would need (a stub, a kind still being loaded, a black box) and
// answers nil; the search, selection, creation and documentation entries give
// their fixed answers. Windows that a host does show can be registered and
// take part in the window list and menu in the order of registration.
//
// The administrator keeps, for a layer above the plan editor, what that layer
// registered to live with it (the balance-value text export definitions of
// the exchange layer: exchange/bil_val_admin.h). A failure while making it is
// reported and the administrator starts without it.
//
// Ownership: GetInstance creates the one administrator on first use; it
// lives until ReleaseInstance (program end). Registered windows are
// borrowed and must be unregistered before they go; the main form likewise.
// Threads: the main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/core/model_interfaces.h"
#include "ui/common/canvas.h"
#include "ui/plan/plan_window_admin.h"

namespace kuvo {

class TBasicProcessInstance;
class TInstanceObject;
class TKuvoObject;

// A window the administrator knows: an editor window, or the main form.
class IAdminWindow {
 public:
  virtual std::string GetCaption() const = 0;
  virtual bool IsMinimized() const = 0;
  virtual void Restore() = 0;
  // Shows the window and gives it the focus.
  virtual void ShowAndFocus() = 0;

 protected:
  virtual ~IAdminWindow() = default;
};

// A menu item of the window menu, without a toolkit: the window draws it.
struct TAdminMenuItem {
  std::string Caption;
  int32_t ImageIndex = -1;
  int32_t Tag = 0;
  std::function<void(TAdminMenuItem&)> OnClick;
  // The sub-items (owned) and the image list they draw from (borrowed).
  std::vector<std::unique_ptr<TAdminMenuItem>> Items;
  const TImageList* SubMenuImages = nullptr;
};

// What a layer above keeps with the administrator for its lifetime.
class IWinAdminPart {
 public:
  virtual ~IWinAdminPart() = default;
};
// The factory is called once when the administrator is created; a later
// registration replaces an earlier one (nil removes it).
using TWinAdminPartFactory = std::function<std::unique_ptr<IWinAdminPart>()>;
void RegisterWinAdminPart(TWinAdminPartFactory factory);

class TWinAdmin final : public IPlanWindowAdmin, public I_KuvoObserver {
 public:
  // The administrator, created on first use; it registers itself as the
  // plan editor's window administrator.
  static TWinAdmin& GetInstance();
  // Frees the administrator (program end, tests); nothing when none exists.
  static void ReleaseInstance();
  static bool HasInstance();

  TWinAdmin(const TWinAdmin&) = delete;
  TWinAdmin& operator=(const TWinAdmin&) = delete;

  // What the registered factory made; nil without one or after a failure.
  IWinAdminPart* Part() const { return FPart.get(); }

  // ---- Opening objects ----

  // Nil for no object; a stub is reported ("The object "%s" does not exist
  // in the current database.") and nil; otherwise OpenWindow.
  IAdminWindow* OpenObject(TKuvoObject* object, bool silent);
  // See the class comment; nil unless a known window is found.
  IAdminWindow* OpenWindow(int32_t type_code, int32_t object_id, bool silent, bool object_given,
                           TKuvoObject* object);
  // The main form for type code 0 (nil without one), nil otherwise.
  IAdminWindow* FindWindow(int32_t type_code, int32_t object_id) const;
  // Whether the objects of the type code's kind are in the object cache. A
  // background fill loads the kinds in falling type order and lowers the
  // cache's fill stage as it goes (3999 once the flows are in, 2999 once the
  // processes are): kind c (1 to 13) is loaded once the stage is below
  // c × 1000, and every kind is while no fill runs (stage 0). With `ask`, a
  // kind not loaded is reported ("The loading process is still in progress.
  // The desired action couldn't be executed.").
  bool CheckTypeLoaded(int32_t type_code, bool ask) const;
  // "%s is a black box module. Details are not available." for a process or
  // flow instance whose process, sub-plan or flow is a black box.
  void ShowBlackBoxMessage(TInstanceObject* instance);
  // The question for an object that was not found: create (CreateNewObject),
  // search (SearchObject) or cancel (nil).
  TKuvoObject* HandleObjectNotFound(int32_t type_code, const std::string& name, const std::string& text);

  // ---- The window list and menu ----

  // Appends a window to the list (once).
  void RegisterWindow(IAdminWindow* window);
  // Removes its first occurrence.
  void UnregisterWindow(IAdminWindow* window);
  int32_t WindowCount() const { return static_cast<int32_t>(FWindows.size()); }
  // The window before or after this one, wrapping round; a warning beep
  // when the window is not listed or is the only one.
  void ShowPreviousWindow(IAdminWindow* window);
  void ShowNextWindow(IAdminWindow* window);
  void ShowWindowByIndex(int32_t index);
  // -1 at or past the end of the list, else 0.
  int32_t GetWindowImageIndex(int32_t index) const;
  // Replaces the leading sub-items that have a click handler by one item per
  // window; items without a handler (fixed entries below) stay.
  void FillWindowMenu(TAdminMenuItem& menu_item);
  void WindowMenuItemClick(const TAdminMenuItem& item);

  // ---- Other services ----

  // An information message with the folder path of the object's kind.
  void ShowObjectLocation(TKuvoObject* object);
  // Tells the observers of the application controller.
  void NotifyObjectDeleted(TKuvoObject* object);

  // ---- Entry points with fixed answers ----

  TKuvoObject* CreateNewObject(int32_t /*type_id*/, const std::string& /*name*/) { return nullptr; }
  TKuvoObject* SearchObject(int32_t /*type_code*/, const std::string& /*text*/) { return nullptr; }
  TKuvoObject* SelectObject() { return nullptr; }
  void ShowInfo() {}
  std::string ShowDocumentation(TKuvoObject* /*object*/, bool /*editable*/, const std::string& text) { return text; }
  void RefreshAllWindows() {}
  void RefreshAfterDelete() {}
  bool IsObjectInUse(TKuvoObject* /*object*/) { return false; }
  void NotifyProjectClosed() {}
  void ApplicationHint() {}

  // ---- IPlanWindowAdmin ----

  bool IsEditingAllowed(const TPlan& /*plan*/) override { return false; }
  bool EditProcessInstance(TBasicProcessInstance& /*instance*/, bool /*editable*/) override { return false; }
  void ShowBlackBoxMessage(TBasicProcessInstance& instance) override;
  void OpenObject(TKuvoObject* object) override { OpenObject(object, false); }

  // ---- I_KuvoObserver: nothing ----

  void ObjectAdded(const TObservedObject& /*object*/) override {}
  void ObjectChanged(const TObservedObject& /*object*/) override {}
  void ObjectDeleted(const TObservedObject& /*object*/) override {}

  // ---- Hooks of the host program ----

  // The main form (borrowed; nil without an application).
  IAdminWindow* MainForm = nullptr;
  // A warning beep.
  std::function<void()> OnBeep;
  // The thread's top-level windows are disabled while a window is opened
  // and enabled again on every way out.
  std::function<void()> OnDisableThreadWindows;
  std::function<void()> OnEnableThreadWindows;

 private:
  TWinAdmin();
  ~TWinAdmin() override;
  // The window `step` places after this one (before for a negative step),
  // wrapping round; a beep when there is none to go to.
  void StepWindow(IAdminWindow* window, int32_t step);

  std::vector<IAdminWindow*> FWindows;
  std::unique_ptr<IWinAdminPart> FPart;
  IPlanWindowAdmin* FPreviousPlanAdmin = nullptr;
  bool FObserving = false;
};

}  // namespace kuvo
