// The classic grey look, drawn with the canvas's lines and fills.
#include "gui/classic_painter.h"

#include <cstdlib>

#include "gui/font.h"

// Each pass draws one one-pixel ring with Frame3D and then shrinks r by a pixel on every side.
// Space draws nothing but still shrinks r, so it reserves the room a bevel would take. The loop
// stops early once r is empty. For example, a 10x10 rectangle with two rings returns the 6x6
// rectangle inside them.
TRect TClassicPainter::Bevel(TRect r, TBevelStyle style, int rings) {
  for (int i = 0; i < rings && !r.IsEmpty(); ++i) {
    if (style == TBevelStyle::Raised) {
      canvas_.Frame3D(r, clBtnHighlight, clBtnShadow);
    } else if (style == TBevelStyle::Lowered) {
      canvas_.Frame3D(r, clBtnShadow, clBtnHighlight);
    }
    r = r.Inflate(-1);
  }
  return r;
}

void TClassicPainter::Button(const TRect& r, std::string_view caption, const TFont& font,
                             const TButtonLook& look) {
  // The face is filled first so that the edges and the caption are drawn on top of it.
  canvas_.FillRect(r, clBtnFace);
  int shift = 0;
  // A pushed button is drawn flat: a black outer ring and a shadow ring. The caption then moves
  // one pixel right and down through shift.
  if (look.pushed) {
    canvas_.FrameRect(r, clBlack);
    canvas_.FrameRect(r.Inflate(-1), clBtnShadow);
    shift = 1;
  } else {
    TRect edge = r;
    // The black frame takes the outermost ring, which pushes both 3-D rings one pixel inwards.
    if (look.framed) {
      canvas_.FrameRect(edge, clBlack);
      edge = edge.Inflate(-1);
    }
    // Two rings: the outer one is highlight over dark shadow, the inner one is light over shadow.
    canvas_.Frame3D(edge, clBtnHighlight, cl3DDkShadow);
    canvas_.Frame3D(edge.Inflate(-1), cl3DLight, clBtnShadow);
  }
  if (!caption.empty()) {
    // Centring example: Left 0, width 75 and text width 31 give tx = 0 + 44 / 2 = 22, or 23 when
    // pushed. A caption wider than the button gives a smaller, possibly negative, offset, and the
    // clip below trims it.
    const int tx = r.Left + (r.Width() - font.TextWidth(caption)) / 2 + shift;
    const int ty = r.Top + (r.Height() - font.TextHeight(caption)) / 2 + shift;
    // Clips the caption to r shrunk by two pixels, so text can never overwrite the two edge rings.
    TClipScope inside(canvas_, r.Inflate(-2));
    if (look.enabled) {
      canvas_.TextOut(tx, ty, caption, font, clBtnText);
    } else {
      // For a disabled button, a highlight copy offset by one pixel is drawn first and the shadow
      // copy over it, which gives the embossed caption.
      canvas_.TextOut(tx + 1, ty + 1, caption, font, clBtnHighlight);
      canvas_.TextOut(tx, ty, caption, font, clBtnShadow);
    }
  }
  // Four pixels in lies inside the black frame and both 3-D rings.
  if (look.focused) FocusRect(r.Inflate(-4));
}

void TClassicPainter::FocusRect(const TRect& r) {
  if (r.IsEmpty()) return;
  auto invert = [this, &r](int x, int y) {
    // Parity is counted from r's own top-left corner, not from the canvas origin, so the corner is
    // always inverted. For example, (Left, Top) is inverted and (Left+1, Top) is not.
    if (((x - r.Left) + (y - r.Top)) % 2 == 0) canvas_.InvertPixel(x, y);
  };
  for (int x = r.Left; x < r.Right; ++x) {
    invert(x, r.Top);
    // For a rectangle one pixel high, the bottom row is the top row. Inverting it a second time
    // would undo the first.
    if (r.Bottom - 1 > r.Top) invert(x, r.Bottom - 1);
  }
  // The side loop skips the top and bottom rows, whose end pixels the first loop already handled.
  for (int y = r.Top + 1; y < r.Bottom - 1; ++y) {
    invert(r.Left, y);
    // Same guard as above, for a rectangle one pixel wide.
    if (r.Right - 1 > r.Left) invert(r.Right - 1, y);
  }
}

void TClassicPainter::RaisedBox(const TRect& r) {
  canvas_.FillRect(r, clBtnFace);
  // The outer ring is light over dark shadow and the inner ring is highlight over shadow, each a
  // pixel inside the last.
  canvas_.Frame3D(r, cl3DLight, cl3DDkShadow);
  canvas_.Frame3D(r.Inflate(-1), clBtnHighlight, clBtnShadow);
}

void TClassicPainter::ScrollArrow(const TRect& r, TArrowDirection direction) {
  RaisedBox(r);
  // A black triangle of four lines, 1 to 7 pixels long, centred; the tip
  // points the way.
  const int cx = r.Left + r.Width() / 2;
  const int cy = r.Top + r.Height() / 2;
  // Line i covers 2i+1 pixels (1, 3, 5, 7); the line's end argument is one past its last pixel.
  // Left puts the one-pixel tip at cx-2 and the widest line at cx+1. Right mirrors it, with the
  // tip at cx+1. Up and Down do the same on rows around cy.
  for (int i = 0; i < 4; ++i) {
    switch (direction) {
      case TArrowDirection::Left: canvas_.VLine(cx + i - 2, cy - i, cy + i + 1, clBlack); break;
      case TArrowDirection::Right: canvas_.VLine(cx + 1 - i, cy - i, cy + i + 1, clBlack); break;
      case TArrowDirection::Up: canvas_.HLine(cx - i, cx + i + 1, cy + i - 2, clBlack); break;
      case TArrowDirection::Down: canvas_.HLine(cx - i, cx + i + 1, cy + 1 - i, clBlack); break;
    }
  }
}

void TClassicPainter::ScrollTrack(const TRect& r) {
  for (int y = r.Top; y < r.Bottom; ++y) {
    for (int x = r.Left; x < r.Right; ++x) {
      // The checker is taken from absolute canvas coordinates, not from r, so tracks drawn
      // separately line up. Pixels with an even x+y get the highlight.
      canvas_.Pixel(x, y, ((x + y) & 1) ? clBtnFace : clBtnHighlight);
    }
  }
}

void TClassicPainter::ScrollThumb(const TRect& r) { RaisedBox(r); }

void TClassicPainter::ScrollCorner(const TRect& r) { canvas_.FillRect(r, clBtnFace); }

void TClassicPainter::StopIcon(int left, int top) {
  // Coordinates are doubled so that the centre, at 15.5 pixels, becomes a whole number. dx and dy
  // are then odd numbers from -31 to 31.
  const int c2 = kIconSize - 1;  // centre at (c2/2, c2/2), in half pixels
  for (int y = 0; y < kIconSize; ++y) {
    for (int x = 0; x < kIconSize; ++x) {
      const int dx = 2 * x - c2;
      const int dy = 2 * y - c2;
      const int d2 = dx * dx + dy * dy;
      // A radius of 30 half-pixels (15 pixels). The outer band from 27 to 30 half-pixels is maroon
      // and the rest red. Corner pixels such as (0, 0) have d2 = 1922 and are left untouched.
      if (d2 <= 30 * 30) {
        canvas_.Pixel(left + x, top + y, d2 >= 27 * 27 ? clMaroon : clRed);
      }
      const int diag1 = std::abs(dx - dy);
      const int diag2 = std::abs(dx + dy);
      // Pixels within 3 half-pixels of either diagonal, inside a 15-half-pixel square, are painted
      // white over the disc. For example, the centre pixel (15, 15) has dx = dy = -1, so it is
      // drawn red and then white.
      if ((diag1 <= 3 || diag2 <= 3) && std::abs(dx) <= 15 && std::abs(dy) <= 15) {
        canvas_.Pixel(left + x, top + y, clWhite);
      }
    }
  }
}
