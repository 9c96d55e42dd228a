// libjpeg compression and decompression wrappers for the face pictures.
#include "jpeg_codec.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace facetool {

namespace {

// libjpeg requires that error_exit never return; std::exit ends the process, so no libjpeg call
// resumes after a fatal error and no caller ever sees one.
void exit_on_error(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    std::fprintf(stderr, "facetool: libjpeg: %s\n", message);
    std::exit(2);
}

}  // namespace

void install_error_handler(jpeg_error_mgr& err) {
    // jpeg_std_error fills in every default handler first; only error_exit is replaced, so
    // warnings and trace messages keep the library's own handling.
    jpeg_std_error(&err);
    err.error_exit = exit_on_error;
}

void set_jfif_density(jpeg_compress_struct& cinfo) {
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 1;  // dots per inch
    cinfo.X_density = 96;
    cinfo.Y_density = 96;
}

Bytes encode_gray(const GrayImage& img, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    install_error_handler(jerr);
    cinfo.err = &jerr;
    // cinfo.err must be set before jpeg_create_compress, which reports its own failures through
    // it.
    jpeg_create_compress(&cinfo);

    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    // With a null buffer, libjpeg allocates the output with malloc and updates out and out_size as
    // it writes; both are final only after jpeg_finish_compress, and the buffer is released with
    // std::free once copied.
    jpeg_mem_dest(&cinfo, &out, &out_size);

    cinfo.image_width = static_cast<JDIMENSION>(img.width);
    cinfo.image_height = static_cast<JDIMENSION>(img.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the input format must be set first; the settings
    // after it override its choices.
    jpeg_set_defaults(&cinfo);  // YCbCr, ids 1/2/3, 2x2/1x1/1x1, Annex K Huffman tables
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.restart_interval = 0;
    // Must follow jpeg_set_defaults, which would otherwise reset the JFIF fields to its own
    // values.
    set_jfif_density(cinfo);

    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(img.width) * 3);
    // next_scanline advances by one with each jpeg_write_scanlines call, so it doubles as the row
    // index y.
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t v = img.at(x, y);
            row[static_cast<std::size_t>(x) * 3 + 0] = v;
            row[static_cast<std::size_t>(x) * 3 + 1] = v;
            row[static_cast<std::size_t>(x) * 3 + 2] = v;
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes result(out, out + out_size);
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return result;
}

RgbImage decode(const Bytes& jpeg, J_DCT_METHOD dct_method) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr jerr{};
    install_error_handler(jerr);
    cinfo.err = &jerr;
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);

    // Decompression parameters take effect only when set between jpeg_read_header and
    // jpeg_start_decompress.
    cinfo.dct_method = dct_method;
    cinfo.do_fancy_upsampling = TRUE;
    cinfo.do_block_smoothing = TRUE;
    cinfo.out_color_space = JCS_RGB;
    cinfo.quantize_colors = FALSE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 1;

    jpeg_start_decompress(&cinfo);
    RgbImage img;
    img.width = static_cast<int>(cinfo.output_width);
    img.height = static_cast<int>(cinfo.output_height);
    if (cinfo.output_components != 3) {
        throw std::runtime_error("decoder did not produce RGB");
    }
    img.pixels.resize(static_cast<std::size_t>(img.width) * img.height * 3);
    while (cinfo.output_scanline < cinfo.output_height) {
        // Each call writes one row straight into the image: row y starts at y * width * 3, e.g.
        // row 2 of a 10-pixel-wide image starts at byte 60.
        JSAMPROW rows[1] = {&img.pixels[static_cast<std::size_t>(cinfo.output_scanline) * img.width * 3]};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}

Box dark_extent(const RgbImage& img) {
    // x0/y0 start past the image and x1/y1 at -1, so the first dark pixel sets all four; a single
    // dark pixel at (3,5) gives {3,5,3,5}.
    Box box{img.width, img.height, -1, -1};
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if (luminance(img.at(x, y)) < 128) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
        }
    }
    // x1 still at -1 means no pixel passed the luminance test.
    if (box.x1 < 0) return Box{};
    return box;
}

}  // namespace facetool
