// libjpeg encode/decode of face pictures with the fixed settings every face uses.
#pragma once

#include <cstdint>
#include <vector>

#include <cstdio>  // jpeglib.h needs FILE and size_t declared first
#include <jpeglib.h>

#include "image.h"

namespace facetool {

using Bytes = std::vector<std::uint8_t>;

// Routes libjpeg errors to a message on stderr and exit status 2; libjpeg is C and cannot
// be unwound through, and every failure here means the tool or its input is broken.
void install_error_handler(jpeg_error_mgr& err);

// Sets the JFIF header fields every face carries: version 1.01, 96 x 96 dots per inch.
void set_jfif_density(jpeg_compress_struct& cinfo);

// Baseline JPEG of a grey picture stored as three-component YCbCr 4:2:0, quality 94 with
// the stock (Annex K) quantisation and Huffman tables. The input is fed as R = G = B, which
// libjpeg's colour conversion maps to Cb = Cr = 128 exactly, so the chroma stays neutral.
Bytes encode_gray(const GrayImage& img, int quality);

// Decodes with the settings the faces are judged by: scale 1/1, RGB out, no colour
// quantisation, fancy upsampling and block smoothing on, and the given IDCT.
RgbImage decode(const Bytes& jpeg, J_DCT_METHOD dct_method);

// Luminance (299 R + 587 G + 114 B) / 1000 with integer division.
inline int luminance(const std::uint8_t* rgb) { return (299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2]) / 1000; }

// Smallest box holding every pixel with luminance below 128; empty if there is none.
Box dark_extent(const RgbImage& img);

}  // namespace facetool
