// The options of the model-file export: the tree in which the user chooses
// what a ZRMX model file offers (views, start view, dashboards, report,
// password, product-model options) and which referenced objects are black
// boxes, with its rules, without any window.
//
// Every node carries a state that selects a state image; the numbers are
// fixed (TExportNodeState). An option counts as checked in state 2 or 4.
// Nodes are option nodes (no object, no folder: texts such as "View",
// "Balance", a dashboard's file name), object nodes (a model object shown
// under the exported model or in a folder) and folder nodes (a folder of the
// object cache below "Black box modules").
//
// The tree answers the numbers a reader of the exported file relies on: the
// option line "S,V,D,F,N" (OptionLine), the black-box objects (unchecked
// object nodes, each object once, in tree order) and the elementary-flows
// flag. Dialogs (report file, dashboard file, password) and the warning beep
// are asked through IModelExportDialogs, so the Qt form and the tests supply
// their own.
//
// Ownership: the tree owns its nodes; nodes point at model objects and
// folders of the object cache without owning them, so the tree lives no
// longer than the cache's current content. Pointers to nodes stay valid until
// BuildOptionsTree runs again or the node is removed.
//
// Threads: the model's one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "exchange/dashboard_files.h"

namespace kuvo {

class IFolder;
class TKuvoObject;

// The state images of the option nodes. Stored by nobody, but the shared
// tree-view state images are indexed by these numbers.
enum TExportNodeState : int32_t {
  nsNone = -1,       // no state image: group nodes, the exported model's own node
  nsRadioOff = 1,    // radio button, not selected
  nsRadioOn = 2,     // radio button, selected
  nsUnchecked = 3,   // object: black box; quantity: exported
  nsChecked = 4,     // object: details exported
  nsPartly = 5,      // children differ
  nsDisabled = 6,    // quantity or quantity folder: not exported
  nsAction = 7,      // opens a chooser; the text shows the current value
};

// Texts of the tree (the program's English resource texts).
inline constexpr const char* kOptPassword = "Password";
inline constexpr const char* kOptView = "View";
inline constexpr const char* kOptParameterExplorer = "Parameter Explorer";
inline constexpr const char* kOptScenarios = "Scenarios";
inline constexpr const char* kOptParameter = "Parameter";
inline constexpr const char* kOptPlan = "Plan";
inline constexpr const char* kOptBalance = "Balance";
inline constexpr const char* kOptAnalyst = "Analyst";
inline constexpr const char* kOptReportView = "Report view";
inline constexpr const char* kOptDashboards = "Dashboards";
inline constexpr const char* kOptAddDashboard = "Add...";
inline constexpr const char* kOptStartView = "Start view";
inline constexpr const char* kOptOptions = "Options";
inline constexpr const char* kOptJustElementaryFlows = "Just elementary flows";
inline constexpr const char* kOptProductModel = "Product model";
inline constexpr const char* kOptDisassemblingGroups = "Disassembling groups";
inline constexpr const char* kOptFormsSettings = "Forms - Settings";
inline constexpr const char* kOptUsePhase = "Use phase";
inline constexpr const char* kOptRecycling = "Recycling";
inline constexpr const char* kOptBlackBoxModules = "Black box modules";

// The dashboard clash box.
inline constexpr const char* kDashboardRefusedTitle = "Dashboard can not be exported";
inline constexpr const char* kDashboardRefusedFormat =
    "A dashboard named \"%s\" is already included.%s%sPlease rename your dashboard in order to export it.";

// What the option tree asks of its window. The choosers answer true with the
// chosen value; false when the user cancelled.
class IModelExportDialogs {
 public:
  virtual ~IModelExportDialogs() = default;
  // Open dialog "Report view" in the report folder: "Kuvo report file (*.zrp)|*.zrp".
  virtual bool ChooseReportFile(std::string& file_name) = 0;
  // Open dialog "Add Dashboard" in the dashboard folder: "Kuvo Dashboard file (*.dsb)|*.dsb".
  virtual bool ChooseDashboardFile(std::string& file_name) = 0;
  // Save dialog "Export" in the model folder: "Kuvo model file (*.zrmx)|*.zrmx",
  // default extension "zrmx", starting with `file_name`.
  virtual bool ChooseTargetFile(std::string& file_name) = 0;
  // Password dialog "Password" with confirmation, starting with `password`.
  virtual bool QueryPassword(std::string& password) = 0;
  // A warning box owned by the form.
  virtual void ShowWarning(const std::string& title, const std::string& text) = 0;
  virtual void WarningBeep() = 0;
};

class TExportOptionNode {
 public:
  TExportOptionNode(TExportOptionNode* parent, std::string text, int32_t state);
  TExportOptionNode(const TExportOptionNode&) = delete;
  TExportOptionNode& operator=(const TExportOptionNode&) = delete;

  std::string Text;
  int32_t State;
  int32_t ImageIndex = -1;
  bool Expanded = false;
  TKuvoObject* Object = nullptr;  // not owned
  IFolder* Folder = nullptr;      // not owned

  TExportOptionNode* Parent() const { return parent_; }
  int32_t Count() const { return static_cast<int32_t>(children_.size()); }
  TExportOptionNode* Child(int32_t index) const { return children_[static_cast<size_t>(index)].get(); }
  // Position among the parent's children (0 for a top node).
  int32_t Index() const;
  TExportOptionNode* AddChild(std::string text, int32_t state);
  void RemoveChild(TExportOptionNode* child);
  // Stable alphabetical order of the children by text (locale-aware,
  // without regard to case); with `recursive` also below them.
  void SortChildren(bool recursive);
  bool IsOptionNode() const { return Object == nullptr && Folder == nullptr; }

 private:
  TExportOptionNode* parent_;
  std::vector<std::unique_ptr<TExportOptionNode>> children_;
};

class TExportOptionTree {
 public:
  explicit TExportOptionTree(IModelExportDialogs* dialogs = nullptr);
  ~TExportOptionTree();
  TExportOptionTree(const TExportOptionTree&) = delete;
  TExportOptionTree& operator=(const TExportOptionTree&) = delete;

  // ---- Content ----

  // Builds the option nodes (password to "Product model") for a model of
  // the kind caption; `product_model` adds the product-model group. The
  // black-box part is added by the caller below BlackBoxRoot().
  void BuildOptionNodes(const std::string& kind_caption, bool product_model);
  void Clear();
  int32_t TopCount() const { return static_cast<int32_t>(top_.size()); }
  TExportOptionNode* Top(int32_t index) const { return top_[static_cast<size_t>(index)].get(); }
  TExportOptionNode* AddTop(std::string text, int32_t state);
  // Every node in tree order (depth first, parents before children).
  std::vector<TExportOptionNode*> AllNodes() const;

  TExportOptionNode* BlackBoxRoot() const { return black_box_root_; }
  // The exported model's node below "Black box modules"; nil until added.
  TExportOptionNode* ModelNode() const { return model_node_; }
  void SetModelNode(TExportOptionNode* node) { model_node_ = node; }
  // The plans that "Use phase" and "Recycling" switch (product models).
  void SetProductModelPlans(TKuvoObject* use_phase_plan, TKuvoObject* disassembly_plan);
  // Quantities that stay exported whatever their folder says (by GUID).
  void SetUsedQuantities(std::vector<TKuvoObject*> quantities) { used_quantities_ = std::move(quantities); }
  bool IsUsedQuantity(const TKuvoObject* quantity) const;

  // ---- Finding options ----

  // Without a parent text: the first option node whose text equals
  // `option`. With one: among the option nodes whose text equals `parent`
  // (case-sensitive), the first child of the first one that has a child
  // whose text equals `option` without regard to case. Nil when none.
  TExportOptionNode* FindOptionNode(const std::string& option, const std::string& parent = {}) const;
  static bool IsChecked(const TExportOptionNode* node);
  bool IsOptionChecked(const std::string& option, const std::string& parent = {}) const;
  // Position of the first child in state 2; -1 when none or no such option.
  int32_t GetSelectedRadioIndex(const std::string& option) const;
  // Children of "Start view" not in state 6.
  int32_t CountAvailableStartViews() const;
  // When no child is in state 2, the first child in state 1 becomes 2.
  void EnsureRadioSelected(const std::string& option);

  // ---- Clicks and commands ----

  // A click on the node's state image (the form checks where the click was):
  // radios select, checks toggle, action nodes open their chooser.
  void ToggleNode(TExportOptionNode* node);
  // Checks (state 3 or 5 to 4) or unchecks (4 or 5 to 3); a process or plan
  // changes every node that shows it.
  void SetNodeChecked(TExportOptionNode* node, bool checked);
  void PropagateStateDown(TExportOptionNode* node);
  void PropagateStateUp(TExportOptionNode* node);
  // The popup's "Activate/Deactivate all sub objects".
  void SetSubObjectsChecked(TExportOptionNode* node, bool activate);
  // "Mark preceding chains as black box": in the subtree of the model
  // node's first child, a node qualifies when its object is not among
  // `chains` and all its children qualify; every node of the tree showing
  // the object of a qualifying node becomes 3. Nothing without a model node
  // or children below it.
  void MarkPrecedingChainsAsBlackBox(const std::vector<TKuvoObject*>& chains);
  // "Do not export quantity" / "Export quantity" (and the folder forms).
  void ToggleExcludeQuantity(TExportOptionNode* node);
  // "Export all quantities".
  void IncludeAllQuantities(TExportOptionNode* node);
  // A node in state 6 may be expanded only when it is a quantity or quantity folder.
  bool CanExpand(const TExportOptionNode* node) const;
  // Every node showing one of the objects gets the state.
  void SetStateOfObjects(const std::vector<TKuvoObject*>& objects, int32_t state);

  // What the popup menu offers on a node.
  struct TPopupItems {
    bool ActivateVisible = false;   // also "Deactivate all sub objects"
    bool ActivateEnabled = false;
    bool ClearVisible = false;
    bool ExcludeVisible = false;    // the toggle of quantities
    bool ExcludeEnabled = false;
    std::string ExcludeCaption;
    bool ExportAllVisible = false;  // "Export all quantities"
  };
  TPopupItems PopupItems(const TExportOptionNode* node) const;

  // ---- Classification ----

  bool IsQuantityNode(const TExportOptionNode* node) const;
  bool IsQuantityFolderNode(const TExportOptionNode* node) const;
  bool IsFolderNode(const TExportOptionNode* node) const { return node != nullptr && node->Folder != nullptr; }
  bool IsDashboardEntry(const TExportOptionNode* node) const;

  // ---- Numbers ----

  // R: 64 Scenarios + 128 Parameter + 256 Plan of the checked parts; 0 when
  // none or all three, else the sum + 32.
  int32_t ParameterExplorerRestriction() const;
  // The sum of the view flags and R.
  int32_t ViewFlags(bool report_file_exists) const;
  // Every model object shown in state 3, each once, in tree order.
  std::vector<TKuvoObject*> BlackBoxObjects() const;
  // The first line of the options block: S,V,D,F,N.
  std::string OptionLine(bool report_file_exists) const;
  // Quantities whose nodes are in state 6.
  std::vector<TKuvoObject*> ExcludedQuantities() const;
  // File names of the dashboard entries in state 4, the last added first.
  std::vector<std::string> CheckedDashboards() const;

  // ---- Action nodes ----

  // "Report view", "Password" and "Add...": asks the dialog and takes its
  // answer over (the node's text shows the new value).
  void EditActionNode(TExportOptionNode* node);
  // The popup's "Clear" on "Report view" (only while another start view is
  // available) and "Password"; nothing on other nodes.
  void ClearActionNode(TExportOptionNode* node);
  // Sets the report file as the report chooser does (empty: no report).
  void SetReportFile(const std::string& file_name);
  void SetPassword(const std::string& password);
  const std::string& Password() const { return password_; }
  const std::string& ReportFileName() const { return report_file_name_; }

  // ---- Shared with the export ----

  // The dashboard entries' file names.
  TDSBFilenames& DashboardFiles() { return dashboards_; }
  // Adds a dashboard entry (as "Add..." does after the dialog). False, with
  // the clash box, when a dashboard of that file name is in already.
  bool AddDashboard(const std::string& file_name);
  IModelExportDialogs* Dialogs() const { return dialogs_; }
  // Not owned; nil: no chooser answers and no beep.
  void SetDialogs(IModelExportDialogs* dialogs) { dialogs_ = dialogs; }

 private:
  void Beep();
  void SetDashboardsState(int32_t state);
  void UpdateDashboardsState();
  void PropagateQuantityStateDown(TExportOptionNode* node);
  void SetStateFromChildStates(TExportOptionNode* node);
  void RecomputeFromChildren(TExportOptionNode* node);
  void ApplyProductModelPlanRule(TExportOptionNode* option, TKuvoObject* plan);
  TExportOptionNode* FindObjectNodeBelow(TExportOptionNode* root, const TKuvoObject* object) const;
  bool IsViewOption(const TExportOptionNode* node) const;

  IModelExportDialogs* dialogs_;
  std::vector<std::unique_ptr<TExportOptionNode>> top_;
  TExportOptionNode* black_box_root_ = nullptr;
  TExportOptionNode* model_node_ = nullptr;
  std::string kind_caption_;
  TKuvoObject* use_phase_plan_ = nullptr;
  TKuvoObject* disassembly_plan_ = nullptr;
  std::vector<TKuvoObject*> used_quantities_;
  TDSBFilenames dashboards_;
  std::string password_;
  std::string report_file_name_;
};

}  // namespace kuvo
