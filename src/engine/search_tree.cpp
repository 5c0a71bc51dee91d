#include "engine/search_tree.h"

#include "foundation/collation.h"
#include "foundation/strings.h"
#include "model/scenarios/scenario.h"

namespace kuvo {

namespace {

using TNodeList = std::vector<std::unique_ptr<TSearchTreeNode>>;

TSearchTreeNode* FindById(const TNodeList& list, int32_t id) {
  for (const auto& child : list)
    if (child->SettingId() == id) return child.get();
  return nullptr;
}

TSearchTreeNode* FindByName(const TNodeList& list, std::string_view name) {
  for (const auto& child : list)
    if (SameText(child->Name(), name)) return child.get();
  return nullptr;
}

}  // namespace

TSearchTreeNode* TSearchTreeNode::AddChild(std::unique_ptr<TSearchTreeNode> node) {
  node->parent_ = this;
  TNodeList& list = node->is_grouping_ ? groupings_ : parameters_;
  list.push_back(std::move(node));
  return list.back().get();
}

TSearchTreeNode* TSearchTreeNode::AddGrouping(std::string name, int32_t setting_index) {
  return AddChild(std::make_unique<TSearchTreeNode>(std::move(name), level_ + 1, setting_index, true));
}

TSearchTreeNode* TSearchTreeNode::AddParameter(std::string name, int32_t setting_index) {
  return AddChild(std::make_unique<TSearchTreeNode>(std::move(name), level_ + 1, setting_index, false));
}

void TSearchTreeNode::Assign(const TSearchTreeNode& other) {
  parent_ = other.parent_;
  name_ = other.name_;
  is_grouping_ = other.is_grouping_;
  setting_index_ = other.setting_index_;
}

TSearchTreeNode* TSearchTreeNode::FindGroupingById(int32_t id) const { return FindById(groupings_, id); }
TSearchTreeNode* TSearchTreeNode::FindParameterById(int32_t id) const { return FindById(parameters_, id); }
TSearchTreeNode* TSearchTreeNode::FindGroupingByName(std::string_view name) const {
  return FindByName(groupings_, name);
}
TSearchTreeNode* TSearchTreeNode::FindParameterByName(std::string_view name) const {
  return FindByName(parameters_, name);
}

std::string TSearchTreeNode::GetPathText() const {
  std::string own = name_.find('.') != std::string::npos ? QuoteStr(name_, '\'') : name_;
  const std::string above = parent_ != nullptr ? parent_->GetPathText() : std::string();
  return above.empty() ? own : above + "." + own;
}

std::unique_ptr<TSearchTreeNode> BuildSearchTree(const TScenario& scenario) {
  auto root = std::make_unique<TSearchTreeNode>();
  TSearchTreeNode* current = root.get();
  TSearchTreeNode* last = nullptr;
  int32_t depth = 0;
  for (int32_t i = 0; i < scenario.GetSettingCount(); ++i) {
    const TScenarioSetting& setting = *scenario.GetSetting(i);
    const int32_t level = setting.Level;
    if (level > depth && last != nullptr) {
      ++depth;
      current = last;
    }
    while (level < depth && current->Parent() != nullptr) {
      current = current->Parent();
      --depth;
    }
    last = current->AddChild(
        std::make_unique<TSearchTreeNode>(setting.GetAlias(), level, i, setting.IsGrouping(), setting.Id));
  }
  return root;
}

}  // namespace kuvo
