// Access to a JPEG's quantised DCT coefficients, rewriting them as a complete file, and an
// exact (double precision) IDCT of single blocks for predicting what decoders will show.
#pragma once

#include <array>

#include "jpeg_codec.h"

namespace facetool {

// Holds a decompressor that has read a file's coefficients; they can be edited in place
// and written out again any number of times.
class Transcoder {
public:
    explicit Transcoder(const Bytes& file);
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    const jpeg_component_info& luma() const { return src_.comp_info[0]; }
    // Natural-order luminance quantiser.
    const UINT16* luma_quant() const { return src_.comp_info[0].quant_table->quantval; }

    // Natural-order coefficients of luminance block (bx, by); valid until the next call.
    JCOEF* block(int bx, int by);

    // The current coefficients as a complete file: same quantisation tables, Annex K
    // Huffman tables (no optimisation), no restarts, JFIF 1.01 at 96 dpi.
    Bytes write();

private:
    Bytes file_;  // the source manager reads from this buffer until destruction
    jpeg_decompress_struct src_{};
    jpeg_error_mgr jerr_{};
    jvirt_barray_ptr* coef_ = nullptr;
};

// Natural (row-major) index of each zig-zag position.
extern const std::array<int, 64> kZigzagNatural;

// basis()[u][x] = C(u) cos((2x + 1) u pi / 16) / 2, C(0) = 1/sqrt(2), C(u > 0) = 1; a
// dequantised coefficient F at natural index v * 8 + u adds F * basis[v][y] * basis[u][x]
// to sample (x, y).
const std::array<std::array<double, 8>, 8>& dct_basis();

// Samples (level shift included, unclamped) of one luminance block, row-major.
using BlockSamples = std::array<double, 64>;
BlockSamples exact_idct(const JCOEF* coefficients, const UINT16* quant);
// Adds the contribution of `delta` quantised units at natural index n.
void add_coefficient(BlockSamples& s, int n, double dequantised_delta);

}  // namespace facetool
