// Byte-level reading of a JPEG file's marker segments, and the Annex K reference tables
// the faces are checked against (typed in from the JPEG standard, independent of libjpeg).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "jpeg_codec.h"

namespace facetool {

struct Segment {
    std::uint8_t marker = 0;      // second byte of the marker (0xD8 for SOI, ...)
    std::size_t offset = 0;       // file offset of the 0xFF that starts the marker
    Bytes payload;                // segment contents after the two length bytes; empty for SOI/EOI
};

struct JpegLayout {
    std::vector<Segment> segments;  // every marker in file order, SOI and EOI included
    std::size_t restart_markers = 0;  // RSTn markers found inside entropy-coded data
    std::size_t trailing_bytes = 0;   // bytes after EOI
    std::string error;                // non-empty if the file could not be walked to EOI
};

JpegLayout parse_layout(const Bytes& file);

// Short name of a marker: "SOI", "APP0", "DQT", "SOF0", "DHT", "SOS", "EOI", "COM", ... .
std::string marker_name(std::uint8_t marker);

// Zig-zag position -> natural (row-major) index.
extern const std::array<int, 64> kZigzagOrder;

// Annex K.1 / K.2 example quantisation tables, natural order.
extern const std::array<int, 64> kAnnexKLuminanceQuant;
extern const std::array<int, 64> kAnnexKChrominanceQuant;

// The IJG quality rule: scale factor 5000/q below 50, else 200 - 2q; every entry becomes
// (entry * scale + 50) / 100, clamped to 1..255. Natural order.
std::array<int, 64> scaled_quant_table(const std::array<int, 64>& base, int quality);

// A Huffman table as stored in DHT: code counts per length 1..16, then the symbols.
struct HuffmanTable {
    std::array<std::uint8_t, 16> counts;
    std::vector<std::uint8_t> symbols;
};

// Annex K.3 tables.
extern const HuffmanTable kDcLuminance;
extern const HuffmanTable kAcLuminance;
extern const HuffmanTable kDcChrominance;
extern const HuffmanTable kAcChrominance;

}  // namespace facetool
