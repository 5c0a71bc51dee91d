#include "ui/plan/process_box.h"

#include <exception>

#include "foundation/file_utils.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "model/cache/documentation_files.h"
#include "model/core/model_utils.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/quantity.h"
#include "model/plans/plan.h"
#include "model/plans/process_instance.h"
#include "model/processes/process.h"
#include "model/processes/process_base.h"
#include "ui/plan/box_painting.h"
#include "ui/plan/plan_control.h"
#include "ui/plan/plan_window_admin.h"

namespace kuvo {

namespace {

// Image indexes of placeholders without referenced object.
constexpr int32_t kPlaceholderImageBase = 114;
constexpr int32_t kDefaultInstanceImage = 11;

}  // namespace

std::unique_ptr<TGraphic> LoadPlanPicture(const std::string& link) {
  if (link.empty()) return nullptr;
  IObjectCache* cache = GetObjectCache();
  if (cache == nullptr) return nullptr;
  std::string path;
  try {
    path = cache->ResolveDocumentationFile(link);
  } catch (const std::exception& error) {
    AppendToMessageLog("Picture not shown: " + std::string(error.what()));
    return nullptr;
  }
  // Only a local file: an address is no picture file, and a file kept in the
  // database is named by its key, which is no path on disk.
  if (path.empty() || IsWebAddress(path) || !IsAbsolutePath(path)) return nullptr;
  if (!IsValidPictureFile(path)) return nullptr;
  try {
    std::unique_ptr<TGraphic> picture = CreateGraphicForExt(GetFileExt(path));
    picture->LoadFromFile(ToLongPath(path));
    return picture;
  } catch (const std::exception& error) {
    AppendToMessageLog("Picture not shown: " + std::string(error.what()));
    return nullptr;
  }
}

TProzessInstanz* TProzessInstanz::Create(TPlan& plan, TBasicProcessInstance* instance) {
  return plan.AdoptElement(std::make_unique<TProzessInstanz>(plan, instance));
}

TProzessInstanz::TProzessInstanz(TPlan& plan, TBasicProcessInstance* instance)
    : TKuvoPlanControl(plan, instance != nullptr || plan.BasicP() == nullptr
                                 ? instance
                                 : plan.BasicP()->AddProcessInstance(
                                       std::make_unique<TProcessInstance>(plan.BasicP()))),
      FInstance(static_cast<TBasicProcessInstance*>(ModelObject())) {
  LoadGraphic();
  UpdateHint();
  UpdateBounds();
}

int32_t TProzessInstanz::ImageIndex() const {
  if (FInstance == nullptr) return -1;
  if (TKuvoObject* object = FInstance->GetReferencedObject()) return object->GetImageIndex();
  const uint8_t kind = FInstance->GetEndOfLifeType();
  if (kind >= kEndOfLifeProduct && kind <= kEndOfLifeDisassembling) return kPlaceholderImageBase + kind;
  return kDefaultInstanceImage;
}

void TProzessInstanz::SetProcess(TKuvoObject* object) {
  if (FInstance == nullptr) return;
  if (object != FInstance->GetReferencedObject()) FInstance->SetReferencedObject(object);
  LoadGraphic();
  UpdateHint();
}

std::string TProzessInstanz::BoxText() const {
  if (FInstance == nullptr) return {};
  if (!Plan().ShowProcessNames) return FInstance->GetDisplayName();
  if (TKuvoObject* object = FInstance->GetReferencedObject()) return object->GetDisplayName();
  return ProcessInstanceKindCaption(FInstance->GetEndOfLifeType());
}

std::string TProzessInstanz::GraphicPath() const {
  if (FInstance == nullptr) return {};
  if (!FInstance->GetGraphicUri().empty()) return FInstance->GetGraphicUri();
  if (TProcess* process = FInstance->GetProcess()) return process->GetStringProperty(kProcGraphic);
  if (TPlan2* sub_plan = FInstance->GetSubPlan()) return sub_plan->GetGraphicUri();
  return {};
}

void TProzessInstanz::LoadGraphic() {
  FGraphic.reset();
  if (FInstance == nullptr || !Plan().ShowGraphics()) return;
  FGraphic = LoadPlanPicture(GraphicPath());
}

TPoint TProzessInstanz::GetTopLeft() const {
  if (FInstance == nullptr) return {};
  return {FInstance->GetLeft(), FInstance->GetTop()};
}

void TProzessInstanz::SetTopLeft(TPoint p) {
  if (FInstance != nullptr) FInstance->SetBox(p.X, p.Y, FInstance->GetRight(), FInstance->GetBottom());
}

TPoint TProzessInstanz::GetBottomRight() const {
  if (FInstance == nullptr) return {};
  return {FInstance->GetRight(), FInstance->GetBottom()};
}

void TProzessInstanz::SetBottomRight(TPoint p) {
  if (FInstance != nullptr) FInstance->SetBox(FInstance->GetLeft(), FInstance->GetTop(), p.X, p.Y);
}

void TProzessInstanz::Select() {
  if (!Selected()) {
    FInputHandle = std::make_unique<TVerbindAnfasser>(true);
    FInputHandle->Color = clRed;
    FOutputHandle = std::make_unique<TVerbindAnfasser>(false);
    FOutputHandle->Color = clMaroon;
  }
  TKuvoPlanControl::Select();
}

void TProzessInstanz::Deselect() {
  if (Selected()) {
    FInputHandle.reset();
    FOutputHandle.reset();
  }
  TKuvoPlanControl::Deselect();
}

const TImageList* TProzessInstanz::Images() const { return Plan().Images; }

int32_t TProzessInstanz::GetMinWidth() const {
  const TImageList* images = Images();
  return images != nullptr ? images->Width + kMinBoxSide : kMinBoxSide;
}

int32_t TProzessInstanz::GetMinHeight() const {
  const TImageList* images = Images();
  return images != nullptr ? images->Height + kMinBoxSide : kMinBoxSide;
}

void TProzessInstanz::DblClick() {
  TKuvoPlanControl::DblClick();
  TPlan& plan = Plan();
  if (LastMouseUpShift.Ctrl) {
    IgnoreNextMouseDown = true;
    plan.OpenInstance(this);
    return;
  }
  if (FInstance == nullptr) {
    IgnoreNextMouseDown = true;
    return;
  }
  IPlanWindowAdmin& admin = GetPlanWindowAdmin();
  const bool editable = plan.Editable && admin.IsEditingAllowed(plan);
  const bool changed = admin.EditProcessInstance(*FInstance, editable);
  IgnoreNextMouseDown = true;
  if (!changed) return;
  LoadGraphic();
  UpdateHint();
  FInstance->RecalculateOwner();
  plan.SetChange(true);
  plan.RecomputeFlowWidths();
  plan.RefreshView();
}

void TProzessInstanz::PlaceHandles() {
  TKuvoPlanControl::PlaceHandles();
  if (!Selected() || !FInputHandle || !FOutputHandle) return;
  FInputHandle->SetBounds(Left + 6, Top + 3, FInputHandle->Width, Height - 7);
  FOutputHandle->SetBounds(Left + Width - 8 - 6, Top + 3, FOutputHandle->Width, Height - 7);
  FInputHandle->Visible = true;
  FOutputHandle->Visible = true;
}

void TProzessInstanz::UpdateHint() {
  ShowHint = true;
  if (FInstance == nullptr) {
    Hint.clear();
    return;
  }
  if (Plan().ShowGraphics()) {
    Hint = BoxText();
    return;
  }
  TKuvoObject* object = FInstance->GetReferencedObject();
  if (object == nullptr) {
    Hint = ProcessInstanceKindCaption(FInstance->GetEndOfLifeType());
    return;
  }
  Hint = object->GetDisplayName();
  if (dynamic_cast<TProcess*>(object) != nullptr) {
    const std::string extra = object->GetHint();
    if (!extra.empty()) Hint += "\r\n" + ReplaceAllText(extra, "|", " - ");
  }
  if (FInstance->GetExtendedAllocation() != nullptr)
    Hint += "\r\nExtended allocation";
  else if (TAllocationKey* key = FInstance->GetAllocationKey())
    Hint += "\r\nAllocation: " + key->GetName();
}

void TProzessInstanz::DrawTo(TCanvas& canvas) { DrawProcessBox(*this, canvas, PaintingOwnCanvas()); }

}  // namespace kuvo
