// AT-SPI2 over sd-bus: embedding in the registry, the interfaces a reader
// calls, and the events.
#include "platform/atspi/atspi_bridge.h"
#include "platform/atspi/atspi_names.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform::atspi {
namespace {

// Every node lives under this prefix; node_of and path_of convert between paths and node ids.
constexpr const char* kPrefix = accessible_prefix;
constexpr const char* kRootPath = root_path;
// Answered wherever AT-SPI expects a reference but there is no node (no_node).
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kApplication = "org.a11y.atspi.Application";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventWindow = "org.a11y.atspi.Event.Window";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// The toolkit's name a reader sees, and the AT-SPI version spoken.
constexpr const char* kToolkit = "Nubrel";
// Reported under both Version and AtspiVersion.
constexpr const char* kAtspiVersion = "2.1";

// AT-SPI's numbers for roles, states, coordinate kinds and layers.
std::uint32_t atspi_role(a11y::role r) {
  // An enum value outside the cases falls back to the filler's number.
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
  return 20;
}

// Serves GetRoleName and GetLocalizedRoleName alike, so the localized name is these English words.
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
  return "filler";
}

// One a11y state may map to several AT-SPI bits. kStates serves both the GetState bitmask and the
// StateChanged signal names.
struct state_name {
  a11y::state state;
  std::uint32_t atspi;
  const char* name;
};
// An enabled node is also sensitive: readers ask for either.
constexpr state_name kStates[] = {
    {a11y::enabled, 8, "enabled"},     {a11y::enabled, 24, "sensitive"},
    {a11y::focusable, 11, "focusable"}, {a11y::focused, 12, "focused"},
    {a11y::visible, 30, "visible"},    {a11y::showing, 25, "showing"},
    {a11y::active, 1, "active"},       {a11y::resizable, 21, "resizable"},
    {a11y::modal, 16, "modal"},
};

// extents_in treats every coordinate kind other than kCoordScreen as window coordinates.
constexpr std::uint32_t kCoordScreen = 0;
constexpr std::uint32_t kCoordWindow = 1;
constexpr std::uint32_t kLayerWidget = 3;
constexpr std::uint32_t kLayerWindow = 7;

// What one dispatch takes on, and how many messages may wait to be written
// before the bus is taken for one that does not read.
constexpr int kRoundsPerDispatch = 64;
// Checked after every dispatch: 257 queued messages disconnect the bus.
constexpr std::uint64_t kMostUnwritten = 256;

// The userdata registered in connect_to is the bridge itself.
atspi_bridge& bridge_of(void* userdata) { return *static_cast<atspi_bridge*>(userdata); }

// The node a call is for; sets the error and gives nothing when there is no
// such node.
std::optional<a11y::node> node_for(atspi_bridge& b, const char* path, a11y::node_id* id_out,
                                   sd_bus_error* error) {
  // Every call asks the tree afresh, so answers follow the tree's current state. A node the tree
  // no longer knows is an UnknownObject error, which callers pass on by returning -EINVAL.
  const a11y::node_id id = node_of(path);
  a11y::node n;
  if (id == a11y::no_node || !b.tree().describe(id, n)) {
    sd_bus_error_set(error, kUnknownObject, "no such accessible object");
    return std::nullopt;
  }
  if (id_out) *id_out = id;
  return n;
}

std::optional<a11y::node> node_for(atspi_bridge& b, sd_bus_message* m, a11y::node_id* id_out,
                                   sd_bus_error* error) {
  return node_for(b, sd_bus_message_get_path(m), id_out, error);
}

const char* own_name(atspi_bridge& b) {
  const char* name = nullptr;
  // Empty when there is no bus or it has no unique name yet.
  if (!b.bus() || sd_bus_get_unique_name(b.bus(), &name) < 0 || !name) return "";
  return name;
}

int append_ref(sd_bus_message* reply, atspi_bridge& b, a11y::node_id id) {
  // A reference is our bus name plus a path. no_node gives the null path.
  if (id == a11y::no_node) return sd_bus_message_append(reply, "(so)", own_name(b), kNullPath);
  return sd_bus_message_append(reply, "(so)", own_name(b), path_of(id).c_str());
}

int append_parent(sd_bus_message* reply, atspi_bridge& b, a11y::node_id id, const a11y::node& n) {
  // The root's parent is the desktop that on_embedded recorded from the registry's Embed reply.
  if (id == a11y::root_node) {
    return sd_bus_message_append(reply, "(so)", b.desktop_name().c_str(), b.desktop_path().c_str());
  }
  return append_ref(reply, b, n.parent);
}

int append_states(sd_bus_message* reply, unsigned states) {
  // All of kStates fits in the first of the two 32-bit words, so the second is always 0.
  std::uint32_t low = 0;
  for (const auto& s : kStates) {
    if (states & s.state) low |= 1u << s.atspi;
  }
  return sd_bus_message_append(reply, "au", 2, low, std::uint32_t{0});
}

// Must agree with the find_* handlers below, so GetInterfaces and GetItems list exactly what the
// bus serves at that path. The root has Application instead of Component, and Action is present
// only for nodes with actions.
std::vector<const char*> interfaces_of(a11y::node_id id, const a11y::node& n) {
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
  int r = sd_bus_message_open_container(reply, 'a', "s");
  for (const char* i : interfaces_of(id, n)) {
    if (r >= 0) r = sd_bus_message_append(reply, "s", i);
  }
  return r < 0 ? r : sd_bus_message_close_container(reply);
}

int index_in_parent(atspi_bridge& b, a11y::node_id id, const a11y::node& n) {
  // Gives -1 for the root, for a parent the tree cannot describe, and for a node missing from its
  // parent's children.
  if (id == a11y::root_node) return -1;
  a11y::node parent;
  if (!b.tree().describe(n.parent, parent)) return -1;
  for (std::size_t i = 0; i < parent.children.size(); ++i) {
    if (parent.children[i] == id) return static_cast<int>(i);
  }
  return -1;
}

// Always releases the reply, and sends it only if building succeeded. Callers pass the last append
// result straight in.
int send(sd_bus_message* reply, int r) {
  if (r >= 0) r = sd_bus_send(nullptr, reply, nullptr);
  sd_bus_message_unref(reply);
  return r;
}

platform::rect extents_in(const a11y::node& n, std::uint32_t coord_type) {
  return coord_type == kCoordScreen ? n.on_screen : n.in_window;
}

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14.
bool contains(const platform::rect& r, int x, int y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

}  // namespace

// The D-Bus side: each function is one method or property of one
// interface, reached with the bridge as userdata.
struct handlers {
  // ---- which paths have which interface ----
  static int find_node(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*) {
    // Returning 1 with the bridge as the object serves the interface at this path. Returning 0
    // makes sd-bus report that there is no such object.
    a11y::node n;
    const a11y::node_id id = node_of(path);
    if (id == a11y::no_node || !bridge_of(userdata).tree().describe(id, n)) return 0;
    *found = userdata;
    return 1;
  }
  static int find_component(sd_bus* bus, const char* path, const char* i, void* userdata, void** found,
                            sd_bus_error* e) {
    // The root gets no Component interface, so a reader never asks its extents.
    return node_of(path) == a11y::root_node ? 0 : find_node(bus, path, i, userdata, found, e);
  }
  static int find_action(sd_bus*, const char* path, const char*, void* userdata, void** found, sd_bus_error*) {
    a11y::node n;
    const a11y::node_id id = node_of(path);
    // Action is served only where the node has at least one action.
    if (id == a11y::no_node || !bridge_of(userdata).tree().describe(id, n) || n.actions.empty()) return 0;
    *found = userdata;
    return 1;
  }
  static int find_application(sd_bus*, const char* path, const char*, void* userdata, void** found,
                              sd_bus_error*) {
    // Only the root path serves Application, without asking the tree.
    if (node_of(path) != a11y::root_node) return 0;
    *found = userdata;
    return 1;
  }

  // ---- Accessible ----
  static int name(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply, void* userdata,
                  sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), path, nullptr, error);
    return n ? sd_bus_message_append(reply, "s", n->name.c_str()) : -EINVAL;
  }
  static int description(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                         void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    a11y::node_id id = a11y::no_node;
    const auto n = node_for(b, path, &id, error);
    // While an announcement is held for this node, its text is given instead of the node's own
    // description.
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
    return n ? sd_bus_message_append(reply, "i", static_cast<int>(n->children.size())) : -EINVAL;
  }
  static int empty_string(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                          sd_bus_error*) {
    return sd_bus_message_append(reply, "s", "");
  }
  static int locale(sd_bus*, const char*, const char*, const char*, sd_bus_message* reply, void*,
                    sd_bus_error*) {
    // Taken from LANG, or "C" when LANG is unset or empty.
    const char* lang = std::getenv("LANG");
    return sd_bus_message_append(reply, "s", lang && *lang ? lang : "C");
  }

  static int get_child_at_index(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    std::int32_t index = 0;
    if (int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
    const auto n = node_for(b, m, nullptr, error);
    if (!n) return -EINVAL;
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(m, &reply); r < 0) return r;
    // An index out of range answers the null reference rather than an error.
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < n->children.size();
    return send(reply, append_ref(reply, b, inside ? n->children[static_cast<std::size_t>(index)] : a11y::no_node));
  }
  static int get_children(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    const auto n = node_for(b, m, nullptr, error);
    if (!n) return -EINVAL;
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(m, &reply); r < 0) return r;
    int r = sd_bus_message_open_container(reply, 'a', "(so)");
    for (const a11y::node_id child : n->children) {
      if (r >= 0) r = append_ref(reply, b, child);
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return send(reply, r);
  }
  static int get_index_in_parent(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    atspi_bridge& b = bridge_of(userdata);
    a11y::node_id id = a11y::no_node;
    const auto n = node_for(b, m, &id, error);
    return n ? sd_bus_reply_method_return(m, "i", index_in_parent(b, id, *n)) : -EINVAL;
  }
  static int get_relation_set(sd_bus_message* m, void*, sd_bus_error*) {
    // Always an empty relation set.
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
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(m, &reply); r < 0) return r;
    return send(reply, append_states(reply, n->states));
  }
  static int get_attributes(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    // Only the toolkit name is reported, for any node the tree knows.
    return n ? sd_bus_reply_method_return(m, "a{ss}", 1, "toolkit", kToolkit) : -EINVAL;
  }
  static int get_application(sd_bus_message* m, void* userdata, sd_bus_error*) {
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(m, &reply); r < 0) return r;
    // The root reference is given whatever path was called, and without asking the tree.
    return send(reply, append_ref(reply, bridge_of(userdata), a11y::root_node));
  }
  static int get_interfaces(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    a11y::node_id id = a11y::no_node;
    const auto n = node_for(bridge_of(userdata), m, &id, error);
    if (!n) return -EINVAL;
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(m, &reply); r < 0) return r;
    return send(reply, append_interfaces(reply, id, *n));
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
    return sd_bus_message_append(reply, "i", bridge_of(userdata).application_id);
  }
  static int set_id(sd_bus*, const char*, const char*, const char*, sd_bus_message* value, void* userdata,
                    sd_bus_error*) {
    // The Id the registry writes is kept as is and read back by get_id.
    return sd_bus_message_read(value, "i", &bridge_of(userdata).application_id);
  }
  static int get_locale(sd_bus_message* m, void*, sd_bus_error*) {
    const char* lang = std::getenv("LANG");
    return sd_bus_reply_method_return(m, "s", lang && *lang ? lang : "C");
  }
  // Listener registrations made with the application are accepted and ignored. Listeners are
  // tracked from the registry's signals instead.
  static int ignore_listener(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, ""); }
  static int get_application_bus_address(sd_bus_message* m, void*, sd_bus_error*) {
    // No peer-to-peer connection: readers use the bus.
    return sd_bus_reply_method_return(m, "s", "");
  }

  // ---- Component ----
  static int read_point(sd_bus_message* m, int& x, int& y, std::uint32_t& coord) {
    return sd_bus_message_read(m, "iiu", &x, &y, &coord);
  }
  static int component_contains(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    int x = 0, y = 0;
    std::uint32_t coord = 0;
    if (int r = read_point(m, x, y, coord); r < 0) return r;
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    // Tests the node's own rectangle in the coordinate kind asked for.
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
    // Each level is searched from the last child back, so a later child counts as on top. The
    // first showing child containing the point becomes the new level. The walk stops when no child
    // of the current level contains the point. If no child of the called node contains it, the
    // answer is the null reference, even when the node itself does.
    for (bool deeper = true; deeper;) {
      deeper = false;
      for (auto it = n->children.rbegin(); it != n->children.rend(); ++it) {
        a11y::node child;
        if (!b.tree().describe(*it, child) || !(child.states & a11y::showing)) continue;
        if (!contains(extents_in(child, coord), x, y)) continue;
        hit = *it;
        n = std::move(child);
        deeper = true;
        break;
      }
    }
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(m, &reply); r < 0) return r;
    return send(reply, append_ref(reply, b, hit));
  }
  static int get_extents(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    std::uint32_t coord = 0;
    if (int r = sd_bus_message_read(m, "u", &coord); r < 0) return r;
    // Only here is an unknown coordinate kind an error; Contains and GetPosition take it as window
    // coordinates.
    if (coord != kCoordScreen && coord != kCoordWindow) {
      sd_bus_error_set(error, kInvalidArgs, "only screen and window coordinates");
      return -EINVAL;
    }
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    const platform::rect r = extents_in(*n, coord);
    sd_bus_message* reply = nullptr;
    if (int e = sd_bus_message_new_method_return(m, &reply); e < 0) return e;
    return send(reply, sd_bus_message_append(reply, "(iiii)", r.x, r.y, r.width, r.height));
  }
  static int get_position(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    std::uint32_t coord = 0;
    if (int r = sd_bus_message_read(m, "u", &coord); r < 0) return r;
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    const platform::rect r = extents_in(*n, coord);
    return sd_bus_reply_method_return(m, "ii", r.x, r.y);
  }
  static int get_size(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    // The size always comes from the on-screen rectangle.
    return n ? sd_bus_reply_method_return(m, "ii", n->on_screen.width, n->on_screen.height) : -EINVAL;
  }
  static int get_layer(sd_bus_message* m, void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    // Frames and dialogs report the window layer; every other node reports the widget layer.
    const bool window = n->kind == a11y::role::frame || n->kind == a11y::role::dialog;
    return sd_bus_reply_method_return(m, "u", window ? kLayerWindow : kLayerWidget);
  }
  static int get_mdi_z_order(sd_bus_message* m, void*, sd_bus_error*) {
    return sd_bus_reply_method_return(m, "n", std::int16_t{0});
  }
  static int grab_focus(sd_bus_message* m, void* userdata, sd_bus_error*) {
    atspi_bridge& b = bridge_of(userdata);
    const a11y::node_id id = node_of(sd_bus_message_get_path(m));
    // The answer is whatever the tree returns; the focus moves once dispatch is over.
    return sd_bus_reply_method_return(m, "b", b.tree().request_focus(id));
  }
  static int get_alpha(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "d", 1.0); }
  // Controls stay where the window description put them.
  static int refuse(sd_bus_message* m, void*, sd_bus_error*) { return sd_bus_reply_method_return(m, "b", 0); }

  // ---- Action ----
  static int n_actions(sd_bus*, const char* path, const char*, const char*, sd_bus_message* reply,
                       void* userdata, sd_bus_error* error) {
    const auto n = node_for(bridge_of(userdata), path, nullptr, error);
    return n ? sd_bus_message_append(reply, "i", static_cast<int>(n->actions.size())) : -EINVAL;
  }
  // The action's name for "name" calls, nothing for description and key
  // binding calls.
  static int action_text(sd_bus_message* m, void* userdata, sd_bus_error* error, bool its_name) {
    std::int32_t index = 0;
    if (int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
    const auto n = node_for(bridge_of(userdata), m, nullptr, error);
    if (!n) return -EINVAL;
    // Here an index out of range is an InvalidArgs error, unlike in GetChildAtIndex.
    if (index < 0 || static_cast<std::size_t>(index) >= n->actions.size()) {
      sd_bus_error_set(error, kInvalidArgs, "no such action");
      return -EINVAL;
    }
    // The same handler answers GetName and GetLocalizedName with the name, and GetDescription and
    // GetKeyBinding with an empty string.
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
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(m, &reply); r < 0) return r;
    int r = sd_bus_message_open_container(reply, 'a', "(sss)");
    for (const auto& a : n->actions) {
      // Every action is listed with an empty description and key binding.
      if (r >= 0) r = sd_bus_message_append(reply, "(sss)", a.c_str(), "", "");
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return send(reply, r);
  }
  static int do_action(sd_bus_message* m, void* userdata, sd_bus_error*) {
    std::int32_t index = 0;
    if (int r = sd_bus_message_read(m, "i", &index); r < 0) return r;
    // The index is not checked here; request_action decides whether it exists.
    atspi_bridge& b = bridge_of(userdata);
    // Answered at once; the press itself happens once the bridge is done
    // dispatching, so that what it runs never meets a half-handled bus.
    return sd_bus_reply_method_return(m, "b", b.tree().request_action(node_of(sd_bus_message_get_path(m)), index));
  }

  // ---- Cache ----
  static int get_items(sd_bus_message* m, void* userdata, sd_bus_error*) {
    // A preorder walk from the root, describing every node. Nodes the tree cannot describe are
    // skipped together with their subtrees. Each entry holds the node's reference, the application
    // (root) reference, the parent, the index in the parent, the child count, interfaces, name,
    // role, description and states. The first failed append ends the walk, and send then drops the
    // reply.
    atspi_bridge& b = bridge_of(userdata);
    sd_bus_message* reply = nullptr;
    if (int r = sd_bus_message_new_method_return(m, &reply); r < 0) return r;
    int r = sd_bus_message_open_container(reply, 'a', "((so)(so)(so)iiassusau)");
    std::vector<a11y::node_id> pending{a11y::root_node};
    while (r >= 0 && !pending.empty()) {
      const a11y::node_id id = pending.back();
      pending.pop_back();
      a11y::node n;
      if (!b.tree().describe(id, n)) continue;
      r = sd_bus_message_open_container(reply, 'r', "(so)(so)(so)iiassusau");
      if (r >= 0) r = append_ref(reply, b, id);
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
      // Children go onto the stack reversed, so they come off in the order a reader walks them.
      pending.insert(pending.end(), n.children.rbegin(), n.children.rend());
    }
    if (r >= 0) r = sd_bus_message_close_container(reply);
    return send(reply, r);
  }

  // ---- replies and signals from the bus ----
  static int local_signal(sd_bus_message* m, void* userdata, sd_bus_error*);
  static int embed_reply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    bridge_of(userdata).on_embedded(m);
    return 0;
  }
  static int registered_reply(sd_bus_message* m, void* userdata, sd_bus_error*) {
    bridge_of(userdata).read_registered_events(m);
    return 0;
  }
  static int listener_registered(sd_bus_message* m, void* userdata, sd_bus_error*) {
    bridge_of(userdata).listener_changed(m, true);
    return 0;
  }
  static int listener_deregistered(sd_bus_message* m, void* userdata, sd_bus_error*) {
    bridge_of(userdata).listener_changed(m, false);
    return 0;
  }
};

namespace {

// Every method (and the one writable property) may be called by whoever is
// on the accessibility bus, which only the user's own programs can reach:
// without this, sd-bus would ask the bus who the caller is, waiting for the
// answer inside dispatch (up to 25 s for a bus that does not answer) and
// reading in everything that arrives meanwhile.
constexpr std::uint64_t kCallable = SD_BUS_VTABLE_UNPRIVILEGED;

// Properties carry no const flag, so every Get asks the tree again.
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

// Id is the only writable property, set by the registry.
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

const sd_bus_vtable kCacheTable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("GetItems", "", "a((so)(so)(so)iiassusau)", handlers::get_items, kCallable),
    SD_BUS_VTABLE_END,
};

}  // namespace

int handlers::local_signal(sd_bus_message* m, void* userdata, sd_bus_error*) {
  atspi_bridge& b = bridge_of(userdata);
  if (sd_bus_message_is_signal(m, "org.freedesktop.DBus.Local", "Connected") &&
      sd_bus_message_get_bus(m) == b.a11y_bus_) {
    b.on_connected();
  }
  return 0;
}

// ---- the bridge --------------------------------------------------------------

atspi_bridge::atspi_bridge() = default;

atspi_bridge::~atspi_bridge() {
  // Disconnect runs before the loop is released, because the bus is attached to that loop.
  disconnect();
  if (loop_) sd_event_unref(loop_);
}

void atspi_bridge::start(a11y::tree& t) {
  tree_ = &t;
  // start does not connect to anything. If the loop cannot be created, loop_ stays null, and
  // connect_to, source and dispatch then do nothing.
  if (sd_event_new(&loop_) < 0) loop_ = nullptr;
}

void atspi_bridge::connect_to(const std::string& address) {
  // Drops any earlier connection first. The bus is started without waiting for it: on_connected
  // runs from the Connected signal once it is up.
  disconnect();
  if (!loop_) return;
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_connected_signal(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
      sd_bus_attach_event(bus, loop_, SD_EVENT_PRIORITY_NORMAL) < 0) {
    // Nothing is kept on failure, and a11y_bus_ stays null.
    sd_bus_close_unref(bus);
    return;
  }
  // Set before the filter is added, so local_signal's check matches this bus.
  a11y_bus_ = bus;
  // Takes the slot by reference: it is read only once the call that fills
  // it has run, whichever argument is evaluated first.
  auto keep = [this](int r, sd_bus_slot*& slot) {
    // A registration that fails is skipped, and the bus stays connected without it.
    if (r >= 0 && slot) a11y_slots_.push_back(slot);
    slot = nullptr;
  };
  sd_bus_slot* slot = nullptr;
  keep(sd_bus_add_filter(bus, &slot, handlers::local_signal, this), slot);
  // Fallback tables serve every path under kPrefix. The find_* handler decides per path whether
  // that interface is there.
  keep(sd_bus_add_fallback_vtable(bus, &slot, kPrefix, kAccessible, kAccessibleTable, handlers::find_node, this),
       slot);
  keep(sd_bus_add_fallback_vtable(bus, &slot, kPrefix, kApplication, kApplicationTable,
                                  handlers::find_application, this),
       slot);
  keep(sd_bus_add_fallback_vtable(bus, &slot, kPrefix, kComponent, kComponentTable, handlers::find_component,
                                  this),
       slot);
  keep(sd_bus_add_fallback_vtable(bus, &slot, kPrefix, kAction, kActionTable, handlers::find_action, this), slot);
  keep(sd_bus_add_object_vtable(bus, &slot, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache", kCacheTable, this),
       slot);
  // The match is added asynchronously, so nothing here waits for the bus.
  keep(sd_bus_match_signal_async(bus, &slot, nullptr, "/org/a11y/atspi/registry", kRegistry,
                                 "EventListenerRegistered", handlers::listener_registered, nullptr, this),
       slot);
  keep(sd_bus_match_signal_async(bus, &slot, nullptr, "/org/a11y/atspi/registry", kRegistry,
                                 "EventListenerDeregistered", handlers::listener_deregistered, nullptr, this),
       slot);
}

void atspi_bridge::on_connected() {
  const char* name = own_name(*this);
  // What readers listen for first, so that it is known once we are in.
  sd_bus_call_method_async(a11y_bus_, nullptr, "org.a11y.atspi.Registry", "/org/a11y/atspi/registry", kRegistry,
                           "GetRegisteredEvents", handlers::registered_reply, this, "");
  // Embed passes our unique name and root path, so the registry can find the application's tree.
  sd_bus_call_method_async(a11y_bus_, nullptr, "org.a11y.atspi.Registry", kRootPath, "org.a11y.atspi.Socket",
                           "Embed", handlers::embed_reply, this, "(so)", name, kRootPath);
}

void atspi_bridge::on_embedded(sd_bus_message* reply) {
  const char* name = nullptr;
  const char* path = nullptr;
  // If the reply is an error or malformed, embedded_ stays false, and no event is emitted on this
  // connection.
  if (sd_bus_message_is_method_error(reply, nullptr) || sd_bus_message_read(reply, "(so)", &name, &path) < 0) {
    return;
  }
  desktop_name_ = name;
  desktop_path_ = path;
  embedded_ = true;
}

void atspi_bridge::read_registered_events(sd_bus_message* reply) {
  if (sd_bus_message_is_method_error(reply, nullptr)) return;
  // Reads (bus name, event) pairs until the array ends or an entry fails to read, keeping the
  // pairs already read.
  if (sd_bus_message_enter_container(reply, 'a', "(ss)") < 0) return;
  const char* bus_name = nullptr;
  const char* event = nullptr;
  while (sd_bus_message_read(reply, "(ss)", &bus_name, &event) > 0) listeners_.emplace(bus_name, event);
}

void atspi_bridge::listener_changed(sd_bus_message* m, bool registered) {
  const char* bus_name = nullptr;
  const char* event = nullptr;
  if (sd_bus_message_read(m, "ss", &bus_name, &event) < 0) return;
  if (registered) {
    listeners_.emplace(bus_name, event);
    return;
  }
  // Removes one matching registration only; a pair registered twice needs two removals.
  const auto [first, last] = listeners_.equal_range(bus_name);
  for (auto it = first; it != last; ++it) {
    if (it->second == event) {
      listeners_.erase(it);
      return;
    }
  }
}

bool atspi_bridge::readers_take_announcements() const {
  for (const auto& [name, event] : listeners_) {
    // event_covers decides for each registered event whether it takes in announcements.
    if (event_covers(event, "object:announcement")) return true;
  }
  return false;
}

void atspi_bridge::disconnect() {
  // All per-connection state is cleared, so a new connection starts from nothing.
  embedded_ = false;
  listeners_.clear();
  announced_in_ = a11y::no_node;
  if (a11y_bus_) {
    // Never flushed: a bus that does not read must not stop the program.
    sd_bus_detach_event(a11y_bus_);
    sd_bus_close(a11y_bus_);
  }
  // Slots are released after the bus is closed and before the last bus reference goes.
  for (sd_bus_slot* slot : a11y_slots_) sd_bus_slot_unref(slot);
  a11y_slots_.clear();
  if (a11y_bus_) {
    sd_bus_unref(a11y_bus_);
    a11y_bus_ = nullptr;
  }
}

wait_source atspi_bridge::source() {
  if (!loop_) return {};
  // Bus sources set what they wait for (a queue to write out, a timeout)
  // when the loop is prepared; work already at hand is a timeout of 0.
  if (sd_event_get_state(loop_) == SD_EVENT_ARMED && sd_event_wait(loop_, 0) > 0) {
    // Armed with events ready: wait(0) moves the loop to pending, and a timeout of 0 has dispatch
    // run at once.
    return {.descriptor = -1, .timeout_ms = 0};
  }
  if (sd_event_get_state(loop_) == SD_EVENT_PENDING) return {.descriptor = -1, .timeout_ms = 0};
  if (sd_event_get_state(loop_) == SD_EVENT_INITIAL) {
    const int r = sd_event_prepare(loop_);
    if (r > 0) return {.descriptor = -1, .timeout_ms = 0};
    // A loop that cannot be prepared gives an empty source, so nothing is waited on for it.
    if (r < 0) return {};
  }
  // Otherwise wait for the loop's descriptor to become readable.
  return {.descriptor = sd_event_get_fd(loop_), .readable = true};
}

void atspi_bridge::dispatch() {
  if (!loop_) return;
  if (sd_event_get_state(loop_) == SD_EVENT_ARMED && sd_event_wait(loop_, 0) <= 0) {
    // Nothing after all; the loop is ready to be prepared again.
  }
  // A bounded number of rounds (each handles at most one message), so that
  // a flood on the bus cannot starve the window; the rest waits in the
  // socket, which stays readable, for the next wake.
  int round = 0;
  // A loop left pending by source() is dispatched first, and that counts as one round.
  if (sd_event_get_state(loop_) == SD_EVENT_PENDING) {
    sd_event_dispatch(loop_);
    ++round;
  }
  // sd_event_run with a 0 timeout returns a positive value while it handled something, and 0 once
  // nothing is ready.
  for (; round < kRoundsPerDispatch && sd_event_run(loop_, 0) > 0; ++round) {
  }
  // A bus that reads none of our answers is let go before they pile up.
  std::uint64_t unwritten = 0;
  if (a11y_bus_ && sd_bus_get_n_queued_write(a11y_bus_, &unwritten) >= 0 && unwritten > kMostUnwritten) {
    disconnect();
  }
  // A bus that went away is let go; whoever connected us decides whether to
  // look for another.
  if (a11y_bus_ && sd_bus_is_open(a11y_bus_) <= 0) disconnect();
}

std::string atspi_bridge::description_of(a11y::node_id id, const std::string& own) const {
  // The announced text stands in for the description only of the node that holds the announcement.
  return id == announced_in_ ? announced_ : own;
}

void atspi_bridge::emit(a11y::node_id id, const char* interface, const char* member, const char* detail,
                        int detail1, int detail2, const std::string& any_data) {
  // Until Embed has answered, events are dropped, not queued.
  if (!embedded_) return;
  sd_bus_emit_signal(a11y_bus_, path_of(id).c_str(), interface, member, "siiva{sv}", detail, detail1, detail2,
                     "s", any_data.c_str(), 0);
}

void atspi_bridge::changed(const a11y::change& c) {
  using kind = a11y::change::kind;
  switch (c.what) {
    case kind::name:
      emit(c.id, kEventObject, "PropertyChange", "accessible-name", 0, 0, c.text);
      break;
    case kind::description:
      // The node's own description replaces an announcement held for it, so a later Description
      // read gives the new text.
      if (c.id == announced_in_) announced_in_ = a11y::no_node;
      emit(c.id, kEventObject, "PropertyChange", "accessible-description", 0, 0, c.text);
      break;
    case kind::state:
      state_changed(c.id, c.bit, c.on);
      break;
    case kind::activation:
      // Activation sends the window's Activate or Deactivate event and then the change of its
      // active state.
      emit(c.id, kEventWindow, c.on ? "Activate" : "Deactivate", "", 0, 0, "");
      state_changed(c.id, a11y::active, c.on);
      break;
    case kind::children:
      children_changed(c.id, c.child, c.index, c.on);
      break;
    case kind::announcement:
      announce(c.id, c.text);
      break;
  }
}

void atspi_bridge::state_changed(a11y::node_id id, a11y::state s, bool on) {
  // Focus is tracked even before embedding, so an announcement made afterwards goes to the right
  // node.
  if (s == a11y::focused) {
    if (on) focused_ = id;
    else if (focused_ == id) focused_ = a11y::no_node;
    // What an announcement put in the description goes with the focus.
    if (!on && announced_in_ == id) announced_in_ = a11y::no_node;
  }
  if (!embedded_) return;
  // One signal goes out for each kStates entry of the state, so enabled sends both "enabled" and
  // "sensitive".
  for (const auto& n : kStates) {
    if (n.state != s) continue;
    sd_bus_emit_signal(a11y_bus_, path_of(id).c_str(), kEventObject, "StateChanged", "siiva{sv}", n.name,
                       on ? 1 : 0, 0, "i", 0, 0);
  }
}

void atspi_bridge::children_changed(a11y::node_id parent, a11y::node_id child, int index, bool added) {
  if (!embedded_) return;
  // The child's reference travels as the event's any_data value.
  sd_bus_emit_signal(a11y_bus_, path_of(parent).c_str(), kEventObject, "ChildrenChanged", "siiva{sv}",
                     added ? "add" : "remove", index, 0, "(so)", own_name(*this), path_of(child).c_str(), 0);
}

void atspi_bridge::announce(a11y::node_id id, const std::string& text) {
  if (!embedded_) return;
  // The announcement event is used only when some registered listener covers it. Politeness
  // travels in detail1.
  if (readers_take_announcements()) {
    // Politeness 1: polite, after what is being said.
    emit(id, kEventObject, "Announcement", "", 1, 0, text);
    return;
  }
  // Readers that know no announcements speak a change of the focused
  // node's description; every one is told, even the same words again.
  if (focused_ == a11y::no_node) return;
  // Emitted even when the text equals the last announcement, so repeated words are still spoken.
  announced_in_ = focused_;
  announced_ = text;
  emit(focused_, kEventObject, "PropertyChange", "accessible-description", 0, 0, text);
}

}  // namespace platform::atspi
