#include "model/product/tree_structures.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/kuvo_file_stream.h"
#include "foundation/number_text.h"
#include "foundation/strings.h"
#include "foundation/stream_fields.h"
#include "model/core/kuvo_object.h"
#include "model/core/object_cache_interface.h"
#include "platform/xml/xml.h"
#include "ui/common/object_images.h"

namespace kuvo {

namespace {

bool IsNodeElement(const xml::Element& element) { return SameText(element.Name(), kTreeNodeTagName); }

std::atomic<uint64_t> g_shape_changes{0};

}  // namespace

uint64_t TreeShapeChangeCount() { return g_shape_changes.load(std::memory_order_relaxed); }

void NoteTreeShapeChanged() { g_shape_changes.fetch_add(1, std::memory_order_relaxed); }

// ---------------------------------------------------------------- TKuvoTreeObject

TKuvoTreeObject::TKuvoTreeObject() = default;

TKuvoTreeObject::~TKuvoTreeObject() { TKuvoTreeObject::Clear(); }

void TKuvoTreeObject::ExpandToLevel(int32_t level) {
  for (TKuvoTreeNode* child : TKuvoTreeNodes(children_)) child->ExpandToLevel(level);
}

void TKuvoTreeObject::Initialize() {
  children_.clear();
  Clear();
}

void TKuvoTreeObject::Clear() {
  while (!children_.empty()) FreeChild(children_.back());
}

void TKuvoTreeObject::FreeChild(TKuvoTreeNode* node) {
  RemoveChildNode(node);
  delete node;
}

TKuvoTreeObject* TKuvoTreeObject::Clone(TKuvoTreeObject* new_parent) const {
  TKuvoTreeObject* copy = NewInstance();
  copy->Initialize();
  if (auto* node = dynamic_cast<TKuvoTreeNode*>(copy)) {
    node->parent_ = nullptr;
    node->MoveToParent(new_parent);
  }
  copy->Assign(*this);
  return copy;
}

void TKuvoTreeObject::Assign(const TKuvoTreeObject& source) {
  Clear();
  for (const TKuvoTreeNode* child : source.children_) child->Clone(this);
}

TKuvoTreeNode* TKuvoTreeObject::NewChildNode(TKuvoRootObject* data) { return new TKuvoTreeNode(this, data); }

TKuvoTreeObject* TKuvoTreeObject::NewInstance() const { return new TKuvoTreeObject(); }

TKuvoTreeNode* TKuvoTreeObject::AddChild(TKuvoRootObject* data) { return NewChildNode(data); }

void TKuvoTreeObject::ExpandByClass(TDataClassTest test) {
  for (TKuvoTreeNode* child : children_) child->ExpandByClass(test);
}

int32_t TKuvoTreeObject::CountByClass(TDataClassTest test) const {
  int32_t count = 0;
  for (const TKuvoTreeNode* child : children_) count += child->CountByClass(test);
  return count;
}

TKuvoRootObject* TKuvoTreeObject::FindByClass(TDataClassTest test, int32_t& index) const {
  for (const TKuvoTreeNode* child : children_)
    if (TKuvoRootObject* found = child->FindByClass(test, index)) return found;
  return nullptr;
}

void TKuvoTreeObject::ExpandDefault() {
  for (TKuvoTreeNode* child : children_) child->ExpandDefault();
}

TKuvoTreeNode* TKuvoTreeObject::FindNodeByData(const TKuvoRootObject* data, int32_t depth) const {
  if (depth == 0) return nullptr;
  for (const TKuvoTreeNode* child : children_)
    if (TKuvoTreeNode* found = child->FindNodeByData(data, depth - 1)) return found;
  return nullptr;
}

TKuvoTreeNode* TKuvoTreeObject::FindNodeByName(std::string_view name, int32_t depth) const {
  if (depth == 0) return nullptr;
  for (const TKuvoTreeNode* child : children_)
    if (TKuvoTreeNode* found = child->FindNodeByName(name, depth - 1)) return found;
  return nullptr;
}

TKuvoTreeNode* TKuvoTreeObject::GetNextNode(bool skip_children) const {
  return skip_children || children_.empty() ? nullptr : children_.front();
}

void TKuvoTreeObject::SetHidden(bool value, bool recursive) {
  if (!recursive) return;
  for (TKuvoTreeNode* child : children_) child->SetHidden(value, recursive);
}

void TKuvoTreeObject::WriteToStream(IKuvoFileStream& stream) const {
  stream.WriteLine(IntToText(GetChildCount()));
  for (const TKuvoTreeNode* child : children_) child->WriteToStream(stream);
}

void TKuvoTreeObject::ReadFromStream(IKuvoFileStream& stream) {
  const int32_t count = stream.ReadCountLine("tree node");
  for (int32_t i = 0; i < count; ++i) {
    stream.RequireItem(i, count, "tree nodes");
    AddChildByName("")->ReadFromStream(stream);
  }
}

TKuvoTreeNode* TKuvoTreeObject::GetChild(int32_t index) const {
  if (index < 0 || index >= GetChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

int32_t TKuvoTreeObject::IndexOfChild(const TKuvoTreeNode* node) const {
  auto it = std::find(children_.begin(), children_.end(), node);
  return it == children_.end() ? -1 : static_cast<int32_t>(it - children_.begin());
}

TKuvoTreeNode* TKuvoTreeObject::GetNextChild(const TKuvoTreeNode* child) const {
  if (child == nullptr) return GetChild(0);
  const int32_t index = IndexOfChild(child);
  return index < 0 ? nullptr : GetChild(index + 1);
}

TKuvoTreeNode* TKuvoTreeObject::GetPrevChild(const TKuvoTreeNode* child) const {
  if (child == nullptr) return GetChild(GetChildCount() - 1);
  const int32_t index = IndexOfChild(child);
  return index <= 0 ? nullptr : GetChild(index - 1);
}

void TKuvoTreeObject::AddChildNode(TKuvoTreeNode* node) {
  if (node == nullptr || IndexOfChild(node) >= 0) return;
  children_.push_back(node);
  NoteTreeShapeChanged();
}

void TKuvoTreeObject::RemoveChildNode(TKuvoTreeNode* node) {
  const int32_t index = IndexOfChild(node);
  if (index < 0) return;
  NoteTreeShapeChanged();
  node->parent_ = nullptr;
  children_.erase(children_.begin() + index);
}

TKuvoTreeNode* TKuvoTreeObject::AddChildByName(const std::string& name) {
  TKuvoTreeNode* node = NewChildNode(nullptr);
  node->SetName(name);
  return node;
}

int32_t TKuvoTreeObject::GetNodeCount() const {
  int32_t count = dynamic_cast<const TKuvoTreeNode*>(this) != nullptr ? 1 : 0;
  for (const TKuvoTreeNode* child : children_) count += child->GetNodeCount();
  return count;
}

bool TKuvoTreeObject::CollectNodeIndex(const TKuvoTreeNode* node, int32_t& index) const {
  for (const TKuvoTreeNode* child : children_) {
    if (child == node) return true;
    ++index;
    if (child->CollectNodeIndex(node, index)) return true;
  }
  return false;
}

int32_t TKuvoTreeObject::GetNodeIndex(const TKuvoTreeNode* node) const {
  if (node == nullptr) return -1;
  if (node == this) return 0;
  int32_t index = dynamic_cast<const TKuvoTreeNode*>(this) != nullptr ? 1 : 0;
  return CollectNodeIndex(node, index) ? index : -1;
}

TKuvoTreeNode* TKuvoTreeObject::NodeAt(int32_t& index) const {
  for (TKuvoTreeNode* child : children_) {
    if (index == 0) return child;
    --index;
    if (TKuvoTreeNode* found = child->NodeAt(index)) return found;
  }
  return nullptr;
}

TKuvoTreeNode* TKuvoTreeObject::GetNodeByIndex(int32_t index) const {
  if (index < 0) return nullptr;
  if (auto* self = dynamic_cast<const TKuvoTreeNode*>(this)) {
    if (index == 0) return const_cast<TKuvoTreeNode*>(self);
    --index;
  }
  return NodeAt(index);
}

void TKuvoTreeObject::SortChildren(bool recursive) {
  // The order of equal keys is not promised; a stable sort keeps it.
  std::vector<std::pair<std::string, TKuvoTreeNode*>> keyed;
  keyed.reserve(children_.size());
  for (TKuvoTreeNode* child : children_) keyed.emplace_back(child->GetSortKey(), child);
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return CompareStr(a.first, b.first) < 0; });
  for (size_t i = 0; i < keyed.size(); ++i) children_[i] = keyed[i].second;
  if (recursive)
    for (TKuvoTreeNode* child : children_) child->SortChildren(true);
}

void TKuvoTreeObject::ReadFromXML(const xml::Element& element) {
  Clear();
  for (const xml::Element& child : element.Children())
    if (IsNodeElement(child)) NewChildNode(nullptr)->ReadFromXML(child);
}

void TKuvoTreeObject::WriteToXML(xml::Element& element) const {
  for (const TKuvoTreeNode* child : children_) {
    xml::Element sub = element.AppendChild(kTreeNodeTagName);
    child->WriteToXML(sub);
  }
}

// ---------------------------------------------------------------- TKuvoTreeNode

TKuvoTreeNode::TKuvoTreeNode() = default;

TKuvoTreeNode::TKuvoTreeNode(TKuvoTreeObject* parent, TKuvoRootObject* data) : parent_(parent), data_(data) {
  if (parent == nullptr) return;
  parent->children_.push_back(this);
  NoteTreeShapeChanged();
}

TKuvoTreeNode::~TKuvoTreeNode() {
  TKuvoTreeObject::Clear();
  if (parent_ != nullptr) parent_->RemoveChildNode(this);
}

void TKuvoTreeNode::ExpandToLevel(int32_t level) {
  SetExpanded(level > 0);
  const int32_t next = IsHidden() && !HasExpandedVisibleAncestor() ? level : level - 1;
  for (TKuvoTreeNode* child : children_) child->ExpandToLevel(next);
}

std::string TKuvoTreeNode::GetTreeCaption() const {
  return parent_ != nullptr ? parent_->GetTreeCaption() : std::string("-");
}

TKuvoIDProperties TKuvoTreeNode::GetIDProperties() const {
  return parent_ != nullptr ? parent_->GetIDProperties() : TKuvoIDProperties{};
}

TKuvoTreeObject* TKuvoTreeNode::GetRoot() { return parent_ != nullptr ? parent_->GetRoot() : this; }

void TKuvoTreeNode::ReadFromXML(const xml::Element& element) {
  TKuvoTreeObject::ReadFromXML(element);
  if (auto name = element.FindAttribute("name")) name_ = *name;
  if (auto flags = element.FindAttribute("flags"))
    flags_ = static_cast<uint8_t>(TextToIntDef(TrimWhite(*flags), 0) & 0xFF);
}

void TKuvoTreeNode::WriteToXML(xml::Element& element) const {
  if (!name_.empty()) element.SetAttribute("name", name_);
  element.SetAttribute("flags", IntToText(flags_));
  TKuvoTreeObject::WriteToXML(element);
}

void TKuvoTreeNode::Clear() {
  TKuvoTreeObject::Clear();
  name_.clear();
  data_ = nullptr;
  flags_ = kTreeFlagExpanded;
}

void TKuvoTreeNode::Assign(const TKuvoTreeObject& source) {
  TKuvoTreeObject::Assign(source);
  if (auto* node = dynamic_cast<const TKuvoTreeNode*>(&source)) {
    name_ = node->name_;
    data_ = node->data_;
    flags_ = node->flags_;
  }
}

void TKuvoTreeNode::ExpandByClass(TDataClassTest test) {
  SetExpanded(test(data_));
  TKuvoTreeObject::ExpandByClass(test);
}

int32_t TKuvoTreeNode::CountByClass(TDataClassTest test) const {
  return TKuvoTreeObject::CountByClass(test) + (test(data_) ? 1 : 0);
}

TKuvoRootObject* TKuvoTreeNode::FindByClass(TDataClassTest test, int32_t& index) const {
  const bool matches = test(data_);
  if (matches && index == 0) return data_;
  if (matches) --index;
  return TKuvoTreeObject::FindByClass(test, index);
}

void TKuvoTreeNode::ExpandDefault() {
  SetExpanded(!children_.empty() || GetLevel() == 0);
  if (IsExpanded() && !IsBlackBox()) TKuvoTreeObject::ExpandDefault();
}

TKuvoTreeNode* TKuvoTreeNode::FindNodeByData(const TKuvoRootObject* data, int32_t depth) const {
  if (data_ == data) return const_cast<TKuvoTreeNode*>(this);
  return TKuvoTreeObject::FindNodeByData(data, depth);
}

TKuvoTreeNode* TKuvoTreeNode::FindNodeByName(std::string_view name, int32_t depth) const {
  if (CompareStr(name_, name) == 0) return const_cast<TKuvoTreeNode*>(this);
  return TKuvoTreeObject::FindNodeByName(name, depth);
}

TKuvoTreeNode* TKuvoTreeNode::GetNextNode(bool skip_children) const {
  if (!skip_children && !children_.empty()) return children_.front();
  for (const TKuvoTreeNode* node = this; node != nullptr;) {
    if (TKuvoTreeNode* sibling = node->GetNextSibling()) return sibling;
    node = node->parent_ != nullptr ? node->parent_->AsNode() : nullptr;
  }
  return nullptr;
}

TKuvoTreeNode* TKuvoTreeNode::GetNextSibling() const {
  return parent_ != nullptr ? parent_->GetNextChild(this) : nullptr;
}

TKuvoTreeNode* TKuvoTreeNode::GetPreviousNode() const {
  if (parent_ == nullptr) return nullptr;
  TKuvoTreeNode* previous = parent_->GetPrevChild(this);
  if (previous == nullptr) return dynamic_cast<TKuvoTreeNode*>(parent_);
  while (!previous->children_.empty()) previous = previous->children_.back();
  return previous;
}

void TKuvoTreeNode::SetHidden(bool value, bool recursive) {
  SetHiddenFlag(value);
  TKuvoTreeObject::SetHidden(value, recursive);
}

void TKuvoTreeNode::WriteToStream(IKuvoFileStream& stream) const {
  const auto* object = dynamic_cast<const TKuvoObject*>(data_);
  const std::string reference =
      object != nullptr ? IntToText(object->GetSTypeId()) + "," + IntToText(object->GetId()) : "0,0";
  stream.WriteLine(QuoteField(name_) + "," + IntToText(flags_) + "," + reference);
  TKuvoTreeObject::WriteToStream(stream);
}

void TKuvoTreeNode::ReadFromStream(IKuvoFileStream& stream) {
  const std::string line = stream.ReadLine();
  size_t pos = 0;
  name_ = GetNextField(line, pos);
  flags_ = static_cast<uint8_t>(GetNextIntField(line, pos) & 0xFF);
  const int32_t kind = GetSTypeID(GetNextIntField(line, pos));
  const int32_t id = GetNextIntField(line, pos);
  data_ = nullptr;
  if (kind > 0 && id > 0)
    if (IObjectCache* cache = GetObjectCache()) data_ = cache->GetObjectById(id, kind);
  TKuvoTreeObject::ReadFromStream(stream);
}

void TKuvoTreeNode::MoveToParent(TKuvoTreeObject* new_parent) {
  if (parent_ != nullptr) parent_->RemoveChildNode(this);
  parent_ = new_parent;
  // A node is in no list but its parent's, so now in none: it joins without
  // the search for a duplicate, and a load that gives one parent many
  // children stays linear.
  if (new_parent != nullptr) new_parent->children_.push_back(this);
  NoteTreeShapeChanged();
}

void TKuvoTreeNode::SetParent(TKuvoTreeObject* new_parent) { MoveToParent(new_parent); }

std::string TKuvoTreeNode::GetCaption() const {
  return !name_.empty() ? name_ : GetObjectDisplayName(data_, false);
}

void TKuvoTreeNode::MoveTo(TKuvoTreeObject* target, bool as_first_child) {
  if (as_first_child) {
    MoveToParent(target);
    if (target != nullptr) {
      auto& list = target->children_;
      list.erase(std::find(list.begin(), list.end(), this));
      list.insert(list.begin(), this);
    }
    return;
  }
  auto* sibling = dynamic_cast<TKuvoTreeNode*>(target);
  if (sibling == nullptr || sibling == this) return;
  TKuvoTreeObject* new_parent = sibling->parent_;
  MoveToParent(new_parent);
  if (new_parent == nullptr) return;
  auto& list = new_parent->children_;
  list.erase(std::find(list.begin(), list.end(), this));
  list.insert(std::find(list.begin(), list.end(), sibling), this);
}

int32_t TKuvoTreeNode::GetImageIndex() const { return GetObjectImageIndex(data_); }

int32_t TKuvoTreeNode::GetLevel() const {
  int32_t level = 0;
  for (const TKuvoTreeNode* node = parent_ != nullptr ? parent_->AsNode() : nullptr; node != nullptr;
       node = node->parent_ != nullptr ? node->parent_->AsNode() : nullptr)
    ++level;
  return level;
}

bool TKuvoTreeNode::IsDescendantOf(const TKuvoTreeObject* ancestor) const {
  if (ancestor == nullptr) return false;
  for (const TKuvoTreeObject* up = parent_; up != nullptr;) {
    if (up == ancestor) return true;
    const TKuvoTreeNode* node = up->AsNode();
    up = node != nullptr ? node->parent_ : nullptr;
  }
  return false;
}

bool TKuvoTreeNode::IsBlackBox() const {
  if (const auto* object = dynamic_cast<const TKuvoObject*>(data_)) return object->GetBlackBox();
  return false;
}

bool TKuvoTreeNode::HasExpandedVisibleAncestor() const {
  for (const TKuvoTreeNode* node = parent_ != nullptr ? parent_->AsNode() : nullptr; node != nullptr;
       node = node->parent_ != nullptr ? node->parent_->AsNode() : nullptr)
    if (node->IsExpanded() && !node->IsHidden()) return true;
  return false;
}

void TKuvoTreeNode::SetExpanded(bool value) {
  flags_ = value ? (flags_ | kTreeFlagExpanded) : (flags_ & ~kTreeFlagExpanded);
}

void TKuvoTreeNode::SetHiddenFlag(bool value) {
  flags_ = value ? (flags_ | kTreeFlagHidden) : (flags_ & ~kTreeFlagHidden);
}

// ---------------------------------------------------------------- TKuvoTree

void TKuvoTree::LoadFromXMLFile(const std::string& file_name) {
  if (!FileExistsLong(file_name)) return;
  const xml::Document document = xml::Document::LoadFile(ToNativePath(file_name));
  const xml::Element root = document.Root();
  if (!root || !IsNodeElement(root)) return;
  ReadFromXML(root);
}

void TKuvoTree::SaveToXMLFile(const std::string& file_name) const {
  xml::Document document;
  xml::Element root = document.CreateRoot(kTreeNodeTagName);
  WriteToXML(root);
  xml::SaveOptions options;
  options.indent = "  ";
  document.SaveFile(ToNativePath(file_name), options);
}

}  // namespace kuvo
