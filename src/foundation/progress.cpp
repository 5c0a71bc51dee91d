#include "foundation/progress.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "foundation/number_text.h"

namespace kuvo {

namespace {

// Owners that see the position as a counter in line 3: after a position was
// set, and after a step (35 only after a position was set).
constexpr int32_t kPositionCounterOwners[] = {3, 11, 20, 24, 35, 36};
constexpr int32_t kStepCounterOwners[] = {3, 11, 20, 24, 36};

template <size_t N>
bool Contains(const int32_t (&ids)[N], int32_t id) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// The dialog used without a registered UI: it keeps what it is told and
// shows nothing.
class THeadlessProgressDialog : public IProgressDialog {
 public:
  void SetTitle(const std::string&) override {}
  void SetLine1(const std::string&) override {}
  void SetLine2(const std::string&) override {}
  void SetLine3(const std::string&) override {}
  void SetCancelMessage(const std::string&) override {}
  void SetCanCancel(bool) override {}
  void SetMarquee(bool) override {}
  void SetShowDelayed(bool) override {}
  void SetMax(int32_t value) override { max_ = value; }
  int32_t Max() const override { return max_; }
  void SetPosition(int32_t value) override { position_ = value; }
  int32_t Position() const override { return position_; }
  void Start(TWindowHandle) override {}
  bool HasUserCancelled() override { return false; }

 private:
  int32_t max_ = 100;
  int32_t position_ = 0;
};

struct TProgressState {
  std::unique_ptr<IProgressDialog> dialog;  // freed at program end when still open
  int32_t owner = 0;
  int32_t nesting = 0;
  bool cancelled = false;
};

TServiceSlot<IProgressUI> g_progress_ui;
TProgressState g_state;

bool IsOpenFor(int32_t owner_id) { return g_state.dialog && g_state.owner == owner_id; }

void ProcessMessages() {
  if (IProgressUI* ui = g_progress_ui.Get()) ui->ProcessMessages();
}

void SetLines(IProgressDialog& dialog, const std::string& text) {
  size_t pos = text.find('\n');
  if (pos == std::string::npos) {
    dialog.SetLine1(std::string());
    dialog.SetLine2(text);
    return;
  }
  size_t end_of_line1 = pos > 0 && text[pos - 1] == '\r' ? pos - 1 : pos;
  dialog.SetLine1(text.substr(0, end_of_line1));
  dialog.SetLine2(text.substr(pos + 1));
}

std::string CounterText(int32_t position, int32_t max) {
  if (position > max) return IntToText(position);
  return IntToText(position) + "/" + IntToText(max);
}

void ApplyPosition(int32_t owner_id, int32_t position) {
  IProgressDialog& dialog = *g_state.dialog;
  g_state.cancelled = dialog.HasUserCancelled();
  const int32_t max = dialog.Max();
  if (position < 0) {
    const int64_t back = static_cast<int64_t>(max) + position;
    position = back >= 0 ? static_cast<int32_t>(back) : 0;
  }
  dialog.SetPosition(position);
  if (Contains(kPositionCounterOwners, owner_id)) {
    dialog.SetLine3(max == 0 ? std::string() : CounterText(position, max));
  }
}

}  // namespace

TServiceSlot<IProgressUI>& ProgressUISlot() { return g_progress_ui; }
IProgressUI* RegisterProgressUI(IProgressUI* ui) { return g_progress_ui.Register(ui); }
IProgressUI* GetProgressUI() { return g_progress_ui.Get(); }

void BeginProgress(int32_t owner_id, const std::string& title, const std::string& text,
                   const std::string& cancel_text, int32_t max, bool can_cancel,
                   TWindowHandle parent_window, bool show_delayed) {
  if (g_state.owner != 0 && g_state.owner != owner_id) return;
  IProgressUI* ui = g_progress_ui.Get();
  const TWindowHandle main_window = ui ? ui->MainWindowHandle() : 0;
  if (parent_window == -1) parent_window = main_window;
  if (g_state.nesting == 0) {
    if (ui == nullptr) {
      g_state.dialog = std::make_unique<THeadlessProgressDialog>();
    } else {
      if (main_window == 0) return;
      g_state.dialog = ui->CreateProgressDialog();
    }
    if (!g_state.dialog) return;
  }
  ++g_state.nesting;
  g_state.owner = owner_id;

  IProgressDialog& dialog = *g_state.dialog;
  dialog.SetTitle(title);
  SetLines(dialog, text);
  dialog.SetCancelMessage(cancel_text);
  dialog.SetCanCancel(can_cancel);
  dialog.SetMax(max);
  ApplyPosition(owner_id, 0);
  g_state.cancelled = false;
  dialog.SetShowDelayed(show_delayed);
  if (g_state.nesting == 1) {
    if (max < 0) dialog.SetMarquee(true);
    dialog.Start(parent_window);
  }
  // Last, so that a progress call made while messages are processed finds
  // the level complete.
  ProcessMessages();
}

void SetProgressText(int32_t owner_id, const std::string& text) {
  if (!IsOpenFor(owner_id)) return;
  SetLines(*g_state.dialog, text);
  ProcessMessages();
}

void SetProgressPosition(int32_t owner_id, int32_t position) {
  if (!IsOpenFor(owner_id)) return;
  ApplyPosition(owner_id, position);
  ProcessMessages();
}

void StepProgress(int32_t owner_id) {
  if (!IsOpenFor(owner_id)) return;
  IProgressDialog& dialog = *g_state.dialog;
  g_state.cancelled = dialog.HasUserCancelled();
  const int32_t position = dialog.Position() + 1;
  dialog.SetPosition(position);
  if (Contains(kStepCounterOwners, owner_id)) dialog.SetLine3(CounterText(position, dialog.Max()));
  ProcessMessages();
}

void SetProgressMax(int32_t owner_id, int32_t max) {
  if (!IsOpenFor(owner_id)) return;
  g_state.dialog->SetMax(max < 0 ? 0 : max);
  ProcessMessages();
}

void EndProgress(int32_t owner_id) {
  if (!IsOpenFor(owner_id)) return;
  if (--g_state.nesting <= 0) {
    g_state.nesting = 0;
    g_state.owner = 0;
    g_state.dialog.reset();
  }
}

int32_t ProgressOwner() { return g_state.owner; }
int32_t ProgressNesting() { return g_state.nesting; }
bool ProgressCancelled() { return g_state.cancelled; }
IProgressDialog* ProgressDialog() { return g_state.dialog.get(); }

}  // namespace kuvo
