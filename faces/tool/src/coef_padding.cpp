// Coefficient-domain padding of luminance blocks to reach an exact JPEG file length.
#include "coef_padding.h"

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

// Natural (row-major) index of each zig-zag position.
constexpr std::array<int, 64> kZigzag{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                      12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                      35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                      58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Mean sample value a padding block is lifted to: far above 255, well below 639.
constexpr double kPadMean = 444.0;
// Largest swing one added coefficient may contribute to any sample.
constexpr double kPerCoefficientSwing = 12.0;

// basis[u][x] = C(u) cos((2x + 1) u pi / 16) / 2, so a dequantised coefficient F(v,u)
// adds F * basis[v][y] * basis[u][x] to sample (x, y).
std::array<std::array<double, 8>, 8> make_basis() {
    std::array<std::array<double, 8>, 8> b{};
    for (int u = 0; u < 8; ++u) {
        const double c = u == 0 ? std::numbers::sqrt2 / 2.0 : 1.0;
        for (int x = 0; x < 8; ++x) {
            b[u][x] = c * std::cos((2 * x + 1) * u * std::numbers::pi / 16.0) / 2.0;
        }
    }
    return b;
}

// Exact IDCT samples of one block, kept up to date as coefficients change.
struct BlockSamples {
    std::array<double, 64> s{};

    void add(int natural_index, double dequantised, const std::array<std::array<double, 8>, 8>& basis) {
        const int v = natural_index / 8;
        const int u = natural_index % 8;
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                s[static_cast<std::size_t>(y * 8 + x)] += dequantised * basis[v][y] * basis[u][x];
            }
        }
    }
    bool in_range() const {
        for (double v : s) {
            if (v < kPadSampleMin || v > kPadSampleMax) return false;
        }
        return true;
    }
};

class Transcoder {
public:
    explicit Transcoder(const Bytes& base) : base_(base) {
        install_error_handler(jerr_);
        src_.err = &jerr_;
        jpeg_create_decompress(&src_);
        jpeg_mem_src(&src_, base_.data(), static_cast<unsigned long>(base_.size()));
        jpeg_read_header(&src_, TRUE);
        coef_ = jpeg_read_coefficients(&src_);
    }
    ~Transcoder() { jpeg_destroy_decompress(&src_); }
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    const jpeg_component_info& luma() const { return src_.comp_info[0]; }

    JCOEF* block(int bx, int by) {
        JBLOCKARRAY rows = (*src_.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src_), coef_[0],
                                                            static_cast<JDIMENSION>(by), 1, TRUE);
        return rows[0][bx];
    }

    // Writes the current coefficients as a complete file.
    Bytes write() {
        jpeg_compress_struct dst{};
        jpeg_error_mgr jerr{};
        install_error_handler(jerr);
        dst.err = &jerr;
        jpeg_create_compress(&dst);
        unsigned char* out = nullptr;
        unsigned long out_size = 0;
        jpeg_mem_dest(&dst, &out, &out_size);
        jpeg_copy_critical_parameters(&src_, &dst);  // also installs the Annex K Huffman tables
        dst.optimize_coding = FALSE;
        dst.restart_interval = 0;
        set_jfif_density(dst);
        jpeg_write_coefficients(&dst, coef_);
        jpeg_finish_compress(&dst);
        Bytes result(out, out + out_size);
        jpeg_destroy_compress(&dst);
        std::free(out);
        return result;
    }

private:
    Bytes base_;
    jpeg_decompress_struct src_{};
    jpeg_error_mgr jerr_{};
    jvirt_barray_ptr* coef_ = nullptr;
};

}  // namespace

Bytes pad_to_length(const Bytes& base, std::size_t target, const Box& keep_clear, PaddingReport& report) {
    report = {};
    Transcoder tc(base);
    Bytes current = tc.write();
    if (current.size() > target) {
        throw std::runtime_error("unpadded picture is " + std::to_string(current.size()) + " bytes, more than " +
                                 std::to_string(target));
    }
    if (current.size() == target) return current;

    const jpeg_component_info& y = tc.luma();
    const UINT16* q = y.quant_table->quantval;  // natural order
    const auto basis = make_basis();
    const int white_dc = static_cast<int>(std::lround(8.0 * 127.0 / q[0]));
    const JCOEF pad_dc = static_cast<JCOEF>(std::lround(8.0 * (kPadMean - 128.0) / q[0]));
    if (white_dc * q[0] != 8 * 127) {
        throw std::runtime_error("luminance DC quantiser cannot represent pure white exactly");
    }

    // Visit luminance blocks in coding order: MCU by MCU, 2 x 2 blocks inside each.
    const int mcus_x = static_cast<int>(y.width_in_blocks) / y.h_samp_factor;
    const int mcus_y = static_cast<int>(y.height_in_blocks) / y.v_samp_factor;
    for (int my = 0; my < mcus_y && current.size() < target; ++my) {
        for (int mx = 0; mx < mcus_x && current.size() < target; ++mx) {
            for (int sub = 0; sub < y.h_samp_factor * y.v_samp_factor && current.size() < target; ++sub) {
                const int bx = mx * y.h_samp_factor + sub % y.h_samp_factor;
                const int by = my * y.v_samp_factor + sub / y.h_samp_factor;
                const Box area{8 * bx, 8 * by, std::min(8 * bx + 7, kFaceSize - 1), std::min(8 * by + 7, kFaceSize - 1)};
                const bool overlaps = area.x0 <= keep_clear.x1 && area.x1 >= keep_clear.x0 &&
                                      area.y0 <= keep_clear.y1 && area.y1 >= keep_clear.y0;
                if (overlaps) continue;
                JCOEF* blk = tc.block(bx, by);
                bool white = blk[0] == white_dc;
                for (int i = 1; i < 64 && white; ++i) white = blk[i] == 0;
                if (!white) continue;

                blk[0] = pad_dc;
                Bytes trial = tc.write();
                if (trial.size() > target) {
                    blk[0] = static_cast<JCOEF>(white_dc);
                    continue;
                }
                current = std::move(trial);
                ++report.blocks;
                BlockSamples samples;
                samples.s.fill(kPadMean);

                for (int k = 1; k < 64 && current.size() < target; ++k) {
                    const int n = kZigzag[static_cast<std::size_t>(k)];
                    // A unit coefficient moves a sample by at most q C(u) C(v) / 4.
                    const double cu = n % 8 == 0 ? std::numbers::sqrt2 / 2.0 : 1.0;
                    const double cv = n / 8 == 0 ? std::numbers::sqrt2 / 2.0 : 1.0;
                    const double swing_per_unit = q[n] * cu * cv / 4.0;
                    int magnitude = std::max(1, static_cast<int>(kPerCoefficientSwing / swing_per_unit));
                    const int sign = (k % 2 == 0) ? 1 : -1;
                    // Largest magnitude first for bulk; halving down to 1 for the last bytes.
                    for (; magnitude >= 1; magnitude /= 2) {
                        const int value = sign * magnitude;
                        BlockSamples next = samples;
                        next.add(n, static_cast<double>(value) * q[n], basis);
                        if (!next.in_range()) continue;
                        blk = tc.block(bx, by);
                        blk[n] = static_cast<JCOEF>(value);
                        trial = tc.write();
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
    if (current.size() != target) {
        throw std::runtime_error("padding reached " + std::to_string(current.size()) + " bytes, not " +
                                 std::to_string(target));
    }
    return current;
}

}  // namespace facetool
