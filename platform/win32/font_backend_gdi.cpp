// The text backend of Windows: GDI gives the face for the family (its own
// substitutes included), measures it and rasterises each glyph outline into
// coverage. The cell metrics are GDI's own text metrics (tmAscent and
// tmDescent), which it takes from the face's usWinAscent and usWinDescent.
// Antialiased unless the user has turned font smoothing off; ClearType's
// colour fringes are not used, the canvas blends one coverage value.
#include <windows.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "platform/font_backend.h"
#include "platform/win32/wide_text.h"

namespace platform::text_backend {

namespace {

bool FontSmoothing() {
  BOOL on = TRUE;
  if (!SystemParametersInfoW(SPI_GETFONTSMOOTHING, 0, &on, 0)) return true;
  return on != FALSE;
}

}  // namespace

struct face_handle {
  HDC dc = nullptr;  // a memory DC that holds the font selected
  HFONT font = nullptr;
  HGDIOBJ previous = nullptr;
  UINT format = GGO_GRAY8_BITMAP;
  ~face_handle() {
    if (dc && previous) SelectObject(dc, previous);
    if (font) DeleteObject(font);
    if (dc) DeleteDC(dc);
  }
};

opened_face open_face(const std::string& family, bool bold, bool italic, int pixel_size) {
  auto handle = std::make_unique<face_handle>();
  handle->dc = CreateCompatibleDC(nullptr);
  if (!handle->dc) throw std::runtime_error("Cannot make a device context to measure text in");
  LOGFONTW lf{};
  lf.lfHeight = -pixel_size;  // negative: the em (character height), not the cell
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = italic ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_TT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  const std::wstring name = win32::utf16_from_utf8(family).substr(0, LF_FACESIZE - 1);
  name.copy(lf.lfFaceName, name.size());
  handle->font = CreateFontIndirectW(&lf);
  if (!handle->font) throw std::runtime_error("Windows gives no font for \"" + family + "\"");
  handle->previous = SelectObject(handle->dc, handle->font);
  TEXTMETRICW tm{};
  if (!GetTextMetricsW(handle->dc, &tm)) {
    throw std::runtime_error("Cannot measure the font \"" + family + "\" at " +
                             std::to_string(pixel_size) + " px");
  }
  handle->format = FontSmoothing() ? GGO_GRAY8_BITMAP : GGO_BITMAP;
  opened_face opened;
  opened.ascent = tm.tmAscent;
  opened.descent = tm.tmDescent;
  opened.handle = handle.release();
  return opened;
}

glyph_mask render_glyph(face_handle& face, char32_t c) {
  glyph_mask g;
  // GDI takes the character as one UTF-16 unit.
  if (c > 0xFFFF || (c >= 0xD800 && c <= 0xDFFF)) return g;
  const UINT ch = static_cast<UINT>(c);
  GLYPHMETRICS gm{};
  const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
  const DWORD size = GetGlyphOutlineW(face.dc, ch, face.format, &gm, 0, nullptr, &identity);
  if (size == GDI_ERROR) return g;
  g.advance = gm.gmCellIncX;
  if (size == 0) return g;  // a blank such as the space: an advance and no pixels
  std::unique_ptr<BYTE[]> bits(new BYTE[size]);
  if (GetGlyphOutlineW(face.dc, ch, face.format, &gm, size, bits.get(), &identity) == GDI_ERROR) {
    return glyph_mask{};
  }
  g.left = gm.gmptGlyphOrigin.x;
  g.top = gm.gmptGlyphOrigin.y;
  g.width = static_cast<int>(gm.gmBlackBoxX);
  g.height = static_cast<int>(gm.gmBlackBoxY);
  g.advance = gm.gmCellIncX;
  g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
  const bool mono = face.format == GGO_BITMAP;
  // Rows are padded to whole 32-bit words, top row first.
  const std::size_t pitch = mono ? ((static_cast<std::size_t>(g.width) + 31) / 32) * 4
                                 : ((static_cast<std::size_t>(g.width) + 3) / 4) * 4;
  if (pitch * static_cast<std::size_t>(g.height) > size) return glyph_mask{};
  for (int y = 0; y < g.height; ++y) {
    const BYTE* row = bits.get() + pitch * static_cast<std::size_t>(y);
    for (int x = 0; x < g.width; ++x) {
      std::uint8_t a = 0;
      if (mono) {
        a = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else {
        // GGO_GRAY8_BITMAP has 65 levels, 0 to 64.
        const unsigned level = row[x] > 64 ? 64u : row[x];
        a = static_cast<std::uint8_t>((level * 255 + 32) / 64);
      }
      g.coverage[static_cast<std::size_t>(y) * g.width + x] = a;
    }
  }
  return g;
}

void close_face(face_handle* face) { delete face; }

}  // namespace platform::text_backend
