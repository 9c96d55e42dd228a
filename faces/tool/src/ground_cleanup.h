// Removes compression ringing from the white ground around the numeral.
#pragma once

#include "image.h"
#include "jpeg_codec.h"

namespace facetool {

struct CleanupReport {
    int blocks = 0;             // luminance blocks whose coefficients were changed
    int changes = 0;            // unit coefficient steps applied in total
    int unresolved_pixels = 0;  // ground pixels still predicted below white
};

// Quantisation leaves faint ringing (values like 253) anywhere in a block that holds part
// of the numeral. For every luminance block that has pixels both inside and outside
// `keep`, this steps single quantised coefficients by +-1, greedily, until an exact IDCT
// puts every visible pixel outside `keep` at 256 or more (so the decoders' clamp gives
// 255 with room for integer-IDCT rounding). A step is refused if it would move any visible
// pixel inside `keep` across the dark threshold (rounded luminance 128), toward it past
// 127/128, or by more than a few grey levels, so the numeral and its dark extent stay as
// they were. Returns the rewritten file.
Bytes clear_ground(const Bytes& file, const Box& keep, CleanupReport& report);

}  // namespace facetool
