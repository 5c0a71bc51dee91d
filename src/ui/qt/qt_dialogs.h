// The dialogs on Qt Widgets, thin windows over their toolkit-free behaviour:
// the progress window (ui/common/progress_dialog.h), the log window
// (imp_log.h), the password dialog (password_dialog.h) and the
// no-object-found question (no_object_found.h), with the services that put
// them behind the foundation's registration points (progress UI, message UI,
// password prompt). Native window handles are QWidget pointers.
//
// Threads: the Qt main thread.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include <functional>
#include <memory>
#include <string>

#include "foundation/messages.h"
#include "foundation/progress.h"
#include "ui/common/clipboard.h"
#include "ui/common/imp_log.h"
#include "ui/common/no_object_found.h"
#include "ui/common/password_dialog.h"
#include "ui/common/progress_dialog.h"
#include "ui/common/ui_helpers.h"

namespace kuvo {

TWindowHandle ToWindowHandle(QWidget* widget);
QWidget* FromWindowHandle(TWindowHandle handle);

// ---- progress ----

// The progress window: title, three lines, a bar (or a marquee) and Cancel.
// A delayed window comes up after kShowDelayMs, when events are processed.
class TQtProgressWindow : public QDialog, public IProgressWindow {
 public:
  static constexpr int kShowDelayMs = 1000;
  TQtProgressWindow();

  void Start(TWindowHandle parent, uint32_t flags, bool delayed_show) override;
  void Stop() override;
  void SetTitle(const std::string& text) override;
  void SetLine(int32_t line, const std::string& text) override;
  void SetCancelMessage(const std::string& text) override;
  void SetProgress(int32_t position, int32_t max) override;
  bool HasUserCancelled() override { return cancelled_; }
  TWindowHandle WindowHandle() override { return ToWindowHandle(this); }

  QLabel* LineLabel(int32_t line) const { return lines_[line - 1]; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  void reject() override;  // Escape and the close box press Cancel

 private:
  void PressCancel();

  QLabel* lines_[3];
  QProgressBar* bar_;
  QPushButton* cancel_;
  std::string cancel_message_;
  bool cancelled_ = false;
  bool stopped_ = false;
};

// The progress routines' user interface on Qt.
class TQtProgressUI : public IProgressUI {
 public:
  // The window progress dialogs belong to; without one, the active window.
  QWidget* MainWindow = nullptr;
  TWindowHandle MainWindowHandle() override;
  std::unique_ptr<IProgressDialog> CreateProgressDialog() override;
  void ProcessMessages() override;
};

// ---- log window ----

class TfmImpLog : public QDialog, public IImpLogView {
 public:
  explicit TfmImpLog(QWidget* parent = nullptr);

  int ShowModal(TImpLog& log) override;
  void LinesChanged(TImpLog& log) override;
  // Shows the lines of `log` without running the window modally.
  void ShowLines(TImpLog& log);

  // Asks for the file to save to (by default Qt's save dialog, starting at
  // the default name in the settings' folder for other files); false when
  // the user cancels.
  std::function<bool(std::string& file_name)> SaveFileChooser;
  void bnSaveClick();

  QLabel* lblImpLog;
  QPlainTextEdit* mImpLog;
  QPushButton* bnClose;
  QPushButton* bnSave;

 private:
  TImpLog* log_ = nullptr;
};

// ---- password ----

class TfmPassword : public QDialog {
 public:
  explicit TfmPassword(TPasswordForm& form, QWidget* parent = nullptr);

  QLineEdit* edPassw;
  QLineEdit* edPassw2;
  QLabel* lblPassw;
  QLabel* lblPassw2;
  // Why OK did not close the dialog; hidden while there is no reason.
  QLabel* lblError;
  QPushButton* bnOK;
  QPushButton* bnCancel;

  void done(int result) override;

 private:
  TPasswordForm& form_;
};

// Runs TfmPassword modally.
class TQtPasswordDialog : public IPasswordDialog {
 public:
  int ShowModal(TPasswordForm& form) override;
};

// ---- no object found ----

class TfmNoObjFoundQuestion : public QDialog {
 public:
  explicit TfmNoObjFoundQuestion(TNoObjFoundQuestion& question, QWidget* parent = nullptr);

  QLabel* lblQuestion;
  QPushButton* bnNewObject;
  QPushButton* bnSearch;
  QPushButton* bnCancel;

 protected:
  void showEvent(QShowEvent* event) override;
};

class TQtNoObjFoundDialog : public INoObjFoundDialog {
 public:
  void ShowModal(TNoObjFoundQuestion& question) override;
};

// ---- messages ----

// Message boxes as QMessageBox; log-window lines into the process-wide log.
class TQtMessageUI : public IKuvoMessageUI {
 public:
  int MessageBox(TWindowHandle owner, const std::string& text, const std::string& title, uint32_t style) override;
  void AddLogWindowLine(const std::string& line) override;
  TWindowHandle GetMessageOwnerWindow() override;
};

// ---- file dialogs ----

// The save and open dialogs on QFileDialog; "caption|mask|..." filters
// become Qt's "caption (mask)" entries.
class TQtFileDialogs : public IFileDialogs {
 public:
  bool RunSaveDialog(TFileDialogRequest& request) override;
  bool RunOpenDialog(TFileDialogRequest& request) override;
};

// The forms' clipboard on the system's (QClipboard), text as UTF-8.
class TQtClipboard : public IClipboard {
 public:
  bool HasData() const override;
  std::string GetText() const override;
  void SetText(const std::string& text) override;
  void Beep() override;
};

// "Text (*.txt)|*.txt|All (*.*)|*.*" as Qt's filter entries.
QStringList ToQtFilters(const std::string& filter);

// Everything above registered for the object's lifetime (create it after
// the QApplication): image bundle, progress UI, message UI, password prompt,
// no-object-found question and the log window as the log's view. The
// registrations made before are back afterwards. File dialogs too.
class TQtUserInterface {
 public:
  TQtUserInterface();
  ~TQtUserInterface();
  TQtUserInterface(const TQtUserInterface&) = delete;
  TQtUserInterface& operator=(const TQtUserInterface&) = delete;

  TQtProgressUI Progress;
  TQtMessageUI Messages;
  TQtPasswordDialog PasswordDialog;
  TPasswordPromptService PasswordPrompt{PasswordDialog};
  TQtNoObjFoundDialog NoObjFound;
  TQtFileDialogs FileDialogs;
  TfmImpLog LogWindow;
  TQtClipboard Clipboard;

 private:
  IProgressUI* previous_progress_;
  IKuvoMessageUI* previous_messages_;
  IPasswordPrompt* previous_prompt_;
  INoObjFoundDialog* previous_question_;
  IFileDialogs* previous_file_dialogs_;
  IImpLogView* previous_view_;
  IClipboard* previous_clipboard_;
};

}  // namespace kuvo
