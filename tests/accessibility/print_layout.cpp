// Prints where the main window and its controls stand as stored, read by
// the tests' one reader of the window description (form_layout), for the
// Python tests: one line per object, "name left top width height", the
// controls in their parent's client coordinates.
#include <cstdio>
#include <exception>

#include "tests/support/form_layout.h"

int main() {
  try {
    const test_support::form_layout& l = test_support::stored_layout();
    const struct {
      const char* name;
      const test_support::box& b;
    } objects[] = {{"Form1", l.outer}, {"pnl1", l.panel}, {"btn1", l.button}, {"img1", l.face}};
    for (const auto& [name, b] : objects) std::printf("%s %d %d %d %d\n", name, b.x, b.y, b.width, b.height);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "print_layout: %s\n", e.what());
    return 1;
  }
}
