// An accessibility tree a test sets out node by node, for the bridges' own
// tests (the Windows providers, the AT-SPI module): it answers from its
// nodes and counts what a reader asked. Counting allocates nothing, so a
// flood of requests leaves the heap as it finds it; the counts may be
// taken from any thread.
#pragma once

#include <atomic>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "platform/accessibility.h"

namespace test_support {

class fake_tree final : public platform::a11y::tree {
 public:
  using node_id = platform::a11y::node_id;

  // Node `id` as given, returned for the test to set further.
  platform::a11y::node& add(node_id id, node_id parent, std::vector<node_id> children, platform::a11y::role kind,
                            const char* name, unsigned states = 0, platform::rect on_screen = {},
                            const char* identifier = "") {
    return nodes[id] = {.parent = parent,
                        .children = std::move(children),
                        .kind = kind,
                        .name = name,
                        .description = {},
                        .states = states,
                        .on_screen = on_screen,
                        .in_window = {},
                        .actions = {},
                        .identifier = identifier};
  }

  bool describe(node_id id, platform::a11y::node& out) override {
    ++described;
    if (std::this_thread::get_id() != made_on_) ++described_elsewhere;
    const auto it = nodes.find(id);
    if (it == nodes.end()) return false;
    out = it->second;
    return true;
  }
  // Taken when the node has that action.
  bool request_action(node_id id, int index) override {
    const auto it = nodes.find(id);
    if (it == nodes.end() || index < 0 || static_cast<std::size_t>(index) >= it->second.actions.size()) return false;
    ++actions;
    last_action = {id, index};
    return true;
  }
  // Taken when the node can take the focus.
  bool request_focus(node_id id) override {
    const auto it = nodes.find(id);
    if (it == nodes.end() || !(it->second.states & platform::a11y::focusable)) return false;
    ++focus_requests;
    last_focus_request = id;
    return true;
  }

  std::map<node_id, platform::a11y::node> nodes;
  // What was asked: every describe, and those from another thread than
  // the one that made the tree; the actions and focus requests taken.
  std::atomic<int> described{0};
  std::atomic<int> described_elsewhere{0};
  int actions = 0;
  std::pair<node_id, int> last_action{platform::a11y::no_node, 0};
  int focus_requests = 0;
  node_id last_focus_request = platform::a11y::no_node;

 private:
  std::thread::id made_on_ = std::this_thread::get_id();
};

}  // namespace test_support
