// The six faces: required numeral extents and file lengths, and the render settings found
// for them with `facetool --tune N` (see README.md for how they were obtained).
#include "face_settings.h"

namespace facetool {

const std::array<FaceTarget, 6>& face_targets() {
    // dark_extent is {first column, first row, last column, last row}, inclusive.
    static const std::array<FaceTarget, 6> targets{{
        {1, {37, 22, 74, 80}, 2061, {84, 0xe12b, 0xf6a9, 0, 1835, 5184}},
        {2, {32, 21, 72, 82}, 2519, {84, 0xebdd, 0xfe97, 0, 1656, 5312}},
        {3, {34, 20, 74, 82}, 3042, {84, 0xe37a, 0xfddc, 0, 1856, 5237}},
        {4, {30, 22, 74, 82}, 2515, {84, 0xe2b7, 0xff05, 0, 1706, 5312}},
        {5, {34, 22, 73, 83}, 2576, {84, 0xde28, 0xfe45, 0, 1816, 5301}},
        {6, {31, 21, 72, 83}, 3175, {84, 0xdca0, 0xfe2c, 0, 1697, 5301}},
    }};
    return targets;
}

}  // namespace facetool
