// Coefficient read/rewrite through libjpeg's transcoding API, and a reference IDCT.
#include "coef_transcoder.h"

#include <cmath>
#include <cstdlib>
#include <numbers>

namespace facetool {

// Entry k is the natural (row-major) index of zig-zag position k; for example, entry 2 is 8, the
// first coefficient of the second row.
const std::array<int, 64> kZigzagNatural{0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// The file is copied into file_ because jpeg_mem_src keeps reading from that buffer for the
// object's whole life. The error manager is set before jpeg_create_decompress, which already
// reports errors through it.
Transcoder::Transcoder(const Bytes& file) : file_(file) {
    install_error_handler(jerr_);
    src_.err = &jerr_;
    jpeg_create_decompress(&src_);
    jpeg_mem_src(&src_, file_.data(), static_cast<unsigned long>(file_.size()));
    jpeg_read_header(&src_, TRUE);
    // Returns one virtual block array per component; block() only ever reads coef_[0], the
    // luminance array.
    coef_ = jpeg_read_coefficients(&src_);
}

Transcoder::~Transcoder() { jpeg_destroy_decompress(&src_); }

JCOEF* Transcoder::block(int bx, int by) {
    // Requests block row `by` as writable, so edits made through the returned pointer are kept and
    // later picked up by jpeg_write_coefficients.
    JBLOCKARRAY rows = (*src_.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&src_), coef_[0],
                                                        static_cast<JDIMENSION>(by), 1, TRUE);
    return rows[0][bx];
}

Bytes Transcoder::write() {
    jpeg_compress_struct dst{};
    jpeg_error_mgr jerr{};
    install_error_handler(jerr);
    dst.err = &jerr;
    jpeg_create_compress(&dst);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&dst, &out, &out_size);
    jpeg_copy_critical_parameters(&src_, &dst);  // also installs the Annex K Huffman tables
    // Fixed tables make the output length depend only on the coefficients, and a zero restart
    // interval keeps RST markers out of the scan.
    dst.optimize_coding = FALSE;
    dst.restart_interval = 0;
    set_jfif_density(dst);
    jpeg_write_coefficients(&dst, coef_);
    jpeg_finish_compress(&dst);
    Bytes result(out, out + out_size);
    jpeg_destroy_compress(&dst);
    // jpeg_mem_dest allocated this buffer, so it is freed here, after being copied into result.
    std::free(out);
    return result;
}

const std::array<std::array<double, 8>, 8>& dct_basis() {
    // Computed once, on the first call. For u = 0 every entry is sqrt(2)/2 / 2 ≈ 0.3536, so a
    // dequantised DC value F adds F / 8 to every sample; for example, F = 16 lifts the whole block
    // by 2.
    static const auto basis = [] {
        std::array<std::array<double, 8>, 8> b{};
        for (int u = 0; u < 8; ++u) {
            const double c = u == 0 ? std::numbers::sqrt2 / 2.0 : 1.0;
            for (int x = 0; x < 8; ++x) {
                b[static_cast<std::size_t>(u)][static_cast<std::size_t>(x)] =
                    c * std::cos((2 * x + 1) * u * std::numbers::pi / 16.0) / 2.0;
            }
        }
        return b;
    }();
    return basis;
}

void add_coefficient(BlockSamples& s, int n, double dequantised_delta) {
    const auto& b = dct_basis();
    const auto& bv = b[static_cast<std::size_t>(n / 8)];
    const auto& bu = b[static_cast<std::size_t>(n % 8)];
    for (std::size_t y = 0; y < 8; ++y) {
        for (std::size_t x = 0; x < 8; ++x) {
            s[y * 8 + x] += dequantised_delta * bv[y] * bu[x];
        }
    }
}

BlockSamples exact_idct(const JCOEF* c, const UINT16* q) {
    BlockSamples s;
    // 128 is the decoder's level shift. Zero coefficients are skipped because they add nothing,
    // and q is indexed in the same natural order as c.
    s.fill(128.0);
    for (int n = 0; n < 64; ++n) {
        if (c[n] != 0) add_coefficient(s, n, static_cast<double>(c[n]) * q[n]);
    }
    return s;
}

}  // namespace facetool
