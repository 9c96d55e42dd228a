// Reading a real window's controls back from its pixels, for the end-to-end
// tests of the program on X11 and under Wine.
#pragma once

#include <X11/keysym.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "tests/support/x_session.h"

namespace test_support {

// The bounding boxes of the runs of rows holding anything but the window's
// background colour (read at 1,1), top to bottom: the controls' outlines.
inline std::vector<box> Outlines(const snapshot& s) {
  const std::uint32_t bg = s.at(1, 1);
  std::vector<box> out;
  bool in_run = false;
  for (int y = 0; y <= s.height; ++y) {
    int x0 = s.width;
    int x1 = -1;
    for (int x = 0; y < s.height && x < s.width; ++x) {
      if (s.at(x, y) != bg) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
      }
    }
    if (x1 >= 0) {
      if (!in_run) out.push_back({x0, y, 0, 0});
      box& b = out.back();
      const int right = std::max(b.x + b.width - 1, x1);
      b.x = std::min(b.x, x0);
      b.width = right - b.x + 1;
      b.height = y - b.y + 1;
      in_run = true;
    } else {
      in_run = false;
    }
  }
  return out;
}

// True when a row inside `b` has the alternating pixels of a dotted focus
// rectangle over at least `length` pixels.
inline bool HasDottedRow(const snapshot& s, box b, int length = 20) {
  for (int y = b.y; y < b.y + b.height; ++y) {
    int run = 0;
    for (int x = b.x; x + 2 < b.x + b.width; ++x) {
      const bool dotted = s.at(x, y) != s.at(x + 1, y) && s.at(x, y) == s.at(x + 2, y);
      run = dotted ? run + 1 : 0;
      if (run >= length) return true;
    }
  }
  return false;
}

// The inputs that roll the die while the button has the focus, by name:
// Return, keypad Enter (with `keypad_enter`), space, and a click in the
// middle of `button`.
struct roll_input {
  const char* name;
  std::function<void(const x_session&, Window)> act;
};
inline std::vector<roll_input> RollInputs(const box& button, bool keypad_enter = true) {
  std::vector<roll_input> inputs{{"Return", [](const x_session& x, Window) { x.tap(XK_Return); }}};
  if (keypad_enter) inputs.push_back({"keypad Enter", [](const x_session& x, Window) { x.tap(XK_KP_Enter); }});
  inputs.push_back({"space", [](const x_session& x, Window) { x.tap(XK_space); }});
  inputs.push_back({"click", [button](const x_session& x, Window w) {
                      x.click(w, button.x + button.width / 2, button.y + button.height / 2);
                    }});
  return inputs;
}

}  // namespace test_support
