// The program's accessibility bridge on Linux: AT-SPI2.
#include "platform/atspi/atspi_bridge.h"

namespace platform::a11y {

std::unique_ptr<bridge> open_bridge() { return std::make_unique<atspi::atspi_bridge>(); }

}  // namespace platform::a11y
