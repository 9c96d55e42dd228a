// The program's side of the C boundary to the AT-SPI module (module_abi.h):
// loading the module only once its file and its interface version have
// been checked, and the program's tree handed to it.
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

// Text as it crosses the boundary: `s`'s bytes, read only during the call.
inline nubrel_atspi_text text_of(const std::string& s) { return {s.data(), s.size()}; }

// The program's tree as the module asks it, through the C boundary: each
// node described as plain values that point into this object until the
// next describe. It stays where it is made (the module keeps its address).
class module_tree {
 public:
  explicit module_tree(a11y::tree& t);
  module_tree(const module_tree&) = delete;
  module_tree& operator=(const module_tree&) = delete;

  // What the module's open takes, with the program's name as it is now.
  const nubrel_atspi_tree* interface();

 private:
  static int describe(void* context, std::uint32_t id, nubrel_atspi_node* out) noexcept;
  static int request_action(void* context, std::uint32_t id, std::int32_t index) noexcept;
  static int request_focus(void* context, std::uint32_t id) noexcept;

  a11y::tree& tree_;
  nubrel_atspi_tree c_{};
  a11y::node node_;
  std::vector<nubrel_atspi_text> actions_;
};

}  // namespace platform::atspi
