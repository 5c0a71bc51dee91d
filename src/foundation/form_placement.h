// Form placement: the position, size and maximised state of a window, kept
// per window in the options store (one `TFormOptions` per key) and restored
// so that the window lands on a monitor that is there.
//
// No window toolkit is linked here: a window is reached through
// `IPlacedForm`, and the monitors through `IScreenLayout`, which the user
// interface registers at start-up. Without a registered screen layout
// (headless) a restored placement is applied as stored, without fitting.
//
// Coordinates are desktop pixels: x grows to the right, y downwards; a
// rectangle's Right and Bottom lie just outside it (width = Right - Left).
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "foundation/options_store.h"
#include "foundation/service_slot.h"

namespace kuvo {

enum class TWindowState : uint8_t { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  static TRect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
    return {left, top, left + width, top + height};
  }
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// One window as the placement sees it.
class IPlacedForm {
 public:
  // The rectangle of the window in its normal (not maximised, not
  // minimised) state, also while it is maximised or minimised.
  virtual TRect NormalRect() const = 0;
  // Where the window is now.
  virtual TRect BoundsRect() const = 0;
  virtual TWindowState WindowState() const = 0;
  virtual void SetBounds(const TRect& rect) = 0;
  virtual void SetWindowState(TWindowState state) = 0;

 protected:
  virtual ~IPlacedForm() = default;
};

struct TMonitorInfo {
  TRect Bounds;
  TRect WorkArea;  // without panels and docks
};

// The monitors of the desktop, the primary one first.
class IScreenLayout {
 public:
  virtual std::vector<TMonitorInfo> Monitors() const = 0;

 protected:
  virtual ~IScreenLayout() = default;
};

TServiceSlot<IScreenLayout>& ScreenLayoutSlot();
IScreenLayout* RegisterScreenLayout(IScreenLayout* layout);
// nullptr while none is registered (headless).
IScreenLayout* GetScreenLayout();

// R fitted into B: cut to B's size, then moved inside it.
TRect FitRectInto(TRect r, const TRect& b);
// R placed on the desktop of these monitors: fitted into the desktop, then
// into the vertical extent of the work area of the monitor nearest to R (the
// one with the largest share of R, else the closest). A window then lying
// right of the sum of all work-area widths moves left, as a whole, by the
// first monitor's work-area width and is fitted again. No monitors: R
// unchanged.
TRect PlaceOnMonitors(TRect r, const std::vector<TMonitorInfo>& monitors);

// The placement of one window. Published: Top, Left, Width, Height
// (default -1: not known) and State (default wsNormal), each written only
// when it differs from its default.
class TFormOptions : public TOptionsBase {
 public:
  TFormOptions();

  int32_t Top = -1;
  int32_t Left = -1;
  int32_t Width = -1;
  int32_t Height = -1;
  TWindowState State = TWindowState::wsNormal;

  std::string ClassName() const override { return "TFormOptions"; }
  static const TPropList& ClassProperties();
  const TPropList& Properties() const override { return ClassProperties(); }
  // From another TFormOptions: the five values; else EConvertError.
  void Assign(const TPersistent& source) override;

  // The window's normal rectangle; wsMaximized when it is maximised, else
  // wsNormal (a minimised window is kept as normal).
  void AssignFromForm(const IPlacedForm& form);
  // The stored rectangle (the window's current one when any value is -1)
  // placed on the monitors (PlaceOnMonitors), then the state. The first
  // form uses the registered screen layout.
  void AssignToForm(IPlacedForm& form) const;
  void AssignToForm(IPlacedForm& form, const std::vector<TMonitorInfo>& monitors) const;
};

// The placement stored under the key (location Auto), created with its
// defaults in the user store when there is none. It belongs to its container.
TFormOptions& GetFormOptions(TOptionsStore& store, const TOptionsKey& key);
// GetFormOptions, then AssignToForm / AssignFromForm (the stored object is
// changed in place and reaches the file when the store is saved). Without a
// store: the process-wide one.
void RestoreFormPlacement(IPlacedForm& form, std::string_view key);
void RestoreFormPlacement(TOptionsStore& store, IPlacedForm& form, std::string_view key);
void SaveFormPlacement(const IPlacedForm& form, std::string_view key);
void SaveFormPlacement(TOptionsStore& store, const IPlacedForm& form, std::string_view key);

}  // namespace kuvo
