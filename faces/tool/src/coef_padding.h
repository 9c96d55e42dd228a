// Lengthens a baseline JPEG to an exact byte count without changing what it decodes to.
#pragma once

#include <cstddef>

#include "image.h"
#include "jpeg_codec.h"

namespace facetool {

struct PaddingReport {
    int blocks = 0;        // luminance blocks that carry padding
    int coefficients = 0;  // non-zero AC coefficients added to them
};

// Re-encodes `base` from its own DCT coefficients (same quantisation tables, Annex K
// Huffman tables, JFIF 1.01 at 96 dpi) after adding coefficients to all-white luminance
// blocks that lie wholly outside `keep_clear`, until the file is exactly `target` bytes.
//
// A padding block has its DC raised so its samples sit far above 255; the added AC
// coefficients are only accepted while every sample of the block, computed with an exact
// IDCT, stays within [kPadSampleMin, kPadSampleMax]. The decoder's clamp then turns the
// whole block into 255, and the upper bound keeps libjpeg's C IDCTs clear of their range
// table's wrap-around (which starts above 639). Chroma blocks are left untouched, so the
// colour upsampling around a padding block sees the same neutral chroma as before.
//
// Throws std::runtime_error if `base` is already longer than `target` or the available
// blocks cannot reach the exact length.
Bytes pad_to_length(const Bytes& base, std::size_t target, const Box& keep_clear, PaddingReport& report);

inline constexpr double kPadSampleMin = 262.0;
inline constexpr double kPadSampleMax = 630.0;

}  // namespace facetool
