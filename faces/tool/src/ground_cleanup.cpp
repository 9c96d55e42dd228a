// Greedy coefficient search that lifts ringing pixels of the ground back to white.
#include "ground_cleanup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "coef_transcoder.h"

namespace facetool {

namespace {

constexpr double kWhiteFloor = 256.0;   // exact-IDCT value that surely decodes to 255
constexpr double kMaxInkChange = 6.0;   // largest change allowed to a pixel inside `keep`
constexpr int kMaxSteps = 400;          // per block; the search normally ends far sooner

enum class Role : unsigned char { Ignore, Ground, Ink };

double deficit(const BlockSamples& s, const std::array<Role, 64>& role) {
    double d = 0.0;
    for (std::size_t i = 0; i < 64; ++i) {
        if (role[i] == Role::Ground && s[i] < kWhiteFloor) d += kWhiteFloor - s[i];
    }
    return d;
}

// True if `t` keeps every ink pixel on its original side of the threshold, no closer to it
// than it already was beyond 127 / 128, and within kMaxInkChange of its original value.
bool ink_preserved(const BlockSamples& t, const BlockSamples& orig, const std::array<Role, 64>& role) {
    for (std::size_t i = 0; i < 64; ++i) {
        if (role[i] != Role::Ink) continue;
        if (std::abs(t[i] - orig[i]) > kMaxInkChange) return false;
        if (orig[i] < 127.5) {
            if (t[i] > std::max(orig[i], 127.0)) return false;
        } else if (t[i] < std::min(orig[i], 128.0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Bytes clear_ground(const Bytes& file, const Box& keep, CleanupReport& report) {
    report = {};
    Transcoder tc(file);
    const jpeg_component_info& y = tc.luma();
    const UINT16* q = tc.luma_quant();
    const auto& basis = dct_basis();

    for (int by = 0; by < static_cast<int>(y.height_in_blocks); ++by) {
        for (int bx = 0; bx < static_cast<int>(y.width_in_blocks); ++bx) {
            std::array<Role, 64> role{};
            bool has_ground = false;
            bool has_ink = false;
            for (int py = 0; py < 8; ++py) {
                for (int px = 0; px < 8; ++px) {
                    const int x = bx * 8 + px;
                    const int yy = by * 8 + py;
                    Role r = Role::Ignore;  // padding beyond the picture edge is never shown
                    if (x < kFaceSize && yy < kFaceSize) r = keep.contains(x, yy) ? Role::Ink : Role::Ground;
                    role[static_cast<std::size_t>(py * 8 + px)] = r;
                    has_ground = has_ground || r == Role::Ground;
                    has_ink = has_ink || r == Role::Ink;
                }
            }
            if (!has_ground || !has_ink) continue;  // wholly white or wholly inside: nothing to do

            JCOEF* blk = tc.block(bx, by);
            const BlockSamples orig = exact_idct(blk, q);
            BlockSamples s = orig;
            double current = deficit(s, role);
            int steps = 0;
            while (current > 0.0 && steps < kMaxSteps) {
                int best_n = -1;
                int best_d = 0;
                double best = current - 1e-9;
                BlockSamples best_s{};
                for (int n = 0; n < 64; ++n) {
                    for (int d : {1, -1}) {
                        BlockSamples t = s;
                        const double delta = static_cast<double>(d) * q[n];
                        const auto& bv = basis[static_cast<std::size_t>(n / 8)];
                        const auto& bu = basis[static_cast<std::size_t>(n % 8)];
                        for (std::size_t i = 0; i < 64; ++i) t[i] += delta * bv[i / 8] * bu[i % 8];
                        const double after = deficit(t, role);
                        if (after < best && ink_preserved(t, orig, role)) {
                            best = after;
                            best_n = n;
                            best_d = d;
                            best_s = t;
                        }
                    }
                }
                if (best_n < 0) break;
                blk = tc.block(bx, by);
                blk[best_n] = static_cast<JCOEF>(blk[best_n] + best_d);
                s = best_s;
                current = best;
                ++steps;
            }
            if (steps > 0) {
                ++report.blocks;
                report.changes += steps;
            }
            for (std::size_t i = 0; i < 64; ++i) {
                if (role[i] == Role::Ground && s[i] < kWhiteFloor) ++report.unresolved_pixels;
            }
        }
    }
    return tc.write();
}

}  // namespace facetool
