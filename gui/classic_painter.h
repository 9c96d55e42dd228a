// The classic look in one place: 3-D bevels, the push button, the focus
// mark, the scroll bar's parts and the stop icon. Controls paint their look
// through this painter and their content through the canvas; none draws an
// edge of its own.
#pragma once

#include <string_view>

#include "gui/graphics.h"

class TFont;

enum class TBevelStyle {
  Raised,   // highlight on the top and left, shadow on the bottom and right
  Lowered,  // the other way round
  Space,    // room for a bevel, nothing drawn in it
};

enum class TArrowDirection { Left, Right, Up, Down };

// How a push button is shown.
struct TButtonLook {
  bool pushed = false;   // held down: a flat frame and the caption moved by a pixel
  bool framed = false;   // the black frame of the default or the focused button
  bool focused = false;  // the dotted focus mark inside the edges
  bool enabled = true;   // an embossed grey caption when false
};

// Draws on a canvas, in its coordinates and through its clip.
class TClassicPainter {
 public:
  static constexpr int kIconSize = 32;  // the stop icon is square

  explicit TClassicPainter(TCanvas& canvas) : canvas_(canvas) {}

  // `rings` one-pixel rings of a bevel drawn inwards from r, fewer when r
  // runs out first; returns what is left inside them.
  TRect Bevel(TRect r, TBevelStyle style, int rings);
  // A push button filling r: its face and edges, the caption centred and
  // clipped to inside the outer edges, and the focus mark.
  void Button(const TRect& r, std::string_view caption, const TFont& font, const TButtonLook& look);
  // Every other pixel of r's outline inverted, starting at its top-left
  // corner; drawing it again takes it away.
  void FocusRect(const TRect& r);

  // The parts of a scroll bar, each filling r: an arrow button, the checked
  // track (its pattern fixed to the canvas's origin), the thumb, and the
  // square where a horizontal and a vertical bar meet.
  void ScrollArrow(const TRect& r, TArrowDirection direction);
  void ScrollTrack(const TRect& r);
  void ScrollThumb(const TRect& r);
  void ScrollCorner(const TRect& r);

  // The stop sign of an error message, a red disc with a white cross, with
  // its top-left corner at (x, y).
  void StopIcon(int x, int y);

 private:
  void RaisedBox(const TRect& r);

  TCanvas& canvas_;
};
