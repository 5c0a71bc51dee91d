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
#include "ui/common/canvas.h"
#include "ui/common/copy_paste_description.h"
#include "ui/common/form_controls.h"
#include "ui/common/grid_description.h"
#include "ui/common/input_events.h"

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
  // The form's menus: main menus (in order) and the popup menus its
  // controls refer to.
  std::vector<std::unique_ptr<TFormMenu>> Menus;
  TFormMenu* AddMenu(bool popup);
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
  acQAStatus0,
  acQAStatus1,
  acQAStatus2,
  acQAStatus3,
};
inline constexpr size_t kKuvoActionCount = 25;

struct TFormAction {
  std::string Caption;
  std::string Hint;
  bool Enabled = true;
  bool Checked = false;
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
  // Writes the control's value into the object (the control's exit handler).
  virtual void CommitControl(TFormControl& control);

  // ---- Edit events of the described controls ----
  // Entering a control: its text and the Save action's state are remembered.
  void edEnter(TFormControl& control);
  // The text changed: the object counts as modified.
  void edChange(TFormControl& control);
  // Escape (27) in an edit or combo box puts the remembered text back and
  // restores the Save action's state; true when the key was used.
  bool edKeyPress(TFormControl& control, char key);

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
  // The help context of the form: the object type it edits (0 in the base).
  virtual int32_t GetObjectTypeId() const { return 0; }
  // Help by context, the help index; "No help available" when it fails.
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

 private:
  void ApplyPaste(TCopyPasteDescription& description);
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
