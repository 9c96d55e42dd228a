// Verifies one face file against every figure it must meet, reporting each figure.
#pragma once

#include <string>
#include <vector>

#include "face_settings.h"
#include "jpeg_codec.h"

namespace facetool {

struct Figure {
    std::string name;
    std::string expected;
    std::string actual;
    bool ok = false;
};

struct FaceReport {
    std::vector<Figure> figures;
    std::vector<std::string> notes;  // measurements printed for information only
    bool ok() const;
};

// Reads the file structure byte by byte (markers, JFIF, tables, frame, scan) and decodes it
// with libjpeg (float IDCT for the numeral extent and ground, integer IDCT for the ground).
FaceReport check_face(const FaceTarget& target, const Bytes& file);

}  // namespace facetool
