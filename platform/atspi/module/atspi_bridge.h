// The accessibility bridge over AT-SPI2 on D-Bus, with sd-bus: the module
// the program loads once a reader may be listening. Only this folder
// includes sd-bus, and only the module links it. The interfaces a reader
// calls are handlers.h's; this is the connection and its events.
//
// Supports: the application root (Accessible, Application), every node
// (Accessible, Component), actions (Action), the Cache interface's GetItems;
// events: object:state-changed, property-change:accessible-name and
// -description, children-changed, window:activate and deactivate,
// object:announcement. Announcements go out as such when a reader listens
// for them; otherwise as a change of the focused node's description, which
// readers without them speak. Not supported: Text, Image, Value, relations,
// localised role names (they are the English ones).
//
// It connects where it is told (lazy_bridge follows whether accessibility
// is on). Nothing it does waits for an answer: the connection runs on an
// sd-event loop whose descriptor the program's event loop waits on. When
// the bus or the registry refuses something it registers (an interface, a
// signal match, the embedding), it says so once on stderr, and goes on with
// what it has.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <systemd/sd-bus.h>

#include "platform/accessibility.h"

namespace platform::atspi {

// Lives inside the module; the program reaches it through module_abi.h.
class atspi_bridge final : public a11y::bridge {
 public:
  // `program_name` begins what it says on stderr, as the program's own
  // messages begin.
  explicit atspi_bridge(std::string program_name);
  ~atspi_bridge() override;
  atspi_bridge(const atspi_bridge&) = delete;
  atspi_bridge& operator=(const atspi_bridge&) = delete;

  void start(a11y::tree& t) override;
  // Connects to the accessibility bus at `address`, leaving any earlier one.
  void connect_to(const std::string& address);
  // Leaves the accessibility bus, freeing all of its connection.
  void disconnect();
  // Whether a connection to the accessibility bus is open (embedded in the
  // registry or on the way there); false again once that bus went away.
  bool attached() const { return a11y_bus_ != nullptr; }
  bool connected() const override { return embedded_; }
  wait_source source() override;
  void dispatch() override;

  void changed(const a11y::change& c) override;

  // What the handlers of the D-Bus interfaces reach.
  a11y::tree& tree() { return *tree_; }
  // The connection's name on the bus ("" before it has one).
  const char* unique_name() const;
  const std::string& desktop_name() const { return desktop_name_; }
  const std::string& desktop_path() const { return desktop_path_; }
  // The node's description as told: an announcement may stand in it while
  // the node has the focus.
  std::string description_of(a11y::node_id id, const std::string& own) const;
  int application_id = 0;  // the registry hands it out

 private:
  // What each kind of change tells.
  void state_changed(a11y::node_id id, a11y::state s, bool on);
  void children_changed(a11y::node_id parent, a11y::node_id child, int index, bool added);
  void announce(a11y::node_id id, const std::string& text);
  // What arrives from the bus: every message first (the connection's own
  // Connected among them), a match's answer, the registry's listener
  // signals.
  static int on_local_signal(sd_bus_message* m, void* userdata, sd_bus_error* error);
  static int on_match_added(sd_bus_message* reply, void* userdata, sd_bus_error* error);
  static int on_listener_signal(sd_bus_message* m, void* userdata, sd_bus_error* error);
  // Called once the accessibility bus has answered our Hello.
  void on_connected();
  void on_embedded(sd_bus_message* reply);
  void listener_changed(sd_bus_message* m, bool registered);
  void read_registered_events(sd_bus_message* reply);
  bool readers_take_announcements() const;
  // Says on stderr, the first time only, that `what` failed and why.
  void registration_failed(const std::string& what, const std::string& why);
  void emit(a11y::node_id id, const char* interface, const char* member, const char* detail,
            int detail1, int detail2, const std::string& any_data);

  std::string program_name_;
  a11y::tree* tree_ = nullptr;
  sd_event* loop_ = nullptr;
  sd_bus* a11y_bus_ = nullptr;
  bool embedded_ = false;
  std::string desktop_name_;
  std::string desktop_path_ = "/org/a11y/atspi/null";
  std::vector<sd_bus_slot*> a11y_slots_;
  // Which events each reader (by bus name) listens for.
  std::multimap<std::string, std::string> listeners_;
  a11y::node_id focused_ = a11y::no_node;
  a11y::node_id announced_in_ = a11y::no_node;  // the node whose description an announcement stands in
  std::string announced_;
  bool told_failure_ = false;
};

}  // namespace platform::atspi
