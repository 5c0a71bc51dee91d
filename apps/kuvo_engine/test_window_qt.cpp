#include "test_window_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QResizeEvent>

#include "engine/model_preparation.h"
#include "exchange/zrm_export.h"
#include "ui/qt/exchange/zrm_export_window.h"
#include "ui/qt/qt_dialogs.h"

namespace kuvo {

namespace {

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

constexpr int kGap = 5;
constexpr int kRowHeight = 25;

}  // namespace

TKuvoSFEngineMainWindow::TKuvoSFEngineMainWindow(const std::string& program_path, QWidget* parent)
    : QWidget(parent) {
  resize(643, 341);
  QFont font("Tahoma");
  font.setPixelSize(11);
  setFont(font);

  // First row: section, random values, set values, results, optimise.
  int left = kGap;
  for (TBenchButton button : {TBenchButton::GetParameterSection, TBenchButton::RandomParameterValues,
                              TBenchButton::SetParameterSection, TBenchButton::GetResults,
                              TBenchButton::OptimizeModel}) {
    auto* made = new QPushButton(this);
    made->setGeometry(left, kGap, 120, kRowHeight);
    left += 120 + kGap;
    buttons_[static_cast<size_t>(button)] = made;
  }
  // Second row: run count, stress test, load, version.
  const int second = kGap + kRowHeight + kGap;
  seCount_ = new QSpinBox(this);
  seCount_->setRange(10, 100000);
  seCount_->setSingleStep(10);
  seCount_->setValue(100);
  seCount_->setGeometry(kGap, second, 60, kRowHeight);
  left = kGap + 60 + kGap;
  for (auto [button, width] : {std::pair{TBenchButton::ReliabilityAndStressTest, 200},
                               std::pair{TBenchButton::InitKuvoSFEngine, 200},
                               std::pair{TBenchButton::GetZRMVersion, 120}}) {
    auto* made = new QPushButton(this);
    made->setGeometry(left, second, width, kRowHeight);
    left += width + kGap;
    buttons_[static_cast<size_t>(button)] = made;
  }
  const int third = second + kRowHeight + kGap;
  lblCount_ = new QLabel(this);
  lblCount_->setGeometry(kGap, third, 150, 16);
  lblPerformance_ = new QLabel(this);
  lblPerformance_->setGeometry(kGap + 150 + 10, third, 460, 16);
  mText_ = new QPlainTextEdit(this);
  mText_->setLineWrapMode(QPlainTextEdit::NoWrap);
  PlaceMemo();

  fTimer_.setInterval(500);
  controller_ = std::make_unique<TTestWindowController>(*this, program_path);
  const std::array<void (TTestWindowController::*)(), kBenchButtonCount> handlers = {
      &TTestWindowController::OnGetParameterSection, &TTestWindowController::OnRandomParameterValues,
      &TTestWindowController::OnSetParameterSection, &TTestWindowController::OnGetResults,
      &TTestWindowController::OnOptimizeModel,       &TTestWindowController::OnReliabilityAndStressTest,
      &TTestWindowController::OnInitKuvoSFEngine,    &TTestWindowController::OnGetZRMVersion,
  };
  for (int i = 0; i < kBenchButtonCount; ++i) {
    auto handler = handlers[static_cast<size_t>(i)];
    QObject::connect(buttons_[static_cast<size_t>(i)], &QPushButton::clicked,
                     [this, handler] { (controller_.get()->*handler)(); });
  }
  QObject::connect(&fTimer_, &QTimer::timeout, [this] { controller_->OnTimer(); });
  controller_->Initialize();
}

TKuvoSFEngineMainWindow::~TKuvoSFEngineMainWindow() {
  fTimer_.stop();
  controller_.reset();
}

void TKuvoSFEngineMainWindow::PlaceMemo() {
  const int top = kGap + 2 * (kRowHeight + kGap) + 16 + kGap;
  mText_->setGeometry(kGap, top, std::max(0, width() - 20), std::max(0, height() - top - kGap));
}

void TKuvoSFEngineMainWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceMemo();
}

void TKuvoSFEngineMainWindow::closeEvent(QCloseEvent* event) {
  // A running stress test is asked to stop; the controller joins it.
  if (controller_->StressTest() != nullptr) controller_->StressTest()->RequestStop();
  event->accept();
}

std::string TKuvoSFEngineMainWindow::MemoText() const { return S(mText_->toPlainText()); }
void TKuvoSFEngineMainWindow::SetMemoText(const std::string& text) { mText_->setPlainText(Q(text)); }
void TKuvoSFEngineMainWindow::SetButtonEnabled(TBenchButton button, bool enabled) {
  Button(button)->setEnabled(enabled);
}
void TKuvoSFEngineMainWindow::SetButtonCaption(TBenchButton button, const std::string& caption) {
  Button(button)->setText(Q(caption));
}
void TKuvoSFEngineMainWindow::SetCountEnabled(bool enabled) { seCount_->setEnabled(enabled); }
int32_t TKuvoSFEngineMainWindow::CountValue() const { return seCount_->value(); }
void TKuvoSFEngineMainWindow::SetWindowCaption(const std::string& caption) { setWindowTitle(Q(caption)); }
void TKuvoSFEngineMainWindow::SetCountLabel(const std::string& text) { lblCount_->setText(Q(text)); }
void TKuvoSFEngineMainWindow::SetPerformanceLabel(const std::string& text) { lblPerformance_->setText(Q(text)); }

void TKuvoSFEngineMainWindow::ShowMessage(const std::string& text, const std::string& caption, TBenchIcon icon) {
  if (MessageShower) {
    MessageShower(text, caption, icon);
    return;
  }
  const QMessageBox::Icon kind = icon == TBenchIcon::Error     ? QMessageBox::Critical
                                 : icon == TBenchIcon::Warning ? QMessageBox::Warning
                                                               : QMessageBox::Information;
  QMessageBox box(kind, Q(caption), Q(text), QMessageBox::Ok, this);
  box.exec();
}

bool TKuvoSFEngineMainWindow::ChooseModelFile(const std::string& proposed, std::string& chosen) {
  if (FileChooser) return FileChooser(proposed, chosen);
  const QString file = QFileDialog::getOpenFileName(this, QString(), Q(proposed), "Model files (*.zrm);;All files (*)");
  if (file.isEmpty()) return false;
  chosen = S(file);
  return true;
}

bool TKuvoSFEngineMainWindow::Confirm(const std::string& text) {
  if (Confirmer) return Confirmer(text);
  return QMessageBox::question(this, QString(), Q(text), QMessageBox::Yes | QMessageBox::Cancel) ==
         QMessageBox::Yes;
}

void TKuvoSFEngineMainWindow::SetBusy(bool busy) {
  if (busy)
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QGuiApplication::restoreOverrideCursor();
}

void TKuvoSFEngineMainWindow::StartTimer() { fTimer_.start(); }
void TKuvoSFEngineMainWindow::StopTimer() { fTimer_.stop(); }

TTestWindowExport::TTestWindowExport()
    : previous_form_(RegisterModelExportForm(QtModelExportForm())),
      previous_hook_(RegisterModelExportHook([](TKuvoObject& model) {
        const TQtUserInterface dialogs;
        ShowModelExportDialog(&model);
      })) {}

TTestWindowExport::~TTestWindowExport() {
  RegisterModelExportHook(std::move(previous_hook_));
  RegisterModelExportForm(std::move(previous_form_));
}

int RunTestWindow(int argc, char** argv) {
  QApplication application(argc, argv);
  const TTestWindowExport model_export;
  TKuvoSFEngineMainWindow window(argc > 0 ? argv[0] : "kuvo-engine");
  window.show();
  return application.exec();
}

}  // namespace kuvo
