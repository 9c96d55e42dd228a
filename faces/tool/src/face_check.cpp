// Structure and pixel checks of a face JPEG.
#include "face_check.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "jpeg_layout.h"

namespace facetool {

// Passes only if every figure passed, and an empty report passes. Notes never affect the result.
bool FaceReport::ok() const {
    return std::all_of(figures.begin(), figures.end(), [](const Figure& f) { return f.ok; });
}

namespace {

// Two uppercase hex digits per byte, separated by spaces. The range is cut at the end of b, so a
// short or missing payload just gives fewer digits or an empty string.
std::string hex_bytes(const Bytes& b, std::size_t from, std::size_t count) {
    std::string s;
    char buf[4];
    for (std::size_t i = from; i < std::min(b.size(), from + count); ++i) {
        std::snprintf(buf, sizeof buf, "%02X", b[i]);
        if (!s.empty()) s += ' ';
        s += buf;
    }
    return s;
}

std::string box_text(const Box& b) {
    if (b.empty()) return "none";
    return "columns " + std::to_string(b.x0) + ".." + std::to_string(b.x1) + ", rows " + std::to_string(b.y0) + ".." +
           std::to_string(b.y1);
}

// Builds the payload a DQT segment must carry: one Pq/Tq byte, then 64 one-byte entries written in
// zig-zag order, taken from the natural-order table through kZigzagOrder.
Bytes dqt_payload(int table_id, const std::array<int, 64>& natural) {
    Bytes p;
    p.reserve(65);
    p.push_back(static_cast<std::uint8_t>(table_id));  // Pq = 0 (8-bit), Tq = table_id
    for (int k = 0; k < 64; ++k) p.push_back(static_cast<std::uint8_t>(natural[static_cast<std::size_t>(kZigzagOrder[static_cast<std::size_t>(k)])]));
    return p;
}

Bytes dht_payload(int table_class, int table_id, const HuffmanTable& h) {
    Bytes p;
    p.reserve(1 + h.counts.size() + h.symbols.size());
    // Tc in the high nibble (0 = DC, 1 = AC) and Th in the low one, followed by the per-length
    // code counts and then the symbols.
    p.push_back(static_cast<std::uint8_t>(table_class << 4 | table_id));
    for (std::uint8_t c : h.counts) p.push_back(c);
    for (std::uint8_t v : h.symbols) p.push_back(v);
    return p;
}

std::string describe_table(const Bytes& payload) {
    // Shows only the first byte and the total size; for example, a luminance DQT payload gives
    // "header 00, 65 bytes".
    if (payload.empty()) return "empty";
    return "header " + hex_bytes(payload, 0, 1) + ", " + std::to_string(payload.size()) + " bytes";
}

// Ground check: every pixel outside `keep` must be exactly (255, 255, 255).
Figure ground_figure(const std::string& name, const RgbImage& img, const Box& keep) {
    int off = 0;
    int first_x = -1, first_y = -1;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            if (keep.contains(x, y)) continue;
            const std::uint8_t* p = img.at(x, y);
            if (p[0] != 255 || p[1] != 255 || p[2] != 255) {
                // The post-increment records the coordinates only for the first offending pixel in
                // row-major order, while the count keeps growing.
                if (off++ == 0) {
                    first_x = x;
                    first_y = y;
                }
            }
        }
    }
    std::string got = std::to_string(off) + " pixels not white";
    if (off > 0) got += " (first at column " + std::to_string(first_x) + ", row " + std::to_string(first_y) + ")";
    return {name, "0 pixels not white", got, off == 0};
}

// Farthest non-white pixel from the dark extent, in pixels (Chebyshev), -1 if none.
int farthest_tint(const RgbImage& img, const Box& extent) {
    int far = -1;
    for (int y = 0; y < img.height; ++y) {
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            // dx is the column distance outside the extent and is 0 within it. For example, with
            // the extent spanning columns 37..74, a pixel in column 30 gives dx = 7; if its row
            // lies inside the extent, its distance is 7.
            const int dx = std::max({extent.x0 - x, x - extent.x1, 0});
            const int dy = std::max({extent.y0 - y, y - extent.y1, 0});
            far = std::max(far, std::max(dx, dy));
        }
    }
    return far;
}

}  // namespace

FaceReport check_face(const FaceTarget& target, const Bytes& file) {
    FaceReport r;
    // A figure passes only when the two strings are exactly equal, so each expected text must be
    // written in the same format the actual text is built in.
    auto add = [&r](std::string name, std::string expected, std::string actual) {
        const bool ok = expected == actual;
        r.figures.push_back({std::move(name), std::move(expected), std::move(actual), ok});
    };

    add("file length", std::to_string(target.file_length) + " bytes", std::to_string(file.size()) + " bytes");

    const JpegLayout layout = parse_layout(file);
    add("marker walk", "reaches EOI", layout.error.empty() ? "reaches EOI" : layout.error);
    std::string order;
    for (const Segment& s : layout.segments) {
        if (!order.empty()) order += ' ';
        order += marker_name(s.marker);
    }
    // This one comparison covers segment count, order and duplicates; the table checks below then
    // look segments up by position.
    add("marker order", "SOI APP0 DQT DQT SOF0 DHT DHT DHT DHT SOS EOI", order);
    add("bytes after EOI", "0", std::to_string(layout.trailing_bytes));
    add("restart markers in scan", "0", std::to_string(layout.restart_markers));

    // Pick segments by position in the expected order; a wrong order already failed above.
    auto nth = [&layout](std::uint8_t marker, int index) -> const Bytes* {
        int seen = 0;
        for (const Segment& s : layout.segments) {
            if (s.marker == marker && seen++ == index) return &s.payload;
        }
        return nullptr;
    };
    // A static empty buffer lets payload() return a reference even when a segment is missing. The
    // table figures then read "empty" and show no hex digits, so they fail instead of crashing.
    static const Bytes kNone;
    auto payload = [&](std::uint8_t marker, int index) -> const Bytes& {
        const Bytes* p = nth(marker, index);
        return p ? *p : kNone;
    };

    // JFIF APP0: identifier, version 1.01, units 1 (dpi), 96 x 96, no thumbnail.
    add("APP0 JFIF", "4A 46 49 46 00 01 01 01 00 60 00 60 00 00", hex_bytes(payload(0xE0, 0), 0, 64));

    // The expected tables are computed from the same quality setting instead of being stored, so
    // they follow kJpegQuality if it changes.
    const auto luma_q = scaled_quant_table(kAnnexKLuminanceQuant, kJpegQuality);
    const auto chroma_q = scaled_quant_table(kAnnexKChrominanceQuant, kJpegQuality);
    const Bytes want_dqt0 = dqt_payload(0, luma_q);
    const Bytes want_dqt1 = dqt_payload(1, chroma_q);
    const Bytes& dqt0 = payload(0xDB, 0);
    const Bytes& dqt1 = payload(0xDB, 1);
    // The entries are printed from offset 1 because the Pq/Tq byte is already shown in the header
    // part of the text.
    add("DQT 1: table 0, 8-bit, Annex K.1 at quality 94",
        describe_table(want_dqt0) + ", entries " + hex_bytes(want_dqt0, 1, 64),
        describe_table(dqt0) + ", entries " + hex_bytes(dqt0, 1, 64));
    add("DQT 2: table 1, 8-bit, Annex K.2 at quality 94",
        describe_table(want_dqt1) + ", entries " + hex_bytes(want_dqt1, 1, 64),
        describe_table(dqt1) + ", entries " + hex_bytes(dqt1, 1, 64));

    // SOF0: precision 8, 105 x 105, three components: 1 (2x2, Tq 0), 2 (1x1, Tq 1), 3 (1x1, Tq 1).
    add("SOF0 frame", "08 00 69 00 69 03 01 22 00 02 11 01 03 11 01", hex_bytes(payload(0xC0, 0), 0, 64));

    const char* dht_names[4] = {"DHT 1: DC table 0 (Annex K.3)", "DHT 2: AC table 0 (Annex K.3)",
                                "DHT 3: DC table 1 (Annex K.3)", "DHT 4: AC table 1 (Annex K.3)"};
    const Bytes want_dht[4] = {dht_payload(0, 0, kDcLuminance), dht_payload(1, 0, kAcLuminance),
                               dht_payload(0, 1, kDcChrominance), dht_payload(1, 1, kAcChrominance)};
    // The i-th DHT segment is matched against the i-th expected table, in the order DC 0, AC 0, DC
    // 1, AC 1.
    for (int i = 0; i < 4; ++i) {
        const Bytes& got = payload(0xC4, i);
        const std::string want_text = describe_table(want_dht[i]);
        // The suffix is needed because a table with the same first byte and length but different
        // contents would otherwise print the same text and pass.
        add(dht_names[i], want_text, got == want_dht[i] ? want_text : describe_table(got) + " (contents differ)");
    }

    // SOS: three components 1/2/3 with tables 0/0, 1/1, 1/1; Ss 0, Se 63, Ah Al 0.
    add("SOS scan", "03 01 00 02 11 03 11 00 3F 00", hex_bytes(payload(0xDA, 0), 0, 64));

    if (!layout.error.empty()) return r;  // decoding a malformed file would only add noise

    const RgbImage img = decode(file, JDCT_FLOAT);
    add("decoded size", "105 x 105", std::to_string(img.width) + " x " + std::to_string(img.height));
    // The checks that follow work in face coordinates, so a picture of another size stops the
    // report here.
    if (img.width != kFaceSize || img.height != kFaceSize) return r;

    const Box extent = dark_extent(img);
    add("dark extent (luminance < 128, float IDCT)", box_text(target.dark_extent), box_text(extent));
    add("numeral within columns 0.." + std::to_string(kNumeralMaxColumn), "yes",
        !extent.empty() && extent.x1 <= kNumeralMaxColumn ? "yes" : "no");

    // For example, face 1's extent {37, 22, 74, 80} grows to {35, 20, 76, 82}; only pixels outside
    // that box must be white.
    const Box keep = target.dark_extent.grown(kGroundMargin);
    // Pushed directly because ground_figure computes its own pass flag from the pixel count, not
    // from a string comparison.
    r.figures.push_back(ground_figure("ground beyond " + std::to_string(kGroundMargin) + " px of extent, float IDCT", img, keep));
    // Decoded a second time with the integer IDCT, whose rounding can differ from the float one
    // near 255, so the ground must pass under both.
    const RgbImage img_int = decode(file, JDCT_ISLOW);
    r.figures.push_back(ground_figure("ground beyond " + std::to_string(kGroundMargin) + " px of extent, integer IDCT", img_int, keep));

    r.notes.push_back("dark extent with integer IDCT: " + box_text(dark_extent(img_int)));
    r.notes.push_back("farthest non-white pixel from the extent: float " + std::to_string(farthest_tint(img, target.dark_extent)) +
                      " px, integer " + std::to_string(farthest_tint(img_int, target.dark_extent)) + " px");
    return r;
}

}  // namespace facetool
