// How X11 spells the keys of the shared key table (tests/support/key_presses.h):
// the keysym the server gives for each key pressed on its own.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "tests/support/key_presses.h"

namespace x11_keys {

using test_support::keycap;

inline KeySym Keysym(keycap cap) {
  static const struct {
    keycap cap;
    KeySym sym;
  } spelling[] = {
      {keycap::return_key, XK_Return},     {keycap::keypad_enter, XK_KP_Enter},
      {keycap::space, XK_space},           {keycap::tab, XK_Tab},
      {keycap::escape, XK_Escape},         {keycap::left, XK_Left},
      {keycap::right, XK_Right},           {keycap::up, XK_Up},
      {keycap::down, XK_Down},             {keycap::left_shift, XK_Shift_L},
      {keycap::right_shift, XK_Shift_R},   {keycap::left_control, XK_Control_L},
      {keycap::right_control, XK_Control_R}, {keycap::left_alt, XK_Alt_L},
      {keycap::right_alt, XK_Alt_R},       {keycap::letter_a, XK_a},
      {keycap::f1, XK_F1},
  };
  for (const auto& s : spelling) {
    if (s.cap == cap) return s.sym;
  }
  ADD_FAILURE() << "no keysym for key " << static_cast<int>(cap);
  return NoSymbol;
}

}  // namespace x11_keys
