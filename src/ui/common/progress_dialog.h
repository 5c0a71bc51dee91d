// TProgressDialog: the wrapper of one progress window (title, three text
// lines, a bar or a marquee, Cancel), as the progress routines of the
// foundation drive it (foundation/progress.h). It keeps texts, options and
// values across openings and passes a change on to the open window only when
// the value really changed; the window itself is a IProgressWindow made by a
// factory at Start (the Qt dialog, or a scripted stand-in in tests). When
// the factory gives no window, Start quietly leaves the wrapper closed and
// every later call finds no window.
//
// Threads: main thread only; the window is polled through HasUserCancelled.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "foundation/progress.h"

namespace kuvo {

// The window flags handed to IProgressWindow::Start.
inline constexpr uint32_t PROGDLG_NOTIME = 4;
inline constexpr uint32_t PROGDLG_NOMINIMIZE = 8;
inline constexpr uint32_t PROGDLG_NOPROGRESSBAR = 16;
inline constexpr uint32_t PROGDLG_MARQUEEPROGRESS = 32;
inline constexpr uint32_t PROGDLG_NOCANCEL = 64;

// One open progress window.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  // Opens the window (shown at once unless the window delays it).
  virtual void Start(TWindowHandle parent, uint32_t flags, bool delayed_show) = 0;
  // Closes the window; it is released right after.
  virtual void Stop() = 0;
  virtual void SetTitle(const std::string& text) = 0;
  // Line 1, 2 or 3.
  virtual void SetLine(int32_t line, const std::string& text) = 0;
  virtual void SetCancelMessage(const std::string& text) = 0;
  virtual void SetProgress(int32_t position, int32_t max) = 0;
  virtual bool HasUserCancelled() = 0;
  // The window's native handle; -1 when it has none.
  virtual TWindowHandle WindowHandle() = 0;
};

using TProgressWindowFactory = std::function<std::unique_ptr<IProgressWindow>()>;

class TProgressDialog : public IProgressDialog {
 public:
  explicit TProgressDialog(TProgressWindowFactory factory);
  // Stops the window first.
  ~TProgressDialog() override;
  TProgressDialog(const TProgressDialog&) = delete;
  TProgressDialog& operator=(const TProgressDialog&) = delete;

  void SetTitle(const std::string& text) override;
  void SetLine1(const std::string& text) override;
  void SetLine2(const std::string& text) override;
  void SetLine3(const std::string& text) override;
  void SetCancelMessage(const std::string& text) override;
  void SetCanCancel(bool value) override { CancelAllowed = value; }
  void SetMarquee(bool value) override { Marquee = value; }
  void SetShowDelayed(bool value) override { DelayedShow = value; }
  // SetProgress(Position, value) and SetProgress(value, Max).
  void SetMax(int32_t value) override { SetProgress(Position_, value); }
  int32_t Max() const override { return Max_; }
  void SetPosition(int32_t value) override { SetProgress(value, Max_); }
  int32_t Position() const override { return Position_; }
  // Opens the window with the stored texts; values are sent with the first
  // change after the start.
  void Start(TWindowHandle parent) override;
  // False without an open window.
  bool HasUserCancelled() override;

  // Stores both when either differs and passes them to an open window.
  void SetProgress(int32_t position, int32_t max);
  // Closes and releases the window, when one is open.
  void Stop();
  uint32_t GetDialogFlags() const;
  // The open window's handle; -1 without one.
  TWindowHandle GetWindowHandle() const;
  bool IsOpen() const { return window_ != nullptr; }

  const std::string& Title() const { return Title_; }
  const std::string& Line(int32_t line) const;

  bool Marquee = false;
  bool CancelAllowed = true;
  bool ShowProgressBar = true;
  bool DelayedShow = true;

 private:
  TProgressWindowFactory factory_;
  std::unique_ptr<IProgressWindow> window_;
  int32_t Max_ = 100;
  int32_t Position_ = 0;
  std::string Title_, Line1_, Line2_, Line3_, CancelMessage_;
};

}  // namespace kuvo
