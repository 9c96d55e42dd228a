// Translating X events for the windows of the backend.
#include "platform/x11/x11_events.h"

#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>

namespace platform::x11 {

key key_from_keysym(KeySym sym) {
  switch (sym) {
    case XK_Return:
    case XK_KP_Enter:
      return key::enter;
    case XK_space:
      return key::space;
    case XK_Tab:
    case XK_ISO_Left_Tab:
      return key::tab;
    case XK_Escape:
      return key::escape;
    case XK_Left:
      return key::left;
    case XK_Right:
      return key::right;
    case XK_Up:
      return key::up;
    case XK_Down:
      return key::down;
    case XK_Shift_L:
    case XK_Shift_R:
      return key::shift;
    case XK_Control_L:
    case XK_Control_R:
      return key::control;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:  // what the Alt keys give with Shift held on common layouts
    case XK_Meta_R:
      return key::alt;
    default:
      return key::other;
  }
}

unsigned modifiers_from_state(unsigned state, unsigned alt_mask) {
  unsigned m = mod_none;
  if (state & ShiftMask) m |= mod_shift;
  if (state & ControlMask) m |= mod_control;
  if (state & alt_mask) m |= mod_alt;
  return m;
}

unsigned alt_mask_of(Display* dpy) {
  unsigned mask = 0;
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (map == nullptr) return Mod1Mask;
  const KeyCode alt_l = XKeysymToKeycode(dpy, XK_Alt_L);
  const KeyCode alt_r = XKeysymToKeycode(dpy, XK_Alt_R);
  for (int mod = Mod1MapIndex; mod <= Mod5MapIndex && mask == 0; ++mod) {
    for (int i = 0; i < map->max_keypermod; ++i) {
      const KeyCode kc = map->modifiermap[mod * map->max_keypermod + i];
      if (kc != 0 && (kc == alt_l || kc == alt_r)) mask = 1u << mod;
    }
  }
  XFreeModifiermap(map);
  return mask != 0 ? mask : Mod1Mask;
}

bool key_tracker::press(unsigned keycode) {
  if (keycode >= down_.size()) return false;
  const bool repeat = down_[keycode];
  down_[keycode] = true;
  return repeat;
}

void key_tracker::release(unsigned keycode) {
  if (keycode < down_.size()) down_[keycode] = false;
}

event_translator::event_translator(const connection& c, bool detectable_repeat)
    : c_(c), detectable_repeat_(detectable_repeat), alt_mask_(Mod1Mask) {
  const rect screen = c.screen_rect();
  set_screen_size(screen.width, screen.height);
}

void event_translator::read_keymap() {
  Display* dpy = c_.dpy();
  alt_mask_ = alt_mask_of(dpy);
  // The first lookup loads the keyboard's tables: done now, it is not paid
  // by the first press.
  const KeyCode enter = XKeysymToKeycode(dpy, XK_Return);
  if (enter == 0) return;
  unsigned consumed = 0;
  KeySym sym = NoSymbol;
  XkbLookupKeySym(dpy, enter, 0, &consumed, &sym);
}

void event_translator::set_screen_size(int width, int height) {
  screen_width_ = width;
  screen_height_ = height;
}

// Without detectable auto-repeat the server sends each repeat as a release
// followed by a press with the same time stamp; both are queued together.
bool event_translator::is_repeat_release(const XKeyEvent& xe) {
  if (XEventsQueued(c_.dpy(), QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(c_.dpy(), &next);
  return next.type == KeyPress && next.xkey.window == xe.window &&
         next.xkey.keycode == xe.keycode && next.xkey.time == xe.time;
}

bool event_translator::translate_key(const XKeyEvent& xe, window_state&, event& out) {
  // Keys are taken as keysyms only, never as text: that would load Xlib's
  // locale tables, which no key here needs.
  unsigned consumed = 0;
  KeySym sym = NoSymbol;
  XkbLookupKeySym(c_.dpy(), static_cast<KeyCode>(xe.keycode), xe.state, &consumed, &sym);
  out.k = key_from_keysym(sym);
  out.modifiers = modifiers_from_state(xe.state, alt_mask_);
  if (xe.type == KeyPress) {
    out.type = event::kind::key_down;
    out.auto_repeat = keys_.press(xe.keycode);
    return true;
  }
  // The key stays down for the press that follows.
  if (!detectable_repeat_ && is_repeat_release(xe)) return false;
  keys_.release(xe.keycode);
  out.type = event::kind::key_up;
  return true;
}

bool event_translator::translate(const XEvent& xe, window_state& w, event& out) {
  const atoms& a = c_.atoms();
  switch (xe.type) {
    case KeyPress:
    case KeyRelease:
      return translate_key(xe.xkey, w, out);
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = xe.xbutton;
      out.x = b.x;
      out.y = b.y;
      out.modifiers = modifiers_from_state(b.state, alt_mask_);
      if (b.button == Button4 || b.button == Button5) {
        if (xe.type != ButtonPress) return false;  // a notch is one press
        out.type = event::kind::wheel;
        out.wheel_delta = b.button == Button4 ? 1 : -1;
        return true;
      }
      if (b.button == Button1) out.button = mouse_button::left;
      else if (b.button == Button2) out.button = mouse_button::middle;
      else if (b.button == Button3) out.button = mouse_button::right;
      else return false;  // tilt wheels and extra buttons
      out.type = xe.type == ButtonPress ? event::kind::mouse_down : event::kind::mouse_up;
      return true;
    }
    case MotionNotify: {
      // Only where the pointer is now matters: skip to the latest of a run.
      XMotionEvent m = xe.xmotion;
      XEvent next;
      while (XEventsQueued(c_.dpy(), QueuedAlready) > 0) {
        XPeekEvent(c_.dpy(), &next);
        if (next.type != MotionNotify || next.xmotion.window != m.window) break;
        XNextEvent(c_.dpy(), &next);
        m = next.xmotion;
      }
      out.type = event::kind::mouse_move;
      out.x = m.x;
      out.y = m.y;
      out.modifiers = modifiers_from_state(m.state, alt_mask_);
      return true;
    }
    case FocusIn:
    case FocusOut: {
      const XFocusChangeEvent& f = xe.xfocus;
      // Who has the focus is what the server says: one another client sent
      // says nothing (and would draw the focus where the keys do not go).
      if (f.send_event) return false;
      // Grab and ungrab notifications do not change who has the focus. With
      // the focus at PointerRoot (no window manager) the window under the
      // pointer takes the keys, and NotifyPointer says so.
      if (f.mode != NotifyNormal && f.mode != NotifyWhileGrabbed) return false;
      if (f.detail == NotifyInferior) return false;
      const bool in = xe.type == FocusIn;
      if (in == w.focused) return false;
      w.focused = in;
      if (!in) keys_.clear();
      out.type = in ? event::kind::activate : event::kind::deactivate;
      return true;
    }
    case ConfigureNotify: {
      const XConfigureEvent& c = xe.xconfigure;
      // Window managers send one after a move to tell where the frame put
      // the window, and any client can send one with any size: only the
      // server's own carry the size.
      if (c.send_event) return false;
      const int width = std::clamp(c.width, 1, std::max(1, screen_width_));
      const int height = std::clamp(c.height, 1, std::max(1, screen_height_));
      if (width == w.width && height == w.height) return false;
      w.width = width;
      w.height = height;
      out.type = event::kind::resize;
      out.width = width;
      out.height = height;
      return true;
    }
    case Expose: {
      const XExposeEvent& e = xe.xexpose;
      out.type = event::kind::expose;
      out.area = {e.x, e.y, e.width, e.height};
      return true;
    }
    case ClientMessage: {
      const XClientMessageEvent& m = xe.xclient;
      if (m.message_type != a.wm_protocols || m.format != 32) return false;
      const auto protocol = static_cast<Atom>(m.data.l[0]);
      if (protocol == a.wm_delete_window) {
        out.type = event::kind::close_request;
        return true;
      }
      if (protocol == a.net_wm_ping) {
        // The window manager asks whether we still answer: send it back.
        XEvent reply = xe;
        reply.xclient.window = c_.root();
        XSendEvent(c_.dpy(), c_.root(), False, SubstructureNotifyMask | SubstructureRedirectMask,
                   &reply);
        XFlush(c_.dpy());
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace platform::x11
