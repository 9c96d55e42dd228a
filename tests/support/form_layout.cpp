// Reads the main window's stored description, as embedded by the build,
// into the few numbers the tests check the real window against.
#include "tests/support/form_layout.h"

#include <span>
#include <stdexcept>
#include <string>

#include "gui/description.h"

namespace embedded {
// The form description the build embeds; only stored_layout reaches Read, so it is parsed once per
// process.
std::span<const unsigned char> StoredForm1();
}

namespace test_support {

namespace {

// Searches only the direct children and returns the first with the name, so img1 inside pnl1 takes
// two calls; a missing child throws, naming the parent.
const TObjectDescription& Child(const TObjectDescription& parent, const std::string& name) {
  for (const TObjectDescription& c : parent.children) {
    if (c.name == name) return c;
  }
  throw std::runtime_error("ui/Form1.form: " + parent.name + " has no " + name);
}

// Matches the whole property path, so a nested property is looked up as the one string
// "Font.Height"; the first match wins, and none throws.
int Integer(const TObjectDescription& o, const std::string& property) {
  for (const TPropertyAssignment& p : o.properties) {
    if (p.path == property) return p.value.AsInt();
  }
  throw std::runtime_error("ui/Form1.form: " + o.name + " sets no " + property);
}

box Bounds(const TObjectDescription& o) {
  return {Integer(o, "Left"), Integer(o, "Top"), Integer(o, "Width"), Integer(o, "Height")};
}

form_layout Read() {
  const TObjectDescription form = ParseDescription(embedded::StoredForm1());
  form_layout l;
  l.outer = Bounds(form);
  l.panel = Bounds(Child(form, "pnl1"));
  l.button = Bounds(Child(form, "btn1"));
  l.face = Bounds(Child(Child(form, "pnl1"), "img1"));
  l.pixels_per_inch = Integer(form, "PixelsPerInch");
  l.text_height = Integer(form, "TextHeight");
  l.font_height = Integer(form, "Font.Height");
  return l;
}

// v * m / d, halves away from zero.
int Scale(int v, int m, int d) {
  // Doubling the numerator lets one integer division round with d positive: v 5, m 3, d 2 gives n
  // = 30 and (30 + 2) / 4 = 8, and v -5 gives -8.
  const long long n = 2LL * v * m;
  const long long q = n >= 0 ? (n + d) / (2LL * d) : -((-n + d) / (2LL * d));
  return static_cast<int>(q);
}

box Scale(const box& b, int m, int d) {
  const int left = Scale(b.x, m, d);
  const int top = Scale(b.y, m, d);
  // Edges are scaled rather than sizes, so boxes that touch still touch: x 1, width 1, times 3 / 2
  // gives left 2 and right 3, so width 1, where scaling the width alone would give 2.
  return {left, top, Scale(b.x + b.width, m, d) - left, Scale(b.y + b.height, m, d) - top};
}

}  // namespace

const form_layout& stored_layout() {
  // A throw from Read leaves the static uninitialised, so the next call parses again.
  static const form_layout layout = Read();
  return layout;
}

form_layout scaled_layout(int measured) {
  form_layout l = stored_layout();
  const int stored = l.text_height;
  l.panel = Scale(l.panel, measured, stored);
  l.button = Scale(l.button, measured, stored);
  l.face = Scale(l.face, measured, stored);
  return l;
}

}  // namespace test_support
