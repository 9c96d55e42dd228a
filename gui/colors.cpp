// System colours looked up in a scheme, and the colours a description names.
#include "gui/colors.h"

#include <array>
#include <utility>

const platform::colour_scheme& ClassicColorScheme() {
  // The scheme is fetched on the first call only; later calls return the same object.
  static const platform::colour_scheme scheme = platform::classic_colour_scheme();
  return scheme;
}

std::uint32_t ColorToRGB(TColor color, const platform::colour_scheme& scheme) {
  // For a system colour, only the low byte is used, as an index into the scheme. For a plain
  // colour, the top byte is dropped.
  if (color & kSystemColorFlag) return scheme[color & 0xFFu];
  return color & 0xFFFFFFu;
}

bool IdentToColor(std::string_view name, TColor& color) {
  static constexpr std::array<std::pair<std::string_view, TColor>, 17> kNames{{
      {"clScrollBar", clScrollBar},       {"clWindow", clWindow},
      {"clWindowText", clWindowText},     {"clHighlight", clHighlight},
      {"clHighlightText", clHighlightText}, {"clBtnFace", clBtnFace},
      {"clBtnShadow", clBtnShadow},       {"clBtnText", clBtnText},
      {"clBtnHighlight", clBtnHighlight}, {"cl3DDkShadow", cl3DDkShadow},
      {"cl3DLight", cl3DLight},           {"clBlack", clBlack},
      {"clWhite", clWhite},               {"clRed", clRed},
      {"clMaroon", clMaroon},             {"clGray", clGray},
      {"clSilver", clSilver},
  }};
  // An exact, case-sensitive linear search over the 17 names. When nothing matches, color is left
  // as it was.
  for (const auto& [n, c] : kNames) {
    if (n == name) {
      color = c;
      return true;
    }
  }
  return false;
}
