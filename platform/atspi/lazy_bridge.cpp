// Following the status, loading the AT-SPI module when accessibility goes
// on, and waiting on both connections as one descriptor.
#include "platform/atspi/lazy_bridge.h"

#include <dlfcn.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "platform/process.h"

namespace platform::atspi {
namespace {

#if !defined(NUBREL_ATSPI_MODULE) || !defined(NUBREL_INSTALLED_BINDIR) || !defined(NUBREL_INSTALLED_MODULE)
#error "the build says where the AT-SPI module is (NUBREL_ATSPI_MODULE, NUBREL_INSTALLED_BINDIR, NUBREL_INSTALLED_MODULE)"
#endif

// The module's path, never from the environment, so that nobody else's
// code is loaded into the program: the installed one's absolute path when
// the program runs from where it was installed; otherwise (the build tree,
// or an installed tree moved elsewhere) the same place relative to the
// program's own file. load_module checks the file either way.
std::string module_path() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
  // A path that fills the buffer may have been cut short: unknown then.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof exe) return {};
  const std::string self(exe, static_cast<std::size_t>(n));
  const std::string folder = self.substr(0, self.rfind('/'));
  if (folder == NUBREL_INSTALLED_BINDIR) return NUBREL_INSTALLED_MODULE;
  return folder + "/" + NUBREL_ATSPI_MODULE;
}

// The session bus's address: the environment's, else the usual socket of
// the user's runtime directory.
std::string session_bus_address() {
  if (const char* a = std::getenv("DBUS_SESSION_BUS_ADDRESS"); a && *a) return a;
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir == '/') {
    return std::string("unix:path=") + dir + "/bus";
  }
  return {};
}

}  // namespace

lazy_bridge::~lazy_bridge() {
  if (connection_) module_->close(connection_);
  if (both_ >= 0) ::close(both_);
  // The module stays mapped: nothing of it runs once its connection is gone,
  // and unloading it could leave destructors registered in it behind.
}

void lazy_bridge::start(a11y::tree& t) {
  tree_ = &t;
  if (const char* address = std::getenv("AT_SPI_BUS_ADDRESS"); address && *address) {
    connect(address);
    return;
  }
  status_.turned_on = [this](const std::string& address) { connect(address); };
  status_.turned_off = [this] {
    was_attached_ = false;
    if (connection_) module_->disconnect(connection_);
  };
  // No session bus: no reader can find us, and nothing more happens.
  status_.start(session_bus_address());
}

void lazy_bridge::connect(const std::string& address) {
  if (!connection_ && !load()) return;
  module_->connect_to(connection_, text_of(address));
  was_attached_ = attached();
}

bool lazy_bridge::load() {
  if (load_failed_) return false;
  const std::string path = module_path();
  std::string why = "the program's own path is unknown";
  const nubrel_atspi_module* module = path.empty() ? nullptr : load_module(path, why);
  if (module) {
    auto tree = std::make_unique<module_tree>(*tree_);
    if (nubrel_atspi_connection* c = module->open(tree->interface())) {
      module_tree_ = std::move(tree);
      module_ = module;
      connection_ = c;
      return true;
    }
    why = "it could not make a connection";
  }
  // Said once: the program goes on without a screen reader.
  print_message("accessibility is on, but the module that speaks to screen readers (" + path +
                ") cannot be loaded: " + why);
  load_failed_ = true;
  return false;
}

void lazy_bridge::dispatch() {
  status_.dispatch();
  if (!connection_) return;
  module_->dispatch(connection_);
  // The accessibility bus went away: ask whether accessibility is still on,
  // which brings the address of the one that takes its place.
  const bool now_attached = attached();
  if (was_attached_ && !now_attached && status_.open()) status_.ask_again();
  was_attached_ = now_attached;
}

bool lazy_bridge::connected() const { return connection_ && module_->connected(connection_) == 1; }

bool lazy_bridge::attached() const { return connection_ && module_->attached(connection_) == 1; }

void lazy_bridge::changed(const a11y::change& c) {
  if (!connection_) return;
  // The kinds of change cross as the same numbers (module_entry.cpp checks
  // that they are).
  const nubrel_atspi_change change = {.kind = static_cast<std::uint32_t>(c.what),
                                      .id = c.id,
                                      .text = text_of(c.text),
                                      .state = c.bit,
                                      .on = c.on ? 1 : 0,
                                      .child = c.child,
                                      .index = c.index};
  module_->changed(connection_, &change);
}

wait_source lazy_bridge::module_source() {
  nubrel_atspi_wait w{-1, 0, 0, -1};
  if (NUBREL_ATSPI_FAILED(module_->source(connection_, &w))) return {};
  return {.descriptor = w.descriptor, .readable = w.readable != 0, .writable = w.writable != 0,
          .timeout_ms = w.timeout_ms};
}

wait_source lazy_bridge::source() {
  const wait_source s = status_.source();
  if (!connection_) return s;
  const wait_source m = module_source();
  if (m.descriptor < 0 && m.timeout_ms == 0) return m;  // work at hand
  if (s.descriptor < 0) return m;
  // The sooner of the two timeouts (-1 is none).
  const int timeout = s.timeout_ms < 0   ? m.timeout_ms
                      : m.timeout_ms < 0 ? s.timeout_ms
                                         : std::min(s.timeout_ms, m.timeout_ms);
  if (m.descriptor < 0) return {s.descriptor, s.readable, s.writable, timeout};
  if (both_ < 0) both_ = ::epoll_create1(EPOLL_CLOEXEC);
  if (both_ < 0) return m;  // the status waits for the module's next event
  watch(status_watched_, s);
  watch(module_watched_, m);
  return {.descriptor = both_, .readable = true, .timeout_ms = timeout};
}

void lazy_bridge::watch(watched& w, const wait_source& s) {
  const std::uint32_t events = (s.readable ? EPOLLIN : 0u) | (s.writable ? EPOLLOUT : 0u);
  if (w.descriptor == s.descriptor && w.events == events) return;
  epoll_event e{};
  e.events = events;
  e.data.fd = s.descriptor;
  if (w.descriptor == s.descriptor) {
    ::epoll_ctl(both_, EPOLL_CTL_MOD, s.descriptor, &e);
  } else {
    // A descriptor closed meanwhile has left the set by itself.
    if (w.descriptor >= 0) ::epoll_ctl(both_, EPOLL_CTL_DEL, w.descriptor, nullptr);
    ::epoll_ctl(both_, EPOLL_CTL_ADD, s.descriptor, &e);
  }
  w = {s.descriptor, events};
}

}  // namespace platform::atspi
