#include "ui/common/kuvo_form.h"

#include <algorithm>
#include <cmath>

#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "foundation/system_info.h"
#include "foundation/translation.h"
#include "foundation/utf.h"
#include "model/cache/flow_io_types.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/model_factory.h"
#include "model/core/owned_object.h"
#include "model/core/project.h"
#include "model/core/property_types.h"
#include "model/flows/flow_base.h"
#include "model/flows/quantity.h"
#include "model/processes/process.h"
#include "ui/common/control_description.h"
#include "ui/common/form_services.h"
#include "ui/common/form_text.h"
#include "ui/common/kuvo_edit.h"
#include "ui/common/object_images.h"
#include "ui/common/ui_helpers.h"

namespace kuvo {
namespace {

// The action code of editing (IUser::IsActionAllowedOn).
constexpr int32_t kEditAction = 2;

// A new flow in one of these folders counts in the built-in quantity named
// after it.
constexpr TGUID kFolderA{0x55A99AF7, 0xC461, 0x4E93, {0xB5, 0x23, 0x8D, 0xD2, 0xB4, 0xBE, 0x08, 0x77}};
constexpr TGUID kQuantityA{0x04247C8E, 0xCD06, 0x444C, {0xAD, 0xAD, 0xBD, 0x2B, 0xA3, 0xB0, 0x0F, 0x5B}};
constexpr TGUID kFolderB{0x006467F8, 0x2B0B, 0x4F84, {0x82, 0x2F, 0xCA, 0x20, 0x70, 0x83, 0x55, 0x03}};
constexpr TGUID kQuantityB{0xC37678A0, 0x00E4, 0x4562, {0x98, 0x1F, 0x17, 0x7C, 0xD2, 0xE2, 0x34, 0x5B}};

struct TActionText {
  TKuvoAction action;
  const char* caption;  // nullptr: unchanged
  const char* hint;     // nullptr: unchanged
};

constexpr TActionText kActionTexts[] = {
    {TKuvoAction::acNew, "New", "New|Create a new object."},
    {TKuvoAction::acRestore, "Restore", "Restore|Undo changes of active object."},
    {TKuvoAction::acSave, "Save", "Save|Save changes of the current object in the database."},
    {TKuvoAction::acCopyAll, "Copy all", "Insert a copy of the active object into the clipboard."},
    {TKuvoAction::acPasteAll, "Insert total", "Insert the contents of the clipboard as complete object."},
    {TKuvoAction::acClose, "Close", "Close current window and ask to save changes."},
    {TKuvoAction::acCut, "Cut", "Cut|Move current selection into the clipboard."},
    {TKuvoAction::acCopy, "Copy", "Copy|Insert a copy of the active selection into the clipboard."},
    {TKuvoAction::acPaste, "Paste", "Paste|Insert the contents of the clipboard into the active field."},
    {TKuvoAction::acDelete, "Delete", "Delete|Delete selected object."},
    {TKuvoAction::acGbExpl, "DB-Manager", "DB manager|Change to DB Manager."},
    {TKuvoAction::acShowType, "Location of storage", "Show type of current object in db manager."},
    {TKuvoAction::acWin, "Windows", "List of windows|Show a list of open windows.."},
    {TKuvoAction::acLdSettings, "Load settings", "Load user default window settings."},
    {TKuvoAction::acSvSettings, "Save settings", "Save current window settings as user default."},
    {TKuvoAction::acHelpTopic, "Help", "Help|Open online help within the context of the active window."},
    {TKuvoAction::acIndex, "Index", "Open help index."},
    {TKuvoAction::acInfo, "Info", "Show information."},
    {TKuvoAction::acDocu, nullptr, "Documentation|"},
    {TKuvoAction::acSelectAll, "Select all", "Select all rows and columns of a table."},
};

// The captions of the form resource; setNativeGUI replaces most of them.
// The documentation action's caption is its own name there: it shows as its
// image, with the hint "Documentation".
constexpr const char* kResourceCaptions[kKuvoActionCount] = {
    "&New", "&Restore", "S&ave", "Cop&y all", "Insert &total", "&Close",
    "&Cut", "Cop&y", "&Paste", "&Delete", "Search...",
    "DB-&Manager", "Location of storage", "&Windows", "&Load settings", "&Save settings",
    "&Help", "Inde&x", "&Info",
    "acDocu", "&Select all",
    "&Draft", "&Ready for QA", "&Needs Revision", "&Quality Assured"};

constexpr TKuvoAction kQAStatusActions[] = {TKuvoAction::acQASDraft, TKuvoAction::acQASReadyForReview,
                                            TKuvoAction::acQASNeedsRevision, TKuvoAction::acQASQualityAssured};

template <class Visit>
void ForEachControl(TFormControl& control, const Visit& visit) {
  visit(control);
  for (const auto& child : control.Children()) ForEachControl(*child, visit);
}

}  // namespace

// ---------------------------------------------------------------- TKuvoFormBase

TKuvoFormBase::TKuvoFormBase() { root_.SetBounds(0, 0, 635, 224); }

TKuvoFormBase::~TKuvoFormBase() = default;

void TKuvoFormBase::InitializeGUI() {
  setNativeGUI();
  StyleToolbars();
}

TFormMainMenu* TKuvoFormBase::AddMainMenu() {
  MainMenus.push_back(std::make_unique<TFormMainMenu>());
  return MainMenus.back().get();
}

std::string TKuvoFormBase::ControlDescriptionText() {
  std::vector<const TFormMainMenu*> main_menus;
  for (const auto& menu : MainMenus) main_menus.push_back(menu.get());
  return ExportControlDescription(root_, main_menus);
}

TRect TKuvoFormBase::BoundsRect() const { return normal_rect_; }

void TKuvoFormBase::SetBounds(const TRect& rect) {
  normal_rect_ = rect;
  root_.SetBounds(0, 0, rect.Width(), rect.Height());
}

// ---------------------------------------------------------------- TKuvoForm

TKuvoForm::TKuvoForm() {
  for (size_t i = 0; i < kKuvoActionCount; ++i) FActions[i].Caption = kResourceCaptions[i];
  Action(TKuvoAction::acSave).Enabled = false;
  for (TKuvoAction action : kQAStatusActions) Action(action).GroupIndex = kQAStatusGroup;
  Action(TKuvoAction::acQASDraft).Checked = true;
}

TKuvoForm::~TKuvoForm() = default;

TKuvoForm::TPasteScope::TPasteScope(TKuvoForm& form, TObjectCache* cache) : form_(form), cache_(cache) {
  form_.SetFlag(TKuvoFormFlag::kfPasting, true);
  if (cache_ != nullptr) cache_->SetPasteMode(true);
}

TKuvoForm::TPasteScope::~TPasteScope() {
  form_.SetFlag(TKuvoFormFlag::kfPasting, false);
  if (cache_ != nullptr) cache_->SetPasteMode(false);
}

TObjectCache* TKuvoForm::Cache() { return dynamic_cast<TObjectCache*>(GetObjectCache()); }

void TKuvoForm::SetFlag(TKuvoFormFlag flag, bool on) {
  if (on)
    FState |= static_cast<uint8_t>(flag);
  else
    FState &= static_cast<uint8_t>(~static_cast<uint8_t>(flag));
}

void TKuvoForm::FormCreate() {
  TKuvoFormBase::FormCreate();
  FSavedLeft = FSavedTop = 0;
  FRestorePosition = false;
  FCopyPasteDescription.reset();
  FGridDescriptions.clear();
  RememberEntryText("");
  FOwnsObject = false;
  FOwnedObject.reset();
  FState = 0;
  FObject = nullptr;
  FReadOnly = false;
  FNewObject = false;
  SetModified(false);
  FontSize = IsAsianUILanguage() ? 9 : 8;
  InitializeGUI();
}

void TKuvoForm::InitializeGUI() {
  TKuvoFormBase::InitializeGUI();
  FCopyPasteDescription = std::make_unique<TCopyPasteDescription>(this);
  WireControls();
  setNativeGUI();
  StyleToolbars();
}

void TKuvoForm::setNativeGUI() {
  TKuvoFormBase::setNativeGUI();
  for (const TActionText& text : kActionTexts) {
    TFormAction& action = Action(text.action);
    if (text.caption != nullptr) action.Caption = text.caption;
    if (text.hint != nullptr) action.Hint = text.hint;
  }
}

void TKuvoForm::WireControls() {
  TCopyPasteDescription& description = *FCopyPasteDescription;
  // A handler the control already has stays; the form's are virtual
  // operations, so a derived form's overrides take effect.
  auto set = [](std::function<void(TFormControl&)>& slot, std::function<void(TFormControl&)> handler) {
    if (!slot) slot = std::move(handler);
  };
  auto wire = [this, &set](TFormControl* control) {
    if (control == nullptr) return;
    auto exit = [this](TFormControl& sender) { edExit(sender); };
    auto enter = [this](TFormControl& sender) { edEnter(sender); };
    switch (control->Kind) {
      case TControlKind::Edit:
      case TControlKind::Memo:
        set(control->OnExit, exit);
        set(control->OnEnter, enter);
        if (auto* edit = dynamic_cast<TKuvoEdit*>(control)) {
          if (!edit->OnImageClickL) edit->OnImageClickL = [this](TKuvoEdit& sender) { edImageClickL(sender); };
          if (!edit->OnImageClickR) edit->OnImageClickR = [this](TKuvoEdit& sender) { edImageClickR(sender); };
        }
        break;
      case TControlKind::SpinEdit:
        // A spin edit commits on every change.
        set(control->OnChange, exit);
        set(control->OnEnter, enter);
        break;
      case TControlKind::ComboBox:
        set(control->OnChange, exit);
        set(control->OnEnter, enter);
        set(control->OnSelect, [this](TFormControl& sender) { SelectionChange(sender); });
        break;
      case TControlKind::CheckBox:
      case TControlKind::RadioButton:
      case TControlKind::CheckListBox:
        set(control->OnChange, exit);
        break;
      case TControlKind::RadioGroup:
        set(control->OnChange, exit);
        set(control->OnSelect, [this](TFormControl& sender) { SelectionChange(sender); });
        break;
      case TControlKind::ListBox:
        set(control->OnChange, exit);
        // Leaving a list forgets its selection.
        set(control->OnExit, [](TFormControl& sender) { sender.ItemIndex = -1; });
        if (control->PopupMenu == nullptr) control->PopupMenu = ListPopupMenu();
        break;
      default:
        break;
    }
  };
  for (int32_t i = 0; i < description.KeyControlCount(); ++i) wire(description.GetKeyControl(i));
  for (int32_t i = 0; i < description.Count(); ++i)
    if (description.GetFieldType(i) != TCopyPasteFieldType::cpftConst) wire(description.GetControl(i));
  for (int32_t i = 0; i < description.Count(); ++i) {
    TFormControl* control = description.GetControl(i);
    const TCopyPasteFieldType type = description.GetFieldType(i);
    // The grids of the form ask it for their cells.
    if (auto* grid = dynamic_cast<TKuvoGrid*>(control); grid != nullptr && type == TCopyPasteFieldType::cpftTable)
      BindGrid(*grid);
    // Reference edits open their object on a click and offer "Details".
    if (control == nullptr || control->Kind != TControlKind::Edit ||
        description.GetValueKind(i) != kValueKindObjectList || type == TCopyPasteFieldType::cpftConst)
      continue;
    if (control->PopupMenu == nullptr) control->PopupMenu = ObjectEditPopupMenu();
    if (auto* edit = dynamic_cast<TKuvoEdit*>(control); edit != nullptr && !edit->OnClick)
      edit->OnClick = [this](TKuvoEdit& sender) { handleMouseClick(sender); };
  }
}

// ---- Showing an object ----

bool TKuvoForm::UserMayEdit() const {
  return FObject != nullptr && TKuvoController::Instance().CanEdit(FObject);
}

void TKuvoForm::LoadObject(int32_t type_id, int32_t& id, bool as_copy) {
  SetFlag(TKuvoFormFlag::kfLoading, true);
  FObjectTypeId = type_id;
  FNewObject = false;
  FOwnsObject = as_copy;
  FOwnedObject.reset();
  IObjectCache* cache = GetObjectCache();
  FObject = cache != nullptr ? cache->GetObjectById(id, type_id) : nullptr;
  if (FObject != nullptr && as_copy) {
    FOwnedObject = FObject->Clone();
    FObject = FOwnedObject.get();
  }
  if (FObject == nullptr) {
    FNewObject = true;
    FOwnsObject = true;
    IFolder* folder = cache != nullptr ? cache->GetTypeById(type_id) : nullptr;
    if (folder == nullptr && cache != nullptr) folder = cache->GetTypeById(type_id / kTypeIdFactor * kTypeIdFactor);
    const TObjectType kind =
        folder != nullptr ? folder->GetContentObjectClass() : static_cast<TObjectType>(type_id / kTypeIdFactor);
    FOwnedObject = TModelFactory::CreateObject(Ord(kind));
    FObject = FOwnedObject.get();
    FObject->SetTypeId(type_id);
    FObject->SetObjectClass(kind);
    FObject->SetState(TObjectState::os_Added);
    if (auto* flow = dynamic_cast<TFlowBase*>(FObject); flow != nullptr && cache != nullptr) {
      const TGUID before = flow->GetStoredRefQuantityGUID();
      if (flow->IsOfTypeByGuid(kFolderA) && cache->GetObjectByGuid(kQuantityA, Ord(TObjectType::Quantity)))
        flow->SetRefQuantityGUID(kQuantityA);
      else if (flow->IsOfTypeByGuid(kFolderB) && cache->GetObjectByGuid(kQuantityB, Ord(TObjectType::Quantity)))
        flow->SetRefQuantityGUID(kQuantityB);
      if (IsNullGuid(flow->GetStoredRefQuantityGUID())) flow->SetRefQuantityGUID(before);
      flow->SetFlowType(GetElementaryFlowKind(*cache, flow));
    }
    if (auto* owned = dynamic_cast<TOwnedKuvoObject*>(FObject))
      owned->SetOwner(TKuvoController::Instance().GetCurrentUser());
    Action(TKuvoAction::acDocu).Enabled = false;
  }
  acRestoreExecute();
  if (FReadOnly || !UserMayEdit()) {
    SetReadOnly();
    Action(TKuvoAction::acNew).Enabled = true;
    Action(TKuvoAction::acCopy).Enabled = true;
    Action(TKuvoAction::acDocu).Enabled = true;
  }
  FinishLoading(type_id, id);
}

void TKuvoForm::FinishLoading(int32_t type_id, int32_t& id) {
  id = FObject->GetId();
  if (id > 0) FComponentName = "typ" + IntToText(type_id) + "id" + IntToText(id);
  acLdSettingsExecute();
  if (!Visible) {
    FSavedLeft = BoundsRect().Left;
    FSavedTop = BoundsRect().Top;
    FRestorePosition = true;
  }
  SetModified(FNewObject);
  SetFlag(TKuvoFormFlag::kfLoading, false);
}

void TKuvoForm::ShowHistoryObject(TKuvoObject* object, int32_t& id) {
  SetFlag(TKuvoFormFlag::kfLoading, true);
  FHistoryView = true;
  FNewObject = false;
  FOwnsObject = false;
  FOwnedObject.reset();
  FObject = object;
  if (object != nullptr) {
    acRestoreExecute();
    SetReadOnly();
    FinishLoading(object->GetTypeId(), id);
    return;
  }
  SetFlag(TKuvoFormFlag::kfLoading, false);
}

void TKuvoForm::UpdateCaption() {
  if (FObject == nullptr) {
    FIconIndex = -1;
    return;
  }
  Caption = FObject->GetDisplayNameWithType() + " -- " + "DB " + FObject->GetKindCaption();
  if (FHistoryView) Caption = "History view: " + Caption;
  ShowObject();
  FIconIndex = GetObjectImageIndex(static_cast<const TKuvoTracedObj*>(FObject));
  TKuvoController& controller = TKuvoController::Instance();
  if (controller.GetCurrentUser() == nullptr || !controller.IsActionAllowedOn(FObject, kEditAction)) SetReadOnly();
}

void TKuvoForm::ReloadObject() {
  if (HasFlag(TKuvoFormFlag::kfNoReload) || FObject == nullptr) return;
  FObject->UpdateFromChanges();
  UpdateCaption();
}

void TKuvoForm::RefreshFromObject(TKuvoObject* changed) {
  if (changed == nullptr || FObject == nullptr || changed == FObject) return;
  if (changed->GetSTypeId() == FObject->GetSTypeId() && changed->GetId() == FObject->GetId())
    FObject->SetTypeId(changed->GetTypeId());
}

void TKuvoForm::SetFirstEditText(const std::string& text) {
  if (!FCopyPasteDescription) return;
  for (int32_t i = 0; i < FCopyPasteDescription->KeyControlCount(); ++i) {
    TFormControl* control = FCopyPasteDescription->GetKeyControl(i);
    if (control == nullptr || control->Kind != TControlKind::Edit) continue;
    control->Text = control->MaxLength > 0 ? TrimWhite(Utf16Head(text, static_cast<size_t>(control->MaxLength)))
                                           : text;
    return;
  }
}

void TKuvoForm::SetReadOnly() {
  FReadOnly = true;
  for (TKuvoAction action : {TKuvoAction::acNew, TKuvoAction::acRestore, TKuvoAction::acSave, TKuvoAction::acCut,
                             TKuvoAction::acPaste, TKuvoAction::acDocu, TKuvoAction::acPasteAll,
                             TKuvoAction::acDelete, TKuvoAction::acQASDraft, TKuvoAction::acQASReadyForReview,
                             TKuvoAction::acQASNeedsRevision, TKuvoAction::acQASQualityAssured})
    Action(action).Enabled = false;
  ForEachControl(Root(), [this](TFormControl& control) {
    if (KeepsEnabledWhenReadOnly(control)) return;
    switch (control.Kind) {
      case TControlKind::Edit:
      case TControlKind::Memo:
        control.ReadOnly = true;
        control.FontColor = clGrayText;
        break;
      case TControlKind::Button:
      case TControlKind::SpeedButton:
        control.Enabled = false;
        break;
      case TControlKind::ListBox:
        control.FontColor = clGrayText;
        break;
      case TControlKind::ComboBox:
      case TControlKind::CheckBox:
      case TControlKind::RadioButton:
      case TControlKind::SpinEdit:
        control.Enabled = false;
        break;
      case TControlKind::CheckListBox:
        control.EnsureItemStates();
        std::fill(control.ItemEnabled.begin(), control.ItemEnabled.end(), false);
        break;
      default:
        break;
    }
  });
  // A historic version is never edited, not even in part.
  if (FObject == nullptr || FHistoryView) return;
  const bool flow = dynamic_cast<TFlowBase*>(FObject) != nullptr;
  const bool quantity = dynamic_cast<TQuantity*>(FObject) != nullptr;
  bool may_edit_quantity = false;
  if (TObjectCache* cache = Cache())
    may_edit_quantity = TKuvoController::Instance().CanEdit(cache->GetBuiltInQuantity());
  const bool process = dynamic_cast<TProcess*>(FObject) != nullptr;
  if (!flow && !quantity && !(process && may_edit_quantity)) return;
  if ((flow || process) && may_edit_quantity) EnableLimitedEditing();
  FReadOnly = false;
  Action(TKuvoAction::acRestore).Enabled = true;
  Action(TKuvoAction::acPaste).Enabled = true;
  Action(TKuvoAction::acDelete).Enabled = true;
}

void TKuvoForm::CheckAction(TKuvoAction action) {
  TFormAction& checked = Action(action);
  if (checked.GroupIndex > 0)
    for (TFormAction& other : FActions)
      if (other.GroupIndex == checked.GroupIndex) other.Checked = false;
  checked.Checked = true;
}

void TKuvoForm::SetModified(bool value) {
  if (FReadOnly) return;
  FModified = value;
  // Save is offered only where it can succeed: flows and quantities stay
  // editable in part for a user who may not edit them, but their changes
  // are never stored by that user.
  Action(TKuvoAction::acSave).Enabled = value && (FObject == nullptr || UserMayEdit());
}

bool TKuvoForm::acSaveExecute() {
  if (FObject == nullptr) return false;
  if (FHistoryView || !UserMayEdit()) {
    ShowErrorMessage("You are not allowed to save changes of " + FObject->GetDisplayName() + ".");
    return false;
  }
  StoreObject();
  TObjectCache* cache = Cache();
  if (FNewObject && FOwnedObject != nullptr && cache != nullptr) {
    // The cache keeps its own copy: show that one from now on.
    TKuvoObject* cached = cache->GetObjectById(FObject->GetId(), FObject->GetTypeId());
    if (cached != nullptr && cached != FObject) {
      FObject = cached;
      FOwnedObject.reset();
      FOwnsObject = false;
    }
    FNewObject = false;
  }
  SetModified(false);
  return true;
}

void TKuvoForm::StoreObject() {
  if (TObjectCache* cache = Cache()) cache->SaveObject(FObject, kSaveCompare, 0);
}

// ---- Controls ----

void TKuvoForm::UpdateGridRowCounts() {
  for (const auto& description : FGridDescriptions) {
    TGridControl* grid = description->Control();
    if (grid == nullptr) continue;
    grid->RowCount = std::max(GetGridDataRowCount(*grid, false), 1) + grid->FixedRows;
  }
}

void TKuvoForm::ClearObjectControls() {
  UpdateGridRowCounts();
  if (FObject == nullptr || !FCopyPasteDescription) return;
  TCopyPasteDescription& description = *FCopyPasteDescription;
  for (int32_t i = 0; i < description.KeyControlCount(); ++i) {
    TFormControl* control = description.GetKeyControl(i);
    if (control == nullptr) continue;
    const bool editable_combo = control->Kind == TControlKind::ComboBox && !control->DropDownList;
    if (control->IsEditControl() || editable_combo)
      control->Text.clear();
    if (auto* edit = dynamic_cast<TKuvoEdit*>(control)) edit->SetImageIndexL(-1);
    else if (control->Kind == TControlKind::ComboBox)
      control->ItemIndex = -1;
    const int32_t property = description.GetKeyPropertyId(i);
    // An empty text key shows its property's name, grey and italic.
    if (editable_combo && property >= 0 && description.GetKeyValueKind(i) == kValueKindText) {
      control->Text = StripHotkey(GetPropertyName(GetObjectTypeId(), property, TKuvoPropertyType::zptString));
      control->FontColor = clGrayText;
      control->FontItalic = true;
    }
  }
  const bool editable = !FReadOnly && UserMayEdit();
  for (int32_t i = 0; i < description.Count(); ++i) {
    TFormControl* control = description.GetControl(i);
    const TCopyPasteFieldType type = description.GetFieldType(i);
    if (control == nullptr || type == TCopyPasteFieldType::cpftConst || type == TCopyPasteFieldType::cpftTable ||
        description.GetPropertyId(i) < 0)
      continue;
    switch (control->Kind) {
      case TControlKind::Edit:
      case TControlKind::Memo:
        control->Text.clear();
        control->SelStart = control->SelLength = 0;
        break;
      case TControlKind::SpinEdit:
        control->Text = description.GetValueKind(i) == kValueKindInteger ? "0" : "";
        break;
      case TControlKind::ComboBox:
      case TControlKind::RadioGroup:
        control->ItemIndex = -1;
        break;
      case TControlKind::CheckBox:
      case TControlKind::RadioButton:
        control->Checked = false;
        break;
      case TControlKind::CheckListBox:
        control->SetCheckedItemsText("");
        if (description.GetValueKind(i) == kValueKindText)
          std::fill(control->ItemEnabled.begin(), control->ItemEnabled.end(), editable);
        break;
      case TControlKind::ListBox:
        control->Items.clear();
        control->ItemObjects.clear();
        control->ItemIndex = -1;
        break;
      default:
        break;
    }
  }
}

void TKuvoForm::ShowObject() {
  if (FObject == nullptr || !FCopyPasteDescription) return;
  ClearObjectControls();
  FCopyPasteDescription->ShowObject();
}

void TKuvoForm::CommitControl(TFormControl& control) {
  if (FCopyPasteDescription) FCopyPasteDescription->ControlChanged(control);
}

void TKuvoForm::edEnter(TFormControl& control) {
  ActiveControl = &control;
  FSaveEnabledOnEnter = Action(TKuvoAction::acSave).Enabled;
  if (control.Kind == TControlKind::ComboBox) {
    // A grey placeholder gives way to the user's text.
    if (control.FontItalic) {
      if (!control.DropDownList) control.Text.clear();
      control.FontColor = clWindowText;
      control.FontItalic = false;
    }
    RememberEntryText(control.Text);
  } else if (control.IsEditControl()) {
    RememberEntryText(control.Text);
  }
}

void TKuvoForm::edChange(TFormControl& control) {
  if (HasFlag(TKuvoFormFlag::kfLoading) || !control.Enabled) return;
  SetModified(true);
  if (control.Kind == TControlKind::ComboBox && control.DropDownList) RememberEntryText(control.Text);
}

bool TKuvoForm::edKeyPress(TFormControl& control, char key) {
  constexpr char kEscape = 27;
  constexpr char kEnter = 13;
  if (key == kEnter) {
    // Commits and enters again: the focus stays where it is.
    if (control.Kind == TControlKind::Edit || control.Kind == TControlKind::ComboBox) {
      if (control.OnExit) control.OnExit(control);
      if (control.OnEnter) control.OnEnter(control);
    } else {
      edExit(control);
      edEnter(control);
    }
    return true;
  }
  if (key != kEscape || !(control.IsEditControl() || control.Kind == TControlKind::ComboBox)) return false;
  control.Text = FEnteredText;
  if (!FReadOnly) {
    FModified = FSaveEnabledOnEnter;
    Action(TKuvoAction::acSave).Enabled = FSaveEnabledOnEnter;
  }
  return true;
}

void TKuvoForm::RememberEntryText(const std::string& text) {
  if (text == FEnteredText) return;
  FPreviousText = FEnteredText;
  FEnteredText = text;
}

TGridDescription* TKuvoForm::GetGridDescription(const TFormControl* control) const {
  for (const auto& description : FGridDescriptions)
    if (description->Control() == control) return description.get();
  return nullptr;
}

TGridDescription* TKuvoForm::AddGridDescription(std::unique_ptr<TGridDescription> description) {
  FGridDescriptions.push_back(std::move(description));
  return FGridDescriptions.back().get();
}

std::string TKuvoForm::GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing) {
  if (col < grid.FixedCols) return {};
  const bool header = row < grid.FixedRows;
  const bool entry_row = row - grid.FixedRows >= GetGridDataRowCount(grid, true);
  if (!header && !entry_row) return {};
  TGridDescription* description = GetGridDescription(&grid);
  const int32_t column = col - grid.FixedCols;
  if (description == nullptr || column >= description->ColumnCount()) return {};
  // The entry rows prompt for the required columns, greyed (SetCellColors).
  if (!header) {
    const auto& required = description->RequiredColumns;
    if (std::find(required.begin(), required.end(), column) == required.end()) return {};
  }
  return description->GetColumnCaption(column);
}

std::string TKuvoForm::GetGridSelectionText(TGridControl& grid, bool all_cells) {
  TGridRect range = grid.Selection;
  if (all_cells) {
    const int32_t last_row = std::min(grid.RowCount, GetGridDataRowCount(grid, true) + grid.FixedRows) - 1;
    range = {1, 0, grid.ColCount() - 1, last_row};
  }
  std::string text;
  const bool several_rows = range.Bottom > range.Top;
  // The entry rows past the data are left out.
  const int32_t data_end = GetGridDataRowCount(grid, true) + grid.FixedRows;
  for (int32_t row = range.Top; row <= range.Bottom && row < data_end; ++row) {
    for (int32_t col = range.Left; col <= range.Right; ++col) {
      if (col > range.Left) text += '\t';
      text += EscapeCellText(GetCellText(grid, col, row, true));
    }
    if (several_rows) text += "\r\n";
  }
  return text;
}

// ---- Closing ----

bool TKuvoForm::FormCloseQuery() {
  if (FReadOnly) return true;
  if (!Action(TKuvoAction::acSave).Enabled || FObject == nullptr) return true;
  switch (ConfirmSaveChanges(FObject->GetDisplayName())) {
    case IDCANCEL:
      return false;
    case IDYES:
      acSaveExecute();
      return !Action(TKuvoAction::acSave).Enabled;
    default: {
      TObjectCache* cache = Cache();
      if (FNewObject && cache != nullptr && dynamic_cast<TProject*>(FObject) != nullptr &&
          cache->HasCurrentProject() && cache->GetCurrentProject()->GetId() == FObject->GetId()) {
        cache->ClearCurrentProject();
        GetWinAdmin().NotifyProjectClosed();
      }
      return true;
    }
  }
}

void TKuvoForm::DoShow() {
  if (!FRestorePosition) return;
  const TRect bounds = BoundsRect();
  SetBounds(TRect::Bounds(FSavedLeft, FSavedTop, bounds.Width(), bounds.Height()));
  FRestorePosition = false;
}

void TKuvoForm::FormClose() {
  UpdateGridRowCounts();
  FObject = nullptr;
  FOwnedObject.reset();
  FOwnsObject = false;
  if (IFormWindowAdmin* admin = FormWindowAdminSlot().Get()) admin->UnregisterWindow(*this);
}

// ---- Icon, keys, mouse wheel, memory indicator ----

bool TKuvoForm::FormKeyDown(uint16_t key, TShiftState shift) {
  constexpr uint16_t kKeyE = 'E';
  IFormWindowAdmin* admin = FormWindowAdminSlot().Get();
  if (key == VK_TAB && shift.Ctrl && !shift.Alt) {
    if (admin != nullptr) {
      if (shift.Shift)
        admin->ShowPreviousWindow(*this);
      else
        admin->ShowNextWindow(*this);
    }
    return true;
  }
  if (key == kKeyE && shift.Ctrl && shift.Shift && shift.Alt) throw ETestException();
  return false;
}

bool TKuvoForm::sbMouseWheel(TFormControl& sender, int32_t wheel_delta, const TFormControl* active) {
  if (active != nullptr && active->Kind == TControlKind::ComboBox) return false;
  if (sender.Kind != TControlKind::ScrollBox || !sender.Visible || sender.VertScrollRange <= 0) return false;
  sender.VertScrollPosition = std::clamp(sender.VertScrollPosition - wheel_delta / 3, 0, sender.VertScrollRange);
  return true;
}

namespace {

void UnselectAll(std::vector<TOutlookItem>& items) {
  for (TOutlookItem& item : items) {
    item.Selected = false;
    UnselectAll(item.Children);
  }
}

}  // namespace

void TKuvoForm::advOLMouseDown(TOutlookListControl& list, TMouseButton button, TOutlookItem* item) {
  if (button != TMouseButton::Right || item == nullptr || item->Selected) return;
  UnselectAll(list.Data.Items);
  item->Selected = true;
}

void TKuvoForm::ShowMemoryTimerTimer() {
  Caption = FMemoryCaption + " (" + std::to_string(GetWorkingSetSize() / 1024) + " KB memory / " +
            std::to_string(GetGdiObjectCount()) + " GDI Handles used)";
}

// ---- Window administrator and help ----

void TKuvoForm::acHelpTopicExecute() {
  try {
    IHelpViewer* help = HelpViewerSlot().Get();
    if (help == nullptr) throw Exception(kNoHelpText);
    help->ShowContext(GetObjectTypeId());
  } catch (const std::exception&) {
    ShowWarningMessage(kNoHelpText);
  }
}

void TKuvoForm::acIndexExecute() {
  try {
    IHelpViewer* help = HelpViewerSlot().Get();
    if (help == nullptr) throw Exception(kNoHelpText);
    help->ShowIndex();
  } catch (const std::exception&) {
    ShowWarningMessage(kNoHelpText);
  }
}

void TKuvoForm::acInfoExecute() {
  if (IFormWindowAdmin* admin = FormWindowAdminSlot().Get()) admin->ShowInfo();
}

void TKuvoForm::acGbExplExecute() {
  if (IFormWindowAdmin* admin = FormWindowAdminSlot().Get()) admin->OpenWindow(0, 0);
}

void TKuvoForm::acDocuExecute() {
  IFormWindowAdmin* admin = FormWindowAdminSlot().Get();
  if (admin == nullptr || FObject == nullptr) return;
  if (admin->ShowDocumentation(FObject, !FReadOnly && UserMayEdit())) SetModified(true);
}

void TKuvoForm::acWinExecute() {
  if (Modal) return;
  if (IFormWindowAdmin* admin = FormWindowAdminSlot().Get()) admin->PopupWindowMenu(*this);
}

void TKuvoForm::acShowTypeExecute() {
  IFormWindowAdmin* admin = FormWindowAdminSlot().Get();
  if (Modal || admin == nullptr || FObject == nullptr) return;
  TKuvoObject* shown = FObject;
  if (IObjectCache* cache = GetObjectCache())
    if (TKuvoObject* cached = cache->GetObjectById(FObject->GetId(), FObject->GetTypeId())) shown = cached;
  admin->ShowObjectLocation(shown);
}

void TKuvoForm::miNextWinClick() {
  if (IFormWindowAdmin* admin = FormWindowAdminSlot().Get()) admin->ShowNextWindow(*this);
}

void TKuvoForm::miPreviousWinClick() {
  if (IFormWindowAdmin* admin = FormWindowAdminSlot().Get()) admin->ShowPreviousWindow(*this);
}

void TKuvoForm::acWinNavUpdate() {
  for (TKuvoAction action : {TKuvoAction::acGbExpl, TKuvoAction::acShowType, TKuvoAction::acWin})
    Action(action).Enabled = !Modal;
}

// ---- Copy and paste ----

std::string TKuvoForm::CopyAll() {
  TCopyPasteDescription description(this);
  return description.CopyAll();
}

bool TKuvoForm::CanPasteAll(std::string_view clipboard_text) const {
  if (clipboard_text.empty() || FReadOnly || FObject == nullptr || !UserMayEdit()) return false;
  const TObjectType kind = FObject->GetObjectClass();
  return kind != TObjectType::Balance && kind != TObjectType::Plan && kind != TObjectType::ProductModel;
}

bool TKuvoForm::PasteAll(std::string_view clipboard_text) {
  if (HasFlag(TKuvoFormFlag::kfPasting)) return false;
  TPasteScope scope(*this, Cache());
  auto description = std::make_unique<TCopyPasteDescription>(this);
  description->CollectFieldTexts(true);
  if (!description->ParseText(TrimWhite(clipboard_text))) {
    ShowErrorMessage(kPasteFailedText);
    return false;
  }
  ApplyPaste(*description);
  FCopyPasteDescription = std::move(description);
  WireControls();
  return true;
}

void TKuvoForm::ApplyPaste(TCopyPasteDescription& description) {
  if (FObject == nullptr) {
    description.ApplyFieldTexts();
    return;
  }
  // The texts go into a working copy; the shown object takes the copy over
  // only once every text applied, so a paste that fails half-way leaves it
  // (and the cache that holds it) as it was.
  TKuvoObject* const target = FObject;
  const bool was_modified = FModified;
  std::unique_ptr<TKuvoObject> work = target->Clone();
  FObject = work.get();
  try {
    description.ApplyFieldTexts();
  } catch (...) {
    FObject = target;
    FModified = was_modified;
    Action(TKuvoAction::acSave).Enabled = was_modified && UserMayEdit();
    ShowObject();
    throw;
  }
  FObject = target;
  target->Assign(work.get());
  ShowObject();
  SetModified(true);
}

// ---- Label captions ----

std::string WrapCaption(const std::string& text, int32_t max_chars) {
  if (max_chars <= 0) return text;
  std::string out;
  size_t line_start = 0;
  size_t last_break = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '-' || c == '\t') last_break = i;
    if (static_cast<int32_t>(i + 1 - line_start) > max_chars && last_break != std::string::npos &&
        last_break >= line_start && last_break + 1 < text.size()) {
      out += text.substr(line_start, last_break + 1 - line_start);
      out += "\r\n";
      line_start = last_break + 1;
      last_break = std::string::npos;
    }
  }
  out += text.substr(line_start);
  return out;
}

void SetLabelCaptionFitted(TFormControl& label, const std::string& text, TCanvas& canvas) {
  const TFormControl* focus = label.FocusControl;
  if (focus == nullptr) {
    label.Caption = text;
    return;
  }
  const int32_t width = std::max(canvas.TextWidth(text), 1);
  const int32_t length = static_cast<int32_t>(text.size());
  const int32_t fitting = static_cast<int32_t>(
      std::lround(static_cast<double>(focus->Left() - label.Left() - 5) * length / width));
  label.Caption = WrapCaption(text, fitting);
  const int32_t lines = 1 + static_cast<int32_t>(CountChar(label.Caption, '\n'));
  label.SetHeight(lines * canvas.TextHeight("Xy"));
  if (focus->Height() < 30) {
    if (lines == 1)
      label.SetTop(focus->Top() + 3);
    else
      label.SetTop(focus->Top() - (label.Height() - focus->Height()) / 2);
  }
}

}  // namespace kuvo

namespace kuvo {

TServiceSlot<IFormWindowAdmin>& FormWindowAdminSlot() {
  static TServiceSlot<IFormWindowAdmin> slot;
  return slot;
}

TServiceSlot<IHelpViewer>& HelpViewerSlot() {
  static TServiceSlot<IHelpViewer> slot;
  return slot;
}

}  // namespace kuvo
