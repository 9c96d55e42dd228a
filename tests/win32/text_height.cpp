// Prints the height of "0" in a font family at an em size in pixels, as the
// program measures it: the cell height of the face the platform's text
// backend opens for the family. Run in the end-to-end tests' Wine prefix, so
// that they know the height the program saw there.
//   nubrel_text_height FAMILY PIXELS
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/font_face.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[2]) < 1) {
    std::fprintf(stderr, "usage: nubrel_text_height FAMILY PIXELS\n");
    return 2;
  }
  try {
    std::printf("%d\n", platform::font_face::get(argv[1], false, false, std::atoi(argv[2]))->cell_height());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nubrel_text_height: %s\n", e.what());
    return 1;
  }
  return 0;
}
