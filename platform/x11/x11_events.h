// Turning X events into the platform's events: keys through their keysyms,
// modifiers from the state mask, auto-repeat told apart, buttons and wheel,
// focus, size changes, exposures and the window manager's messages.
#pragma once

#include <X11/Xlib.h>

#include <bitset>

#include "platform/display.h"
#include "platform/x11/x11_connection.h"

namespace platform::x11 {

key key_from_keysym(KeySym sym);

// `alt_mask` is the ModN bit the Alt keys are on (see alt_mask_of).
unsigned modifiers_from_state(unsigned state, unsigned alt_mask);

// The modifier bit Alt_L or Alt_R is mapped to; Mod1Mask when neither is.
unsigned alt_mask_of(Display* dpy);

// Which keys are down, to tell a repeated press from a new one.
class key_tracker {
 public:
  // Notes a press; true when the key was down already, i.e. it repeats.
  bool press(unsigned keycode);
  void release(unsigned keycode);
  // Forgets every key: releases while the focus is elsewhere never arrive.
  void clear() { down_.reset(); }

 private:
  std::bitset<256> down_;
};

// What the translator keeps for each window.
struct window_state {
  int width = 0;  // client size as last configured, within the screen's
  int height = 0;
  bool focused = false;
};

class event_translator {
 public:
  // With `detectable_repeat` the server sends no release between repeated
  // presses (XkbSetDetectableAutoRepeat took); without it such releases are
  // recognised and dropped here.
  event_translator(const connection& c, bool detectable_repeat);

  // Turns `xe`, which arrived for the window in state `w`, into `out` (all
  // but out.window). False when it means nothing to the program; protocol
  // duties such as answering _NET_WM_PING are done here.
  bool translate(const XEvent& xe, window_state& w, event& out);

  // Detectable auto-repeat took (or did not) after the translator was made.
  void set_detectable_repeat(bool on) { detectable_repeat_ = on; }
  // Reads which modifier the Alt keys are on (Mod1 until then) and loads
  // what turning keys into keysyms takes, ahead of the first press.
  void read_keymap();

  // The screen's size, the most a window's reported size can be: a window
  // may be made larger, by anyone, but no more of it can be seen, and the
  // program's buffers follow the size it is told.
  void set_screen_size(int width, int height);

 private:
  bool translate_key(const XKeyEvent& xe, window_state& w, event& out);
  bool is_repeat_release(const XKeyEvent& xe);

  const connection& c_;
  bool detectable_repeat_;
  unsigned alt_mask_;
  key_tracker keys_;
  int screen_width_ = 0;
  int screen_height_ = 0;
};

}  // namespace platform::x11
