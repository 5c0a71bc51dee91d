// The binding of an editor form's described controls to its edited object:
// TCopyPasteDescription's ShowObject, ControlChanged, SelectionChanged,
// SelectReferencedObject, OpenListObject and ApplyCaptions. Which property a
// control shows, and how, follows from the field's value kind (text,
// integer, enumeration, object list) and the control's kind.
#include <algorithm>

#include "foundation/collation.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "model/core/kuvo_object.h"
#include "model/core/property_types.h"
#include "ui/common/copy_paste_description.h"
#include "ui/common/editor_windows.h"
#include "ui/common/form_text.h"
#include "ui/common/kuvo_form.h"
#include "ui/common/kuvo_edit.h"
#include "ui/common/list_text.h"
#include "ui/common/object_images.h"

namespace kuvo {
namespace {

// The entry row of a reference or text list box.
constexpr const char* kAddItem = "Add";

bool IsEditLike(const TFormControl& control) { return control.IsEditControl(); }

// The field types that bind a property.
bool BindsProperty(TCopyPasteFieldType type) {
  return type == TCopyPasteFieldType::cpftString || type == TCopyPasteFieldType::cpftMultiline ||
         type == TCopyPasteFieldType::cpftInteger || type == TCopyPasteFieldType::cpftFloat;
}

TKuvoPropertyType PropertyTypeOf(uint8_t value_kind) { return static_cast<TKuvoPropertyType>(value_kind); }

bool ValidIndex(const TFormControl& control, int32_t index) {
  return index >= 0 && index < static_cast<int32_t>(control.Items.size());
}

std::string ChosenText(const TFormControl& control) {
  if (control.Kind == TControlKind::ComboBox && control.DropDownList)
    return ValidIndex(control, control.ItemIndex) ? control.Items[control.ItemIndex] : std::string();
  return control.Text;
}

// A combo box that shows the property's name as a grey italic placeholder.
void ShowPlaceholder(TFormControl& combo, const std::string& name) {
  combo.Text = name;
  combo.FontColor = clGrayText;
  combo.FontItalic = true;
}

// A reference edit with images shows its object's image at the left.
void ShowObjectImage(TFormControl& control, const TKuvoObject* object) {
  auto* edit = dynamic_cast<TKuvoEdit*>(&control);
  if (edit == nullptr) return;
  if (edit->ImagesL() == nullptr) edit->SetImagesL(&SmallImages());
  edit->SetImageIndexL(GetObjectImageIndex(object));
}

void ShowPlainText(TFormControl& control, const std::string& text) {
  control.Text = text;
  control.FontColor = clWindowText;
  control.FontItalic = false;
}

// The captions of the enumeration that names the property's values; empty
// when none does.
std::vector<std::string> EnumCaptions(int32_t type_id, int32_t property_id, TKuvoPropertyType kind) {
  std::vector<std::string> captions;
  const int32_t caption_kind = GetPropertyValueKind(type_id, property_id, kind);
  if (caption_kind > 0) FillEnumValueTexts(captions, caption_kind);
  return captions;
}

// New items for a combo box or radio group; the choice kept when still valid.
void SetChoiceItems(TFormControl& control, std::vector<std::string> items) {
  const int32_t index = control.ItemIndex;
  control.Items = std::move(items);
  control.ItemIndex = ValidIndex(control, index) ? index : -1;
}

void SetItems(TFormControl& list, std::vector<std::string> items, std::vector<TKuvoObject*> objects) {
  list.Items = std::move(items);
  list.ItemObjects = std::move(objects);
  list.ItemObjects.resize(list.Items.size(), nullptr);
  list.ItemIndex = -1;
}

}  // namespace

TKuvoObject* TCopyPasteDescription::EditedObject() const { return form_ != nullptr ? form_->Object() : nullptr; }

int32_t TCopyPasteDescription::ObjectTypeId() const { return form_ != nullptr ? form_->GetObjectTypeId() : 0; }

bool TCopyPasteDescription::ObjectIsReadOnly() const {
  return form_ == nullptr || form_->IsReadOnly() || !form_->UserMayEdit();
}

// ---- Showing the object ----

void TCopyPasteDescription::ShowObject() {
  TKuvoObject* object = EditedObject();
  if (object == nullptr) return;
  const int32_t type_id = ObjectTypeId();
  for (const TKey& key : keys_) {
    TFormControl* control = key.control;
    if (control == nullptr) continue;
    const bool combo = control->Kind == TControlKind::ComboBox;
    if (key.property_id < 0) {
      if (IsEditLike(*control) || (combo && !control->DropDownList)) ShowPlainText(*control, object->GetName());
      ShowObjectImage(*control, object);
    } else if (key.value_kind == kValueKindEnumeration) {
      const int32_t value = object->GetIntProperty(key.property_id);
      if (combo && ValidIndex(*control, value)) control->ItemIndex = value;
    } else {
      const std::string text = object->GetStringProperty(key.property_id);
      if (IsEditLike(*control)) {
        ShowPlainText(*control, text);
      } else if (combo && !control->DropDownList) {
        if (text.empty())
          ShowPlaceholder(*control,
                          StripHotkey(GetPropertyName(type_id, key.property_id, PropertyTypeOf(key.value_kind))));
        else
          ShowPlainText(*control, text);
      }
    }
  }
  for (const TField& field : fields_)
    if (field.control != nullptr && field.property_id >= 0 && BindsProperty(field.type))
      ShowValueField(field, *object);
  // Grids: as many rows as the form has, at least one data row.
  for (const TField& field : fields_) {
    if (field.type != TCopyPasteFieldType::cpftTable || field.control == nullptr ||
        field.control->Kind != TControlKind::Grid)
      continue;
    auto& grid = static_cast<TGridControl&>(*field.control);
    grid.RowCount = grid.FixedRows + std::max(form_->GetGridDataRowCount(grid, false), 1);
    if (form_->Visible && !form_->HasFlag(TKuvoFormFlag::kfKeepSortOrder)) grid.Resort();
  }
}

void TCopyPasteDescription::ShowValueField(const TField& field, TKuvoObject& object) {
  TFormControl& control = *field.control;
  const int32_t property = field.property_id;
  switch (field.value_kind) {
    case kValueKindText: {
      const std::string text = object.GetStringProperty(property);
      if (IsEditLike(control)) {
        control.Text = text;
        control.SelStart = control.SelLength = 0;
      } else if (control.Kind == TControlKind::Label) {
        control.Caption = text;
      } else if (control.Kind == TControlKind::CheckListBox) {
        control.SetCheckedItemsText(text);
        const bool editable = !form_->IsReadOnly() && form_->UserMayEdit();
        std::fill(control.ItemEnabled.begin(), control.ItemEnabled.end(), editable);
      } else if (control.Kind == TControlKind::ListBox) {
        std::vector<std::string> lines;
        for (const std::string& line : SplitTextLines(text))
          if (!line.empty()) lines.push_back(line);
        lines.emplace_back(kAddItem);
        SetItems(control, std::move(lines), {});
      }
      break;
    }
    case kValueKindEnumeration: {
      const int32_t value = object.GetIntProperty(property);
      if (control.Kind == TControlKind::ComboBox || control.Kind == TControlKind::RadioGroup) {
        if (ValidIndex(control, value)) control.ItemIndex = value;
      } else if (IsEditLike(control)) {
        control.Text = PropertyValueText(value, ObjectTypeId(), property);
      }
      break;
    }
    case kValueKindObjectList: {
      if (IsEditLike(control)) {
        TKuvoObject* first = object.GetPropertyObject(0, property);
        control.Text = first != nullptr ? first->GetDisplayName() : std::string();
        ShowObjectImage(control, first);
      } else if (control.Kind == TControlKind::ListBox) {
        std::vector<std::string> items;
        std::vector<TKuvoObject*> objects;
        for (int32_t i = 0; i < object.GetPropertyObjectCount(property); ++i) {
          TKuvoObject* referenced = object.GetPropertyObject(i, property);
          if (referenced == nullptr) continue;
          items.push_back(referenced->GetDisplayNameWithType());
          objects.push_back(referenced);
        }
        items.emplace_back(kAddItem);
        SetItems(control, std::move(items), std::move(objects));
      }
      break;
    }
    case kValueKindInteger: {
      const int32_t value = object.GetIntProperty(property);
      if (IsEditLike(control))
        control.Text = IntToText(value);
      else if (control.Kind == TControlKind::CheckBox || control.Kind == TControlKind::RadioButton)
        control.Checked = value != 0;
      else if (control.Kind == TControlKind::CheckListBox)
        control.SetCheckedItemsBits(value);
      break;
    }
    default:
      break;
  }
}

// ---- Writing a control back ----

void TCopyPasteDescription::ControlChanged(TFormControl& control) {
  TKuvoObject* object = EditedObject();
  // A read-only form changes nothing, whatever reaches its controls.
  if (object == nullptr || form_->IsReadOnly()) return;
  const int32_t key = IndexOfKeyControl(&control);
  if (key >= 0) {
    const TKey& k = keys_[key];
    const bool combo = control.Kind == TControlKind::ComboBox;
    bool handled = false;
    if (k.value_kind == kValueKindEnumeration && combo && k.property_id >= 0) {
      if (control.ItemIndex >= 0 && control.ItemIndex != object->GetIntProperty(k.property_id)) {
        object->SetIntProperty(k.property_id, control.ItemIndex);
        form_->SetModified(true);
        return;
      }
      handled = true;
    }
    if (!handled && (IsEditLike(control) || combo)) {
      // A placeholder is no value.
      const std::string text = control.FontItalic ? std::string() : ChosenText(control);
      if (combo) {
        if (text.empty() && k.property_id >= 0)
          ShowPlaceholder(control, StripHotkey(GetPropertyName(ObjectTypeId(), k.property_id,
                                                               PropertyTypeOf(k.value_kind))));
        else if (!text.empty())
          ShowPlainText(control, control.Text);
      }
      if (k.property_id >= 0) {
        if (text != object->GetStringProperty(k.property_id)) {
          object->SetStringProperty(k.property_id, text);
          form_->SetModified(true);
        }
      } else {
        // Names keep no surrounding blanks.
        const std::string name = TrimWhite(text);
        if (name != object->GetName()) {
          object->SetName(name);
          form_->SetModified(true);
        }
      }
    }
  }
  const int32_t index = ValueFieldOf(control);
  if (index < 0) return;
  const TField& field = fields_[index];
  if (field.property_id < 0 || !BindsProperty(field.type)) return;
  if (field.value_kind == kValueKindText && CommitTextField(field, control, *object)) return;
  if (field.value_kind == kValueKindObjectList && CommitObjectListField(field, control, *object)) return;
  CommitOtherField(field, control, *object);
}

bool TCopyPasteDescription::CommitTextField(const TField& field, TFormControl& control, TKuvoObject& object) {
  const int32_t property = field.property_id;
  if (IsEditLike(control)) {
    if (control.Text != object.GetStringProperty(property)) {
      object.SetStringProperty(property, control.Text);
      form_->SetModified(true);
    }
    form_->RememberEntryText(control.Text);
    return true;
  }
  if (control.Kind == TControlKind::CheckListBox) {
    const std::string checked = control.CheckedItemsText();
    if (!SameText(checked, object.GetStringProperty(property))) {
      object.SetStringProperty(property, checked);
      form_->SetModified(true);
    }
    return true;
  }
  if (control.Kind == TControlKind::ListBox && !ObjectIsReadOnly() && !control.Items.empty() &&
      control.ItemIndex == static_cast<int32_t>(control.Items.size()) - 1) {
    const std::string entry = form_->GetNewListEntryText(static_cast<int32_t>(&field - fields_.data()));
    if (!entry.empty()) {
      const std::string before = TrimWhite(object.GetStringProperty(property));
      object.SetStringProperty(property, before.empty() ? entry : before + "\r\n" + entry);
      control.Items.insert(control.Items.end() - 1, entry);
      control.ItemObjects.resize(control.Items.size() - 1, nullptr);
      control.ItemObjects.push_back(nullptr);
      control.ItemIndex = static_cast<int32_t>(control.Items.size()) - 2;
      form_->SetModified(true);
    }
    return true;
  }
  if (control.Kind == TControlKind::ListBox && ValidIndex(control, control.ItemIndex)) {
    OpenListObject(control);
    return true;
  }
  return false;
}

bool TCopyPasteDescription::CommitObjectListField(const TField& field, TFormControl& control, TKuvoObject& object) {
  if (IsEditLike(control)) {
    bool single_type = false;
    if (form_->GetReferenceTypeIds(control, single_type).IsEmpty()) return true;
    // A reference is chosen, never typed: a typed text goes back, an empty
    // one removes the reference.
    if (!control.Text.empty()) {
      control.Text = form_->EnteredText();
    } else {
      object.SetPropertyObject(0, field.property_id, nullptr);
      ShowObjectImage(control, nullptr);
      form_->RememberEntryText("");
    }
    form_->SetModified(true);
    return true;
  }
  if (control.Kind == TControlKind::ListBox && ValidIndex(control, control.ItemIndex)) {
    control.ItemObjects.resize(control.Items.size(), nullptr);
    if (control.ItemObjects[control.ItemIndex] != nullptr)
      OpenListObject(control);
    else if (!ObjectIsReadOnly())
      form_->AddReferencedObject(control, field.property_id);
    return true;
  }
  return false;
}

void TCopyPasteDescription::CommitOtherField(const TField& field, TFormControl& control, TKuvoObject& object) {
  const int32_t property = field.property_id;
  std::optional<int32_t> value;
  if (field.value_kind == kValueKindEnumeration) {
    if (control.Kind == TControlKind::ComboBox && control.ItemIndex >= 0) value = control.ItemIndex;
  } else if (field.value_kind == kValueKindInteger) {
    switch (control.Kind) {
      case TControlKind::SpinEdit:
        value = TrimWhite(control.Text).empty() ? std::optional<int32_t>(0) : TryTextToInt(TrimWhite(control.Text));
        break;
      case TControlKind::Edit:
      case TControlKind::Memo:
        // A text that is no integer stores nothing.
        value = TryTextToInt(TrimWhite(control.Text));
        break;
      case TControlKind::CheckBox:
      case TControlKind::RadioButton:
        value = control.Checked ? 1 : 0;
        break;
      case TControlKind::CheckListBox:
        value = control.CheckedItemsBits();
        break;
      default:
        break;
    }
  }
  if (value && *value != object.GetIntProperty(property)) {
    object.SetIntProperty(property, *value);
    form_->SetModified(true);
  }
}

void TCopyPasteDescription::SelectionChanged(TFormControl& control) {
  TKuvoObject* object = EditedObject();
  if (object == nullptr || form_->IsReadOnly()) return;
  const int32_t index = ValueFieldOf(control);
  if (index < 0) return;
  const TField& field = fields_[index];
  if (field.property_id < 0 ||
      (field.value_kind != kValueKindInteger && field.value_kind != kValueKindEnumeration))
    return;
  if (control.Kind != TControlKind::ComboBox && control.Kind != TControlKind::RadioGroup) return;
  if (control.ItemIndex < 0 || control.ItemIndex == object->GetIntProperty(field.property_id)) return;
  object->SetIntProperty(field.property_id, control.ItemIndex);
  if (control.Kind == TControlKind::ComboBox) form_->RememberEntryText(ChosenText(control));
  form_->SetModified(true);
}

void TCopyPasteDescription::SelectReferencedObject(TFormControl& control, bool through_search) {
  TKuvoObject* object = EditedObject();
  if (object == nullptr || form_->IsReadOnly()) return;
  int32_t property = -1;
  const int32_t key = IndexOfKeyControl(&control);
  const int32_t field = ValueFieldOf(control);
  if (key >= 0 && keys_[key].value_kind == kValueKindObjectList)
    property = keys_[key].property_id;
  else if (field >= 0 && fields_[field].value_kind == kValueKindObjectList)
    property = fields_[field].property_id;
  if (property < 0) return;
  bool single_type = false;
  const TTypeIdList types = form_->GetReferenceTypeIds(control, single_type);
  if (types.IsEmpty()) return;
  TKuvoObject* chosen = through_search ? SelectObjectInSearch(std::make_shared<TSearchwinParametrization>(types))
                                       : CreateNewObjectOfType(TypeIdListFirst(types), "");
  if (chosen == nullptr || !chosen->IsOfAnyType(types)) return;
  control.Text = chosen->GetDisplayName();
  ShowObjectImage(control, chosen);
  object->SetPropertyObject(0, property, chosen);
  form_->RememberEntryText(control.Text);
  form_->SetModified(true);
}

void TCopyPasteDescription::OpenListObject(TFormControl& list) {
  if (EditedObject() == nullptr) return;
  if (form_->CtrlDown) form_->miBasicDataClick(&list);
}

// ---- Captions ----

void TCopyPasteDescription::ApplyCaptions() {
  if (form_ == nullptr) return;
  const int32_t type_id = ObjectTypeId();
  if (name_label_ != nullptr && name_label_->Kind == TControlKind::Label) name_label_->Caption = "Name";
  for (const TKey& key : keys_) {
    TFormControl* control = key.control;
    if (control == nullptr || control->Kind != TControlKind::ComboBox || key.property_id < 0) continue;
    if (!control->DropDownList && key.value_kind != kValueKindEnumeration &&
        (control->Text.empty() || control->FontItalic)) {
      ShowPlaceholder(*control,
                      StripHotkey(GetPropertyName(type_id, key.property_id, PropertyTypeOf(key.value_kind))));
    } else if (control->DropDownList && key.value_kind == kValueKindEnumeration) {
      SetChoiceItems(*control, EnumCaptions(type_id, key.property_id, TKuvoPropertyType::zptEnum));
    }
  }
  for (int32_t i = 0; i < Count(); ++i) {
    const TField& field = fields_[i];
    TFormControl* control = field.control;
    if (control == nullptr) continue;
    if (field.type == TCopyPasteFieldType::cpftConst) {
      const int32_t labelled = GetLabelledFieldIndex(i);
      if (labelled < 0 || GetPropertyId(labelled) < 0) continue;
      const std::string name = StripHotkey(
          GetPropertyName(type_id, GetPropertyId(labelled), PropertyTypeOf(GetValueKind(labelled))));
      if (name.empty()) continue;
      switch (control->Kind) {
        case TControlKind::Memo:
          control->Text = name;
          break;
        case TControlKind::Label:
        case TControlKind::Panel:
        case TControlKind::DetailsPanel:
        case TControlKind::Button:
        case TControlKind::RadioGroup:
        case TControlKind::RadioButton:
        case TControlKind::CheckBox:
          control->Caption = name;
          break;
        default:
          break;
      }
      continue;
    }
    if (field.property_id < 0) continue;
    if (field.value_kind == kValueKindEnumeration &&
        (control->Kind == TControlKind::ComboBox || control->Kind == TControlKind::RadioGroup)) {
      SetChoiceItems(*control, EnumCaptions(type_id, field.property_id, TKuvoPropertyType::zptEnum));
    } else if (control->Kind == TControlKind::CheckListBox) {
      // Only a property whose values have captions replaces the form's items.
      std::vector<std::string> captions =
          EnumCaptions(type_id, field.property_id, PropertyTypeOf(field.value_kind));
      if (captions.empty()) continue;
      const std::vector<bool> checked = control->ItemChecked;
      control->Items = std::move(captions);
      control->ItemChecked.clear();
      control->ItemEnabled.clear();
      control->EnsureItemStates();
      for (size_t j = 0; j < checked.size() && j < control->ItemChecked.size(); ++j)
        control->ItemChecked[j] = checked[j];
    }
  }
}

}  // namespace kuvo
