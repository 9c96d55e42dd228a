// The X11 display: dispatching the interface to the connection, windows,
// event translator and presenter.
#include "platform/x11/x11_display.h"

#include <X11/XKBlib.h>
#include <poll.h>

#include <cerrno>

#include <cstdlib>
#include <stdexcept>

#include "platform/x11/x11_settings.h"

namespace platform {
namespace x11 {
namespace {

// Repeated presses without releases in between (where the server can), so
// that a held key reads as one press. The server's auto-repeat itself is the
// user's setting and stays as it is.
bool ask_detectable_repeat(Display* dpy) {
  Bool supported = False;
  return XkbSetDetectableAutoRepeat(dpy, True, &supported) && supported;
}

}  // namespace

x11_display::x11_display()
    : conn_(connection::open()),
      // The first frame goes over the connection; the segment comes after it.
      presenter_(*conn_, false),
      events_(*conn_, detectable_repeat_) {
  // The root's own size changes (a new resolution) bound the windows' sizes
  // and places.
  XSelectInput(conn_->dpy(), conn_->root(), StructureNotifyMask);
}

x11_display::~x11_display() {
  presenter_.wait_idle();
  windows_.clear();
}

int x11_display::pixels_per_inch() {
  return pixels_per_inch_from_resources(XResourceManagerString(conn_->dpy()));
}

show_command x11_display::startup_show_command() {
  return show_command_from_name(std::getenv("NUBREL_SHOW_COMMAND"));
}

window& x11_display::at(window_id w) {
  const auto it = windows_.find(w);
  if (it == windows_.end()) throw std::logic_error("X11 display: no such window");
  return *it->second;
}

window_id x11_display::create_window(const window_request& request) {
  auto win = std::make_unique<window>(*conn_, request);
  const auto id = static_cast<window_id>(win->xid());
  if (first_window_ == 0 && request.owner == 0) {
    first_window_ = id;
    startup_.tag(*conn_, win->xid());
  }
  windows_.emplace(id, std::move(win));
  return id;
}

void x11_display::show_window(window_id w, show_command how) {
  window& win = at(w);
  const bool shown_before = win.shown();
  win.show(how);
  if (w == first_window_) startup_.complete(*conn_, win.xid());
  // Shown already, it gets no new MapNotify to take the focus at.
  if (shown_before && win.owes_focus()) take_focus(win);
}

void x11_display::destroy_window(window_id w) {
  window& win = at(w);
  if (win.state().focused && !win.lost()) hand_focus_to_owner(win);
  // A put still being read must not meet a window that is gone.
  presenter_.wait_idle();
  windows_.erase(w);
}

void x11_display::set_title(window_id w, const std::string& utf8) { at(w).set_title(utf8); }

rect x11_display::client_rect(window_id w) {
  const window_state& s = at(w).state();
  return {0, 0, s.width, s.height};
}

rect x11_display::client_rect_on_screen(window_id w) {
  window& win = at(w);
  const window_state& s = win.state();
  rect r{0, 0, s.width, s.height};
  if (win.lost()) return r;
  // Asked of the server: a window manager moves the frame without telling
  // the client anything it must act on.
  error_trap trap(conn_->dpy());
  Window child = 0;
  XTranslateCoordinates(conn_->dpy(), win.xid(), conn_->root(), 0, 0, &r.x, &r.y, &child);
  return r;
}

void x11_display::present(window_id w, const pixels_view& pixels, rect area) {
  window& win = at(w);
  if (win.lost()) return;
  presenter_.present(win.xid(), win.state().width, win.state().height, pixels, area);
  if (!settled_) settle(win.state().width, win.state().height);
}

void x11_display::settle(int width, int height) {
  settled_ = true;
  // The frame is on its way before any of the round trips below.
  XFlush(conn_->dpy());
  detectable_repeat_ = ask_detectable_repeat(conn_->dpy());
  events_.set_detectable_repeat(detectable_repeat_);
  events_.read_keymap();
  presenter_.start_shared_memory(width, height);
}

void x11_display::screen_changed(int width, int height) {
  // The sizes bound the events that follow; the places are checked once
  // the events that came with this one are taken.
  conn_->set_screen_size(width, height);
  events_.set_screen_size(width, height);
  screen_changed_ = true;
}

bool x11_display::catch_up() {
  bool did = false;
  for (auto& [id, win] : windows_) did |= win->catch_up();
  if (screen_changed_) {
    screen_changed_ = false;
    did = true;
    const rect area = conn_->work_area();
    for (auto& [id, win] : windows_) win->keep_on(area);
  }
  return did;
}

void x11_display::take_focus(window& win) {
  // Nobody else hands out the focus: a window owed it takes it, as a
  // window manager would give it. Only a viewable window can have it, and
  // the window may go between the question and the request.
  if (win.lost() || conn_->has_window_manager()) return;
  error_trap trap(conn_->dpy());
  XWindowAttributes a;
  if (!XGetWindowAttributes(conn_->dpy(), win.xid(), &a) || a.map_state != IsViewable) return;
  XSetInputFocus(conn_->dpy(), win.xid(), RevertToPointerRoot, CurrentTime);
  win.focus_settled();
}

void x11_display::hand_focus_to_owner(window& win) {
  const auto owner = windows_.find(static_cast<window_id>(win.owner()));
  if (owner == windows_.end() || owner->second->lost() || conn_->has_window_manager()) return;
  error_trap trap(conn_->dpy());  // the owner may be going too
  XWindowAttributes a;
  const Window to = owner->second->xid();
  if (!XGetWindowAttributes(conn_->dpy(), to, &a) || a.map_state != IsViewable) return;
  XSetInputFocus(conn_->dpy(), to, RevertToPointerRoot, CurrentTime);
}

bool x11_display::translate(const XEvent& xe, event& out) {
  if (xe.xany.window == conn_->root()) {
    if (xe.type == ConfigureNotify && !xe.xany.send_event) {
      screen_changed(xe.xconfigure.width, xe.xconfigure.height);
    }
    return false;
  }
  // Events for windows already destroyed are still in the queue; skip them.
  const auto it = windows_.find(static_cast<window_id>(xe.xany.window));
  if (it == windows_.end()) return false;
  window& win = *it->second;
  if (win.lost()) return false;
  out = event{};
  out.window = it->first;
  // Another client's synthetic events say nothing about the window itself.
  const bool real = !xe.xany.send_event;
  switch (xe.type) {
    case DestroyNotify:
      if (!real || xe.xdestroywindow.window != win.xid()) return false;
      // Destroyed by another client, or with a window it was moved into:
      // the program goes on as if the user had closed it.
      win.lose();
      out.type = event::kind::close_request;
      return true;
    case MapNotify:
      // Before the first frame too: the frame then shows the focus, and no
      // second frame follows to show it.
      if (real && win.owes_focus()) take_focus(win);
      // Shown at last: a size asked for while it was an icon may have been
      // dropped.
      if (real) win.check_frame_later();
      break;
    case UnmapNotify:
      if (real) win.check_hidden_later();
      return false;
    case PropertyNotify:
      // Anyone may change these, as often as they like: they are read once
      // the events that came with this one are taken. One another client
      // sent tells of no change at all.
      if (!real) return false;
      if (xe.xproperty.atom == conn_->atoms().wm_state) win.check_hidden_later();
      if (xe.xproperty.atom == conn_->atoms().net_frame_extents) win.frame_extents_changed();
      return false;
    case KeyPress:
    case ButtonPress:
      // The time of the user's last input, by which window managers decide
      // whether a window of ours may take the focus.
      if (real) win.note_user_time(xe.type == KeyPress ? xe.xkey.time : xe.xbutton.time);
      break;
    default:
      break;
  }
  if (!events_.translate(xe, win.state(), out)) return false;
  if (out.type == event::kind::resize) win.size_reported(out.width, out.height);
  if (out.type == event::kind::activate) win.focus_settled();
  return true;
}

bool x11_display::poll_event(event& e) {
  Display* dpy = conn_->dpy();
  for (;;) {
    // XPending sends what is buffered and reads what has arrived, but never
    // waits for more.
    while (XPending(dpy) > 0) {
      XEvent xe;
      XNextEvent(dpy, &xe);
      if (translate(xe, e)) return true;
    }
    // Everything that came together is taken; then the reads it asked for,
    // whose answers bring whatever arrived meanwhile.
    if (!catch_up()) return false;
  }
}

event x11_display::wait_event() {
  event e;
  // Nothing but the connection to wait on, for as long as it takes.
  while (!wait_event_or(e, wait_source{})) {
  }
  return e;
}

bool x11_display::wait_event_or(event& e, const wait_source& other) {
  Display* dpy = conn_->dpy();
  for (;;) {
    // Whatever Xlib has buffered or can read at once comes first; XPending
    // also sends what is waiting to go out before the wait.
    if (poll_event(e)) return true;
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0},
                     {other.descriptor,
                      static_cast<short>((other.readable ? POLLIN : 0) | (other.writable ? POLLOUT : 0)),
                      0}};
    const int n = ::poll(fds, other.descriptor >= 0 ? 2 : 1, other.timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    // A timeout, or a descriptor poll cannot wait on: the source's owner
    // finds out what is wrong with it.
    if (n <= 0) return false;
    if (n > 0 && other.descriptor >= 0 && fds[1].revents != 0) return false;
    // The server's connection is readable (or broken, which XPending then
    // reports through the connection's I/O error handler).
  }
}

}  // namespace x11
}  // namespace platform
