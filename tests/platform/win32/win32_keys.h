// How Windows spells the keys of the shared key table
// (tests/support/key_presses.h): the virtual key a key message carries for
// each, and the scan code and extended bit of its lParam.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "tests/support/key_presses.h"

namespace win32_keys {

using test_support::keycap;

struct spelling {
  keycap cap;
  unsigned vk;
  unsigned scan;
  bool extended;
};

inline spelling Spelling(keycap cap) {
  // Key messages carry the side-neutral codes for Shift, Ctrl and Alt; the
  // scan code and the extended bit tell the sides apart.
  static const spelling table[] = {
      {keycap::return_key, VK_RETURN, 0x1C, false}, {keycap::keypad_enter, VK_RETURN, 0x1C, true},
      {keycap::space, VK_SPACE, 0x39, false},       {keycap::tab, VK_TAB, 0x0F, false},
      {keycap::escape, VK_ESCAPE, 0x01, false},     {keycap::left, VK_LEFT, 0x4B, true},
      {keycap::right, VK_RIGHT, 0x4D, true},        {keycap::up, VK_UP, 0x48, true},
      {keycap::down, VK_DOWN, 0x50, true},          {keycap::left_shift, VK_SHIFT, 0x2A, false},
      {keycap::right_shift, VK_SHIFT, 0x36, false}, {keycap::left_control, VK_CONTROL, 0x1D, false},
      {keycap::right_control, VK_CONTROL, 0x1D, true}, {keycap::left_alt, VK_MENU, 0x38, false},
      {keycap::right_alt, VK_MENU, 0x38, true},     {keycap::letter_a, 'A', 0x1E, false},
      {keycap::f1, VK_F1, 0x3B, false},
  };
  for (const spelling& s : table) {
    if (s.cap == cap) return s;
  }
  ADD_FAILURE() << "no virtual key for key " << static_cast<int>(cap);
  return {cap, 0, 0, false};
}

}  // namespace win32_keys
