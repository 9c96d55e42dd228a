// The AT-SPI interfaces a reader calls: each handler one method or property
// of one interface, answered from the program's tree, and the vtables that
// put them on the bus.
#include "platform/atspi/module/handlers.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/atspi/module/atspi_bridge.h"
#include "platform/atspi/module/atspi_names.h"

namespace platform::atspi {
namespace {

// Used as the path prefix under which every node's object path lives; the Accessible, Application,
// Component and Action entries in kInterfaces share it, so their find functions, not the path
// alone, decide which node carries which interface.
constexpr const char* kPrefix = accessible_prefix;
// The path of a reference that points at nothing; append_ref pairs it with the connection's own
// name whenever a node id is no_node.
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
// Standard D-Bus error name, set by node_for whenever a path does not name a node the tree can
// describe.
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
// Standard D-Bus error name, set for an out-of-range action index and for a coordinate kind
// GetExtents does not know.
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// The toolkit's name a reader sees, and the AT-SPI version spoken.
constexpr const char* kToolkit = "Nubrel";
// Answered by both the Version and the AtspiVersion properties of the Application interface.
constexpr const char* kAtspiVersion = "2.1";

// AT-SPI's numbers for roles, coordinate kinds and layers.
std::uint32_t atspi_role(a11y::role r) {
  // Each enumerator listed here gets its own number; a maintainer adding a role must add it both
  // here and to role_name, or it falls through to the filler numbers below.
  switch (r) {
    case a11y::role::application: return 75;
    case a11y::role::frame: return 23;
    case a11y::role::dialog: return 16;
    case a11y::role::panel: return 39;
    case a11y::role::push_button: return 43;
    case a11y::role::image: return 27;
    case a11y::role::label: return 29;
    case a11y::role::filler: return 20;
  }
  // Reached only for a value outside the listed enumerators; it answers the same number as filler.
  return 20;
}

// Gives the English role names that GetRoleName and GetLocalizedRoleName both return.
const char* role_name(a11y::role r) {
  switch (r) {
    case a11y::role::application: return "application";
    case a11y::role::frame: return "frame";
    case a11y::role::dialog: return "dialog";
    case a11y::role::panel: return "panel";
    case a11y::role::push_button: return "push button";
    case a11y::role::image: return "image";
    case a11y::role::label: return "label";
    case a11y::role::filler: return "filler";
  }
  // Same fallback as atspi_role: an unlisted value reads as filler.
  return "filler";
}


// Coordinate kinds a caller passes to Contains, GetAccessibleAtPoint, GetExtents and GetPosition;
// extents_in treats every value other than kCoordScreen as window coordinates.
constexpr std::uint32_t kCoordScreen = 0;
constexpr std::uint32_t kCoordWindow = 1;
// GetLayer answers kLayerWindow for frames and dialogs and kLayerWidget for every other role.
constexpr std::uint32_t kLayerWidget = 3;
constexpr std::uint32_t kLayerWindow = 7;

// Every handler's userdata is the bridge: the find functions pass their own userdata through
// *found, so the same pointer reaches the vtable callbacks.
atspi_bridge& bridge_of(void* userdata) { return *static_cast<atspi_bridge*>(userdata); }

// Answers `call` with what `fill(reply)` appends (an sd-bus result), or
// with the error that stopped it.
template <class Fill>
int reply_with(sd_bus_message* call, Fill&& fill) {
  // The reply is created from the call so it carries the call's serial and destination; a failure
  // at any step skips the rest.
  sd_bus_message* reply = nullptr;
  int r = sd_bus_message_new_method_return(call, &reply);
  if (r >= 0) r = fill(reply);
  // A null bus makes sd-bus send on the bus the reply belongs to.
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  // Unreferenced on every path, so a reply that failed to fill or send is still freed; the
  // negative result goes back to sd-bus as the handler's failure.
  sd_bus_message_unref(reply);
  return r;
}

// Appends an array of `signature` items, `append_one(reply, item)` each.
template <class Items, class Append>
int append_array(sd_bus_message* reply, const char* signature, const Items& items, Append&& append_one) {
  // Once any append fails, the remaining items are skipped and the container is left open, since
  // the whole reply is dropped anyway.
  int r = sd_bus_message_open_container(reply, 'a', signature);
  for (const auto& item : items) {
    if (r >= 0) r = append_one(reply, item);
  }
  return r < 0 ? r : sd_bus_message_close_container(reply);
}

// The node a call is for; sets the error and gives nothing when there is no
// such node.
std::optional<a11y::node> node_for(atspi_bridge& b, const char* path, a11y::node_id* id_out,
                                   sd_bus_error* error) {
  // Looks the node up fresh on each call, so a reader always sees the tree's current state; n is a
  // copy the handler may keep using after the tree changes.
  const a11y::node_id id = node_of(path);
  a11y::node n;
  // Both an unknown path and a node id the tree no longer describes end here, with the same
  // UnknownObject error; the handler then returns a negative value and sd-bus answers with the
  // error set here.
  if (id == a11y::no_node || !b.tree().describe(id, n)) {
    sd_bus_error_set(error, kUnknownObject, "no such accessible object");
    return std::nullopt;
  }
  // id_out may be null for handlers that only need the node's contents.
  if (id_out) *id_out = id;
  return n;
}

std::optional<a11y::node> node_for(atspi_bridge& b, sd_bus_message* m, a11y::node_id* id_out,
                                   sd_bus_error* error) {
  // The message's own object path is the node the method was called on.
  return node_for(b, sd_bus_message_get_path(m), id_out, error);
}

int append_ref(sd_bus_message* reply, atspi_bridge& b, a11y::node_id id) {
  // A missing node is sent as the null path under our own bus name, which is how GetChildAtIndex
  // answers an index past the end and GetAccessibleAtPoint answers a miss.
  if (id == a11y::no_node) return sd_bus_message_append(reply, "(so)", b.unique_name(), kNullPath);
  return sd_bus_message_append(reply, "(so)", b.unique_name(), path_of(id).c_str());
}

int append_parent(sd_bus_message* reply, atspi_bridge& b, a11y::node_id id, const a11y::node& n) {
  // The root's parent is the registry's desktop, known only once the bridge is embedded; before
  // that the bridge's desktop path is the null path.
  if (id == a11y::root_node) {
    return sd_bus_message_append(reply, "(so)", b.desktop_name().c_str(), b.desktop_path().c_str());
  }
  // For any other node the parent comes from the node's own parent field, a no_node parent
  // yielding the null reference.
  return append_ref(reply, b, n.parent);
}

int append_states(sd_bus_message* reply, unsigned states) {
  // Builds AT-SPI's two-word state set: each tree state sets bit `number` of the first word, and
  // enabled sets two bits (8 and 24), so a node with enabled and focused gives low =
  // (1<<8)|(1<<24)|(1<<12).
  std::uint32_t low = 0;
  for (const auto& s : atspi_states) {
    if (states & s.state) low |= 1u << s.number;
  }
  // Every number in atspi_states is below 32, so the first word holds them all and the second word
  // is always zero.
  return sd_bus_message_append(reply, "au", 2, low, std::uint32_t{0});
}

std::vector<const char*> interfaces_of(a11y::node_id id, const a11y::node& n) {
  // Must agree with the find functions below: the root gets Application and never Component, other
  // nodes get Component, and Action appears only when the node has at least one action.
  std::vector<const char*> list{kAccessible};
  if (id == a11y::root_node) {
    list.push_back(kApplication);
  } else {
    list.push_back(kComponent);
  }
  if (!n.actions.empty()) list.push_back(kAction);
  return list;
}

int append_interfaces(sd_bus_message* reply, a11y::node_id id, const a11y::node& n) {
  // Shared by GetInterfaces and GetItems so both list the same interfaces for a node.
  return append_array(reply, "s", interfaces_of(id, n),
                      [](sd_bus_message* r, const char* i) { return sd_bus_message_append(r, "s", i); });
}

int index_in_parent(atspi_bridge& b, a11y::node_id id, const a11y::node& n) {
  // Answers -1 for the root, for a node whose parent the tree cannot describe, and for one its
  // parent does not list; otherwise the position in the parent's children, e.g. 1 for node 7 under
  // children [5, 7].
  if (id == a11y::root_node) return -1;
  a11y::node parent;
  if (!b.tree().describe(n.parent, parent)) return -1;
  for (std::size_t i = 0; i < parent.children.size(); ++i) {
    if (parent.children[i] == id) return static_cast<int>(i);
  }
  return -1;
}

platform::rect extents_in(const a11y::node& n, std::uint32_t coord_type) {
  // Only kCoordScreen selects the on-screen rectangle; every other value, checked or not, selects
  // the in-window one.
  return coord_type == kCoordScreen ? n.on_screen : n.in_window;
}

bool contains(const platform::rect& r, int x, int y) {
  // Half-open: a rectangle at x 10 with width 20 covers x 10 to 29, so x 30 is outside, and a zero
  // width or height contains no point.
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

}  // namespace

// Each function is one method or property of one interface, reached with
// the bridge as userdata.
struct handlers {
  // ---- which paths have which interface ----
  static int find_node(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*) {
    // Answers 0 when the path has no Accessible object, so sd-bus reports an unknown object; on 1
    // the bridge becomes the handler's userdata.
    a11y::node n;
    const a11y::node_id id = node_of(path);
    if (id == a11y::no_node || !bridge_of(userdata).tree().describe(id, n)) return 0;
    *found = userdata;
    return 1;
  }
  static int find_component(sd_bus* bus, const char* path, const char* i, void* userdata, void** found,
                            sd_bus_error* e) {
    // Keeps Component off the root, matching interfaces_of.
    return node_of(path) == a11y::root_node ? 0 : find_node(bus, path, i, userdata, found, e);
  }
  static int find_action(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*) {
    a11y::node n;
    const a11y::node_id id = node_of(path);
    // A node without actions has no Action interface, matching interfaces_of; a node's actions
    // list can change between calls, so the answer may differ over time.
    if (id == a11y::no_node || !bridge_of(userdata).tree().describe(id, n) || n.actions.empty()) return 0;
    *found = userdata;
    return 1;
  }
  static int find_application(sd_bus*, const char* path, const char*, void* userdata, void** found,
                              sd_bus_error*) {
    // Only the root path carries Application; no tree lookup is needed for it.
    if (node_of(path) != a11y::root_node) return 0;
    *found = userdata;
    return 1;
  }

  // ---- Accessible ----
  static int name(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                  sd_bus_error* error) {
    // Property getters append their value into a reply sd-bus has already opened; on an unknown
    // node they return -EINVAL with the UnknownObject error already set.
    const auto n = node_for(bridge_of(userdata), path, nullptr, error);
    return n ? sd_bus_message_append(reply, "s", n->name.c_str()) : -EINVAL;
  }
  static int description(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                         void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    a11y::node_id id = a11y::no_node;
    const auto n = node_for(b, path, &id, error);
    // Goes through description_of so an announcement standing in the focused node's description
    // reads here just as it does in GetItems.
    return n ? sd_bus_message_append(reply, "s", b.description_of(id, n->description).c_str()) : -EINVAL;
  }
  static int parent(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                    sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    a11y::node_id id = a11y::no_node;
    const auto n = node_for(b, path, &id, error);
    return n ? append_parent(reply, b, id, *n) : -EINVAL;
  }
  static int child_count(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                         void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), path, nullptr, error);
    // The children count is cast to int for the D-Bus "i" type.
    return n ? sd_bus_message_append(reply, "i", static_cast<int>(n->children.size())) : -EINVAL;
  }
  static int empty_string(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                          sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "");
  }
  static int locale(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                    sd_bus_error*) {
    // An unset or empty LANG answers "C"; the Application's GetLocale below follows the same rule.
    const char* lang = std::getenv("LANG");
    return sd_bus_message_append(reply, "s", lang && *lang ? lang : "C");
  }

  static int get_child_at_index(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    std::int32_t index = 0;
    // The index is read before the node lookup; a malformed argument fails the call with sd-bus's
    // read error.
    if (int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
    const auto n = node_for(b, m, nullptr, error);
    if (!n) return -EINVAL;
    // A negative index or one at or past the end is not an error: it answers the null reference,
    // e.g. index 3 of three children.
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < n->children.size();
    const a11y::node_id child = inside ? n->children[static_cast<std::size_t>(index)] : a11y::no_node;
    return reply_with(m, [&](sd_bus_message* reply) { return append_ref(reply, b, child); });
  }
  static int get_children(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    const auto n = node_for(b, m, nullptr, error);
    if (!n) return -EINVAL;
    return reply_with(m, [&](sd_bus_message* reply) {
      return append_array(reply, "(so)", n->children,
                          [&](sd_bus_message* r, a11y::node_id child) { return append_ref(r, b, child); });
    });
  }
  static int get_index_in_parent(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    a11y::node_id id = a11y::no_node;
    const auto n = node_for(b, m, &id, error);
    // A root, unlisted or orphaned node answers -1 rather than an error.
    return n ? sd_bus_reply_method_return(m, "i", index_in_parent(b, id, *n)) : -EINVAL;
  }
  static int get_relation_set(sd_bus_message* m, void*, sd_bus_error*) {
    // Always an empty array: the leading 0 is the array's item count.
    return sd_bus_reply_method_return(m, "a(ua(so))", 0);
  }
  static int get_role(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    return n ? sd_bus_reply_method_return(m, "u", atspi_role(n->kind)) : -EINVAL;
  }
  static int get_role_name(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    return n ? sd_bus_reply_method_return(m, "s", role_name(n->kind)) : -EINVAL;
  }
  static int get_state(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    return reply_with(m, [&](sd_bus_message* reply) { return append_states(reply, n->states); });
  }
  static int get_attributes(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    // The node is looked up only so that unknown paths fail; every node answers the same single
    // toolkit attribute.
    return n ? sd_bus_reply_method_return(m, "a{ss}", 1, "toolkit", kToolkit) : -EINVAL;
  }
  static int get_application(sd_bus_message* m, void* userdata, sd_bus_error*) {
    // No lookup: any path answers the root's reference.
    return reply_with(m, [&](sd_bus_message* reply) { return append_ref(reply, bridge_of(userdata), a11y::root_node); });
  }
  static int get_interfaces(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    a11y::node_id id = a11y::no_node;
    const auto n = node_for(bridge_of(userdata), m, &id, error);
    if (!n) return -EINVAL;
    return reply_with(m, [&](sd_bus_message* reply) { return append_interfaces(reply, id, *n); });
  }

  // ---- Application ----
  static int toolkit_name(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                          sd_bus_error*) {
    return sd_bus_message_append(reply, "s", kToolkit);
  }
  static int atspi_version(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                           sd_bus_error*) {
    return sd_bus_message_append(reply, "s", kAtspiVersion);
  }
  static int get_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void* userdata,
                    sd_bus_error*) {
    // Holds whatever the registry last wrote through set_id, 0 before that.
    return sd_bus_message_append(reply, "i", bridge_of(userdata).application_id);
  }
  static int set_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata,
                    sd_bus_error*) {
    // The written value is read straight into the bridge's application_id; a malformed value fails
    // the write with the read error.
    return sd_bus_message_read(value, "i", &bridge_of(userdata).application_id);
  }
  static int get_locale(sd_bus_message* m, void*, sd_bus_error*) {
    const char* lang = std::getenv("LANG");
    // GetLocale's argument is not read; the answer comes from LANG alone.
    return sd_bus_reply_method_return(m, "s", lang && *lang ? lang : "C");
  }
  // Listener registration is accepted and ignored, answering an empty reply.
  static int ignore_listener(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
  static int get_application_bus_address(sd_bus_message* m, void*, sd_bus_error*) {
    // No peer-to-peer connection: readers use the bus.
    return sd_bus_reply_method_return(m, "s", "");
  }

  // ---- Component ----
  static int read_point(sd_bus_message* m, int& x, int& y, std::uint32_t& coord) {
    // Reads x, y and the coordinate kind, the order Contains and GetAccessibleAtPoint both take.
    return sd_bus_message_read(m, "iiu", &x, &y, &coord);
  }
  static int component_contains(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int x = 0, y = 0;
    std::uint32_t coord = 0;
    if (int r = read_point(m, x, y, coord); r < 0) return r;
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    // The coordinate kind is not checked here: anything other than screen compares against the
    // in-window rectangle.
    return n ? sd_bus_reply_method_return(m, "b", contains(extents_in(*n, coord), x, y)) : -EINVAL;
  }
  static int accessible_at_point(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    int x = 0, y = 0;
    std::uint32_t coord = 0;
    if (int r = read_point(m, x, y, coord); r < 0) return r;
    auto n = node_for(b, m, nullptr, error);
    if (!n) return -EINVAL;
    // The topmost showing child under the point, as deep as it goes.
    a11y::node_id hit = a11y::no_node;
    // Each pass scans the current node's children from last to first and takes the first showing
    // child whose rectangle holds the point, then descends into it; with the point inside child 7
    // and inside 7's child 12, the answer is 12.
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
        a11y::node child;
        // A child the tree cannot describe or one not showing is skipped, so a hidden child never
        // hides one listed before it.
        if (!b.tree().describe(*it, child) || !(child.states & a11y::showing)) continue;
        if (!contains(extents_in(child, coord), x, y)) continue;
        hit = *it;
        n = std::move(child);
        deeper = true;
        break;
      }
    }
    // hit stays no_node when no child of the called node holds the point, even if the node itself
    // does, and that answers the null reference.
    return reply_with(m, [&](sd_bus_message* reply) { return append_ref(reply, b, hit); });
  }
  static int get_extents(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    std::uint32_t coord = 0;
    if (int r = sd_bus_message_read(m, "u", &coord); r < 0) return r;
    // Only this method rejects unknown coordinate kinds, with InvalidArgs; the others fall back to
    // window coordinates.
    if (coord != kCoordScreen && coord != kCoordWindow) {
      sd_bus_error_set(error, kInvalidArgs, "only screen and window coordinates");
      return -EINVAL;
    }
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    const platform::rect r = extents_in(*n, coord);
    return reply_with(m, [&](sd_bus_message* reply) {
      return sd_bus_message_append(reply, "(iiii)", r.x, r.y, r.width, r.height);
    });
  }
  static int get_position(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    std::uint32_t coord = 0;
    if (int r = sd_bus_message_read(m, "u", &coord); r < 0) return r;
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    const platform::rect r = extents_in(*n, coord);
    // The coordinate kind picks the rectangle as in extents_in, answering only its top-left
    // corner.
    return sd_bus_reply_method_return(m, "ii", r.x, r.y);
  }
  static int get_size(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    // Always the on-screen size; no coordinate kind is taken.
    return n ? sd_bus_reply_method_return(m, "ii", n->on_screen.width, n->on_screen.height) : -EINVAL;
  }
  static int get_layer(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    // Frames and dialogs count as windows; every other role is a widget.
    const bool window = n->kind == a11y::role::frame || n->kind == a11y::role::dialog;
    return sd_bus_reply_method_return(m, "u", window ? kLayerWindow : kLayerWidget);
  }
  static int get_mdi_z_order(sd_bus_message* m, void*, sd_bus_error*) {
    // Always zero, as a 16-bit signed integer for the "n" type.
    return sd_bus_reply_method_return(m, "n", std::int16_t{0});
  }
  static int grab_focus(sd_bus_message* m, void* userdata, sd_bus_error*) {
    atspi_bridge& b = bridge_of(userdata);
    // No lookup here: whatever node_of yields, no_node included, goes to request_focus, and its
    // answer is the reply.
    const a11y::node_id id = node_of(sd_bus_message_get_path(m));
    return sd_bus_reply_method_return(m, "b", b.tree().request_focus(id));
  }
  // Every node answers fully opaque.
  static int get_alpha(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "d", 1.0); }
  // Controls stay where the window description put them.
  static int refuse(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "b", 0); }

  // ---- Action ----
  static int n_actions(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                       void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), path, nullptr, error);
    // The count is cast to int for the "i" type; it is the same count find_action tests for
    // emptiness.
    return n ? sd_bus_message_append(reply, "i", static_cast<int>(n->actions.size())) : -EINVAL;
  }
  // The action's name for "name" calls, nothing for description and key
  // binding calls.
  static int action_text(sd_bus_message* m, void* userdata, sd_bus_error* error, bool its_name) {
    std::int32_t index = 0;
    if (int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    // Rejects an index outside the node's actions, e.g. index 2 when it has two actions, with
    // InvalidArgs before anything is answered.
    if (index < 0 || static_cast<std::size_t>(index) >= n->actions.size()) {
      sd_bus_error_set(error, kInvalidArgs, "no such action");
      return -EINVAL;
    }
    // GetName and GetLocalizedName get the action's name; GetDescription and GetKeyBinding get ""
    // for any valid index.
    return sd_bus_reply_method_return(m, "s", its_name ? n->actions[static_cast<std::size_t>(index)].c_str() : "");
  }
  static int action_name(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    return action_text(m, userdata, error, true);
  }
  static int action_blank(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    return action_text(m, userdata, error, false);
  }
  static int get_actions(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    return reply_with(m, [&](sd_bus_message* reply) {
      return append_array(reply, "(sss)", n->actions, [](sd_bus_message* r, const std::string& a) {
        // Each action goes out as its name followed by an empty description and an empty key
        // binding.
        return sd_bus_message_append(r, "(sss)", a.c_str(), "", "");
      });
    });
  }
  static int do_action(sd_bus_message* m, void* userdata, sd_bus_error*) {
    std::int32_t index = 0;
    // A malformed argument fails the call; the index itself is passed on unchecked to
    // request_action, whose answer is the reply.
    if (int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
    atspi_bridge& b = bridge_of(userdata);
    // Answered at once; the press itself happens once the bridge is done
    // dispatching, so that what it runs never meets a half-handled bus.
    return sd_bus_reply_method_return(m, "b", b.tree().request_action(node_of(sd_bus_message_get_path(m)), index));
  }

  // ---- Cache ----
  static int get_items(sd_bus_message* m, void* userdata, sd_bus_error*) {
    atspi_bridge& b = bridge_of(userdata);
    return reply_with(m, [&](sd_bus_message* reply) {
      // The reply is one array of records, one record per node the tree can describe.
      int r = sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
      // A stack walk from the root: children are pushed last to first so the first child comes off
      // next, giving preorder; with root children [5, 7] and 5's child 9, the order is root, 5, 9,
      // 7.
      std::vector<a11y::node_id> pending{a11y::root_node};
      while (r >= 0 && !pending.empty()) {
        const a11y::node_id id = pending.back();
        pending.pop_back();
        a11y::node n;
        // A node the tree cannot describe is left out, and so are its children, since they are
        // only reached through it.
        if (!b.tree().describe(id, n)) continue;
        r = sd_bus_message_open_container(reply, 'r', "(so)(so)(so)iiassusau");
        if (r >= 0) r = append_ref(reply, b, id);
        // The second reference of each record is always the application root.
        if (r >= 0) r = append_ref(reply, b, a11y::root_node);
        if (r >= 0) r = append_parent(reply, b, id, n);
        if (r >= 0) {
          r = sd_bus_message_append(reply, "ii", index_in_parent(b, id, n), static_cast<int>(n.children.size()));
        }
        if (r >= 0) r = append_interfaces(reply, id, n);
        if (r >= 0) {
          r = sd_bus_message_append(reply, "sus", n.name.c_str(), atspi_role(n.kind),
                                    b.description_of(id, n.description).c_str());
        }
        if (r >= 0) r = append_states(reply, n.states);
        if (r >= 0) r = sd_bus_message_close_container(reply);
        // Runs even after a failure, but the loop condition then stops the walk at once.
        pending.insert(pending.end(), n.children.rbegin(), n.children.rend());
      }
      // The outer array is closed only when every record went in; otherwise the error goes back
      // through reply_with.
      return r < 0 ? r : sd_bus_message_close_container(reply);
    });
  }
};

namespace {

// Every method (and the one writable property) may be called by whoever is
// on the accessibility bus, which only the user's own programs can reach:
// without this, sd-bus would ask the bus who the caller is, waiting for the
// answer inside dispatch (up to 25 s for a bus that does not answer) and
// reading in everything that arrives meanwhile.
constexpr std::uint64_t kCallable = SD_BUS_VTABLE_UNPRIVILEGED;

// Properties here have no flags; every method carries kCallable so sd-bus answers without asking
// the bus about the caller.
const sd_bus_vtable kAccessibleTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("Name", "s", handlers::name, 0, 0),
    SD_BUS_PROPERTY("Description", "s", handlers::description, 0, 0),
    SD_BUS_PROPERTY("Parent", "(so)", handlers::parent, 0, 0),
    SD_BUS_PROPERTY("ChildCount", "i", handlers::child_count, 0, 0),
    SD_BUS_PROPERTY("Locale", "s", handlers::locale, 0, 0),
    SD_BUS_PROPERTY("AccessibleId", "s", handlers::empty_string, 0, 0),
    SD_BUS_PROPERTY("HelpText", "s", handlers::empty_string, 0, 0),
    SD_BUS_METHOD("GetChildAtIndex", "i", "(so)", handlers::get_child_at_index, kCallable),
    SD_BUS_METHOD("GetChildren", "", "a(so)", handlers::get_children, kCallable),
    SD_BUS_METHOD("GetIndexInParent", "", "i", handlers::get_index_in_parent, kCallable),
    SD_BUS_METHOD("GetRelationSet", "", "a(ua(so))", handlers::get_relation_set, kCallable),
    SD_BUS_METHOD("GetRole", "", "u", handlers::get_role, kCallable),
    SD_BUS_METHOD("GetRoleName", "", "s", handlers::get_role_name, kCallable),
    SD_BUS_METHOD("GetLocalizedRoleName", "", "s", handlers::get_role_name, kCallable),
    SD_BUS_METHOD("GetState", "", "au", handlers::get_state, kCallable),
    SD_BUS_METHOD("GetAttributes", "", "a{ss}", handlers::get_attributes, kCallable),
    SD_BUS_METHOD("GetApplication", "", "(so)", handlers::get_application, kCallable),
    SD_BUS_METHOD("GetInterfaces", "", "as", handlers::get_interfaces, kCallable),
    SD_BUS_VTABLE_END,
};

// The constant properties tell sd-bus their values do not change; Id is the only writable one,
// written by the registry.
const sd_bus_vtable kApplicationTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("ToolkitName", "s", handlers::toolkit_name, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("Version", "s", handlers::atspi_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_PROPERTY("AtspiVersion", "s", handlers::atspi_version, 0, SD_BUS_VTABLE_PROPERTY_CONST),
    SD_BUS_WRITABLE_PROPERTY("Id", "i", handlers::get_id, handlers::set_id, 0, kCallable),
    SD_BUS_METHOD("GetLocale", "u", "s", handlers::get_locale, kCallable),
    SD_BUS_METHOD("RegisterEventListener", "s", "", handlers::ignore_listener, kCallable),
    SD_BUS_METHOD("DeregisterEventListener", "s", "", handlers::ignore_listener, kCallable),
    SD_BUS_METHOD("GetApplicationBusAddress", "", "s", handlers::get_application_bus_address, kCallable),
    SD_BUS_VTABLE_END,
};

// Every setter and scroll method answers false through refuse.
const sd_bus_vtable kComponentTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Contains", "iiu", "b", handlers::component_contains, kCallable),
    SD_BUS_METHOD("GetAccessibleAtPoint", "iiu", "(so)", handlers::accessible_at_point, kCallable),
    SD_BUS_METHOD("GetExtents", "u", "(iiii)", handlers::get_extents, kCallable),
    SD_BUS_METHOD("GetPosition", "u", "ii", handlers::get_position, kCallable),
    SD_BUS_METHOD("GetSize", "", "ii", handlers::get_size, kCallable),
    SD_BUS_METHOD("GetLayer", "", "u", handlers::get_layer, kCallable),
    SD_BUS_METHOD("GetMDIZOrder", "", "n", handlers::get_mdi_z_order, kCallable),
    SD_BUS_METHOD("GrabFocus", "", "b", handlers::grab_focus, kCallable),
    SD_BUS_METHOD("GetAlpha", "", "d", handlers::get_alpha, kCallable),
    SD_BUS_METHOD("SetExtents", "iiiiu", "b", handlers::refuse, kCallable),
    SD_BUS_METHOD("SetPosition", "iiu", "b", handlers::refuse, kCallable),
    SD_BUS_METHOD("SetSize", "ii", "b", handlers::refuse, kCallable),
    SD_BUS_METHOD("ScrollTo", "u", "b", handlers::refuse, kCallable),
    SD_BUS_METHOD("ScrollToPoint", "uii", "b", handlers::refuse, kCallable),
    SD_BUS_VTABLE_END,
};

// GetDescription and GetKeyBinding share action_blank; GetName and GetLocalizedName share
// action_name.
const sd_bus_vtable kActionTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_PROPERTY("NActions", "i", handlers::n_actions, 0, 0),
    SD_BUS_METHOD("GetDescription", "i", "s", handlers::action_blank, kCallable),
    SD_BUS_METHOD("GetName", "i", "s", handlers::action_name, kCallable),
    SD_BUS_METHOD("GetLocalizedName", "i", "s", handlers::action_name, kCallable),
    SD_BUS_METHOD("GetKeyBinding", "i", "s", handlers::action_blank, kCallable),
    SD_BUS_METHOD("GetActions", "", "a(sss)", handlers::get_actions, kCallable),
    SD_BUS_METHOD("DoAction", "i", "b", handlers::do_action, kCallable),
    SD_BUS_VTABLE_END,
};

// Returns the whole tree in one reply, built by get_items.
const sd_bus_vtable kCacheTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", handlers::get_items, kCallable),
    SD_BUS_VTABLE_END,
};

}  // namespace

// Four entries share the accessible prefix and depend on their find functions to say which paths
// carry them; Cache sits at its own fixed path and has no find function.
const reader_interface kInterfaces[] = {
    {kAccessible, kPrefix, kAccessibleTable, handlers::find_node},
    {kApplication, kPrefix, kApplicationTable, handlers::find_application},
    {kComponent, kPrefix, kComponentTable, handlers::find_component},
    {kAction, kPrefix, kActionTable, handlers::find_action},
    {"org.a11y.atspi.Cache", "/org/a11y/atspi/cache", kCacheTable, nullptr},
};

// The span views the static table, so it stays valid for the program's lifetime.
std::span<const reader_interface> reader_interfaces() { return kInterfaces; }

}  // namespace platform::atspi
