// What each of the six faces must look like (numeral extents, file length) and the
// FreeType settings that produce it. The settings come from `facetool --tune N`.
#pragma once

#include <array>
#include <cstddef>

#include "image.h"

namespace facetool {

// Everything FreeType is told when drawing one numeral. All values are integers so the
// table below is exact and the output is reproducible bit for bit.
struct RenderSettings {
    int pixel_size = 0;   // FT_Set_Pixel_Sizes height, pixels per em
    long scale_x = 0;     // FT_Set_Transform matrix xx, 16.16 fixed point
    long scale_y = 0;     // FT_Set_Transform matrix yy, 16.16 fixed point
    long embolden = 0;    // FT_Outline_Embolden strength, 26.6 pixels (0 = none)
    long origin_x = 0;    // pen origin, 26.6 pixels from the picture's left edge
    long origin_y = 0;    // baseline, 26.6 pixels down from the picture's top edge
};

struct FaceTarget {
    int digit = 0;
    Box dark_extent;           // required span of decoded pixels with luminance < 128
    std::size_t file_length = 0;
    RenderSettings render;
};

// DejaVu Sans Bold from Debian's fonts-dejavu-core.
inline constexpr const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

inline constexpr int kJpegQuality = 94;
inline constexpr int kDensityDpi = 96;
inline constexpr int kNumeralMaxColumn = 96;  // no numeral pixel may lie right of this column

// Ground pixels farther than this from the numeral's dark extent must decode to pure white;
// the ground clean-up makes them so.
inline constexpr int kGroundMargin = 2;
// Padding blocks are only placed where they stay at least this far from the dark extent.
inline constexpr int kPaddingClearance = 8;

const std::array<FaceTarget, 6>& face_targets();

}  // namespace facetool
