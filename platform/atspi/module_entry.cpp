// The AT-SPI module's entry point, the one symbol it exports.
#include <cstring>
#include <type_traits>

#include "platform/atspi/atspi_bridge.h"

extern "C" __attribute__((visibility("default"))) platform::atspi::bus_connection* nubrel_atspi_open(
    const char* interface) {
  if (!interface || std::strcmp(interface, platform::atspi::module_interface) != 0) return nullptr;
  return new platform::atspi::atspi_bridge();
}

// The entry is of the type the program calls it by; its name is
// module_entry, which the program looks up when it loads the module.
static_assert(std::is_same_v<decltype(&nubrel_atspi_open), platform::atspi::module_entry_function>);
