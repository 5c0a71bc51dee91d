// The layout of an editor form in the options store: the placement under
// the form's key, and below it the sizes of the sized panels, the column
// widths of the described grids, list views and outlook lists and the sort
// state of the grids (see kuvo_form.h).
//
//   Key                      the placement (TFormOptions)
//   Key\SubwidthN            the N-th left or right aligned sized panel
//   Key\SubheightN           the N-th other sized panel
//   Key\Colwidth<prefix>I    width of column I of a described list
//   Key\Sortorder<sortpfx>   sort column, negative unless ascending
//
// prefix is empty for a form with one described list, else the list's Tag
// and "_"; the sort prefix is the prefix without "_". A list view or outlook
// list is sorted by a stored sort state when one is found, but stores none;
// an outlook list's image columns keep no width.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/number_text.h"
#include "foundation/options_store.h"
#include "foundation/strings.h"
#include "ui/common/kuvo_form.h"

namespace kuvo {
namespace {

constexpr int32_t kNothingStored = -999;

int32_t ReadInt(TOptionsStore& store, const std::string& key, int32_t def) {
  const TVariantValue value = store.GetValue(key);
  switch (value.Kind()) {
    case TVariantValue::TKind::Integer:
      return static_cast<int32_t>(value.AsInteger());
    case TVariantValue::TKind::String:
      if (auto parsed = TryTextToInt(TrimWhite(value.AsString()))) return *parsed;
      return def;
    default:
      return def;
  }
}

// A panel whose client-aligned content is hidden keeps its stored size.
bool IsCollapsedPanel(const TFormControl& panel) {
  const auto& children = panel.Children();
  for (auto it = children.rbegin(); it != children.rend(); ++it)
    if ((*it)->Align == TAlign::alClient) return !(*it)->Visible;
  return false;
}

// The described controls whose columns the layout keeps: grids, list views
// and outlook lists, in field order.
std::vector<TFormControl*> DescribedLists(const TCopyPasteDescription& description) {
  std::vector<TFormControl*> lists;
  for (int32_t i = 0; i < description.Count(); ++i) {
    TFormControl* control = description.GetControl(i);
    if (control == nullptr) continue;
    const bool list = control->Kind == TControlKind::Grid || control->Kind == TControlKind::ListView ||
                      control->Kind == TControlKind::OutlookList;
    if (list && std::find(lists.begin(), lists.end(), control) == lists.end()) lists.push_back(control);
  }
  return lists;
}

std::string ListPrefix(const TFormControl& list, size_t list_count) {
  return list_count < 2 ? std::string() : IntToText(list.Tag) + "_";
}

// The column widths of a list view or outlook list, one per column.
std::vector<int32_t>& ListColumnWidths(TFormControl& list) {
  if (list.Kind == TControlKind::ListView) {
    auto& view = static_cast<TListViewControl&>(list);
    view.ColumnWidths.resize(view.Data.Columns.size(), 50);
    return view.ColumnWidths;
  }
  auto& outlook = static_cast<TOutlookListControl&>(list);
  outlook.ColumnWidths.resize(outlook.Data.Columns.size(), 50);
  return outlook.ColumnWidths;
}

void LoadGridSort(TGridControl& grid, const TGridDescription* description, int32_t sort) {
  if (sort == kNothingStored) {
    if (description != nullptr && !description->RequiredColumns.empty())
      grid.Sort(description->RequiredColumns.front() + 1, true);
    else
      grid.Sort(1, true);
  } else if (sort >= 0) {
    grid.Sort(sort, true);
  } else {
    grid.Sort(-sort, false);
  }
}

template <class Visit>
void ForEachSizedPanel(const TCopyPasteDescription& description, const std::string& key, const Visit& visit) {
  int32_t w = 0;
  int32_t h = 0;
  for (int32_t i = 0; i < description.SizedPanelCount(); ++i) {
    TFormControl* panel = description.GetSizedPanel(i);
    if (panel == nullptr) continue;
    const bool across = panel->Align == TAlign::alLeft || panel->Align == TAlign::alRight;
    const std::string name = across ? key + "\\Subwidth" + IntToText(++w) : key + "\\Subheight" + IntToText(++h);
    if (!IsCollapsedPanel(*panel)) visit(*panel, across, name);
  }
}

}  // namespace

TOptionsStore& TKuvoForm::OptionsStore() const {
  return FOptionsStore != nullptr ? *FOptionsStore : TOptionsStore::Instance();
}

void TKuvoForm::LoadWindowSettings(const std::string& key) {
  TOptionsStore& store = OptionsStore();
  RestoreFormPlacement(store, *this, key);
  if (!FCopyPasteDescription) return;
  ForEachSizedPanel(*FCopyPasteDescription, key, [&](TFormControl& panel, bool across, const std::string& name) {
    if (across)
      panel.SetWidth(ReadInt(store, name, panel.Width()));
    else
      panel.SetHeight(ReadInt(store, name, panel.Height()));
  });
  const std::vector<TFormControl*> lists = DescribedLists(*FCopyPasteDescription);
  for (TFormControl* list : lists) {
    const std::string prefix = ListPrefix(*list, lists.size());
    auto* grid = dynamic_cast<TGridControl*>(list);
    std::vector<int32_t>& widths = grid != nullptr ? grid->ColWidths : ListColumnWidths(*list);
    for (size_t i = 0; i < widths.size(); ++i) {
      int32_t width = ReadInt(store, key + "\\Colwidth" + prefix + IntToText(static_cast<int32_t>(i)), kNothingStored);
      if (width == kNothingStored) continue;
      if (width <= 2) width = 20;
      widths[i] = width;
    }
    const int32_t sort = ReadInt(store, key + "\\Sortorder" + ReplaceAllText(prefix, "_", ""), kNothingStored);
    if (grid != nullptr) {
      LoadGridSort(*grid, GetGridDescription(grid), sort);
    } else if (sort != kNothingStored && sort != 0) {
      if (auto* view = dynamic_cast<TListViewControl*>(list)) {
        if (!view->Data.Items.empty()) view->SortByCaption(sort);
      } else if (auto* outlook = dynamic_cast<TOutlookListControl*>(list)) {
        outlook->SortColumn = std::abs(sort);
        outlook->SortAscending = sort > 0;
        if (outlook->OnSort) outlook->OnSort(*outlook);
      }
    }
  }
}

void TKuvoForm::SaveWindowSettings(const std::string& key) {
  TOptionsStore& store = OptionsStore();
  SaveFormPlacement(store, *this, key);
  if (!FCopyPasteDescription) return;
  ForEachSizedPanel(*FCopyPasteDescription, key, [&](TFormControl& panel, bool across, const std::string& name) {
    store.SetValue(name, across ? panel.Width() : panel.Height());
  });
  const std::vector<TFormControl*> lists = DescribedLists(*FCopyPasteDescription);
  for (TFormControl* list : lists) {
    const std::string prefix = ListPrefix(*list, lists.size());
    auto* grid = dynamic_cast<TGridControl*>(list);
    const std::vector<int32_t>& widths = grid != nullptr ? grid->ColWidths : ListColumnWidths(*list);
    auto* outlook = dynamic_cast<TOutlookListControl*>(list);
    for (size_t i = 0; i < widths.size(); ++i) {
      if (outlook != nullptr && outlook->Data.Columns[i].Image) continue;
      store.SetValue(key + "\\Colwidth" + prefix + IntToText(static_cast<int32_t>(i)), widths[i]);
    }
    // List views and outlook lists keep no sort state.
    if (grid == nullptr) continue;
    const int32_t sort = grid->SortOrder == TSortOrder::soIncreasing ? grid->SortColumn : -grid->SortColumn;
    store.SetValue(key + "\\Sortorder" + ReplaceAllText(prefix, "_", ""), sort);
  }
}

}  // namespace kuvo
