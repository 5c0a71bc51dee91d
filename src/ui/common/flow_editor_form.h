// The editor form of a flow, built on the field binding: the name (key),
// the flow type (a combo box of its enumeration), the general comment, the
// flow's categories as a check list (the indexes of the checked categories
// kept comma-separated in the statistical classification, "0,2"), the
// technical specifications (a list of citations), the owner of the data set
// (a reference edit), and a grid of the flow's conversions into quantities
// (quantity, factor, reference unit) whose factors are edited in place and
// whose entry row takes the name of a further quantity.
//
// The form borrows the flow it shows, like every editor form. Threads: main
// thread only.
#pragma once

#include <string>
#include <vector>

#include "ui/common/kuvo_edit.h"
#include "ui/common/kuvo_form.h"

namespace kuvo {

class TFlow;

class TFlowEditorForm : public TKuvoForm {
 public:
  TFlowEditorForm();

  // The categories the check list offers, in index order.
  static const std::vector<std::string>& CategoryNames();
  // The grid's columns.
  static constexpr int32_t kQuantityColumn = 1;
  static constexpr int32_t kFactorColumn = 2;
  static constexpr int32_t kUnitColumn = 3;

  // The inherited creation, then the conversion grid's description.
  void FormCreate() override;
  // The inherited texts, then the property captions.
  void setNativeGUI() override;
  void DescribeCopyPasteFields(TCopyPasteDescription& description) override;
  int32_t GetObjectTypeId() const override;
  // One row per conversion (and the entry row when not only data rows).
  int32_t GetGridDataRowCount(TGridControl& grid, bool data_rows_only) override;
  std::string GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing) override;
  // Factors in the data rows, the quantity in the entry row.
  bool IsCellEditable(TGridControl& grid, int32_t col, int32_t row) override;
  // Removes the conversions of the rows (never the one into the reference
  // quantity).
  int32_t DeleteGridRows(TGridControl& grid, int32_t top, int32_t bottom) override;

  TFlow* Flow() const;

  TFormControl* lblName;
  TFormControl* edName;
  TFormControl* lblFlowType;
  TFormControl* cbFlowType;
  TFormControl* lblComment;
  TFormControl* mComment;
  TFormControl* lblCategories;
  TFormControl* lbCategories;
  TFormControl* lblSpecification;
  TFormControl* lbSpecification;
  TFormControl* lblOwner;
  TKuvoEdit* edOwner;
  TFormControl* lblConversions;
  TKuvoGrid* ggConversions;

 private:
  void ChangeCell(int32_t col, int32_t row, std::string& value, bool& can_change);
};

}  // namespace kuvo
