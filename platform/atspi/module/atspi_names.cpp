// Names the module reads from the accessibility bus: object paths and
// event names, which any program on that bus may send.
#include "platform/atspi/module/atspi_names.h"

#include <cstring>

namespace platform::atspi {

namespace {

// An event's name without case, dashes or a trailing colon: registries pass
// them on as "Object:StateChanged:Focused" or "object:state-changed:focused".
std::string plain_event(const std::string& name) {
  std::string plain;
  for (const char c : name) {
    if (c == '-') continue;
    plain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  while (!plain.empty() && plain.back() == ':') plain.pop_back();
  return plain;
}

}  // namespace

bool event_covers(const std::string& registered, const std::string& event) {
  const std::string r = plain_event(registered);
  const std::string e = plain_event(event);
  if (r.empty()) return true;
  if (e.compare(0, r.size(), r) != 0) return false;
  return e.size() == r.size() || e[r.size()] == ':';
}

std::string path_of(a11y::node_id id) {
  if (id == a11y::root_node) return root_path;
  return std::string(accessible_prefix) + "/" + std::to_string(id);
}

a11y::node_id node_of(const char* path) {
  if (!path) return a11y::no_node;
  if (std::strcmp(path, root_path) == 0) return a11y::root_node;
  const std::size_t n = std::strlen(accessible_prefix);
  if (std::strncmp(path, accessible_prefix, n) != 0 || path[n] != '/') return a11y::no_node;
  const char* digits = path + n + 1;
  if (*digits == '\0' || *digits == '0') return a11y::no_node;
  std::uint64_t id = 0;
  for (const char* p = digits; *p; ++p) {
    if (*p < '0' || *p > '9') return a11y::no_node;
    id = id * 10 + static_cast<unsigned>(*p - '0');
    if (id > 0xFFFFFFFFu) return a11y::no_node;
  }
  return id == a11y::root_node ? a11y::no_node : static_cast<a11y::node_id>(id);
}

}  // namespace platform::atspi
