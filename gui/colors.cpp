// The classic scheme's system colours and the colours a description names.
#include "gui/colors.h"

#include <array>
#include <utility>

namespace {

// The classic grey scheme's entries the controls use; the rest fall back to
// the button face.
std::uint32_t SystemColor(unsigned index) {
  switch (index) {
    case 0: return 0xD4D0C8;   // scroll bar track
    case 5: return 0xFFFFFF;   // window
    case 8: return 0x000000;   // window text
    case 13: return 0x0A246A;  // highlight
    case 14: return 0xFFFFFF;  // highlight text
    case 15: return 0xD4D0C8;  // button face
    case 16: return 0x808080;  // button shadow
    case 18: return 0x000000;  // button text
    case 20: return 0xFFFFFF;  // button highlight
    case 21: return 0x404040;  // dark 3-D shadow
    case 22: return 0xD4D0C8;  // 3-D light
    default: return 0xD4D0C8;
  }
}

}  // namespace

std::uint32_t ColorToRGB(TColor color) {
  if (color & kSystemColorFlag) return SystemColor(color & 0xFFu);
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
  for (const auto& [n, c] : kNames) {
    if (n == name) {
      color = c;
      return true;
    }
  }
  return false;
}
