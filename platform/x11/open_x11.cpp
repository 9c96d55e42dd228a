// The opener of the program linked with the X11 display (nubrel_display_x11).
#include "platform/x11/x11_display.h"

namespace platform {

std::unique_ptr<display> open_display() { return std::make_unique<x11::x11_display>(); }

}  // namespace platform
