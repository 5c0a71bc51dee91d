// The "Export model file" form without its window: the controls around the
// option tree (target label and "Browse", the options caption, the black-box
// hint, start and close), the popup menu of the tree with what each item
// shows and does, and the choosers the option tree asks for (report,
// dashboard, target, password, the dashboard clash box), all through the
// program's dialog helpers, so that a test registers fake file dialogs and a
// recording message UI and drives the form without a window.
//
// A window toolkit shows the form's controls (TFormWindow), mirrors the option
// tree of Exporter().Options() into a tree control in place of the tvOptions
// panel, forwards clicks on a node's state image to StateImageClick and runs
// the popup items' handlers; after each it shows the tree's nodes again.
//
// Ownership: the form borrows the export, which must outlive it; while the
// form lives it is the option tree's dialogs (reset to nil when it goes).
//
// Threads: the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "exchange/zrm_export.h"
#include "ui/common/kuvo_form.h"
#include "ui/common/ui_helpers.h"

namespace kuvo {

inline constexpr const char* kZRMExportCaption = "Export model file";
inline constexpr const char* kBlackBoxHintLine1 = "Details are available for objects with check marks.";
inline constexpr const char* kBlackBoxHintLine2 = "Objects without check marks are treated as black box modules.";
// The start button's glyph: small button image 43.
inline constexpr int32_t kStartExportGlyph = 43;

// How a modal form was closed.
enum TModalResult : int32_t { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TfmZRMExport : public TKuvoForm, public IModelExportDialogs {
 public:
  explicit TfmZRMExport(TZRMExport& exporter);
  ~TfmZRMExport() override;

  void FormCreate() override;
  void setNativeGUI() override;

  TZRMExport& Exporter() { return exporter_; }
  TExportOptionTree& Options() { return exporter_.Options(); }

  // ---- Buttons ----
  // "Browse": the save dialog from the suggested name; the label shows the target.
  void bnFileNameClick();
  // Start: a target (chosen first when there is none, asked before one is
  // replaced) closes the form with mrOk.
  void bnStartClick();
  void bnCloseClick() { ModalResult = mrCancel; }

  // ---- The tree ----
  // A click on the node's state image.
  void StateImageClick(TExportOptionNode* node);
  // Whether the node may be expanded (a node in state 6 only when it is a
  // quantity or quantity folder).
  bool CanExpand(const TExportOptionNode* node) const { return exporter_.Options().CanExpand(node); }

  // ---- Popup menu ----
  struct TPopupMenu {
    bool ActivateVisible = false;     // "&Activate all sub objects" and "&Deactivate all sub objects"
    bool ActivateEnabled = false;
    bool ClearVisible = false;        // "C&lear"
    bool PMObjectsVisible = false;    // "Mark preceding chains as black box"
    bool ExcludeVisible = false;      // the quantity toggle
    bool ExcludeEnabled = false;
    std::string ExcludeCaption;
    bool ExportAllVisible = false;    // "Export all quantities"
  };
  // The menu is opened on `node` (it becomes PopupNode).
  TPopupMenu PopupMenu(TExportOptionNode* node);
  TExportOptionNode* PopupNode = nullptr;
  void ppActivateAllSubClick();
  void ppDeactivateAllSubClick();
  void ppClearClick();
  void ppPMObjectsVisibleClick();
  void acToggleExcludeIncludeInExportExecute();
  void acExportAllQuantitiesExecute();

  // ---- IModelExportDialogs ----
  bool ChooseReportFile(std::string& file_name) override;
  bool ChooseDashboardFile(std::string& file_name) override;
  bool ChooseTargetFile(std::string& file_name) override;
  bool QueryPassword(std::string& password) override;
  void ShowWarning(const std::string& title, const std::string& text) override;
  void WarningBeep() override;

  // The window showing the form (owner of its dialogs and boxes); 0 without one.
  TWindowHandle OwnerWindow = 0;
  // The warning beep of the window; nothing without one.
  std::function<void()> OnBeep;
  TModalResult ModalResult = mrNone;

  // Controls, owned by the form's control tree.
  TFormControl* plTop;
  TFormControl* lblFileName;
  TFormControl* bnFileName;
  TFormControl* plOptionsTop;
  TFormControl* tvOptions;  // the place of the tree
  TFormControl* mBlackBoxHint;
  TFormControl* plBottom;
  TFormControl* bnStart;
  TFormControl* bnClose;

 private:
  TZRMExport& exporter_;
};

}  // namespace kuvo
