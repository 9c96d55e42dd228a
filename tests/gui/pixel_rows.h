// Bitmaps as text, one letter a pixel and one line a row, for exact-pixel
// assertions: W highlight, S shadow, D dark shadow, . button face, 0 black,
// ? anything else.
#pragma once

#include <string>

#include "gui/graphics.h"

inline std::string Rows(const TBitmap& b) {
  std::string out;
  for (int y = 0; y < b.Height(); ++y) {
    for (int x = 0; x < b.Width(); ++x) {
      switch (b.Pixel(x, y)) {
        case 0xFFFFFF: out += 'W'; break;
        case 0x808080: out += 'S'; break;
        case 0x404040: out += 'D'; break;
        case 0xD4D0C8: out += '.'; break;
        case 0x000000: out += '0'; break;
        default: out += '?'; break;
      }
    }
    out += '\n';
  }
  return out;
}
