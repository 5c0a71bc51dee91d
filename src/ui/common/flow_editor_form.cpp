#include "ui/common/flow_editor_form.h"

#include "foundation/messages.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "model/core/object_cache_interface.h"
#include "model/flows/flow.h"
#include "model/flows/quantity.h"
#include "model/flows/unit_group.h"

namespace kuvo {
namespace {

// The flow's texts and references the form binds.
constexpr int32_t kFlowTypeProperty = 0;
constexpr int32_t kCategoriesText = 7;  // statistical classification
constexpr int32_t kSpecificationReferences = 0;
constexpr int32_t kOwnerReferences = 1;

constexpr const char* kDoubleEntryText = "Double entry is not allowed!";

}  // namespace

const std::vector<std::string>& TFlowEditorForm::CategoryNames() {
  static const std::vector<std::string> names = {"Material", "Energy", "Emission", "Resource", "Waste"};
  return names;
}

TFlowEditorForm::TFlowEditorForm() {
  TFormControl& root = Root();
  SetBounds(TRect::Bounds(0, 0, 640, 520));
  auto add = [&root](TControlKind kind, const char* name, int32_t left, int32_t top, int32_t width, int32_t height) {
    TFormControl* control = root.Add(kind, name);
    control->SetBounds(left, top, width, height);
    return control;
  };
  lblName = add(TControlKind::Label, "lblName", 8, 12, 150, 16);
  edName = add(TControlKind::Edit, "edName", 165, 8, 455, 22);
  lblName->FocusControl = edName;
  lblFlowType = add(TControlKind::Label, "lblFlowType", 8, 42, 150, 16);
  cbFlowType = add(TControlKind::ComboBox, "cbFlowType", 165, 38, 200, 22);
  cbFlowType->DropDownList = true;
  lblFlowType->FocusControl = cbFlowType;
  lblComment = add(TControlKind::Label, "lblComment", 8, 72, 150, 16);
  mComment = add(TControlKind::Memo, "mComment", 165, 68, 455, 60);
  lblComment->FocusControl = mComment;
  lblCategories = add(TControlKind::Label, "lblCategories", 8, 140, 150, 32);
  lbCategories = add(TControlKind::CheckListBox, "lbCategories", 165, 136, 150, 90);
  lbCategories->Items = CategoryNames();
  lbCategories->EnsureItemStates();
  lblCategories->FocusControl = lbCategories;
  lblSpecification = add(TControlKind::Label, "lblSpecification", 325, 140, 90, 32);
  lbSpecification = add(TControlKind::ListBox, "lbSpecification", 420, 136, 200, 90);
  lblSpecification->FocusControl = lbSpecification;
  lblOwner = add(TControlKind::Label, "lblOwner", 8, 240, 150, 16);
  edOwner = root.Add<TKuvoEdit>("edOwner");
  edOwner->SetBounds(165, 236, 455, 22);
  edOwner->SetImagesL(&SmallImages());
  lblOwner->FocusControl = edOwner;
  lblConversions = add(TControlKind::Label, "lblConversions", 8, 270, 100, 16);
  lblConversions->Caption = "Conversions";
  ggConversions = root.Add<TKuvoGrid>("ggConversions");
  ggConversions->SetBounds(8, 290, 612, 200);
  ggConversions->SetColCount(4);
  ggConversions->ColWidths = {15, 250, 150, 150};
  ggConversions->OnChangeCell = [this](int32_t col, int32_t row, std::string& value, bool& can_change) {
    ChangeCell(col, row, value, can_change);
  };
}

void TFlowEditorForm::FormCreate() {
  TKuvoForm::FormCreate();
  auto grid = std::make_unique<TGridDescription>(
      ggConversions, std::vector<uint8_t>{static_cast<uint8_t>(TCopyPasteFieldType::cpftString),
                                          static_cast<uint8_t>(TCopyPasteFieldType::cpftFloat),
                                          static_cast<uint8_t>(TCopyPasteFieldType::cpftString)});
  grid->ColumnCaptions = {"Quantity", "Factor", "Unit"};
  grid->RequiredColumns = {0};
  // A pasted table fills the three columns from the entry row on.
  grid->PasteRange = {0, -1, 2, -1};
  AddGridDescription(std::move(grid));
}

void TFlowEditorForm::setNativeGUI() {
  TKuvoForm::setNativeGUI();
  if (Description() != nullptr) Description()->ApplyCaptions();
}

void TFlowEditorForm::DescribeCopyPasteFields(TCopyPasteDescription& description) {
  using T = TCopyPasteFieldType;
  using S = TCopyPasteSeparatorType;
  description.SetNameLabel(lblName);
  description.AddKeyControl(edName);
  description.AddField(lblFlowType, T::cpftConst, S::cpstTab);
  description.AddField(cbFlowType, T::cpftInteger, S::cpstCRLF, kFlowTypeProperty, kValueKindEnumeration);
  description.AddField(lblComment, T::cpftConst, S::cpstCRLF);
  description.AddField(mComment, T::cpftMultiline, S::cpstCRLF, TFlowBase::kCommentText, kValueKindText);
  description.AddField(lblCategories, T::cpftConst, S::cpstTab);
  description.AddField(lbCategories, T::cpftString, S::cpstCRLF, kCategoriesText, kValueKindText);
  description.AddField(lblSpecification, T::cpftConst, S::cpstCRLF);
  description.AddField(lbSpecification, T::cpftMultiline, S::cpstCRLF, kSpecificationReferences,
                       kValueKindObjectList);
  // The table reads up to the next constant, so a constant follows it.
  description.AddField(lblConversions, T::cpftConst, S::cpstCRLF);
  description.AddField(ggConversions, T::cpftTable, S::cpstCRLF);
  description.AddField(lblOwner, T::cpftConst, S::cpstTab);
  description.AddField(edOwner, T::cpftString, S::cpstCRLF, kOwnerReferences, kValueKindObjectList);
}

int32_t TFlowEditorForm::GetObjectTypeId() const {
  return Object() != nullptr ? Object()->GetTypeId() : Ord(TObjectType::Flow) * kTypeIdFactor;
}

TFlow* TFlowEditorForm::Flow() const { return dynamic_cast<TFlow*>(Object()); }

int32_t TFlowEditorForm::GetGridDataRowCount(TGridControl& grid, bool data_rows_only) {
  if (&grid != ggConversions) return TKuvoForm::GetGridDataRowCount(grid, data_rows_only);
  const TFlow* flow = Flow();
  const int32_t count = flow != nullptr ? flow->GetConversionCount() : 0;
  return data_rows_only ? count : count + 1;
}

std::string TFlowEditorForm::GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing) {
  const TFlow* flow = Flow();
  const int32_t index = row - grid.FixedRows;
  if (&grid != ggConversions || flow == nullptr || index < 0 || index >= flow->GetConversionCount())
    return TKuvoForm::GetCellText(grid, col, row, for_editing);
  const TFlowQuantityConversion* conversion = flow->GetConversion(index);
  const TQuantity* quantity = conversion->GetQuantity();
  switch (col) {
    case kQuantityColumn:
      return quantity != nullptr ? quantity->GetName() : std::string();
    case kFactorColumn:
      return FloatToText(conversion->GetFactor());
    case kUnitColumn: {
      const TUnit* unit = quantity != nullptr ? quantity->GetReferenceUnit() : nullptr;
      return unit != nullptr ? unit->GetReferenceSymbol() : std::string();
    }
    default:
      return {};
  }
}

bool TFlowEditorForm::IsCellEditable(TGridControl& grid, int32_t col, int32_t row) {
  if (!TKuvoForm::IsCellEditable(grid, col, row)) return false;
  if (&grid != ggConversions) return true;
  const int32_t index = row - grid.FixedRows;
  return index < GetGridDataRowCount(grid, true) ? col == kFactorColumn : col == kQuantityColumn;
}

void TFlowEditorForm::ChangeCell(int32_t col, int32_t row, std::string& value, bool& can_change) {
  TFlow* flow = Flow();
  const int32_t index = row - ggConversions->FixedRows;
  if (flow == nullptr || IsReadOnly() || !IsCellEditable(*ggConversions, col, row)) {
    can_change = false;
    return;
  }
  if (index < flow->GetConversionCount()) {
    const std::string text = TrimWhite(value);
    std::optional<double> factor = TryTextToFloat(text);
    if (!factor) factor = TryTextToFloat(text, ',');
    if (!factor) {
      ShowErrorMessage("'" + text + "' is not a valid floating point value");
      can_change = false;
      return;
    }
    flow->GetConversion(index)->SetFactor(*factor);
    SetModified(true);
    return;
  }
  // The entry row: a further quantity, counted with factor 0 until edited.
  IObjectCache* cache = GetObjectCache();
  const TTypeIdList quantities(Ord(TObjectType::Quantity) * kTypeIdFactor);
  const std::string name = TrimWhite(value);
  TKuvoObject* found = nullptr;
  if (cache != nullptr) {
    found = cache->FindObjectByDisplayNameInTypes(name, quantities);
    if (found == nullptr) found = cache->ResolveObjectByName(name, TObjectType::Quantity);
  }
  auto* quantity = dynamic_cast<TQuantity*>(found);
  if (quantity == nullptr) {
    can_change = false;
    return;
  }
  for (int32_t i = 0; i < flow->GetConversionCount(); ++i) {
    if (flow->GetConversion(i)->GetQuantity() == quantity) {
      ShowWarningMessage(kDoubleEntryText);
      can_change = false;
      return;
    }
  }
  auto conversion = std::make_unique<TFlowQuantityConversion>(flow, quantity, 0);
  quantity->AddConversion(conversion.get());
  flow->AddConversion(std::move(conversion));
  ggConversions->RowCount = ggConversions->FixedRows + GetGridDataRowCount(*ggConversions, false);
  SetModified(true);
}

int32_t TFlowEditorForm::DeleteGridRows(TGridControl& grid, int32_t top, int32_t bottom) {
  TFlow* flow = Flow();
  if (&grid != ggConversions || flow == nullptr || IsReadOnly()) return 0;
  int32_t deleted = 0;
  for (int32_t row = bottom; row >= top; --row) {
    const int32_t index = row - grid.FixedRows;
    if (index < 0 || index >= flow->GetConversionCount()) continue;
    // The conversion into the reference quantity stays.
    const TQuantity* quantity = flow->GetConversion(index)->GetQuantity();
    if (quantity != nullptr && quantity->GetId() == flow->GetRefQuantityId()) continue;
    flow->DeleteConversion(index, true);
    ++deleted;
  }
  if (deleted > 0) SetModified(true);
  return deleted;
}

}  // namespace kuvo
