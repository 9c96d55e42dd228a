// A top-level X window as a well-behaved ICCCM/EWMH client makes one: its
// properties for the window manager, the frame it leaves room for, showing.
#pragma once

#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_events.h"

namespace platform::x11 {

struct frame_extents {
  int left = 0;
  int right = 0;
  int top = 0;
  int bottom = 0;
  bool operator==(const frame_extents&) const = default;
};

// The client size an outer size leaves inside `frame`; at least 1 x 1, the
// smallest window X allows.
rect client_size_within(const rect& outer, const frame_extents& frame);

// _NET_WM_ICON's items: for each icon its width, height, then its pixels,
// each a `long` as Xlib hands format-32 data over. Icons whose pixel count
// does not match their size are left out.
std::vector<long> net_wm_icon_items(const std::vector<icon_image>& icons);

// _NET_FRAME_EXTENTS of `w`; false when it has none.
bool read_frame_extents(const connection& c, Window w, frame_extents& out);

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

 private:
  frame_extents ask_frame_extents();
  void set_wm_hints(bool iconic);
  void set_atoms(Atom property, const std::vector<Atom>& values);

  const connection& c_;
  Window xid_ = 0;
  window_state state_;
  bool modal_ = false;
  bool mapped_ = false;
};

}  // namespace platform::x11
