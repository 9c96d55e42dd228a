// The tests' window manager: one loop on its own connection that reads the
// events a manager gets (map and configure requests, client messages, map
// and destroy notifications) and acts on them as its behaviour says.
#include "tests/support/fake_window_manager.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace test_support {

using clock = std::chrono::steady_clock;

// Keeps every field's default except the frame size.
fake_window_manager::behaviour fake_window_manager::well_behaved(frame_sides frame) {
  behaviour b;
  b.frame = frame;
  return b;
}

// With manages off no redirect is selected, so clients' map and configure requests go straight to
// the server; the selection and _NET_SUPPORTED keep their defaults.
fake_window_manager::behaviour fake_window_manager::silent() {
  behaviour b;
  b.lists_frame_request = false;
  b.lists_maximize = false;
  b.answers_frame_request = false;
  b.manages = false;
  b.reports_extents = false;
  return b;
}

// Starts from silent, lists nothing in _NET_SUPPORTED, yet answers _NET_REQUEST_FRAME_EXTENTS with
// `lie` as the extents.
fake_window_manager::behaviour fake_window_manager::liar(frame_sides lie) {
  behaviour b = silent();
  b.lists_supported = false;
  b.answers_frame_request = true;
  b.frame = lie;
  return b;
}

// Does not manage, but writes _NET_FRAME_EXTENTS onto each top-level window when it is mapped.
fake_window_manager::behaviour fake_window_manager::frame_on_map(frame_sides frame) {
  behaviour b = silent();
  b.reports_on_map = true;
  b.frame = frame;
  return b;
}

// Still reparents and frames clients, but owns no WM_S0, advertises nothing, reports no extents
// and sets no focus; `frame_first` picks which of frame and client is mapped first.
fake_window_manager::behaviour fake_window_manager::without_selection(bool frame_first) {
  behaviour b;
  b.holds_selection = false;
  b.lists_supported = false;
  b.answers_frame_request = false;
  b.reports_extents = false;
  b.gives_focus = false;
  b.maps_frame_first = frame_first;
  b.frame = {0, 0, 20, 0};
  return b;
}

// Reports `first` at once, then `frame` once `after` has passed, through the manager's list of
// pending reports.
fake_window_manager::behaviour fake_window_manager::late_extents(frame_sides first, frame_sides frame,
                                                                 std::chrono::milliseconds after) {
  behaviour b = well_behaved(frame);
  b.first_report = first;
  b.change_after = after;
  return b;
}

fake_window_manager::behaviour fake_window_manager::no_selection(frame_sides frame) {
  behaviour b = well_behaved(frame);
  b.holds_selection = false;
  b.lists_frame_request = false;
  b.answers_frame_request = false;
  return b;
}

fake_window_manager::behaviour fake_window_manager::no_ewmh(frame_sides frame) {
  behaviour b = well_behaved(frame);
  b.holds_selection = false;
  b.lists_supported = false;
  b.lists_maximize = false;
  b.answers_frame_request = false;
  b.reports_extents = false;
  return b;
}

fake_window_manager::fake_window_manager(const std::string& display_name, behaviour b)
    : name_(display_name), b_(b) {
  // The wake pipe is non-blocking so wake never blocks and run's drain loop ends once the pipe is
  // empty.
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("fake window manager: pipe failed");
  thread_ = std::thread([this] { run(); });
  const auto deadline = clock::now() + std::chrono::seconds(10);
  while (!ready_ && !failed_ && clock::now() < deadline) std::this_thread::yield();
  if (!ready_) {
    // A throwing constructor runs no destructor, so the thread is stopped and the pipe closed
    // here.
    stop_ = true;
    wake();
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
    throw std::runtime_error("fake window manager: did not start on " + name_);
  }
}

fake_window_manager::~fake_window_manager() {
  // The byte on the pipe ends run's poll so it sees stop_.
  stop_ = true;
  wake();
  if (thread_.joinable()) thread_.join();
  close(wake_[0]);
  close(wake_[1]);
}

void fake_window_manager::wake() {
  const char byte = 1;
  // A failed write is ignored: with the pipe non-blocking it fails when full, and a full pipe
  // already wakes the loop.
  [[maybe_unused]] const ssize_t n = write(wake_[1], &byte, 1);
}

void fake_window_manager::restore(Window client) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    // The manager lives on the loop's thread, so restores are queued under the lock and handed
    // over by run.
    restores_.push_back(client);
  }
  wake();
}

namespace {

// One managed client: the frame window it was reparented into, and whether it is iconic or
// maximized.
struct managed {
  Window frame = 0;
  bool iconic = false;
  bool maximized = false;
};

// The window manager's state and its acts, all on its own connection.
class manager {
 public:
  manager(Display* dpy, const fake_window_manager::behaviour& b) : dpy_(dpy), b_(b), root_(DefaultRootWindow(dpy)) {
    // Interns each atom once so events can be matched by comparing atoms.
    for (const auto& [name, member] : std::initializer_list<std::pair<const char*, Atom*>>{
             {"WM_STATE", &wm_state_},
             {"_NET_FRAME_EXTENTS", &extents_},
             {"_NET_REQUEST_FRAME_EXTENTS", &request_},
             {"_NET_WM_STATE", &net_wm_state_},
             {"_NET_WM_STATE_MAXIMIZED_VERT", &max_vert_},
             {"_NET_WM_STATE_MAXIMIZED_HORZ", &max_horz_},
         }) {
      *member = XInternAtom(dpy_, name, False);
    }
  }

  bool start() {
    if (b_.holds_selection) {
      // A 1x1 window off-screen owns WM_S0 and is the _NET_SUPPORTING_WM_CHECK target.
      holder_ = XCreateSimpleWindow(dpy_, root_, -1, -1, 1, 1, 0, 0, 0);
      XSetSelectionOwner(dpy_, XInternAtom(dpy_, "WM_S0", False), holder_, CurrentTime);
    }
    if (b_.lists_supported) {
      std::vector<const char*> names = {"_NET_SUPPORTED",  "_NET_SUPPORTING_WM_CHECK", "_NET_WM_NAME",
                                        "_NET_WM_STATE",   "_NET_FRAME_EXTENTS",       "_NET_WM_PID",
                                        "_NET_WM_USER_TIME", "_NET_WORKAREA"};
      if (b_.lists_frame_request) names.push_back("_NET_REQUEST_FRAME_EXTENTS");
      if (b_.lists_maximize) {
        names.push_back("_NET_WM_STATE_MAXIMIZED_VERT");
        names.push_back("_NET_WM_STATE_MAXIMIZED_HORZ");
      }
      std::vector<Atom> supported;
      for (const char* n : names) supported.push_back(XInternAtom(dpy_, n, False));
      // supported[0] is _NET_SUPPORTED and supported[1] _NET_SUPPORTING_WM_CHECK, so the first two
      // names must stay in that order.
      XChangeProperty(dpy_, root_, supported[0], XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(supported.data()), static_cast<int>(supported.size()));
      if (holder_) {
        for (const Window w : {root_, holder_}) {
          XChangeProperty(dpy_, w, supported[1], XA_WINDOW, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(&holder_), 1);
        }
      }
    }
    long mask = SubstructureNotifyMask;
    // Without SubstructureRedirect no MapRequest or ConfigureRequest ever arrives, and clients map
    // and move themselves.
    if (b_.manages) mask |= SubstructureRedirectMask;
    XSelectInput(dpy_, root_, mask);
    // Syncing makes the selection, properties and event mask take effect before run sets ready_.
    XSync(dpy_, False);
    return true;
  }

  void handle(const XEvent& ev) {
    switch (ev.type) {
      case MapRequest:
        map_request(ev.xmaprequest.window);
        break;
      case ConfigureRequest:
        configure_request(ev.xconfigurerequest);
        break;
      case MapNotify:
        // Only top-level windows are reported, not override-redirect ones such as menus.
        if (b_.reports_on_map && ev.xmap.event == root_ && !ev.xmap.override_redirect) {
          set_extents(ev.xmap.window, b_.frame);
        }
        break;
      case UnmapNotify:
        // A window that unmaps itself is let go (withdrawn).
        if (const auto it = clients_.find(ev.xunmap.window); it != clients_.end() && ev.xunmap.event == it->second.frame) {
          withdraw(ev.xunmap.window);
        }
        break;
      case DestroyNotify:
        // The frame is destroyed with its client and the client forgotten.
        if (const auto it = clients_.find(ev.xdestroywindow.window); it != clients_.end()) {
          XDestroyWindow(dpy_, it->second.frame);
          clients_.erase(it);
          XFlush(dpy_);
        }
        break;
      case ClientMessage:
        client_message(ev.xclient);
        break;
      default:
        break;
    }
  }

  // Runs the reports that are due; the time until the next one, or -1.
  int run_due() {
    const auto now = clock::now();
    // Due reports write the final frame; those not due stay for the next pass.
    std::erase_if(later_, [&](const pending& p) {
      if (p.due > now) return false;
      set_extents(p.w, b_.frame);
      return true;
    });
    int wait = -1;
    for (const pending& p : later_) {
      // The + 1 rounds up so poll never wakes before a report is due: 2.7 ms left truncates to 2,
      // then becomes 3.
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(p.due - now).count() + 1;
      wait = wait < 0 ? static_cast<int>(ms) : std::min(wait, static_cast<int>(ms));
    }
    return wait;
  }

  void restore(Window w) {
    const auto it = clients_.find(w);
    // Only a known iconic client is shown; other windows are ignored.
    if (it == clients_.end() || !it->second.iconic) return;
    show(w, it->second);
  }

 private:
  struct pending {
    Window w;
    clock::time_point due;
  };

  void set_extents(Window w, const frame_sides& f) {
    // _NET_FRAME_EXTENTS is left, right, top, bottom; the flush lets the client see it without
    // waiting for more requests.
    const long v[4] = {f.left, f.right, f.top, f.bottom};
    XChangeProperty(dpy_, w, extents_, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(v), 4);
    XFlush(dpy_);
  }

  // The first report, and the later one when the behaviour has two.
  void report(Window w) {
    if (b_.first_report) {
      set_extents(w, *b_.first_report);
      later_.push_back({w, clock::now() + b_.change_after});
    } else {
      set_extents(w, b_.frame);
    }
  }

  // WM_STATE uses its own atom as type; the second word is the icon window, here none.
  void set_wm_state(Window w, long state) {
    const long v[2] = {state, 0};
    XChangeProperty(dpy_, w, wm_state_, wm_state_, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(v), 2);
  }

  bool asks_maximized(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool vert = false, horz = false;
    // Reads at most 32 atoms; Xlib hands format-32 data back as longs, and the data is freed
    // whatever the outcome.
    if (XGetWindowProperty(dpy_, w, net_wm_state_, 0, 32, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        format == 32) {
      const long* v = reinterpret_cast<const long*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        vert |= static_cast<Atom>(v[i]) == max_vert_;
        horz |= static_cast<Atom>(v[i]) == max_horz_;
      }
    }
    if (data) XFree(data);
    return vert && horz;
  }

  // Places the frame at `x`, `y` around a client `width` x `height`, and
  // tells the client where it is, as ICCCM asks after a move.
  void place(Window w, managed& m, int x, int y, int width, int height) {
    const frame_sides& f = b_.frame;
    XMoveResizeWindow(dpy_, m.frame, x, y, static_cast<unsigned>(width + f.left + f.right),
                      static_cast<unsigned>(height + f.top + f.bottom));
    XResizeWindow(dpy_, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XEvent e{};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.event = w;
    e.xconfigure.window = w;
    e.xconfigure.x = x + static_cast<int>(f.left);
    e.xconfigure.y = y + static_cast<int>(f.top);
    e.xconfigure.width = width;
    e.xconfigure.height = height;
    XSendEvent(dpy_, w, False, StructureNotifyMask, &e);
    XFlush(dpy_);
  }

  void maximize(Window w, managed& m) {
    const frame_sides& f = b_.frame;
    m.maximized = true;
    // The client shrinks by the sides so the frame fills the screen: 1920 wide with sides 2 and 2
    // leaves 1916.
    place(w, m, 0, 0, DisplayWidth(dpy_, DefaultScreen(dpy_)) - static_cast<int>(f.left + f.right),
          DisplayHeight(dpy_, DefaultScreen(dpy_)) - static_cast<int>(f.top + f.bottom));
  }

  void show(Window w, managed& m) {
    m.iconic = false;
    XMapWindow(dpy_, b_.maps_frame_first ? m.frame : w);
    // Syncing between the two maps makes the server process them one after another in the chosen
    // order.
    XSync(dpy_, False);
    XMapWindow(dpy_, b_.maps_frame_first ? w : m.frame);
    set_wm_state(w, NormalState);
    XSync(dpy_, False);
    // Focus comes after the sync because the server refuses it for a window that is not yet
    // viewable.
    if (b_.gives_focus) XSetInputFocus(dpy_, w, RevertToPointerRoot, CurrentTime);
    XFlush(dpy_);
  }

  void map_request(Window w) {
    if (const auto it = clients_.find(w); it != clients_.end()) {
      show(w, it->second);  // an iconic window asks to be shown again
      return;
    }
    XWindowAttributes a;
    // A window gone before it could be read is ignored.
    if (!XGetWindowAttributes(dpy_, w, &a)) return;
    const frame_sides& f = b_.frame;
    managed m;
    m.frame = XCreateSimpleWindow(dpy_, root_, a.x, a.y, static_cast<unsigned>(a.width + f.left + f.right),
                                  static_cast<unsigned>(a.height + f.top + f.bottom), 0, 0, 0x808080);
    // Selecting on the frame brings the client's later map and configure requests here, along with
    // its unmap and destroy.
    XSelectInput(dpy_, m.frame, SubstructureRedirectMask | SubstructureNotifyMask);
    // The save set has the server put the client back on the root if this connection closes.
    XAddToSaveSet(dpy_, w);
    XReparentWindow(dpy_, w, m.frame, static_cast<int>(f.left), static_cast<int>(f.top));
    // Extents are written before the client is shown, so they can be read as soon as it is mapped.
    if (b_.reports_extents) report(w);
    XWMHints* hints = XGetWMHints(dpy_, w);
    // A client asking to start iconic is recorded and marked Iconic but not mapped until restore
    // or a new MapRequest.
    m.iconic = hints && (hints->flags & StateHint) && hints->initial_state == IconicState;
    if (hints) XFree(hints);
    // std::map keeps references stable, so `kept` stays valid while later calls use it.
    managed& kept = clients_[w] = m;
    if (kept.iconic) {
      set_wm_state(w, IconicState);
      XFlush(dpy_);
      return;
    }
    if (b_.lists_maximize && asks_maximized(w)) maximize(w, kept);
    show(w, kept);
  }

  void configure_request(const XConfigureRequestEvent& r) {
    const auto it = clients_.find(r.window);
    // A window not managed here gets exactly what it asked for.
    if (it == clients_.end()) {
      XWindowChanges c{};
      c.x = r.x;
      c.y = r.y;
      c.width = r.width;
      c.height = r.height;
      c.border_width = r.border_width;
      c.sibling = r.above;
      c.stack_mode = r.detail;
      XConfigureWindow(dpy_, r.window, static_cast<unsigned>(r.value_mask), &c);
      XFlush(dpy_);
      return;
    }
    managed& m = it->second;
    if (m.iconic && b_.drops_configure_while_iconic) return;
    Window root = 0;
    int x = 0, y = 0;
    unsigned fw = 0, fh = 0, border = 0, depth = 0;
    // The client's size is the frame's current size minus the sides; fields the request leaves out
    // keep those values.
    XGetGeometry(dpy_, m.frame, &root, &x, &y, &fw, &fh, &border, &depth);
    const frame_sides& f = b_.frame;
    int width = static_cast<int>(fw - f.left - f.right);
    int height = static_cast<int>(fh - f.top - f.bottom);
    // With north-west gravity the position asked for is the frame's.
    if (r.value_mask & CWX) x = r.x;
    if (r.value_mask & CWY) y = r.y;
    if (r.value_mask & CWWidth) width = r.width;
    if (r.value_mask & CWHeight) height = r.height;
    place(r.window, m, x, y, width, height);
  }

  void client_message(const XClientMessageEvent& m) {
    // The request is answered for any window, managed or not, since clients ask before they are
    // mapped.
    if (m.message_type == request_ && b_.answers_frame_request) {
      report(m.window);
      return;
    }
    const auto it = clients_.find(m.window);
    // Only an add (1) of both maximized states, vertical first, is acted on.
    if (m.message_type == net_wm_state_ && b_.lists_maximize && it != clients_.end() && m.data.l[0] == 1 &&
        static_cast<Atom>(m.data.l[1]) == max_vert_ && static_cast<Atom>(m.data.l[2]) == max_horz_) {
      maximize(m.window, it->second);
    }
  }

  void withdraw(Window w) {
    const auto it = clients_.find(w);
    Window root = 0;
    int x = 0, y = 0;
    unsigned fw = 0, fh = 0, border = 0, depth = 0;
    XGetGeometry(dpy_, it->second.frame, &root, &x, &y, &fw, &fh, &border, &depth);
    // The client goes back to the root where its frame stood before the frame is destroyed.
    XReparentWindow(dpy_, w, root_, x, y);
    XRemoveFromSaveSet(dpy_, w);
    XDestroyWindow(dpy_, it->second.frame);
    set_wm_state(w, WithdrawnState);
    clients_.erase(it);
    XFlush(dpy_);
  }

  Display* dpy_;
  // A reference to the owner's behaviour, which outlives the manager made inside run.
  const fake_window_manager::behaviour& b_;
  Window root_;
  Window holder_ = 0;
  Atom wm_state_ = None, extents_ = None, request_ = None, net_wm_state_ = None, max_vert_ = None, max_horz_ = None;
  std::map<Window, managed> clients_;
  std::vector<pending> later_;
};

}  // namespace

void fake_window_manager::run() {
  // The manager has its own connection, opened on its own thread; failing to open sets failed_ so
  // the constructor stops waiting.
  Display* dpy = XOpenDisplay(name_.c_str());
  if (dpy == nullptr) {
    failed_ = true;
    return;
  }
  {
    manager m(dpy, b_);
    m.start();
    ready_ = true;
    while (!stop_) {
      while (XPending(dpy) > 0) {
        XEvent ev;
        XNextEvent(dpy, &ev);
        m.handle(ev);
      }
      std::vector<Window> restores;
      {
        std::lock_guard<std::mutex> hold(lock_);
        restores.swap(restores_);
      }
      // Restores and due reports run after each batch of events.
      for (const Window w : restores) m.restore(w);
      const int wait = m.run_due();
      // Replies read by those calls may have queued events that poll on the socket cannot see, so
      // they are handled before sleeping.
      if (XPending(dpy) > 0) continue;
      pollfd p[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Sleeps until X traffic, a wake byte, or the next report due; -1 waits with no limit.
      poll(p, 2, wait);
      if (p[1].revents) {
        char drain[16];
        // Drains every wake byte so the next poll does not return at once.
        while (read(wake_[0], drain, sizeof drain) > 0) {
        }
      }
    }
  }
  XCloseDisplay(dpy);
}

}  // namespace test_support
