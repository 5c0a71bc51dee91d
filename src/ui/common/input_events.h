// The keyboard and mouse input the toolkit-free controls react to: the keys
// and buttons held during an event, the mouse buttons, and the key codes of
// the keys the controls handle themselves (the platform's virtual-key
// numbers, so that stored or logged codes mean the same everywhere).
//
// A window toolkit turns its own events into these before it hands them to a
// control.
#pragma once

#include <cstdint>

namespace kuvo {

// The keys and mouse buttons held during a key or mouse event.
struct TShiftState {
  bool Shift = false;
  bool Alt = false;
  bool Ctrl = false;
  bool Left = false;
  bool Right = false;
  friend bool operator==(const TShiftState&, const TShiftState&) = default;
};

enum class TMouseButton : uint8_t { Left, Right, Middle };

// Key codes (virtual-key numbers).
inline constexpr uint16_t VK_BACK = 8;
inline constexpr uint16_t VK_TAB = 9;
inline constexpr uint16_t VK_RETURN = 13;
inline constexpr uint16_t VK_ESCAPE = 27;
inline constexpr uint16_t VK_SPACE = 32;
inline constexpr uint16_t VK_PRIOR = 33;
inline constexpr uint16_t VK_NEXT = 34;
inline constexpr uint16_t VK_END = 35;
inline constexpr uint16_t VK_HOME = 36;
inline constexpr uint16_t VK_LEFT = 37;
inline constexpr uint16_t VK_UP = 38;
inline constexpr uint16_t VK_RIGHT = 39;
inline constexpr uint16_t VK_DOWN = 40;
inline constexpr uint16_t VK_INSERT = 45;
inline constexpr uint16_t VK_DELETE = 46;
inline constexpr uint16_t VK_F2 = 113;

}  // namespace kuvo
