#include "ui/plan/plan_gestures.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "foundation/busy_cursor.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "model/flows/flow.h"
#include "model/flows/io_type.h"
#include "model/plans/basic_process_instance.h"
#include "model/plans/disassembly_link.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "model/processes/process.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/plan_element_control.h"
#include "ui/plan/plan_window_admin.h"
#include "ui/plan/process_box.h"

namespace kuvo {

namespace {

constexpr const char* kNoConnection = "No connection possible!";
constexpr const char* kWasteFlowConnected = "Waste flow %s was connected!";
constexpr const char* kInvalidCrossReference = "Variable flow quantities: Invalid cross reference!";
// Process types whose instances take variable flows on any side.
constexpr int32_t kVariableFlowTypeA = 4;
constexpr int32_t kVariableFlowTypeB = 5;

bool Contains(const TPlanWidget& w, int32_t x, int32_t y) {
  return w.Visible && x >= w.Left && x < w.Left + w.Width && y >= w.Top && y < w.Top + w.Height;
}

// The exchanges of a side that are marked (IO type other than plain): of the
// process, or of the sub-plan's balance.
int CountMarkedExchanges(TBasicProcessInstance& instance, bool is_input) {
  if (TProcess* process = instance.GetProcess()) return process->CountMarkedExchanges(is_input, false, false);
  if (auto* plan = dynamic_cast<TPlan2*>(instance.GetReferencedObject())) {
    std::unique_ptr<TIOList> balance = plan->BuildBalanceIOList(is_input, TIOType::iotPlain);
    const int count = balance->CountMarkedExchanges(false, false);
    balance->ClearList(true);
    return count;
  }
  return 0;
}

// Whether the instance takes a flow of variable quantity on that side: a
// placeholder and a process of dynamic flow type 4 or 5 take any; a
// sub-plan takes it where it has the flow open on that side.
bool AcceptsVariableFlow(TBasicProcessInstance& instance, TFlowBase* flow, bool is_input) {
  TKuvoObject* object = instance.GetReferencedObject();
  if (object == nullptr) return true;
  if (TProcess* process = instance.GetProcess()) {
    const int32_t type = process->GetDynamicFlowType();
    return type == kVariableFlowTypeA || type == kVariableFlowTypeB;
  }
  if (auto* plan = dynamic_cast<TPlan2*>(object)) return plan->HasOpenFlow(flow, is_input, TIOType::iotPlain);
  return false;
}

// The flow as an exchange of the side, as a valuable ("X") exchange: a
// secondary output (marked "*") is waste.
bool HasFlow(TBasicProcessInstance& instance, TFlowBase* flow, bool is_input) {
  return instance.HasFlow(flow, is_input, TIOType::iotValuable);
}

}  // namespace

TPlanGestures::TPlanGestures(TPlan& plan) : FPlan(plan) {}

void TPlanGestures::Changed() const {
  if (OnOverlayChanged) OnOverlayChanged();
}

void TPlanGestures::StartOverlay() {
  FOverlay = true;
  FPlan.StartDragOverlay();
  Changed();
}

void TPlanGestures::EndOverlay() {
  FOverlay = false;
  FPlan.EndDragOverlay(true);
  Changed();
}

void TPlanGestures::DrawOverlay() {
  if (FBandActive)
    FPlan.DrawRubberBand({FOrigin.X, FOrigin.Y, FEnd.X, FEnd.Y});
  else if (FConnecting)
    FPlan.DrawConnectLine(FOrigin, FEnd);
  Changed();
}

// ---------------------------------------------------------------- hit tests

TAnfasser* TPlanGestures::HandleAt(int32_t x, int32_t y) const {
  if (TAnfasser* active = FPlan.activeAnfasser(); active != nullptr && Contains(*active, x, y)) return active;
  bool any_arrow = false;
  const TSelectionList& selection = FPlan.GetSelectionList();
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    TKuvoPlanControl* box = (*it)->Control;
    if (box == nullptr) {
      any_arrow = true;
      continue;
    }
    for (int n = 8; n >= 1; --n)
      if (TAnfasser* handle = box->GetHandle(n); handle != nullptr && Contains(*handle, x, y)) return handle;
  }
  if (!any_arrow) return nullptr;
  for (auto it = FPlan.Arrows.rbegin(); it != FPlan.Arrows.rend(); ++it) {
    if (!(*it)->Selected()) continue;
    for (int i = (*it)->PointCount() - 1; i >= 0; --i)
      if (TAnfasser* handle = (*it)->GetHandle(i); handle != nullptr && Contains(*handle, x, y)) return handle;
  }
  return nullptr;
}

TProzessInstanz* TPlanGestures::ConnectHandleAt(int32_t x, int32_t y, bool& input_side) const {
  const TSelectionList& selection = FPlan.GetSelectionList();
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    auto* box = dynamic_cast<TProzessInstanz*>((*it)->Control);
    if (box == nullptr) continue;
    if (box->OutputHandle() != nullptr && Contains(*box->OutputHandle(), x, y)) {
      input_side = false;
      return box;
    }
    if (box->InputHandle() != nullptr && Contains(*box->InputHandle(), x, y)) {
      input_side = true;
      return box;
    }
  }
  return nullptr;
}

TKuvoPlanControl* TPlanGestures::BoxAt(int32_t x, int32_t y) const {
  // The last child lies on top; the plan's hit grid knows it without
  // testing every box.
  return FPlan.ElementAt(x, y);
}

// ---------------------------------------------------------------- routing

void TPlanGestures::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  FTarget = TTarget::None;
  if (TAnfasser* handle = HandleAt(x, y)) {
    if (IgnoreNextMouseDown) {
      IgnoreNextMouseDown = false;
      return;
    }
    if (button != TMouseButton::Left || !FPlan.Editable) return;
    FTarget = TTarget::Handle;
    FHandle = handle;
    handle->MouseDown(shift, x - handle->Left, y - handle->Top);
    return;
  }
  bool input_side = false;
  if (TProzessInstanz* box = ConnectHandleAt(x, y, input_side)) {
    if (IgnoreNextMouseDown) {
      IgnoreNextMouseDown = false;
      return;
    }
    if (button != TMouseButton::Left || !FPlan.Editable || FOverlay || FPlan.DragCanvas() != nullptr) return;
    FTarget = TTarget::ConnectHandle;
    FConnectBox = box;
    FConnectInput = input_side;
    BeginConnect(x, y);
    return;
  }
  if (TKuvoPlanControl* box = BoxAt(x, y)) {
    FTarget = TTarget::Box;
    FBox = box;
    box->MouseDown(button, shift, x - box->Left, y - box->Top);
    return;
  }
  FTarget = TTarget::Background;
  BackgroundMouseDown(button, shift, x, y);
}

void TPlanGestures::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  switch (FTarget) {
    case TTarget::Handle:
      if (FHandle == FPlan.activeAnfasser()) FHandle->MouseMove(shift, x - FHandle->Left, y - FHandle->Top);
      break;
    case TTarget::ConnectHandle:
      if (shift.Left) DragConnect(x, y);
      break;
    case TTarget::Box:
      FBox->MouseMove(shift, x - FBox->Left, y - FBox->Top);
      break;
    case TTarget::Background:
      BackgroundMouseMove(shift, x, y);
      break;
    case TTarget::None:
      break;
  }
}

void TPlanGestures::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  const TTarget target = FTarget;
  FTarget = TTarget::None;
  switch (target) {
    case TTarget::Handle:
      if (FHandle == FPlan.activeAnfasser()) FHandle->MouseUp(shift, x - FHandle->Left, y - FHandle->Top);
      break;
    case TTarget::ConnectHandle:
      FEnd = {x, y};
      EndConnect(FConnectInput, FConnectBox);
      break;
    case TTarget::Box:
      FBox->MouseUp(button, shift, x - FBox->Left, y - FBox->Top);
      break;
    case TTarget::Background:
      BackgroundMouseUp(button, shift, x, y);
      break;
    case TTarget::None:
      break;
  }
  FBox = nullptr;
  FHandle = nullptr;
  FConnectBox = nullptr;
}

void TPlanGestures::DblClick(TShiftState /*shift*/, int32_t x, int32_t y) {
  if (HandleAt(x, y) != nullptr) return;
  bool input_side = false;
  if (ConnectHandleAt(x, y, input_side) != nullptr) return;
  if (TKuvoPlanControl* box = BoxAt(x, y)) {
    box->DblClick();
    return;
  }
  BackgroundDblClick();
}

void TPlanGestures::KeyUp(uint16_t key) {
  if (key != VK_DELETE || !FPlan.Editable) return;
  // The boxes and handles of a running gesture may go with the selection.
  FTarget = TTarget::None;
  FBox = nullptr;
  FHandle = nullptr;
  FConnectBox = nullptr;
  FPlan.KeyUp(key);
}

bool TPlanGestures::DragOver(int32_t x, int32_t y) {
  if (!FPlan.Editable) return false;
  return OnDragOver ? OnDragOver(x, y) : true;
}

void TPlanGestures::DragDrop(int32_t x, int32_t y) {
  if (FPlan.Editable && OnDragDrop) OnDragDrop(x, y);
}

// ---------------------------------------------------------------- the background

void TPlanGestures::BackgroundMouseDown(TMouseButton button, TShiftState shift, int32_t x_view, int32_t y_view) {
  const int32_t s = FPlan.ViewScale();
  const int32_t x = ToModel(x_view, s);
  const int32_t y = ToModel(y_view, s);
  FPlan.HitArrow = nullptr;
  for (const auto& arrow : FPlan.Arrows)
    if (arrow->HitTest(x, y)) {
      FPlan.HitArrow = arrow.get();
      break;
    }
  TFlussInstanz* hit = FPlan.HitArrow;
  bool view_position = false;
  if (!FOverlay) {
    if (button == TMouseButton::Right) {
      if (hit == nullptr || !hit->Selected()) {
        FPlan.CommitSelectionPanelEdits();
        FPlan.DeselectAll();
        if (hit != nullptr) hit->Select();
      }
    } else if (button == TMouseButton::Left && !IgnoreNextMouseDown) {
      const TCaptionEdit& edit = FPlan.CaptionEdit();
      if (FPlan.Editable && x_view >= edit.Left && x_view <= edit.Left + edit.Width && y_view >= edit.Top &&
          y_view <= edit.Top + edit.Height) {
        FPlan.ShowCaptionEditor();
        FTarget = TTarget::None;
        return;
      }
      if (hit == nullptr) {
        FPlan.CommitSelectionPanelEdits();
        FPlan.DeselectAll();
        FOrigin = {ToView(x, s), ToView(y, s)};
        FBandActive = true;
        FPlan.CaptionEdit().Visible = false;
        // The band starts at once; other pending events wait for the
        // gesture (handling them here could end or change it under us).
        FEnd = FOrigin;
        StartOverlay();
        view_position = true;
      } else if (!hit->Selected()) {
        FPlan.CommitSelectionPanelEdits();
        FPlan.DeselectAll();
        hit->Select();
      } else if (FPlan.Editable) {
        if (TzrPoint* bend = hit->InsertBend(x, y)) {
          const int index = hit->IndexOfPoint(bend->RoutePoint);
          if (TAnfasser* handle = hit->GetHandle(index)) {
            FTarget = TTarget::Handle;
            FHandle = handle;
            handle->MouseDown(shift, ToView(x, s) - handle->Left, ToView(y, s) - handle->Top);
          }
          view_position = true;
        }
      }
    }
  }
  if (IgnoreNextMouseDown)
    IgnoreNextMouseDown = false;
  else if (OnFocusPlan)
    OnFocusPlan();
  if (OnMouseDown) {
    if (view_position)
      OnMouseDown(button, shift, ToModel(ToView(x, s), s), ToModel(ToView(y, s), s));
    else
      OnMouseDown(button, shift, x, y);
  }
}

void TPlanGestures::BackgroundMouseMove(TShiftState /*shift*/, int32_t x, int32_t y) {
  if (!FBandActive) return;
  FEnd = {std::max(0, x), std::max(0, y)};
  DrawOverlay();
}

void TPlanGestures::BackgroundMouseUp(TMouseButton /*button*/, TShiftState shift, int32_t x, int32_t y) {
  LastMouseUpShift = shift;
  if (!FBandActive) return;
  const int32_t s = FPlan.ViewScale();
  const int32_t left = ToModel(std::min(FOrigin.X, x), s);
  const int32_t top = ToModel(std::min(FOrigin.Y, y), s);
  const int32_t right = ToModel(std::max(FOrigin.X, x), s);
  const int32_t bottom = ToModel(std::max(FOrigin.Y, y), s);
  // One notification for the whole band.
  bool selected = false;
  FPlan.BeginSelectionUpdate();
  for (int i = 0; i < FPlan.ElementCount(); ++i) {
    TKuvoPlanControl* box = FPlan.GetElement(i);
    if (box->IsInside(left, top, right, bottom)) {
      box->Select();
      selected = true;
    }
  }
  FPlan.EndSelectionUpdate();
  if (selected) FPlan.SelectionChanged();
  FBandActive = false;
  EndOverlay();
}

void TPlanGestures::BackgroundDblClick() {
  TFlussInstanz* hit = FPlan.HitArrow;
  if (hit == nullptr) {
    FPlan.ResetSelection();
    return;
  }
  IPlanWindowAdmin& admin = GetPlanWindowAdmin();
  if (LastMouseUpShift.Ctrl && admin.IsEditingAllowed(FPlan)) {
    if (TFlowInstance* flow_instance = hit->FlowInstance(); flow_instance != nullptr && flow_instance->GetFlow())
      admin.OpenObject(flow_instance->GetFlow());
  } else {
    hit->SelectAlone();
    FPlan.ExpandSelectionPanel();
  }
  IgnoreNextMouseDown = true;
}

// ---------------------------------------------------------------- connecting

void TPlanGestures::BeginConnect(int32_t x, int32_t y) {
  FOrigin = {x, y};
  FEnd = {x, y};
  FConnecting = true;
  StartOverlay();
  DrawOverlay();
}

void TPlanGestures::DragConnect(int32_t x, int32_t y) {
  FEnd = {x, y};
  DrawOverlay();
}

bool TPlanGestures::CheckCrossReference(TProzessInstanz* source, TProzessInstanz* sink, TFlussInstanz* arrow,
                                        TFlowBase* flow) {
  TPlan2* plan = FPlan.BasicP();
  if (plan == nullptr) return false;
  TBasicProcessInstance* from = source != nullptr ? source->BasicPI() : nullptr;
  TBasicProcessInstance* to = sink != nullptr ? sink->BasicPI() : nullptr;
  TFlowInstance* flow_instance = arrow != nullptr ? arrow->FlowInstance() : nullptr;
  bool refused = false;
  if (from == nullptr && to != nullptr && flow_instance != nullptr)
    refused = plan->IsReachable(flow_instance, to);
  else if (from != nullptr && to != nullptr)
    refused = plan->IsReachable(from, to);
  else if (from != nullptr && to == nullptr && flow_instance != nullptr)
    refused = plan->IsReachable(from, flow_instance);
  auto* dynamic = dynamic_cast<TFlow*>(flow);
  if (!refused && dynamic != nullptr && HasDynamicConversion(*dynamic) && to != nullptr &&
      AcceptsVariableFlow(*to, flow, true))
    refused = from == nullptr || !AcceptsVariableFlow(*from, flow, false);
  if (refused) ShowWarningMessage(kInvalidCrossReference);
  return !refused;
}

bool TPlanGestures::ConnectToArrow(bool input_side, TProzessInstanz* box, bool& error) {
  const int32_t s = FPlan.ViewScale();
  const int32_t x = ToModel(FEnd.X, s);
  const int32_t y = ToModel(FEnd.Y, s);
  TBasicProcessInstance* instance = box->BasicPI();
  bool found = false;
  for (size_t i = 0; i < FPlan.Arrows.size(); ++i) {
    TFlussInstanz* arrow = FPlan.Arrows[i].get();
    if (!arrow->HitTest(x, y)) continue;
    found = true;
    TFlowBase* flow = arrow->FlowInstance() != nullptr ? arrow->FlowInstance()->GetFlow() : nullptr;
    if (instance != nullptr && flow != nullptr && instance->HasFlow(flow, input_side, TIOType::iotPlain) &&
        !instance->IsFlowConnected(flow, input_side)) {
      const bool allowed = input_side ? CheckCrossReference(nullptr, box, arrow, flow)
                                      : CheckCrossReference(box, nullptr, arrow, flow);
      if (!allowed) {
        error = true;
        return true;
      }
      arrow->ConnectTo(box, input_side ? 1 : 0);
      return true;
    }
    if (OnBeep) OnBeep();
  }
  return found;
}

bool TPlanGestures::ConnectToBox(bool input_side, TProzessInstanz* box, TProzessInstanz* target, bool& error) {
  TProzessInstanz* source = input_side ? target : box;
  TProzessInstanz* sink = input_side ? box : target;
  TBasicProcessInstance* from = source->BasicPI();
  TBasicProcessInstance* to = sink->BasicPI();
  TPlan2* plan = FPlan.BasicP();
  if (from == nullptr || to == nullptr || plan == nullptr) return true;
  std::unique_ptr<TIOList> candidates = plan->GetConnectableFlows(*from, *to);
  struct TFree {
    TIOList& list;
    ~TFree() { list.ClearList(true); }
  } free_candidates{*candidates};
  if (from->GetEndOfLifeType() == kEndOfLifeRest || to->GetEndOfLifeType() == kEndOfLifeProduct) {
    ShowWarningMessage(kNoConnection);
    error = true;
    return true;
  }
  bool several = candidates->Count() != 1;
  if (!several) {
    TFlowBase* flow = candidates->GetItem(0)->GetFlow();
    if (!CheckCrossReference(source, sink, nullptr, flow)) {
      error = true;
      return true;
    }
    const bool source_connected = from->IsFlowConnected(flow, false);
    const bool sink_connected = to->IsFlowConnected(flow, true);
    if (!source_connected && !sink_connected) {
      auto arrow = std::make_unique<TFlussInstanz>(FPlan, flow);
      arrow->ConnectTo(source, 0);
      arrow->ConnectTo(sink, 1);
      FPlan.Arrows.push_back(std::move(arrow));
      if (!HasFlow(*from, flow, false) && !HasFlow(*to, flow, true)) {
        // The user reads the message with the normal cursor.
        const TCursorGuard normal = PushCursor(crDefault);
        ShowInfoMessage(ReplaceAllText(kWasteFlowConnected, "%s", flow->GetDisplayNameWithType()));
      }
    } else if (source_connected != sink_connected) {
      for (const auto& arrow : FPlan.Arrows) {
        TFlowInstance* fi = arrow->FlowInstance();
        if (fi == nullptr || fi->GetFlow() != flow) continue;
        if (!fi->IsConnected(from, false) && !fi->IsConnected(to, true)) continue;
        if (!sink_connected)
          arrow->ConnectTo(sink, 1);
        else
          arrow->ConnectTo(source, 0);
        break;
      }
    } else {
      several = true;
    }
  }
  if (several) {
    int count = 0;
    for (const auto& arrow : FPlan.Arrows)
      if (TFlowInstance* fi = arrow->FlowInstance(); fi != nullptr && fi->IsConnected(from, false) &&
                                                      fi->IsConnected(to, true))
        ++count;
    if (count >= CountMarkedExchanges(*from, false) || count >= CountMarkedExchanges(*to, true)) {
      ShowWarningMessage(kNoConnection);
      error = true;
      return true;
    }
  }
  if (from->GetEndOfLifeType() == kEndOfLifeDisassembling) from->ClearIOCache();
  return true;
}

void TPlanGestures::EndConnect(bool input_side, TProzessInstanz* box) {
  const TCursorGuard busy = PushCursor(crHourGlass);
  FPlan.DrawConnectLine(FOrigin, FEnd);
  FConnecting = false;
  EndOverlay();
  if (box == nullptr || FPlan.BasicP() == nullptr) return;
  // The target: the first other process box whose bounds hold the end.
  TProzessInstanz* target = nullptr;
  for (int i = 0; i < FPlan.ElementCount() && target == nullptr; ++i) {
    auto* candidate = dynamic_cast<TProzessInstanz*>(FPlan.GetElement(i));
    if (candidate != nullptr && candidate != box && FEnd.X >= candidate->Left &&
        FEnd.X < candidate->Left + candidate->Width && FEnd.Y >= candidate->Top &&
        FEnd.Y < candidate->Top + candidate->Height)
      target = candidate;
  }
  bool error = false;
  const bool found =
      target != nullptr ? ConnectToBox(input_side, box, target, error) : ConnectToArrow(input_side, box, error);
  if (!found || error) return;
  TPlan2* plan = FPlan.BasicP();
  if (IDisassemblyPart* part = GetProductModelPart(*plan); part != nullptr && part->GetDisassemblyModel() != nullptr)
    part->GetDisassemblyModel()->UpdateDisassembly();
  else
    plan->Calculate();
  FPlan.RecomputeFlowWidths();
  FPlan.RefreshView();
  FPlan.SetChange(true);
}

}  // namespace kuvo
