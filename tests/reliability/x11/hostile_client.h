// Another client on the same X display that works against the program: it
// sends synthetic events to the program's windows, sets the properties the
// program reads, moves, resizes, reparents, unmaps and destroys its windows.
// The window managers that lie or half manage are the tests' fake one
// (tests/support/fake_window_manager.h).
#pragma once

#include <X11/Xlib.h>

#include <string>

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
