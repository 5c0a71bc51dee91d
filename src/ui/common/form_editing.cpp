// TKuvoForm on its controls: the edit events of the described controls,
// reference and text lists in list boxes with their popup menu, the grid
// hooks that decide editability and colours, and the clipboard actions on
// whatever control an action targets.
#include <algorithm>
#include <functional>
#include <memory>

#include "foundation/errors.h"
#include "foundation/messages.h"
#include "foundation/strings.h"
#include "model/cache/object_cache.h"
#include "model/core/application_controller.h"
#include "model/core/kuvo_object.h"
#include "model/core/property_types.h"
#include "model/core/user.h"
#include "model/flows/flow_base.h"
#include "model/flows/quantity.h"
#include "ui/common/clipboard.h"
#include "ui/common/editor_windows.h"
#include "ui/common/form_text.h"
#include "ui/common/graphics.h"
#include "ui/common/image_lists.h"
#include "ui/common/object_images.h"
#include "ui/common/kuvo_form.h"

namespace kuvo {
namespace {

constexpr char kEscapeKey = 27;
constexpr char kEnterKey = 13;
constexpr const char* kDoubleEntryMessage = "Double entry is not allowed!";
constexpr const char* kDetailsHint = "Show details of basic object.";
constexpr int32_t kListDetailsItem = 4;

bool IsEditableCombo(const TFormControl& control) {
  return control.Kind == TControlKind::ComboBox && !control.DropDownList;
}

// The entry row is the last row of a reference or text list.
bool IsEntryRow(const TFormControl& list, int32_t index) {
  return index == static_cast<int32_t>(list.Items.size()) - 1;
}

// Replaces an edit's selection by `text` and puts the caret behind it.
void ReplaceSelection(TFormControl& edit, const std::string& text) {
  const size_t start = std::min(edit.SelStart, edit.Text.size());
  const size_t length = std::min(edit.SelLength, edit.Text.size() - start);
  edit.Text.replace(start, length, text);
  edit.SelStart = start + text.size();
  edit.SelLength = 0;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += lines[i];
  }
  return text;
}

}  // namespace

int32_t TKuvoForm::GetObjectTypeId() const { return FObject != nullptr ? FObject->GetTypeId() : FObjectTypeId; }

// ---- Edit events ----

void TKuvoForm::edExit(TFormControl& control) {
  if (!FCopyPasteDescription) return;
  if (control.IsEditControl() && control.Text == FEnteredText) return;
  CommitControl(control);
}

void TKuvoForm::handleMouseClick(TFormControl& control) {
  if (FCopyPasteDescription) FCopyPasteDescription->OpenListObject(control);
}

void TKuvoForm::SelectionChange(TFormControl& control) {
  if (FCopyPasteDescription) FCopyPasteDescription->SelectionChanged(control);
}

void TKuvoForm::edImageClickL(TFormControl& edit) {
  ActiveControl = &edit;
  if (FCopyPasteDescription) FCopyPasteDescription->SelectReferencedObject(edit, false);
}

void TKuvoForm::edImageClickR(TFormControl& edit) {
  ActiveControl = &edit;
  if (FCopyPasteDescription) FCopyPasteDescription->SelectReferencedObject(edit, true);
}

// ---- Reference and text lists ----

TTypeIdList TKuvoForm::GetReferenceTypeIds(const TFormControl& control, bool& single_type) const {
  single_type = false;
  if (!FCopyPasteDescription) return {};
  const TCopyPasteDescription& description = *FCopyPasteDescription;
  int32_t property = -1;
  const int32_t key = description.IndexOfKeyControl(&control);
  const int32_t field = description.IndexOfControl(&control, false);
  if (key >= 0 && description.GetKeyValueKind(key) == kValueKindObjectList)
    property = description.GetKeyPropertyId(key);
  else if (field >= 0 && description.GetValueKind(field) == kValueKindObjectList)
    property = description.GetPropertyId(field);
  else
    return {};
  TTypeIdList types = GetReferencedTypeIds(GetObjectTypeId(), property);
  // References to users choose among the contacts.
  if (types.EqualToSType(Ord(TObjectType::User))) {
    IObjectCache* cache = GetObjectCache();
    IFolder* contacts = cache != nullptr ? cache->GetTypeByGuid(kContactsFolderGuid) : nullptr;
    if (contacts != nullptr) types = TTypeIdList(contacts->GetId());
  }
  single_type = types.Count() == 1;
  return types;
}

bool TKuvoForm::AddListObject(TFormControl& list, TKuvoObject* object, int32_t property_id) {
  if (object == nullptr || FObject == nullptr) return false;
  list.ItemObjects.resize(list.Items.size(), nullptr);
  if (std::find(list.ItemObjects.begin(), list.ItemObjects.end(), object) != list.ItemObjects.end()) {
    list.ItemIndex = -1;
    ShowWarningMessage(kDoubleEntryMessage);
    return false;
  }
  // Before the entry row (or at the end of a list without one).
  const size_t at = list.Items.empty() ? 0 : list.Items.size() - 1;
  list.Items.insert(list.Items.begin() + static_cast<std::ptrdiff_t>(at), object->GetDisplayNameWithType());
  list.ItemObjects.insert(list.ItemObjects.begin() + static_cast<std::ptrdiff_t>(at), object);
  FObject->AddPropertyObject(property_id, object);
  list.ItemIndex = static_cast<int32_t>(at);
  SetModified(true);
  return true;
}

void TKuvoForm::AddListObjectByName(TFormControl& list, const std::string& text, int32_t property_id) {
  bool single_type = false;
  const TTypeIdList types = GetReferenceTypeIds(list, single_type);
  IObjectCache* cache = GetObjectCache();
  if (types.IsEmpty() || cache == nullptr) return;
  TKuvoObject* object = cache->FindObjectByDisplayNameInTypes(text, types);
  if (object == nullptr || !object->IsOfAnyType(types)) return;
  AddListObject(list, object, property_id);
}

void TKuvoForm::AddReferencedObject(TFormControl& list, int32_t property_id) {
  bool single_type = false;
  const TTypeIdList types = GetReferenceTypeIds(list, single_type);
  if (types.IsEmpty()) return;
  TKuvoObject* chosen = SelectObjectInSearch(std::make_shared<TSearchwinParametrization>(types));
  if (chosen != nullptr && chosen->IsOfAnyType(types)) AddListObject(list, chosen, property_id);
}

bool TKuvoForm::DeleteListEntry(TFormControl& list) {
  if (!FCopyPasteDescription || FObject == nullptr || FReadOnly) return false;
  const int32_t index = list.ItemIndex;
  const int32_t field = FCopyPasteDescription->IndexOfControl(&list, true);
  if (field < 0 || index < 0 || index >= static_cast<int32_t>(list.Items.size()) || IsEntryRow(list, index))
    return false;
  const int32_t property = FCopyPasteDescription->GetPropertyId(field);
  list.ItemObjects.resize(list.Items.size(), nullptr);
  switch (FCopyPasteDescription->GetValueKind(field)) {
    case kValueKindObjectList:
      FObject->RemovePropertyObject(property, list.ItemObjects[index]);
      break;
    case kValueKindText: {
      std::vector<std::string> lines = SplitTextLines(FObject->GetStringProperty(property));
      if (index < static_cast<int32_t>(lines.size())) lines.erase(lines.begin() + index);
      FObject->SetStringProperty(property, JoinLines(lines));
      break;
    }
    default:
      return false;
  }
  list.Items.erase(list.Items.begin() + index);
  list.ItemObjects.erase(list.ItemObjects.begin() + index);
  list.ItemIndex = -1;
  SetModified(true);
  return true;
}

bool TKuvoForm::MoveListEntry(TFormControl& list, bool down) {
  if (!FCopyPasteDescription || FObject == nullptr || FReadOnly) return false;
  const int32_t field = FCopyPasteDescription->IndexOfControl(&list, true);
  const int32_t index = list.ItemIndex;
  const int32_t entry_row = static_cast<int32_t>(list.Items.size()) - 1;
  if (field < 0 || index < 0 || index >= entry_row) return false;
  const int32_t target = down ? index + 1 : index - 1;
  if (target < 0 || target >= entry_row) return false;
  const int32_t property = FCopyPasteDescription->GetPropertyId(field);
  list.ItemObjects.resize(list.Items.size(), nullptr);
  switch (FCopyPasteDescription->GetValueKind(field)) {
    case kValueKindObjectList:
      if (list.ItemObjects[index] == nullptr) return false;
      FObject->MovePropertyObject(property, list.ItemObjects[index], down);
      break;
    case kValueKindText: {
      std::vector<std::string> lines = SplitTextLines(FObject->GetStringProperty(property));
      if (index >= static_cast<int32_t>(lines.size()) - 1 && down) return false;
      if (target >= static_cast<int32_t>(lines.size()) || index >= static_cast<int32_t>(lines.size())) return false;
      std::swap(lines[index], lines[target]);
      FObject->SetStringProperty(property, JoinLines(lines));
      break;
    }
    default:
      return false;
  }
  std::swap(list.Items[index], list.Items[target]);
  std::swap(list.ItemObjects[index], list.ItemObjects[target]);
  list.ItemIndex = target;
  SetModified(true);
  return true;
}

void TKuvoForm::ListAdd(TFormControl& list) {
  ActiveControl = &list;
  if (!list.Items.empty()) list.ItemIndex = static_cast<int32_t>(list.Items.size()) - 1;
  edExit(list);
}

TKuvoObject* TKuvoForm::GetObjectOfControl(TFormControl* control) const {
  if (control == nullptr || !FCopyPasteDescription || FObject == nullptr) return nullptr;
  const int32_t field = FCopyPasteDescription->IndexOfControl(control, true);
  const int32_t property = FCopyPasteDescription->GetPropertyId(field);
  if (field < 0 || property < 0 || FCopyPasteDescription->GetValueKind(field) != kValueKindObjectList) return nullptr;
  int32_t index = 0;
  if (control->Kind == TControlKind::ListBox) {
    index = control->ItemIndex;
    if (index >= 0 && index < static_cast<int32_t>(control->ItemObjects.size()) &&
        control->ItemObjects[index] != nullptr)
      return control->ItemObjects[index];
  }
  return index >= 0 && index < FObject->GetPropertyObjectCount(property) ? FObject->GetPropertyObject(index, property)
                                                                          : nullptr;
}

void TKuvoForm::miBasicDataClick(TFormControl* control) {
  TKuvoObject* object = GetObjectOfControl(control);
  if (object == nullptr) return;
  TKuvoForm* window = OpenObjectWindow(object);
  if (window == nullptr || window == this) return;
  const TRect mine = BoundsRect();
  const TRect theirs = window->BoundsRect();
  if (theirs.Left == mine.Left && theirs.Top == mine.Top)
    window->SetBounds(TRect::Bounds(theirs.Left + 25, theirs.Top + 25, theirs.Width(), theirs.Height()));
}

TFormMenu* TKuvoForm::ListPopupMenu() {
  if (FListPopupMenu) return FListPopupMenu.get();
  FListPopupMenu = std::make_unique<TFormMenu>();
  std::vector<TFormMenuItem>& items = FListPopupMenu->Items;
  items.push_back({"Add", "", "", true, true, [this](TFormControl& list) { ListAdd(list); }});
  items.push_back({Action(TKuvoAction::acDelete).Caption, Action(TKuvoAction::acDelete).Hint, "Del", true, true,
                   [this](TFormControl& list) { acDeleteExecute(&list); }});
  items.push_back({"Move up", "", "PgUp", true, true, [this](TFormControl& list) { MoveListEntry(list, false); }});
  items.push_back({"Move down", "", "PgDn", true, true, [this](TFormControl& list) { MoveListEntry(list, true); }});
  items.push_back({"Details", kDetailsHint, "", true, true, [this](TFormControl& list) { miBasicDataClick(&list); }});
  items.push_back({Action(TKuvoAction::acShowType).Caption, Action(TKuvoAction::acShowType).Hint, "", true, true,
                   nullptr});
  FListPopupMenu->OnPopup = [this](TFormControl& component) { ListPopup(component); };
  return FListPopupMenu.get();
}

TFormMenu* TKuvoForm::ObjectEditPopupMenu() {
  if (FObjectEditPopupMenu) return FObjectEditPopupMenu.get();
  FObjectEditPopupMenu = std::make_unique<TFormMenu>();
  FObjectEditPopupMenu->Items.push_back(
      {"Details", kDetailsHint, "", true, true, [this](TFormControl& edit) { miBasicDataClick(&edit); }});
  FObjectEditPopupMenu->Items.push_back(
      {Action(TKuvoAction::acShowType).Caption, Action(TKuvoAction::acShowType).Hint, "", true, true, nullptr});
  return FObjectEditPopupMenu.get();
}

void TKuvoForm::ListPopup(TFormControl& component) {
  TFormMenu* menu = ListPopupMenu();
  std::vector<TFormMenuItem>& items = menu->Items;
  const int32_t field =
      FCopyPasteDescription && component.Kind == TControlKind::ListBox
          ? FCopyPasteDescription->IndexOfControl(&component, true)
          : -1;
  if (field < 0) {
    items[kListDetailsItem].Visible = false;
    return;
  }
  const bool refers = FCopyPasteDescription->GetValueKind(field) == kValueKindObjectList;
  items[kListDetailsItem].Visible = refers;
  items[kListDetailsItem].Enabled = component.ItemIndex >= 0 && !IsEntryRow(component, component.ItemIndex);
  const bool editable = !FReadOnly && UserMayEdit();
  for (int i = 0; i < 4; ++i) items[i].Enabled = editable;
}

// ---- Grid hooks ----

bool TKuvoForm::IsCellEditable(TGridControl& grid, int32_t col, int32_t row) {
  if (FReadOnly || col < grid.FixedCols || row < grid.FixedRows) return false;
  if (FObject != nullptr && !UserMayEdit() && dynamic_cast<TQuantity*>(FObject) == nullptr &&
      dynamic_cast<TFlowBase*>(FObject) == nullptr)
    return false;
  if (row - grid.FixedRows >= GetGridDataRowCount(grid, true)) {
    const TGridDescription* description = GetGridDescription(&grid);
    if (description == nullptr) return true;
    const auto& required = description->RequiredColumns;
    return std::find(required.begin(), required.end(), col - grid.FixedCols) != required.end();
  }
  return true;
}

void TKuvoForm::SetCellColors(TGridControl& grid, int32_t col, int32_t row, bool selected, bool grid_focused,
                              TCellColors& colors) {
  if (col < grid.FixedCols || row < grid.FixedRows) return;
  if (!IsCellEditable(grid, col, row) && !(selected && grid_focused))
    colors.Brush = BlendColors(colors.Brush, TKuvoSettings::Instance().KuvoDisabledCellBackground, 1, 1);
  if (row - grid.FixedRows >= GetGridDataRowCount(grid, true)) {
    colors.Font = clGrayText;
    colors.Italic = true;
  }
}

std::string TKuvoForm::ggGetEditText(TGridControl& grid, int32_t col, int32_t row) {
  if (row - grid.FixedRows >= GetGridDataRowCount(grid, true)) return {};
  return GetCellText(grid, col, row, true);
}

void TKuvoForm::ggGetAssistant(TGridControl& grid, int32_t col, int32_t row, TGridAssistant& assistant) {
  assistant.CellType = IsCellEditable(grid, col, row) ? TCellType::ctpText : TCellType::ctpFixedText;
}

void TKuvoForm::BindGrid(TKuvoGrid& grid) {
  TKuvoGrid* const g = &grid;
  if (!grid.OnGetEditText)
    grid.OnGetEditText = [this, g](int32_t col, int32_t row) {
      // Header and entry rows show the description's captions.
      if (row < g->FixedRows || row - g->FixedRows >= GetGridDataRowCount(*g, true))
        return GetCellText(*g, col, row, false);
      return ggGetEditText(*g, col, row);
    };
  if (!grid.OnDrawCell)
    grid.OnDrawCell = [this, g](TCanvas& canvas, int32_t col, int32_t row, const TRect& rect, TGridDrawState state) {
      ggDrawCell(*g, col, row, rect, state.Selected, g->Focus == TGridFocus::Grid, canvas);
    };
  if (!grid.OnGetAssistant)
    grid.OnGetAssistant = [this, g](int32_t col, int32_t row, TGridAssistant& assistant) {
      ggGetAssistant(*g, col, row, assistant);
    };
  if (!grid.OnDeleteRows)
    grid.OnDeleteRows = [this, g](int32_t first, int32_t last, int32_t& count) {
      count = DeleteGridRows(*g, first, last);
    };
  if (!grid.OnCopyText) grid.OnCopyText = [](const std::string& text) { GetClipboard().SetText(text); };
  if (!grid.OnBeep) grid.OnBeep = [] { GetClipboard().Beep(); };
}

void TKuvoForm::ggDrawCell(TGridControl& grid, int32_t col, int32_t row, const TRect& rect, bool selected,
                           bool grid_focused, TCanvas& canvas) {
  TCellColors colors{canvas.Brush.Color, canvas.Font.Color, canvas.Font.HasStyle(fsItalic)};
  SetCellColors(grid, col, row, selected, grid_focused, colors);
  canvas.Brush.Color = colors.Brush;
  canvas.Font.Color = colors.Font;
  if (colors.Italic)
    canvas.Font.Style |= 1u << fsItalic;
  else
    canvas.Font.Style &= ~(uint64_t{1} << fsItalic);
  KuvoImages().DrawImageAndText(GetCellImageIndex(grid, col, row), 0, canvas, GetCellText(grid, col, row, false), rect,
                                DT_VCENTER | DT_SINGLELINE);
}

void TKuvoForm::lbRefsDrawItem(TFormControl& list, int32_t index, const TRect& rect, TCanvas& canvas) {
  if (index < 0 || index >= static_cast<int32_t>(list.Items.size())) return;
  TKuvoObject* object = index < static_cast<int32_t>(list.ItemObjects.size()) ? list.ItemObjects[index] : nullptr;
  constexpr int32_t kEntryRowImage = 10;
  constexpr TImageListKind kButtonImages = 3;
  if (object == nullptr && IsEntryRow(list, index))
    KuvoImages().DrawImageAndText(kEntryRowImage, kButtonImages, canvas, list.Items[index], rect,
                                  DT_VCENTER | DT_SINGLELINE);
  else
    KuvoImages().DrawImageAndText(GetObjectImageIndex(object), 0, canvas, list.Items[index], rect,
                                  DT_VCENTER | DT_SINGLELINE);
}

TGridControl* TKuvoForm::FindGridByTag(int32_t tag) {
  TGridControl* found = nullptr;
  std::function<void(TFormControl&)> visit = [&](TFormControl& control) {
    if (found != nullptr) return;
    if (control.Kind == TControlKind::Grid && control.Tag == tag) {
      found = static_cast<TGridControl*>(&control);
      return;
    }
    for (const auto& child : control.Children()) visit(*child);
  };
  visit(Root());
  return found;
}

void TKuvoForm::lbSelectClick(TFormControl& list) {
  if (list.ItemIndex < 0 || list.ItemIndex >= static_cast<int32_t>(list.Items.size())) return;
  list.Visible = false;
  TGridControl* grid = FindGridByTag(list.Tag);
  if (grid == nullptr) return;
  if (grid->OnChangeCell) {
    std::string value = list.Items[list.ItemIndex];
    bool can_change = true;
    grid->OnChangeCell(grid->Col, grid->Row, value, can_change);
  }
  ActiveControl = grid;
}

void TKuvoForm::lbSelectExit(TFormControl& list) {
  list.Visible = false;
  if (auto* grid = dynamic_cast<TKuvoGrid*>(FindGridByTag(list.Tag))) grid->AssistantClosed();
}

// ---- Objects dragged onto a control ----

void TKuvoForm::AddDroppedObject(TFormControl& target, TKuvoObject* object) {
  if (target.Kind == TControlKind::Grid) ++static_cast<TGridControl&>(target).RowCount;
}

bool TKuvoForm::KuvoDragOver(TFormControl& target, const TDraggedObjects& dragged) {
  if (dragged.SingleNode) {
    return dragged.Objects.size() == 1 && AcceptsDroppedObject(target, dragged.Objects[0]);
  }
  bool any = false;
  for (TKuvoObject* object : dragged.Objects) {
    if (object == nullptr) continue;
    if (!AcceptsDroppedObject(target, object)) return false;
    any = true;
  }
  return any;
}

void TKuvoForm::KuvoDragDrop(TFormControl& target, const TDraggedObjects& dragged) {
  for (TKuvoObject* object : dragged.Objects) {
    if (object == nullptr && !dragged.SingleNode) continue;
    if (AcceptsDroppedObject(target, object)) AddDroppedObject(target, object);
  }
}

// ---- Clipboard actions ----

TFormControl* TKuvoForm::GetActionTarget(TFormControl* popup_component) const {
  return popup_component != nullptr ? popup_component : ActiveControl;
}

void TKuvoForm::acCopyExecute(TFormControl* popup_component) {
  TFormControl* target = GetActionTarget(popup_component);
  IClipboard& clipboard = GetClipboard();
  if (target == nullptr) {
    clipboard.Beep();
    return;
  }
  GetCopyObjList().Clear();
  if (target->IsEditControl())
    clipboard.SetText(target->SelText());
  else if (target->Kind == TControlKind::ComboBox)
    clipboard.SetText(IsEditableCombo(*target) ? target->SelText() : target->Text);
  else if (target->Kind == TControlKind::Grid)
    clipboard.SetText(GetGridSelectionText(static_cast<TGridControl&>(*target), false));
}

void TKuvoForm::acCutExecute(TFormControl* popup_component) {
  acCopyExecute(popup_component);
  acDeleteExecute(popup_component);
}

void TKuvoForm::acDeleteExecute(TFormControl* popup_component) {
  TFormControl* target = GetActionTarget(popup_component);
  if (target == nullptr) return;
  if (target->IsEditControl() || IsEditableCombo(*target)) {
    if (!target->ReadOnly) ReplaceSelection(*target, "");
  } else if (target->Kind == TControlKind::ListBox && FCopyPasteDescription) {
    if (target->ItemIndex >= 0) DeleteListEntry(*target);
  } else if (auto* kuvo_grid = dynamic_cast<TKuvoGrid*>(target)) {
    kuvo_grid->DeleteRows(kuvo_grid->Selection.Top, kuvo_grid->Selection.Bottom);
  } else if (target->Kind == TControlKind::Grid) {
    auto& grid = static_cast<TGridControl&>(*target);
    if (DeleteGridRows(grid, grid.Selection.Top, grid.Selection.Bottom) > 0)
      grid.RowCount = std::max(GetGridDataRowCount(grid, false), 1) + grid.FixedRows;
  }
}

bool TKuvoForm::acPasteExecute(TFormControl* popup_component) {
  if (HasFlag(TKuvoFormFlag::kfPasting)) return false;
  TPasteScope scope(*this, Cache());
  TFormControl* target = GetActionTarget(popup_component);
  const std::string text = GetClipboard().GetText();
  // The copied objects belong to an older copy when the text does not name them.
  TCopyObjList& copied = GetCopyObjList();
  if (copied.Count() > 0) {
    auto* named = dynamic_cast<IDataObject*>(copied[0]);
    if (named == nullptr || text.find(named->GetName()) == std::string::npos) copied.Clear();
  }
  if (target == nullptr) return false;
  if (target->IsEditControl() || IsEditableCombo(*target)) {
    if (target->ReadOnly) return false;
    ReplaceSelection(*target, text);
    if (FObject != nullptr) edChange(*target);
    return true;
  }
  if (target->Kind == TControlKind::Grid) return PasteIntoGrid(static_cast<TGridControl&>(*target), text);
  return false;
}

bool TKuvoForm::PasteIntoGrid(TGridControl& grid, const std::string& text) {
  if (!grid.OnChangeCell) return false;
  if (text.empty() || (text.find('\t') == std::string::npos && text.find('\r') == std::string::npos)) {
    // One cell: the current one.
    std::string value = UnescapeCellText(text);
    bool can_change = true;
    grid.OnChangeCell(grid.Col, grid.Row, value, can_change);
    return can_change;
  }
  TGridDescription* description = GetGridDescription(&grid);
  if (description == nullptr) return false;
  TGridRect range{-1, -1, -1, -1};
  size_t pos = 1;
  std::string guid_text;
  const bool guid_rows = ReadGuidField(text, pos, guid_text);
  const TGridRect& selection = grid.Selection;
  if (selection.Bottom >= grid.FixedRows && selection.Top < grid.RowCount - 1 && !guid_rows)
    range = {selection.Left - grid.FixedCols, selection.Top, selection.Right - grid.FixedCols, selection.Bottom};
  if (!description->ParseTableText(text, range, false)) {
    ShowErrorMessage(kPasteFailedText);
    return false;
  }
  description->ApplyTableText(text, range, false);
  return true;
}

void TKuvoForm::acSelectAllClick(TFormControl* popup_component) {
  TFormControl* target = GetActionTarget(popup_component);
  if (target == nullptr) return;
  if (target->Kind == TControlKind::Grid) {
    auto& grid = static_cast<TGridControl&>(*target);
    grid.Selection = {grid.FixedCols, grid.FixedRows, grid.ColCount() - 1, grid.RowCount - 1};
  } else if (target->IsEditControl()) {
    target->SelStart = 0;
    target->SelLength = target->Text.size();
  }
}

bool TKuvoForm::CanPaste() const { return GetClipboard().HasData() && !FReadOnly; }

void TKuvoForm::acPasteUpdate() { Action(TKuvoAction::acPaste).Enabled = CanPaste(); }

void TKuvoForm::acPasteAllUpdate() {
  bool enabled = false;
  try {
    enabled = CanPasteAll(GetClipboard().GetText());
  } catch (const std::exception&) {
    enabled = false;
  }
  Action(TKuvoAction::acPasteAll).Enabled = enabled;
}

}  // namespace kuvo
