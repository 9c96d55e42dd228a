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

// The icon WM_HINTS carries for managers that read no _NET_WM_ICON: the
// largest that is at most 64 x 64 pixels, else the smallest; nullptr when
// none has its pixels.
const icon_image* hints_icon(const std::vector<icon_image>& icons);
// The rows of an X bitmap (least significant bit first, each row whole
// bytes) set where `icon` is at least half opaque.
std::vector<unsigned char> opaque_mask_bits(const icon_image& icon);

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
  // Whether it was ever asked to be shown.
  bool shown() const { return mapped_; }
  // The window it belongs to (a dialog's owner); 0 for none.
  Window owner() const { return owner_; }

  // The keyboard focus. A window the program shows with the normal (or
  // maximised) show command is owed it until it has had it once: where no
  // window manager hands it out, the display gives it when the server has
  // mapped the window. Shown minimised it is owed nothing, and mapped again
  // after another client unmapped it, nothing new.
  bool owes_focus() const { return owes_focus_; }
  // It had the focus (the server said so), or was given it.
  void focus_settled() { owes_focus_ = false; }

  // What events ask of the window and the server must answer is done once
  // for all the events that arrived together, however many asked, so that
  // a flood of them costs no more than one (any client can change the
  // properties it follows, as often as it likes):
  // - unmapped, or its WM_STATE changed: whether it is hidden from outside;
  void check_hidden_later() { hidden_check_due_ = true; }
  // - _NET_FRAME_EXTENTS changed, or the server mapped the window (a manager
  //   may drop a size asked for while the window is an icon): the size that
  //   with the reported frame covers the rectangle asked for.
  void frame_extents_changed() { frame_read_ = false; frame_check_due_ = true; }
  void check_frame_later() { frame_check_due_ = true; }
  // Does what is due; false when nothing was.
  bool catch_up();

  // A key or button press at server time `time` (a real one, not sent by
  // another client).
  void note_user_time(unsigned long time);
  // Moves the window the least that puts its frame on the work area again,
  // after the screen or the work area changed.
  void keep_on(const rect& area);
  // The server reports the client size `width` x `height`: one the window
  // did not ask for was given by the user or the manager, and the window
  // follows the frame no longer.
  void size_reported(int width, int height);

 private:
  // Maps the window again when it was shown and nobody who may hide it did
  // (the user through a window manager iconifies; a manager that withdrew
  // it on another client's unmap lets it go).
  void restore_if_hidden();
  // Until someone else has sized the window, it takes the size that with
  // the reported frame covers the outer rectangle asked for.
  void fit_frame();
  // Asks the window manager for the frame it will draw, and waits for the
  // answer (briefly) only from one that says it gives it; false when the
  // frame is not known yet.
  bool ask_frame_extents(frame_extents& frame);
  void set_normal_hints(const rect& client);
  void set_wm_hints(bool iconic);
  void make_icon_pixmaps(const std::vector<icon_image>& icons);
  // Asks for the client size `client`, remembered as one of its own.
  void ask_size(const rect& client);
  bool own_size(int width, int height) const;
  // Whether the manager holds the window maximised.
  bool held_maximized() const;
  // Whether the manager lists both maximised states in _NET_SUPPORTED,
  // and so maximises windows that ask.
  bool manager_maximizes() const;
  // Where the manager does not maximise windows: the window covers the
  // work area itself.
  void maximize_itself();
  void set_atoms(Atom property, const std::vector<Atom>& values);
  // The frame as _NET_FRAME_EXTENTS last reported it: read from the server
  // only once it has changed since the last read.
  bool reported_frame(frame_extents& out);

  const connection& c_;
  Window xid_ = 0;
  window_state state_;
  rect outer_;          // asked for, frame included
  rect place_;          // where the frame's top left corner goes
  bool resizable_ = true;
  bool follows_frame_ = true;  // until someone else sizes it
  bool covers_work_area_ = false;  // maximised by itself, frame and all
  frame_extents frame_;     // as last read, while frame_read_
  bool frame_read_ = false;
  std::vector<rect> own_sizes_;  // client sizes asked for, the first included
  Pixmap icon_pixmap_ = 0;  // the icon for WM_HINTS, and its mask
  Pixmap icon_mask_ = 0;
  bool modal_ = false;
  Window owner_ = 0;
  bool mapped_ = false;  // shown: asked to be mapped at least once
  bool owes_focus_ = false;
  bool hidden_check_due_ = false;
  bool frame_check_due_ = false;
  bool lost_ = false;
  unsigned long user_time_ = 0;  // the time last written, 0 for none
};

}  // namespace platform::x11
