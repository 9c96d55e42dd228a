// The opener of the program linked with the Win32 display (nubrel_display_win32).
#include "platform/win32/win32_display.h"

namespace platform {

std::unique_ptr<display> open_display() { return std::make_unique<win32::win32_display>(); }

}  // namespace platform
