// The bridge to the platform's screen-reader interface: the tree of nodes
// the class library exposes (pulled when a reader asks), and the changes it
// tells the bridge of. The bridge owns the connection; the tree is asked
// only from the GUI thread, while the bridge dispatches.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform::a11y {

// A node of the tree; the application itself is root_node. 0 is none.
using node_id = std::uint32_t;
constexpr node_id no_node = 0;
constexpr node_id root_node = 1;

enum class role { application, frame, dialog, panel, push_button, image, label, filler };

enum state : unsigned {
  enabled = 1u << 0,
  focusable = 1u << 1,
  focused = 1u << 2,
  visible = 1u << 3,
  showing = 1u << 4,
  active = 1u << 5,     // a window: it has the keyboard focus
  resizable = 1u << 6,  // a window
  modal = 1u << 7,      // a window
};

struct node {
  node_id parent = no_node;
  std::vector<node_id> children;  // in the order a reader walks them
  role kind = role::filler;
  std::string name;  // UTF-8, as the user sees it
  std::string description;
  unsigned states = 0;
  rect on_screen;  // screen coordinates
  rect in_window;  // the window's client coordinates
  std::vector<std::string> actions;  // their names, e.g. "click"
  std::string identifier;  // the control's own name in the program, e.g. "btn1"
  window_id window = 0;    // a window's node: its window on the display
};

// What the class library tells the bridge changed: one of these kinds, with
// the fields that kind names.
struct change {
  enum class kind {
    name,         // `id`'s name is `text` from now on
    description,  // `id`'s description is `text` from now on
    state,        // `id`'s state `bit` is set (`on`) or cleared
    // Window `id` gained (`on`) or lost the keyboard focus; its `active`
    // state changes with it, and this tells both.
    activation,
    // `child` came into `id`'s children at `index` (`on`), or left from there.
    children,
    // Something the user should hear now, e.g. what a press brought up:
    // `text`, said once, even when it is what was said before.
    announcement,
  };
  kind what = kind::name;
  node_id id = no_node;
  std::string text = {};
  state bit{};
  bool on = false;
  node_id child = no_node;
  int index = 0;
};

// What the class library gives the bridge.
class tree {
 public:
  // False when there is no such node (any more).
  virtual bool describe(node_id id, node& out) = 0;
  // A reader asks for action `index` of the node, or for the focus to go to
  // it. The request is carried out once the bridge has returned from
  // dispatching; false when the node has no such action or cannot take the
  // focus.
  virtual bool request_action(node_id id, int index) = 0;
  virtual bool request_focus(node_id id) = 0;

 protected:
  ~tree() = default;
};

class bridge {
 public:
  virtual ~bridge() = default;

  // Begins to follow whether accessibility is on, and connects when it is;
  // never waits for an answer. `t` outlives the bridge.
  virtual void start(tree& t) = 0;
  // Whether a reader may be listening, so that changes are worth telling.
  virtual bool connected() const = 0;
  // What the loop should wait on for the bridge (a descriptor of -1 and no
  // timeout when nothing).
  virtual wait_source source() = 0;
  // Handles whatever has arrived; never blocks.
  virtual void dispatch() = 0;

  // A change, told while connected.
  virtual void changed(const change& c) = 0;
};

// A bridge that never connects: where the platform has no screen-reader
// interface, and for tests.
class null_bridge final : public bridge {
 public:
  void start(tree&) override {}
  bool connected() const override { return false; }
  wait_source source() override { return {}; }
  void dispatch() override {}
  void changed(const change&) override {}
};

// Opens the bridge of the platform the program was linked with.
std::unique_ptr<bridge> open_bridge();

}  // namespace platform::a11y
