// facetool entry point: generate the six face JPEGs, check them, or search render settings.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "coef_padding.h"
#include "face_check.h"
#include "face_settings.h"
#include "glyph_render.h"
#include "ground_cleanup.h"
#include "jpeg_codec.h"
#include "tune.h"

using namespace facetool;

namespace {

// A slash is added only when missing: "out" and "out/" both give "out/face3.jpg", and an empty dir
// gives "face3.jpg".
std::string face_path(const std::string& dir, int digit) {
    std::string d = dir;
    if (!d.empty() && d.back() != '/') d += '/';
    return d + "face" + std::to_string(digit) + ".jpg";
}

void print_report(const std::string& title, const FaceReport& report) {
    std::cout << title << (report.ok() ? ": OK" : ": FAILED") << "\n";
    for (const Figure& f : report.figures) {
        // Expected values are printed only for figures that are off.
        std::cout << "  [" << (f.ok ? "ok" : "OFF") << "] " << f.name << ": " << f.actual;
        if (!f.ok) std::cout << "   (expected: " << f.expected << ")";
        std::cout << "\n";
    }
    for (const std::string& n : report.notes) std::cout << "  note: " << n << "\n";
}

// Each face is rendered, encoded at kJpegQuality, has its ground cleared outside the target's dark
// extent grown by kGroundMargin, is padded to the target's exact file length outside the extent
// grown by kPaddingClearance, then checked; only a file that meets every figure is written.
int run_generate(const std::string& dir) {
    GlyphRenderer renderer(kFontPath);
    bool all_ok = true;
    for (const FaceTarget& target : face_targets()) {
        const Bytes encoded = encode_gray(renderer.render(target.digit, target.render), kJpegQuality);
        CleanupReport clean;
        const Bytes base = clear_ground(encoded, target.dark_extent.grown(kGroundMargin), clean);
        PaddingReport pad;
        const Bytes file =
            pad_to_length(base, target.file_length, target.dark_extent.grown(kPaddingClearance), pad);
        const FaceReport report = check_face(target, file);
        const std::string path = face_path(dir, target.digit);
        std::cout << path << ": ground cleared with " << clean.changes << " coefficient steps in " << clean.blocks
                  << " blocks (" << clean.unresolved_pixels << " pixels left), " << base.size()
                  << " bytes before padding, " << pad.coefficients << " coefficients added in " << pad.blocks
                  << " blocks\n";
        // A failed face is reported and skipped, the remaining faces are still generated, and the
        // exit status becomes 1.
        if (!report.ok()) {
            print_report(path + " (not written)", report);
            all_ok = false;
            continue;
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        // A write failure stops at once with status 1, so later faces are not written.
        if (!out) {
            std::cerr << "facetool: cannot write " << path << "\n";
            return 1;
        }
    }
    return all_ok ? 0 : 1;
}

int run_check(const std::string& dir) {
    bool all_ok = true;
    for (const FaceTarget& target : face_targets()) {
        const std::string path = face_path(dir, target.digit);
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened counts as a failed face, and the other faces are still
        // checked.
        if (!in) {
            std::cout << path << ": FAILED\n  [OFF] readable file: cannot open\n";
            all_ok = false;
            continue;
        }
        const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const FaceReport report = check_face(target, file);
        print_report(path, report);
        all_ok = all_ok && report.ok();
    }
    std::cout << (all_ok ? "all six faces meet every figure\n" : "some figures are off\n");
    return all_ok ? 0 : 1;
}

int run_tune(int digit, int pixel_size, long embolden) {
    GlyphRenderer renderer(kFontPath);
    // digit is 1..6 here, checked in main; at() throws if the target list is shorter, and main's
    // handler turns that into status 1.
    const FaceTarget& target = face_targets().at(static_cast<std::size_t>(digit - 1));
    RenderSettings s;
    const bool ok = tune_face(renderer, target, pixel_size, embolden, s, std::cout);
    // Encoded again only to report the length the chosen settings give before ground clean-up and
    // padding change it.
    const Bytes base = encode_gray(renderer.render(digit, s), kJpegQuality);
    // Scales are printed in hex, and std::dec restores decimal for the remaining fields.
    std::cout << "face " << digit << (ok ? " found" : " NOT found") << ": {" << s.pixel_size << ", 0x" << std::hex
              << s.scale_x << ", 0x" << s.scale_y << std::dec << ", " << s.embolden << ", " << s.origin_x << ", "
              << s.origin_y << "}  length before clean-up and padding " << base.size() << " (target " << target.file_length << ")\n";
    return ok ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: facetool [OUTDIR]                 write face1.jpg..face6.jpg (default OUTDIR: faces)\n"
                 "       facetool --check DIR              verify the six files in DIR\n"
                 "       facetool --tune N [PX [EMBOLDEN]] search render settings for face N\n");
    // Bad arguments exit with 2, the status exit_on_error also uses; failed checks and exceptions
    // use 1.
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "--check") {
            // --check needs exactly one directory; any other count prints usage.
            return argc == 3 ? run_check(argv[2]) : usage();
        }
        if (mode == "--tune") {
            if (argc < 3 || argc > 5) return usage();
            // atoi gives 0 for text that is not a number, which the range test below rejects.
            const int digit = std::atoi(argv[2]);
            if (digit < 1 || digit > 6) return usage();
            const int pixel_size = argc >= 4 ? std::atoi(argv[3]) : 84;
            const long embolden = argc >= 5 ? std::atol(argv[4]) : 0;
            return run_tune(digit, pixel_size, embolden);
        }
        // Any other argument starting with a dash is an unknown option, so an output directory
        // cannot start with one.
        if (!mode.empty() && mode[0] == '-') return usage();
        if (argc > 2) return usage();
        // With no argument the faces go into "faces" under the working directory.
        return run_generate(argc == 2 ? argv[1] : "faces");
    } catch (const std::exception& e) {
        std::cerr << "facetool: " << e.what() << "\n";
        return 1;
    }
}
