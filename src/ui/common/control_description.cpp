#include "ui/common/control_description.h"

#include <algorithm>

#include "foundation/strings.h"
#include "ui/common/form_text.h"

namespace kuvo {
namespace {

// The name with the first occurrence of the prefix removed.
std::string NameWithout(const std::string& name, std::string_view prefix) {
  const size_t found = name.find(prefix);
  if (found == std::string::npos) return name;
  return name.substr(0, found) + name.substr(found + prefix.size());
}

// The part of a hint before its first "|", trimmed; the whole hint without one.
std::string ShortHint(const std::string& hint) {
  const size_t bar = hint.find('|');
  return bar == std::string::npos ? hint : TrimWhite(hint.substr(0, bar));
}

std::string Quoted(const char* kind, const std::string& body) { return std::string(kind) + " \"" + body + "\""; }

// -1, 0 or 1: A before, level with or after B in reading order.
int CompareControlPositions(const TFormControl* a, const TFormControl* b) {
  if (a == nullptr || b == nullptr) return a == b ? 0 : (a == nullptr ? -1 : 1);
  if (a->Top() < b->Top() - 10) return -1;
  if (a->Top() > b->Top() + 10) return 1;
  return a->Left() < b->Left() ? -1 : (a->Left() > b->Left() ? 1 : 0);
}

}  // namespace

std::string DescribeControl(const TFormControl& control) {
  if (!control.Visible) return {};
  const std::string caption = StripHotkey(control.Caption);
  switch (control.Kind) {
    case TControlKind::ToolBar:
      return "Toolbar";
    case TControlKind::ToolButton: {
      if (control.IsSeparator) return {};
      const std::string hint = ShortHint(control.Hint);
      return hint.empty() ? control.Name : hint;
    }
    case TControlKind::Label:
      return Quoted("Label", ReplaceAllText(caption, "\r\n", ""));
    case TControlKind::Button:
    case TControlKind::SpeedButton: {
      std::string body = caption;
      if (body.empty()) body = ShortHint(control.Hint);
      if (body.empty()) body = control.Name;
      return Quoted("Button", body);
    }
    case TControlKind::Panel:
      return Quoted("Panel", caption.empty() ? NameWithout(control.Name, "pl") : caption);
    case TControlKind::DetailsPanel:
      return Quoted("DetailsPanel", caption.empty() ? NameWithout(control.Name, "dp") : caption);
    case TControlKind::Memo:
      return Quoted("Eingabefeld", NameWithout(control.Name, "m"));
    case TControlKind::Edit:
    case TControlKind::SpinEdit:
      return Quoted("Eingabefeld", NameWithout(control.Name, "ed"));
    case TControlKind::ComboBox:
      return Quoted("Combobox", NameWithout(control.Name, "cb"));
    case TControlKind::CheckBox:
      return Quoted("Checkbox", NameWithout(control.Name, "cb"));
    case TControlKind::ListBox:
    case TControlKind::CheckListBox:
      return Quoted("Listbox", NameWithout(control.Name, "lb"));
    case TControlKind::Grid:
      return Quoted("Tabelle", NameWithout(control.Name, "gg"));
    case TControlKind::TreeView:
      return Quoted("Treeview", NameWithout(control.Name, "tv"));
    case TControlKind::ListView:
      return Quoted("Listview", NameWithout(control.Name, "lv"));
    case TControlKind::OutlookList:
      return Quoted("OutlookList", NameWithout(control.Name, "ol"));
    case TControlKind::Splitter:
      return "Splitter";
    case TControlKind::StatusBar:
      return "Statuszeile";
    default: {
      const std::string class_name = control.ClassName();
      return Quoted(class_name.empty() ? "" : class_name.substr(1).c_str(), control.Name);
    }
  }
}

std::string GetUsageColumns(const TFormControl& control) {
  switch (control.Kind) {
    case TControlKind::Button:
    case TControlKind::SpeedButton:
      return "Beschriftung\t?\tHilfetext\t?\tFunktion\t?";
    case TControlKind::Label:
      return "Beschriftung\t?";
    case TControlKind::Edit:
    case TControlKind::Memo:
    case TControlKind::SpinEdit:
    case TControlKind::ComboBox:
    case TControlKind::CheckBox:
      return "Wert anzeigen\t?\tÄnderung übernehmen\t?";
    case TControlKind::ListBox:
      return "Werte anzeigen\t?\tEintrag hinzufügen\t?\tEintrag entfernen\t?";
    case TControlKind::Grid:
      return "Werte anzeigen\t?\tZeile hinzufügen\t?\tZeile entfernen\t?";
    case TControlKind::ToolButton:
      return "Funktion\t?";
    case TControlKind::StatusBar:
      return "Status anzeigen\t?";
    case TControlKind::CheckListBox:
      return "Werte anzeigen\t?\tEintrag anhaken\t?\tEintrag Haken entfernen\t?";
    case TControlKind::Splitter:
      return "Teilbereiche vergrößern\t?\tMinimalgrößen\t?";
    default:
      return {};
  }
}

namespace {

const char* const kMenuItemUsage = "Beschriftung\t?\tHilfetext\t?\tFunktion\t?";

std::string Indent(int depth) { return std::string(static_cast<size_t>(std::max(depth, 0)), '\t'); }

// Whether the control's popup menu is described in place of its children.
bool DescribesPopupMenu(const TFormControl& control) {
  if (control.PopupMenu == nullptr) return false;
  switch (control.Kind) {
    case TControlKind::Grid:
    case TControlKind::TreeView:
    case TControlKind::ListView:
    case TControlKind::OutlookList:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string DescribeMenuItem(const TFormMenuItem& item, const std::vector<TFormMainMenuItem>& sub_items, int depth) {
  if (!item.Visible || (!item.OnClick && sub_items.empty())) return {};
  std::string text = Indent(depth) + StripHotkey(item.Caption) + Indent(10 - depth) + kMenuItemUsage + "\r\n";
  for (const TFormMainMenuItem& sub : sub_items) text += DescribeMenuItem(sub.Item, sub.Items, depth + 1);
  return text;
}

std::string DescribeMenuItems(const TFormMenu& menu, int depth) {
  std::string text = Indent(depth) + "Menu\r\n";
  for (const TFormMenuItem& item : menu.Items) text += DescribeMenuItem(item, {}, depth + 1);
  return text;
}

std::string DescribeMenuItems(const TFormMainMenu& menu, int depth) {
  std::string text = Indent(depth) + "Menu\r\n";
  for (const TFormMainMenuItem& item : menu.Items) text += DescribeMenuItem(item.Item, item.Items, depth + 1);
  return text;
}

std::string DescribeControlList(std::vector<const TFormControl*> controls, int depth) {
  std::stable_sort(controls.begin(), controls.end(),
                   [](const TFormControl* a, const TFormControl* b) { return CompareControlPositions(a, b) < 0; });
  std::string text;
  for (const TFormControl* control : controls) {
    if (control == nullptr) continue;
    const std::string item = DescribeControl(*control);
    if (!item.empty()) {
      text += std::string(static_cast<size_t>(depth), '\t') + item;
      const std::string usage = GetUsageColumns(*control);
      if (!usage.empty()) text += std::string(static_cast<size_t>(std::max(10 - depth, 0)), '\t') + usage;
      text += "\r\n";
    }
    if (DescribesPopupMenu(*control)) {
      text += DescribeMenuItems(*control->PopupMenu, depth + 1);
    } else if (!control->Children().empty()) {
      std::vector<const TFormControl*> children;
      for (const auto& child : control->Children()) children.push_back(child.get());
      text += DescribeControlList(std::move(children), depth + 1);
    }
  }
  return text;
}

std::string ExportControlDescription(const TFormControl& root, const std::vector<const TFormMainMenu*>& main_menus) {
  std::string text;
  for (const TFormMainMenu* menu : main_menus)
    if (menu != nullptr) text += DescribeMenuItems(*menu, 1);
  std::vector<const TFormControl*> children;
  for (const auto& child : root.Children()) children.push_back(child.get());
  return text + DescribeControlList(std::move(children), 1);
}

}  // namespace kuvo
