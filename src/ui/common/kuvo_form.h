// The base forms, toolkit-free. TKuvoFormBase is the base of every window:
// a caption, the tree of its controls, its bounds and window state (so the
// form placement can store and restore it) and the hook in which it applies
// its localised texts. TKuvoForm is the base of every editor window of one
// model object: it holds the object shown, its read-only, modified, new and
// history-view states and the standard actions, loads, shows, saves and
// closes the object, copies and pastes it as a whole through its field
// description, and keeps its layout in the options store.
//
// A window toolkit shows a form through an adapter that mirrors the control
// tree and the actions and forwards input; tests drive the form directly.
//
// Ownership: the form owns its controls, its field description and its grid
// descriptions. The object shown is normally the object cache's (borrowed);
// with LoadObject(…, as_copy = true) it is a clone that the form owns and
// frees at close.
//
// Threads: main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/form_placement.h"
#include "model/core/object_type.h"
#include "ui/common/canvas.h"
#include "ui/common/copy_paste_description.h"
#include "ui/common/form_controls.h"
#include "ui/common/grid_description.h"
#include "ui/common/input_events.h"
#include "ui/common/kuvo_grid.h"

namespace kuvo {

class TKuvoObject;
class TObjectCache;

class TKuvoFormBase : public IPlacedForm {
 public:
  // Client size 635 × 224 at (0, 0), normal state, invisible.
  TKuvoFormBase();
  ~TKuvoFormBase() override;

  // Runs setNativeGUI, then StyleToolbars.
  virtual void InitializeGUI();
  virtual void StyleToolbars() {}
  // Derived forms apply their own texts after the inherited ones.
  virtual void setNativeGUI() {}
  // OnCreate: empty in the base.
  virtual void FormCreate() {}

  TFormControl& Root() { return root_; }
  // The form's main menus, in order.
  std::vector<std::unique_ptr<TFormMainMenu>> MainMenus;
  TFormMainMenu* AddMainMenu();
  // The control-description outline of the form (its main menus, then its
  // controls), as Ctrl+Shift+Alt+T puts it on the clipboard.
  std::string ControlDescriptionText();
  std::string Caption;
  bool Visible = false;
  bool Modal = false;
  // Points; 9 for an Asian user-interface language, else 8 (set at creation).
  int32_t FontSize = 8;

  // ---- IPlacedForm ----
  TRect NormalRect() const override { return normal_rect_; }
  TRect BoundsRect() const override;
  TWindowState WindowState() const override { return state_; }
  void SetBounds(const TRect& rect) override;
  void SetWindowState(TWindowState state) override { state_ = state; }

 private:
  TFormControl root_{TControlKind::Panel, "Form"};
  TRect normal_rect_{0, 0, 635, 224};
  TWindowState state_ = TWindowState::wsNormal;
};

enum class TKuvoFormFlag : uint8_t { kfNoReload = 1, kfPasting = 2, kfKeepSortOrder = 4, kfLoading = 8 };

// The standard actions of an editor form.
enum class TKuvoAction : uint8_t {
  acNew,
  acRestore,
  acSave,
  acCopyAll,
  acPasteAll,
  acClose,
  acCut,
  acCopy,
  acPaste,
  acDelete,
  acSearch,
  acGbExpl,
  acShowType,
  acWin,
  acLdSettings,
  acSvSettings,
  acHelpTopic,
  acIndex,
  acInfo,
  acDocu,
  acSelectAll,
  // The quality-assurance status of the object, one of four (group
  // kQAStatusGroup); a new form has Draft ticked.
  acQASDraft,
  acQASReadyForReview,
  acQASNeedsRevision,
  acQASQualityAssured,
};
inline constexpr size_t kKuvoActionCount = 25;
inline constexpr int32_t kQAStatusGroup = 12;

struct TFormAction {
  std::string Caption;
  std::string Hint;
  bool Enabled = true;
  bool Checked = false;
  // Actions of one group above 0 tick like radio buttons: checking one
  // unchecks the others (TKuvoForm::CheckAction).
  int32_t GroupIndex = 0;
};

class TKuvoForm : public TKuvoFormBase {
 public:
  TKuvoForm();
  // Frees an owned object and the descriptions.
  ~TKuvoForm() override;

  // Creation as the window library does it: the form is built, then OnCreate
  // runs (the most derived FormCreate). Call once, after construction.
  void Create() { FormCreate(); }

  // Resets the state, then InitializeGUI.
  void FormCreate() override;
  // The inherited one, the field description (DescribeCopyPasteFields), the
  // wiring of the described controls, then the texts again.
  void InitializeGUI() override;
  void setNativeGUI() override;

  // ---- Virtual operations derived forms override ----
  virtual void DescribeCopyPasteFields(TCopyPasteDescription& description) {}
  virtual void ClearObjectControls();
  virtual void UpdateGridRowCounts();
  // 0 when data_rows_only, else 1 (one empty entry row).
  virtual int32_t GetGridDataRowCount(TGridControl& grid, bool data_rows_only) { return data_rows_only ? 0 : 1; }
  // Header texts from the grid's description; empty elsewhere.
  virtual std::string GetCellText(TGridControl& grid, int32_t col, int32_t row, bool for_editing);
  virtual bool KeepsEnabledWhenReadOnly(const TFormControl& control) const { return false; }
  virtual void EnableLimitedEditing() {}
  virtual void LoadObject(int32_t type_id, int32_t& id, bool as_copy);
  virtual void ShowHistoryObject(TKuvoObject* object, int32_t& id);
  virtual void ReloadObject();
  virtual void RefreshFromObject(TKuvoObject* changed);
  virtual void UpdateCaption();
  virtual void SetReadOnly();
  // Ignored while read-only; Save follows the value unless the user may not
  // edit the object.
  virtual void SetModified(bool value);
  // The first key edit gets the text; with a MaxLength above 0 the text is
  // cut to that many characters (UTF-16 units) and trimmed first.
  virtual void SetFirstEditText(const std::string& text);
  virtual void LoadWindowSettings(const std::string& key);
  virtual void SaveWindowSettings(const std::string& key);
  virtual void acRestoreExecute() {}
  // Stores the object through the object cache; refused (with a message)
  // unless the current user may edit it. False when nothing was saved.
  virtual bool acSaveExecute();
  // The store itself, once the right is checked: the object cache's
  // SaveObject (compare mode).
  virtual void StoreObject();
  virtual void acLdSettingsExecute() {}
  virtual void acSvSettingsExecute() {}
  virtual void AfterShow() {}
  // Writes the control's value into the object: the description's
  // ControlChanged.
  virtual void CommitControl(TFormControl& control);
  // The object type id the form edits: the shown object's, else the one it
  // was loaded for (0 before).
  virtual int32_t GetObjectTypeId() const;
  // The text of a new entry of a text list (the field's index); empty: none.
  virtual std::string GetNewListEntryText(int32_t field_index) { return {}; }
  // The entry row of a reference list was chosen: the user picks an object of
  // the property's kinds in the search window, which joins the list.
  virtual void AddReferencedObject(TFormControl& list, int32_t property_id);
  // Whether a cell may be edited: never in a read-only form, a fixed cell, or
  // for an object the user may not edit (flows and quantities excepted); in
  // the entry rows past the data only in the required columns.
  virtual bool IsCellEditable(TGridControl& grid, int32_t col, int32_t row);
  // Delete on a grid: removes the rows top .. bottom from the object and
  // answers how many went; none in the base.
  virtual int32_t DeleteGridRows(TGridControl& grid, int32_t top, int32_t bottom) { return 0; }
  // The colours a cell is drawn with, brush and font, as given and changed:
  // a cell that cannot be edited is tinted (unless drawn selected in the
  // focused grid), the entry rows are grey and italic.
  struct TCellColors {
    TColor Brush = clWindow;
    TColor Font = clWindowText;
    bool Italic = false;
  };
  virtual void SetCellColors(TGridControl& grid, int32_t col, int32_t row, bool selected, bool grid_focused,
                             TCellColors& colors);

  // ---- Edit events of the described controls ----
  // Entering a control: its text and the Save action's state are remembered.
  void edEnter(TFormControl& control);
  // The text changed: the object counts as modified.
  void edChange(TFormControl& control);
  // Escape (27) in an edit or combo box puts the remembered text back and
  // restores the Save action's state; Enter (13) commits the control and
  // enters it again without moving the focus. True when the key was used.
  bool edKeyPress(TFormControl& control, char key);
  // The user left a control (or a list box's popup entry "Add" ran on it):
  // the description commits it, unless an edit still holds its entry text.
  void edExit(TFormControl& control);
  // A click into a described control, a changed combo-box or radio-group
  // choice: handed to the description.
  void handleMouseClick(TFormControl& control);
  void SelectionChange(TFormControl& control);
  // The image buttons of a reference edit: create (left) or search (right).
  void edImageClickL(TFormControl& edit);
  void edImageClickR(TFormControl& edit);

  // ---- Reference and text lists (form_editing.cpp) ----
  // The kinds a reference control may hold (a single user kind becomes the
  // contacts folder); empty without a description or a reference field.
  TTypeIdList GetReferenceTypeIds(const TFormControl& control, bool& single_type) const;
  // Adds the object whose display name is `text` among the allowed kinds.
  void AddListObjectByName(TFormControl& list, const std::string& text, int32_t property_id);
  // Adds an object to a reference list; "Double entry is not allowed!" when
  // the list holds it. False when nothing was added.
  bool AddListObject(TFormControl& list, TKuvoObject* object, int32_t property_id);
  // The selected entry (never the entry row) leaves the list and the object;
  // false when nothing was removed.
  bool DeleteListEntry(TFormControl& list);
  // Moves the selected entry one up or down (the entry row stays last).
  bool MoveListEntry(TFormControl& list, bool down);
  // The popup entry "Add": the entry row is chosen and committed.
  void ListAdd(TFormControl& list);
  // The model object a control shows (the selected entry of a list box, the
  // first reference of an edit); nil when none.
  TKuvoObject* GetObjectOfControl(TFormControl* control) const;
  // "Details": the object of the control in its own editor window, moved 25
  // pixels right and down when it would cover this form exactly.
  void miBasicDataClick(TFormControl* control);
  // The popup menus of list boxes and reference edits (built on first need,
  // owned by the form); ListPopup sets the list menu's entries for a control.
  TFormMenu* ListPopupMenu();
  TFormMenu* ObjectEditPopupMenu();
  void ListPopup(TFormControl& component);

  // ---- Grid hooks ----
  // The text a cell editor starts with: empty past the data rows.
  std::string ggGetEditText(TGridControl& grid, int32_t col, int32_t row);
  // How a cell is edited: in place where IsCellEditable, else not at all.
  void ggGetAssistant(TGridControl& grid, int32_t col, int32_t row, TGridAssistant& assistant);
  // Gives a grid's unset events the form's hooks: its texts, painting, cell
  // types, row deletion and the clipboard. Described grids are bound when
  // the form wires its controls.
  void BindGrid(TKuvoGrid& grid);
  // The image a cell shows at its left (image-list kind 0); -1: none.
  virtual int32_t GetCellImageIndex(TGridControl& grid, int32_t col, int32_t row) { return -1; }
  // Paints a cell: its colours (SetCellColors), then its image and its
  // display text, vertically centred on one line.
  void ggDrawCell(TGridControl& grid, int32_t col, int32_t row, const TRect& rect, bool selected, bool grid_focused,
                  TCanvas& canvas);
  // Paints an entry of a reference list: the entry row with image 10 of the
  // button images, an object with its own image.
  void lbRefsDrawItem(TFormControl& list, int32_t index, const TRect& rect, TCanvas& canvas);
  // The grid whose Tag is `tag`; nil when none.
  TGridControl* FindGridByTag(int32_t tag);
  // A selection list a grid shows as a cell assistant (its Tag names the
  // grid): a click hands the chosen entry to the grid's current cell and
  // hides the list; leaving it hides it.
  void lbSelectClick(TFormControl& list);
  void lbSelectExit(TFormControl& list);

  // ---- Objects dragged onto a control ----
  // What a drag brings: the objects of the selected items or nodes; a single
  // tree node counts even without an object (nil).
  struct TDraggedObjects {
    std::vector<TKuvoObject*> Objects;
    bool SingleNode = false;
  };
  // Whether the control takes the object; true in the base.
  virtual bool AcceptsDroppedObject(TFormControl& target, TKuvoObject* object) { return true; }
  // Adds a dropped object; a grid gets one more row in the base.
  virtual void AddDroppedObject(TFormControl& target, TKuvoObject* object);
  // Accepts when every dragged object is taken (and there is one).
  bool KuvoDragOver(TFormControl& target, const TDraggedObjects& dragged);
  // Adds every dragged object the target takes.
  void KuvoDragDrop(TFormControl& target, const TDraggedObjects& dragged);

  // ---- Clipboard actions (on the action target) ----
  // The control an action works on: the control its popup menu was opened
  // on, else the active control.
  TFormControl* GetActionTarget(TFormControl* popup_component = nullptr) const;
  void acCopyExecute(TFormControl* popup_component = nullptr);
  void acCutExecute(TFormControl* popup_component = nullptr);
  void acDeleteExecute(TFormControl* popup_component = nullptr);
  // Ignored while a paste runs; the paste flag and the cache's paste mode
  // are reset on every way out. False when nothing was pasted.
  bool acPasteExecute(TFormControl* popup_component = nullptr);
  void acSelectAllClick(TFormControl* popup_component = nullptr);
  bool CanPaste() const;
  void acPasteUpdate();
  // Insert total is offered for text on the clipboard and an editable object
  // that is no balance, plan or product model; disabled when deciding fails.
  void acPasteAllUpdate();

  // The control with the focus (the window sets it; not owned).
  TFormControl* ActiveControl = nullptr;
  // Ctrl was held at the last click (the window sets it).
  bool CtrlDown = false;

  // ---- Icon, keys, mouse wheel, memory indicator ----
  // The shown object's image among the overlaid small images (image list
  // kind 6); -1 without object.
  int32_t IconIndex() const { return FIconIndex; }
  // The keys every editor form handles, whichever control has the focus:
  // Ctrl+Tab and Ctrl+Shift+Tab activate the next and previous window;
  // Ctrl+Shift+Alt+E raises ETestException. True when the key was used.
  virtual bool FormKeyDown(uint16_t key, TShiftState shift);
  // The mouse wheel over a scroll box with a vertical scroll bar scrolls it
  // by a third of the wheel's delta, unless a combo box has the focus; true
  // when the wheel was used.
  virtual bool sbMouseWheel(TFormControl& sender, int32_t wheel_delta, const TFormControl* active);
  // A right-button press on an unselected row of an outlook list selects
  // that row alone (so that its popup menu acts on it); the window focuses
  // and repaints the list.
  void advOLMouseDown(TOutlookListControl& list, TMouseButton button, TOutlookItem* item);
  // The memory indicator: while it runs, each tick sets the caption to the
  // memory caption followed by the working-set size and the handle count.
  void SetMemoryCaption(const std::string& caption) { FMemoryCaption = caption; }
  void ShowMemoryTimerTimer();
  bool ShowMemoryTimerEnabled = false;

  // ---- Window administrator and help ----
  // Help by context (GetObjectTypeId), the help index; "No help available"
  // when it fails.
  virtual void acHelpTopicExecute();
  void acIndexExecute();
  void acInfoExecute();
  // The database manager.
  void acGbExplExecute();
  // The object's documentation, editable when the user may edit the object;
  // changed links mark the form modified.
  virtual void acDocuExecute();
  // The list of open windows.
  void acWinExecute();
  // The storage location of the cached instance of the object (or of the
  // object itself when the cache has none).
  void acShowTypeExecute();
  void miNextWinClick();
  void miPreviousWinClick();
  // Window navigation is offered only while the form is not modal.
  void acWinNavUpdate();

  // ---- Closing ----
  // Whether the form may close; asks ConfirmSaveChanges for a modified
  // object (Yes saves, No drops the changes, Cancel keeps the form open).
  bool FormCloseQuery();
  // Frees an owned object, forgets the object, leaves the window list.
  void FormClose();
  // The form is being shown: a form loaded while invisible goes back to the
  // position it had when it was loaded.
  void DoShow();

  // ---- Copy and paste of the whole object ----
  // The Copy-all text of the object.
  std::string CopyAll();
  // Insert total from the clipboard text. The object changes only when the
  // whole text applied; a text that does not fit reports kPasteFailedText and
  // changes nothing. False when nothing was pasted. A second paste while one
  // runs is ignored.
  bool PasteAll(std::string_view clipboard_text);
  bool CanPasteAll(std::string_view clipboard_text) const;

  // ---- Services of the description ----
  // All cells (or the selection) as tab-separated rows.
  std::string GetGridSelectionText(TGridControl& grid, bool all_cells);
  void RememberEntryText(const std::string& text);
  TGridDescription* GetGridDescription(const TFormControl* control) const;
  TGridDescription* AddGridDescription(std::unique_ptr<TGridDescription> description);
  // Fills the described controls from the object.
  void ShowObject();

  // Ticks the action; the other actions of its group (GroupIndex above 0)
  // lose their tick.
  void CheckAction(TKuvoAction action);
  // The four QA-status actions tick themselves and nothing else.
  void acQAStatusExecute(TKuvoAction action) { CheckAction(action); }

  // ---- State ----
  TKuvoObject* Object() const { return FObject; }
  bool IsReadOnly() const { return FReadOnly; }
  bool IsModified() const { return FModified; }
  bool IsNewObject() const { return FNewObject; }
  bool OwnsObject() const { return FOwnsObject; }
  bool IsHistoryView() const { return FHistoryView; }
  bool HasFlag(TKuvoFormFlag flag) const { return (FState & static_cast<uint8_t>(flag)) != 0; }
  void SetFlag(TKuvoFormFlag flag, bool on);
  TCopyPasteDescription* Description() const { return FCopyPasteDescription.get(); }
  TFormAction& Action(TKuvoAction action) { return FActions[static_cast<size_t>(action)]; }
  const TFormAction& Action(TKuvoAction action) const { return FActions[static_cast<size_t>(action)]; }
  const std::string& ComponentName() const { return FComponentName; }
  const std::string& EnteredText() const { return FEnteredText; }
  // Whether the current user may edit the object (false without object or user).
  bool UserMayEdit() const;
  // The options store of the layout (nil: the process-wide one; not owned).
  void SetOptionsStore(TOptionsStore* store) { FOptionsStore = store; }
  TOptionsStore& OptionsStore() const;

 protected:
  // The paste flag and the object cache's paste mode (nil: none) for one
  // paste, reset on every way out.
  class TPasteScope {
   public:
    TPasteScope(TKuvoForm& form, TObjectCache* cache);
    ~TPasteScope();
    TPasteScope(const TPasteScope&) = delete;
    TPasteScope& operator=(const TPasteScope&) = delete;

   private:
    TKuvoForm& form_;
    TObjectCache* cache_;
  };

  // Wires the exit and change handlers of the described controls.
  void WireControls();
  // The object cache as the concrete cache; nil without one.
  static TObjectCache* Cache();

  std::unique_ptr<TCopyPasteDescription> FCopyPasteDescription;
  std::vector<std::unique_ptr<TGridDescription>> FGridDescriptions;
  int32_t FSavedLeft = 0;
  int32_t FSavedTop = 0;
  bool FRestorePosition = false;
  bool FHistoryView = false;
  std::string FEnteredText;
  std::string FPreviousText;
  bool FSaveEnabledOnEnter = false;
  bool FOwnsObject = false;
  uint8_t FState = 0;
  TKuvoObject* FObject = nullptr;
  std::unique_ptr<TKuvoObject> FOwnedObject;
  bool FModified = false;
  bool FReadOnly = false;
  bool FNewObject = false;
  std::string FComponentName;
  std::array<TFormAction, kKuvoActionCount> FActions;
  TOptionsStore* FOptionsStore = nullptr;
  int32_t FIconIndex = -1;
  std::string FMemoryCaption;
  int32_t FObjectTypeId = 0;
  std::unique_ptr<TFormMenu> FListPopupMenu;
  std::unique_ptr<TFormMenu> FObjectEditPopupMenu;

 private:
  void ApplyPaste(TCopyPasteDescription& description);
  bool PasteIntoGrid(TGridControl& grid, const std::string& text);
  // The last steps of showing an object: the id handed back, the component
  // name, the layout, the position to return to, the modified state.
  void FinishLoading(int32_t type_id, int32_t& id);
};

// The label's caption set to the text, wrapped (CR LF after a blank, hyphen
// or tab) to the characters that fit between the label's left edge and its
// focus control (measured on the canvas); a label in front of a control lower
// than 30 pixels is aligned to it vertically. Without a focus control the
// caption is the text as it is.
void SetLabelCaptionFitted(TFormControl& label, const std::string& text, TCanvas& canvas);
// The text broken into lines of at most `max_chars` characters after a blank,
// hyphen or tab (a longer word stays whole), the lines joined by CR LF.
std::string WrapCaption(const std::string& text, int32_t max_chars);

}  // namespace kuvo
