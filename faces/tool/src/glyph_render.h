// Draws one numeral with FreeType into a white grey raster.
#pragma once

#include <string>

#include "face_settings.h"
#include "image.h"

typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace facetool {

// Owns one FreeType library instance and one loaded font face.
class GlyphRenderer {
public:
    explicit GlyphRenderer(const std::string& font_path);
    ~GlyphRenderer();
    GlyphRenderer(const GlyphRenderer&) = delete;
    GlyphRenderer& operator=(const GlyphRenderer&) = delete;

    // Black numeral on white, anti-aliased; coverage c becomes grey 255 - c.
    // Outline is loaded unhinted so the transform and sub-pixel origin act exactly.
    GrayImage render(int digit, const RenderSettings& settings) const;

    // Exact bounding box of the untransformed, unhinted outline at the given size, 26.6 pixels,
    // y up from the baseline. Used to seed the settings search.
    struct OutlineBox { long x_min, y_min, x_max, y_max; };
    OutlineBox outline_box(int digit, int pixel_size) const;

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

}  // namespace facetool
