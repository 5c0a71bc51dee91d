// Lists and trees of model objects as the windows copy and sort them: the
// rows of a list view or of an outlook-style grouped list as tab-separated
// text (what a window puts on the clipboard when it copies a list), the
// column texts of such a list, the captions of an enumeration, and the order
// of tree nodes (folders first, then names).
//
// A list or tree is given as plain data (TListViewData, TOutlookListData,
// TTreeNodeData),
// which the window fills from its control, so that the rules stay without a
// window toolkit.
//
// Threads: main thread only (the copy list is process-wide).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kuvo {

class TKuvoObject;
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

// Column kinds whose values are copied as text (the others show images,
// check boxes or progress bars).
inline constexpr int32_t kOutlookColumnText = 0;
inline constexpr int32_t kOutlookColumnNumber = 2;
inline constexpr int32_t kOutlookColumnDate = 3;

struct TOutlookColumn {
  std::string Caption;
  bool Visible = true;
  int32_t Kind = kOutlookColumnText;
  // The column shows an image (its width is not kept with the layout).
  bool Image = false;
};

struct TOutlookItem {
  // A group only holds other items; it is never a row itself.
  bool IsGroup = false;
  bool Selected = false;
  // What the row shows: a model object (its column texts are computed), or
  // a folder, or anything else; either may be absent.
  TKuvoTracedObj* Object = nullptr;
  const TKuvoType* Folder = nullptr;
  // The item's own column texts, value i belonging to column i + 1; used
  // when the row shows no model object.
  std::vector<std::string> Texts;
  std::vector<TOutlookItem> Children;  // of a group, in order
};

struct TOutlookListData {
  std::vector<TOutlookColumn> Columns;  // column 0 holds the images
  std::vector<TOutlookItem> Items;      // the top level, in order
};

// Lists of model objects have a folder column when they have more than this
// many columns.
inline constexpr size_t kOutlookColumnsWithoutFolder = 11;

// Appends the texts of an object's columns, in order: image index, a
// process's text property 3, the name (the current project marked
// "    --- Active ---"), a process's type abbreviation ("u-so", "u-bb",
// "agg", "p-agg", "aps") or a global parameter's text property 0, the
// quality-status image, the data-provider image, a process's text property
// 2, with `with_folder` the folder's name (else its kind's root folder's),
// the group's name, the last change ("yyyy-mm-dd hh:nn:ss") and the hint.
void FillOutlookColumnValues(std::vector<std::string>& values, const TKuvoObject& object, bool with_folder);

// The rows (all, or the selected ones; groups are walked depth first) as
// text. With all rows and columns, a header of the captions of the copied
// columns from the second on, each followed by a tab. A row holds each
// value whose column is there, visible and of a text kind, each followed by
// a tab, then the lower-case braced GUID of its model object or folder;
// every line ends with CR LF. With `collect_objects` each row's model object
// goes onto the copy-object list (GetCopyObjList), which is emptied first
// when only the selected rows are copied.
std::string CopyOutlookListAsText(const TOutlookListData& list, bool all_rows, bool collect_objects);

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
