// Drawing on tiny bitmaps, pixel for pixel: 3-D frames, clipping and the
// clip scope, bitmaps, text, and the font's cell height.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "gui/font.h"
#include "gui/graphics.h"
#include "platform/font_face.h"
#include "tests/gui/pixel_rows.h"

namespace {

constexpr std::uint32_t W = 0xFFFFFF;  // highlight

TEST(Canvas, Frame3DLightsTopAndLeftAndShadesBottomAndRight) {
  TBitmap b(5, 4, ColorToRGB(clBtnFace));
  TCanvas c(b);
  c.Frame3D({0, 0, 5, 4}, clBtnHighlight, clBtnShadow);
  EXPECT_EQ(Rows(b),
            "WWWWS\n"
            "W...S\n"
            "W...S\n"
            "SSSSS\n");
}

TEST(Canvas, NothingIsDrawnOutsideTheClipOrTheBitmap) {
  TBitmap b(6, 3, 0);
  TCanvas c(b);
  c.SetOrigin(2, 0);
  c.IntersectClip({0, 0, 3, 2});  // bitmap columns 2..4, rows 0..1
  c.FillRect({-10, -10, 10, 10}, clBtnFace);
  EXPECT_EQ(Rows(b),
            "00...0\n"
            "00...0\n"
            "000000\n");
  TBitmap picture(4, 4, W);
  c.SetClip({0, 0, 6, 3});
  c.SetOrigin(0, 0);
  c.Draw(4, 1, picture);  // runs off the right and bottom edges
  EXPECT_EQ(Rows(b),
            "00...0\n"
            "00..WW\n"
            "0000WW\n");
}

TEST(ClipScope, NarrowsClipAndOriginForItsScopeAndPutsBothBack) {
  TBitmap b(6, 3, 0);
  TCanvas c(b);
  {
    TClipScope outer(c, {1, 0, 5, 3}, 1, 0);  // bitmap columns 1..4, origin at column 1
    {
      TClipScope inner(c, {1, 1, 10, 10});  // relative to the moved origin: columns 2.., rows 1..
      c.FillRect({-10, -10, 10, 10}, clBtnFace);
    }
    c.Pixel(0, 0, clBtnHighlight);  // the outer scope's origin is back
    c.Pixel(5, 0, clBtnHighlight);  // column 6: outside the outer clip
  }
  c.Pixel(0, 0, clBtnShadow);  // and now the canvas's own
  EXPECT_EQ(Rows(b),
            "SW0000\n"
            "00...0\n"
            "00...0\n");
}

TEST(ClipScope, PutsTheCanvasBackWhenAnExceptionLeavesIt) {
  TBitmap b(4, 2, 0);
  TCanvas c(b);
  try {
    TClipScope scope(c, {0, 0, 1, 1}, 3, 1);
    throw std::runtime_error("a paint that fails");
  } catch (const std::runtime_error&) {
  }
  c.FillRect({0, 0, 3, 2}, clBtnFace);
  EXPECT_EQ(Rows(b),
            "...0\n"
            "...0\n");
}

TEST(Font, CellHeightFollowsTheFacesWindowsMetrics) {
  // DejaVu Sans stands in for "Tahoma": 13 pixels at 11, 16 at 14.
  const std::pair<int, int> cases[] = {{-11, 13}, {-14, 16}};
  for (const auto& [height, cell] : cases) {
    TFont f;
    f.SetHeight(height);
    EXPECT_EQ(f.TextHeight("0"), cell) << height;
  }
}

TEST(Font, TextIsDrawnInsideTheClipOnly) {
  TFont f;
  TBitmap b(60, 20, W);
  TCanvas c(b);
  c.IntersectClip({0, 0, 30, 20});
  c.TextOut(2, 2, "Бросить", f, clBlack);
  int dark_in = 0;
  int dark_out = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 60; ++x) {
      if (b.Pixel(x, y) != W) (x < 30 ? dark_in : dark_out)++;
    }
  }
  EXPECT_GT(dark_in, 20);
  EXPECT_EQ(dark_out, 0);
  EXPECT_GT(f.TextWidth("Бросить кости"), f.TextWidth("Бросить"));
}

TEST(Font, APositiveHeightIsTheCellOfTheLargestEmThatFitsIt) {
  // Cells of 13 and 16 pixels are the faces of 11 and 14 pixel ems; a cell
  // between two faces' gets the smaller face.
  const std::pair<int, int> cases[] = {{13, -11}, {16, -14}, {17, -14}};
  for (const auto& [cell, em] : cases) {
    TFont by_cell, by_em;
    by_cell.SetHeight(cell);
    by_em.SetHeight(em);
    EXPECT_EQ(&by_cell.Face(), &by_em.Face()) << cell;
    EXPECT_LE(by_cell.TextHeight("0"), cell);
    TFont larger;
    larger.SetHeight(em - 1);
    EXPECT_GT(larger.TextHeight("0"), cell) << cell;
  }
}

TEST(Font, ALargePositiveHeightIsFoundWithoutKeepingEverySizeOpen) {
  // The search may try many sizes; the cache keeps those in use and a few
  // idle ones, not every size tried.
  const std::size_t before = platform::font_face::cached_faces();
  const int em = platform::font_face::em_size_for_cell_height("Tahoma", false, false, 2048);
  EXPECT_LE(platform::font_face::get("Tahoma", false, false, em)->cell_height(), 2048);
  EXPECT_GT(platform::font_face::get("Tahoma", false, false, em + 1)->cell_height(), 2048);
  EXPECT_LE(platform::font_face::cached_faces(), before + 8 + 2);
}

TEST(Canvas, TextBlendsEachChannelByTheGlyphsCoverage) {
  TFont f;
  TBitmap b(40, 16, W);
  TCanvas c(b);
  c.TextOut(1, 1, "Бр", f, clRed);
  int touched = 0;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const std::uint32_t p = b.Pixel(x, y);
      if (p == W) continue;
      ++touched;
      // Red over white: red stays full, green and blue fade together.
      ASSERT_EQ(p >> 16, 0xFFu) << x << "," << y;
      ASSERT_EQ((p >> 8) & 0xFF, p & 0xFF) << x << "," << y;
    }
  }
  EXPECT_GT(touched, 20);
}

TEST(Canvas, AnUnderlinedFontRunsALineUnderTheTextFromThePenToItsEnd) {
  TFont f;
  f.SetStyle(fsUnderline);
  TBitmap b(50, 20, W);
  TCanvas c(b);
  c.SetOrigin(3, 2);
  c.TextOut(1, 0, "ab", f, clBlack);
  const int row = 2 + f.Face().ascent() + 1;
  const int left = 3 + 1;
  const int right = left + f.TextWidth("ab");
  for (int x = 0; x < b.Width(); ++x) {
    const bool under = x >= left && x < right;
    EXPECT_EQ(b.Pixel(x, row), under ? 0x000000u : W) << x;
  }
}

}  // namespace
