// The layout of an editor form in the options store: the placement under
// the form's key, and below it the sizes of the sized panels, the column
// widths of the described grids and their sort state (see kuvo_form.h).
//
//   Key                      the placement (TFormOptions)
//   Key\SubwidthN            the N-th left or right aligned sized panel
//   Key\SubheightN           the N-th other sized panel
//   Key\Colwidth<prefix>I    width of column I of a described grid
//   Key\Sortorder<sortpfx>   sort column, negative unless ascending
//
// prefix is empty for a form with one described grid, else the grid's Tag
// and "_"; the sort prefix is the prefix without "_".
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

std::vector<TGridControl*> DescribedGrids(const TCopyPasteDescription& description) {
  std::vector<TGridControl*> grids;
  for (int32_t i = 0; i < description.Count(); ++i)
    if (auto* grid = dynamic_cast<TGridControl*>(description.GetControl(i))) grids.push_back(grid);
  return grids;
}

std::string ListPrefix(const TGridControl& grid, size_t list_count) {
  return list_count < 2 ? std::string() : IntToText(grid.Tag) + "_";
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
  const std::vector<TGridControl*> grids = DescribedGrids(*FCopyPasteDescription);
  for (TGridControl* grid : grids) {
    const std::string prefix = ListPrefix(*grid, grids.size());
    for (int32_t i = 0; i < grid->ColCount(); ++i) {
      int32_t width = ReadInt(store, key + "\\Colwidth" + prefix + IntToText(i), kNothingStored);
      if (width == kNothingStored) continue;
      if (width <= 2) width = 20;
      grid->ColWidths[i] = width;
    }
    const int32_t sort = ReadInt(store, key + "\\Sortorder" + ReplaceAllText(prefix, "_", ""), kNothingStored);
    if (sort == kNothingStored) {
      const TGridDescription* description = GetGridDescription(grid);
      if (description != nullptr && !description->RequiredColumns.empty())
        grid->Sort(description->RequiredColumns.front() + 1, true);
      else
        grid->Sort(1, true);
    } else if (sort >= 0) {
      grid->Sort(sort, true);
    } else {
      grid->Sort(-sort, false);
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
  const std::vector<TGridControl*> grids = DescribedGrids(*FCopyPasteDescription);
  for (TGridControl* grid : grids) {
    const std::string prefix = ListPrefix(*grid, grids.size());
    for (int32_t i = 0; i < grid->ColCount(); ++i)
      store.SetValue(key + "\\Colwidth" + prefix + IntToText(i), grid->ColWidths[i]);
    const int32_t sort = grid->SortOrder == TSortOrder::soIncreasing ? grid->SortColumn : -grid->SortColumn;
    store.SetValue(key + "\\Sortorder" + ReplaceAllText(prefix, "_", ""), sort);
  }
}

}  // namespace kuvo
