// Reading the face pictures back: their files, and which face a block of
// pixels or the main window shows, told from the extent of its dark pixels
// alone.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/form_layout.h"

struct DarkExtent {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool operator==(const DarkExtent&) const = default;
};

// The columns and rows each face's numeral spans, faces 1 to 6
// (tests/support/face_extents.txt).
inline const DarkExtent kFaceExtents[6] = {
#include "tests/support/face_extents.inc"
};

inline int Luminance(std::uint32_t rgb) {
  return (299 * static_cast<int>((rgb >> 16) & 0xFF) + 587 * static_cast<int>((rgb >> 8) & 0xFF) +
          114 * static_cast<int>(rgb & 0xFF)) /
         1000;
}

// `pixel(x, y)` for x, y in 0 .. width-1, height-1.
template <class Pixel>
DarkExtent DarkExtentOf(int width, int height, Pixel pixel) {
  DarkExtent e;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (Luminance(pixel(x, y)) >= 128) continue;
      e.left = std::min(e.left, x);
      e.right = std::max(e.right, x);
      e.top = std::min(e.top, y);
      e.bottom = std::max(e.bottom, y);
    }
  }
  return e;
}

// The face (1..6) whose numeral has this extent; 0 for none.
inline int FaceWithExtent(const DarkExtent& e) {
  for (int i = 0; i < 6; ++i) {
    if (kFaceExtents[i] == e) return i + 1;
  }
  return 0;
}

// The face (1..6) the main window shows, told from its client pixels inside
// the picture panel `panel`; 0 when the client area does not hold the panel
// or it shows no single face. The picture is never stretched, so its
// numeral's extent is the same at every scale.
template <class Pixel>
int FaceInPanel(const test_support::box& panel, int client_width, int client_height, Pixel client_pixel) {
  if (client_width < panel.x + panel.width || client_height < panel.y + panel.height) return 0;
  return FaceWithExtent(DarkExtentOf(panel.width, panel.height,
                                     [&](int x, int y) { return client_pixel(panel.x + x, panel.y + y); }));
}

// The same for the panel where the stored description puts it.
template <class Pixel>
int FaceInMainWindow(int client_width, int client_height, Pixel client_pixel) {
  return FaceInPanel(test_support::stored_layout().panel, client_width, client_height, client_pixel);
}

inline std::vector<std::uint8_t> ReadFaceFile(int face) {
  const std::string path = std::string(NUBREL_SOURCE_DIR) + "/faces/face" + std::to_string(face) + ".jpg";
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
