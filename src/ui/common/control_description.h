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
// The lines of a menu at `depth`: "Menu", then its items one level deeper.
std::string DescribeMenuItems(const TFormMenu& menu, int depth);
std::string DescribeMenuItems(const TFormMainMenu& menu, int depth);
// The lines of a menu item: its caption with the usage columns, then its
// sub-items one level deeper; nothing for an invisible item or one that
// neither does anything on a click nor has sub-items.
std::string DescribeMenuItem(const TFormMenuItem& item, const std::vector<TFormMainMenuItem>& sub_items, int depth);
// The whole outline of a form: its main menus, then its controls, starting
// at depth 1. A grid, tree, list view or outlook list with a popup menu is
// followed by that menu instead of its children.
std::string ExportControlDescription(const TFormControl& root, const std::vector<const TFormMainMenu*>& main_menus = {});

}  // namespace kuvo
