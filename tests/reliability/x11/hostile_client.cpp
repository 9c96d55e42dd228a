// The hostile client: one-shot acts on its own connection.
#include "tests/reliability/x11/hostile_client.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <stdexcept>

namespace hostile {

// Opens its own connection and a 1x1 window listening for property changes, so server_time can
// read PropertyNotify events; the XSync makes sure the window exists before the constructor
// returns. If the connection fails, it throws before any window is made.
client::client(const std::string& display_name) : name_(display_name) {
  dpy_ = XOpenDisplay(name_.c_str());
  if (dpy_ == nullptr) throw std::runtime_error("hostile client: cannot connect to " + name_);
  own_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy_, own_, PropertyChangeMask);
  XSync(dpy_, False);
}

client::~client() { XCloseDisplay(dpy_); }

// Both event and window are `w`, and propagation is off, so only clients that selected
// StructureNotify on `w` get it. It only flushes, so it returns without waiting for the server.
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

// One event is reused: the release differs only in type, so it carries the same keycode, window
// and `time` as the press.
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

// Unlike send_configure and send_key, this one syncs, so the event has reached the server before
// the caller checks the window. NotifyNonlinear is the detail used for focus moving between
// unrelated windows.
void client::send_focus(Window w, bool in) const {
  XEvent e{};
  e.xfocus.type = in ? FocusIn : FocusOut;
  e.xfocus.window = w;
  e.xfocus.mode = NotifyNormal;
  e.xfocus.detail = NotifyNonlinear;
  XSendEvent(dpy_, w, False, FocusChangeMask, &e);
  XSync(dpy_, False);
}

// Format 32 data is passed to Xlib as an array of long, which is why `items` holds longs. When
// `times` is zero or less, only the sync runs.
void client::flood_property(Window w, Atom property, Atom type, const std::vector<long>& items, int times) const {
  for (int i = 0; i < times; ++i) {
    XChangeProperty(dpy_, w, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), static_cast<int>(items.size()));
  }
  XSync(dpy_, False);
}

void client::flood_property_notify(Window w, Atom property, int times) const {
  XEvent e{};
  e.xproperty.type = PropertyNotify;
  e.xproperty.window = w;
  e.xproperty.atom = property;
  e.xproperty.state = PropertyNewValue;
  for (int i = 0; i < times; ++i) XSendEvent(dpy_, w, False, PropertyChangeMask, &e);
  XSync(dpy_, False);
}

// It waits for MapNotify because XSetInputFocus needs a viewable window; other structure events,
// such as ConfigureNotify, are read and dropped.
Window client::focused_window() const {
  const Window w = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 700, 500, 100, 100, 0, 0, 0);
  XSelectInput(dpy_, w, StructureNotifyMask);
  XMapWindow(dpy_, w);
  XEvent e;
  do {
    XWindowEvent(dpy_, w, StructureNotifyMask, &e);
  } while (e.type != MapNotify);
  XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
  XSync(dpy_, False);
  return w;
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

// A zero-length replace still produces a PropertyNotify, and that event carries the server's
// timestamp; notifies for other atoms are skipped.
Time client::server_time() const {
  const Atom stamp = XInternAtom(dpy_, "NUBREL_TEST_STAMP", False);
  XChangeProperty(dpy_, own_, stamp, XA_CARDINAL, 32, PropModeReplace, nullptr, 0);
  XEvent e;
  for (;;) {
    XWindowEvent(dpy_, own_, PropertyChangeMask, &e);
    if (e.xproperty.atom == stamp) return e.xproperty.time;
  }
}

}  // namespace hostile
