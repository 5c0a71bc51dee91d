#include "foundation/form_placement.h"

#include <algorithm>
#include <string>

#include "foundation/program_settings.h"

namespace kuvo {

namespace {

TServiceSlot<IScreenLayout> g_screen_layout;

int64_t IntersectionArea(const TRect& a, const TRect& b) {
  const int64_t w = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
  const int64_t h = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared distance between two rectangles (0 when they touch or overlap).
int64_t DistanceSquared(const TRect& a, const TRect& b) {
  const int64_t dx = std::max<int64_t>({0, int64_t{b.Left} - a.Right, int64_t{a.Left} - b.Right});
  const int64_t dy = std::max<int64_t>({0, int64_t{b.Top} - a.Bottom, int64_t{a.Top} - b.Bottom});
  return dx * dx + dy * dy;
}

// The monitor with the largest share of R; when R lies on none, the closest.
const TMonitorInfo& NearestMonitor(const TRect& r, const std::vector<TMonitorInfo>& monitors) {
  const TMonitorInfo* best = &monitors.front();
  int64_t best_area = -1;
  int64_t best_distance = 0;
  for (const TMonitorInfo& monitor : monitors) {
    const int64_t area = IntersectionArea(r, monitor.Bounds);
    const int64_t distance = DistanceSquared(r, monitor.Bounds);
    if (area > best_area || (area == 0 && best_area == 0 && distance < best_distance)) {
      best = &monitor;
      best_area = area;
      best_distance = distance;
    }
  }
  return *best;
}

TRect Offset(TRect r, int32_t dx, int32_t dy) {
  r.Left += dx;
  r.Right += dx;
  r.Top += dy;
  r.Bottom += dy;
  return r;
}

void MarkChanged(TFormOptions& options) {
  if (auto* file = dynamic_cast<TOptionsFile*>(options.Owner())) file->Changed();
}

}  // namespace

TServiceSlot<IScreenLayout>& ScreenLayoutSlot() { return g_screen_layout; }
IScreenLayout* RegisterScreenLayout(IScreenLayout* layout) { return g_screen_layout.Register(layout); }
IScreenLayout* GetScreenLayout() { return g_screen_layout.Get(); }

TRect FitRectInto(TRect r, const TRect& b) {
  if (b.Width() < r.Width()) r.Right = r.Left + b.Width();
  if (b.Height() < r.Height()) r.Bottom = r.Top + b.Height();
  if (r.Right > b.Right) r = Offset(r, b.Right - r.Right, 0);
  if (r.Left < b.Left) {
    r = Offset(r, b.Left - r.Left, 0);
    if (r.Right > b.Right) r.Right = b.Right;
  }
  if (r.Bottom > b.Bottom) r = Offset(r, 0, b.Bottom - r.Bottom);
  if (r.Top < b.Top) {
    r = Offset(r, 0, b.Top - r.Top);
    if (r.Bottom > b.Bottom) r.Bottom = b.Bottom;
  }
  return r;
}

TRect PlaceOnMonitors(TRect r, const std::vector<TMonitorInfo>& monitors) {
  if (monitors.empty()) return r;
  TRect desktop = monitors.front().Bounds;
  int64_t work_widths = 0;
  for (const TMonitorInfo& monitor : monitors) {
    desktop.Left = std::min(desktop.Left, monitor.Bounds.Left);
    desktop.Top = std::min(desktop.Top, monitor.Bounds.Top);
    desktop.Right = std::max(desktop.Right, monitor.Bounds.Right);
    desktop.Bottom = std::max(desktop.Bottom, monitor.Bounds.Bottom);
    work_widths += monitor.WorkArea.Width();
  }
  r = FitRectInto(r, desktop);

  const TRect work = NearestMonitor(r, monitors).WorkArea;
  TRect limited = desktop;
  limited.Top = work.Top;
  limited.Bottom = work.Bottom;
  r = FitRectInto(r, limited);

  // A window right of all the monitors' width put together moves back by
  // the first monitor's width, as a whole (its size stays), and stays within
  // the desktop.
  if (r.Left > work_widths) r = FitRectInto(Offset(r, -monitors.front().WorkArea.Width(), 0), limited);
  return r;
}

// ---------------------------------------------------------------- TFormOptions

TFormOptions::TFormOptions() { RegisterProgramSettingsClasses(); }

const TPropList& TFormOptions::ClassProperties() {
  static const TPropList& props = *new TPropList{
      Property(TIntegerCodec{}, "Top", &TFormOptions::Top, -1),
      Property(TIntegerCodec{}, "Left", &TFormOptions::Left, -1),
      Property(TIntegerCodec{}, "Width", &TFormOptions::Width, -1),
      Property(TIntegerCodec{}, "Height", &TFormOptions::Height, -1),
      Property(TEnumCodec{{"wsNormal", "wsMinimized", "wsMaximized"}}, "State", &TFormOptions::State, 0),
  };
  return props;
}

void TFormOptions::Assign(const TPersistent& source) {
  if (const auto* other = dynamic_cast<const TFormOptions*>(&source)) {
    Top = other->Top;
    Left = other->Left;
    Width = other->Width;
    Height = other->Height;
    State = other->State;
    return;
  }
  TOptionsBase::Assign(source);
}

void TFormOptions::AssignFromForm(const IPlacedForm& form) {
  const TRect normal = form.NormalRect();
  Top = normal.Top;
  Left = normal.Left;
  Width = normal.Width();
  Height = normal.Height();
  State = form.WindowState() == TWindowState::wsMaximized ? TWindowState::wsMaximized : TWindowState::wsNormal;
}

void TFormOptions::AssignToForm(IPlacedForm& form) const {
  const IScreenLayout* layout = GetScreenLayout();
  AssignToForm(form, layout != nullptr ? layout->Monitors() : std::vector<TMonitorInfo>{});
}

void TFormOptions::AssignToForm(IPlacedForm& form, const std::vector<TMonitorInfo>& monitors) const {
  TRect r = TRect::Bounds(Left, Top, Width, Height);
  if (Left == -1 || Top == -1 || Width == -1 || Height == -1) r = form.BoundsRect();
  form.SetBounds(PlaceOnMonitors(r, monitors));
  form.SetWindowState(State);
}

TFormOptions& GetFormOptions(TOptionsStore& store, const TOptionsKey& key) {
  return GetOrCreateSettingsObject<TFormOptions>(store, key);
}

void RestoreFormPlacement(IPlacedForm& form, std::string_view key) {
  RestoreFormPlacement(TOptionsStore::Instance(), form, key);
}

void RestoreFormPlacement(TOptionsStore& store, IPlacedForm& form, std::string_view key) {
  GetFormOptions(store, std::string(key)).AssignToForm(form);
}

void SaveFormPlacement(const IPlacedForm& form, std::string_view key) {
  SaveFormPlacement(TOptionsStore::Instance(), form, key);
}

void SaveFormPlacement(TOptionsStore& store, const IPlacedForm& form, std::string_view key) {
  TFormOptions& options = GetFormOptions(store, std::string(key));
  options.AssignFromForm(form);
  MarkChanged(options);
}

}  // namespace kuvo
