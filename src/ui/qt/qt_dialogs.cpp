#include "ui/qt/qt_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTimer>
#include <QVBoxLayout>

#include "foundation/file_utils.h"
#include "foundation/program_settings.h"
#include "foundation/translation.h"
#include "ui/qt/painter_canvas.h"
#include "ui/qt/qt_images.h"

namespace kuvo {

TWindowHandle ToWindowHandle(QWidget* widget) { return reinterpret_cast<TWindowHandle>(widget); }
QWidget* FromWindowHandle(TWindowHandle handle) {
  return handle == 0 || handle == -1 ? nullptr : reinterpret_cast<QWidget*>(handle);
}

namespace {

// Qt marks accelerators with '&' as the system's texts do.
QString Caption(const char* text) { return QString::fromUtf8(text); }

QPushButton* Button(const char* text, QWidget* parent) { return new QPushButton(Caption(text), parent); }

// The forms' font: Tahoma with a character height of 11 pixels (a close
// sans-serif where Tahoma is not installed).
QFont FormFont() {
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  return font;
}

}  // namespace

// ---------------------------------------------------------------- progress

TQtProgressWindow::TQtProgressWindow() {
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumWidth(380);
  auto* layout = new QVBoxLayout(this);
  for (QLabel*& label : lines_) {
    label = new QLabel(this);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
  }
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  bar_->setRange(0, 100);
  layout->addWidget(bar_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(tr("Cancel"), this);
  buttons->addWidget(cancel_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { PressCancel(); });
}

void TQtProgressWindow::Start(TWindowHandle parent, uint32_t flags, bool delayed_show) {
  if (QWidget* owner = FromWindowHandle(parent)) setParent(owner, windowFlags() | Qt::Dialog);
  bar_->setVisible(!(flags & PROGDLG_NOPROGRESSBAR));
  if (flags & PROGDLG_MARQUEEPROGRESS) bar_->setRange(0, 0);
  cancel_->setVisible(!(flags & PROGDLG_NOCANCEL));
  setWindowModality(Qt::ApplicationModal);
  if (!delayed_show) {
    show();
    return;
  }
  QTimer::singleShot(kShowDelayMs, this, [this] {
    if (!stopped_) show();
  });
}

void TQtProgressWindow::Stop() {
  stopped_ = true;
  hide();
}

void TQtProgressWindow::SetTitle(const std::string& text) { setWindowTitle(ToQString(text)); }

void TQtProgressWindow::SetLine(int32_t line, const std::string& text) {
  if (line < 1 || line > 3) return;
  lines_[line - 1]->setText(ToQString(text));
}

void TQtProgressWindow::SetCancelMessage(const std::string& text) { cancel_message_ = text; }

void TQtProgressWindow::SetProgress(int32_t position, int32_t max) {
  if (bar_->maximum() == 0 && bar_->minimum() == 0) return;  // a marquee runs on its own
  bar_->setRange(0, std::max(0, max));
  bar_->setValue(std::clamp(position, 0, std::max(0, max)));
}

void TQtProgressWindow::reject() {
  if (cancel_->isVisible()) PressCancel();
}

void TQtProgressWindow::PressCancel() {
  cancelled_ = true;
  cancel_->setEnabled(false);
  if (!cancel_message_.empty()) {
    lines_[0]->clear();
    lines_[1]->setText(ToQString(cancel_message_));
    lines_[2]->clear();
  }
}

TWindowHandle TQtProgressUI::MainWindowHandle() {
  QWidget* main = MainWindow != nullptr ? MainWindow : QApplication::activeWindow();
  return ToWindowHandle(main);
}

std::unique_ptr<IProgressDialog> TQtProgressUI::CreateProgressDialog() {
  return std::make_unique<TProgressDialog>([] { return std::make_unique<TQtProgressWindow>(); });
}

void TQtProgressUI::ProcessMessages() { QCoreApplication::processEvents(); }

// ---------------------------------------------------------------- log window

TfmImpLog::TfmImpLog(QWidget* parent) : QDialog(parent) {
  setWindowTitle(Caption(TImpLog::kCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setMinimumSize(200, 150);
  resize(407, 431);
  auto* layout = new QVBoxLayout(this);
  auto* panel = new QFrame(this);
  panel->setFixedHeight(41);
  auto* panel_layout = new QHBoxLayout(panel);
  lblImpLog = new QLabel(Caption(TImpLog::kLabel), panel);
  QFont bold = lblImpLog->font();
  bold.setBold(true);
  lblImpLog->setFont(bold);
  panel_layout->addWidget(lblImpLog);
  layout->addWidget(panel);
  mImpLog = new QPlainTextEdit(this);
  mImpLog->setFont(FormFont());
  mImpLog->setLineWrapMode(QPlainTextEdit::NoWrap);
  mImpLog->setReadOnly(true);
  layout->addWidget(mImpLog, 1);
  auto* buttons = new QHBoxLayout;
  bnSave = Button("S&ave", this);
  bnClose = Button("&Close", this);
  buttons->addWidget(bnSave);
  buttons->addStretch();
  buttons->addWidget(bnClose);
  layout->addLayout(buttons);
  connect(bnClose, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(bnSave, &QPushButton::clicked, this, [this] { bnSaveClick(); });
  SaveFileChooser = [this](std::string& file_name) {
    const QString chosen = QFileDialog::getSaveFileName(
        this, Caption(TImpLog::kSaveTitle), ToQString(file_name), QStringLiteral("Text files (*.txt);;All files (*)"));
    if (chosen.isEmpty()) return false;
    file_name = FromQString(chosen);
    if (GetFileExt(file_name).empty()) file_name += std::string(".") + TImpLog::kDefaultExt;
    return true;
  };
}

void TfmImpLog::ShowLines(TImpLog& log) {
  log_ = &log;
  mImpLog->setPlainText(ToQString(log.Text()));
}

int TfmImpLog::ShowModal(TImpLog& log) {
  ShowLines(log);
  raise();
  return exec();
}

void TfmImpLog::LinesChanged(TImpLog& log) {
  if (isVisible() || log_ == &log) ShowLines(log);
}

void TfmImpLog::bnSaveClick() {
  if (log_ == nullptr) return;
  const std::string folder = TKuvoSettings::Instance().DirDefaultOther();
  std::string file_name = folder.empty() ? TImpLog::kDefaultFileName : CombinePath(folder, TImpLog::kDefaultFileName);
  if (SaveFileChooser && SaveFileChooser(file_name)) log_->SaveLogToFile(file_name);
}

// ---------------------------------------------------------------- password

TfmPassword::TfmPassword(TPasswordForm& form, QWidget* parent) : QDialog(parent), form_(form) {
  setWindowTitle(ToQString(form.Caption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QGridLayout;
  lblPassw = new QLabel(Caption(TPasswordForm::kPasswordLabel), this);
  lblPassw2 = new QLabel(Caption(TPasswordForm::kConfirmLabel), this);
  edPassw = new QLineEdit(ToQString(form.Password), this);
  edPassw2 = new QLineEdit(ToQString(form.Confirmation), this);
  for (QLineEdit* edit : {edPassw, edPassw2}) {
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kPasswordMaxLength);
    edit->setMinimumWidth(180);
  }
  lblPassw->setBuddy(edPassw);
  lblPassw2->setBuddy(edPassw2);
  fields->addWidget(lblPassw, 0, 0);
  fields->addWidget(edPassw, 0, 1);
  fields->addWidget(lblPassw2, 1, 0);
  fields->addWidget(edPassw2, 1, 1);
  layout->addLayout(fields);
  lblError = new QLabel(this);
  lblError->setStyleSheet(QStringLiteral("color: #c00000"));
  lblError->hide();
  layout->addWidget(lblError);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  bnOK = Button(TPasswordForm::kOk, this);
  bnOK->setDefault(true);
  bnCancel = Button(TPasswordForm::kCancel, this);
  buttons->addWidget(bnOK);
  buttons->addWidget(bnCancel);
  layout->addLayout(buttons);
  lblPassw2->setVisible(form.ConfirmVisible);
  edPassw2->setVisible(form.ConfirmVisible);
  connect(bnOK, &QPushButton::clicked, this, [this] { done(IDOK); });
  connect(bnCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  resize(323, sizeHint().height());
}

void TfmPassword::done(int result) {
  // Escape and the close box come as QDialog::Rejected.
  const int modal_result = result == IDOK ? IDOK : IDCANCEL;
  form_.Password = FromQString(edPassw->text());
  form_.Confirmation = FromQString(edPassw2->text());
  if (!form_.CloseQuery(modal_result)) {
    lblError->setText(ToQString(form_.ErrorText));
    lblError->show();
    edPassw2->setFocus();
    edPassw2->selectAll();
    return;
  }
  QDialog::done(modal_result);
}

int TQtPasswordDialog::ShowModal(TPasswordForm& form) {
  TfmPassword dialog(form, QApplication::activeWindow());
  return dialog.exec() == IDOK ? IDOK : IDCANCEL;
}

// ---------------------------------------------------------------- no object found

TfmNoObjFoundQuestion::TfmNoObjFoundQuestion(TNoObjFoundQuestion& question, QWidget* parent) : QDialog(parent) {
  setWindowTitle(Caption(TNoObjFoundQuestion::kCaption));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFont(FormFont());
  auto* layout = new QVBoxLayout(this);
  lblQuestion = new QLabel(ToQString(question.Question), this);
  lblQuestion->setTextFormat(Qt::PlainText);
  lblQuestion->setWordWrap(true);
  layout->addWidget(lblQuestion);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  bnNewObject = Button(TNoObjFoundQuestion::kNewObject, this);
  bnNewObject->setDefault(true);
  bnSearch = Button(TNoObjFoundQuestion::kSearch, this);
  bnCancel = Button(TNoObjFoundQuestion::kCancel, this);
  buttons->addWidget(bnNewObject);
  buttons->addWidget(bnSearch);
  buttons->addWidget(bnCancel);
  layout->addLayout(buttons);
  connect(bnNewObject, &QPushButton::clicked, this, [this, &question] {
    question.bnNewObjectClick();
    done(IDOK);
  });
  connect(bnSearch, &QPushButton::clicked, this, [this, &question] {
    question.bnSearchClick();
    done(IDOK);
  });
  connect(bnCancel, &QPushButton::clicked, this, [this] { done(IDCANCEL); });
  resize(454, sizeHint().height());
}

void TfmNoObjFoundQuestion::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (bnNewObject->isEnabled() && bnNewObject->isVisible()) bnNewObject->setFocus();
}

void TQtNoObjFoundDialog::ShowModal(TNoObjFoundQuestion& question) {
  TfmNoObjFoundQuestion dialog(question, QApplication::activeWindow());
  dialog.exec();
}

// ---------------------------------------------------------------- messages

int TQtMessageUI::MessageBox(TWindowHandle owner, const std::string& text, const std::string& title,
                             uint32_t style) {
  QMessageBox box(FromWindowHandle(owner));
  box.setWindowTitle(ToQString(title));
  box.setText(ToQString(text));
  switch (style & 0xF0) {
    case MB_ICONERROR:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONWARNING:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONINFORMATION:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  struct TAnswer {
    QMessageBox::StandardButton button;
    int answer;
  };
  std::vector<TAnswer> answers;
  switch (style & 0xF) {
    case MB_YESNOCANCEL:
      answers = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
      break;
    case MB_YESNO:
      answers = {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
      break;
    default:
      answers = {{QMessageBox::Ok, IDOK}};
      break;
  }
  for (const TAnswer& a : answers) box.addButton(a.button);
  const size_t default_index = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
  if (default_index < answers.size()) box.setDefaultButton(answers[default_index].button);
  box.exec();
  for (const TAnswer& a : answers)
    if (box.clickedButton() == box.button(a.button)) return a.answer;
  return answers.size() == 1 ? IDOK : IDCANCEL;
}

void TQtMessageUI::AddLogWindowLine(const std::string& line) { GetImpLogForm().AddLine(line); }

TWindowHandle TQtMessageUI::GetMessageOwnerWindow() { return ToWindowHandle(QApplication::activeWindow()); }

// ---------------------------------------------------------------- file dialogs

QStringList ToQtFilters(const std::string& filter) {
  QStringList filters;
  const QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString masks = parts[i + 1];
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << (parts[i].contains(QLatin1Char('(')) ? parts[i] : parts[i] + " (" + masks + ")");
  }
  return filters;
}

namespace {

QFileDialog& Prepared(QFileDialog& dialog, const TFileDialogRequest& request) {
  dialog.setWindowTitle(ToQString(request.Title));
  if (!request.InitialDir.empty()) dialog.setDirectory(ToQString(ToNativePath(request.InitialDir)));
  dialog.setDefaultSuffix(ToQString(request.DefaultExt));
  const QStringList filters = ToQtFilters(request.Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const qsizetype index = std::clamp<qsizetype>(request.FilterIndex - 1, 0, filters.size() - 1);
    dialog.selectNameFilter(filters[index]);
  }
  if (!request.FileName.empty()) dialog.selectFile(ToQString(GetFileName(request.FileName)));
  return dialog;
}

}  // namespace

bool TQtFileDialogs::RunSaveDialog(TFileDialogRequest& request) {
  QFileDialog dialog(FromWindowHandle(request.Owner));
  Prepared(dialog, request).setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The program asks about overwriting after its own checks.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  request.FileName = FromQString(dialog.selectedFiles().front());
  return true;
}

bool TQtFileDialogs::RunOpenDialog(TFileDialogRequest& request) {
  QFileDialog dialog(FromWindowHandle(request.Owner));
  Prepared(dialog, request).setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode((request.Options & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                     : (request.Options & OFN_FILEMUSTEXIST) ? QFileDialog::ExistingFile
                                                             : QFileDialog::AnyFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  request.FileNames.clear();
  for (const QString& file : dialog.selectedFiles()) request.FileNames.push_back(FromQString(file));
  request.FileName = request.FileNames.front();
  return true;
}

// ---------------------------------------------------------------- registration

bool TQtClipboard::HasData() const {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data != nullptr && !data->formats().isEmpty();
}

std::string TQtClipboard::GetText() const { return FromQString(QApplication::clipboard()->text()); }

void TQtClipboard::SetText(const std::string& text) { QApplication::clipboard()->setText(ToQString(text)); }

void TQtClipboard::Beep() { QApplication::beep(); }

TQtUserInterface::TQtUserInterface()
    : previous_progress_(RegisterProgressUI(&Progress)),
      previous_messages_(RegisterMessageUI(&Messages)),
      previous_prompt_(RegisterPasswordPrompt(&PasswordPrompt)),
      previous_question_(NoObjFoundDialogSlot().Register(&NoObjFound)),
      previous_file_dialogs_(FileDialogsSlot().Register(&FileDialogs)),
      previous_view_(GetImpLogForm().View()),
      previous_clipboard_(ClipboardSlot().Register(&Clipboard)) {
  GetImpLogForm().SetView(&LogWindow);
  InstallImageResources();
}

TQtUserInterface::~TQtUserInterface() {
  ClipboardSlot().Register(previous_clipboard_);
  GetImpLogForm().SetView(previous_view_);
  FileDialogsSlot().Register(previous_file_dialogs_);
  NoObjFoundDialogSlot().Register(previous_question_);
  RegisterPasswordPrompt(previous_prompt_);
  RegisterMessageUI(previous_messages_);
  RegisterProgressUI(previous_progress_);
}

}  // namespace kuvo
