#include "ui/common/copy_paste_description.h"

#include <algorithm>

#include "foundation/collation.h"
#include "foundation/date_text.h"
#include "foundation/number_text.h"
#include "foundation/stream_fields.h"
#include "foundation/strings.h"
#include "model/cache/object_cache.h"
#include "model/core/kuvo_object.h"
#include "model/processes/process.h"
#include "storage/database_info.h"
#include "ui/common/form_text.h"
#include "ui/common/kuvo_form.h"

namespace kuvo {
namespace {

// A process's picture texts (properties 6 and 18) read "No image" when empty.
constexpr const char* kNoImageText = "No image";
bool IsProcessImageText(const TKuvoObject* object, int32_t property_id) {
  return dynamic_cast<const TProcess*>(object) != nullptr && (property_id == 6 || property_id == 18);
}

constexpr const char* kCRLF = "\r\n";

std::string WithoutLineBreaks(std::string_view text) { return ReplaceAllText(text, "\r\n", ""); }

const char* SeparatorText(TCopyPasteSeparatorType separator) {
  switch (separator) {
    case TCopyPasteSeparatorType::cpstTab:
      return "\t";
    case TCopyPasteSeparatorType::cpstCRLF:
      return kCRLF;
    case TCopyPasteSeparatorType::cpstComma:
      return ",";
    case TCopyPasteSeparatorType::cpstColon:
      return ":";
  }
  return "\t";
}

bool IsValueType(TCopyPasteFieldType type) { return type != TCopyPasteFieldType::cpftConst; }

// The text of a combo box: its chosen item for a drop-down list.
std::string ComboText(const TFormControl& combo) {
  if (combo.DropDownList)
    return combo.ItemIndex >= 0 && combo.ItemIndex < static_cast<int32_t>(combo.Items.size())
               ? combo.Items[combo.ItemIndex]
               : std::string();
  return combo.Text;
}

// The last item equal to the text without regard to case; -1 when none.
int32_t LastItemIndex(const TFormControl& control, std::string_view text) {
  for (int32_t i = static_cast<int32_t>(control.Items.size()) - 1; i >= 0; --i)
    if (SameText(control.Items[i], text)) return i;
  return -1;
}

void Fire(const std::function<void(TFormControl&)>& handler, TFormControl& control) {
  if (handler) handler(control);
}

// The caption of a radio group's chosen item; empty when none is chosen.
std::string ChosenItemCaption(const TFormControl& group) {
  if (group.ItemIndex < 0 || group.ItemIndex >= static_cast<int32_t>(group.Items.size())) return {};
  return StripHotkey(group.Items[group.ItemIndex]);
}

// The checked items' captions, each quoted when needed, joined by ",".
std::string CheckedCaptionsText(const TFormControl& list) {
  std::string text;
  bool first = true;
  for (size_t i = 0; i < list.Items.size(); ++i) {
    if (i >= list.ItemChecked.size() || !list.ItemChecked[i]) continue;
    if (!first) text += ',';
    text += QuoteField(list.Items[i]);
    first = false;
  }
  return text;
}

// Controls whose table or frame text ends with its own line break: nothing
// is written after them.
bool WritesOwnEnd(const TFormControl& control, TCopyPasteFieldType type) {
  switch (control.Kind) {
    case TControlKind::Grid:
    case TControlKind::ListView:
    case TControlKind::OutlookList:
      return true;
    case TControlKind::ReviewFrame:
      return type == TCopyPasteFieldType::cpftMultiline;
    default:
      return false;
  }
}

}  // namespace

TCopyPasteDescription::TCopyPasteDescription(TKuvoForm* form) : form_(form) {
  fields_.reserve(kCapacity);
  if (form_ != nullptr) form_->DescribeCopyPasteFields(*this);
}

bool TCopyPasteDescription::AddField(TFormControl* control, TCopyPasteFieldType type,
                                     TCopyPasteSeparatorType separator, int32_t property_id, uint8_t value_kind) {
  if (Count() >= kCapacity) return false;
  fields_.push_back({control, type, separator, property_id, value_kind, {}});
  return true;
}

void TCopyPasteDescription::AddKeyControl(TFormControl* control, int32_t property_id, uint8_t value_kind) {
  keys_.push_back({control, property_id, value_kind});
}

TFormControl* TCopyPasteDescription::GetControl(int32_t index) const {
  return index >= 0 && index < Count() ? fields_[index].control : nullptr;
}

int32_t TCopyPasteDescription::IndexOfControl(const TFormControl* control, bool value_fields_only) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (fields_[i].control == control && (!value_fields_only || IsValueType(fields_[i].type))) return i;
  return -1;
}

TCopyPasteFieldType TCopyPasteDescription::GetFieldType(int32_t index) const {
  return index >= 0 && index < Count() ? fields_[index].type : TCopyPasteFieldType::cpftConst;
}

TCopyPasteSeparatorType TCopyPasteDescription::GetSeparator(int32_t index) const {
  return index >= 0 && index < Count() ? fields_[index].separator : TCopyPasteSeparatorType::cpstTab;
}

int32_t TCopyPasteDescription::GetPropertyId(int32_t index) const {
  return index >= 0 && index < Count() ? fields_[index].property_id : -1;
}

uint8_t TCopyPasteDescription::GetValueKind(int32_t index) const {
  return index >= 0 && index < Count() ? fields_[index].value_kind : kValueKindText;
}

std::string TCopyPasteDescription::GetFieldText(int32_t index) const {
  return index >= 0 && index < Count() ? fields_[index].text : std::string();
}

TFormControl* TCopyPasteDescription::GetKeyControl(int32_t index) const {
  return index >= 0 && index < KeyControlCount() ? keys_[index].control : nullptr;
}

int32_t TCopyPasteDescription::IndexOfKeyControl(const TFormControl* control) const {
  for (int32_t i = 0; i < KeyControlCount(); ++i)
    if (keys_[i].control == control) return i;
  return -1;
}

int32_t TCopyPasteDescription::GetKeyPropertyId(int32_t index) const {
  return index >= 0 && index < KeyControlCount() ? keys_[index].property_id : -1;
}

uint8_t TCopyPasteDescription::GetKeyValueKind(int32_t index) const {
  return index >= 0 && index < KeyControlCount() ? keys_[index].value_kind : kValueKindText;
}

TFormControl* TCopyPasteDescription::GetSizedPanel(int32_t index) const {
  return index >= 0 && index < SizedPanelCount() ? sized_panels_[index] : nullptr;
}

int32_t TCopyPasteDescription::GetLabelledFieldIndex(int32_t index) const {
  TFormControl* control = GetControl(index);
  if (control == nullptr || IsValueType(GetFieldType(index))) return -1;
  if (control->Kind == TControlKind::Label && control->FocusControl != nullptr)
    return IndexOfControl(control->FocusControl, true);
  if (control->Kind == TControlKind::CheckBox || control->Kind == TControlKind::RadioButton ||
      control->Kind == TControlKind::RadioGroup)
    return IndexOfControl(control, true);
  if (control->Kind == TControlKind::TabSheet) return -1;
  if (index + 1 < Count() && IsValueType(GetFieldType(index + 1))) return index + 1;
  return -1;
}

// ---- Collecting texts ----

void TCopyPasteDescription::CollectKeyText() {
  key_text_.clear();
  for (size_t i = 0; i < keys_.size(); ++i) {
    if (i > 0) key_text_ += '\t';
    const TFormControl* control = keys_[i].control;
    if (control == nullptr || control->FontItalic) continue;
    if (control->IsEditControl())
      key_text_ += control->Text;
    else if (control->Kind == TControlKind::ComboBox)
      key_text_ += ComboText(*control);
  }
}

std::string TCopyPasteDescription::ConstText(TFormControl& control) const {
  if (OnGetConstText) {
    std::string text;
    bool use_default = true;
    OnGetConstText(text, control, use_default);
    if (!use_default) return text;
  }
  switch (control.Kind) {
    case TControlKind::Label:
      return WithoutLineBreaks(StripHotkey(control.Caption));
    case TControlKind::Panel:
    case TControlKind::DetailsPanel:
    case TControlKind::TabSheet:
    case TControlKind::RadioButton:
    case TControlKind::RadioGroup:
    case TControlKind::CheckBox:
      return StripHotkey(control.Caption);
    case TControlKind::SpeedButton:
      return control.Hint;
    case TControlKind::Memo:
      return control.Text;
    case TControlKind::ReviewFrame:
      return static_cast<const TReviewFrameControl&>(control).GetCaption();
    default:
      return ValueText(control);
  }
}

std::string TCopyPasteDescription::ValueText(TFormControl& control) const {
  switch (control.Kind) {
    case TControlKind::Label:
      return WithoutLineBreaks(StripHotkey(control.Caption));
    case TControlKind::Panel:
    case TControlKind::DetailsPanel:
    case TControlKind::TabSheet:
    case TControlKind::Button:
      return StripHotkey(control.Caption);
    case TControlKind::Edit:
    case TControlKind::Memo:
    case TControlKind::SpinEdit:
      return control.Text;
    case TControlKind::CheckBox:
    case TControlKind::RadioButton:
      return control.Checked ? "Yes" : "No";
    case TControlKind::RadioGroup:
      return ChosenItemCaption(control);
    case TControlKind::ReviewFrame:
      return static_cast<const TReviewFrameControl&>(control).ReviewsToText();
    case TControlKind::ListView:
      return CopyListViewAsText(static_cast<const TListViewControl&>(control).Data, true, false);
    case TControlKind::OutlookList:
      return CopyOutlookListAsText(static_cast<const TOutlookListControl&>(control).Data, true, false);
    case TControlKind::CheckListBox:
      return CheckedCaptionsText(control);
    case TControlKind::ComboBox:
      return ComboText(control);
    case TControlKind::Grid:
      return form_ != nullptr ? form_->GetGridSelectionText(static_cast<TGridControl&>(control), true)
                              : std::string();
    case TControlKind::ListBox: {
      std::string text;
      for (size_t i = 0; i + 1 < control.Items.size(); ++i) text += control.Items[i] + kCRLF;
      return text;
    }
    default:
      return {};
  }
}

void TCopyPasteDescription::CollectFieldTexts(bool const_only) {
  CollectKeyText();
  for (TField& field : fields_) {
    if (field.control == nullptr) {
      field.text.clear();
      continue;
    }
    if (field.type == TCopyPasteFieldType::cpftConst)
      field.text = ConstText(*field.control);
    else if (!const_only)
      field.text = ValueText(*field.control);
  }
}

std::string TCopyPasteDescription::NameCaption() const {
  if (name_label_ != nullptr && name_label_->Kind == TControlKind::Label) return StripHotkey(name_label_->Caption);
  return "Name";
}

std::string TCopyPasteDescription::CopyAll() {
  CollectFieldTexts(false);
  TKuvoObject* object = form_ != nullptr ? form_->Object() : nullptr;
  auto* cache = dynamic_cast<TObjectCache*>(GetObjectCache());
  std::string text = std::string(kCopyAllTitle) + kCRLF;
  if (object != nullptr) {
    if (cache != nullptr) text += cache->GetTypePath(object->GetTypeId());
    text += "\t\tDatabase\t";
    TDatabaseInfoBase* database = cache != nullptr ? cache->GetDatabaseInfo() : nullptr;
    if (database != nullptr) text += database->GetDisplayName();
  }
  text += kCRLF;
  text += NameCaption() + "\t" + key_text_ + "\t";
  if (object != nullptr) text += DateTimeToLogText(object->GetLastChangeDateTime());
  text += kCRLF;
  for (size_t i = 0; i < fields_.size(); ++i) {
    const TField& field = fields_[i];
    text += field.text;
    if (field.control == nullptr || !WritesOwnEnd(*field.control, field.type)) text += SeparatorText(field.separator);
    // The value is read up to the line that begins with the next constant,
    // so that constant starts a line whatever the value ended with (a grid
    // without data rows writes its header row without a line break).
    if (EndsAtNextConstant(i) && !std::string_view(text).ends_with(kCRLF)) text += kCRLF;
  }
  return text;
}

bool TCopyPasteDescription::EndsAtNextConstant(size_t index) const {
  const TCopyPasteFieldType type = fields_[index].type;
  return (type == TCopyPasteFieldType::cpftMultiline || type == TCopyPasteFieldType::cpftTable) &&
         index + 1 < fields_.size() && fields_[index + 1].type == TCopyPasteFieldType::cpftConst;
}

// ---- Reading ----

bool TCopyPasteDescription::ParseText(std::string_view text) {
  size_t pos = 1;
  if (!MatchTokenAt(text, kCopyAllTitle, pos)) return false;
  SkipToNextLine(text, pos);
  SkipToNextLine(text, pos);
  if (!MatchTokenAt(text, NameCaption(), pos)) return false;
  if (pos <= text.size() && text[pos - 1] == '\t') ++pos;

  key_text_.clear();
  for (size_t i = 0; i < keys_.size(); ++i) {
    size_t end = pos;
    FindFieldEnd(text, pos, end);
    if (i > 0) key_text_ += '\t';
    if (end > pos) key_text_ += text.substr(pos - 1, end - pos);
    pos = end <= text.size() && text[end - 1] == '\t' ? end + 1 : end;
  }
  SkipToNextLine(text, pos);

  for (size_t i = 0; i < fields_.size(); ++i) {
    TField& field = fields_[i];
    switch (field.type) {
      case TCopyPasteFieldType::cpftConst:
        if (!MatchTokenAt(text, field.text, pos)) return false;
        break;
      case TCopyPasteFieldType::cpftMultiline:
      case TCopyPasteFieldType::cpftTable: {
        const bool next_const = EndsAtNextConstant(i);
        const std::string terminator = next_const ? fields_[i + 1].text : std::string();
        bool more = true;
        field.text = ReadTextUntilToken(text, terminator, pos, more);
        if (!more) return false;
        if (field.type == TCopyPasteFieldType::cpftTable && field.control != nullptr && form_ != nullptr) {
          if (TGridDescription* grid = form_->GetGridDescription(field.control))
            grid->ParseTableText(field.text, TGridRect{-1, -1, -1, -1}, true);
        }
        if (field.control != nullptr && field.control->Kind == TControlKind::ReviewFrame &&
            !static_cast<TReviewFrameControl*>(field.control)->ParseReviewText(field.text, false))
          return false;
        // The terminator counts as read.
        if (next_const) ++i;
        break;
      }
      case TCopyPasteFieldType::cpftString:
      case TCopyPasteFieldType::cpftInteger:
      case TCopyPasteFieldType::cpftFloat: {
        size_t end = pos;
        FindFieldEnd(text, pos, end);
        field.text = end > pos ? TrimWhite(text.substr(pos - 1, end - pos)) : std::string();
        pos = end;
        if (form_ != nullptr && IsProcessImageText(form_->Object(), field.property_id) &&
            SameText(field.text, kNoImageText))
          field.text.clear();
        break;
      }
    }
    const TField& last = fields_[i];
    if (pos <= text.size() && text[pos - 1] == '\t') ++pos;
    if (last.separator == TCopyPasteSeparatorType::cpstCRLF) SkipToNextLine(text, pos);
  }
  return true;
}

// ---- Applying ----

void TCopyPasteDescription::ApplyKeyTexts() {
  size_t pos = 1;
  for (const TKey& key : keys_) {
    size_t end = pos;
    FindFieldEnd(key_text_, pos, end);
    const std::string text = end > pos ? key_text_.substr(pos - 1, end - pos) : std::string();
    pos = end <= key_text_.size() && key_text_[end - 1] == '\t' ? end + 1 : end;
    TFormControl* control = key.control;
    if (control == nullptr) continue;
    if (control->IsEditControl()) {
      if (control->Text != text) {
        control->Text = text;
        control->FontItalic = false;
        Fire(control->OnExit, *control);
      }
    } else if (control->Kind == TControlKind::ComboBox) {
      if (!control->DropDownList) {
        if (control->Text != text) {
          control->Text = text;
          Fire(control->OnExit, *control);
        }
      } else if (!SameText(ComboText(*control), text)) {
        const int32_t found = LastItemIndex(*control, text);
        if (found >= 0) {
          control->ItemIndex = found;
          Fire(control->OnChange, *control);
          Fire(control->OnExit, *control);
        }
      }
    }
  }
}

void TCopyPasteDescription::ApplyValueText(TField& field) {
  TFormControl* control = field.control;
  if (control == nullptr) return;
  const std::string& text = field.text;
  switch (control->Kind) {
    case TControlKind::Label:
      if (form_ != nullptr && form_->Object() != nullptr && field.property_id >= 0 &&
          field.value_kind == kValueKindText) {
        const bool no_image = text.empty() && IsProcessImageText(form_->Object(), field.property_id);
        control->Caption = no_image ? kNoImageText : text;
        form_->Object()->SetStringProperty(field.property_id, text);
      }
      break;
    case TControlKind::Edit:
    case TControlKind::Memo:
    case TControlKind::SpinEdit:
      if (control->Text != text) {
        if (form_ != nullptr) form_->RememberEntryText(control->Text);
        control->Text = text;
        Fire(control->Kind == TControlKind::SpinEdit ? control->OnChange : control->OnExit, *control);
      }
      break;
    case TControlKind::ComboBox:
      if (!SameStr(ComboText(*control), text, false)) {
        const int32_t found = LastItemIndex(*control, text);
        if (found >= 0) control->ItemIndex = found;
        if (!control->DropDownList) control->Text = found >= 0 ? control->Items[found] : text;
        Fire(control->OnChange, *control);
      }
      break;
    case TControlKind::CheckBox:
    case TControlKind::RadioButton: {
      const bool yes = SameText(text, "Yes");
      if (control->Checked != yes) {
        control->Checked = yes;
        Fire(control->OnChange, *control);
      }
      break;
    }
    case TControlKind::RadioGroup:
      if ((control->ItemIndex < 0 && !text.empty()) ||
          (control->ItemIndex >= 0 && ChosenItemCaption(*control) != text)) {
        int32_t found = -1;
        for (int32_t i = static_cast<int32_t>(control->Items.size()) - 1; i >= 0 && found < 0; --i)
          if (SameText(StripHotkey(control->Items[i]), text)) found = i;
        control->ItemIndex = found;
        Fire(control->OnSelect, *control);
      }
      break;
    case TControlKind::CheckListBox: {
      control->EnsureItemStates();
      std::fill(control->ItemChecked.begin(), control->ItemChecked.end(), false);
      size_t pos = 0;
      while (pos <= text.size()) {
        const std::string caption = GetNextField(text, pos);
        if (caption.empty()) continue;
        for (size_t i = 0; i < control->Items.size(); ++i)
          if (SameText(control->Items[i], caption)) {
            control->ItemChecked[i] = true;
            break;
          }
      }
      Fire(control->OnChange, *control);
      break;
    }
    case TControlKind::ReviewFrame:
      static_cast<TReviewFrameControl*>(control)->ParseReviewText(text, true);
      break;
    case TControlKind::ListBox: {
      const std::string add = control->Items.empty() ? std::string("Add") : StripHotkey(control->Items.back());
      control->Items.clear();
      for (const std::string& line : SplitTextLines(text))
        if (!line.empty()) control->Items.push_back(line);
      control->Items.push_back(add);
      Fire(control->OnExit, *control);
      break;
    }
    default:
      break;
  }
}

void TCopyPasteDescription::ApplyFieldTexts() {
  if (form_ != nullptr && form_->Object() != nullptr) {
    form_->Object()->Clear();
    form_->ClearObjectControls();
  }
  ApplyKeyTexts();
  for (TField& field : fields_) {
    switch (field.type) {
      case TCopyPasteFieldType::cpftString:
      case TCopyPasteFieldType::cpftMultiline:
      case TCopyPasteFieldType::cpftInteger:
      case TCopyPasteFieldType::cpftFloat:
        ApplyValueText(field);
        break;
      case TCopyPasteFieldType::cpftTable:
        if (form_ != nullptr && field.control != nullptr && field.control->Kind == TControlKind::Grid)
          if (TGridDescription* grid = form_->GetGridDescription(field.control))
            grid->ApplyTableText(field.text, grid->PasteRange, true);
        break;
      case TCopyPasteFieldType::cpftConst:
        break;
    }
  }
  if (form_ != nullptr) form_->SetModified(true);
}

}  // namespace kuvo
