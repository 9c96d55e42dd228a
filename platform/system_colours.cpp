// The classic grey scheme, the one place its values live.
#include "platform/system_colours.h"

namespace platform {

colour_scheme classic_colour_scheme() {
  colour_scheme s;
  // Every entry starts as the face colour 0xD4D0C8, which the unnamed entries keep; the later
  // writes of that value to scroll bar, button face and light 3D only name them outright.
  s.rgb.fill(0xD4D0C8);
  s.rgb[colour_scroll_bar] = 0xD4D0C8;
  s.rgb[colour_window] = 0xFFFFFF;
  s.rgb[colour_window_text] = 0x000000;
  s.rgb[colour_highlight] = 0x0A246A;
  s.rgb[colour_highlight_text] = 0xFFFFFF;
  s.rgb[colour_button_face] = 0xD4D0C8;
  s.rgb[colour_button_shadow] = 0x808080;
  s.rgb[colour_button_text] = 0x000000;
  s.rgb[colour_button_highlight] = 0xFFFFFF;
  s.rgb[colour_dark_shadow_3d] = 0x404040;
  s.rgb[colour_light_3d] = 0xD4D0C8;
  return s;
}

}  // namespace platform
