// Loading the AT-SPI module: the file checked, then loaded through its
// descriptor, then its version read; and the program's tree handed to it as
// plain nodes.
#include "platform/atspi/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/atspi/module_file.h"
#include "platform/process.h"

namespace platform::atspi {
namespace {

// Loads the module and adapts the program's tree for it. load_module opens the file through
// open_trusted and loads it through /proc/self/fd. It accepts the module only when both the
// version symbol and the function table match this build, and unloads it otherwise. module_tree
// wraps an a11y::tree in the C callback table, passing itself as context. Its describe fills a
// node whose pointers reference node_ and actions_, held in the module_tree until the next
// describe.
nubrel_atspi_rect rect_of(const platform::rect& r) { return {r.x, r.y, r.width, r.height}; }

}  // namespace

const nubrel_atspi_module* load_module(const std::string& path, std::string& why) {
  const int fd = open_trusted(path, why);
  if (fd < 0) return nullptr;
  // The descriptor's own name loads its file, whatever the path points to
  // by now.
  const std::string by_descriptor = "/proc/self/fd/" + std::to_string(fd);
  // RTLD_NOW resolves every symbol at once, so a module missing one fails here rather than at a
  // later call; the mapping does not need the descriptor kept open.
  void* module = ::dlopen(by_descriptor.c_str(), RTLD_NOW | RTLD_LOCAL);
  ::close(fd);
  if (!module) {
    // dlerror's text is copied into why at once; a null answer falls back to a fixed message.
    const char* error = ::dlerror();
    why = error ? error : "the loader refused it";
    return nullptr;
  }
  const auto* version = static_cast<const std::uint32_t*>(::dlsym(module, NUBREL_ATSPI_VERSION_SYMBOL));
  // The table is looked up only once the version matches, so nothing past the version word of a
  // module of another version is read.
  const auto* functions = version && *version == NUBREL_ATSPI_ABI_VERSION
                              ? static_cast<const nubrel_atspi_module*>(::dlsym(module, NUBREL_ATSPI_MODULE_SYMBOL))
                              : nullptr;
  // The branches run in order, so why names the first failure: no version, another version, then a
  // table whose size or repeated version differs from the program's.
  if (!version) {
    why = "it says no interface version";
  } else if (*version != NUBREL_ATSPI_ABI_VERSION) {
    why = "its interface is version " + std::to_string(*version) + ", the program's " +
          std::to_string(NUBREL_ATSPI_ABI_VERSION);
  } else if (!functions || functions->size != sizeof(nubrel_atspi_module) ||
             functions->version != NUBREL_ATSPI_ABI_VERSION) {
    why = "its table of functions is not of the program's interface";
    functions = nullptr;
  }
  // On any failure the module is unloaded; on success it stays loaded, since the returned pointer
  // points into it.
  if (!functions) {
    ::dlclose(module);
    return nullptr;
  }
  return functions;
}

// program_name is left empty here and filled by interface.
module_tree::module_tree(a11y::tree& t) : tree_(t) {
  c_ = {.size = sizeof(nubrel_atspi_tree),
        .context = this,
        .describe = describe,
        .request_action = request_action,
        .request_focus = request_focus,
        .program_name = {}};
}

// Refreshes program_name each time the table is handed out; the returned pointer points into this
// object, which must outlive the connection opened with it.
const nubrel_atspi_tree* module_tree::interface() {
  c_.program_name = text_of(program_name());
  return &c_;
}

// Answers from node_ and actions_, members of this object, so the pointers written to out stay
// valid until the next describe overwrites them.
int module_tree::describe(void* context, std::uint32_t id, nubrel_atspi_node* out) noexcept {
  auto& self = *static_cast<module_tree*>(context);
  // The roles and states cross as the same numbers (module_entry.cpp checks
  // that they are).
  try {
    if (!self.tree_.describe(id, self.node_)) return 0;
    const a11y::node& n = self.node_;
    // actions_ is rebuilt after node_ is filled, because its texts point into node_'s strings.
    self.actions_.clear();
    for (const std::string& a : n.actions) self.actions_.push_back(text_of(a));
    *out = {.parent = n.parent,
            .children = n.children.data(),
            .child_count = n.children.size(),
            .role = static_cast<std::uint32_t>(n.kind),
            .name = text_of(n.name),
            .description = text_of(n.description),
            .states = n.states,
            .on_screen = rect_of(n.on_screen),
            .in_window = rect_of(n.in_window),
            .actions = self.actions_.data(),
            .action_count = self.actions_.size()};
    return 1;
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  } catch (...) {
    return -EIO;
  }
}

// Maps the tree's answer to 1 or 0; any exception is reported as -ENOMEM.
int module_tree::request_action(void* context, std::uint32_t id, std::int32_t index) noexcept {
  try {
    return static_cast<module_tree*>(context)->tree_.request_action(id, index) ? 1 : 0;
  } catch (...) {
    return -ENOMEM;
  }
}

int module_tree::request_focus(void* context, std::uint32_t id) noexcept {
  try {
    return static_cast<module_tree*>(context)->tree_.request_focus(id) ? 1 : 0;
  } catch (...) {
    return -ENOMEM;
  }
}

}  // namespace platform::atspi
