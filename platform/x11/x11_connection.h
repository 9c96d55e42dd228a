// The connection to the X server: opening it (with a reason when that fails),
// the atoms the backend uses, the visual it draws with, and the handlers that
// report X protocol errors and a lost connection.
#pragma once

#include <X11/Xlib.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/display.h"

namespace platform::x11 {

struct atoms {
  Atom wm_protocols;
  Atom wm_delete_window;
  Atom wm_state;
  Atom utf8_string;
  Atom net_wm_name;
  Atom net_wm_pid;
  Atom net_wm_ping;
  Atom net_wm_icon;
  Atom net_wm_user_time;
  Atom net_wm_state;
  Atom net_wm_state_maximized_vert;
  Atom net_wm_state_maximized_horz;
  Atom net_wm_state_modal;
  Atom net_wm_window_type;
  Atom net_wm_window_type_normal;
  Atom net_wm_window_type_dialog;
  Atom net_frame_extents;
  Atom net_request_frame_extents;
  Atom net_workarea;
  Atom net_current_desktop;
  Atom net_supported;
  Atom wm_s;  // WM_Sn of our screen: held by the running window manager
};

class connection {
 public:
  // Connects to $DISPLAY. Throws std::runtime_error with the one-line message
  // the program shows when there is no usable display.
  static std::unique_ptr<connection> open();
  ~connection();
  connection(const connection&) = delete;
  connection& operator=(const connection&) = delete;

  Display* dpy() const { return dpy_; }
  int screen() const { return screen_; }
  Window root() const { return root_; }
  Visual* visual() const { return visual_; }
  int depth() const { return depth_; }
  const struct atoms& atoms() const { return atoms_; }
  // True when the server is reached over a Unix-domain socket, so that a
  // shared memory segment can be seen by both sides.
  bool is_local() const;
  // True while a window manager holds the WM_Sn selection of our screen, as
  // managers that answer frame extents requests do.
  bool has_ewmh_window_manager() const;
  // Whether the root's _NET_SUPPORTED lists `a`: what a window manager
  // says it does (the list may outlive a manager that is gone).
  bool announced(Atom a) const;
  // True while any window manager runs: one that holds WM_Sn, or one that
  // only redirects the root window's map requests (as older ones do). Such
  // a manager decides who has the focus and when windows are mapped.
  bool has_window_manager() const;
  // The root window's size: as the server gave it on connecting, then as
  // set_screen_size was told from the root's ConfigureNotify.
  rect screen_rect() const { return {0, 0, screen_width_, screen_height_}; }
  void set_screen_size(int width, int height);
  // Where windows should go: the current desktop's _NET_WORKAREA within
  // the screen, or the screen when there is none or it makes no sense.
  rect work_area() const;
  // Errors saying that `w`, a window of ours, no longer exists are not
  // reported: another client may destroy it at any moment, and requests
  // sent before its DestroyNotify is read fail as they must.
  void expect_loss_of(Window w) const;

 private:
  explicit connection(Display* dpy);

  Display* dpy_;
  int screen_;
  Window root_;
  Visual* visual_;
  int depth_;
  int screen_width_;
  int screen_height_;
  struct atoms atoms_ {};
};

// Collects the X errors of the requests made while it lives, instead of
// reporting them; for requests that are allowed to fail.
class error_trap {
 public:
  explicit error_trap(Display* dpy);
  ~error_trap();
  error_trap(const error_trap&) = delete;
  error_trap& operator=(const error_trap&) = delete;
  // Waits for the server to process every request so far; true when one of
  // them failed since the trap was set.
  bool failed();

 private:
  Display* dpy_;
};

// The 32-bit items of `property` on `w`, at most `most` of them, when it is
// of type `type`; none when it is missing or of another type or format.
// Any client can set a window's properties: callers check the values.
std::vector<long> property_items(Display* dpy, Window w, Atom property, Atom type, long most);

// The reason given after "cannot open X display "<name>": " when XOpenDisplay
// failed for `name` (nullptr or empty when DISPLAY is unset). Looks for a
// server listening on a local display's socket to tell "nothing there" from
// "refused".
std::string open_failure_reason(const char* name);

}  // namespace platform::x11
