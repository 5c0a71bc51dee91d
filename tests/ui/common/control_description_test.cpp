// The control-description export: item texts and usage columns by kind, the
// reading order of controls by position, and nesting by depth.
#include <gtest/gtest.h>

#include <string>

#include "ui/common/control_description.h"

namespace kuvo {
namespace control_description_test {
namespace {

TEST(ControlDescriptionTest, ALabelAndItsEditGiveTwoLinesWithTheirUsageColumns) {
  TFormControl form(TControlKind::Panel, "Form");
  TFormControl* label = form.Add(TControlKind::Label, "lblName");
  label->Caption = "&Name:";
  label->SetBounds(8, 10, 40, 16);
  TFormControl* edit = form.Add(TControlKind::Edit, "edName");
  edit->SetBounds(60, 8, 200, 22);
  EXPECT_EQ(ExportControlDescription(form),
            "\tLabel \"Name:\"\t\t\t\t\t\t\t\t\tBeschriftung\t?\r\n"
            "\tEingabefeld \"Name\"\t\t\t\t\t\t\t\t\tWert anzeigen\t?\tÄnderung übernehmen\t?\r\n");
}

TEST(ControlDescriptionTest, ItemTextsByKind) {
  struct Case {
    TControlKind kind;
    const char* name;
    const char* caption;
    const char* hint;
    const char* item;
  };
  const Case cases[] = {
      {TControlKind::Button, "bnOk", "&OK", "", "Button \"OK\""},
      {TControlKind::Button, "bnFind", "", "Search|Search the database", "Button \"Search\""},
      {TControlKind::Button, "bnNothing", "", "", "Button \"bnNothing\""},
      {TControlKind::Panel, "plTop", "", "", "Panel \"Top\""},
      {TControlKind::DetailsPanel, "dpMore", "", "", "DetailsPanel \"More\""},
      {TControlKind::Memo, "mComment", "", "", "Eingabefeld \"Comment\""},
      {TControlKind::ComboBox, "cbUnit", "", "", "Combobox \"Unit\""},
      {TControlKind::CheckBox, "cbVisible", "", "", "Checkbox \"Visible\""},
      {TControlKind::ListBox, "lbRefs", "", "", "Listbox \"Refs\""},
      {TControlKind::Grid, "ggValues", "", "", "Tabelle \"Values\""},
      {TControlKind::Label, "lbl", "two\r\nlines", "", "Label \"twolines\""},
      {TControlKind::SpeedButton, "sbFind", "", "Find|Find it", "Button \"Find\""},
      {TControlKind::CheckListBox, "lbUses", "", "", "Listbox \"Uses\""},
      {TControlKind::TreeView, "tvFolders", "", "", "Treeview \"Folders\""},
      {TControlKind::ListView, "lvRows", "", "", "Listview \"Rows\""},
      {TControlKind::OutlookList, "olObjects", "", "", "OutlookList \"Objects\""},
      {TControlKind::ToolBar, "tbMain", "", "", "Toolbar"},
      {TControlKind::ToolButton, "tbSave", "", "Save|Save the object", "Save"},
      {TControlKind::ToolButton, "tbPlain", "", "", "tbPlain"},
      {TControlKind::Splitter, "spLeft", "", "", "Splitter"},
      {TControlKind::StatusBar, "sbStatus", "", "", "Statuszeile"},
      {TControlKind::RadioGroup, "rgKind", "Kind", "", "RadioGroup \"rgKind\""},
      {TControlKind::TabSheet, "tsMain", "Main", "", "TabSheet \"tsMain\""},
  };
  for (const Case& c : cases) {
    TFormControl control(c.kind, c.name);
    control.Caption = c.caption;
    control.Hint = c.hint;
    EXPECT_EQ(DescribeControl(control), c.item) << c.name;
  }
  TFormControl hidden(TControlKind::Edit, "edHidden");
  hidden.Visible = false;
  EXPECT_EQ(DescribeControl(hidden), "");
  TFormControl divider(TControlKind::ToolButton, "tbDivider");
  divider.IsSeparator = true;
  divider.Hint = "Divider";
  EXPECT_EQ(DescribeControl(divider), "");
}

TEST(ControlDescriptionTest, UsageColumnsOfTheFurtherKinds) {
  struct Case {
    TControlKind kind;
    const char* usage;
  };
  const Case cases[] = {
      {TControlKind::SpeedButton, "Beschriftung\t?\tHilfetext\t?\tFunktion\t?"},
      {TControlKind::ToolButton, "Funktion\t?"},
      {TControlKind::StatusBar, "Status anzeigen\t?"},
      {TControlKind::CheckListBox, "Werte anzeigen\t?\tEintrag anhaken\t?\tEintrag Haken entfernen\t?"},
      {TControlKind::Splitter, "Teilbereiche vergrößern\t?\tMinimalgrößen\t?"},
      {TControlKind::RadioGroup, ""},
      {TControlKind::ToolBar, ""},
      {TControlKind::ListView, ""},
  };
  for (const Case& c : cases) {
    TFormControl control(c.kind, "x");
    EXPECT_EQ(GetUsageColumns(control), c.usage) << control.ClassName();
  }
}

TEST(ControlDescriptionTest, MainMenusComeFirstAndAListWithAPopupMenuDescribesItInsteadOfItsChildren) {
  auto click = [](TFormControl&) {};
  TFormMainMenu main;
  TFormMainMenuItem file;
  file.Item.Caption = "&File";
  for (const char* caption : {"&Open", "Hidden", "Does nothing"}) {
    TFormMainMenuItem sub;
    sub.Item.Caption = caption;
    sub.Item.Visible = std::string(caption) != "Hidden";
    if (std::string(caption) != "Does nothing") sub.Item.OnClick = click;
    file.Items.push_back(sub);
  }
  main.Items.push_back(file);
  TFormMainMenuItem empty;
  empty.Item.Caption = "Empty";
  main.Items.push_back(empty);
  TFormMenu popup;
  TFormMenuItem details;
  details.Caption = "&Details";
  details.OnClick = click;
  popup.Items.push_back(details);

  TFormControl form(TControlKind::Panel, "Form");
  auto* list = form.Add(TControlKind::ListView, "lvRows");
  list->PopupMenu = &popup;
  list->Add(TControlKind::Panel, "plInside");
  const std::string menu_usage = "Beschriftung\t?\tHilfetext\t?\tFunktion\t?\r\n";
  EXPECT_EQ(ExportControlDescription(form, {&main}),
            "\tMenu\r\n"
            "\t\tFile" + std::string(8, '\t') + menu_usage +
            "\t\t\tOpen" + std::string(7, '\t') + menu_usage +
            "\tListview \"Rows\"\r\n"
            "\t\tMenu\r\n"
            "\t\t\tDetails" + std::string(7, '\t') + menu_usage);
  // Without a popup menu the list's children follow it.
  list->PopupMenu = nullptr;
  EXPECT_EQ(ExportControlDescription(form), "\tListview \"Rows\"\r\n\t\tPanel \"Inside\"\r\n");
}

TEST(ControlDescriptionTest, ControlsAreReadInRowsAndChildrenOneLevelDeeper) {
  TFormControl form(TControlKind::Panel, "Form");
  TFormControl* right = form.Add(TControlKind::Panel, "plRight");
  right->SetBounds(200, 10, 100, 100);  // 10 pixels lower than the left one: same row
  TFormControl* left = form.Add(TControlKind::Panel, "plLeft");
  left->SetBounds(0, 0, 100, 100);
  TFormControl* below = form.Add(TControlKind::Panel, "plBelow");
  below->SetBounds(0, 21, 100, 100);  // 11 pixels lower than the right one: next row
  TFormControl* hidden = form.Add(TControlKind::Panel, "plHidden");
  hidden->SetBounds(0, 300, 10, 10);
  hidden->Visible = false;
  hidden->Add(TControlKind::Panel, "plInner");
  EXPECT_EQ(ExportControlDescription(form),
            "\tPanel \"Left\"\r\n"
            "\tPanel \"Right\"\r\n"
            "\tPanel \"Below\"\r\n"
            "\t\tPanel \"Inner\"\r\n");
}

}  // namespace
}  // namespace control_description_test
}  // namespace kuvo
