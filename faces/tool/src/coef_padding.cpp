// Coefficient-domain padding of luminance blocks to reach an exact JPEG file length.
#include "coef_padding.h"

#include "coef_transcoder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

namespace facetool {

namespace {

// Mean sample value a padding block is lifted to: far above 255, well below 639.
constexpr double kPadMean = 444.0;
// Largest swing one added coefficient may contribute to any sample.
constexpr double kPerCoefficientSwing = 12.0;

// Tests a predicted block against the inclusive pad range; a single sample outside it rejects the
// whole trial.
bool in_pad_range(const BlockSamples& s) {
    for (double v : s) {
        if (v < kPadSampleMin || v > kPadSampleMax) return false;
    }
    return true;
}

}  // namespace

// Turns pure-white luminance blocks outside keep_clear into padding, re-encoding after every
// change and keeping only changes that stay within target, until the output is exactly target
// bytes; report counts the blocks and coefficients changed.
Bytes pad_to_length(const Bytes& base, std::size_t target, const Box& keep_clear, PaddingReport& report) {
    report = {};
    Transcoder tc(base);
    // This first re-encoding, before any change, is the size every later trial grows from.
    Bytes current = tc.write();
    if (current.size() > target) {
        throw std::runtime_error("unpadded picture is " + std::to_string(current.size()) + " bytes, more than " +
                                 std::to_string(target));
    }
    if (current.size() == target) return current;

    const jpeg_component_info& y = tc.luma();
    const UINT16* q = tc.luma_quant();
    // An all-255 block is 127 after level shift, so its DC is 8 × 127 / q[0]: q[0] = 8 gives 127,
    // while q[0] = 3 gives 339 and 339 × 3 = 1017 ≠ 1016, which the check below refuses.
    const int white_dc = static_cast<int>(std::lround(8.0 * 127.0 / q[0]));
    // The DC that lifts the block mean to kPadMean: with q[0] = 8 it is 8 × 316 / 8 = 316.
    const JCOEF pad_dc = static_cast<JCOEF>(std::lround(8.0 * (kPadMean - 128.0) / q[0]));
    if (white_dc * q[0] != 8 * 127) {
        throw std::runtime_error("luminance DC quantiser cannot represent pure white exactly");
    }

    // Visit luminance blocks in coding order: MCU by MCU, 2 x 2 blocks inside each.
    const int mcus_x = static_cast<int>(y.width_in_blocks) / y.h_samp_factor;
    const int mcus_y = static_cast<int>(y.height_in_blocks) / y.v_samp_factor;
    // Every loop level stops as soon as the exact length is reached.
    for (int my = 0; my < mcus_y && current.size() < target; ++my) {
        for (int mx = 0; mx < mcus_x && current.size() < target; ++mx) {
            for (int sub = 0; sub < y.h_samp_factor * y.v_samp_factor && current.size() < target; ++sub) {
                const int bx = mx * y.h_samp_factor + sub % y.h_samp_factor;
                const int by = my * y.v_samp_factor + sub / y.h_samp_factor;
                // Clamped so a block reaching past the picture edge is compared by its visible
                // pixels only.
                const Box area{8 * bx, 8 * by, std::min(8 * bx + 7, kFaceSize - 1), std::min(8 * by + 7, kFaceSize - 1)};
                const bool overlaps = area.x0 <= keep_clear.x1 && area.x1 >= keep_clear.x0 &&
                                      area.y0 <= keep_clear.y1 && area.y1 >= keep_clear.y0;
                if (overlaps) continue;
                JCOEF* blk = tc.block(bx, by);
                // Only blocks that are exactly white, with DC at white and all 63 AC terms zero,
                // are padded.
                bool white = blk[0] == white_dc;
                for (int i = 1; i < 64 && white; ++i) white = blk[i] == 0;
                if (!white) continue;

                blk[0] = pad_dc;
                Bytes trial = tc.write();
                // Even the DC change overshoots: restore white and try the next block.
                if (trial.size() > target) {
                    blk[0] = static_cast<JCOEF>(white_dc);
                    continue;
                }
                current = std::move(trial);
                ++report.blocks;
                // Predicted samples, so each coefficient trial is range-checked without decoding.
                BlockSamples samples;
                samples.fill(kPadMean);

                for (int k = 1; k < 64 && current.size() < target; ++k) {
                    const int n = kZigzagNatural[static_cast<std::size_t>(k)];
                    // A unit coefficient moves a sample by at most q C(u) C(v) / 4.
                    const double cu = n % 8 == 0 ? std::numbers::sqrt2 / 2.0 : 1.0;
                    const double cv = n / 8 == 0 ? std::numbers::sqrt2 / 2.0 : 1.0;
                    const double swing_per_unit = q[n] * cu * cv / 4.0;
                    // For q[n] = 16 in the top row, swing is 16 × 0.707 / 4 ≈ 2.83, so the first
                    // magnitude tried is 12 / 2.83 → 4.
                    int magnitude = std::max(1, static_cast<int>(kPerCoefficientSwing / swing_per_unit));
                    const int sign = (k % 2 == 0) ? 1 : -1;
                    // Largest magnitude first for bulk; halving down to 1 for the last bytes.
                    for (; magnitude >= 1; magnitude /= 2) {
                        const int value = sign * magnitude;
                        BlockSamples next = samples;
                        add_coefficient(next, n, static_cast<double>(value) * q[n]);
                        // Out of range: halve the magnitude without encoding.
                        if (!in_pad_range(next)) continue;
                        blk = tc.block(bx, by);
                        blk[n] = static_cast<JCOEF>(value);
                        trial = tc.write();
                        // The first magnitude that fits is kept; if magnitude 1 also overshoots,
                        // the coefficient stays 0.
                        if (trial.size() <= target) {
                            current = std::move(trial);
                            samples = next;
                            ++report.coefficients;
                            break;
                        }
                        blk[n] = 0;
                    }
                }
            }
        }
    }
    // Reached when the usable blocks run out before the exact length.
    if (current.size() != target) {
        throw std::runtime_error("padding reached " + std::to_string(current.size()) + " bytes, not " +
                                 std::to_string(target));
    }
    return current;
}

}  // namespace facetool
