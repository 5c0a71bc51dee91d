// What the editor forms need of the window administrator: open an object in
// its editor window, let the user pick an object in the search window, and
// create a new object. The program's window administrator registers itself
// (EditorWindowsSlot); without one nothing opens, nothing is picked (this
// program has no search window of its own) and nothing is created.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/service_slot.h"
#include "ui/common/search_window_data.h"

namespace kuvo {

class TKuvoForm;
class TKuvoObject;

class IEditorWindows {
 public:
  // The object's editor window, opened or brought to the front; nil when the
  // object has none. The form stays the administrator's.
  virtual TKuvoForm* OpenObject(TKuvoObject* object) = 0;
  // The object the user picked among the kinds of the parametrization; nil
  // when none was picked.
  virtual TKuvoObject* SelectObject(const std::shared_ptr<ISearchWinParametrization>& parametrization) = 0;
  // A new stored object of the kind (a type id) with that name; nil when
  // none was made. The object is the object cache's.
  virtual TKuvoObject* CreateNewObject(int32_t type_id, const std::string& name) = 0;

 protected:
  virtual ~IEditorWindows() = default;
};

// The registration point (service_slot.h: the slot does not own it).
TServiceSlot<IEditorWindows>& EditorWindowsSlot();

// The registered administrator's answers, or the defaults told above.
TKuvoForm* OpenObjectWindow(TKuvoObject* object);
TKuvoObject* SelectObjectInSearch(const std::shared_ptr<ISearchWinParametrization>& parametrization);
TKuvoObject* CreateNewObjectOfType(int32_t type_id, const std::string& name);

}  // namespace kuvo
