#include "ui/common/progress_dialog.h"

namespace kuvo {

TProgressDialog::TProgressDialog(TProgressWindowFactory factory) : factory_(std::move(factory)) {}

TProgressDialog::~TProgressDialog() { Stop(); }

namespace {

// Stores `text` and answers true when it differs from what was stored.
bool Changed(std::string& stored, const std::string& text) {
  if (text == stored) return false;
  stored = text;
  return true;
}

}  // namespace

void TProgressDialog::SetTitle(const std::string& text) {
  if (Changed(Title_, text) && window_) window_->SetTitle(text);
}

void TProgressDialog::SetLine1(const std::string& text) {
  if (Changed(Line1_, text) && window_) window_->SetLine(1, text);
}

void TProgressDialog::SetLine2(const std::string& text) {
  if (Changed(Line2_, text) && window_) window_->SetLine(2, text);
}

void TProgressDialog::SetLine3(const std::string& text) {
  if (Changed(Line3_, text) && window_) window_->SetLine(3, text);
}

void TProgressDialog::SetCancelMessage(const std::string& text) {
  if (Changed(CancelMessage_, text) && window_) window_->SetCancelMessage(text);
}

const std::string& TProgressDialog::Line(int32_t line) const {
  return line == 1 ? Line1_ : line == 2 ? Line2_ : Line3_;
}

void TProgressDialog::SetProgress(int32_t position, int32_t max) {
  if (position == Position_ && max == Max_) return;
  Position_ = position;
  Max_ = max;
  if (window_) window_->SetProgress(position, max);
}

uint32_t TProgressDialog::GetDialogFlags() const {
  uint32_t flags = PROGDLG_NOTIME | PROGDLG_NOMINIMIZE;
  if (!ShowProgressBar) flags |= PROGDLG_NOPROGRESSBAR;
  if (Marquee) flags |= PROGDLG_MARQUEEPROGRESS;
  if (!CancelAllowed) flags |= PROGDLG_NOCANCEL;
  return flags;
}

void TProgressDialog::Start(TWindowHandle parent) {
  Stop();
  window_ = factory_ ? factory_() : nullptr;
  if (!window_) return;
  window_->Start(parent, GetDialogFlags(), DelayedShow);
  // A window that cannot take a text stays open all the same.
  try {
    window_->SetTitle(Title_);
    window_->SetLine(1, Line1_);
    window_->SetLine(2, Line2_);
    window_->SetLine(3, Line3_);
    window_->SetCancelMessage(CancelMessage_);
  } catch (...) {
  }
}

void TProgressDialog::Stop() {
  if (!window_) return;
  window_->Stop();
  window_.reset();
}

bool TProgressDialog::HasUserCancelled() { return window_ ? window_->HasUserCancelled() : false; }

TWindowHandle TProgressDialog::GetWindowHandle() const { return window_ ? window_->WindowHandle() : -1; }

}  // namespace kuvo
