// TSelectionSupportFrame: the panel that floats at the top right of a plan
// control and shows the common properties of its selection in one of four
// modes — modules (process instances), flows (flow instances), the plan
// (nothing selected) and comments. Where the selected objects disagree the
// panel shows "differs" (a greyed check box for flags); a value edited in
// the panel is written back to every selected object of the mode (Apply),
// skipping what still says "differs".
//
// The panel is toolkit-free: its "controls" are the plain fields below,
// which a window shows and edits (the Qt frame in ui/qt) and tests read and
// set directly. Editing a field and calling Apply is what an edit committed
// in a control does.
//
// Ownership: the plan control owns an attached panel; the panel borrows its
// plan control and never outlives it. The representativeness lists are
// borrowed objects of the object cache. Threads: the plan control's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/guid.h"
#include "ui/common/canvas.h"
#include "ui/common/type_tree.h"
#include "ui/plan/plan_control_base.h"

namespace kuvo {

class TDQI;
class TFlowInstance;
class TKuvoObject;
class TPlan;
class TQuantity;

// The text shown where the selected objects disagree.
inline constexpr const char* kDiffers = "differs";
// Index fields: -2 differs, -1 no entry.
inline constexpr int32_t kIndexDiffers = -2;

enum class TSelectionMode : uint8_t { Modules = 0, Flows = 1, Plan = 2, Comments = 3 };

// The common values of the selection; an empty optional is "differs".
struct TSelectionRecord {
  std::optional<double> Scale;
  std::optional<bool> Fixed;
  std::array<int32_t, 4> Category{-1, -1, -1, -1};
  int32_t LocationIndex = -1;
  int32_t TechniqueIndex = -1;
  int32_t TimeIndex = -1;
  std::optional<TColor> FlowColour;
  std::optional<bool> Broken;
  std::optional<std::string> QuantityText;
  std::optional<int32_t> QuantityIndex;
  std::optional<TColor> CommentColour;
  std::optional<TColor> CommentFontColour;
  std::optional<bool> Framed;
  std::optional<std::string> CommentText;
};

// A check box that may show grey for "differs".
enum class TCheckState : uint8_t { Unchecked, Checked, Grayed };

// An editable combo box: its entries, the selected index (-1 none) and the
// text it shows.
struct TPanelCombo {
  std::vector<std::string> Items;
  int32_t ItemIndex = -1;
  std::string Text;
  bool Focused = false;
  // Shows the entry, or "differs" for kIndexDiffers, or nothing.
  void Show(int32_t index);
};

// One row of the sources or sinks grid: the instance's name and its amount.
struct TBalanceRow {
  std::string Name;
  std::string Amount;
};

class TSelectionSupportFrame {
 public:
  explicit TSelectionSupportFrame(TPlan& plan);
  TSelectionSupportFrame(const TSelectionSupportFrame&) = delete;
  TSelectionSupportFrame& operator=(const TSelectionSupportFrame&) = delete;

  TPlan& Plan() const { return FPlan; }
  TSelectionMode Mode() const { return FMode; }
  TSelectionRecord Values;

  // ---- What the panel shows ----

  // The caption bar: "Selection: " and what is selected (shortened), and
  // the whole text as the hint.
  std::string Caption;
  std::string Hint;
  bool Expanded = true;
  // Whether the editing controls take input (a non-empty selection on an
  // editable plan).
  bool ControlsEnabled = false;
  // Where the panel lies on the plan control (view pixels) and its size.
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 260;
  int32_t Height = 0;
  // The height of each mode's panel.
  std::array<int32_t, 4> ModeHeights{240, 280, 300, 200};
  bool KeepHeight = false;

  // Modules.
  std::string ScaleText;
  TCheckState FixedState = TCheckState::Unchecked;
  std::array<TPanelCombo, 4> Categories;
  // The data quality objects of the three representativeness lists, in
  // order (set by the window from the object cache).
  std::vector<TDQI*> TechniqueItems;
  std::vector<TDQI*> LocationItems;
  std::vector<TDQI*> TimeItems;
  TPanelCombo Technique;
  TPanelCombo Location;
  TPanelCombo Time;
  // Flows.
  TCheckState BrokenState = TCheckState::Unchecked;
  TColor FlowColorShown = clBtnFace;
  TPanelCombo Quantity;
  std::vector<TBalanceRow> Sources;
  std::vector<TBalanceRow> Sinks;
  std::string DifferenceText = "Difference: 0 kg";
  // Comments.
  TColor CommentColorShown = clBtnFace;
  TColor CommentFontColorShown = clBtnFace;
  TCheckState FramedState = TCheckState::Unchecked;
  std::string CommentTextShown;
  // Plan.
  TColor PlanColor = clBtnFace;
  TPanelCombo PlanQuantity;
  std::vector<TQuantity*> PlanQuantityItems;  // nil for "Reference quantities"
  int32_t PlanQuantityIndex = 0;
  TPanelCombo PlanUnit;
  int32_t PlanMaxWidth = 0;
  int32_t PlanPxPerUnit = 0;
  bool PlanPxPerUnitVisible = false;
  std::string PlanGraphicFileName;
  // The plan's completeness: the quality indicators of folder 900004 in
  // folder order, then an empty entry (nil) that leaves the plan without one.
  TPanelCombo PlanCompleteness;
  std::vector<TKuvoObject*> PlanCompletenessItems;
  bool PlanCompletenessEnabled = false;
  // The LCIA preview: a check box that switches it on and a combo box that
  // drops down the tree of the objects it can show. The tree holds the
  // subtrees of LciaPreviewFolderGuids that exist, the quantities' root
  // folder and the weighting sets' built-in folder by default.
  std::array<TGUID, 2> LciaPreviewFolderGuids;
  TTypeTreeView LciaPreviewTree;
  std::string LciaPreviewCaption;
  bool LciaPreviewChecked = false;
  bool LciaPreviewCheckEnabled = false;
  bool LciaPreviewTreeEnabled = false;
  // What the tree combo box shows: the chosen folder's path, else the
  // chosen quantity's name.
  std::string LciaPreviewText;
  // The shared instance-colour grouping (the four colour-group lists).
  int32_t ColorGroupIndex = 0;
  // Called after the panel showed new values (a window follows them).
  std::function<void()> OnShown;

  // ---- Operations ----

  // Chooses the mode, merges the selected objects' values and shows them.
  void Refresh(const TSelectionList& selection);
  // Writes Values (skipping "differs") into the selected objects, or the
  // plan settings into the plan, and updates the plan. Refused — nothing is
  // written — while the plan control is not editable.
  void Apply();
  // Commits text typed into a focused category box.
  void CommitCategoryEdits();
  // Keeps the panel at the top right of the plan control's area.
  void PlaceOnPlan();
  // Fills the sources and sinks of the flow instance in the quantity of the
  // index (0 the flow's reference quantity, i the quantity of conversion
  // i - 1) and the difference between them.
  void ShowFlowBalance(TFlowInstance& flow_instance, int32_t quantity_index);
  // A typed category name becomes an entry of the level, of the program's
  // category list and of every selected process instance.
  void CommitCategory(int level);
  // Empties the preview tree and fills it with the preview folders that
  // exist; the two preview controls are enabled only when one does.
  void FillLciaPreviewTree();
  // Shows the preview state: the tree, the chosen object and the check box.
  void ShowLciaPreview(bool active, const TGUID& guid);
  // The check box was clicked (or set to its own state again): the tree
  // follows it and, unless the panel is showing values, the plan control's
  // preview switches with it.
  void LciaPreviewClick(bool checked);
  // A node of the preview tree was chosen: its folder or object becomes
  // what the plan control's preview shows.
  void SelectLciaPreview(const TTypeTreeNode& node);

 private:
  void ShowValues(bool enabled);
  void FillCategoryLists();
  void MakeCaption(const TSelectionList& selection);
  void ShowPlanValues();
  void FillCompletenessList(bool enabled);

  TPlan& FPlan;
  TSelectionMode FMode = TSelectionMode::Plan;
  bool FModeSet = false;
  bool FUpdating = false;
};

}  // namespace kuvo
