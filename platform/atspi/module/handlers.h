// The AT-SPI interfaces a reader calls, as sd-bus vtables over the bridge:
// which objects have which interface, and one handler per method and
// property, each answering from the program's tree.
#pragma once

#include <systemd/sd-bus.h>

#include <span>

namespace platform::atspi {

// One interface to register on the accessibility bus: at every node's path
// below `path` that `find` accepts (a fallback), or at `path` alone when
// `find` is null. The vtable's handlers take the atspi_bridge as userdata.
struct reader_interface {
  const char* name;
  const char* path;
  const sd_bus_vtable* vtable;
  sd_bus_object_find_t find;
};

std::span<const reader_interface> reader_interfaces();

}  // namespace platform::atspi
