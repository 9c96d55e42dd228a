// The program's accessibility bridge on Linux: AT-SPI2, loaded when needed.
#include "platform/atspi/lazy_bridge.h"

namespace platform::a11y {

std::unique_ptr<bridge> open_bridge() { return std::make_unique<atspi::lazy_bridge>(); }

}  // namespace platform::a11y
