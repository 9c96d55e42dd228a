// The object paths of the nodes and the names of the events, as the AT-SPI
// module reads them from the bus; apart from the module's sd-bus code so
// that the fuzz targets reach them too.
#pragma once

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

}  // namespace platform::atspi
