// A small generic ordered tree: a root object that owns an ordered list of
// child nodes; nodes own their own children and carry a name, a flag byte
// and a reference to an arbitrary data object. The product model's part
// tree (TPMTree) derives from the root class, its parts (TPMPart) from the
// node class; plans, product models and parts are walked through
// GetChildCount / GetChild / GetNextChild.
//
// Flags of a node: bit 0 (1) expanded, bit 1 (2) hidden; other bits stay as
// read and are written back unchanged. A fresh node has flags 1. A root
// (an object that is not a node) counts as expanded and as hidden.
//
// Ownership: a node in a `children` list belongs to that list's owner, which
// frees it when it is cleared or destroyed. A detached node (parent nil)
// belongs to whoever holds it. Freeing an attached node directly (delete)
// also takes it out of its parent's list. `data` is never owned.
//
// Forms: an XML file (elements "node" with the attributes "name" and
// "flags"; data references are not part of it) and lines of the model text
// stream (node line: name, flags, data kind, data id; then a child-count
// line and the children).
//
// Threads: a tree is used on the thread that owns the model; the shape
// count is shared by all trees and atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

namespace kuvo {

class IKuvoFileStream;
class TKuvoRootObject;
class TKuvoTreeNode;

namespace xml {
class Element;
}

// How often any tree changed its shape (a node joined, left or moved) or a
// node what it stands for; owners of trees add what their nodes hold (a
// product model's parts count their items, sites and mappings). Whoever
// keeps something derived from a tree's shape keeps the count with it and
// knows it is still good while the count is the same.
uint64_t TreeShapeChangeCount();
void NoteTreeShapeChanged();

using TKuvoTreeNodes = std::vector<TKuvoTreeNode*>;
using TKuvoIDProperties = std::vector<int32_t>;

inline constexpr uint8_t kTreeFlagExpanded = 1;
inline constexpr uint8_t kTreeFlagHidden = 2;
// The element name of nodes in the XML form.
inline constexpr std::string_view kTreeNodeTagName = "node";

// A test of the data object's class (the argument of ExpandByClass,
// CountByClass, FindByClass).
using TDataClassTest = bool (*)(const TKuvoRootObject* data);

class TKuvoTreeObject {
 public:
  // Calls Initialize.
  TKuvoTreeObject();
  // Clear: the whole subtree is freed.
  virtual ~TKuvoTreeObject();
  TKuvoTreeObject(const TKuvoTreeObject&) = delete;
  TKuvoTreeObject& operator=(const TKuvoTreeObject&) = delete;

  // ---- Virtual operations ----
  virtual void ExpandToLevel(int32_t level);
  virtual bool IsExpanded() const { return true; }
  virtual bool IsHidden() const { return true; }
  // Empties `children` without freeing them, then Clear.
  virtual void Initialize();
  virtual std::string GetTreeCaption() const { return "-"; }
  virtual TKuvoIDProperties GetIDProperties() const { return {}; }
  virtual TKuvoTreeObject* GetRoot() { return this; }
  // This object as a node; nil for a tree. Walks up the parents use it in
  // place of a class test per step.
  virtual TKuvoTreeNode* AsNode() { return nullptr; }
  virtual const TKuvoTreeNode* AsNode() const { return nullptr; }
  // Clear, then a new node per "node" child element (any case).
  virtual void ReadFromXML(const xml::Element& element);
  virtual void WriteToXML(xml::Element& element) const;
  // Frees every child (parent set nil first) and empties `children`.
  virtual void Clear();
  // A deep copy made by NewInstance: Initialize, attached to `new_parent`
  // (nil: detached, owned by the caller), then Assign(this). Data references
  // are shared. The copy joins its parent without the renaming rules of a
  // SetParent override (a copy keeps the names of the original).
  virtual TKuvoTreeObject* Clone(TKuvoTreeObject* new_parent) const;
  // Clear, then a Clone(this) of every child of `source`, in order.
  virtual void Assign(const TKuvoTreeObject& source);
  // A new node of the node class with this parent and data, appended last.
  virtual TKuvoTreeNode* AddChild(TKuvoRootObject* data);
  virtual void ExpandByClass(TDataClassTest test);
  virtual int32_t CountByClass(TDataClassTest test) const;
  virtual TKuvoRootObject* FindByClass(TDataClassTest test, int32_t& index) const;
  virtual void ExpandDefault();
  // Depth counts the levels below this object; negative: the whole subtree.
  virtual TKuvoTreeNode* FindNodeByData(const TKuvoRootObject* data, int32_t depth) const;
  virtual TKuvoTreeNode* FindNodeByName(std::string_view name, int32_t depth) const;
  virtual TKuvoTreeNode* GetNextNode(bool skip_children) const;
  virtual TKuvoTreeNode* GetNextSibling() const { return nullptr; }
  virtual TKuvoTreeNode* GetPreviousNode() const { return nullptr; }
  virtual void SetHidden(bool value, bool recursive);
  // A line with the child count, then each child's lines.
  virtual void WriteToStream(IKuvoFileStream& stream) const;
  // Reads the count line and appends that many children (AddChildByName
  // with an empty name), each reading its own lines.
  virtual void ReadFromStream(IKuvoFileStream& stream);

  // ---- Class of the nodes, of copies ----
  // A new node of the class the tree holds, created with this as parent.
  virtual TKuvoTreeNode* NewChildNode(TKuvoRootObject* data);
  // A new empty object of the most derived class (for Clone).
  virtual TKuvoTreeObject* NewInstance() const;

  // ---- Non-virtual ----
  int32_t GetChildCount() const { return static_cast<int32_t>(children_.size()); }
  // Nil outside 0 .. count-1.
  TKuvoTreeNode* GetChild(int32_t index) const;
  // The child after `child`; the first child for nil; nil after the last or
  // when `child` is not a child.
  TKuvoTreeNode* GetNextChild(const TKuvoTreeNode* child) const;
  TKuvoTreeNode* GetPrevChild(const TKuvoTreeNode* child) const;
  int32_t IndexOfChild(const TKuvoTreeNode* node) const;
  // Appends unless present; does not change the node's parent.
  void AddChildNode(TKuvoTreeNode* node);
  // Takes the node out (its parent becomes nil); the caller then owns it.
  void RemoveChildNode(TKuvoTreeNode* node);
  TKuvoTreeNode* AddChildByName(const std::string& name);
  // Nodes of the subtree, this object included when it is a node.
  int32_t GetNodeCount() const;
  // Pre-order position (a node itself is 0; on a root the first child is 0);
  // -1 when not in the subtree.
  int32_t GetNodeIndex(const TKuvoTreeNode* node) const;
  TKuvoTreeNode* GetNodeByIndex(int32_t index) const;
  void SortChildren(bool recursive);
  const TKuvoTreeNodes& Children() const { return children_; }

 protected:
  // Frees the child (taken out of the list first).
  void FreeChild(TKuvoTreeNode* node);
  TKuvoTreeNodes children_;

 private:
  friend class TKuvoTreeNode;
  bool CollectNodeIndex(const TKuvoTreeNode* node, int32_t& index) const;
  TKuvoTreeNode* NodeAt(int32_t& index) const;
};

class TKuvoTreeNode : public TKuvoTreeObject {
 public:
  TKuvoTreeNode* AsNode() override { return this; }
  const TKuvoTreeNode* AsNode() const override { return this; }
  // Detached, no data, flags 1.
  TKuvoTreeNode();
  // Appended to the parent's children (when given).
  TKuvoTreeNode(TKuvoTreeObject* parent, TKuvoRootObject* data);
  // Clear; then leaves its parent's children.
  ~TKuvoTreeNode() override;

  // ---- Overrides ----
  void ExpandToLevel(int32_t level) override;
  bool IsExpanded() const override { return (flags_ & kTreeFlagExpanded) != 0; }
  bool IsHidden() const override { return (flags_ & kTreeFlagHidden) != 0; }
  std::string GetTreeCaption() const override;
  TKuvoIDProperties GetIDProperties() const override;
  TKuvoTreeObject* GetRoot() override;
  void ReadFromXML(const xml::Element& element) override;
  void WriteToXML(xml::Element& element) const override;
  void Clear() override;
  void Assign(const TKuvoTreeObject& source) override;
  void ExpandByClass(TDataClassTest test) override;
  int32_t CountByClass(TDataClassTest test) const override;
  TKuvoRootObject* FindByClass(TDataClassTest test, int32_t& index) const override;
  void ExpandDefault() override;
  TKuvoTreeNode* FindNodeByData(const TKuvoRootObject* data, int32_t depth) const override;
  TKuvoTreeNode* FindNodeByName(std::string_view name, int32_t depth) const override;
  TKuvoTreeNode* GetNextNode(bool skip_children) const override;
  TKuvoTreeNode* GetNextSibling() const override;
  TKuvoTreeNode* GetPreviousNode() const override;
  void SetHidden(bool value, bool recursive) override;
  // The node line (name, flags, data kind, data id), then the children.
  void WriteToStream(IKuvoFileStream& stream) const override;
  void ReadFromStream(IKuvoFileStream& stream) override;
  TKuvoTreeObject* NewInstance() const override { return new TKuvoTreeNode(); }

  // ---- Operations of nodes ----
  // Leaves the old parent's children, then joins the new parent's (last).
  virtual void SetParent(TKuvoTreeObject* new_parent);
  // The name when not empty, else the data object's display text.
  virtual std::string GetCaption() const;
  virtual void SetName(const std::string& name) { name_ = name; }
  virtual void SetData(TKuvoRootObject* data) {
    if (data != data_) NoteTreeShapeChanged();
    data_ = data;
  }
  virtual std::string GetSortKey() const { return GetCaption(); }
  // As first child of `target`, or just before `target` (a node).
  virtual void MoveTo(TKuvoTreeObject* target, bool as_first_child);
  // Only the list bookkeeping of SetParent: leaves the old parent, joins the
  // new one, without the renaming rules an override of SetParent adds.
  void MoveToParent(TKuvoTreeObject* new_parent);
  // The image of the data object (GetObjectImageIndex); -1 when it has none.
  virtual int32_t GetImageIndex() const;

  TKuvoTreeObject* GetParent() const { return parent_; }
  TKuvoRootObject* GetData() const { return data_; }
  const std::string& GetName() const { return name_; }
  uint8_t GetFlags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  int32_t GetLevel() const;
  bool IsDescendantOf(const TKuvoTreeObject* ancestor) const;
  bool IsBlackBox() const;
  bool HasExpandedVisibleAncestor() const;
  void SetExpanded(bool value);
  void SetHiddenFlag(bool value);

 protected:
  friend class TKuvoTreeObject;

  TKuvoTreeObject* parent_ = nullptr;
  TKuvoRootObject* data_ = nullptr;
  std::string name_;
  uint8_t flags_ = kTreeFlagExpanded;
};

class TKuvoTree : public TKuvoTreeObject {
 public:
  TKuvoTreeObject* NewInstance() const override { return new TKuvoTree(); }
  // Nothing when the file does not exist; the first top-level "node"
  // element (any case) is read; without one the tree stays as it was.
  // Errors of the XML document pass on.
  void LoadFromXMLFile(const std::string& file_name);
  // A document with the top element "node" holding the children, indented
  // by two blanks.
  void SaveToXMLFile(const std::string& file_name) const;
};

}  // namespace kuvo
