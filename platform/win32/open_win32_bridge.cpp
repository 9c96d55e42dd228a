// The opener of the Windows accessibility bridge (nubrel_bridge_win32).
#include "platform/win32/win32_accessibility.h"

namespace platform::a11y {

std::unique_ptr<bridge> open_bridge() { return std::make_unique<win32::win32_bridge>(); }

}  // namespace platform::a11y
