// The module's connection to the accessibility bus over sd-bus: joining it
// and embedding in the registry, following which events readers listen
// for, and telling the program's changes as AT-SPI events.
#include "platform/atspi/module/atspi_bridge.h"

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/atspi/module/atspi_names.h"
#include "platform/atspi/module/handlers.h"

namespace platform::atspi {
namespace {

constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr const char* kEventObject = "org.a11y.atspi.Event.Object";
constexpr const char* kEventWindow = "org.a11y.atspi.Event.Window";

// What one dispatch takes on, and how many messages may wait to be written
// before the bus is taken for one that does not read.
constexpr int kRoundsPerDispatch = 64;
constexpr std::uint64_t kMostUnwritten = 256;

atspi_bridge& bridge_of(void* userdata) { return *static_cast<atspi_bridge*>(userdata); }

// What an error reply says: its name, and its message where it has one.
std::string error_of(sd_bus_message* reply) {
  const sd_bus_error* e = sd_bus_message_get_error(reply);
  if (!e || !e->name) return "an error";
  return e->message && *e->message ? std::string(e->name) + ": " + e->message : std::string(e->name);
}

}  // namespace


atspi_bridge::atspi_bridge(std::string program_name) : program_name_(std::move(program_name)) {}

atspi_bridge::~atspi_bridge() {
  disconnect();
  if (loop_) sd_event_unref(loop_);
}

void atspi_bridge::start(a11y::tree& t) {
  tree_ = &t;
  if (sd_event_new(&loop_) < 0) loop_ = nullptr;
}

void atspi_bridge::connect_to(const std::string& address) {
  disconnect();
  if (!loop_) return;
  sd_bus* bus = nullptr;
  if (sd_bus_new(&bus) < 0) return;
  if (sd_bus_set_address(bus, address.c_str()) < 0 || sd_bus_set_bus_client(bus, 1) < 0 ||
      sd_bus_set_connected_signal(bus, 1) < 0 || sd_bus_start(bus) < 0 ||
      sd_bus_attach_event(bus, loop_, SD_EVENT_PRIORITY_NORMAL) < 0) {
    sd_bus_close_unref(bus);
    return;
  }
  a11y_bus_ = bus;
  // Takes the slot by reference: it is read only once the call that fills
  // it has run, whichever argument is evaluated first.
  auto keep = [this](int r, sd_bus_slot*& slot, const std::string& what) {
    if (r >= 0 && slot) a11y_slots_.push_back(slot);
    if (r < 0) registration_failed(what, std::strerror(-r));
    slot = nullptr;
  };
  sd_bus_slot* slot = nullptr;
  keep(sd_bus_add_filter(bus, &slot, on_local_signal, this), slot, "watching the connection");
  for (const reader_interface& i : reader_interfaces()) {
    const int r = i.find ? sd_bus_add_fallback_vtable(bus, &slot, i.path, i.name, i.vtable, i.find, this)
                         : sd_bus_add_object_vtable(bus, &slot, i.path, i.name, i.vtable, this);
    keep(r, slot, std::string("registering the interface ") + i.name);
  }
  for (const char* member : {"EventListenerRegistered", "EventListenerDeregistered"}) {
    keep(sd_bus_match_signal_async(bus, &slot, nullptr, kRegistryPath, kRegistry, member, on_listener_signal,
                                   on_match_added, this),
         slot, std::string("watching the registry's ") + member);
  }
}

void atspi_bridge::registration_failed(const std::string& what, const std::string& why) {
  if (told_failure_) return;
  told_failure_ = true;
  std::fprintf(stderr, "%s: screen readers may not reach the program: %s failed (%s)\n",
               program_name_.c_str(), what.c_str(), why.c_str());
}

int atspi_bridge::on_local_signal(sd_bus_message* m, void* userdata, sd_bus_error*) {
  atspi_bridge& b = bridge_of(userdata);
  if (sd_bus_message_is_signal(m, "org.freedesktop.DBus.Local", "Connected") &&
      sd_bus_message_get_bus(m) == b.a11y_bus_) {
    b.on_connected();
  }
  return 0;
}

int atspi_bridge::on_match_added(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  // A match the bus refused leaves the connection as it is: readers are
  // still answered, only announcements fall back to descriptions. (A
  // connection that is closing answers every call it still waits for with
  // an error of its own: nothing was refused then.)
  if (sd_bus_message_is_method_error(reply, nullptr) && sd_bus_is_open(sd_bus_message_get_bus(reply)) > 0) {
    bridge_of(userdata).registration_failed("watching the registry's listeners", error_of(reply));
  }
  return 0;
}

int atspi_bridge::on_listener_signal(sd_bus_message* m, void* userdata, sd_bus_error*) {
  bridge_of(userdata).listener_changed(m, sd_bus_message_is_signal(m, kRegistry, "EventListenerRegistered") > 0);
  return 0;
}

void atspi_bridge::on_connected() {
  // What readers listen for first, so that it is known once we are in.
  auto registered = [](sd_bus_message* reply, void* userdata, sd_bus_error*) {
    bridge_of(userdata).read_registered_events(reply);
    return 0;
  };
  auto embedded = [](sd_bus_message* reply, void* userdata, sd_bus_error*) {
    bridge_of(userdata).on_embedded(reply);
    return 0;
  };
  int r = sd_bus_call_method_async(a11y_bus_, nullptr, kRegistry, kRegistryPath, kRegistry, "GetRegisteredEvents",
                                   registered, this, "");
  if (r >= 0) {
    r = sd_bus_call_method_async(a11y_bus_, nullptr, kRegistry, root_path, "org.a11y.atspi.Socket", "Embed",
                                 embedded, this, "(so)", unique_name(), root_path);
  }
  if (r < 0) registration_failed("embedding in the accessibility registry", std::strerror(-r));
}

void atspi_bridge::on_embedded(sd_bus_message* reply) {
  const char* name = nullptr;
  const char* path = nullptr;
  if (sd_bus_message_is_method_error(reply, nullptr)) {
    if (sd_bus_is_open(sd_bus_message_get_bus(reply)) > 0) {
      registration_failed("embedding in the accessibility registry", error_of(reply));
    }
    return;
  }
  if (sd_bus_message_read(reply, "(so)", &name, &path) < 0) {
    registration_failed("embedding in the accessibility registry", "the registry's answer is not a place");
    return;
  }
  desktop_name_ = name;
  desktop_path_ = path;
  embedded_ = true;
}

const char* atspi_bridge::unique_name() const {
  const char* name = nullptr;
  if (!a11y_bus_ || sd_bus_get_unique_name(a11y_bus_, &name) < 0 || !name) return "";
  return name;
}

void atspi_bridge::read_registered_events(sd_bus_message* reply) {
  if (sd_bus_message_is_method_error(reply, nullptr)) return;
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
    if (event_covers(event, "object:announcement")) return true;
  }
  return false;
}

void atspi_bridge::disconnect() {
  embedded_ = false;
  listeners_.clear();
  announced_in_ = a11y::no_node;
  if (a11y_bus_) {
    // Never flushed: a bus that does not read must not stop the program.
    sd_bus_detach_event(a11y_bus_);
    sd_bus_close(a11y_bus_);
  }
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
    return {.descriptor = -1, .timeout_ms = 0};
  }
  if (sd_event_get_state(loop_) == SD_EVENT_PENDING) return {.descriptor = -1, .timeout_ms = 0};
  if (sd_event_get_state(loop_) == SD_EVENT_INITIAL) {
    const int r = sd_event_prepare(loop_);
    if (r > 0) return {.descriptor = -1, .timeout_ms = 0};
    if (r < 0) return {};
  }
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
  if (sd_event_get_state(loop_) == SD_EVENT_PENDING) {
    sd_event_dispatch(loop_);
    ++round;
  }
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
  return id == announced_in_ ? announced_ : own;
}

void atspi_bridge::emit(a11y::node_id id, const char* interface, const char* member, const char* detail,
                        int detail1, int detail2, const std::string& any_data) {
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
      if (c.id == announced_in_) announced_in_ = a11y::no_node;
      emit(c.id, kEventObject, "PropertyChange", "accessible-description", 0, 0, c.text);
      break;
    case kind::state:
      state_changed(c.id, c.bit, c.on);
      break;
    case kind::activation:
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
  if (s == a11y::focused) {
    if (on) focused_ = id;
    else if (focused_ == id) focused_ = a11y::no_node;
    // What an announcement put in the description goes with the focus.
    if (!on && announced_in_ == id) announced_in_ = a11y::no_node;
  }
  if (!embedded_) return;
  for (const auto& n : atspi_states) {
    if (n.state != s) continue;
    sd_bus_emit_signal(a11y_bus_, path_of(id).c_str(), kEventObject, "StateChanged", "siiva{sv}", n.name,
                       on ? 1 : 0, 0, "i", 0, 0);
  }
}

void atspi_bridge::children_changed(a11y::node_id parent, a11y::node_id child, int index, bool added) {
  if (!embedded_) return;
  sd_bus_emit_signal(a11y_bus_, path_of(parent).c_str(), kEventObject, "ChildrenChanged", "siiva{sv}",
                     added ? "add" : "remove", index, 0, "(so)", unique_name(), path_of(child).c_str(), 0);
}

void atspi_bridge::announce(a11y::node_id id, const std::string& text) {
  if (!embedded_) return;
  if (readers_take_announcements()) {
    // Politeness 1: polite, after what is being said.
    emit(id, kEventObject, "Announcement", "", 1, 0, text);
    return;
  }
  // Readers that know no announcements speak a change of the focused
  // node's description; every one is told, even the same words again.
  if (focused_ == a11y::no_node) return;
  announced_in_ = focused_;
  announced_ = text;
  emit(focused_, kEventObject, "PropertyChange", "accessible-description", 0, 0, text);
}

}  // namespace platform::atspi
