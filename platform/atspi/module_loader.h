// The program's side of the C boundary to the AT-SPI module (module_abi.h):
// loading the module only once its file and its interface version have
// been checked, and a connection of the module seen as a bridge.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/accessibility.h"
#include "platform/atspi/module_abi.h"

namespace platform::atspi {

// Loads the module at `path` when open_trusted accepts its file, and only
// then: what is loaded is the file that was checked. Before anything of the
// module is called, its exported version is read; a module of another
// version (or without the two symbols) is unloaded again. Its functions
// then, else nullptr with `why` saying what was refused. A module loaded
// stays loaded.
const nubrel_atspi_module* load_module(const std::string& path, std::string& why);

// One connection of a loaded module, over the program's tree.
class module_connection {
 public:
  // nullptr-like when the module could not make one (see valid()).
  module_connection(const nubrel_atspi_module& module, a11y::tree& t);
  ~module_connection();
  module_connection(const module_connection&) = delete;
  module_connection& operator=(const module_connection&) = delete;

  bool valid() const { return c_ != nullptr; }
  void connect_to(const std::string& address);
  void disconnect();
  bool attached() const;
  bool connected() const;
  wait_source source();
  void dispatch();
  void changed(const a11y::change& c);

 private:
  static int describe(void* context, std::uint32_t id, nubrel_atspi_node* out) noexcept;
  static int request_action(void* context, std::uint32_t id, std::int32_t index) noexcept;
  static int request_focus(void* context, std::uint32_t id) noexcept;

  const nubrel_atspi_module& module_;
  a11y::tree& tree_;
  nubrel_atspi_tree c_tree_{};
  nubrel_atspi_connection* c_ = nullptr;
  // What the last describe pointed the module to.
  a11y::node node_;
  std::vector<nubrel_atspi_text> actions_;
};

}  // namespace platform::atspi
