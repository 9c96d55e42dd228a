// Opening the X connection, interning atoms, checking the visual, and the
// process-wide X error and I/O error handlers.
#include "platform/x11/x11_connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/process.h"

namespace platform::x11 {
namespace {

// Xlib's handlers are process-wide and take no context, so their state is too.
std::string g_display_name;  // for the lost-connection line
int g_trap_depth = 0;        // error_trap objects alive
bool g_trapped_error = false;

// Our windows, which other clients may destroy. Never freed: the last errors
// can arrive while the connection closes, after static destructors ran.
std::set<XID>& losable_windows() {
  static auto* windows = new std::set<XID>;
  return *windows;
}

int on_x_error(Display* dpy, XErrorEvent* e) {
  if (g_trap_depth > 0) {
    g_trapped_error = true;
    return 0;
  }
  const bool gone = e->error_code == BadWindow || e->error_code == BadDrawable;
  if (gone && losable_windows().count(e->resourceid) > 0) return 0;
  char text[256] = {};
  XGetErrorText(dpy, e->error_code, text, sizeof text);
  platform::print_message(std::string("X error: ") + text + " (request " + std::to_string(e->request_code) +
                          "." + std::to_string(e->minor_code) + ")");
  return 0;
}

// Xlib cannot go on once the connection is gone and exits the process if
// the handler returns; leave with a line saying why rather than its own text.
// _exit, not exit: static destructors would talk to the dead connection.
int on_io_error(Display*) {
  platform::print_message("lost the connection to X display \"" + g_display_name + "\"; the X server went away");
  _exit(1);
}

bool connects(const sockaddr_un& addr, socklen_t len, int& error) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = errno;
    return false;
  }
  const bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0;
  if (!ok) error = errno;
  close(fd);
  return ok;
}

}  // namespace

std::string open_failure_reason(const char* name) {
  if (name == nullptr || *name == '\0') return "DISPLAY is not set";
  const std::string display = name;
  const auto colon = display.rfind(':');
  if (colon == std::string::npos) return "that is not a display name";
  const std::string host = display.substr(0, colon);
  const std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
    return "that is not a display name";
  }
  if (!host.empty() && host != "unix") {
    return "no X server answered on " + host + " or it refused the connection";
  }
  // The server listens on an abstract socket, a socket file, or both.
  const std::string path = "/tmp/.X11-unix/X" + number;
  sockaddr_un addr{};
  // The abstract name takes a NUL before it, the file's path one after it.
  if (path.size() + 1 > sizeof addr.sun_path) return "that is not a display name";
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path + 1, path.c_str(), path.size());
  int error = 0;
  const auto abstract_len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
  if (connects(addr, abstract_len, error)) return "the X server refused the connection";
  addr = {};
  addr.sun_family = AF_UNIX;
  std::memcpy(addr.sun_path, path.c_str(), path.size());
  if (connects(addr, sizeof addr, error)) return "the X server refused the connection";
  return "no X server is running there (" + path + ": " + std::strerror(error) + ")";
}

std::unique_ptr<connection> connection::open() {
  const char* name = std::getenv("DISPLAY");
  const std::string shown = (name && *name) ? name : "(unset)";
  Display* dpy = (name && *name) ? XOpenDisplay(name) : nullptr;
  if (dpy == nullptr) {
    throw std::runtime_error("cannot open X display \"" + shown + "\": " + open_failure_reason(name) +
                             "; set DISPLAY to a running X server, or run under xvfb-run");
  }
  g_display_name = shown;
  XSetErrorHandler(on_x_error);
  XSetIOErrorHandler(on_io_error);
  // A write to a server that just died raises SIGPIPE, which would end the
  // process without a word before Xlib notices; let the I/O error handler
  // report it instead. A disposition the embedding program chose is kept.
  struct sigaction old {};
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<connection> c(new connection(dpy));
  Visual* v = c->visual_;
  int bpp = 0;
  int formats = 0;
  if (XPixmapFormatValues* f = XListPixmapFormats(dpy, &formats)) {
    for (int i = 0; i < formats; ++i) {
      if (f[i].depth == c->depth_) bpp = f[i].bits_per_pixel;
    }
    XFree(f);
  }
  if (v->c_class != TrueColor || (c->depth_ != 24 && c->depth_ != 32) || bpp != 32) {
    throw std::runtime_error("cannot use X display \"" + shown + "\": its default visual is " +
                             std::to_string(c->depth_) + "-bit " +
                             (v->c_class == TrueColor ? "TrueColor" : "non-TrueColor") + " with " +
                             std::to_string(bpp) + " bits a pixel; Nubrel needs 24- or 32-bit TrueColor");
  }
  return c;
}

connection::connection(Display* dpy)
    : dpy_(dpy),
      screen_(DefaultScreen(dpy)),
      root_(RootWindow(dpy, screen_)),
      visual_(DefaultVisual(dpy, screen_)),
      depth_(DefaultDepth(dpy, screen_)),
      screen_width_(DisplayWidth(dpy, screen_)),
      screen_height_(DisplayHeight(dpy, screen_)) {
  struct entry {
    const char* name;
    Atom atoms::*member;
  };
  static constexpr entry table[] = {
      {"WM_PROTOCOLS", &atoms::wm_protocols},
      {"WM_DELETE_WINDOW", &atoms::wm_delete_window},
      {"WM_STATE", &atoms::wm_state},
      {"UTF8_STRING", &atoms::utf8_string},
      {"_NET_WM_NAME", &atoms::net_wm_name},
      {"_NET_WM_PID", &atoms::net_wm_pid},
      {"_NET_WM_PING", &atoms::net_wm_ping},
      {"_NET_WM_ICON", &atoms::net_wm_icon},
      {"_NET_WM_USER_TIME", &atoms::net_wm_user_time},
      {"_NET_WM_STATE", &atoms::net_wm_state},
      {"_NET_WM_STATE_MAXIMIZED_VERT", &atoms::net_wm_state_maximized_vert},
      {"_NET_WM_STATE_MAXIMIZED_HORZ", &atoms::net_wm_state_maximized_horz},
      {"_NET_WM_STATE_MODAL", &atoms::net_wm_state_modal},
      {"_NET_WM_WINDOW_TYPE", &atoms::net_wm_window_type},
      {"_NET_WM_WINDOW_TYPE_NORMAL", &atoms::net_wm_window_type_normal},
      {"_NET_WM_WINDOW_TYPE_DIALOG", &atoms::net_wm_window_type_dialog},
      {"_NET_FRAME_EXTENTS", &atoms::net_frame_extents},
      {"_NET_REQUEST_FRAME_EXTENTS", &atoms::net_request_frame_extents},
      {"_NET_WORKAREA", &atoms::net_workarea},
      {"_NET_CURRENT_DESKTOP", &atoms::net_current_desktop},
      {"_NET_SUPPORTED", &atoms::net_supported},
      {nullptr, &atoms::wm_s},  // named after the screen, below
  };
  constexpr int count = sizeof table / sizeof table[0];
  static_assert(sizeof(struct atoms) == count * sizeof(Atom), "every atom has its name");
  std::string wm_s = "WM_S" + std::to_string(screen_);
  char* names[count];
  for (int i = 0; i < count; ++i) names[i] = const_cast<char*>(table[i].name ? table[i].name : wm_s.c_str());
  Atom values[count];
  // One round trip for them all.
  XInternAtoms(dpy_, names, count, False, values);
  for (int i = 0; i < count; ++i) atoms_.*table[i].member = values[i];
}

connection::~connection() { XCloseDisplay(dpy_); }

bool connection::is_local() const {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(ConnectionNumber(dpy_), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return false;
  return addr.ss_family == AF_UNIX;
}

bool connection::has_ewmh_window_manager() const { return XGetSelectionOwner(dpy_, atoms_.wm_s) != None; }

bool connection::announced(Atom a) const {
  // Managers list a few hundred atoms at most; a longer list is cut there.
  const auto supported = property_items(dpy_, root_, atoms_.net_supported, XA_ATOM, 1024);
  return std::find(supported.begin(), supported.end(), static_cast<long>(a)) != supported.end();
}

bool connection::has_window_manager() const {
  if (has_ewmh_window_manager()) return true;
  // Only one client at a time can redirect the root's substructure, and
  // only a window manager does.
  XWindowAttributes a;
  return XGetWindowAttributes(dpy_, root_, &a) && (a.all_event_masks & SubstructureRedirectMask) != 0;
}

void connection::set_screen_size(int width, int height) {
  screen_width_ = width;
  screen_height_ = height;
}

std::vector<long> property_items(Display* dpy, Window w, Atom property, Atom type, long most) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  std::vector<long> out;
  if (XGetWindowProperty(dpy, w, property, 0, most, False, type, &actual, &format, &count, &after, &data) ==
          Success &&
      actual == type && format == 32) {
    const long* v = reinterpret_cast<const long*>(data);
    out.assign(v, v + count);
  }
  if (data) XFree(data);
  return out;
}

rect connection::work_area() const {
  const rect screen = screen_rect();
  const auto desktop = property_items(dpy_, root_, atoms_.net_current_desktop, XA_CARDINAL, 1);
  // Any client can set these; only a rectangle within the screen counts.
  const long index = desktop.size() == 1 && desktop[0] >= 0 && desktop[0] < 64 ? desktop[0] : 0;
  const auto areas = property_items(dpy_, root_, atoms_.net_workarea, XA_CARDINAL, 4 * (index + 1));
  if (areas.size() < static_cast<std::size_t>(4 * (index + 1))) return screen;
  const long* a = areas.data() + 4 * index;
  if (a[0] < 0 || a[1] < 0 || a[2] <= 0 || a[3] <= 0 || a[0] + a[2] > screen.width ||
      a[1] + a[3] > screen.height) {
    return screen;
  }
  return {static_cast<int>(a[0]), static_cast<int>(a[1]), static_cast<int>(a[2]), static_cast<int>(a[3])};
}

void connection::expect_loss_of(Window w) const { losable_windows().insert(w); }

error_trap::error_trap(Display* dpy) : dpy_(dpy) {
  XSync(dpy_, False);  // errors of earlier requests are not ours to hide
  if (g_trap_depth++ == 0) g_trapped_error = false;
}

error_trap::~error_trap() {
  XSync(dpy_, False);
  --g_trap_depth;
}

bool error_trap::failed() {
  XSync(dpy_, False);
  return g_trapped_error;
}

}  // namespace platform::x11
