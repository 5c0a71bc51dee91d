#include "ui/plan/plan_control.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>

#include "foundation/messages.h"
#include "foundation/program_settings.h"
#include "model/core/model_interfaces.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/io_type.h"
#include "model/flows/quantity.h"
#include "model/params/evaluation_context.h"
#include "model/plans/flow_instance.h"
#include "model/plans/plan.h"
#include "model/plans/plan_comment.h"
#include "model/processes/exchange.h"
#include "model/processes/exchange_list.h"
#include "ui/plan/comment_box.h"
#include "ui/plan/flow_arrow.h"
#include "ui/plan/plan_element_control.h"
#include "ui/plan/plan_window_admin.h"
#include "ui/plan/process_box.h"
#include "ui/plan/selection_panel.h"

namespace kuvo {

namespace {

// The subtitle under the caption (drawn with the plan font at half its size).
constexpr const char* kProcessPlanCaption = "Process plan";
constexpr const char* kReferenceQuantitiesCaption = "Reference quantities";
// At most this many dependent formulas are listed before deleting.
constexpr size_t kListedFormulas = 15;

// Puts the scroll box's positions back when it goes, whatever a toolkit did
// to them meanwhile (focusing or freeing a box may scroll another control
// into view); the user keeps looking at the same place of the plan.
class TScrollKeeper {
 public:
  explicit TScrollKeeper(IPlanScrollBox* box)
      : FBox(box), FX(box != nullptr ? box->GetScrollX() : 0), FY(box != nullptr ? box->GetScrollY() : 0) {}
  ~TScrollKeeper() {
    if (FBox != nullptr) FBox->SetScrollPosition(FX, FY);
  }
  TScrollKeeper(const TScrollKeeper&) = delete;
  TScrollKeeper& operator=(const TScrollKeeper&) = delete;

 private:
  IPlanScrollBox* FBox;
  int32_t FX;
  int32_t FY;
};


}  // namespace

TCaptionEdit::TCaptionEdit() {
  SetBounds(5, 3, 550, 32);
  Visible = false;
  Font.SetSize(14);
  Font.Style = uint64_t{1} << fsBold;
}

TPlan::TPlan() { SetBounds(0, 0, 1000, 1000); }

TPlan::~TPlan() {
  FDestroying = true;
  FSelectionPanel.reset();
  // Only the boxes and arrows go here; the model objects stay with their plan,
  // which is freed below only when the control was given it.
  KeepInstances = true;
  ClearPlan();
  FActiveHandle = nullptr;
  FDroppedHandles.clear();
  FPlan = nullptr;
  FOwnedPlan.reset();
}

// ---------------------------------------------------------------- the plan

void TPlan::LoadPlan(TPlan2* plan, bool calculate) {
  if (plan != nullptr && plan == FOwnedPlan.get()) {
    // Showing the plan it holds again: it stays the control's.
    try {
      LoadPlanInto(plan, calculate);
    } catch (...) {
      FOwnedPlan.reset();
      throw;
    }
    return;
  }
  // A plan handed over before is freed once its boxes and arrows are gone.
  std::unique_ptr<TPlan2> previous = std::move(FOwnedPlan);
  LoadPlanInto(plan, calculate);
}

void TPlan::LoadPlan(std::unique_ptr<TPlan2> plan, bool calculate) {
  std::unique_ptr<TPlan2> previous = std::move(FOwnedPlan);
  TPlan2* raw = plan.get();
  FOwnedPlan = std::move(plan);
  try {
    LoadPlanInto(raw, calculate);
  } catch (...) {
    FOwnedPlan.reset();
    throw;
  }
}

void TPlan::LoadPlanInto(TPlan2* plan, bool calculate) {
  if (FPlan != nullptr) {
    const bool keep = KeepInstances;
    KeepInstances = true;
    ClearPlan();
    KeepInstances = keep;
    FPlan = nullptr;
  }
  try {
    if (plan != nullptr && calculate) plan->Calculate();
    FPlan = plan;
    if (plan == nullptr) return;
    ShowPlan();
  } catch (...) {
    // Nothing half-shown stays: the boxes and arrows made so far go, the
    // plan's objects stay with the plan.
    const bool keep = KeepInstances;
    KeepInstances = true;
    ClearPlan();
    KeepInstances = keep;
    FPlan = nullptr;
    throw;
  }
}

void TPlan::ShowPlan() {
  FCaptionEdit.Text = FPlan->GetName();
  SizeCaptionEdit();
  Color = FPlan->GetIntProperty(0);
  for (int i = 0; i < FPlan->GetProcessInstanceCount(); ++i) {
    TProzessInstanz* box = TProzessInstanz::Create(*this, FPlan->GetProcessInstance(i));
    box->SetColorSelection(FInstanceColorSelection);
    if (FShowGraphics) box->LoadGraphic();
  }
  for (int i = 0; i < FPlan->GetCommentCount(); ++i) {
    TComment* comment = FPlan->GetComment(i);
    if (comment->IsUnplaced()) continue;
    TKommentar::Create(*this, comment);
  }
  for (int i = 0; i < FPlan->GetFlowInstanceCount(); ++i)
    Arrows.push_back(TFlussInstanz::CreateFor(*this, FPlan->GetFlowInstance(i)));
  GrowToPlan();
  RefreshFlowWidths();
  RefillSelectionPanel();
  SetChange(false);
}

std::unique_ptr<TPlan2> TPlan::ReleasePlan() {
  const bool keep = KeepInstances;
  KeepInstances = true;
  ClearPlan();
  KeepInstances = keep;
  FPlan = nullptr;
  return std::move(FOwnedPlan);
}

void TPlan::ClearPlan() {
  SetActiveAnfasser(nullptr);
  HitArrow = nullptr;
  MaxFlowAmount = 0.0;
  FlowWidthFactor = 1.0;
  DeselectAll();
  FContributions.Clear();
  // Arrows first: a box that frees its instance may free flow instances too.
  while (!Arrows.empty()) Arrows.pop_back();
  while (!FElements.empty()) FElements.pop_back();
  FBoxIndexValid = false;
  FHitGrid.Invalidate();
  FArrowIndexValid = false;
}

// ---------------------------------------------------------------- properties

std::string TPlan::GetCaption() const { return FPlan != nullptr ? FPlan->GetName() : std::string(); }

void TPlan::SetCaption(const std::string& caption) {
  if (FPlan != nullptr) FPlan->SetName(caption);
  FCaptionEdit.Text = caption;
  SizeCaptionEdit();
}

void TPlan::SizeCaptionEdit() {
  Canvas().Font = FCaptionEdit.Font;
  FCaptionEdit.Width = Canvas().TextWidth(FCaptionEdit.Text) + 20;
  FCaptionEdit.Height = Canvas().TextHeight("Xg") + 4;
}

void TPlan::ShowCaptionEditor() {
  FCaptionEdit.Width = 500;
  FCaptionEdit.Color = Color;
  FCaptionEdit.Text = GetCaption();
  FCaptionEdit.Visible = true;
  FCaptionEdit.Focused = true;
  FFocused = nullptr;
  CaptionEditEnter();
}

void TPlan::CaptionEditEnter() {
  DeselectAll();
  FCaptionBeforeEdit = FCaptionEdit.Text;
  if (!Editable) FCaptionEdit.Focused = false;
}

void TPlan::CaptionEditKeyPress(char key) {
  if (key == 27) FCaptionEdit.Text = FCaptionBeforeEdit;
  if (key == 13) {
    FCaptionEdit.Focused = false;
    CaptionEditExit();
  }
}

void TPlan::CaptionEditExit() {
  FCaptionBeforeEdit.clear();
  if (FCaptionEdit.Text != GetCaption()) {
    SetCaption(FCaptionEdit.Text);
    SetChange(true);
  }
  FCaptionEdit.Visible = false;
  SizeCaptionEdit();
}

void TPlan::SetChange(bool value) {
  FChange = value;
  if (OnChanged) OnChanged();
}

void TPlan::SetViewScale(int32_t value) {
  if (value <= 0) value = 25;
  if (value == FViewScale) return;
  DeselectAll();
  FViewScale = value;
  for (const auto& element : FElements) element->UpdateBounds();
  FCaptionEdit.Font.SetSize(ToView(16, value));
  SizeCaptionEdit();
  GrowToPlan();
  if (OnInvalidate) OnInvalidate();
}

void TPlan::GrowToPlan() {
  int32_t max_x = 0;
  int32_t max_y = 0;
  GetExtent(max_x, max_y);
  if (Width < MulDiv(max_x, FViewScale, 100)) Width = MulDiv(max_x + 10, FViewScale, 100);
  if (Height < MulDiv(max_y, FViewScale, 100)) Height = MulDiv(max_y + 10, FViewScale, 100);
}

void TPlan::SetShowGraphics(bool value) {
  FShowGraphics = value;
  for (const auto& element : FElements)
    if (auto* box = dynamic_cast<TProzessInstanz*>(element.get())) {
      box->LoadGraphic();
      box->UpdateHint();
    }
}

void TPlan::SetInstanceColorSelection(int32_t value) {
  FInstanceColorSelection = value;
  for (const auto& element : FElements)
    if (auto* box = dynamic_cast<TProzessInstanz*>(element.get())) box->SetColorSelection(value);
}

void TPlan::SetCanvas(TCanvas* canvas) { FCanvas = canvas != nullptr ? canvas : &FMetricsCanvas; }

// ---------------------------------------------------------------- elements

TKuvoPlanControl* TPlan::GetElement(int index) const {
  return index >= 0 && index < ElementCount() ? FElements[index].get() : nullptr;
}

TKuvoPlanControl* TPlan::ElementAt(int32_t x, int32_t y) const {
  if (!FHitGrid.Valid()) FHitGrid.Rebuild(FElements);
  return static_cast<TKuvoPlanControl*>(FHitGrid.TopmostAt(x, y));
}

void TPlan::ElementBoundsChanged(TKuvoPlanControl& element) { FHitGrid.Moved(&element); }

TProzessInstanz* TPlan::FindBox(const TBasicProcessInstance* instance) const {
  if (instance == nullptr) return nullptr;
  // Arrows look their boxes up on every reload: an index keeps that cheap in
  // plans of many boxes.
  if (!FBoxIndexValid) {
    FBoxIndex.clear();
    for (const auto& element : FElements)
      if (auto* box = dynamic_cast<TProzessInstanz*>(element.get()); box != nullptr && box->BasicPI() != nullptr)
        FBoxIndex.emplace(box->BasicPI(), box);
    FBoxIndexValid = true;
  }
  const auto found = FBoxIndex.find(instance);
  return found != FBoxIndex.end() ? found->second : nullptr;
}

TProzessInstanz* TPlan::AddProcessBox(TKuvoObject* object, int32_t x, int32_t y) {
  if (FPlan == nullptr) return nullptr;
  TProzessInstanz* box = TProzessInstanz::Create(*this, nullptr);
  box->SetProcess(object);
  box->MoveTo(x, y);
  return box;
}

TFlussInstanz* TPlan::AddArrow(TFlowBase* flow) {
  if (FPlan == nullptr) return nullptr;
  Arrows.push_back(std::make_unique<TFlussInstanz>(*this, flow));
  return Arrows.back().get();
}

// ---------------------------------------------------------------- focus

void TPlan::FocusElement(TKuvoPlanControl& element) {
  if (!OnFocusElement) return;
  const TScrollKeeper keep_scroll(ScrollBox);
  OnFocusElement(element);
  FFocused = &element;
}

void TPlan::ElementGoing(const TKuvoPlanControl& element) {
  if (FFocused == &element) FFocused = nullptr;
}

// ---------------------------------------------------------------- opening and refreshing

void TPlan::OpenInstance(TProzessInstanz* box) {
  if (OnOpenInstance) {
    OnOpenInstance(box);
    return;
  }
  if (box != nullptr && box->BasicPI() != nullptr) GetPlanWindowAdmin().ShowBlackBoxMessage(*box->BasicPI());
}

void TPlan::RefreshView() {
  if (LCIAPreviewActive) ComputeContributions();
  if (OnInvalidate) OnInvalidate();
}

// ---------------------------------------------------------------- contribution labels

void TPlan::ComputeContributions() {
  FContributions.Clear();
  IObjectCache* cache = GetObjectCache();
  TKuvoObject* object = cache != nullptr ? cache->GetObjectByGuid(LCIAPreviewGUID, 0) : nullptr;
  auto* totalled = dynamic_cast<IDataObject*>(object);
  if (totalled == nullptr) return;
  // Sign filters: 1 leaves out what adds, 2 what takes away, 0 nothing.
  int s1 = 0;
  int s2 = 0;
  if (auto* quantity = dynamic_cast<TQuantity*>(object)) {
    const int32_t io_type = quantity->GetIntProperty(0);
    if (io_type == 0 || io_type == 1) {
      s1 = 2;
      s2 = 1;
    } else if (io_type == 2) {
      s1 = 1;
      s2 = 2;
    }
  }
  for (const auto& element : FElements) {
    auto* box = dynamic_cast<TProzessInstanz*>(element.get());
    if (box == nullptr || box->BasicPI() == nullptr) continue;
    TBasicProcessInstance& instance = *box->BasicPI();
    // A side whose conversion fails counts 0; the other sides still count.
    auto side = [&](bool is_input, int sign_filter) {
      bool failure = false;
      return instance.GetQuantityTotal(totalled, is_input, failure, false, false, nullptr, sign_filter);
    };
    const double a = side(true, s1);
    const double b = side(true, s2);
    const double c = side(false, s2);
    const double d = side(false, s1);
    FContributions.Add(box, LCIAPreviewGUID, AddWithCancellation(std::fabs(a), std::fabs(c)),
                       AddWithCancellation(std::fabs(b), std::fabs(d)));
  }
  FContributions.ComputePercentages();
}

// ---------------------------------------------------------------- extent and widths

std::string TPlan::GetSubtitle() const {
  if (FPlan != nullptr && FPlan->GetVisibleQuantity() != nullptr)
    return std::string(kProcessPlanCaption) + ": " + FPlan->GetVisibleQuantity()->GetName() + " [" +
           FPlan->GetVisibleUnitSymbol() + "]";
  return std::string(kProcessPlanCaption) + ":" + kReferenceQuantitiesCaption;
}

void TPlan::GetExtent(int32_t& max_x, int32_t& max_y) {
  TCanvas& canvas = Canvas();
  const std::string caption = GetCaption();
  canvas.Font.Assign(TKuvoSettings::Instance().DefPlanFont);
  max_x = std::max(150, canvas.TextWidth(caption + "p") + 10);
  max_y = std::max(30, canvas.TextHeight(caption) + 12);
  const TFont caption_font = canvas.Font;
  canvas.Font.SetSize(caption_font.Size() / 2);
  canvas.Font.Style = 0;
  const std::string subtitle = GetSubtitle();
  max_x = std::max(max_x, canvas.TextWidth(subtitle));
  max_y += canvas.TextHeight(subtitle);
  if (ShowProcessNames) {
    max_x = std::max(max_x, canvas.TextWidth(kProcessNamesShownNote));
    max_y += canvas.Font.Size() / 4 + canvas.TextHeight(kProcessNamesShownNote);
  }
  canvas.Font = caption_font;
  for (const auto& element : FElements) {
    const TPoint br = element->GetBottomRight();
    max_x = std::max(max_x, br.X);
    max_y = std::max(max_y, br.Y);
  }
  for (const auto& arrow : Arrows) {
    int32_t x = 0;
    int32_t y = 0;
    arrow->GetExtent(x, y);
    max_x = std::max(max_x, x);
    max_y = std::max(max_y, y);
  }
}

void TPlan::RecomputeFlowWidths() {
  MaxFlowAmount = 0.0;
  for (const auto& arrow : Arrows) arrow->ComputeAmounts();
  ApplyWidthFactor();
}

void TPlan::ApplyWidthFactor() {
  double limit = 3.0;
  if (FPlan != nullptr && FPlan->GetVisibleQuantity() != nullptr) limit = FPlan->GetIntProperty(1);
  const double factor = MaxFlowAmount != 0.0 ? limit / MaxFlowAmount : limit;
  for (const auto& arrow : Arrows) {
    arrow->ScaleWidths(factor);
    arrow->LayoutLanes();
    // Hit tests and the extent read the ranges of a drawing; laid out here,
    // they hold before the plan is first painted.
    arrow->LayoutDrawing();
  }
  FlowWidthFactor = factor;
}

// ---------------------------------------------------------------- moving and resizing

void TPlan::BeginMove(int32_t x, int32_t y) {
  FDragPoint = {x, y};
  for (TPlanSelection entry : TSelectionList(FSelection)) {
    if (entry->Control == nullptr) continue;
    entry->Control->GetSelectionImage(true);
    entry->Control->BeginMove();
  }
}

void TPlan::MoveSelection(int32_t x, int32_t y) {
  for (int step = 0; step <= 2; ++step)
    for (TPlanSelection entry : FSelection) {
      TKuvoPlanControl* box = entry->Control;
      if (box == nullptr) continue;
      const int32_t left = std::max(0, SnapToGrid(x + box->Left - FDragPoint.X, GridSnapSuspended));
      const int32_t top = std::max(0, SnapToGrid(y + box->Top - FDragPoint.Y, GridSnapSuspended));
      box->MoveOffset = {left - box->Left, top - box->Top};
      box->GetSelectionImage().DrawAt(Canvas(), {left, top, left + box->Width, top + box->Height}, step);
    }
}

void TPlan::EndMove() {
  // Only the moving boxes and the arrows that touch them change: a move costs
  // the same in a plan of a hundred boxes and in one of ten thousand.
  std::vector<TKuvoPlanControl*> moving;
  for (TPlanSelection entry : FSelection)
    if (entry->Control != nullptr && entry->Control->Moving()) moving.push_back(entry->Control);
  std::vector<TFlussInstanz*> touched;
  for (TKuvoPlanControl* box : moving) {
    auto* process_box = dynamic_cast<TProzessInstanz*>(box);
    if (process_box == nullptr || process_box->BasicPI() == nullptr || FPlan == nullptr) continue;
    for (TFlowInstance* flow_instance : FPlan->GetConnectedFlowInstances(process_box->BasicPI()))
      if (TFlussInstanz* arrow = ArrowOf(flow_instance);
          arrow != nullptr && std::find(touched.begin(), touched.end(), arrow) == touched.end())
        touched.push_back(arrow);
  }
  for (TFlussInstanz* arrow : touched) arrow->FollowBoxes();
  for (TKuvoPlanControl* box : moving) box->EndMove();
  for (TKuvoPlanControl* box : moving) box->ApplyMoveOrResize();
  // A move changes no amount, so the width factor stays; should an arrow
  // carry more than the largest amount known, every arrow follows the new one.
  const double max_before = MaxFlowAmount;
  for (TFlussInstanz* arrow : touched) arrow->SettleRoute();
  if (MaxFlowAmount != max_before) {
    ApplyWidthFactor();
  } else {
    for (TFlussInstanz* arrow : touched) {
      arrow->ScaleWidths(FlowWidthFactor);
      arrow->LayoutLanes();
    }
  }
  SetChange(true);
}

TFlussInstanz* TPlan::ArrowOf(const TFlowInstance* flow_instance) {
  if (!FArrowIndexValid || FArrowIndexSize != Arrows.size()) {
    FArrowIndex.clear();
    for (const auto& arrow : Arrows)
      if (arrow->FlowInstance() != nullptr) FArrowIndex.emplace(arrow->FlowInstance(), arrow.get());
    FArrowIndexSize = Arrows.size();
    FArrowIndexValid = true;
  }
  const auto found = FArrowIndex.find(flow_instance);
  return found != FArrowIndex.end() && found->second->FlowInstance() == flow_instance ? found->second : nullptr;
}

void TPlan::SettleArrows() {
  MaxFlowAmount = 0.0;
  for (const auto& arrow : Arrows) arrow->SettleRoute();
  ApplyWidthFactor();
}

void TPlan::BeginResize(int handle, int32_t x, int32_t y) {
  FDragPoint = {x, y};
  for (const auto& element : FElements) element->BeginResize(handle);
  for (const auto& arrow : Arrows)
    if (arrow->Selected()) arrow->BeginPointDrag(handle);
}

void TPlan::ResizeSelection(int32_t dx, int32_t dy) {
  for (const auto& element : FElements) element->ResizeBy(dx - FDragPoint.X, dy - FDragPoint.Y);
  for (const auto& arrow : Arrows)
    if (arrow->DragPoint() >= 0) arrow->DragPointBy(dx - FDragPoint.X, dy - FDragPoint.Y);
  FDragPoint = {dx, dy};
}

void TPlan::FinishResize() {
  for (const auto& element : FElements) {
    element->FinishResize();
    element->ApplyMoveOrResize();
  }
  bool dragged = false;
  for (const auto& arrow : Arrows)
    if (arrow->DragPoint() >= 0) {
      arrow->EndPointDrag();
      dragged = true;
    }
  if (!dragged) SettleArrows();
}

// ---------------------------------------------------------------- selection

void TPlan::AddSelection(TPlanSelection entry) {
  if (entry == nullptr || std::find(FSelection.begin(), FSelection.end(), entry) != FSelection.end()) return;
  FSelection.push_back(entry);
  SelectionChanged();
}

void TPlan::RemoveSelection(TPlanSelection entry) {
  auto it = std::find(FSelection.begin(), FSelection.end(), entry);
  if (it == FSelection.end()) return;
  FSelection.erase(it);
  SelectionChanged();
}

void TPlan::SelectionChanged() {
  if (FSelectionLock > 0) return;
  if (OnSelectionChanged) OnSelectionChanged();
  RefillSelectionPanel();
}

void TPlan::DeselectAll() {
  // One notification for the whole change.
  ++FSelectionLock;
  for (const auto& element : FElements) element->Deselect();
  for (const auto& arrow : Arrows) arrow->Deselect();
  FSelection.clear();
  --FSelectionLock;
  if (!FDestroying) SelectionChanged();
}

// ---------------------------------------------------------------- deleting

void TPlan::KeyUp(uint16_t key) {
  if (key == VK_DELETE && Editable) DeleteSelection();
}

void TPlan::DeleteSelection() {
  if (FPlan == nullptr) return;
  const TScrollKeeper keep_scroll(ScrollBox);
  std::vector<TBasicProcessInstance*> instances;
  for (const auto& element : FElements)
    if (auto* box = dynamic_cast<TProzessInstanz*>(element.get()); box != nullptr && box->Selected())
      if (box->BasicPI() != nullptr) instances.push_back(box->BasicPI());
  std::vector<std::string> lines;
  if (!instances.empty()) FPlan->ListFormulasReferencing(instances, lines);
  if (!lines.empty()) {
    if (lines.size() > kListedFormulas) {
      lines.resize(kListedFormulas);
      lines.emplace_back("...");
    }
    std::string text = "ATTENTION: Following formulas will be lost when deleting:\r\n";
    for (const std::string& line : lines) text += line + "\r\n";
    text += "Would you like to continue anyway?";
    if (AskConfirmation(text, MB_ICONQUESTION, MB_DEFBUTTON2) != IDYES) return;
    FPlan->ClearFormulasReferencing(instances);
  }
  BeginSelectionUpdate();
  struct TEndUpdate {
    TPlan& plan;
    ~TEndUpdate() { plan.EndSelectionUpdate(); }
  } end_update{*this};
  bool network_changed = false;
  auto delete_arrow = [this](TFlussInstanz* arrow) {
    if (OnDeletingInstance) OnDeletingInstance(arrow->FlowInstance());
    if (HitArrow == arrow) HitArrow = nullptr;
    std::erase_if(Arrows, [arrow](const std::unique_ptr<TFlussInstanz>& a) { return a.get() == arrow; });
    FArrowIndexValid = false;
  };
  for (size_t i = 0; i < FElements.size();) {
    TKuvoPlanControl* element = FElements[i].get();
    if (!element->Selected()) {
      ++i;
      continue;
    }
    if (auto* box = dynamic_cast<TProzessInstanz*>(element)) {
      TBasicProcessInstance* instance = box->BasicPI();
      std::vector<TFlussInstanz*> connected;
      for (const auto& arrow : Arrows)
        if (TFlowInstance* flow_instance = arrow->FlowInstance();
            flow_instance != nullptr && instance != nullptr &&
            (flow_instance->IsConnected(instance, true) || flow_instance->IsConnected(instance, false)))
          connected.push_back(arrow.get());
      for (TFlussInstanz* arrow : connected)
        if (!arrow->Disconnect(box)) delete_arrow(arrow);
      network_changed = true;
    }
    if (OnDeletingInstance) OnDeletingInstance(element->ModelObject());
    if (auto* box = dynamic_cast<TProzessInstanz*>(element)) FContributions.Remove(box);
    FHitGrid.Remove(element);
    FElements.erase(FElements.begin() + static_cast<std::ptrdiff_t>(i));
    FBoxIndexValid = false;
    SetChange(true);
  }
  std::vector<TFlussInstanz*> selected_arrows;
  for (const auto& arrow : Arrows)
    if (arrow->Selected()) selected_arrows.push_back(arrow.get());
  for (TFlussInstanz* arrow : selected_arrows) {
    delete_arrow(arrow);
    SetChange(true);
    network_changed = true;
  }
  if (network_changed) {
    FPlan->Calculate();
    RecomputeFlowWidths();
    RefreshView();
  }
  // A handle its box or arrow let go of went with it.
  if (FActiveHandle != nullptr && FActiveHandle->HideOnMouseUp) SetActiveAnfasser(nullptr);
}

// ---------------------------------------------------------------- grab handles

void TPlan::SetActiveAnfasser(TAnfasser* handle) {
  if (FActiveHandle != nullptr && FActiveHandle != handle && FActiveHandle->HideOnMouseUp)
    std::erase_if(FDroppedHandles, [this](const std::unique_ptr<TAnfasser>& h) { return h.get() == FActiveHandle; });
  FActiveHandle = handle;
}

void TPlan::AdoptDroppedHandle(std::unique_ptr<TAnfasser> handle) { FDroppedHandles.push_back(std::move(handle)); }

}  // namespace kuvo
