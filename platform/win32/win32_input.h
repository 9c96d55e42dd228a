// Turning what Windows says into the display's terms, as plain functions of
// the message values so that they can be tested without a window: keys,
// modifiers, auto-repeat, wheel notches and the process's show command.
#pragma once

#include <cstdint>

#include "platform/display.h"

namespace platform::win32 {

// The key of a virtual-key code (VK_RETURN, VK_SPACE, ...); `other` for
// every key the class library does not tell apart.
key key_from_virtual_key(unsigned vk);

// A WM_KEYDOWN or WM_SYSKEYDOWN's lParam: how many presses it stands for
// (the repeat count, at least 1 and at most max_presses_per_message) and
// whether the first of them is itself a repeat (the key was already down).
// Every later one is a repeat.
struct key_presses {
  int count = 1;
  bool first_repeats = false;
};
key_presses presses_from_lparam(std::intptr_t lparam);

// The most presses one key message is taken for. A count above 1 only comes
// when the program fell behind a held key, and the fastest repeat Windows
// offers is about 30 a second: 32 is a second's worth, and more than that
// (anyone can post a count of 65,535) were never typed.
constexpr int max_presses_per_message = 32;

// The show command that STARTUPINFO's wShowWindow asks for, when its flags
// hold STARTF_USESHOWWINDOW; `normal` otherwise. The minimising commands all
// become minimised without activation, the maximising ones maximised.
show_command show_command_from_startup(bool uses_show_window, unsigned show_window);

// Wheel rotation in WHEEL_DELTA units, carried between messages so that a
// fine-grained wheel's small steps add up to whole notches.
class wheel_accumulator {
 public:
  // Adds `delta` and returns the whole notches now complete, away from the
  // user positive.
  int add(int delta);

 private:
  int rest_ = 0;
};

}  // namespace platform::win32
