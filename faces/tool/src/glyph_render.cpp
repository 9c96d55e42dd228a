// FreeType rendering of a single numeral: transform, optional emboldening, grey raster.
#include "glyph_render.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <stdexcept>

namespace facetool {

namespace {

// Every FreeType call returning an error code goes through here; any non-zero code becomes an
// exception naming the call and the code.
void ft_check(FT_Error err, const char* what) {
    if (err != 0) {
        throw std::runtime_error(std::string("FreeType: ") + what + " failed (error " + std::to_string(err) + ")");
    }
}

}  // namespace

// If opening the face fails, the library is released here, because the destructor does not run
// when a constructor throws.
GlyphRenderer::GlyphRenderer(const std::string& font_path) {
    ft_check(FT_Init_FreeType(&library_), "FT_Init_FreeType");
    FT_Error err = FT_New_Face(library_, font_path.c_str(), 0, &face_);
    if (err != 0) {
        FT_Done_FreeType(library_);
        throw std::runtime_error("FreeType: cannot open font " + font_path);
    }
}

GlyphRenderer::~GlyphRenderer() {
    // The face is released before the library that owns it.
    FT_Done_Face(face_);
    FT_Done_FreeType(library_);
}

GrayImage GlyphRenderer::render(int digit, const RenderSettings& s) const {
    // The size is set again on every call because outline_box also changes it on the same face.
    ft_check(FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(s.pixel_size)), "FT_Set_Pixel_Sizes");

    // FreeType's device space has y pointing up; the picture's rows run down, hence the
    // negated baseline offset.
    FT_Matrix matrix{static_cast<FT_Fixed>(s.scale_x), 0, 0, static_cast<FT_Fixed>(s.scale_y)};
    FT_Vector delta{static_cast<FT_Pos>(s.origin_x), static_cast<FT_Pos>(-s.origin_y)};
    // FT_Load_Glyph applies this transform to the outline as it loads it. Because of that, the
    // emboldening below works in transformed pixels.
    FT_Set_Transform(face_, &matrix, &delta);

    FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>('0' + digit));
    // Glyph index 0 means the font has no glyph for the character.
    if (index == 0) {
        throw std::runtime_error("font has no glyph for digit " + std::to_string(digit));
    }
    // NO_BITMAP forces an outline to be loaded even where the font has embedded bitmaps, so the
    // transform and emboldening always apply.
    ft_check(FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), "FT_Load_Glyph");
    FT_GlyphSlot slot = face_->glyph;
    if (s.embolden != 0) {
        ft_check(FT_Outline_Embolden(&slot->outline, static_cast<FT_Pos>(s.embolden)), "FT_Outline_Embolden");
    }
    // Normal mode gives an 8-bit anti-aliased coverage bitmap, with 0 meaning uncovered and 255
    // fully covered.
    ft_check(FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL), "FT_Render_Glyph");
    // Clears the transform so no later load on this face inherits it.
    FT_Set_Transform(face_, nullptr, nullptr);

    GrayImage img(kFaceSize, kFaceSize, 255);
    const FT_Bitmap& bm = slot->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row) {
        // The shifted origin puts device y = 0 on the picture's top edge, and bitmap_top counts
        // upward from there. For example, bitmap_top = -22 places the first bitmap row on picture
        // row 22.
        const int y = -slot->bitmap_top + static_cast<int>(row);
        if (y < 0 || y >= img.height) continue;
        const unsigned char* src = bm.buffer + static_cast<long>(row) * bm.pitch;
        for (unsigned col = 0; col < bm.width; ++col) {
            const int x = slot->bitmap_left + static_cast<int>(col);
            if (x < 0 || x >= img.width) continue;
            // Bitmap pixels that fall outside the picture were skipped above. Full coverage 255
            // becomes black 0.
            img.at(x, y) = static_cast<std::uint8_t>(255 - src[col]);
        }
    }
    return img;
}

GlyphRenderer::OutlineBox GlyphRenderer::outline_box(int digit, int pixel_size) const {
    ft_check(FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(pixel_size)), "FT_Set_Pixel_Sizes");
    // The transform is cleared so the box describes the plain outline at this size.
    FT_Set_Transform(face_, nullptr, nullptr);
    FT_UInt index = FT_Get_Char_Index(face_, static_cast<FT_ULong>('0' + digit));
    ft_check(FT_Load_Glyph(face_, index, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), "FT_Load_Glyph");
    FT_BBox cbox;
    ft_check(FT_Outline_Get_BBox(&face_->glyph->outline, &cbox), "FT_Outline_Get_BBox");
    // The values are in 26.6 units; for example, an xMax of 3840 is 60 pixels right of the origin.
    return {cbox.xMin, cbox.yMin, cbox.xMax, cbox.yMax};
}

}  // namespace facetool
