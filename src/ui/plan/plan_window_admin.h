// What the plan editor asks of the window administrator: whether the form
// that holds a plan lets the user edit, opening a process instance's editor,
// and the black-box notice of an instance whose details are hidden.
//
// The modelling application registers its administrator here; without one
// the built-in answers hold: editing is never allowed by a form, no editor
// opens (so nothing is reported changed), and the black-box notice is shown
// as a warning.
//
// Threads: the thread that owns the plan controls.
#pragma once

#include "foundation/service_slot.h"

namespace kuvo {

class TBasicProcessInstance;
class TKuvoObject;
class TPlan;

class IPlanWindowAdmin {
 public:
  // Whether the form that shows the plan lets its user edit objects.
  virtual bool IsEditingAllowed(const TPlan& plan) = 0;
  // Opens the instance's editor (read-only unless `editable`); true when
  // the user changed the instance.
  virtual bool EditProcessInstance(TBasicProcessInstance& instance, bool editable) = 0;
  // Tells the user that the instance's process or sub-plan is a black box;
  // nothing for any other instance.
  virtual void ShowBlackBoxMessage(TBasicProcessInstance& instance) = 0;
  // Opens the object's editor window (an arrow's flow); nothing by default.
  virtual void OpenObject(TKuvoObject* /*object*/) {}

 protected:
  virtual ~IPlanWindowAdmin() = default;
};

// The registration point (the slot does not own the administrator).
TServiceSlot<IPlanWindowAdmin>& PlanWindowAdminSlot();
// The registered administrator, else the built-in one. Never nil.
IPlanWindowAdmin& GetPlanWindowAdmin();

}  // namespace kuvo
