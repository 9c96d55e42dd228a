// The canvas's clip-and-fill loops, glyph blending among them.
#include "gui/graphics.h"

#include "gui/font.h"
#include "gui/utf8.h"
#include "platform/font_face.h"

TBitmap::TBitmap(int width, int height, std::uint32_t fill) { SetSize(width, height, fill); }

void TBitmap::SetSize(int width, int height, std::uint32_t fill) {
  width = std::max(0, width);
  height = std::max(0, height);
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  // The buffer is reallocated when it must grow, or when it would keep more than a quarter of its
  // count unused. With capacity 1000, a count of 700 leaves 300 > 175 unused, so a fresh buffer is
  // made. A count of 900 leaves 100 ≤ 225, so the buffer is reused.
  if (count > pixels_.capacity() || pixels_.capacity() - count > count / 4) {
    std::vector<std::uint32_t> fresh(count, fill);  // may throw: nothing has changed yet
    pixels_.swap(fresh);
  } else {
    pixels_.assign(count, fill);  // within what is held: allocates nothing
  }
  // The size fields change only after the pixels have been had, so a throw leaves the bitmap at
  // its old size.
  width_ = width;
  height_ = height;
}

TCanvas::TCanvas(TBitmap& target, const platform::colour_scheme& scheme)
    : target_(&target), scheme_(&scheme), clip_{0, 0, target.Width(), target.Height()} {}

void TCanvas::IntersectClip(const TRect& r) {
  // `r` is given in canvas coordinates and moved by the origin into bitmap coordinates. The clip
  // can only shrink here.
  clip_ = clip_.Intersect(r.Offset(origin_x_, origin_y_));
}

void TCanvas::SetClip(const TRect& bitmap_rect) {
  // Unlike IntersectClip, this replaces the clip, so it can widen it, though never past the
  // bitmap's edges.
  clip_ = bitmap_rect.Intersect({0, 0, target_->Width(), target_->Height()});
}

void TCanvas::FillRect(const TRect& r, TColor color) {
  const TRect area = r.Offset(origin_x_, origin_y_).Intersect(clip_);
  if (area.IsEmpty()) return;
  const std::uint32_t px = ColorToRGB(color, *scheme_);
  // Rectangles are half-open: Right and Bottom are not filled.
  for (int y = area.Top; y < area.Bottom; ++y) {
    std::uint32_t* row = target_->ScanLine(y);
    std::fill(row + area.Left, row + area.Right, px);
  }
}

void TCanvas::Pixel(int x, int y, TColor color) {
  x += origin_x_;
  y += origin_y_;
  if (clip_.Contains(x, y)) target_->ScanLine(y)[x] = ColorToRGB(color, *scheme_);
}

void TCanvas::InvertPixel(int x, int y) {
  x += origin_x_;
  y += origin_y_;
  // Only the low three bytes are flipped; the top byte is kept.
  if (clip_.Contains(x, y)) target_->ScanLine(y)[x] ^= 0xFFFFFFu;
}

void TCanvas::HLine(int x0, int x1, int y, TColor color) { FillRect({x0, y, x1, y + 1}, color); }

void TCanvas::VLine(int x, int y0, int y1, TColor color) { FillRect({x, y0, x + 1, y1}, color); }

void TCanvas::FrameRect(const TRect& r, TColor color) {
  if (r.IsEmpty()) return;
  HLine(r.Left, r.Right, r.Top, color);
  HLine(r.Left, r.Right, r.Bottom - 1, color);
  VLine(r.Left, r.Top, r.Bottom, color);
  VLine(r.Right - 1, r.Top, r.Bottom, color);
}

void TCanvas::Frame3D(const TRect& r, TColor top_left, TColor bottom_right) {
  if (r.IsEmpty()) return;
  // The top-left lines stop one pixel short, so the far corners take the bottom-right colour. For
  // {0,0,10,10}, the top row covers x 0 to 8 and the bottom row x 0 to 9.
  HLine(r.Left, r.Right - 1, r.Top, top_left);
  VLine(r.Left, r.Top, r.Bottom - 1, top_left);
  VLine(r.Right - 1, r.Top, r.Bottom, bottom_right);
  HLine(r.Left, r.Right, r.Bottom - 1, bottom_right);
}

void TCanvas::Draw(int x, int y, const TBitmap& bitmap) {
  const TRect dest = Bounds(x + origin_x_, y + origin_y_, bitmap.Width(), bitmap.Height());
  const TRect area = dest.Intersect(clip_);
  if (area.IsEmpty()) return;
  for (int row = area.Top; row < area.Bottom; ++row) {
    const std::uint32_t* src = bitmap.ScanLine(row - dest.Top) + (area.Left - dest.Left);
    // Source pixels are copied as they are, with no blending.
    std::copy(src, src + area.Width(), target_->ScanLine(row) + area.Left);
  }
}

void TCanvas::TextOut(int x, int y, std::string_view utf8, const TFont& font) {
  TextOut(x, y, utf8, font, font.Color());
}

void TCanvas::TextOut(int x, int y, std::string_view utf8, const TFont& font, TColor color) {
  platform::font_face& face = font.Face();
  const std::uint32_t rgb = ColorToRGB(color, *scheme_);
  int pen_x = x + origin_x_;
  const int baseline = y + origin_y_ + face.ascent();
  for (std::size_t at = 0; at < utf8.size();) {
    // NextCodePoint moves `at` on past the character it decodes.
    const platform::glyph_mask& g = face.glyph(NextCodePoint(utf8, at));
    BlendMask(pen_x + g.left, baseline - g.top, g, rgb);
    pen_x += g.advance;
  }
  // The underline is drawn one row below the baseline, from the start point to where the pen
  // stopped. It is given in canvas coordinates, so the origin is taken off again.
  if (font.Style() & fsUnderline) HLine(x, pen_x - origin_x_, y + face.ascent() + 1, color);
}

void TCanvas::BlendMask(int left, int top, const platform::glyph_mask& mask, std::uint32_t rgb) {
  const TRect area = Bounds(left, top, mask.width, mask.height).Intersect(clip_);
  for (int py = area.Top; py < area.Bottom; ++py) {
    std::uint32_t* row = target_->ScanLine(py);
    // Coverage rows are found from the mask's own top, so rows clipped away above are skipped.
    const std::uint8_t* cov = mask.coverage.data() + static_cast<std::size_t>(py - top) * mask.width;
    for (int px = area.Left; px < area.Right; ++px) {
      const unsigned a = cov[px - left];
      if (a == 0) continue;
      const std::uint32_t bg = row[px];
      std::uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const unsigned b = (bg >> shift) & 0xFF;
        const unsigned f = (rgb >> shift) & 0xFF;
        // Each of the three low channels is mixed by coverage and rounded. For example, background
        // 0, text 255 and a = 128 give (32640 + 127) / 255 = 128. The top byte of the result is
        // always zero.
        out |= ((b * (255 - a) + f * a + 127) / 255) << shift;
      }
      row[px] = out;
    }
  }
}

TClipScope::TClipScope(TCanvas& canvas, const TRect& r)
    : canvas_(canvas),
      clip_(canvas.ClipRect()),
      origin_x_(canvas.OriginX()),
      origin_y_(canvas.OriginY()) {
  // The clip and origin are saved before the clip is narrowed, so the destructor can put them
  // back.
  canvas.IntersectClip(r);
}

TClipScope::TClipScope(TCanvas& canvas, const TRect& r, int x, int y) : TClipScope(canvas, r) {
  // `r` is taken against the old origin, because the clip is narrowed before the origin moves by x
  // and y.
  canvas.SetOrigin(origin_x_ + x, origin_y_ + y);
}

TClipScope::~TClipScope() {
  // SetClip takes bitmap coordinates, so the order of these two restores does not affect the clip.
  canvas_.SetOrigin(origin_x_, origin_y_);
  canvas_.SetClip(clip_);
}
