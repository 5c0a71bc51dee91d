// The control-description export of the forms (Ctrl+Shift+Alt+T): an
// indented outline of a form's controls in reading order, one line per
// visible control, with empty usage columns to be filled in as a usage
// description. Lines end with CR LF; the depth is given by leading tabs, and
// the usage columns of a control always start in the eleventh tab-separated
// column. The column headings are German, as the usage descriptions are
// written in German.
#pragma once

#include <string>
#include <vector>

#include "ui/common/form_controls.h"

namespace kuvo {

// The item text of a control ("Label \"Name:\"", "Eingabefeld \"Name\"" ...);
// empty for an invisible control.
std::string DescribeControl(const TFormControl& control);
// The usage columns of the control's kind; empty for kinds without.
std::string GetUsageColumns(const TFormControl& control);
// The lines of the controls at `depth`, in reading order: tops within 10
// pixels of each other count as one row, read left to right; each control's
// children follow it one level deeper (also those of an invisible one).
std::string DescribeControlList(std::vector<const TFormControl*> controls, int depth);
// The whole outline of a form's controls, starting at depth 1.
std::string ExportControlDescription(const TFormControl& root);

}  // namespace kuvo
