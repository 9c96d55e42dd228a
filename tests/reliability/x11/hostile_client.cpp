// The hostile client: one-shot acts on its own connection, and the window
// managers it plays on a thread with a connection of their own, so that the
// test thread and the manager never share an Xlib connection.
#include "tests/reliability/x11/hostile_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <stdexcept>

namespace hostile {

client::client(const std::string& display_name) : name_(display_name) {
  dpy_ = XOpenDisplay(name_.c_str());
  if (dpy_ == nullptr) throw std::runtime_error("hostile client: cannot connect to " + name_);
  own_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy_, own_, PropertyChangeMask);
  XSync(dpy_, False);
}

client::~client() {
  stop_ = true;
  if (manager_.joinable()) manager_.join();
  XCloseDisplay(dpy_);
}

void client::send_configure(Window w, int x, int y, int width, int height) const {
  XEvent e{};
  e.xconfigure.type = ConfigureNotify;
  e.xconfigure.event = w;
  e.xconfigure.window = w;
  e.xconfigure.x = x;
  e.xconfigure.y = y;
  e.xconfigure.width = width;
  e.xconfigure.height = height;
  XSendEvent(dpy_, w, False, StructureNotifyMask, &e);
  XFlush(dpy_);
}

void client::send_key(Window w, KeySym sym, Time time) const {
  XEvent e{};
  e.xkey.type = KeyPress;
  e.xkey.window = w;
  e.xkey.root = DefaultRootWindow(dpy_);
  e.xkey.time = time;
  e.xkey.keycode = XKeysymToKeycode(dpy_, sym);
  e.xkey.same_screen = True;
  XSendEvent(dpy_, w, False, KeyPressMask, &e);
  e.xkey.type = KeyRelease;
  XSendEvent(dpy_, w, False, KeyReleaseMask, &e);
  XFlush(dpy_);
}

void client::resize(Window w, int width, int height) const {
  XResizeWindow(dpy_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XSync(dpy_, False);
}

void client::unmap(Window w) const {
  XUnmapWindow(dpy_, w);
  XSync(dpy_, False);
}

void client::destroy(Window w) const {
  XDestroyWindow(dpy_, w);
  XSync(dpy_, False);
}

Window client::reparent_into_new(Window w) const {
  const Window holder = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 400, 400, 0, 0, 0);
  XMapWindow(dpy_, holder);
  XReparentWindow(dpy_, w, holder, 10, 10);
  XSync(dpy_, False);
  return holder;
}

Time client::server_time() const {
  const Atom stamp = XInternAtom(dpy_, "NUBREL_TEST_STAMP", False);
  XChangeProperty(dpy_, own_, stamp, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
  XEvent e;
  for (;;) {
    XWindowEvent(dpy_, own_, PropertyChangeMask, &e);
    if (e.xproperty.atom == stamp) return e.xproperty.time;
  }
}

void client::lie_about_frames(extents e) { start(manager::liar, e, false); }

void client::frame_on_map(extents e) { start(manager::framer_on_map, e, false); }

void client::manage_without_selection(bool frame_first) { start(manager::without_selection, {}, frame_first); }

void client::start(manager kind, extents e, bool frame_first) {
  if (manager_.joinable()) throw std::logic_error("hostile client: already playing a window manager");
  manager_ = std::thread([=, this] { run_manager(kind, e, frame_first); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ready_ && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  if (!ready_) throw std::runtime_error("hostile client: the window manager it plays did not start");
}

void client::run_manager(manager kind, extents e, bool frame_first) {
  Display* dpy = XOpenDisplay(name_.c_str());
  if (dpy == nullptr) return;
  const Window root = DefaultRootWindow(dpy);
  const Atom request = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
  const Atom frame_extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
  const bool lie = kind == manager::liar;
  const bool on_map = kind == manager::framer_on_map;
  const long values[4] = {e.left, e.right, e.top, e.bottom};
  if (lie || on_map) {
    const Window holder = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, XInternAtom(dpy, "WM_S0", False), holder, CurrentTime);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    if (on_map) {
      const Atom supported[] = {XInternAtom(dpy, "_NET_SUPPORTED", False), frame_extents,
                                XInternAtom(dpy, "_NET_WM_NAME", False)};
      XChangeProperty(dpy, root, supported[0], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(supported), 3);
    }
  } else {
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
  }
  XSync(dpy, False);
  ready_ = true;
  while (!stop_) {
    if (XPending(dpy) == 0) {
      pollfd p{ConnectionNumber(dpy), POLLIN, 0};
      poll(&p, 1, 20);
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == MapNotify && on_map && ev.xmap.event == root && !ev.xmap.override_redirect) {
      XChangeProperty(dpy, ev.xmap.window, frame_extents, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(values), 4);
      XFlush(dpy);
    } else if (ev.type == ClientMessage && ev.xclient.message_type == request && lie) {
      XChangeProperty(dpy, ev.xclient.window, frame_extents, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(values), 4);
      XFlush(dpy);
    } else if (ev.type == MapRequest && kind == manager::without_selection) {
      const Window w = ev.xmaprequest.window;
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, w, &a)) continue;
      const Window frame = XCreateSimpleWindow(dpy, root, a.x, a.y, static_cast<unsigned>(a.width),
                                               static_cast<unsigned>(a.height + 20), 0, 0, 0x808080);
      XAddToSaveSet(dpy, w);
      XReparentWindow(dpy, w, frame, 0, 20);
      XMapWindow(dpy, frame_first ? frame : w);
      XSync(dpy, False);
      XMapWindow(dpy, frame_first ? w : frame);
      XSync(dpy, False);
    } else if (ev.type == ConfigureRequest && kind == manager::without_selection) {
      const XConfigureRequestEvent& r = ev.xconfigurerequest;
      XWindowChanges c{};
      c.x = r.x;
      c.y = r.y;
      c.width = r.width;
      c.height = r.height;
      c.border_width = r.border_width;
      c.sibling = r.above;
      c.stack_mode = r.detail;
      XConfigureWindow(dpy, r.window, static_cast<unsigned>(r.value_mask), &c);
      XFlush(dpy);
    }
  }
  XCloseDisplay(dpy);
}

}  // namespace hostile
