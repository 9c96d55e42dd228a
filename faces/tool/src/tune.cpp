// Grid search of FreeType scale and sub-pixel placement against the decoded dark extent.
#include "tune.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <ostream>
#include <vector>

#include "jpeg_codec.h"

namespace facetool {

Box rendered_extent(const GlyphRenderer& renderer, int digit, const RenderSettings& settings) {
    return dark_extent(decode(encode_gray(renderer.render(digit, settings), kJpegQuality), JDCT_FLOAT));
}

namespace {

// One axis of the search: a scale (16.16) and an origin (26.6) on that axis.
struct AxisPoint {
    long scale;
    long origin;
};

// Scans scale in [seed.scale * (1 -/+ 5%)] and origin in [seed.origin -/+ 2 px]. A grid
// point counts only if it and its four grid neighbours all hit the target, so the choice
// does not sit on the edge of a rounding step; among those the one nearest the seed wins.
template <typename Cost>
bool scan_axis(AxisPoint seed, AxisPoint& best, Cost cost) {
    constexpr long kScaleStep = 128;   // 1/512 of unit scale
    constexpr long kOriginStep = 4;    // 1/16 pixel
    const long scale_span = seed.scale / 20 / kScaleStep;
    constexpr long origin_span = 2 * 64 / kOriginStep;
    const long ns = 2 * scale_span + 1;
    const long no = 2 * origin_span + 1;
    std::vector<int> grid(static_cast<std::size_t>(ns * no));
    for (long i = 0; i < ns; ++i) {
        for (long j = 0; j < no; ++j) {
            AxisPoint p{seed.scale + (i - scale_span) * kScaleStep, seed.origin + (j - origin_span) * kOriginStep};
            grid[static_cast<std::size_t>(i * no + j)] = cost(p);
        }
    }
    auto at = [&](long i, long j) { return grid[static_cast<std::size_t>(i * no + j)]; };
    double best_distance = std::numeric_limits<double>::max();
    bool found = false;
    for (int need_neighbours = 1; need_neighbours >= 0 && !found; --need_neighbours) {
        for (long i = 0; i < ns; ++i) {
            for (long j = 0; j < no; ++j) {
                if (at(i, j) != 0) continue;
                if (need_neighbours) {
                    if (i == 0 || j == 0 || i == ns - 1 || j == no - 1) continue;
                    if (at(i - 1, j) || at(i + 1, j) || at(i, j - 1) || at(i, j + 1)) continue;
                }
                // Distance in "pixels": a scale step of 1/512 moves an edge ~0.1 px.
                const double d = std::abs(static_cast<double>(i - scale_span)) * 0.1 +
                                 std::abs(static_cast<double>(j - origin_span)) / 16.0;
                if (d < best_distance) {
                    best_distance = d;
                    best = {seed.scale + (i - scale_span) * kScaleStep, seed.origin + (j - origin_span) * kOriginStep};
                    found = true;
                }
            }
        }
    }
    return found;
}

int box_cost(const Box& got, const Box& want) {
    if (got.empty()) return 1000;
    return std::abs(got.x0 - want.x0) + std::abs(got.x1 - want.x1) + std::abs(got.y0 - want.y0) +
           std::abs(got.y1 - want.y1);
}

}  // namespace

bool tune_face(const GlyphRenderer& renderer, const FaceTarget& target, int pixel_size, long embolden,
               RenderSettings& out, std::ostream& log) {
    const Box& t = target.dark_extent;
    const GlyphRenderer::OutlineBox ob = renderer.outline_box(target.digit, pixel_size);

    // Seed: scale the ink box (grown by the emboldening) onto the target box, pen placed so
    // the ink's left and top edges fall on the target's first column and row.
    const double ink_w = static_cast<double>(ob.x_max - ob.x_min + embolden) / 64.0;
    const double ink_h = static_cast<double>(ob.y_max - ob.y_min + embolden) / 64.0;
    const double sx = (t.x1 - t.x0 + 1) / ink_w;
    const double sy = (t.y1 - t.y0 + 1) / ink_h;
    RenderSettings s;
    s.pixel_size = pixel_size;
    s.embolden = embolden;
    s.scale_x = std::lround(sx * 65536.0);
    s.scale_y = std::lround(sy * 65536.0);
    s.origin_x = std::lround(t.x0 * 64.0 - sx * static_cast<double>(ob.x_min) + embolden / 2.0);
    s.origin_y = std::lround(t.y0 * 64.0 + sy * static_cast<double>(ob.y_max) + embolden / 2.0);

    for (int round = 0; round < 4; ++round) {
        AxisPoint bx{s.scale_x, s.origin_x};
        const bool fx = scan_axis(bx, bx, [&](AxisPoint p) {
            RenderSettings c = s;
            c.scale_x = p.scale;
            c.origin_x = p.origin;
            const Box b = rendered_extent(renderer, target.digit, c);
            return b.empty() ? 1000 : std::abs(b.x0 - t.x0) + std::abs(b.x1 - t.x1);
        });
        s.scale_x = bx.scale;
        s.origin_x = bx.origin;
        AxisPoint by{s.scale_y, s.origin_y};
        const bool fy = scan_axis(by, by, [&](AxisPoint p) {
            RenderSettings c = s;
            c.scale_y = p.scale;
            c.origin_y = p.origin;
            const Box b = rendered_extent(renderer, target.digit, c);
            return b.empty() ? 1000 : std::abs(b.y0 - t.y0) + std::abs(b.y1 - t.y1);
        });
        s.scale_y = by.scale;
        s.origin_y = by.origin;
        const Box got = rendered_extent(renderer, target.digit, s);
        log << "  round " << round << ": x " << (fx ? "hit" : "miss") << ", y " << (fy ? "hit" : "miss")
            << ", extent " << got.x0 << ".." << got.x1 << " x " << got.y0 << ".." << got.y1 << "\n";
        if (box_cost(got, t) == 0) {
            out = s;
            return true;
        }
    }
    out = s;
    return false;
}

}  // namespace facetool
