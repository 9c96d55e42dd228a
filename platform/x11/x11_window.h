// A top-level X window as a well-behaved ICCCM/EWMH client makes one: its
// properties for the window manager, the frame it leaves room for, showing.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/frame_extents.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_events.h"

namespace platform::x11 {

using platform::frame_extents;

// The thickest frame side taken from a window manager: title bars and
// borders at any real scale are well within it. Beyond it, or below 0, the
// extents come from a client that lies, and count as none.
constexpr long thickest_frame_side = 256;

// The client size an outer size leaves inside `frame`; at least 1 x 1, the
// smallest window X allows.
rect client_size_within(const rect& outer, const frame_extents& frame);

// Where the outer rectangle `frame` goes on `area` (the work area): where it
// is when it lies within, else moved just enough to lie within; one larger
// than the area has its top left corner at the area's.
rect fit_within(const rect& frame, const rect& area);

// Whether a press at server time `now` should be written as the window's
// _NET_WM_USER_TIME when `last` was written before (0: nothing yet).
// Window managers act on the time only when a window asks for the focus, so
// once every user_time_step is enough; writing every press of a flood costs
// the manager a property read each.
constexpr unsigned long user_time_step_ms = 200;
bool user_time_due(unsigned long last, unsigned long now);

// _NET_WM_ICON's items: for each icon its width, height, then its pixels,
// each a `long` as Xlib hands format-32 data over. Icons whose pixel count
// does not match their size are left out.
std::vector<long> net_wm_icon_items(const std::vector<icon_image>& icons);

// _NET_FRAME_EXTENTS of `w`; false when it has none or they are not
// plausible (see thickest_frame_side).
bool read_frame_extents(const connection& c, Window w, frame_extents& out);
// Whether four _NET_FRAME_EXTENTS items are a frame some manager could draw.
bool plausible_frame_extents(const long* items);

// WM_NAME for window managers that know no _NET_WM_NAME, without Xlib's
// locale conversion: a title that ISO 8859-1 holds exactly (with no control
// character but tab and newline) goes as STRING in it, any other as the
// UTF-8 it is, typed UTF8_STRING (what such managers still read best).
struct wm_name_value {
  std::string bytes;
  bool latin1 = false;  // STRING; otherwise UTF8_STRING
};
wm_name_value wm_name_of(const std::string& utf8);

class window {
 public:
  // Creates the window hidden, sized so that with the frame the window
  // manager reports it covers request.outer.
  window(const connection& c, const window_request& request);
  ~window();
  window(const window&) = delete;
  window& operator=(const window&) = delete;

  Window xid() const { return xid_; }
  window_state& state() { return state_; }
  void show(show_command how);
  void set_title(const std::string& utf8);

  // Another client destroyed the window (or a window it was moved into):
  // nothing more is sent for it, and the destructor has nothing to destroy.
  void lose();
  bool lost() const { return lost_; }
  // After the window was unmapped or its WM_STATE changed: maps it again
  // when it was shown and nobody who may hide it did (the user through a
  // window manager iconifies; a manager that withdrew it on another
  // client's unmap lets it go). False when it stays as it is.
  bool restore_if_hidden();
  // A key or button press at server time `time` (a real one, not sent by
  // another client).
  void note_user_time(unsigned long time);
  // Moves the window the least that puts its frame on the work area again,
  // after the screen or the work area changed.
  void keep_on(const rect& area);
  // _NET_FRAME_EXTENTS changed. When the window was made before its frame
  // was known, the first plausible extents size it so that the frame covers
  // the outer rectangle asked for, unless its size was changed since.
  void frame_extents_arrived();

 private:
  // Asks the window manager for the frame it will draw, and waits for the
  // answer (briefly) only from one that says it gives it; false when the
  // frame is not known yet.
  bool ask_frame_extents(frame_extents& frame);
  void set_normal_hints(const rect& client);
  void set_wm_hints(bool iconic);
  void set_atoms(Atom property, const std::vector<Atom>& values);

  const connection& c_;
  Window xid_ = 0;
  window_state state_;
  rect outer_;          // asked for, frame included
  rect place_;          // where the frame's top left corner goes
  bool resizable_ = true;
  bool frame_pending_ = false;  // made before the frame was known
  rect first_client_;   // the size it was made with
  bool modal_ = false;
  bool mapped_ = false;  // shown: asked to be mapped at least once
  bool lost_ = false;
  unsigned long user_time_ = 0;  // the time last written, 0 for none
};

}  // namespace platform::x11
