#include "exchange/zrm_export_form.h"

#include "foundation/messages.h"
#include "foundation/password_prompt.h"
#include "foundation/program_settings.h"

namespace kuvo {

TfmZRMExport::TfmZRMExport(TZRMExport& exporter) : exporter_(exporter) {
  TFormControl& root = Root();
  root.Name = "fmZRMExport";
  SetBounds(TRect::Bounds(0, 0, 467, 569));
  Modal = true;

  plTop = root.Add(TControlKind::Panel, "plTop");
  plTop->Align = TAlign::alTop;
  plTop->SetBounds(0, 0, 467, 41);
  lblFileName = plTop->Add(TControlKind::Label, "lblFileName");
  lblFileName->SetBounds(8, 13, 368, 16);
  bnFileName = plTop->Add(TControlKind::Button, "bnFileName");
  bnFileName->SetBounds(384, 8, 75, 25);
  bnFileName->OnChange = [this](TFormControl&) { bnFileNameClick(); };

  plOptionsTop = root.Add(TControlKind::Panel, "plOptionsTop");
  plOptionsTop->Align = TAlign::alTop;
  plOptionsTop->SetBounds(0, 41, 467, 21);
  tvOptions = root.Add(TControlKind::Panel, "tvOptions");
  tvOptions->Align = TAlign::alClient;
  tvOptions->SetBounds(0, 62, 467, 414);

  mBlackBoxHint = root.Add(TControlKind::Memo, "mBlackBoxHint");
  mBlackBoxHint->Align = TAlign::alBottom;
  mBlackBoxHint->ReadOnly = true;
  mBlackBoxHint->SetBounds(0, 476, 467, 44);

  plBottom = root.Add(TControlKind::Panel, "plBottom");
  plBottom->Align = TAlign::alBottom;
  plBottom->SetBounds(0, 520, 467, 49);
  bnStart = plBottom->Add(TControlKind::Button, "bnStart");
  bnStart->SetBounds(8, 12, 75, 25);
  bnStart->OnChange = [this](TFormControl&) { bnStartClick(); };
  bnClose = plBottom->Add(TControlKind::Button, "bnClose");
  bnClose->SetBounds(384, 12, 75, 25);
  bnClose->OnChange = [this](TFormControl&) { bnCloseClick(); };

  exporter_.Options().SetDialogs(this);
}

TfmZRMExport::~TfmZRMExport() {
  if (exporter_.Options().Dialogs() == this) exporter_.Options().SetDialogs(nullptr);
}

void TfmZRMExport::FormCreate() {
  TKuvoForm::FormCreate();
  ModalResult = mrNone;
  PopupNode = nullptr;
}

void TfmZRMExport::setNativeGUI() {
  TKuvoForm::setNativeGUI();
  Caption = kZRMExportCaption;
  // The resource text "Options..." without its dots.
  plOptionsTop->Caption = kOptOptions;
  lblFileName->Caption = exporter_.TargetFileName();
  bnFileName->Caption = "&Browse";
  mBlackBoxHint->Text = std::string(kBlackBoxHintLine1) + "\r\n" + kBlackBoxHintLine2;
  bnStart->Hint = "Start ZRMX export";
  bnClose->Caption = "&Close";
}

void TfmZRMExport::bnFileNameClick() {
  if (exporter_.ChooseTarget()) lblFileName->Caption = exporter_.TargetFileName();
}

void TfmZRMExport::bnStartClick() {
  const bool start = exporter_.Start();
  lblFileName->Caption = exporter_.TargetFileName();
  if (start) ModalResult = mrOk;
}

void TfmZRMExport::StateImageClick(TExportOptionNode* node) {
  if (node != nullptr) exporter_.Options().ToggleNode(node);
}

TfmZRMExport::TPopupMenu TfmZRMExport::PopupMenu(TExportOptionNode* node) {
  PopupNode = node;
  TPopupMenu menu;
  if (node == nullptr) return menu;
  const TExportOptionTree::TPopupItems items = exporter_.Options().PopupItems(node);
  menu.ActivateVisible = items.ActivateVisible;
  menu.ActivateEnabled = items.ActivateEnabled;
  menu.ClearVisible = items.ClearVisible;
  menu.PMObjectsVisible = exporter_.CanMarkPrecedingChains();
  menu.ExcludeVisible = items.ExcludeVisible;
  menu.ExcludeEnabled = items.ExcludeEnabled;
  menu.ExcludeCaption = items.ExcludeCaption;
  menu.ExportAllVisible = items.ExportAllVisible;
  return menu;
}

void TfmZRMExport::ppActivateAllSubClick() { exporter_.Options().SetSubObjectsChecked(PopupNode, true); }

void TfmZRMExport::ppDeactivateAllSubClick() { exporter_.Options().SetSubObjectsChecked(PopupNode, false); }

void TfmZRMExport::ppClearClick() {
  if (PopupNode != nullptr) exporter_.Options().ClearActionNode(PopupNode);
}

void TfmZRMExport::ppPMObjectsVisibleClick() { exporter_.MarkPrecedingChainsAsBlackBox(); }

void TfmZRMExport::acToggleExcludeIncludeInExportExecute() {
  if (PopupNode != nullptr) exporter_.Options().ToggleExcludeQuantity(PopupNode);
}

void TfmZRMExport::acExportAllQuantitiesExecute() {
  if (PopupNode != nullptr) exporter_.Options().IncludeAllQuantities(PopupNode);
}

// ---------------------------------------------------------------- choosers

bool TfmZRMExport::ChooseReportFile(std::string& file_name) {
  return ExecuteOpenDialog(file_name, "zrp", "Kuvo report file (*.zrp)|*.zrp", OwnerWindow, "Report view",
                           TKuvoSettings::Instance().DirDefaultZRP(), OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
}

bool TfmZRMExport::ChooseDashboardFile(std::string& file_name) {
  return ExecuteOpenDialog(file_name, "dsb", "Kuvo Dashboard file (*.dsb)|*.dsb", OwnerWindow, "Add Dashboard",
                           TKuvoSettings::Instance().DirDefaultDSB(), OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
}

bool TfmZRMExport::ChooseTargetFile(std::string& file_name) {
  return ExecuteSaveDialog(file_name, "zrmx", "Kuvo model file (*.zrmx)|*.zrmx", OwnerWindow, "Export", false,
                           TKuvoSettings::Instance().DirDefaultZRM(), 0, false, 1);
}

bool TfmZRMExport::QueryPassword(std::string& password) { return kuvo::QueryPassword("Password", true, password); }

void TfmZRMExport::ShowWarning(const std::string& title, const std::string& text) {
  if (IKuvoMessageUI* ui = GetMessageUI()) ui->MessageBox(OwnerWindow, text, title, MB_OK | MB_ICONWARNING);
}

void TfmZRMExport::WarningBeep() {
  if (OnBeep) OnBeep();
}

}  // namespace kuvo
