// The AT-SPI module's side of the C boundary (module_abi.h): its two
// exported constants, the program's tree seen as the bridge's tree, and each
// entry point catching whatever the bridge throws.
#include <cerrno>
#include <new>

#include "platform/atspi/module/atspi_bridge.h"
#include "platform/atspi/module_abi.h"

namespace platform::atspi {
namespace {

// Implements the module side of the C interface. open_connection copies the program's callback
// table into a connection. In that connection, program_tree adapts the callbacks to the a11y::tree
// the bridge reads, and the bridge is started on that tree before open returns. Every other entry
// point forwards to the connection's bridge, converting plain C text, rectangles and change
// records into the program's C++ types. guarded turns any exception into a negative errno. These
// asserts pin the role numbers, so a role crosses as a plain cast.
static_assert(static_cast<int>(a11y::role::application) == NUBREL_ATSPI_ROLE_APPLICATION &&
              static_cast<int>(a11y::role::frame) == NUBREL_ATSPI_ROLE_FRAME &&
              static_cast<int>(a11y::role::dialog) == NUBREL_ATSPI_ROLE_DIALOG &&
              static_cast<int>(a11y::role::panel) == NUBREL_ATSPI_ROLE_PANEL &&
              static_cast<int>(a11y::role::push_button) == NUBREL_ATSPI_ROLE_PUSH_BUTTON &&
              static_cast<int>(a11y::role::image) == NUBREL_ATSPI_ROLE_IMAGE &&
              static_cast<int>(a11y::role::label) == NUBREL_ATSPI_ROLE_LABEL &&
              static_cast<int>(a11y::role::filler) == NUBREL_ATSPI_ROLE_FILLER);
using change_kind = a11y::change::kind;
// Change kinds cross as the same numbers too, so changed can cast change->kind directly once it
// has checked the upper bound.
static_assert(static_cast<int>(change_kind::name) == NUBREL_ATSPI_CHANGE_NAME &&
              static_cast<int>(change_kind::description) == NUBREL_ATSPI_CHANGE_DESCRIPTION &&
              static_cast<int>(change_kind::state) == NUBREL_ATSPI_CHANGE_STATE &&
              static_cast<int>(change_kind::activation) == NUBREL_ATSPI_CHANGE_ACTIVATION &&
              static_cast<int>(change_kind::children) == NUBREL_ATSPI_CHANGE_CHILDREN &&
              static_cast<int>(change_kind::announcement) == NUBREL_ATSPI_CHANGE_ANNOUNCEMENT);
// The program's names for the states are the same numbers (checked here once).
constexpr bool same_state(a11y::state s, unsigned c) { return static_cast<unsigned>(s) == c; }
// Because the states are the same bits, describe copies n.states whole with no translation.
static_assert(same_state(a11y::enabled, NUBREL_ATSPI_ENABLED) && same_state(a11y::focusable, NUBREL_ATSPI_FOCUSABLE) &&
              same_state(a11y::focused, NUBREL_ATSPI_FOCUSED) && same_state(a11y::visible, NUBREL_ATSPI_VISIBLE) &&
              same_state(a11y::showing, NUBREL_ATSPI_SHOWING) && same_state(a11y::active, NUBREL_ATSPI_ACTIVE) &&
              same_state(a11y::resizable, NUBREL_ATSPI_RESIZABLE) && same_state(a11y::modal, NUBREL_ATSPI_MODAL));

// A null data pointer yields an empty string whatever size says; otherwise exactly size bytes are
// copied, so no terminator is needed and embedded NULs are kept.
std::string text_of(nubrel_atspi_text t) { return t.data ? std::string(t.data, t.size) : std::string(); }

platform::rect rect_of(const nubrel_atspi_rect& r) { return {r.x, r.y, r.width, r.height}; }

// The program's tree, copied node by node into the module's own memory.
class program_tree final : public a11y::tree {
 public:
  // The callback table itself is copied, but context still points at the program's object, which
  // every call below passes back.
  explicit program_tree(const nubrel_atspi_tree& t) : t_(t) {}

  // Copies everything out of the node at once, since its pointers are valid only until the
  // program's next describe; any answer but 1 (0 for no such node, or a negative errno) gives
  // false.
  bool describe(a11y::node_id id, a11y::node& out) override {
    nubrel_atspi_node n{};
    if (t_.describe(t_.context, id, &n) != 1) return false;
    // Resets out so that children and actions of a node described earlier into the same object do
    // not linger.
    out = a11y::node{};
    out.parent = n.parent;
    if (n.children) out.children.assign(n.children, n.children + n.child_count);
    // A role past the last known one, e.g. 9, is shown as filler rather than cast to a value the
    // enum does not name.
    out.kind = n.role <= NUBREL_ATSPI_ROLE_FILLER ? static_cast<a11y::role>(n.role) : a11y::role::filler;
    out.name = text_of(n.name);
    out.description = text_of(n.description);
    out.states = n.states;
    out.on_screen = rect_of(n.on_screen);
    out.in_window = rect_of(n.in_window);
    // The null check lets a node with no actions pass a null pointer whatever its count says.
    for (std::size_t i = 0; n.actions && i < n.action_count; ++i) out.actions.push_back(text_of(n.actions[i]));
    return true;
  }
  // Only 1 counts as success; a negative errno is reported the same as a refusal.
  bool request_action(a11y::node_id id, int index) override {
    return t_.request_action(t_.context, id, index) == 1;
  }
  bool request_focus(a11y::node_id id) override { return t_.request_focus(t_.context, id) == 1; }

 private:
  nubrel_atspi_tree t_;
};

}  // namespace
}  // namespace platform::atspi

// Owns both the adapted tree and the bridge; tree is declared first, so it is built before the
// bridge starts on it and destroyed after the bridge.
struct nubrel_atspi_connection {
  // program_name is read only here, copied into the bridge's own string during open; start then
  // hands the bridge the tree it queries.
  explicit nubrel_atspi_connection(const nubrel_atspi_tree& t)
      : tree(t), bridge(platform::atspi::text_of(t.program_name)) {
    bridge.start(tree);
  }
  platform::atspi::program_tree tree;
  platform::atspi::atspi_bridge bridge;
};

namespace {

using platform::atspi::text_of;

// Runs `f` and turns whatever it throws into an error code: nothing thrown
// in here may reach the program, whose runtime is not ours.
template <class F>
int guarded(F&& f) noexcept {
  // Allocation failure gets its own code, -ENOMEM; anything else thrown, of any type, becomes
  // -EIO.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    return -ENOMEM;
  } catch (...) {
    return -EIO;
  }
}

// Refuses a table whose size differs from this module's, or one lacking any of the three
// callbacks, answering null just as for out of memory.
nubrel_atspi_connection* open_connection(const nubrel_atspi_tree* tree) noexcept {
  // A program's tree of another size is of another interface.
  if (!tree || tree->size != sizeof(nubrel_atspi_tree) || !tree->describe || !tree->request_action ||
      !tree->request_focus) {
    return nullptr;
  }
  // Construction also starts the bridge, so any throw there, not only bad_alloc, gives null.
  try {
    return new nubrel_atspi_connection(*tree);
  } catch (...) {
    return nullptr;
  }
}

// Deleting runs the bridge's destructor before the tree's; a throw is swallowed, since close
// returns nothing.
void close_connection(nubrel_atspi_connection* c) noexcept {
  guarded([c] {
    delete c;
    return 0;
  });
}

// The address is copied into a std::string first, so the program's buffer is read only during this
// call.
int connect_to(nubrel_atspi_connection* c, nubrel_atspi_text address) noexcept {
  return guarded([&] {
    c->bridge.connect_to(text_of(address));
    return 0;
  });
}

int disconnect(nubrel_atspi_connection* c) noexcept {
  return guarded([c] {
    c->bridge.disconnect();
    return 0;
  });
}

int attached(const nubrel_atspi_connection* c) noexcept { return c->bridge.attached() ? 1 : 0; }

int connected(const nubrel_atspi_connection* c) noexcept { return c->bridge.connected() ? 1 : 0; }

// Booleans become 0 or 1; descriptor and timeout pass through unchanged, -1 still meaning none.
int source(nubrel_atspi_connection* c, nubrel_atspi_wait* out) noexcept {
  return guarded([&] {
    const platform::wait_source s = c->bridge.source();
    *out = {s.descriptor, s.readable ? 1 : 0, s.writable ? 1 : 0, s.timeout_ms};
    return 0;
  });
}

int dispatch(nubrel_atspi_connection* c) noexcept {
  return guarded([c] {
    c->bridge.dispatch();
    return 0;
  });
}

// The kind is validated before any cast, so an unknown one returns -EINVAL without reaching the
// bridge; every field is copied whatever the kind, and the kind says which ones count.
int changed(nubrel_atspi_connection* c, const nubrel_atspi_change* change) noexcept {
  if (!change || change->kind > NUBREL_ATSPI_CHANGE_ANNOUNCEMENT) return -EINVAL;
  return guarded([&] {
    c->bridge.changed({.what = static_cast<platform::a11y::change::kind>(change->kind),
                       .id = change->id,
                       .text = text_of(change->text),
                       .bit = static_cast<platform::a11y::state>(change->state),
                       .on = change->on != 0,
                       .child = change->child,
                       .index = change->index});
    return 0;
  });
}

}  // namespace

// The two exported symbols: constants, laid out by the loader's relocations
// alone, so that the program reads them before calling anything of ours.
extern "C" __attribute__((visibility("default"))) const std::uint32_t nubrel_atspi_abi_version =
    NUBREL_ATSPI_ABI_VERSION;

// Designated initializers fill it as constant data, so nothing of the module runs before it is
// read; size lets the loader compare this layout with its own.
extern "C" __attribute__((visibility("default"))) const nubrel_atspi_module nubrel_atspi_module = {
    .size = sizeof(struct nubrel_atspi_module),
    .version = NUBREL_ATSPI_ABI_VERSION,
    .open = open_connection,
    .close = close_connection,
    .connect_to = connect_to,
    .disconnect = disconnect,
    .attached = attached,
    .connected = connected,
    .source = source,
    .dispatch = dispatch,
    .changed = changed,
};
