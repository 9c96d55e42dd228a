// The DIB section behind each window.
#include "platform/win32/win32_surface.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace platform::win32 {

surface::~surface() {
  // The DC's original object goes back in first, so that the DIB is no longer selected into the DC
  // when it is deleted.
  if (dc_ && previous_) SelectObject(dc_, previous_);
  if (bitmap_) DeleteObject(bitmap_);
  if (dc_) DeleteDC(dc_);
}

void surface::resize(int width, int height, std::uint32_t fill) {
  width = std::max(1, width);
  height = std::max(1, height);
  // Sizes below 1 were raised to 1 above; an unchanged size keeps the picture as it is and ignores
  // `fill`.
  if (width == width_ && height == height_) return;
  if (!dc_) {
    dc_ = CreateCompatibleDC(nullptr);
    if (!dc_) throw std::runtime_error("Cannot make a device context for a window's picture");
  }
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // negative: top row first, as the program's buffers
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;  // B, G, R, unused in memory: 0x00RRGGBB as a 32-bit value
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) throw std::runtime_error("Cannot make a window's picture of " +
                                                 std::to_string(width) + "x" + std::to_string(height));
  auto* fresh = static_cast<std::uint32_t*>(bits);
  std::fill(fresh, fresh + static_cast<std::size_t>(width) * height, fill);
  // Shrinking or growing each side keeps the overlap: 100x50 to 80x60 keeps 80x50, and rows 50 to
  // 59 stay `fill`. On the first call width_ and height_ are 0, so nothing is copied from the null
  // bits_.
  const int keep_w = std::min(width, width_);
  const int keep_h = std::min(height, height_);
  for (int y = 0; y < keep_h; ++y) {
    std::memcpy(fresh + static_cast<std::size_t>(y) * width, bits_ + static_cast<std::size_t>(y) * width_,
                static_cast<std::size_t>(keep_w) * 4);
  }
  HGDIOBJ old = SelectObject(dc_, bitmap);
  // Only the first selection returns the DC's own object; later ones return the old DIB, which is
  // deleted below now that it is deselected.
  if (!previous_) previous_ = old;
  if (bitmap_) DeleteObject(bitmap_);
  bitmap_ = bitmap;
  bits_ = fresh;
  width_ = width;
  height_ = height;
}

rect surface::copy_in(const pixels_view& pixels, rect area) {
  // Source and picture share coordinates, so one clip serves both: area {-5, 0, 20, 10} on a
  // picture 10 wide gives x0 0 and x1 10.
  const int x0 = std::max({0, area.x});
  const int y0 = std::max({0, area.y});
  const int x1 = std::min({area.x + area.width, pixels.width, width_});
  const int y1 = std::min({area.y + area.height, pixels.height, height_});
  if (x1 <= x0 || y1 <= y0 || !pixels.pixels) return {};
  for (int y = y0; y < y1; ++y) {
    std::memcpy(bits_ + static_cast<std::size_t>(y) * width_ + x0,
                pixels.pixels + static_cast<std::size_t>(y) * pixels.stride + x0,
                static_cast<std::size_t>(x1 - x0) * 4);
  }
  return {x0, y0, x1 - x0, y1 - y0};
}

void surface::draw(HDC dc, const RECT& area) const {
  if (!dc_) return;
  // Pending GDI work is flushed before the blit.
  GdiFlush();
  BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, dc_, area.left,
         area.top, SRCCOPY);
}

}  // namespace platform::win32
