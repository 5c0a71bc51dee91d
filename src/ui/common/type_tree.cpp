#include "ui/common/type_tree.h"

#include <algorithm>
#include <utility>

#include "model/core/folder.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "model/core/user.h"
#include "ui/common/list_text.h"

namespace kuvo {

namespace {

constexpr int32_t kFoldersPerKind = 100000;

TTreeNodeData SortDataOf(const TTypeTreeNode& node) {
  return {node.Caption, dynamic_cast<TKuvoType*>(node.Folder)};
}

std::string FolderCaption(IFolder& folder) {
  if (auto* type = dynamic_cast<TKuvoType*>(&folder)) return type->GetDisplayName();
  return folder.GetName();
}

// Adds `folder` under `parent`; without a node of its own its content goes
// to the top level.
void AddFolder(TTypeTreeView& tree, IObjectCache& cache, IFolder& folder, TTypeTreeNode* parent, bool make_node,
               bool folders_only) {
  TTypeTreeNode* node = nullptr;
  if (make_node) {
    node = tree.AddChild(parent, FolderCaption(folder));
    node->Folder = &folder;
    node->ImageIndex = node->SelectedIndex = folder.GetImageIndex();
  }
  for (IFolder* child = cache.GetFirstChildType(folder.GetId()); child != nullptr;
       child = cache.GetNextSiblingType(child))
    AddFolder(tree, cache, *child, node, true, folders_only);
  if (!folders_only) {
    for (TKuvoObject* object = cache.GetFirstObjectInFolder(folder.GetId()); object != nullptr;
         object = cache.GetNextObjectInFolder(object)) {
      TTypeTreeNode* item = tree.AddChild(node, object->GetName());
      item->Object = object;
      item->ImageIndex = item->SelectedIndex = object->GetImageIndex();
    }
  }
  if (node != nullptr) SortTreeNodes(node->Children);
}

void AddObject(TTypeTreeView& tree, TKuvoObject& object, TTypeTreeNode* parent) {
  TTypeTreeNode* node = tree.AddChild(parent, object.GetName());
  node->Object = &object;
  node->ImageIndex = node->SelectedIndex = object.GetImageIndex();
}

// Runs `fill` under the tree's update lock, after emptying the tree when asked.
template <class Fill>
void Filling(TTypeTreeView& tree, bool clear_first, Fill fill) {
  tree.BeginUpdate();
  struct Unlock {
    TTypeTreeView& tree;
    ~Unlock() { tree.EndUpdate(); }
  } unlock{tree};
  if (clear_first) tree.Clear();
  if (IObjectCache* cache = GetObjectCache()) fill(*cache);
}

}  // namespace

TTypeTreeNode* TTypeTreeView::AddChild(TTypeTreeNode* parent, std::string caption) {
  auto node = std::make_unique<TTypeTreeNode>();
  node->Caption = std::move(caption);
  node->Parent = parent;
  auto& list = parent != nullptr ? parent->Children : Items;
  list.push_back(std::move(node));
  return list.back().get();
}

void SortTreeNodes(std::vector<std::unique_ptr<TTypeTreeNode>>& nodes) {
  std::stable_sort(nodes.begin(), nodes.end(), [](const auto& a, const auto& b) {
    return CompareTreeNodes(SortDataOf(*a), SortDataOf(*b)) < 0;
  });
}

void FillTypeTreeView(TTypeTreeView& tree, IFolder* root, bool folders_only, bool clear_first, TTypeTreeNode* parent,
                      bool with_root_node) {
  Filling(tree, clear_first, [&](IObjectCache& cache) {
    if (root == nullptr) return;
    AddFolder(tree, cache, *root, parent, with_root_node, folders_only);
    if (root->GetId() == kUserTypeCode)
      if (IFolder* contacts = cache.GetTypeByGuid(kContactsFolderGuid))
        AddFolder(tree, cache, *contacts, parent, with_root_node, folders_only);
    SortTreeNodes(tree.Items);
  });
}

void FillTypeTreeView(TTypeTreeView& tree, TKuvoObject* root, bool folders_only, bool clear_first,
                      TTypeTreeNode* parent, bool with_root_node) {
  Filling(tree, clear_first, [&](IObjectCache&) {
    if (root == nullptr) return;
    if (with_root_node) AddObject(tree, *root, parent);
    SortTreeNodes(tree.Items);
  });
}

void FillTypeTreeView(TTypeTreeView& tree, bool folders_only, bool clear_first, TTypeTreeNode* parent,
                      bool with_root_node) {
  Filling(tree, clear_first, [&](IObjectCache& cache) {
    for (int32_t kind = 1; kind <= 13; ++kind) {
      if (kind == 9) continue;
      if (IFolder* folder = cache.GetTypeById(kind * kFoldersPerKind))
        AddFolder(tree, cache, *folder, parent, with_root_node, folders_only);
      if (kind == 7)
        if (IFolder* contacts = cache.GetTypeByGuid(kContactsFolderGuid))
          AddFolder(tree, cache, *contacts, parent, with_root_node, folders_only);
    }
  });
}

}  // namespace kuvo
