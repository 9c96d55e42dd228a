// Placeholder until the Xlib backend lands: reports that there is no display.
#include <stdexcept>

#include "platform/display.h"

namespace platform {

std::unique_ptr<display> open_display() {
  throw std::runtime_error("cannot open X display: the X11 backend is not built yet");
}

}  // namespace platform
