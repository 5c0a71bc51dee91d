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

class TScenario;

class TSearchTreeNode {
 public:
  // The root of a tree: no name, level -1, no setting, no grouping, id 0.
  TSearchTreeNode() = default;
  TSearchTreeNode(std::string name, int32_t level, int32_t setting_index, bool is_grouping, int32_t setting_id = 0)
      : name_(std::move(name)), level_(level), setting_index_(setting_index), is_grouping_(is_grouping),
        setting_id_(setting_id) {}
  TSearchTreeNode(const TSearchTreeNode&) = delete;
  TSearchTreeNode& operator=(const TSearchTreeNode&) = delete;

  const std::string& Name() const { return name_; }
  int32_t Level() const { return level_; }
  int32_t SettingIndex() const { return setting_index_; }
  void SetSettingIndex(int32_t index) { setting_index_ = index; }
  int32_t SettingId() const { return setting_id_; }
  bool IsGrouping() const { return is_grouping_; }
  TSearchTreeNode* Parent() const { return parent_; }

  // Takes the node as a child (into the groupings or the parameters, by its
  // grouping flag) and becomes its parent; answers it.
  TSearchTreeNode* AddChild(std::unique_ptr<TSearchTreeNode> node);
  // Appends a new child one level below this node; answers it.
  TSearchTreeNode* AddGrouping(std::string name, int32_t setting_index = -1);
  TSearchTreeNode* AddParameter(std::string name, int32_t setting_index = -1);
  const std::vector<std::unique_ptr<TSearchTreeNode>>& Groupings() const { return groupings_; }
  const std::vector<std::unique_ptr<TSearchTreeNode>>& Parameters() const { return parameters_; }

  // Copies parent, name, grouping flag and setting index of `other`; not its
  // id, level or children.
  void Assign(const TSearchTreeNode& other);

  // The first child of that list with that setting id, or whose name equals
  // `name` without regard to case; nil when there is none.
  TSearchTreeNode* FindGroupingById(int32_t id) const;
  TSearchTreeNode* FindParameterById(int32_t id) const;
  TSearchTreeNode* FindGroupingByName(std::string_view name) const;
  TSearchTreeNode* FindParameterByName(std::string_view name) const;

  // The names from below the root down to this node joined by "."; a name
  // holding a "." is quoted in single quotes (inner ones doubled). "" for
  // the root.
  std::string GetPathText() const;

 private:
  std::string name_;
  int32_t level_ = -1;
  int32_t setting_index_ = -1;
  bool is_grouping_ = false;
  int32_t setting_id_ = 0;
  TSearchTreeNode* parent_ = nullptr;
  std::vector<std::unique_ptr<TSearchTreeNode>> groupings_;
  std::vector<std::unique_ptr<TSearchTreeNode>> parameters_;
};

// The tree of a scenario's main setting list: the root (level -1), below it
// each setting in order, placed under the last grouping of a lower level.
std::unique_ptr<TSearchTreeNode> BuildSearchTree(const TScenario& scenario);

}  // namespace kuvo
