// Drawing on tiny bitmaps, pixel for pixel: bevels, clipping, the focus
// rectangle, bitmaps, text, and the font's cell height.
#include <gtest/gtest.h>

#include <string>

#include "gui/font.h"
#include "gui/graphics.h"

namespace {

constexpr std::uint32_t W = 0xFFFFFF;  // highlight
constexpr std::uint32_t S = 0x808080;  // shadow
constexpr std::uint32_t F = 0xD4D0C8;  // button face

std::string Rows(const TBitmap& b) {
  std::string out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      const std::uint32_t p = b.Pixel(x, y);
      out += p == W ? 'W' : p == S ? 'S' : p == F ? '.' : p == 0 ? '0' : '?';
    }
    out += '\n';
  }
  return out;
}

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

TEST(Canvas, TheFocusRectangleInvertsEveryOtherPixelOfItsOutline) {
  TBitmap b(6, 4, 0);
  TCanvas c(b);
  c.DrawFocusRect({0, 0, 6, 4});
  const std::uint32_t i = 0xFFFFFF;
  const std::uint32_t expected[4][6] = {
      {i, 0, i, 0, i, 0}, {0, 0, 0, 0, 0, i}, {i, 0, 0, 0, 0, 0}, {0, i, 0, i, 0, i}};
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(b.Pixel(x, y), expected[y][x]) << x << "," << y;
  }
  c.DrawFocusRect({0, 0, 6, 4});
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(b.Pixel(x, y), 0u) << "drawn twice, it is gone";
  }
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

}  // namespace
