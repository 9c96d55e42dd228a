// Creating top-level windows with their ICCCM and EWMH properties.
#include "platform/x11/x11_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/process.h"
#include "platform/x11/x11_bitmap.h"

namespace platform::x11 {
namespace {

// How long a window manager that lists _NET_REQUEST_FRAME_EXTENTS in
// _NET_SUPPORTED gets to answer it; one that does not by then is taken to
// leave no frame until it reports one.
constexpr std::chrono::milliseconds frame_extents_wait{250};

// How many sizes a window asks for to follow its frame: real managers
// report a frame once or twice before anyone acts; one that goes on
// changing it is followed no further.
constexpr std::size_t most_own_sizes = 16;

// A pixel of the visual's format from 0xAARRGGBB: each channel's top bits
// where the visual's mask puts them.
unsigned long visual_pixel(const Visual* v, std::uint32_t argb) {
  const auto channel = [](unsigned long mask, std::uint32_t value) -> unsigned long {
    if (mask == 0) return 0;
    const int shift = __builtin_ctzl(mask);
    const int bits = __builtin_popcountl(mask);
    const unsigned long scaled = bits >= 8 ? static_cast<unsigned long>(value) << (bits - 8) : value >> (8 - bits);
    return (scaled << shift) & mask;
  };
  return channel(v->red_mask, (argb >> 16) & 0xff) | channel(v->green_mask, (argb >> 8) & 0xff) |
         channel(v->blue_mask, argb & 0xff);
}

std::string base_name(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void set_cardinals(const connection& c, Window w, Atom property, const std::vector<long>& items) {
  XChangeProperty(c.dpy(), w, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(items.data()),
                  static_cast<int>(items.size()));
}

}  // namespace

rect client_size_within(const rect& outer, const frame_extents& frame) {
  return {0, 0, std::max(1, outer.width - frame.left - frame.right),
          std::max(1, outer.height - frame.top - frame.bottom)};
}

rect fit_within(const rect& frame, const rect& area) {
  const auto place = [](int at, int size, int from, int room) {
    if (at + size > from + room) at = from + room - size;
    return std::max(at, from);
  };
  return {place(frame.x, frame.width, area.x, area.width), place(frame.y, frame.height, area.y, area.height),
          frame.width, frame.height};
}

bool user_time_due(unsigned long last, unsigned long now) {
  if (last == 0) return true;
  // Server times are 32-bit milliseconds that wrap after 49 days.
  const auto since = static_cast<std::uint32_t>(now - last);
  return since >= user_time_step_ms;
}

bool plausible_frame_extents(const long* items) {
  for (int i = 0; i < 4; ++i) {
    if (items[i] < 0 || items[i] > thickest_frame_side) return false;
  }
  return true;
}

const icon_image* hints_icon(const std::vector<icon_image>& icons) {
  const icon_image* largest = nullptr;
  const icon_image* smallest = nullptr;
  for (const icon_image& icon : icons) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.argb.size() != static_cast<std::size_t>(icon.width) * icon.height) {
      continue;
    }
    const long area = static_cast<long>(icon.width) * icon.height;
    if (!smallest || area < static_cast<long>(smallest->width) * smallest->height) smallest = &icon;
    if (icon.width <= 64 && icon.height <= 64 &&
        (!largest || area > static_cast<long>(largest->width) * largest->height)) {
      largest = &icon;
    }
  }
  return largest ? largest : smallest;
}

std::vector<unsigned char> opaque_mask_bits(const icon_image& icon) {
  const int stride = (icon.width + 7) / 8;
  std::vector<unsigned char> bits(static_cast<std::size_t>(stride) * icon.height);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      if ((icon.argb[static_cast<std::size_t>(y) * icon.width + x] >> 24) >= 0x80) {
        bits[static_cast<std::size_t>(y) * stride + x / 8] |= static_cast<unsigned char>(1u << (x % 8));
      }
    }
  }
  return bits;
}

std::vector<long> net_wm_icon_items(const std::vector<icon_image>& icons) {
  std::vector<long> items;
  for (const icon_image& icon : icons) {
    if (icon.width <= 0 || icon.height <= 0 ||
        icon.argb.size() != static_cast<std::size_t>(icon.width) * icon.height) {
      continue;
    }
    items.push_back(icon.width);
    items.push_back(icon.height);
    for (const std::uint32_t p : icon.argb) items.push_back(static_cast<long>(p));
  }
  return items;
}

wm_name_value wm_name_of(const std::string& utf8) {
  wm_name_value v;
  v.latin1 = true;
  for (std::size_t i = 0; i < utf8.size() && v.latin1;) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      v.latin1 = b >= 0x20 ? b != 0x7f : b == '\t' || b == '\n';
      v.bytes += static_cast<char>(b);
      ++i;
    } else if ((b == 0xc2 || b == 0xc3) && i + 1 < utf8.size() &&
               (static_cast<unsigned char>(utf8[i + 1]) & 0xc0) == 0x80) {
      // U+0080..U+00FF; the C1 controls among them are no text.
      const unsigned c = ((b & 0x1fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3fu);
      v.latin1 = c >= 0xa0;
      v.bytes += static_cast<char>(c);
      i += 2;
    } else {
      v.latin1 = false;
    }
  }
  if (!v.latin1) v.bytes = utf8;
  return v;
}

bool read_frame_extents(const connection& c, Window w, frame_extents& out) {
  const auto v = property_items(c.dpy(), w, c.atoms().net_frame_extents, XA_CARDINAL, 4);
  if (v.size() != 4 || !plausible_frame_extents(v.data())) return false;
  out = {static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3])};
  return true;
}

namespace {

bool frame_from_tree(const connection& c, Window w, frame_extents& out) {
  // The frame is the ancestor that is a child of the root; the client's
  // place in it and their sizes give the four sides.
  Display* dpy = c.dpy();
  Window top = w;
  for (;;) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(dpy, top, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    if (parent == 0 || parent == root) break;
    top = parent;
  }
  if (top == w) return false;  // not reparented: no frame
  XWindowAttributes client{};
  XWindowAttributes frame{};
  int x = 0;
  int y = 0;
  Window child = 0;
  if (!XGetWindowAttributes(dpy, w, &client) || !XGetWindowAttributes(dpy, top, &frame) ||
      !XTranslateCoordinates(dpy, w, top, 0, 0, &x, &y, &child)) {
    return false;
  }
  const long sides[4] = {x + frame.border_width, frame.width + frame.border_width - x - client.width,
                         y + frame.border_width, frame.height + frame.border_width - y - client.height};
  if (!plausible_frame_extents(sides)) return false;
  out = {static_cast<int>(sides[0]), static_cast<int>(sides[1]), static_cast<int>(sides[2]),
         static_cast<int>(sides[3])};
  return true;
}

}  // namespace

window::window(const connection& c, const window_request& request)
    : c_(c), modal_(request.owner != 0 && request.modal), owner_(static_cast<Window>(request.owner)) {
  Display* dpy = c.dpy();
  const atoms& a = c.atoms();
  XSetWindowAttributes attrs{};
  // The server fills what is exposed with the window's own colour until
  // the program has drawn it: the window shows that colour from the
  // moment it is mapped, never black or what lay beneath.
  attrs.background_pixel = visual_pixel(c.visual(), request.background);
  attrs.border_pixel = 0;
  attrs.bit_gravity = NorthWestGravity;
  attrs.colormap = DefaultColormap(dpy, c.screen());
  attrs.event_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                     PointerMotionMask | ExposureMask | StructureNotifyMask | FocusChangeMask |
                     PropertyChangeMask;
  const rect first = client_size_within(request.outer, {});
  // Kept at its stored place wherever it fits on the screen's work area.
  const rect place = fit_within(request.outer, c.work_area());
  outer_ = request.outer;
  place_ = place;
  resizable_ = request.resizable;
  xid_ = XCreateWindow(dpy, c.root(), place.x, place.y,
                       static_cast<unsigned>(first.width), static_cast<unsigned>(first.height), 0,
                       c.depth(), InputOutput, c.visual(),
                       CWBackPixel | CWBorderPixel | CWBitGravity | CWColormap | CWEventMask, &attrs);
  c.expect_loss_of(xid_);

  set_title(request.title);

  const std::string instance = base_name(executable_path());
  std::string instance_name = instance.empty() ? request.class_name : instance;
  std::string class_name = request.class_name;
  XClassHint class_hint{instance_name.data(), class_name.data()};
  XSetClassHint(dpy, xid_, &class_hint);

  char host[HOST_NAME_MAX + 1] = {};
  if (gethostname(host, sizeof host - 1) == 0) {
    XChangeProperty(dpy, xid_, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host), static_cast<int>(std::strlen(host)));
  }
  set_cardinals(c, xid_, a.net_wm_pid, {static_cast<long>(getpid())});

  set_atoms(a.wm_protocols, {a.wm_delete_window, a.net_wm_ping});

  if (request.owner != 0) XSetTransientForHint(dpy, xid_, request.owner);
  set_atoms(a.net_wm_window_type,
            {request.owner != 0 ? a.net_wm_window_type_dialog : a.net_wm_window_type_normal});
  if (const auto icons = net_wm_icon_items(request.icons); !icons.empty()) {
    set_cardinals(c, xid_, a.net_wm_icon, icons);
  }
  make_icon_pixmaps(request.icons);
  set_wm_hints(false);

  // The window manager judges its frame by the properties above.
  frame_extents frame;
  const bool known = ask_frame_extents(frame);
  // A manager may frame a window of fixed size otherwise once it reads the
  // size hints, and keep the size it was shown at: such a window follows
  // only a frame that was not known when it was made.
  follows_frame_ = resizable_ || !known;
  const rect client = client_size_within(request.outer, frame);
  own_sizes_.push_back(first);
  if (client.width != first.width || client.height != first.height) ask_size(client);
  state_.width = client.width;
  state_.height = client.height;
  set_normal_hints(client);
  XFlush(dpy);
}

void window::make_icon_pixmaps(const std::vector<icon_image>& icons) {
  const icon_image* icon = hints_icon(icons);
  if (!icon) return;
  Display* dpy = c_.dpy();
  const auto width = static_cast<unsigned>(icon->width);
  const auto height = static_cast<unsigned>(icon->height);
  XImage* image = XCreateImage(dpy, c_.visual(), static_cast<unsigned>(c_.depth()), ZPixmap, 0, nullptr, width,
                               height, 32, 0);
  if (!image) return;
  image->data = static_cast<char*>(std::calloc(static_cast<std::size_t>(image->bytes_per_line) * height, 1));
  if (!image->data) {
    XDestroyImage(image);
    return;
  }
  for (int y = 0; y < icon->height; ++y) {
    for (int x = 0; x < icon->width; ++x) {
      XPutPixel(image, x, y, visual_pixel(c_.visual(), icon->argb[static_cast<std::size_t>(y) * icon->width + x]));
    }
  }
  icon_pixmap_ = XCreatePixmap(dpy, c_.root(), width, height, static_cast<unsigned>(c_.depth()));
  GC gc = XCreateGC(dpy, icon_pixmap_, 0, nullptr);
  XPutImage(dpy, icon_pixmap_, gc, image, 0, 0, 0, 0, width, height);
  XFreeGC(dpy, gc);
  XDestroyImage(image);  // frees the pixels too
  std::vector<unsigned char> bits = opaque_mask_bits(*icon);
  icon_mask_ = create_bitmap(dpy, c_.root(), reinterpret_cast<const char*>(bits.data()), width, height);
}

void window::ask_size(const rect& client) {
  if (own_sizes_.size() < most_own_sizes) own_sizes_.push_back(client);
  XResizeWindow(c_.dpy(), xid_, static_cast<unsigned>(client.width), static_cast<unsigned>(client.height));
}

bool window::own_size(int width, int height) const {
  for (const rect& r : own_sizes_) {
    if (r.width == width && r.height == height) return true;
  }
  return false;
}

void window::size_reported(int width, int height) {
  if (!own_size(width, height)) follows_frame_ = false;
}

bool window::held_maximized() const {
  const atoms& a = c_.atoms();
  for (const long item : property_items(c_.dpy(), xid_, a.net_wm_state, XA_ATOM, 64)) {
    const auto state = static_cast<Atom>(item);
    if (state == a.net_wm_state_maximized_vert || state == a.net_wm_state_maximized_horz) return true;
  }
  return false;
}

void window::set_normal_hints(const rect& client) {
  // The position is the frame's top left corner (north-west gravity), and
  // the user's, so that window managers keep it instead of placing anew.
  XSizeHints* hints = XAllocSizeHints();
  hints->flags = USPosition | USSize | PPosition | PSize | PWinGravity;
  hints->x = place_.x;
  hints->y = place_.y;
  hints->width = client.width;
  hints->height = client.height;
  hints->win_gravity = NorthWestGravity;
  if (!resizable_) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = client.width;
    hints->min_height = hints->max_height = client.height;
  }
  XSetWMNormalHints(c_.dpy(), xid_, hints);
  XFree(hints);
}

void window::fit_frame() {
  if (covers_work_area_ && !lost_) {
    // Maximised by itself: once a frame is drawn around it, the frame
    // (told or read from the window tree) covers the work area. Once: what
    // the user does with it afterwards is theirs.
    frame_extents frame;
    if (!reported_frame(frame) && !frame_from_tree(c_, xid_, frame)) return;
    covers_work_area_ = false;
    const rect area = c_.work_area();
    const rect client = client_size_within(area, frame);
    if (client.width == state_.width && client.height == state_.height) return;
    set_normal_hints(client);
    XMoveResizeWindow(c_.dpy(), xid_, area.x, area.y, static_cast<unsigned>(client.width),
                      static_cast<unsigned>(client.height));
    XFlush(c_.dpy());
    return;
  }
  if (!follows_frame_ || lost_) return;
  // Sized since by the user or the manager (maximised, say): theirs holds.
  if (!own_size(state_.width, state_.height)) {
    follows_frame_ = false;
    return;
  }
  frame_extents frame;
  if (!reported_frame(frame)) return;
  const rect client = client_size_within(outer_, frame);
  if (client.width == state_.width && client.height == state_.height) return;
  // A size the manager is about to change; and one that never stops
  // changing the frame is not followed for ever.
  if (held_maximized() || own_sizes_.size() >= most_own_sizes) {
    follows_frame_ = false;
    return;
  }
  set_normal_hints(client);
  // The size arrives, as every size does, with the server's ConfigureNotify.
  ask_size(client);
  XFlush(c_.dpy());
}

bool window::manager_maximizes() const {
  return c_.has_window_manager() && c_.announced(c_.atoms().net_wm_state_maximized_vert) &&
         c_.announced(c_.atoms().net_wm_state_maximized_horz);
}

void window::maximize_itself() {
  follows_frame_ = false;
  covers_work_area_ = true;
  const rect area = c_.work_area();
  frame_extents frame;
  reported_frame(frame);
  const rect client = client_size_within(area, frame);
  place_ = {area.x, area.y, area.width, area.height};
  set_normal_hints(client);
  XMoveResizeWindow(c_.dpy(), xid_, area.x, area.y, static_cast<unsigned>(client.width),
                    static_cast<unsigned>(client.height));
}

window::~window() {
  if (icon_pixmap_) XFreePixmap(c_.dpy(), icon_pixmap_);
  if (icon_mask_) XFreePixmap(c_.dpy(), icon_mask_);
  if (!lost_) XDestroyWindow(c_.dpy(), xid_);
  XFlush(c_.dpy());
}

void window::lose() { lost_ = true; }

bool window::catch_up() {
  const bool hidden = hidden_check_due_;
  const bool frame = frame_check_due_;
  hidden_check_due_ = false;
  frame_check_due_ = false;
  if (hidden) restore_if_hidden();
  if (frame) fit_frame();
  return hidden || frame;
}

void window::restore_if_hidden() {
  if (!mapped_ || lost_) return;
  Display* dpy = c_.dpy();
  // Destroying a window unmaps it first: the window may be gone already,
  // and its DestroyNotify next in the queue. The connection drops the
  // errors that requests about a window of ours that is gone meet (see
  // expect_loss_of), so these need no trap and its two round trips.
  XWindowAttributes a;
  if (!XGetWindowAttributes(dpy, xid_, &a) || a.map_state != IsUnmapped) return;
  if (c_.has_window_manager()) {
    // Iconified, or on its way between frames: the manager still has it.
    // Withdrawn: it let the window go because another client unmapped it.
    const auto state = property_items(dpy, xid_, c_.atoms().wm_state, c_.atoms().wm_state, 1);
    if (state.size() == 1 && state[0] != WithdrawnState) return;
  }
  // Shown again, as it was; the focus stays where it is.
  XMapWindow(dpy, xid_);
  XFlush(dpy);
}

void window::note_user_time(unsigned long time) {
  if (lost_ || !user_time_due(user_time_, time)) return;
  user_time_ = time;
  set_cardinals(c_, xid_, c_.atoms().net_wm_user_time, {static_cast<long>(time)});
}

void window::keep_on(const rect& area) {
  if (lost_ || !mapped_) return;
  Display* dpy = c_.dpy();
  error_trap trap(dpy);  // the window may be going
  Window child = 0;
  int x = 0;
  int y = 0;
  Window root = 0;
  int gx = 0;
  int gy = 0;
  unsigned width = 0;
  unsigned height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (!XTranslateCoordinates(dpy, xid_, c_.root(), 0, 0, &x, &y, &child) ||
      !XGetGeometry(dpy, xid_, &root, &gx, &gy, &width, &height, &border, &depth)) {
    return;
  }
  frame_extents f;
  reported_frame(f);
  const rect frame{x - f.left, y - f.top, static_cast<int>(width) + f.left + f.right,
                   static_cast<int>(height) + f.top + f.bottom};
  const rect fitted = fit_within(frame, area);
  if (fitted.x == frame.x && fitted.y == frame.y) return;
  // With north-west gravity the position asked for is the frame's.
  XMoveWindow(dpy, xid_, fitted.x, fitted.y);
  XFlush(dpy);
}

bool window::ask_frame_extents(frame_extents& frame) {
  Display* dpy = c_.dpy();
  const Atom request_atom = c_.atoms().net_request_frame_extents;
  // A manager that does not say it answers may answer all the same, or
  // frame the window once it is mapped: whatever it reports later sizes
  // the window then (frame_extents_arrived), and nobody waits for it now.
  const bool answers = c_.announced(request_atom);
  if (answers && !c_.has_ewmh_window_manager()) return false;  // the list outlived its manager
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = xid_;
  request.xclient.message_type = request_atom;
  request.xclient.format = 32;
  XSendEvent(dpy, c_.root(), False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
  XFlush(dpy);
  if (!answers) return false;

  // Only the answer is taken from the queue; every other event stays for
  // the program.
  struct match {
    Window w;
    Atom property;
  } m{xid_, c_.atoms().net_frame_extents};
  const auto is_answer = [](Display*, XEvent* e, XPointer arg) -> Bool {
    const auto* m = reinterpret_cast<const match*>(arg);
    return e->type == PropertyNotify && e->xproperty.window == m->w && e->xproperty.atom == m->property;
  };
  const auto deadline = std::chrono::steady_clock::now() + frame_extents_wait;
  for (;;) {
    XEvent e;
    if (XCheckIfEvent(dpy, &e, is_answer, reinterpret_cast<XPointer>(&m))) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{ConnectionNumber(dpy), POLLIN, 0};
    poll(&p, 1, static_cast<int>(left.count()));
  }
  // No answer in time: as if there were no frame, until one is reported.
  frame_read_ = false;
  return reported_frame(frame);
}

bool window::reported_frame(frame_extents& out) {
  if (!frame_read_) frame_read_ = read_frame_extents(c_, xid_, frame_);
  if (frame_read_) out = frame_;
  return frame_read_;
}

void window::set_atoms(Atom property, const std::vector<Atom>& values) {
  XChangeProperty(c_.dpy(), xid_, property, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
}

void window::set_wm_hints(bool iconic) {
  XWMHints* hints = XAllocWMHints();
  hints->flags = InputHint | StateHint;
  hints->input = True;  // we take the focus when the window manager gives it
  hints->initial_state = iconic ? IconicState : NormalState;
  if (icon_pixmap_ && icon_mask_) {
    // What managers that read no _NET_WM_ICON show.
    hints->flags |= IconPixmapHint | IconMaskHint;
    hints->icon_pixmap = icon_pixmap_;
    hints->icon_mask = icon_mask_;
  }
  XSetWMHints(c_.dpy(), xid_, hints);
  XFree(hints);
}

void window::set_title(const std::string& utf8) {
  if (lost_) return;
  Display* dpy = c_.dpy();
  const atoms& a = c_.atoms();
  XChangeProperty(dpy, xid_, a.net_wm_name, a.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
  const wm_name_value name = wm_name_of(utf8);
  XChangeProperty(dpy, xid_, XA_WM_NAME, name.latin1 ? XA_STRING : a.utf8_string, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name.bytes.data()), static_cast<int>(name.bytes.size()));
  XFlush(dpy);
}

void window::show(show_command how) {
  if (lost_) return;
  Display* dpy = c_.dpy();
  const atoms& a = c_.atoms();
  owes_focus_ = how != show_command::minimized_no_activate;
  if (mapped_) {
    // Already managed: ask the window manager for the change.
    if (how == show_command::minimized_no_activate) {
      XIconifyWindow(dpy, xid_, c_.screen());
    } else {
      XMapRaised(dpy, xid_);  // also takes an iconified window back
      if (how == show_command::maximized && !manager_maximizes()) {
        maximize_itself();
      } else if (how == show_command::maximized) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = xid_;
        e.xclient.message_type = a.net_wm_state;
        e.xclient.format = 32;
        e.xclient.data.l[0] = 1;  // _NET_WM_STATE_ADD
        e.xclient.data.l[1] = static_cast<long>(a.net_wm_state_maximized_vert);
        e.xclient.data.l[2] = static_cast<long>(a.net_wm_state_maximized_horz);
        e.xclient.data.l[3] = 1;  // from a normal application
        XSendEvent(dpy, c_.root(), False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
      }
    }
    XFlush(dpy);
    return;
  }
  // Before the first map the window manager reads the wishes from properties.
  std::vector<Atom> states;
  if (modal_) states.push_back(a.net_wm_state_modal);
  if (how == show_command::maximized && manager_maximizes()) {
    // The manager sizes it; the frame it reports then is not followed.
    follows_frame_ = false;
    states.push_back(a.net_wm_state_maximized_vert);
    states.push_back(a.net_wm_state_maximized_horz);
  } else if (how == show_command::maximized) {
    maximize_itself();
  }
  if (states.empty()) {
    XDeleteProperty(dpy, xid_, a.net_wm_state);
  } else {
    set_atoms(a.net_wm_state, states);
  }
  const bool iconic = how == show_command::minimized_no_activate;
  set_wm_hints(iconic);
  if (iconic) {
    // A user time of 0 asks not to be given the focus when mapped.
    set_cardinals(c_, xid_, a.net_wm_user_time, {0});
    XMapWindow(dpy, xid_);
  } else {
    XMapRaised(dpy, xid_);
  }
  mapped_ = true;
  XFlush(dpy);
}

}  // namespace platform::x11
