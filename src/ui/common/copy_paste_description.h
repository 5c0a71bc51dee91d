// TCopyPasteDescription: the fields of one editor form in the order of its
// text form, each a control with a field type, a separator, the property of
// the edited object it shows and that property's value kind; the key
// controls that show the object's identity; the label that heads the key
// line; the panels whose sizes the form keeps.
//
// It writes a whole object as clipboard text (CopyAll: three header lines,
// then every field with its separator) and reads such a text back
// (ParseText), then puts the texts into the controls (ApplyFieldTexts), which
// pass them on to the object. A grid's part of the text is one line per row,
// cells separated by tabs; a line break or tab inside a cell is written as
// "#KuvoNewline#" or "#KuvoTab#".
//
// Reading recognises a tab after every field and CR LF after a field with
// the separator cpstCRLF; a comma or colon separator is written only. A
// multi-line or table value followed by a constant is read up to the line
// that begins with that constant, so writing ends such a value's line
// whenever the value and its separator do not.
//
// The description belongs to its form and borrows the form's controls.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/common/form_controls.h"

namespace kuvo {

class TKuvoForm;
class TKuvoObject;

enum class TCopyPasteFieldType : uint8_t {
  cpftConst = 0,
  cpftString = 1,
  cpftMultiline = 2,
  cpftInteger = 3,
  cpftFloat = 4,
  cpftTable = 5,
};

enum class TCopyPasteSeparatorType : uint8_t { cpstTab = 0, cpstCRLF = 1, cpstComma = 2, cpstColon = 3 };

// The property kinds a field binds (the property catalogue's).
inline constexpr uint8_t kValueKindInteger = 0;
inline constexpr uint8_t kValueKindText = 2;
inline constexpr uint8_t kValueKindEnumeration = 4;
inline constexpr uint8_t kValueKindObjectList = 5;

// The message of a paste whose text does not fit the form.
inline constexpr const char* kPasteFailedText = "It is not possible to insert the content of the clipboard.";
// The first line of every Copy-all text.
inline constexpr const char* kCopyAllTitle = "Kuvo";

class TCopyPasteDescription {
 public:
  static constexpr int32_t kCapacity = 100;

  // Binds the description to the form (may be nil) and lets the form declare
  // its fields (TKuvoForm::DescribeCopyPasteFields).
  explicit TCopyPasteDescription(TKuvoForm* form);

  // ---- Declaring (a form's DescribeCopyPasteFields) ----
  // False when the capacity is reached (nothing added).
  bool AddField(TFormControl* control, TCopyPasteFieldType type, TCopyPasteSeparatorType separator,
                int32_t property_id = -1, uint8_t value_kind = kValueKindText);
  // property_id -1: the object's name.
  void AddKeyControl(TFormControl* control, int32_t property_id = -1, uint8_t value_kind = kValueKindText);
  void SetNameLabel(TFormControl* label) { name_label_ = label; }
  void AddSizedPanel(TFormControl* panel) { sized_panels_.push_back(panel); }

  // ---- Accessors (outside the range: nil, cpftConst, cpstTab, -1, 2, "") ----
  int32_t Count() const { return static_cast<int32_t>(fields_.size()); }
  TFormControl* GetControl(int32_t index) const;
  // The last field of the control, value fields only when asked; -1 when none.
  int32_t IndexOfControl(const TFormControl* control, bool value_fields_only) const;
  TCopyPasteFieldType GetFieldType(int32_t index) const;
  TCopyPasteSeparatorType GetSeparator(int32_t index) const;
  int32_t GetPropertyId(int32_t index) const;
  uint8_t GetValueKind(int32_t index) const;
  std::string GetFieldText(int32_t index) const;
  int32_t KeyControlCount() const { return static_cast<int32_t>(keys_.size()); }
  TFormControl* GetKeyControl(int32_t index) const;
  int32_t IndexOfKeyControl(const TFormControl* control) const;
  int32_t GetKeyPropertyId(int32_t index) const;
  uint8_t GetKeyValueKind(int32_t index) const;
  int32_t SizedPanelCount() const { return static_cast<int32_t>(sized_panels_.size()); }
  TFormControl* GetSizedPanel(int32_t index) const;
  TFormControl* NameLabel() const { return name_label_; }
  // The value field a constant field captions; -1 when none.
  int32_t GetLabelledFieldIndex(int32_t index) const;
  const std::string& KeyText() const { return key_text_; }

  // ---- Copy and paste ----
  void CollectKeyText();
  void CollectFieldTexts(bool const_only);
  // The whole text of Copy all.
  std::string CopyAll();
  // Checks the (trimmed) text and takes the key and field texts from it.
  bool ParseText(std::string_view text);
  // Puts the parsed texts into the controls: the edited object is cleared and
  // the controls reset first, then each key and field control gets its text
  // and commits it; the form is marked modified.
  void ApplyFieldTexts();

  // ---- Binding the controls to the edited object (field_binding.cpp) ----
  // Each does nothing without an edited object, except ApplyCaptions, which
  // works from the form's object type alone.
  //
  // Fills the key and value controls from the object's properties by value
  // kind and control kind, and the grids' row counts.
  void ShowObject();
  // Writes a control's value back into the object; every store marks the
  // form modified. A read-only form (or an object the user may not edit)
  // stores nothing.
  void ControlChanged(TFormControl& control);
  // A combo box's or radio group's choice of an integer or enumeration
  // property changed.
  void SelectionChanged(TFormControl& control);
  // Lets the user pick (through_search) or create an object for a reference
  // edit and stores it as the property's first referenced object.
  void SelectReferencedObject(TFormControl& control, bool through_search);
  // A click on a list box: with Ctrl held, the form's basic-data command.
  void OpenListObject(TFormControl& list);
  // The localised texts from the property catalogue: the name label, value
  // captions of enumerations, the names of the properties that constant
  // fields caption.
  void ApplyCaptions();
  // The field index of a control as a value field; -1 when none.
  int32_t ValueFieldOf(const TFormControl& control) const { return IndexOfControl(&control, true); }

  // (in/out text, control, out use default): the text of a constant field.
  std::function<void(std::string&, TFormControl&, bool&)> OnGetConstText;

 private:
  struct TField {
    TFormControl* control;
    TCopyPasteFieldType type;
    TCopyPasteSeparatorType separator;
    int32_t property_id;
    uint8_t value_kind;
    std::string text;
  };
  struct TKey {
    TFormControl* control;
    int32_t property_id;
    uint8_t value_kind;
  };
  std::string ConstText(TFormControl& control) const;
  std::string ValueText(TFormControl& control) const;
  std::string NameCaption() const;
  // A multi-line or table field followed by a constant: its value runs up to
  // the line that begins with that constant.
  bool EndsAtNextConstant(size_t index) const;
  void ApplyKeyTexts();
  void ApplyValueText(TField& field);
  // The object the binding works on; nil without form or object.
  TKuvoObject* EditedObject() const;
  int32_t ObjectTypeId() const;
  bool ObjectIsReadOnly() const;
  void ShowValueField(const TField& field, TKuvoObject& object);
  // The rules of ControlChanged for a value field; true when one applied.
  bool CommitTextField(const TField& field, TFormControl& control, TKuvoObject& object);
  bool CommitObjectListField(const TField& field, TFormControl& control, TKuvoObject& object);
  void CommitOtherField(const TField& field, TFormControl& control, TKuvoObject& object);

  TKuvoForm* form_;
  std::vector<TField> fields_;
  std::vector<TKey> keys_;
  std::vector<TFormControl*> sized_panels_;
  TFormControl* name_label_ = nullptr;
  std::string key_text_;
};

}  // namespace kuvo
