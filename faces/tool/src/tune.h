// Search for FreeType settings whose decoded numeral spans exactly the required extent.
#pragma once

#include <iosfwd>

#include "face_settings.h"
#include "glyph_render.h"

namespace facetool {

// Decoded (float IDCT) dark extent of the numeral rendered with `settings` and encoded
// at the faces' quality. Ground clean-up and length padding come later and leave the dark
// pixels as they are, so this is the extent the finished file shows.
Box rendered_extent(const GlyphRenderer& renderer, int digit, const RenderSettings& settings);

// Starting from an unscaled outline at `pixel_size`, grid-searches the x scale and pen
// x offset, then the y scale and baseline, until the decoded extent matches the target.
// Deterministic: the same inputs always give the same settings. Returns false if no
// matching settings were found (the best attempt is still stored in `out`).
bool tune_face(const GlyphRenderer& renderer, const FaceTarget& target, int pixel_size, long embolden,
               RenderSettings& out, std::ostream& log);

}  // namespace facetool
