// The classic look on tiny bitmaps, pixel for pixel: bevels, the push
// button's faces and caption, the focus mark, the scroll bar's parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <string>
#include <utility>

#include "gui/classic_painter.h"
#include "gui/font.h"
#include "gui/graphics.h"
#include "tests/gui/pixel_rows.h"

namespace {

// The face colour: the bevel bitmaps are filled with it, and the focus test XORs white with it.
constexpr std::uint32_t kFace = 0xD4D0C8;

// The smallest rectangle holding every pixel where a and b differ.
TRect Difference(const TBitmap& a, const TBitmap& b) {
  // An empty rectangle grows by the 1x1 rectangle of each differing pixel. For example,
  // differences at (3, 2) and (5, 4) give {3, 2, 6, 5}.
  TRect out;
  for (int y = 0; y < a.Height(); ++y) {
    for (int x = 0; x < a.Width(); ++x) {
      if (a.Pixel(x, y) != b.Pixel(x, y)) out = out.Union({x, y, x + 1, y + 1});
    }
  }
  return out;
}

struct BevelCase {
  const char* name;
  TBevelStyle style;
  int rings;
  int width, height;
  const char* rows;
  TRect inside;
};

// Bevel draws rings from the outer edge inwards and returns what is left inside. Raised puts W on
// the top and left and S on the bottom and right; Lowered swaps them; Space only shrinks the
// rectangle. With INT_MAX rings on a 4x3 rectangle, the drawing stops once the rectangle is used
// up: the second ring's S overwrites its own W, and {2, 2, 2, 1} comes back.
TEST(ClassicPainter, BevelsDrawTheirRingsInwardsAndGiveWhatIsLeft) {
  const BevelCase cases[] = {
      {"raised, two rings", TBevelStyle::Raised, 2, 6, 5,
       "WWWWWS\n"
       "WWWWSS\n"
       "WW..SS\n"
       "WSSSSS\n"
       "SSSSSS\n",
       {2, 2, 4, 3}},
      {"lowered", TBevelStyle::Lowered, 1, 6, 5,
       "SSSSSW\n"
       "S....W\n"
       "S....W\n"
       "S....W\n"
       "WWWWWW\n",
       {1, 1, 5, 4}},
      {"space: room, no lines", TBevelStyle::Space, 2, 6, 5,
       "......\n"
       "......\n"
       "......\n"
       "......\n"
       "......\n",
       {2, 2, 4, 3}},
      {"wider than the rectangle: stops when it runs out", TBevelStyle::Raised, INT_MAX, 4, 3,
       "WWWS\n"
       "WSSS\n"
       "SSSS\n",
       {2, 2, 2, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap b(c.width, c.height, kFace);
    TCanvas canvas(b);
    EXPECT_EQ(TClassicPainter(canvas).Bevel({0, 0, c.width, c.height}, c.style, c.rings), c.inside);
    EXPECT_EQ(Rows(b), c.rows);
  }
}

struct ButtonCase {
  const char* name;
  TButtonLook look;
  const char* rows;
};

TEST(ClassicPainter, TheButtonFaceIsRaisedFramedOrPushed) {
  const ButtonCase cases[] = {
      {"normal", {},
       "WWWWWWWD\n"
       "W.....SD\n"
       "W.....SD\n"
       "W.....SD\n"
       "WSSSSSSD\n"
       "DDDDDDDD\n"},
      {"default or focused: a black frame around the edges", {.framed = true},
       "00000000\n"
       "0WWWWWD0\n"
       "0W...SD0\n"
       "0WSSSSD0\n"
       "0DDDDDD0\n"
       "00000000\n"},
      {"pushed: flat, framed or not", {.pushed = true, .framed = true},
       "00000000\n"
       "0SSSSSS0\n"
       "0S....S0\n"
       "0S....S0\n"
       "0SSSSSS0\n"
       "00000000\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The starting colour appears nowhere in the expected rows, so Button must paint every pixel
    // of its rectangle.
    TBitmap b(8, 6, 0x123456);  // whatever was there before
    TCanvas canvas(b);
    TFont font;
    TClassicPainter(canvas).Button({0, 0, 8, 6}, "", font, c.look);
    EXPECT_EQ(Rows(b), c.rows);
  }
}

// The rectangle {0, 0, 11, 10} inset by 4 is {4, 4, 7, 6}, whose outline is six pixels.
TEST(ClassicPainter, TheFocusedButtonAddsOnlyTheDottedMarkFourPixelsIn) {
  TFont font;
  TBitmap framed(11, 10), focused(11, 10);
  TCanvas a(framed), b(focused);
  TClassicPainter(a).Button({0, 0, 11, 10}, "", font, {.framed = true});
  TClassicPainter(b).Button({0, 0, 11, 10}, "", font, {.framed = true, .focused = true});
  // The mark's outline is (4, 4) .. (6, 5): its corners at even steps from
  // the top-left one are inverted, the rest left alone.
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 11; ++x) {
      // Only the outline pixels whose x + y is even, (4, 4), (6, 4) and (5, 5), are inverted. Each
      // becomes the face colour XOR white, and every other pixel matches the framed button.
      const bool dotted = (x == 4 && y == 4) || (x == 6 && y == 4) || (x == 5 && y == 5);
      EXPECT_EQ(focused.Pixel(x, y), dotted ? (kFace ^ 0xFFFFFF) : framed.Pixel(x, y)) << x << "," << y;
    }
  }
}

TEST(ClassicPainter, TheCaptionIsCentredInsideTheEdgesAndMovesWhenPushed) {
  TFont font;
  const TRect r{0, 0, 40, 20};
  auto paint = [&](TBitmap& b, std::string_view caption, const TButtonLook& look) {
    b.SetSize(r.Width(), r.Height());
    TCanvas canvas(b);
    canvas.SetOrigin(0, 0);
    TClassicPainter(canvas).Button(r, caption, font, look);
  };
  TBitmap bare, normal, pushed_bare, pushed;
  paint(bare, "", {});
  paint(normal, "OK", {});
  paint(pushed_bare, "", {.pushed = true});
  paint(pushed, "OK", {.pushed = true});
  // Since bare and normal differ only by the caption, their difference is the caption's ink box. A
  // |Left + Right - Width| of at most 2 puts its centre within one pixel of the middle.
  const TRect text = Difference(bare, normal);
  ASSERT_FALSE(text.IsEmpty());
  EXPECT_LE(std::abs((text.Left + text.Right) - r.Width()), 2) << "centred across";
  // Each pushed caption is compared with the pushed bare face, because the pushed face differs
  // from the raised one. The caption's ink box is the unpushed one moved by (1, 1).
  EXPECT_EQ(Difference(pushed_bare, pushed), text.Offset(1, 1)) << "one pixel down and right";

  // Too long for the button: clipped where the outer edges end.
  TBitmap crowded;
  // This caption is far wider than 40 pixels, so its ink reaches both sides and shows the clip at
  // r inset by 2, which is x from 2 to 38.
  paint(crowded, "Бросить кости Бросить кости", {});
  const TRect ink = Difference(bare, crowded);
  EXPECT_EQ(ink.Left, 2);
  EXPECT_EQ(ink.Right, r.Width() - 2);
  EXPECT_EQ(ink.Union(r.Inflate(-2)), r.Inflate(-2));
}

TEST(ClassicPainter, ADisabledCaptionIsEmbossedInHighlightAndShadow) {
  TFont font;
  // Blue is enough to tell: face 0xC8, shadow 0x80, highlight 0xFF, text 0.
  auto darkest_and_lighter = [&](bool enabled) {
    TBitmap b(40, 20);
    TCanvas canvas(b);
    TClassicPainter(canvas).Button({0, 0, 40, 20}, "OK", font, {.enabled = enabled});
    std::uint32_t darkest = 0xFF;
    int lighter = 0;  // than the face
    // Starting at 3 keeps the button's two edge rings, whose highlight is white, out of both
    // counts.
    for (int y = 3; y < 17; ++y) {
      for (int x = 3; x < 37; ++x) {
        const std::uint32_t blue = b.Pixel(x, y) & 0xFF;
        darkest = std::min(darkest, blue);
        lighter += blue > 0xC8;
      }
    }
    return std::pair{darkest, lighter};
  };
  const auto [enabled_darkest, enabled_lighter] = darkest_and_lighter(true);
  const auto [disabled_darkest, disabled_lighter] = darkest_and_lighter(false);
  EXPECT_LT(enabled_darkest, 0x80u) << "black text";
  EXPECT_EQ(enabled_lighter, 0);
  // Disabled text is never darker than the shadow (0x80) and stays darker than the face (0xC8),
  // and some highlight pixels brighter than the face appear next to it.
  EXPECT_GE(disabled_darkest, 0x80u) << "grey text, never darker than the shadow";
  EXPECT_LT(disabled_darkest, 0xC8u);
  EXPECT_GT(disabled_lighter, 0) << "its highlight a pixel down and right";
}

// FocusRect inverts the outline pixels whose x + y is even. For example, (5, 1) and (0, 2) flip
// while (5, 2) does not. Since it works by XOR, drawing the same rectangle again restores the
// black.
TEST(ClassicPainter, TheFocusRectangleInvertsEveryOtherPixelOfItsOutline) {
  TBitmap b(6, 4, 0);
  TCanvas c(b);
  TClassicPainter painter(c);
  painter.FocusRect({0, 0, 6, 4});
  const std::uint32_t i = 0xFFFFFF;
  const std::uint32_t expected[4][6] = {
      {i, 0, i, 0, i, 0}, {0, 0, 0, 0, 0, i}, {i, 0, 0, 0, 0, 0}, {0, i, 0, i, 0, i}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(b.Pixel(x, y), expected[y][x]) << x << "," << y;
  }
  painter.FocusRect({0, 0, 6, 4});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(b.Pixel(x, y), 0u) << "drawn twice, it is gone";
  }
}

TEST(ClassicPainter, TheThumbIsARaisedBoxWithTwoEdges) {
  TBitmap b(4, 4, 0);
  TCanvas c(b);
  // The bitmap starts black, so an unpainted pixel would show. The outer ring's top and left come
  // out in the face colour, the inner ring in W and S, and the outer bottom and right in D.
  TClassicPainter(c).ScrollThumb({0, 0, 4, 4});
  EXPECT_EQ(Rows(b),
            "...D\n"
            ".WSD\n"
            ".SSD\n"
            "DDDD\n");
}

struct ArrowCase {
  TArrowDirection direction;
  int tip_x, tip_y;    // the one-pixel point
  TRect base;          // the seven-pixel line across from it
};

// The arrow is 1 + 3 + 5 + 7 = 16 black pixels. For Left, the tip is at (6, 8), the lines run
// across x 6 to 9, and the seven-pixel base is column 9, y 5 to 11. (1, 1) and (15, 15) check that
// the arrow sits on a raised box.
TEST(ClassicPainter, ArrowButtonsPointTheWayTheyScroll) {
  // On a 16-pixel button the centre is (8, 8); the arrow is four lines, 1
  // to 7 pixels long, with its tip two pixels before the centre.
  const ArrowCase cases[] = {
      {TArrowDirection::Left, 6, 8, {9, 5, 10, 12}},
      {TArrowDirection::Right, 9, 8, {6, 5, 7, 12}},
      {TArrowDirection::Up, 8, 6, {5, 9, 12, 10}},
      {TArrowDirection::Down, 8, 9, {5, 6, 12, 7}},
  };
  for (const auto& c : cases) {
    // The enum class is cast to int so the trace can print it.
    SCOPED_TRACE(static_cast<int>(c.direction));
    TBitmap b(16, 16);
    TCanvas canvas(b);
    TClassicPainter(canvas).ScrollArrow({0, 0, 16, 16}, c.direction);
    int black = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) black += b.Pixel(x, y) == 0;
    }
    EXPECT_EQ(black, 1 + 3 + 5 + 7);
    EXPECT_EQ(b.Pixel(c.tip_x, c.tip_y), 0u);
    for (int y = c.base.Top; y < c.base.Bottom; ++y) {
      for (int x = c.base.Left; x < c.base.Right; ++x) EXPECT_EQ(b.Pixel(x, y), 0u) << x << "," << y;
    }
    EXPECT_EQ(b.Pixel(1, 1), 0xFFFFFFu) << "on a raised box";
    EXPECT_EQ(b.Pixel(15, 15), 0x404040u);
  }
}

// The checker is W wherever x + y is even on the canvas. The second track starts at x = 1, so its
// first pixel (1, 0) is not W. If the pattern were counted from each track's own left edge, that
// pixel would be W and the seam would show.
TEST(ClassicPainter, TheTracksCheckerIsFixedToTheCanvasNotToTheTrack) {
  // Two tracks side by side, as a bar repainted in pieces is, make one
  // unbroken checker.
  TBitmap b(5, 2, 0);
  TCanvas c(b);
  TClassicPainter painter(c);
  painter.ScrollTrack({0, 0, 1, 2});
  painter.ScrollTrack({1, 0, 5, 2});
  EXPECT_EQ(Rows(b),
            "W.W.W\n"
            ".W.W.\n");
}

}  // namespace
