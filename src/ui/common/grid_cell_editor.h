// The two child controls a grid (kuvo_grid.h) edits its cells with, as plain
// objects: TKuvoGridEdit, the borderless single-line edit laid over a text
// cell, and TKuvoTrackBar, the slider laid over a slider cell, whose
// minimum, maximum and step are real numbers mapped onto integer positions.
//
// Neither decides anything about a value: they report keys, hand their value
// to the grid's CommitCell and move the grid's current cell. A window toolkit
// shows them as its own edit and slider and keeps those in step (text,
// selection, position, bounds, visibility); the text editing the toolkit's
// edit does by itself (caret keys, Backspace, Delete) is reported back with
// SetEditState.
//
// Ownership: the grid owns both; they borrow the grid.
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/form_placement.h"
#include "ui/common/input_events.h"

namespace kuvo {

class TKuvoGrid;

// What a control did with a key that went down.
enum class TKeyOutcome : uint8_t {
  Used,         // handled here; no character follows
  CharFollows,  // the toolkit control skips the key, but its character follows
  Platform,     // the toolkit control handles the key; its character follows
};

// Where an editor or slider lies and whether it shows (grid client pixels).
struct TGridChild {
  bool Visible = false;
  TRect Bounds{0, 0, 0, 0};
};

class TKuvoGridEdit : public TGridChild {
 public:
  explicit TKuvoGridEdit(TKuvoGrid& grid) : grid_(grid) {}

  // ---- What the edit holds ----
  std::string Text;
  // Caret and selection in characters (UTF-8 code points) of Text.
  int32_t SelStart = 0;
  int32_t SelLength = 0;
  // False: Left and Right move to the previous or next cell; true: they
  // move the caret.
  bool CaretMode = false;
  // A Left or Right key went down outside caret mode; the move happens on
  // key up.
  bool PendingMove = false;
  int32_t Col = -1;
  int32_t Row = -1;
  // The cell's text when the editor was opened: Escape restores it and the
  // grid compares against it.
  std::string EntryText;

  void SelectAll();
  std::string SelText() const;
  // The toolkit edit changed text, caret or selection by itself.
  void SetEditState(const std::string& text, int32_t sel_start, int32_t sel_length);

  // ---- Input ----
  TKeyOutcome KeyDown(uint16_t key, TShiftState shift);
  // Whether the toolkit's edit should still handle the key.
  bool KeyUp(uint16_t key, TShiftState shift);
  // A typed character; the edit's own handling of a character (replacing
  // the selection) is done here, so the toolkit only shows the result.
  void KeyPress(char32_t key);
  // A click into the edit: caret mode on, then the click.
  void Click();
  // Switches caret mode (what the F2 key does to the edit).
  void ToggleCaretMode() { CaretMode = !CaretMode; }

 private:
  void InsertText(const std::string& text);
  TKuvoGrid& grid_;
};

class TKuvoTrackBar : public TGridChild {
 public:
  explicit TKuvoTrackBar(TKuvoGrid& grid) : grid_(grid) {}

  // ---- The integer slider ----
  int32_t Position() const { return position_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  // Positions between two snapping points; 0: no snapping.
  int32_t Frequency() const { return frequency_; }
  int32_t LineSize = 1;
  // Moves the thumb (clamped to the range) and snaps it to the step.
  void SetPosition(int32_t position);

  // ---- The real values ----
  // Positions per unit: position p stands for p / Scale. At least 1.
  int32_t Scale() const { return scale_; }
  double Step() const { return step_; }
  double MinValue() const { return min_value_; }
  double MaxValue() const { return max_value_; }
  double GetValue() const { return static_cast<double>(position_) / scale_; }
  // Position := v × scale, rounded to the nearest integer, halves to even.
  void SetValue(double value);
  void SetMinimum(double value);
  void SetMaximum(double value);
  // Derives the scale (so that a step below 1 becomes a whole number of
  // positions) and the frequency; keeps the value the position stands for.
  // A step of 0 means no snapping.
  void SetStep(double value);

  // The tool tip over the thumb while it moves: the value written as a
  // number, cut to 79 characters, when the scale is above 1; empty with
  // scale 1 (the toolkit shows the integer position).
  std::string PositionHint() const;
  // The slider's hint, whenever it shows.
  static std::string Hint() { return "Test"; }

  int32_t Col = -1;
  int32_t Row = -1;
  // The value when the slider was shown for its cell.
  double RememberedValue = 0;
  // Called after a mouse release that changed the value.
  std::function<void(TKuvoTrackBar&)> OnChange;

  // ---- Input ----
  TKeyOutcome KeyDown(uint16_t key, TShiftState shift);
  // Whether the toolkit's slider should still handle the key or character.
  bool KeyUp(uint16_t key) { return key != VK_TAB; }
  bool KeyPress(char32_t key) { return key != U'\t'; }
  void MouseUp();

 private:
  void Snap();
  TKuvoGrid& grid_;
  int32_t position_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 10;
  int32_t frequency_ = 1;
  int32_t scale_ = 1;
  double step_ = 1;
  double min_value_ = 0;
  double max_value_ = 10;
};

}  // namespace kuvo
