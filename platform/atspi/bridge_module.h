// What passes between the program and the AT-SPI module it loads once a
// screen reader may be listening: the module's one entry point and the
// connection it hands out. The program itself links no D-Bus library; the
// module brings sd-bus with it.
#pragma once

#include <string>

#include "platform/accessibility.h"

namespace platform::atspi {

// A bridge that is told where the accessibility bus is; start() only takes
// the tree.
class bus_connection : public a11y::bridge {
 public:
  // Connects to the accessibility bus at `address`, leaving any earlier one.
  virtual void connect_to(const std::string& address) = 0;
  // Leaves the accessibility bus.
  virtual void disconnect() = 0;
  // Whether a connection to the accessibility bus is open (embedded in the
  // registry or on the way there); false again once that bus went away.
  virtual bool attached() const = 0;
};

// The interface's identity, set by the build from these headers.
#ifndef NUBREL_ATSPI_INTERFACE
#error "the build names the interface between the program and the AT-SPI module (NUBREL_ATSPI_INTERFACE)"
#endif
constexpr const char* module_interface = NUBREL_ATSPI_INTERFACE;

// The entry point: a new connection, owned by the caller, when `interface`
// is the module's own; nullptr otherwise (a module of another interface).
constexpr const char* module_entry = "nubrel_atspi_open";
using module_entry_function = bus_connection* (*)(const char* interface);

}  // namespace platform::atspi
