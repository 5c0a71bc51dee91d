// The folder tree of the open database as a tree view shows it: folders with
// their sub-folders and, unless only folders are asked for, the objects in
// them, sorted as the windows sort trees (CompareTreeNodes).
//
// The tree is plain data (TTypeTreeView), which a window mirrors into its
// control, so that the rules stay without a window toolkit.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kuvo {

class IFolder;
class TKuvoObject;
class TKuvoType;

struct TTypeTreeNode {
  std::string Caption;
  // What the node shows: a folder or a model object.
  IFolder* Folder = nullptr;
  TKuvoObject* Object = nullptr;
  int32_t ImageIndex = -1;
  int32_t SelectedIndex = -1;
  TTypeTreeNode* Parent = nullptr;
  std::vector<std::unique_ptr<TTypeTreeNode>> Children;
};

class TTypeTreeView {
 public:
  // The nodes of the top level, in order.
  std::vector<std::unique_ptr<TTypeTreeNode>> Items;

  // A new last child of `parent` (nil: of the top level).
  TTypeTreeNode* AddChild(TTypeTreeNode* parent, std::string caption);
  void Clear() { Items.clear(); }
  // The update lock of the node list; a window repaints when it drops to 0.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate() { --FUpdateCount; }
  int32_t UpdateCount() const { return FUpdateCount; }

 private:
  int32_t FUpdateCount = 0;
};

// Sorts the nodes with CompareTreeNodes (folders first, then by kind order,
// hand-set position or caption); equal nodes keep their order.
void SortTreeNodes(std::vector<std::unique_ptr<TTypeTreeNode>>& nodes);

// Fills the tree from the object cache under `parent` (nil: the top level).
// A folder comes with its sub-folders and, unless `folders_only`, the
// objects in it, each level sorted; the users' root folder brings the
// contacts folder with it; the top level is sorted afterwards. Without
// `with_root_node` no node is made for the root itself and its content goes
// to the top level. With `clear_first` the tree is emptied first. Nothing is
// added without an object cache.
void FillTypeTreeView(TTypeTreeView& tree, IFolder* root, bool folders_only, bool clear_first, TTypeTreeNode* parent,
                      bool with_root_node);
// The same with a model object as the root: one node for it.
void FillTypeTreeView(TTypeTreeView& tree, TKuvoObject* root, bool folders_only, bool clear_first,
                      TTypeTreeNode* parent, bool with_root_node);
// Without a root: the root folders of the kinds 1 to 13 except 9 that exist,
// in kind order, the contacts folder right after kind 7; not sorted.
void FillTypeTreeView(TTypeTreeView& tree, bool folders_only, bool clear_first, TTypeTreeNode* parent,
                      bool with_root_node);

}  // namespace kuvo
