// Where the main window and its controls stand, read from the description
// the program carries (ui/Form1.form) with the class library's own reader,
// and where the controls stand once the form is scaled for a measured text
// height, by the rule the form follows: each edge times measured / stored,
// halves rounded away from zero.
#pragma once

#include "tests/support/box.h"

namespace test_support {

// The controls' boxes are in client coordinates.
struct form_layout {
  box outer;   // Form1's stored place and outer size
  box panel;   // pnl1
  box button;  // btn1
  box face;    // img1, within the panel
  int pixels_per_inch = 0;  // PixelsPerInch: the screen the numbers are for
  int text_height = 0;      // TextHeight: the height of "0" there
  int font_height = 0;      // Font.Height
};

// As stored; read once.
const form_layout& stored_layout();
// The controls after scaling for a text height of `measured` ("0"'s
// height in the form's font on the screen); the outer rectangle stays.
form_layout scaled_layout(int measured);

}  // namespace test_support
