#include "ui/plan/plan_window_admin.h"

#include "foundation/messages.h"
#include "foundation/strings.h"
#include "model/core/kuvo_object.h"
#include "model/plans/basic_process_instance.h"

namespace kuvo {

namespace {

class TBuiltInPlanWindowAdmin : public IPlanWindowAdmin {
 public:
  bool IsEditingAllowed(const TPlan& /*plan*/) override { return false; }
  bool EditProcessInstance(TBasicProcessInstance& /*instance*/, bool /*editable*/) override { return false; }
  void ShowBlackBoxMessage(TBasicProcessInstance& instance) override {
    const TKuvoObject* object = instance.GetReferencedObject();
    if (object == nullptr || !object->GetBlackBox()) return;
    ShowWarningMessage(ReplaceAllText("%s is a black box module. Details are not available.", "%s",
                                      object->GetDisplayNameWithType()));
  }
};

}  // namespace

TServiceSlot<IPlanWindowAdmin>& PlanWindowAdminSlot() {
  static TServiceSlot<IPlanWindowAdmin> slot;
  return slot;
}

IPlanWindowAdmin& GetPlanWindowAdmin() {
  static TBuiltInPlanWindowAdmin built_in;
  IPlanWindowAdmin* registered = PlanWindowAdminSlot().Get();
  return registered != nullptr ? *registered : built_in;
}

}  // namespace kuvo
