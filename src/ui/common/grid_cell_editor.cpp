#include "ui/common/grid_cell_editor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/number_text.h"
#include "foundation/utf.h"
#include "ui/common/canvas.h"
#include "ui/common/kuvo_grid.h"

namespace kuvo {
namespace {

// The byte offset of code point `index` in the text (its end when beyond).
size_t ByteOffset(std::string_view text, int32_t index) {
  size_t pos = 0;
  for (int32_t i = 0; i < index && pos < text.size(); ++i) NextCodePoint(text, pos);
  return pos;
}

int32_t Length(std::string_view text) { return static_cast<int32_t>(CodePointCount(text)); }

// v rounded to the nearest integer, halves to even (the platform's Round).
int32_t RoundHalfEven(double v) { return static_cast<int32_t>(std::nearbyint(v)); }

}  // namespace

// ---- TKuvoGridEdit ----

void TKuvoGridEdit::SelectAll() {
  SelStart = 0;
  SelLength = Length(Text);
}

std::string TKuvoGridEdit::SelText() const {
  const size_t from = ByteOffset(Text, SelStart);
  const size_t to = ByteOffset(Text, SelStart + SelLength);
  return Text.substr(from, to - from);
}

void TKuvoGridEdit::SetEditState(const std::string& text, int32_t sel_start, int32_t sel_length) {
  Text = text;
  const int32_t length = Length(Text);
  SelStart = std::clamp(sel_start, 0, length);
  SelLength = std::clamp(sel_length, 0, length - SelStart);
}

void TKuvoGridEdit::InsertText(const std::string& text) {
  const size_t from = ByteOffset(Text, SelStart);
  const size_t to = ByteOffset(Text, SelStart + SelLength);
  Text.replace(from, to - from, text);
  SelStart += Length(text);
  SelLength = 0;
}

TKeyOutcome TKuvoGridEdit::KeyDown(uint16_t key, TShiftState shift) {
  if (key == VK_RETURN && (shift.Ctrl || shift.Shift)) {
    // Whatever follows the caret (a proposed completion) is dropped before
    // the Enter commits the cell.
    Text.resize(ByteOffset(Text, SelStart));
    SelStart = Length(Text);
    SelLength = 0;
    KeyPress(U'\r');
    return TKeyOutcome::Used;
  }
  if (key == VK_TAB) {
    grid_.TabToNeighbour(shift);
    return TKeyOutcome::Used;
  }
  if ((key == VK_LEFT || key == VK_RIGHT) && !CaretMode) {
    PendingMove = true;
    return TKeyOutcome::Used;
  }
  if (key == VK_RETURN) return TKeyOutcome::CharFollows;
  return grid_.EditorKeyDown(key, shift) ? TKeyOutcome::Used : TKeyOutcome::Platform;
}

bool TKuvoGridEdit::KeyUp(uint16_t key, TShiftState /*shift*/) {
  if ((key == VK_LEFT || key == VK_RIGHT) && PendingMove) {
    PendingMove = false;
    CaretMode = false;
    if (key == VK_LEFT)
      grid_.PreviousCell();
    else
      grid_.NextCell();
    return false;
  }
  if (key == VK_F2) {
    ToggleCaretMode();
    return false;
  }
  return !(key == VK_TAB || key == VK_LEFT || key == VK_RIGHT);
}

void TKuvoGridEdit::KeyPress(char32_t key) {
  if (key == U'\t') return;
  if (key == U'\x1b') {
    Text = EntryText;
    SelectAll();
    grid_.CommitCell(Col, Row);
    return;
  }
  if (key >= U' ') {
    if (IT9Proposal* provider = grid_.Proposal(Col)) {
      std::string typed = Text.substr(0, ByteOffset(Text, SelStart));
      AppendCodePoint(typed, key);
      const std::string completion = provider->GetCompletion(typed);
      Text = typed + completion;
      SelStart = Length(typed);
      SelLength = Length(completion);
      return;
    }
  }
  // The edit's own handling: its key-press handler first, then the text.
  if (grid_.EditorKeyPress(key)) return;
  if (key == U'\b') {
    if (SelLength == 0 && SelStart > 0) {
      --SelStart;
      SelLength = 1;
    }
    InsertText({});
  } else if (key == U'\x03') {
    if (SelLength > 0 && grid_.OnCopyText) grid_.OnCopyText(SelText());
  } else if (key >= U' ') {
    std::string text;
    AppendCodePoint(text, key);
    InsertText(text);
  }
}

void TKuvoGridEdit::Click() { CaretMode = true; }

// ---- TKuvoTrackBar ----

void TKuvoTrackBar::SetPosition(int32_t position) {
  position_ = std::clamp(position, min_, std::max(min_, max_));
  Snap();
}

void TKuvoTrackBar::Snap() {
  // No step, no snapping points.
  if (frequency_ <= 0) return;
  const int32_t offset = position_ - min_;
  if (offset % frequency_ == 0) return;
  // The slider keeps a snapped position inside its range.
  position_ = std::min(((offset + frequency_ / 4) / frequency_) * frequency_ + min_, max_);
}

void TKuvoTrackBar::SetValue(double value) { SetPosition(RoundHalfEven(value * scale_)); }

void TKuvoTrackBar::SetMinimum(double value) {
  min_value_ = value;
  min_ = RoundHalfEven(value * scale_);
  if (max_ < min_) max_ = min_;
  position_ = std::clamp(position_, min_, max_);
}

void TKuvoTrackBar::SetMaximum(double value) {
  max_value_ = value;
  max_ = RoundHalfEven(value * scale_);
  if (min_ > max_) min_ = max_;
  position_ = std::clamp(position_, min_, max_);
}

void TKuvoTrackBar::SetStep(double value) {
  const int32_t old_scale = scale_;
  scale_ = 1;
  step_ = std::fabs(value);
  if (value != 0 && step_ < 1) {
    while (step_ < 100) {
      step_ *= 10;
      scale_ *= 10;
    }
  }
  step_ = step_ / scale_;
  frequency_ = RoundHalfEven(step_ * scale_);
  min_ = RoundHalfEven(min_value_ * scale_);
  max_ = std::max(min_, RoundHalfEven(max_value_ * scale_));
  // The position keeps the value it stands for; a later range or value
  // sets it anyway.
  SetPosition(scale_ != old_scale ? MulDiv(position_, scale_, old_scale) : position_);
}

std::string TKuvoTrackBar::PositionHint() const {
  if (scale_ <= 1) return {};
  std::string text = FloatToText(GetValue());
  if (text.size() > 79) text.resize(79);
  return text;
}

TKeyOutcome TKuvoTrackBar::KeyDown(uint16_t key, TShiftState shift) {
  if (key == VK_TAB) {
    grid_.TabToNeighbour(shift);
    return TKeyOutcome::Used;
  }
  return key == VK_RETURN ? TKeyOutcome::Used : TKeyOutcome::Platform;
}

void TKuvoTrackBar::MouseUp() {
  grid_.SafeSetFocus(TGridFocus::Grid);
  if (OnChange && GetValue() != RememberedValue) OnChange(*this);
}

}  // namespace kuvo
