// A window's picture as the program last presented it: a top-down 32-bit DIB
// section of the client's size, from which WM_PAINT draws whatever Windows
// asks for, also while a modal loop of the system's (a message box, a move
// of the frame) keeps the program's own loop from running.
#pragma once

#include <windows.h>

#include "platform/display.h"

namespace platform::win32 {

class surface {
 public:
  surface() = default;
  ~surface();
  surface(const surface&) = delete;
  surface& operator=(const surface&) = delete;

  // Makes the DIB `width` x `height` (at least 1 x 1), keeping what fits of
  // the old picture; the rest is `fill` (0x00RRGGBB).
  void resize(int width, int height, std::uint32_t fill);
  int width() const { return width_; }
  int height() const { return height_; }

  // Copies `area` of `pixels` (client coordinates, clipped to both) in.
  // Returns the part copied; empty when nothing was.
  rect copy_in(const pixels_view& pixels, rect area);
  // Draws `area` of the picture onto `dc` at the same place.
  void draw(HDC dc, const RECT& area) const;

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  std::uint32_t* bits_ = nullptr;  // width_ * height_ pixels, top row first
  int width_ = 0;
  int height_ = 0;
};

}  // namespace platform::win32
