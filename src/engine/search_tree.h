// The search tree of a scenario's settings: one node per setting, nested by
// level, groupings (headings without a value) and parameters apart. The
// parameter-section import matches elements against it, and the engine keeps
// the material groups and materials the last import touched as a tree of the
// same kind (the used tree).
//
// Ownership: a node owns its children. Threads: the engine's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kuvo {

class TSearchTreeNode {
 public:
  // The root of a tree: no name, level -1, no setting, no grouping.
  TSearchTreeNode() = default;
  TSearchTreeNode(std::string name, int32_t level, int32_t setting_index, bool is_grouping,
                  TSearchTreeNode* parent = nullptr)
      : name_(std::move(name)), level_(level), setting_index_(setting_index), is_grouping_(is_grouping),
        parent_(parent) {}
  TSearchTreeNode(const TSearchTreeNode&) = delete;
  TSearchTreeNode& operator=(const TSearchTreeNode&) = delete;

  const std::string& Name() const { return name_; }
  int32_t Level() const { return level_; }
  int32_t SettingIndex() const { return setting_index_; }
  bool IsGrouping() const { return is_grouping_; }
  TSearchTreeNode* Parent() const { return parent_; }

  // Appends a child below this node (a grouping or a parameter, by the
  // child's flag); answers it.
  TSearchTreeNode* AddGrouping(std::string name, int32_t setting_index = -1);
  TSearchTreeNode* AddParameter(std::string name, int32_t setting_index = -1);
  const std::vector<std::unique_ptr<TSearchTreeNode>>& Groupings() const { return groupings_; }
  const std::vector<std::unique_ptr<TSearchTreeNode>>& Parameters() const { return parameters_; }

  // The first grouping child of that name, compared without regard to case;
  // nil when there is none.
  TSearchTreeNode* FindGroupingByName(std::string_view name) const;

 private:
  std::string name_;
  int32_t level_ = -1;
  int32_t setting_index_ = -1;
  bool is_grouping_ = false;
  TSearchTreeNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TSearchTreeNode>> groupings_;
  std::vector<std::unique_ptr<TSearchTreeNode>> parameters_;
};

}  // namespace kuvo
