// The keys a user presses and what each arrives as at the display
// interface, the same on every platform: which key (platform::key) and
// which modifiers the press and its release carry. The backends' tests
// press every row the way their platform spells the keys (X11: keysyms
// through the server; Win32: virtual keys in key messages) and expect these
// events; what the program then does with each key is the form's, tested
// on the headless display (tests/ui).
#pragma once

#include <optional>
#include <vector>

#include "platform/display.h"

namespace test_support {

// A key on the keyboard, as the user knows it.
enum class keycap {
  return_key,
  keypad_enter,
  space,
  tab,
  escape,
  left,
  right,
  up,
  down,
  left_shift,
  right_shift,
  left_control,
  right_control,
  left_alt,
  right_alt,
  letter_a,
  f1,
};

struct key_press {
  const char* what;             // for the tests' messages
  std::optional<keycap> held;   // a modifier held down around the press
  keycap pressed;
  platform::key arrives_as;
  unsigned modifiers;           // what the press and its release carry
};

// Keys pressed on their own or with one modifier held.
inline const std::vector<key_press>& KeyPresses() {
  using platform::key;
  static const std::vector<key_press> rows = {
      {"Return", {}, keycap::return_key, key::enter, platform::mod_none},
      {"keypad Enter", {}, keycap::keypad_enter, key::enter, platform::mod_none},
      {"Space", {}, keycap::space, key::space, platform::mod_none},
      {"Tab", {}, keycap::tab, key::tab, platform::mod_none},
      {"Shift+Tab", keycap::left_shift, keycap::tab, key::tab, platform::mod_shift},
      {"Escape", {}, keycap::escape, key::escape, platform::mod_none},
      {"Left", {}, keycap::left, key::left, platform::mod_none},
      {"Right", {}, keycap::right, key::right, platform::mod_none},
      {"Up", {}, keycap::up, key::up, platform::mod_none},
      {"Down", {}, keycap::down, key::down, platform::mod_none},
      {"Ctrl+Return", keycap::left_control, keycap::return_key, key::enter, platform::mod_control},
      {"Alt+Space", keycap::left_alt, keycap::space, key::space, platform::mod_alt},
      {"A", {}, keycap::letter_a, key::other, platform::mod_none},
      {"F1", {}, keycap::f1, key::other, platform::mod_none},
  };
  return rows;
}

// The modifier keys themselves: each arrives as its own key (the modifiers
// it carries are its own state, so they are not compared).
struct modifier_press {
  const char* what;
  keycap pressed;
  platform::key arrives_as;
};

inline const std::vector<modifier_press>& ModifierPresses() {
  using platform::key;
  static const std::vector<modifier_press> rows = {
      {"left Shift", keycap::left_shift, key::shift},     {"right Shift", keycap::right_shift, key::shift},
      {"left Ctrl", keycap::left_control, key::control},  {"right Ctrl", keycap::right_control, key::control},
      {"left Alt", keycap::left_alt, key::alt},           {"right Alt", keycap::right_alt, key::alt},
  };
  return rows;
}

}  // namespace test_support
