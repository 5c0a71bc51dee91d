// Lists and trees of model objects as the windows copy and sort them: a list
// view's rows as tab-separated text (what a window puts on the clipboard when
// it copies a list), the captions of an enumeration, and the order of tree
// nodes (folders first, then names).
//
// A list view or tree is given as plain data (TListViewData, TTreeNodeData),
// which the window fills from its control, so that the rules stay without a
// window toolkit.
//
// Threads: main thread only (the copy list is process-wide).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kuvo {

class TKuvoTracedObj;
class TKuvoType;

struct TListViewItem {
  std::string Caption;
  std::vector<std::string> SubItems;
  bool Selected = false;
  // What the row shows: a model object or instance, or a folder; either may
  // be absent.
  TKuvoTracedObj* Object = nullptr;
  const TKuvoType* Folder = nullptr;
};

struct TListViewData {
  std::vector<std::string> Columns;  // captions, left to right
  std::vector<TListViewItem> Items;  // in list order
};

// The rows (all, or the selected ones) as text: with all rows a header of the
// captions of every column but the last; each row its caption, a tab and a
// sub-item text for each further column (a tab alone where the item has
// fewer), then a tab and the lower-case braced GUID of its model object or
// folder (nothing for anything else); every line ends with CR LF. Each row's
// object goes onto the copy-object list (GetCopyObjList), which is emptied
// first when only the selected rows are copied with `clear_objects`.
std::string CopyListViewAsText(const TListViewData& list, bool all_rows, bool clear_objects);

// Clears `list` and adds the caption of each value 0 .. n - 1 of the
// enumeration kind, in value order.
void FillEnumValueTexts(std::vector<std::string>& list, int32_t kind);

// One node of a tree view: its caption and the folder it shows, if any.
struct TTreeNodeData {
  std::string Caption;
  TKuvoType* Folder = nullptr;  // asked for its content class, which it remembers
};

// Folders before everything else. Two folders: top folders by the fixed
// order of their object types, sub-folders of a hand-sorted parent by their
// sort positions, other folders by caption; anything else by caption without
// regard to case. Negative, 0 or positive.
int CompareTreeNodes(const TTreeNodeData& a, const TTreeNodeData& b);

}  // namespace kuvo
