// Keys, repeats, show commands and wheel notches from Windows' message values.
#include "platform/win32/win32_input.h"

#include <windows.h>

#include <algorithm>

namespace platform::win32 {

// Left, right and generic codes of each modifier give the same key, so callers cannot tell the two
// sides apart; any unlisted code, zero included, gives other.
key key_from_virtual_key(unsigned vk) {
  switch (vk) {
    case VK_RETURN: return key::enter;  // the keypad's Enter too (extended bit)
    case VK_SPACE: return key::space;
    case VK_TAB: return key::tab;
    case VK_ESCAPE: return key::escape;
    case VK_LEFT: return key::left;
    case VK_RIGHT: return key::right;
    case VK_UP: return key::up;
    case VK_DOWN: return key::down;
    case VK_SHIFT:
    case VK_LSHIFT:
    case VK_RSHIFT: return key::shift;
    case VK_CONTROL:
    case VK_LCONTROL:
    case VK_RCONTROL: return key::control;
    case VK_MENU:
    case VK_LMENU:
    case VK_RMENU: return key::alt;
    default: return key::other;
  }
}

// Reads only the low 32 bits of lParam, which is where key messages keep their flags.
key_presses presses_from_lparam(std::intptr_t lparam) {
  const auto bits = static_cast<std::uint32_t>(lparam);
  key_presses p;
  // The repeat count is lParam's low 16 bits; a count of 0 still counts as one press, and a posted
  // 65535 is cut to 32.
  p.count = std::clamp(static_cast<int>(bits & 0xFFFF), 1, max_presses_per_message);
  p.first_repeats = (bits & (1u << 30)) != 0;  // the previous key state: already down
  return p;
}

// Any command not listed, hiding included, falls back to normal.
show_command show_command_from_startup(bool uses_show_window, unsigned show_window) {
  if (!uses_show_window) return show_command::normal;
  switch (show_window) {
    case SW_SHOWMAXIMIZED: return show_command::maximized;  // also SW_MAXIMIZE
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
    case SW_FORCEMINIMIZE: return show_command::minimized_no_activate;
    default: return show_command::normal;
  }
}

// C++ division truncates toward zero, so the remainder keeps its sign and opposite turns cancel:
// adding 60 twice gives 0 and then 1 notch with rest 0, while adding -60 twice gives 0 and then
// -1.
int wheel_accumulator::add(int delta) {
  rest_ += delta;
  const int notches = rest_ / WHEEL_DELTA;
  rest_ -= notches * WHEEL_DELTA;
  return notches;
}

}  // namespace platform::win32
