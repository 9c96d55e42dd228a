// The system's colours the class library draws its look with, as a display
// gives them: a small table of 0x00RRGGBB values, and the classic grey scheme
// for the systems that have none of their own.
#pragma once

#include <array>
#include <cstdint>

namespace platform {

// The entries of a scheme, numbered as Windows numbers its system colours,
// which is how the class library's system colours name them too. Only the
// entries the class library draws with have names here.
enum system_colour : unsigned {
  colour_scroll_bar = 0,
  colour_window = 5,
  colour_window_text = 8,
  colour_highlight = 13,
  colour_highlight_text = 14,
  colour_button_face = 15,
  colour_button_shadow = 16,
  colour_button_text = 18,
  colour_button_highlight = 20,
  colour_dark_shadow_3d = 21,
  colour_light_3d = 22,
};
constexpr unsigned colour_scheme_entries = 31;

struct colour_scheme {
  std::array<std::uint32_t, colour_scheme_entries> rgb{};  // 0x00RRGGBB, by system_colour
  std::uint32_t operator[](unsigned entry) const {
    return entry < colour_scheme_entries ? rgb[entry] : rgb[colour_button_face];
  }
  bool operator==(const colour_scheme&) const = default;
};

// The classic grey scheme: what the X11 and headless displays give, where the
// system has no scheme of its own. Entries without a name here are the face.
colour_scheme classic_colour_scheme();

}  // namespace platform
