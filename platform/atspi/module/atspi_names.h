// The object paths of the nodes, the names of the events as the AT-SPI
// module reads them from the bus, and AT-SPI's numbers and names of the
// states; apart from the module's sd-bus code so that the fuzz targets
// reach them too.
#pragma once

#include <cstdint>
#include <string>

#include "platform/accessibility.h"

namespace platform::atspi {

constexpr const char* accessible_prefix = "/org/a11y/atspi/accessible";
constexpr const char* root_path = "/org/a11y/atspi/accessible/root";

// Whether a listener registered for `registered` hears `event` ("object:
// announcement"): the same, or a prefix of it up to a colon, or everything;
// in either spelling (case, dashes and a trailing colon do not count).
bool event_covers(const std::string& registered, const std::string& event);

// The object path of a node, and the node of a path (no_node when it is
// none of ours).
std::string path_of(a11y::node_id id);
a11y::node_id node_of(const char* path);

// Each state as AT-SPI numbers it (a bit of its state set) and names it in
// the state-changed event. An enabled node is also sensitive: readers ask
// for either.
struct atspi_state {
  a11y::state state;
  std::uint32_t number;
  const char* name;
};
constexpr atspi_state atspi_states[] = {
    {a11y::enabled, 8, "enabled"},     {a11y::enabled, 24, "sensitive"},
    {a11y::focusable, 11, "focusable"}, {a11y::focused, 12, "focused"},
    {a11y::visible, 30, "visible"},    {a11y::showing, 25, "showing"},
    {a11y::active, 1, "active"},       {a11y::resizable, 21, "resizable"},
    {a11y::modal, 16, "modal"},
};

}  // namespace platform::atspi
