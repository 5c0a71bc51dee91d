#include "engine/search_tree.h"

#include "foundation/collation.h"

namespace kuvo {

TSearchTreeNode* TSearchTreeNode::AddGrouping(std::string name, int32_t setting_index) {
  groupings_.push_back(std::make_unique<TSearchTreeNode>(std::move(name), level_ + 1, setting_index, true, this));
  return groupings_.back().get();
}

TSearchTreeNode* TSearchTreeNode::AddParameter(std::string name, int32_t setting_index) {
  parameters_.push_back(std::make_unique<TSearchTreeNode>(std::move(name), level_ + 1, setting_index, false, this));
  return parameters_.back().get();
}

TSearchTreeNode* TSearchTreeNode::FindGroupingByName(std::string_view name) const {
  for (const auto& child : groupings_)
    if (SameText(child->Name(), name)) return child.get();
  return nullptr;
}

}  // namespace kuvo
