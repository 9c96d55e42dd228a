// Another client on the same X display that works against the program: it
// sends synthetic events to the program's windows, sets the properties the
// program reads, moves, resizes, reparents, unmaps and destroys its windows.
// The window managers that lie or half manage are the tests' fake one
// (tests/support/fake_window_manager.h).
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace hostile {

class client {
 public:
  // Connects to `display_name`; throws std::runtime_error when it cannot.
  explicit client(const std::string& display_name);
  // Closes its connection; the server then destroys its windows as a dying
  // client's.
  ~client();
  client(const client&) = delete;
  client& operator=(const client&) = delete;

  Display* dpy() const { return dpy_; }
  void sync() const { XSync(dpy_, False); }

  // A ConfigureNotify with send_event set, as any client may send one.
  void send_configure(Window w, int x, int y, int width, int height) const;
  // A KeyPress and its release with send_event set, stamped `time`.
  void send_key(Window w, KeySym sym, Time time) const;
  // A FocusIn (`in`) or FocusOut with send_event set, as the server sends
  // them when the keyboard focus comes to `w` or leaves it.
  void send_focus(Window w, bool in) const;
  // Sets `property` of `w` to the 32-bit `items` of type `type`, `times`
  // times in a row as fast as the connection takes them; returns once the
  // server has done them all.
  void flood_property(Window w, Atom property, Atom type, const std::vector<long>& items, int times) const;
  // Sends `w` a PropertyNotify of `property` (send_event set) `times`
  // times, as if it had changed; returns once the server has sent them.
  void flood_property_notify(Window w, Atom property, int times) const;
  // A window of its own, mapped, that then takes the keyboard focus: the
  // program the user is typing into. Without a window manager only.
  Window focused_window() const;
  void resize(Window w, int width, int height) const;
  void unmap(Window w) const;
  void destroy(Window w) const;
  // Creates a window of its own and moves `w` into it; returns that window.
  Window reparent_into_new(Window w) const;
  // The server's time now: a property change on a window of its own, read
  // back from the PropertyNotify.
  Time server_time() const;

 private:
  std::string name_;
  Display* dpy_ = nullptr;
  Window own_ = 0;  // a window of its own, for server_time
};

}  // namespace hostile
