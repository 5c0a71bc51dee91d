// What the editor forms ask of the program around them: the window
// administrator (the next and previous window, the window list, the
// database manager, the storage location of an object, its documentation,
// the program information, the list of open windows) and the help viewer.
// The program registers its own; without one a form's navigation does
// nothing and every help request reports "No help available".
//
// The shared forms cannot see the plan editor's window administrator, so it
// answers through this interface.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

#include "foundation/service_slot.h"

namespace kuvo {

class TKuvoFormBase;
class TKuvoObject;

class IFormWindowAdmin {
 public:
  // Activates the window after / before the form's in the list of open
  // windows.
  virtual void ShowNextWindow(TKuvoFormBase& form) = 0;
  virtual void ShowPreviousWindow(TKuvoFormBase& form) = 0;
  // Pops the list of open windows up for the form.
  virtual void PopupWindowMenu(TKuvoFormBase& form) = 0;
  virtual void ShowInfo() = 0;
  // Opens the window of an object; type 0 and id 0 is the database manager.
  virtual void OpenWindow(int32_t type_id, int32_t id) = 0;
  // Shows the folder that stores the object.
  virtual void ShowObjectLocation(TKuvoObject* object) = 0;
  // Shows the object's documentation; true when its links changed.
  virtual bool ShowDocumentation(TKuvoObject* object, bool editable) = 0;
  // The form has closed.
  virtual void UnregisterWindow(TKuvoFormBase& form) = 0;

 protected:
  virtual ~IFormWindowAdmin() = default;
};

TServiceSlot<IFormWindowAdmin>& FormWindowAdminSlot();

// The help of the program, addressed by context number. Throws when it
// cannot help.
class IHelpViewer {
 public:
  virtual void ShowContext(int32_t context) = 0;
  virtual void ShowIndex() = 0;

 protected:
  virtual ~IHelpViewer() = default;
};

TServiceSlot<IHelpViewer>& HelpViewerSlot();

inline constexpr const char* kNoHelpText = "No help available";

}  // namespace kuvo
