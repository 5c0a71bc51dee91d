#include "exchange/export_options.h"

#include <algorithm>
#include <set>
#include <unordered_set>

#include "foundation/busy_cursor.h"
#include "foundation/collation.h"
#include "foundation/file_utils.h"
#include "foundation/number_text.h"
#include "model/core/kuvo_object.h"
#include "model/core/model_interfaces.h"
#include "model/core/object_type.h"

namespace kuvo {

namespace {

bool IsProcessOrPlan(const TKuvoObject* object) {
  if (object == nullptr) return false;
  const int32_t kind = object->GetSTypeId();
  return kind == Ord(TObjectType::Process) || kind == Ord(TObjectType::Plan);
}

void CollectNodes(TExportOptionNode* node, std::vector<TExportOptionNode*>& nodes) {
  nodes.push_back(node);
  for (int32_t i = 0; i < node->Count(); ++i) CollectNodes(node->Child(i), nodes);
}

std::string PasswordText(const std::string& password) {
  return std::string(kOptPassword) + (password.empty() ? ": <>" : ": <*****>");
}

std::string ReportText(const std::string& file_name) { return std::string(kOptReportView) + ": <" + file_name + ">"; }

}  // namespace

// ---------------------------------------------------------------- nodes

TExportOptionNode::TExportOptionNode(TExportOptionNode* parent, std::string text, int32_t state)
    : Text(std::move(text)), State(state), parent_(parent) {}

int32_t TExportOptionNode::Index() const {
  if (parent_ == nullptr) return 0;
  for (int32_t i = 0; i < parent_->Count(); ++i)
    if (parent_->Child(i) == this) return i;
  return 0;
}

TExportOptionNode* TExportOptionNode::AddChild(std::string text, int32_t state) {
  children_.push_back(std::make_unique<TExportOptionNode>(this, std::move(text), state));
  return children_.back().get();
}

void TExportOptionNode::RemoveChild(TExportOptionNode* child) {
  std::erase_if(children_, [child](const std::unique_ptr<TExportOptionNode>& c) { return c.get() == child; });
}

void TExportOptionNode::SortChildren(bool recursive) {
  std::stable_sort(children_.begin(), children_.end(),
                   [](const std::unique_ptr<TExportOptionNode>& a, const std::unique_ptr<TExportOptionNode>& b) {
                     return CompareText(a->Text, b->Text) < 0;
                   });
  if (recursive)
    for (auto& child : children_) child->SortChildren(true);
}

// ---------------------------------------------------------------- the tree

TExportOptionTree::TExportOptionTree(IModelExportDialogs* dialogs) : dialogs_(dialogs) {}

TExportOptionTree::~TExportOptionTree() = default;

void TExportOptionTree::Clear() {
  top_.clear();
  black_box_root_ = nullptr;
  model_node_ = nullptr;
  use_phase_plan_ = disassembly_plan_ = nullptr;
  dashboards_.Clear();
}

TExportOptionNode* TExportOptionTree::AddTop(std::string text, int32_t state) {
  top_.push_back(std::make_unique<TExportOptionNode>(nullptr, std::move(text), state));
  return top_.back().get();
}

std::vector<TExportOptionNode*> TExportOptionTree::AllNodes() const {
  std::vector<TExportOptionNode*> nodes;
  for (const auto& top : top_) CollectNodes(top.get(), nodes);
  return nodes;
}

void TExportOptionTree::BuildOptionNodes(const std::string& kind_caption, bool product_model) {
  Clear();
  kind_caption_ = kind_caption;
  AddTop(PasswordText(password_), nsAction);

  TExportOptionNode* view = AddTop(kOptView, nsNone);
  view->Expanded = true;
  view->AddChild(kind_caption, nsChecked);
  TExportOptionNode* explorer = view->AddChild(kOptParameterExplorer, nsChecked);
  explorer->AddChild(kOptScenarios, nsChecked);
  explorer->AddChild(kOptParameter, nsChecked);
  explorer->AddChild(kOptPlan, nsChecked);
  view->AddChild(kOptBalance, nsChecked);
  view->AddChild(ReportText(report_file_name_), nsAction);
  TExportOptionNode* dashboards = view->AddChild(kOptDashboards, nsUnchecked);
  dashboards->Expanded = true;
  dashboards->AddChild(kOptAddDashboard, nsAction);
  TExportOptionNode* start = view->AddChild(kOptStartView, nsNone);
  start->AddChild(kind_caption, nsRadioOff);
  start->AddChild(kOptParameterExplorer, nsRadioOn);
  start->AddChild(kOptBalance, nsRadioOff);
  start->AddChild(kOptReportView, nsDisabled);

  TExportOptionNode* options = AddTop(kOptOptions, nsNone);
  options->AddChild(kOptJustElementaryFlows, nsChecked);

  if (product_model) {
    TExportOptionNode* group = AddTop(kOptProductModel, nsNone);
    for (const char* text : {kOptDisassemblingGroups, kOptFormsSettings, kOptUsePhase, kOptRecycling})
      group->AddChild(text, nsUnchecked);
  }
  black_box_root_ = AddTop(kOptBlackBoxModules, nsNone);
  for (const auto& top : top_) top->Expanded = true;
}

void TExportOptionTree::SetProductModelPlans(TKuvoObject* use_phase_plan, TKuvoObject* disassembly_plan) {
  use_phase_plan_ = use_phase_plan;
  disassembly_plan_ = disassembly_plan;
}

bool TExportOptionTree::IsUsedQuantity(const TKuvoObject* quantity) const {
  if (quantity == nullptr) return false;
  return std::any_of(used_quantities_.begin(), used_quantities_.end(),
                     [quantity](const TKuvoObject* q) { return q->GetGuid() == quantity->GetGuid(); });
}

// ---------------------------------------------------------------- finding options

TExportOptionNode* TExportOptionTree::FindOptionNode(const std::string& option, const std::string& parent) const {
  for (TExportOptionNode* node : AllNodes()) {
    if (!node->IsOptionNode()) continue;
    if (parent.empty()) {
      if (node->Text == option) return node;
      continue;
    }
    // A product model's kind caption under "View" has the text of the
    // "Product model" group: the first parent that has the option counts.
    if (node->Text != parent) continue;
    for (int32_t i = 0; i < node->Count(); ++i)
      if (node->Child(i)->IsOptionNode() && SameText(node->Child(i)->Text, option)) return node->Child(i);
  }
  return nullptr;
}

bool TExportOptionTree::IsChecked(const TExportOptionNode* node) {
  return node != nullptr && (node->State == nsRadioOn || node->State == nsChecked);
}

bool TExportOptionTree::IsOptionChecked(const std::string& option, const std::string& parent) const {
  return IsChecked(FindOptionNode(option, parent));
}

int32_t TExportOptionTree::GetSelectedRadioIndex(const std::string& option) const {
  const TExportOptionNode* node = FindOptionNode(option);
  if (node == nullptr) return -1;
  for (int32_t i = 0; i < node->Count(); ++i)
    if (node->Child(i)->State == nsRadioOn) return i;
  return -1;
}

int32_t TExportOptionTree::CountAvailableStartViews() const {
  const TExportOptionNode* start = FindOptionNode(kOptStartView);
  int32_t count = 0;
  for (int32_t i = 0; start != nullptr && i < start->Count(); ++i)
    if (start->Child(i)->State != nsDisabled) ++count;
  return count;
}

void TExportOptionTree::EnsureRadioSelected(const std::string& option) {
  TExportOptionNode* node = FindOptionNode(option);
  if (node == nullptr) return;
  for (int32_t i = 0; i < node->Count(); ++i)
    if (node->Child(i)->State == nsRadioOn) return;
  for (int32_t i = 0; i < node->Count(); ++i)
    if (node->Child(i)->State == nsRadioOff) {
      node->Child(i)->State = nsRadioOn;
      return;
    }
}

// ---------------------------------------------------------------- classification

bool TExportOptionTree::IsQuantityNode(const TExportOptionNode* node) const {
  return node != nullptr && node->Object != nullptr && node->Object->GetSTypeId() == kQuantityKind;
}

bool TExportOptionTree::IsQuantityFolderNode(const TExportOptionNode* node) const {
  return node != nullptr && node->Folder != nullptr && GetSTypeID(node->Folder->GetId()) == kQuantityKind;
}

bool TExportOptionTree::IsDashboardEntry(const TExportOptionNode* node) const {
  return node != nullptr && node->IsOptionNode() && node->Parent() != nullptr && node->Parent()->IsOptionNode() &&
         node->Parent()->Text == kOptDashboards;
}

bool TExportOptionTree::IsViewOption(const TExportOptionNode* node) const {
  if (node == nullptr || !node->IsOptionNode()) return false;
  const TExportOptionNode* parent = node->Parent();
  if (parent == nullptr || parent->Text != kOptView) return false;
  return node->Text == kind_caption_ || node->Text == kOptParameterExplorer || node->Text == kOptBalance ||
         node->Text == kOptAnalyst;
}

// ---------------------------------------------------------------- clicks

void TExportOptionTree::Beep() {
  if (dialogs_ != nullptr) dialogs_->WarningBeep();
}

void TExportOptionTree::ToggleNode(TExportOptionNode* node) {
  if (node == nullptr) return;
  switch (node->State) {
    case nsRadioOff:
      if (node->Parent() != nullptr)
        for (int32_t i = 0; i < node->Parent()->Count(); ++i)
          if (node->Parent()->Child(i)->State == nsRadioOn) node->Parent()->Child(i)->State = nsRadioOff;
      node->State = nsRadioOn;
      break;
    case nsRadioOn:
      Beep();
      return;
    case nsUnchecked:
    case nsPartly:
      SetNodeChecked(node, true);
      break;
    case nsChecked:
      SetNodeChecked(node, false);
      break;
    case nsAction:
      EditActionNode(node);
      return;
    default:
      return;
  }
  PropagateStateDown(node);
  PropagateStateUp(node);

  TExportOptionNode* parent = node->Parent();
  const bool product_group = node->IsOptionNode() && parent != nullptr && parent->Text == kOptProductModel;
  if (product_group && node->Text == kOptUsePhase && use_phase_plan_ != nullptr) {
    ApplyProductModelPlanRule(node, use_phase_plan_);
  } else if (product_group && node->Text == kOptRecycling && disassembly_plan_ != nullptr) {
    ApplyProductModelPlanRule(node, disassembly_plan_);
  } else if (parent != nullptr && parent->IsOptionNode() && parent->Text == kOptParameterExplorer &&
             parent->Parent() != nullptr && parent->Parent()->Text == kOptView) {
    bool any_checked = false;
    for (int32_t i = 0; i < parent->Count(); ++i) any_checked = any_checked || IsChecked(parent->Child(i));
    if (any_checked || CountAvailableStartViews() > 1) {
      if (TExportOptionNode* radio = FindOptionNode(kOptParameterExplorer, kOptStartView))
        radio->State = parent->State == nsUnchecked ? nsDisabled : nsRadioOff;
      EnsureRadioSelected(kOptStartView);
    } else {
      // The last start view would go: the change is taken back.
      node->State = nsChecked;
      PropagateStateUp(node);
      Beep();
    }
  } else if (IsViewOption(node) && (node->State == nsUnchecked || node->State == nsChecked)) {
    if (CountAvailableStartViews() > 1 || node->State != nsUnchecked) {
      if (TExportOptionNode* radio = FindOptionNode(node->Text, kOptStartView))
        radio->State = node->State == nsUnchecked ? nsDisabled : nsRadioOff;
      EnsureRadioSelected(kOptStartView);
    } else {
      node->State = nsChecked;
      PropagateStateDown(node);
      Beep();
    }
  }
}

void TExportOptionTree::ApplyProductModelPlanRule(TExportOptionNode* option, TKuvoObject* plan) {
  TExportOptionNode* plan_node = FindObjectNodeBelow(model_node_, plan);
  if (plan_node == nullptr) return;
  if (option->State == nsUnchecked) {
    plan_node->State = nsDisabled;
    plan_node->Expanded = false;
  } else {
    plan_node->State = nsChecked;
  }
}

TExportOptionNode* TExportOptionTree::FindObjectNodeBelow(TExportOptionNode* root, const TKuvoObject* object) const {
  if (root == nullptr) return nullptr;
  for (int32_t i = 0; i < root->Count(); ++i)
    if (root->Child(i)->Object == object) return root->Child(i);
  return nullptr;
}

void TExportOptionTree::SetNodeChecked(TExportOptionNode* node, bool checked) {
  if (node == nullptr) return;
  if (checked && node->State != nsUnchecked && node->State != nsPartly) return;
  if (!checked && node->State != nsChecked && node->State != nsPartly) return;
  const int32_t state = checked ? nsChecked : nsUnchecked;
  node->State = state;
  if (IsProcessOrPlan(node->Object)) SetStateOfObjects({node->Object}, state);
}

void TExportOptionTree::SetStateOfObjects(const std::vector<TKuvoObject*>& objects, int32_t state) {
  for (TExportOptionNode* other : AllNodes())
    if (other->Object != nullptr && std::find(objects.begin(), objects.end(), other->Object) != objects.end())
      other->State = state;
}

// ---------------------------------------------------------------- propagation

void TExportOptionTree::PropagateStateDown(TExportOptionNode* node) {
  if (node == nullptr) return;
  if (IsQuantityNode(node) || IsQuantityFolderNode(node)) {
    PropagateQuantityStateDown(node);
  } else if (node->IsOptionNode() && node->Text == kOptDashboards) {
    SetDashboardsState(node->State);
  } else if (IsFolderNode(node) || (node->IsOptionNode() && node->Text == kOptParameterExplorer)) {
    for (int32_t i = 0; i < node->Count(); ++i) {
      node->Child(i)->State = node->State;
      PropagateStateDown(node->Child(i));
    }
  }
}

void TExportOptionTree::PropagateQuantityStateDown(TExportOptionNode* node) {
  for (int32_t i = 0; i < node->Count(); ++i) {
    TExportOptionNode* child = node->Child(i);
    if (node->State == nsDisabled && IsQuantityNode(child)) {
      if (!IsUsedQuantity(child->Object)) child->State = nsDisabled;
    } else if (node->State == nsDisabled && IsQuantityFolderNode(child)) {
      child->State = nsDisabled;
      PropagateQuantityStateDown(child);
      SetStateFromChildStates(child);
    } else {
      child->State = node->State;
      PropagateStateDown(child);
    }
  }
}

void TExportOptionTree::SetStateFromChildStates(TExportOptionNode* node) {
  std::set<int32_t> states;
  for (int32_t i = 0; i < node->Count(); ++i) states.insert(node->Child(i)->State);
  if (states.empty()) return;
  if (states.size() == 1) {
    node->State = *states.begin();
    return;
  }
  if (states.size() >= 3) {
    node->State = nsPartly;
    return;
  }
  const std::set<int32_t> pair = states;
  auto is = [&pair](int32_t a, int32_t b) { return pair == std::set<int32_t>{a, b}; };
  if (is(nsChecked, nsUnchecked) || is(nsChecked, nsPartly) || is(nsChecked, nsDisabled) ||
      is(nsUnchecked, nsPartly) || is(nsPartly, nsDisabled))
    node->State = nsPartly;
  else if (is(nsUnchecked, nsDisabled))
    node->State = nsUnchecked;
}

void TExportOptionTree::RecomputeFromChildren(TExportOptionNode* node) { SetStateFromChildStates(node); }

void TExportOptionTree::PropagateStateUp(TExportOptionNode* node) {
  while (node != nullptr) {
    TExportOptionNode* parent = node->Parent();
    if (IsQuantityNode(node) || IsQuantityFolderNode(node)) {
      // Up to the quantities' root folder; the group above it has no state.
      if (!IsQuantityFolderNode(parent)) return;
      SetStateFromChildStates(parent);
      node = parent;
      continue;
    }
    if (IsDashboardEntry(node)) {
      UpdateDashboardsState();
      return;
    }
    if (node->State != nsUnchecked && node->State != nsChecked && node->State != nsPartly) return;
    if (parent == nullptr) return;
    const bool explorer = parent->IsOptionNode() && parent->Text == kOptParameterExplorer;
    if (!IsFolderNode(parent) && !explorer) return;
    int32_t common = parent->Count() > 0 ? parent->Child(0)->State : parent->State;
    for (int32_t i = 0; i < parent->Count(); ++i) {
      const int32_t state = parent->Child(i)->State;
      if (state != common || state == nsPartly) common = nsPartly;
    }
    parent->State = common;
    node = parent;
  }
}

// ---------------------------------------------------------------- dashboards

void TExportOptionTree::SetDashboardsState(int32_t state) {
  TExportOptionNode* dashboards = FindOptionNode(kOptDashboards);
  if (dashboards == nullptr) return;
  dashboards->State = state;
  for (int32_t i = 0; i < dashboards->Count(); ++i)
    if (dashboards->Child(i)->State != nsAction) dashboards->Child(i)->State = state;
}

void TExportOptionTree::UpdateDashboardsState() {
  TExportOptionNode* dashboards = FindOptionNode(kOptDashboards);
  if (dashboards == nullptr) return;
  int32_t entries = 0;
  bool all_unchecked = true;
  for (int32_t i = 0; i < dashboards->Count(); ++i) {
    const TExportOptionNode* entry = dashboards->Child(i);
    if (entry->State == nsAction) continue;
    ++entries;
    all_unchecked = all_unchecked && entry->State == nsUnchecked;
  }
  dashboards->State = entries > 0 && all_unchecked ? nsUnchecked : nsChecked;
}

bool TExportOptionTree::AddDashboard(const std::string& file_name) {
  TExportOptionNode* dashboards = FindOptionNode(kOptDashboards);
  if (dashboards == nullptr) return false;
  bool added = false;
  if (dashboards_.Contains(file_name)) {
    std::string text = kDashboardRefusedFormat;
    const std::string name = GetFileName(file_name);
    for (const std::string& part : {name, std::string("\r"), std::string("\n")})
      text.replace(text.find("%s"), 2, part);
    if (dialogs_ != nullptr) dialogs_->ShowWarning(kDashboardRefusedTitle, text);
  } else {
    dashboards_.Add(file_name);
    dashboards->State = nsChecked;
    // The "Add..." node becomes the entry; a new one follows it.
    TExportOptionNode* add = nullptr;
    for (int32_t i = 0; i < dashboards->Count(); ++i)
      if (dashboards->Child(i)->State == nsAction) add = dashboards->Child(i);
    if (add == nullptr) add = dashboards->AddChild(file_name, nsChecked);
    add->Text = file_name;
    add->State = nsChecked;
    dashboards->AddChild(kOptAddDashboard, nsAction);
    added = true;
  }
  UpdateDashboardsState();
  return added;
}

std::vector<std::string> TExportOptionTree::CheckedDashboards() const {
  std::vector<std::string> names;
  const TExportOptionNode* dashboards = FindOptionNode(kOptDashboards);
  for (int32_t i = dashboards != nullptr ? dashboards->Count() - 1 : -1; i >= 0; --i)
    if (dashboards->Child(i)->State == nsChecked) names.push_back(dashboards->Child(i)->Text);
  return names;
}

// ---------------------------------------------------------------- action nodes

void TExportOptionTree::SetPassword(const std::string& password) {
  password_ = password;
  for (const auto& top : top_)
    if (top->State == nsAction && top->Text.starts_with(kOptPassword)) top->Text = PasswordText(password_);
}

void TExportOptionTree::SetReportFile(const std::string& file_name) {
  report_file_name_ = file_name;
  TExportOptionNode* view = FindOptionNode(kOptView);
  for (int32_t i = 0; view != nullptr && i < view->Count(); ++i)
    if (view->Child(i)->State == nsAction && view->Child(i)->Text.starts_with(kOptReportView))
      view->Child(i)->Text = ReportText(file_name);
  if (file_name.empty()) return;
  if (TExportOptionNode* radio = FindOptionNode(kOptReportView, kOptStartView)) {
    radio->State = nsRadioOff;
    ToggleNode(radio);
  }
}

void TExportOptionTree::EditActionNode(TExportOptionNode* node) {
  if (node == nullptr || dialogs_ == nullptr) return;
  if (node->Text.starts_with(kOptReportView)) {
    std::string file_name = report_file_name_;
    if (dialogs_->ChooseReportFile(file_name)) SetReportFile(file_name);
  } else if (node->Text.starts_with(kOptPassword)) {
    std::string password = password_;
    if (dialogs_->QueryPassword(password)) SetPassword(password);
  } else if (node->Text.starts_with(kOptAddDashboard)) {
    std::string file_name;
    if (dialogs_->ChooseDashboardFile(file_name)) AddDashboard(file_name);
  }
}

void TExportOptionTree::ClearActionNode(TExportOptionNode* node) {
  if (node == nullptr || node->State != nsAction) return;
  if (node->Text.starts_with(kOptReportView)) {
    if (CountAvailableStartViews() > 1) {
      report_file_name_.clear();
      node->Text = ReportText({});
      if (TExportOptionNode* radio = FindOptionNode(kOptReportView, kOptStartView)) radio->State = nsDisabled;
      EnsureRadioSelected(kOptStartView);
    } else {
      Beep();
    }
  } else if (node->Text.starts_with(kOptPassword)) {
    SetPassword({});
  }
}

// ---------------------------------------------------------------- popup commands

TExportOptionTree::TPopupItems TExportOptionTree::PopupItems(const TExportOptionNode* node) const {
  TPopupItems items;
  if (node == nullptr) return items;
  if (node->State == nsAction) {
    items.ClearVisible = true;
  } else {
    items.ActivateVisible = true;
    items.ActivateEnabled = node->State == nsUnchecked || node->State == nsChecked || node->State == nsPartly;
  }
  const bool quantity = IsQuantityNode(node);
  const bool folder = IsQuantityFolderNode(node);
  if (folder) {
    std::set<int32_t> states;
    for (int32_t i = 0; i < node->Count(); ++i) states.insert(node->Child(i)->State);
    items.ExportAllVisible = states.count(nsDisabled) != 0 && states.size() > 1;
  }
  if (quantity || folder) {
    items.ExcludeVisible = true;
    items.ExcludeEnabled = true;
    if (node->State == nsDisabled) {
      items.ExcludeCaption = quantity ? "Export quantity" : "Export all quantities";
    } else if (quantity) {
      items.ExcludeCaption = "Do not export quantity";
      items.ExcludeEnabled = !IsUsedQuantity(node->Object);
    } else {
      items.ExcludeCaption = "Do not export non-referenced quantities";
    }
  }
  return items;
}

void TExportOptionTree::SetSubObjectsChecked(TExportOptionNode* node, bool activate) {
  if (node == nullptr) return;
  const int32_t from = activate ? nsUnchecked : nsChecked;
  const int32_t to = activate ? nsChecked : nsUnchecked;
  std::vector<TExportOptionNode*> below;
  for (int32_t i = 0; i < node->Count(); ++i) CollectNodes(node->Child(i), below);
  std::vector<TKuvoObject*> objects;
  for (TExportOptionNode* entry : below) {
    if (entry->State != from) continue;
    if (entry->Object == nullptr)
      entry->State = to;
    else
      objects.push_back(entry->Object);
  }
  SetStateOfObjects(objects, to);
}

namespace {

// Whether the node and everything below it show no chain module; the
// objects of such nodes are collected on the way.
bool CollectOutsideChains(const TExportOptionNode* node, const std::unordered_set<const TKuvoObject*>& chains,
                          std::vector<TKuvoObject*>& objects) {
  bool all = true;
  for (int32_t i = 0; i < node->Count(); ++i) all = CollectOutsideChains(node->Child(i), chains, objects) && all;
  if (!all || chains.count(node->Object) != 0) return false;
  if (node->Object != nullptr) objects.push_back(node->Object);
  return true;
}

}  // namespace

void TExportOptionTree::MarkPrecedingChainsAsBlackBox(const std::vector<TKuvoObject*>& chains) {
  if (model_node_ == nullptr || model_node_->Count() == 0) return;
  const TCursorGuard busy = BusyCursor();
  const std::unordered_set<const TKuvoObject*> chain_set(chains.begin(), chains.end());
  std::vector<TKuvoObject*> objects;
  CollectOutsideChains(model_node_->Child(0), chain_set, objects);
  SetStateOfObjects(objects, nsUnchecked);
}

void TExportOptionTree::ToggleExcludeQuantity(TExportOptionNode* node) {
  const bool folder = IsQuantityFolderNode(node);
  if (!IsQuantityNode(node) && !folder) return;
  if (node->State != nsDisabled && IsQuantityNode(node) && IsUsedQuantity(node->Object)) return;
  node->State = node->State == nsDisabled ? nsUnchecked : nsDisabled;
  PropagateStateDown(node);
  PropagateStateUp(node);
  if (folder) RecomputeFromChildren(node);
}

void TExportOptionTree::IncludeAllQuantities(TExportOptionNode* node) {
  if (IsQuantityNode(node)) {
    if (node->State == nsDisabled) node->State = nsUnchecked;
    return;
  }
  if (!IsQuantityFolderNode(node)) return;
  if (node->State == nsDisabled) node->State = nsUnchecked;
  for (int32_t i = 0; i < node->Count(); ++i) IncludeAllQuantities(node->Child(i));
  RecomputeFromChildren(node);
}

bool TExportOptionTree::CanExpand(const TExportOptionNode* node) const {
  return node == nullptr || node->State != nsDisabled || IsQuantityNode(node) || IsQuantityFolderNode(node);
}

// ---------------------------------------------------------------- numbers

int32_t TExportOptionTree::ParameterExplorerRestriction() const {
  int32_t sum = 0;
  if (IsOptionChecked(kOptScenarios, kOptParameterExplorer)) sum += 64;
  if (IsOptionChecked(kOptParameter, kOptParameterExplorer)) sum += 128;
  if (IsOptionChecked(kOptPlan, kOptParameterExplorer)) sum += 256;
  return sum == 0 || sum == 448 ? 0 : sum + 32;
}

int32_t TExportOptionTree::ViewFlags(bool report_file_exists) const {
  const int32_t restriction = ParameterExplorerRestriction();
  int32_t flags = 0;
  if (IsOptionChecked(kind_caption_, kOptView)) flags += 1;
  if (restriction != 0 || IsOptionChecked(kOptParameterExplorer, kOptView)) flags += 2;
  if (IsOptionChecked(kOptBalance, kOptView)) flags += 4;
  if (IsOptionChecked(kOptAnalyst, kOptView)) flags += 8;
  if (!report_file_name_.empty() && report_file_exists) flags += 16;
  return flags + restriction;
}

std::vector<TKuvoObject*> TExportOptionTree::BlackBoxObjects() const {
  std::vector<TKuvoObject*> objects;
  std::unordered_set<const TKuvoObject*> seen;
  for (const TExportOptionNode* node : AllNodes())
    if (node->Object != nullptr && node->State == nsUnchecked && seen.insert(node->Object).second)
      objects.push_back(node->Object);
  return objects;
}

std::string TExportOptionTree::OptionLine(bool report_file_exists) const {
  const bool product_model = FindOptionNode(kOptProductModel) != nullptr;
  const bool groups = product_model && IsOptionChecked(kOptDisassemblingGroups, kOptProductModel);
  const bool forms = product_model && IsOptionChecked(kOptFormsSettings, kOptProductModel);
  return IntToText(GetSelectedRadioIndex(kOptStartView) + 1) + "," + IntToText(ViewFlags(report_file_exists)) + "," +
         (groups ? "1" : "0") + "," + (forms ? "1" : "0") + "," +
         IntToText(static_cast<int64_t>(BlackBoxObjects().size()));
}

std::vector<TKuvoObject*> TExportOptionTree::ExcludedQuantities() const {
  std::vector<TKuvoObject*> quantities;
  std::unordered_set<const TKuvoObject*> seen;
  for (const TExportOptionNode* node : AllNodes())
    if (IsQuantityNode(node) && node->State == nsDisabled && seen.insert(node->Object).second)
      quantities.push_back(node->Object);
  return quantities;
}

}  // namespace kuvo
