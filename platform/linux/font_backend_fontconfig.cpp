// The text backend of Linux and other fontconfig systems: fontconfig picks
// the file and the rendering settings, FreeType sizes and renders it. The
// cell metrics come from the face's OS/2 table (hhea where it has none), each
// of ascent and descent rounded to whole pixels, as the platform's text
// metrics are. Only this file includes fontconfig and FreeType headers.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <memory>
#include <stdexcept>

#include "platform/font_backend.h"

namespace platform::text_backend {

namespace {

// Started once per process; if FT_Init_FreeType fails, the throw leaves the static unset, so the
// next call tries again.
FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) throw std::runtime_error("Cannot start the FreeType font library");
    return lib;
  }();
  return library;
}

// Rounds value * num / den to the nearest integer, halves away from zero.
int RoundedScale(long value, long num, long den) {
  // Example: 1901 units at 16 px on a 2048-unit em give n = 30416 and (60832 + 2048) / 4096 = 15;
  // -3 * 1 / 2 gives -((6 + 2) / 4) = -2.
  const long n = value * num;
  return static_cast<int>(n >= 0 ? (2 * n + den) / (2 * den) : -((-2 * n + den) / (2 * den)));
}

struct Match {
  std::string file;
  int index = 0;
  FT_Int32 load_flags = FT_LOAD_DEFAULT;
  FT_Render_Mode render_mode = FT_RENDER_MODE_NORMAL;
};

Match MatchFont(const std::string& family, bool bold, bool italic, int pixel_size) {
  // Initialised once; if FcInit fails, every later match throws.
  static const bool ready = FcInit() == FcTrue;
  if (!ready) throw std::runtime_error("Cannot start fontconfig");
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, pixel_size);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // Both substitutions must be applied, in this order, before FcFontMatch; they fill in aliases
  // and the user's rendering preferences.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (!found) {
    throw std::runtime_error("No font found for \"" + family + "\"; install fonts-dejavu-core");
  }
  Match m;
  FcChar8* file = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) == FcResultMatch && file) {
    m.file = reinterpret_cast<const char*>(file);
  }
  FcPatternGetInteger(found, FC_INDEX, 0, &m.index);
  // These values stand when the matched pattern lacks the property.
  FcBool antialias = FcTrue, hinting = FcTrue, autohint = FcFalse;
  int hint_style = FC_HINT_SLIGHT;
  FcPatternGetBool(found, FC_ANTIALIAS, 0, &antialias);
  FcPatternGetBool(found, FC_HINTING, 0, &hinting);
  FcPatternGetBool(found, FC_AUTOHINT, 0, &autohint);
  FcPatternGetInteger(found, FC_HINT_STYLE, 0, &hint_style);
  FcPatternDestroy(found);
  if (m.file.empty()) throw std::runtime_error("No font file found for \"" + family + "\"");

  // No antialiasing gives one-bit masks; hinting off or hintnone loads unhinted outlines;
  // hintslight uses FreeType's light target, and medium or full uses the normal one.
  if (!antialias) {
    m.load_flags = FT_LOAD_TARGET_MONO;
    m.render_mode = FT_RENDER_MODE_MONO;
  } else if (!hinting || hint_style == FC_HINT_NONE) {
    m.load_flags = FT_LOAD_NO_HINTING;
  } else if (hint_style == FC_HINT_SLIGHT) {
    m.load_flags = FT_LOAD_TARGET_LIGHT;
  } else {
    m.load_flags = FT_LOAD_TARGET_NORMAL;
  }
  if (autohint) m.load_flags |= FT_LOAD_FORCE_AUTOHINT;
  return m;
}

}  // namespace

struct face_handle {
  FT_Face face = nullptr;
  Match match;
  ~face_handle() {
    if (face) FT_Done_Face(face);
  }
};

opened_face open_face(const std::string& family, bool bold, bool italic, int pixel_size) {
  // Owned by a unique_ptr until the end, so a throw after FT_New_Face still closes the face
  // through ~face_handle.
  auto handle = std::make_unique<face_handle>();
  handle->match = MatchFont(family, bold, italic, pixel_size);
  const std::string& file = handle->match.file;
  if (FT_New_Face(Library(), file.c_str(), handle->match.index, &handle->face) != 0) {
    throw std::runtime_error("Cannot open the font file " + file);
  }
  FT_Face face = handle->face;
  if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixel_size)) != 0) {
    throw std::runtime_error("Cannot size the font " + file + " to " + std::to_string(pixel_size) +
                             " px");
  }
  // A face reporting zero units per em is scaled as 2048, which keeps the divisions off zero.
  const long upem = face->units_per_EM ? face->units_per_EM : 2048;
  long ascent_units = face->ascender;
  long descent_units = -face->descender;
  // An OS/2 version of 0xFFFF is taken as no OS/2 table; with neither table, the face's own
  // ascender and descender stay.
  if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
      os2 && os2->version != 0xFFFF) {
    ascent_units = os2->usWinAscent;
    descent_units = os2->usWinDescent;
  } else if (const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA))) {
    ascent_units = hhea->Ascender;
    descent_units = -hhea->Descender;
  }
  opened_face opened;
  // With usWinAscent 1901, usWinDescent 483, 16 px and 2048 units per em, ascent is 15 and descent
  // 4, a 19-pixel cell.
  opened.ascent = RoundedScale(ascent_units, pixel_size, upem);
  opened.descent = RoundedScale(descent_units, pixel_size, upem);
  // Ownership passes to the caller, to be freed through close_face.
  opened.handle = handle.release();
  return opened;
}

glyph_mask render_glyph(face_handle& handle, char32_t c) {
  glyph_mask g;
  FT_Face face = handle.face;
  const FT_UInt index = FT_Get_Char_Index(face, c);
  // On a load or render failure the mask stays empty, with zero advance.
  if (FT_Load_Glyph(face, index, handle.match.load_flags) != 0 ||
      FT_Render_Glyph(face->glyph, handle.match.render_mode) != 0) {
    return g;
  }
  const FT_Bitmap& bm = face->glyph->bitmap;
  g.left = face->glyph->bitmap_left;
  g.top = face->glyph->bitmap_top;
  g.width = static_cast<int>(bm.width);
  g.height = static_cast<int>(bm.rows);
  // The advance is 26.6 fixed point; adding 32 before the shift rounds to the nearest pixel, so
  // 615 (9.61 px) becomes 10.
  g.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
  for (int y = 0; y < g.height; ++y) {
    const unsigned char* row = bm.buffer + static_cast<long>(y) * bm.pitch;
    for (int x = 0; x < g.width; ++x) {
      std::uint8_t a = 0;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // One-bit rows pack eight pixels per byte, high bit first: column 10 is byte 1 under mask
        // 0x20, giving full or no coverage.
        a = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else {
        a = row[x];
      }
      g.coverage[static_cast<std::size_t>(y) * g.width + x] = a;
    }
  }
  return g;
}

// Frees a handle from open_face; ~face_handle closes its FreeType face.
void close_face(face_handle* face) { delete face; }

}  // namespace platform::text_backend
