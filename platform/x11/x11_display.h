// The display interface over Xlib: windows, their events and presenting,
// on one connection to the X server named by $DISPLAY.
//
// What it does:
//  - top-level windows as an ICCCM/EWMH client makes them: UTF-8 title
//    (_NET_WM_NAME, and WM_NAME as STRING where ISO 8859-1 holds it),
//    WM_CLASS from the executable's name and the program's class,
//    WM_CLIENT_MACHINE, _NET_WM_PID, WM_DELETE_WINDOW and _NET_WM_PING,
//    the window type, transient-for and the modal state for dialogs, size
//    hints that keep the stored place (and fix the size of windows that
//    cannot be resized), the icons as _NET_WM_ICON and, for managers that
//    read no EWMH, one of them as a pixmap and mask in WM_HINTS;
//  - the outer rectangle as the frame's: the frame extents are asked for
//    before mapping (and waited for, up to 250 ms, only where the manager
//    lists the request), and every later report is followed until someone
//    else sizes the window (a window of fixed size follows only a frame
//    not known when it was made); a size a manager dropped while the
//    window was an icon is asked again when it is shown; the place is moved onto
//    the work area when the frame would not lie on it, then and whenever
//    the screen changes size;
//  - show commands: normal, maximised through _NET_WM_STATE (or, where the
//    manager lists no maximised states, by covering the work area itself),
//    and iconic without the focus; the launcher's start-up notification;
//  - keys through keysyms with detectable auto-repeat (or repeat releases
//    recognised and dropped where the server has none), buttons, the
//    wheel as notches, motion compressed to the latest, the server's focus
//    changes (never one another client sent) as activation, sizes from the server's ConfigureNotify only (never larger
//    than the screen), exposures, WM_DELETE_WINDOW as a close request;
//  - presenting: the first frame over the connection, the rest through
//    MIT-SHM where the server is local and offers it;
//  - pixels per inch from Xft.dpi; the show command from
//    NUBREL_SHOW_COMMAND; waiting on one more descriptor with the server;
//  - other clients' doings survived: windows destroyed, unmapped or moved
//    into other windows from outside, implausible frame extents, synthetic
//    events, floods of changes to the properties it follows (read once a
//    batch of events), X errors reported on stderr and the program going on;
//  - the keyboard focus where no window manager gives it: taken by a window
//    shown normally, once, and handed back to the owner when a focused
//    dialog goes.
// What it does not: no message box of its own (the class library shows
// its own), no input method or text input, no clipboard, no drag and drop,
// no XRandR or several screens (the root's size is the screen), no visuals
// but 24- or 32-bit TrueColor, no per-window scaling.
#pragma once

#include <map>
#include <memory>

#include "platform/display.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_events.h"
#include "platform/x11/x11_presenter.h"
#include "platform/x11/x11_startup.h"
#include "platform/x11/x11_window.h"

namespace platform::x11 {

// A window_id is the X window's id, so that tools and tests looking at the
// server find the window the program means.
class x11_display final : public display {
 public:
  x11_display();  // throws std::runtime_error when there is no usable display
  ~x11_display() override;

  const connection& conn() const { return *conn_; }
  // Both false until the first frame is presented: the first frame needs
  // neither, and asking for them costs round trips.
  bool uses_shared_memory() const { return presenter_.uses_shared_memory(); }
  bool detectable_auto_repeat() const { return detectable_repeat_; }

  int pixels_per_inch() override;
  show_command startup_show_command() override;
  window_id create_window(const window_request& request) override;
  void show_window(window_id w, show_command how) override;
  void destroy_window(window_id w) override;
  void set_title(window_id w, const std::string& utf8) override;
  rect client_rect(window_id w) override;
  rect client_rect_on_screen(window_id w) override;
  void present(window_id w, const pixels_view& pixels, rect area) override;
  bool poll_event(event& e) override;
  event wait_event() override;
  bool wait_event_or(event& e, const wait_source& other) override;

 private:
  window& at(window_id w);
  bool translate(const XEvent& xe, event& out);
  // The root window changed its size: the windows' bounds and places follow.
  void screen_changed(int width, int height);
  // What the first frame does not need, asked for once it is out: detectable
  // auto-repeat, the keymap and the shared segment.
  void settle(int width, int height);
  // Where no window manager gives it, a window owed the focus takes it once
  // the server has mapped it; the server's FocusIn is queued by the time
  // this returns, so that a first frame drawn next shows the focus already.
  void take_focus(window& win);
  // A window with the focus is going: where no window manager gives the
  // focus, it goes back to the window's owner (the main window, when a
  // message box closes) instead of to wherever the pointer is.
  void hand_focus_to_owner(window& win);
  // Does what the events taken since the last call left to do (see
  // window::catch_up); false when nothing was.
  bool catch_up();

  // Declared in the order they are needed; destroyed in reverse, so the
  // windows go before the segment and both before the connection.
  std::unique_ptr<connection> conn_;
  bool detectable_repeat_ = false;
  presenter presenter_;
  event_translator events_;
  startup_notification startup_;
  window_id first_window_ = 0;  // the one the launcher's start-up id is for
  bool settled_ = false;
  bool screen_changed_ = false;  // the windows' places to check
  std::map<window_id, std::unique_ptr<window>> windows_;
};

}  // namespace platform::x11
