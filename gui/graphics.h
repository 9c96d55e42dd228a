// Bitmaps and the canvas every control draws on. All drawing is in
// software, into 32-bit 0x00RRGGBB pixels, and all of it goes through TCanvas.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gui/colors.h"

class TFont;
namespace platform {
struct glyph_mask;
}

// Rectangles are half-open: Right and Bottom lie just outside.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
  TRect Offset(int dx, int dy) const { return {Left + dx, Top + dy, Right + dx, Bottom + dy}; }
  TRect Inflate(int d) const { return {Left - d, Top - d, Right + d, Bottom + d}; }
  TRect Intersect(const TRect& o) const {
    TRect r{std::max(Left, o.Left), std::max(Top, o.Top), std::min(Right, o.Right),
            std::min(Bottom, o.Bottom)};
    return r.IsEmpty() ? TRect{} : r;
  }
  TRect Union(const TRect& o) const {
    if (IsEmpty()) return o;
    if (o.IsEmpty()) return *this;
    return {std::min(Left, o.Left), std::min(Top, o.Top), std::max(Right, o.Right),
            std::max(Bottom, o.Bottom)};
  }
  bool operator==(const TRect&) const = default;
};

inline TRect Bounds(int left, int top, int width, int height) {
  return {left, top, left + width, top + height};
}

class TBitmap {
 public:
  TBitmap() = default;
  TBitmap(int width, int height, std::uint32_t fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  // Every pixel becomes `fill`. When the memory for the new size cannot be
  // had, throws std::bad_alloc and the bitmap stays as it was. The memory
  // held follows the size down as well as up, within a quarter.
  void SetSize(int width, int height, std::uint32_t fill = 0);
  bool Empty() const { return width_ == 0 || height_ == 0; }
  std::size_t AllocatedBytes() const { return pixels_.capacity() * sizeof(std::uint32_t); }

  std::uint32_t* ScanLine(int y) { return pixels_.data() + static_cast<std::size_t>(y) * width_; }
  const std::uint32_t* ScanLine(int y) const {
    return pixels_.data() + static_cast<std::size_t>(y) * width_;
  }
  std::uint32_t Pixel(int x, int y) const { return ScanLine(y)[x]; }
  const std::uint32_t* Data() const { return pixels_.data(); }
  std::uint32_t* Data() { return pixels_.data(); }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
};

// Draws onto a bitmap through a movable origin and a clip rectangle, both in
// the bitmap's coordinates; the drawing calls take coordinates relative to
// the origin. Nothing outside the clip rectangle is ever touched. The only
// code that writes pixels into a bitmap that is drawn on.
class TCanvas {
 public:
  // System colours come from `scheme`, which must outlive the canvas.
  explicit TCanvas(TBitmap& target, const platform::colour_scheme& scheme = ClassicColorScheme());

  int OriginX() const { return origin_x_; }
  int OriginY() const { return origin_y_; }
  const TRect& ClipRect() const { return clip_; }
  void SetOrigin(int x, int y) { origin_x_ = x; origin_y_ = y; }
  // Narrows the clip to `r` (given relative to the origin). TClipScope
  // narrows it for a scope and puts it back.
  void IntersectClip(const TRect& r);
  void SetClip(const TRect& bitmap_rect);

  void FillRect(const TRect& r, TColor color);
  void Pixel(int x, int y, TColor color);
  void InvertPixel(int x, int y);  // every colour bit flipped
  void HLine(int x0, int x1, int y, TColor color);  // x0 .. x1-1
  void VLine(int x, int y0, int y1, TColor color);  // y0 .. y1-1
  void FrameRect(const TRect& r, TColor color);
  // Top-left edges in one colour, bottom-right in the other, one pixel wide:
  // the top row stops short of the top-right corner, which belongs with the
  // right edge, and the bottom row runs the whole width.
  void Frame3D(const TRect& r, TColor top_left, TColor bottom_right);
  // Copies `bitmap` with its top-left corner at (x, y), clipped.
  void Draw(int x, int y, const TBitmap& bitmap);
  // Draws a line of text with the top of its cell at y, in the font's colour
  // or the one given: each glyph's coverage blended over what is there, and
  // a line under it when the font is underlined.
  void TextOut(int x, int y, std::string_view utf8, const TFont& font);
  void TextOut(int x, int y, std::string_view utf8, const TFont& font, TColor color);

 private:
  // Blends `rgb` by the mask's coverage, its top-left at (left, top) in the
  // bitmap's coordinates.
  void BlendMask(int left, int top, const platform::glyph_mask& mask, std::uint32_t rgb);

  TBitmap* target_;
  const platform::colour_scheme* scheme_;
  int origin_x_ = 0;
  int origin_y_ = 0;
  TRect clip_;
};

// Narrows a canvas's clip, and may move its origin, for as long as it
// lives; then both are back as they were, also when an exception ends the
// scope. Scopes nest.
class TClipScope {
 public:
  // Clips to `r`, given relative to the current origin, within the clip.
  TClipScope(TCanvas& canvas, const TRect& r);
  // The same, then moves the origin to (x, y), also relative to the current
  // origin.
  TClipScope(TCanvas& canvas, const TRect& r, int x, int y);
  ~TClipScope();
  TClipScope(const TClipScope&) = delete;
  TClipScope& operator=(const TClipScope&) = delete;

 private:
  TCanvas& canvas_;
  TRect clip_;
  int origin_x_;
  int origin_y_;
};
