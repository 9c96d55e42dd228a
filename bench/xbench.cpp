// Whole-process benchmarks on private Xvfb servers: Nubrel against two
// floors, the bare one (bench/floor.c: a window and a fill) and the text one
// (bench/text_floor.c: fontconfig, FreeType and the caption), and against
// peer programs from Debian's packages, run one after another in rotating
// order, each measured and then stopped. Each server stands for one kind of
// desktop, and every round visits all of them:
//   none      no window manager at all
//   openbox   openbox (the peers, presses and idle cost are measured here)
//   silent    a window manager that holds WM_S0 and announces, in
//             _NET_SUPPORTED, everything but _NET_REQUEST_FRAME_EXTENTS, and
//             then never answers anything (the tests' fake manager, silent)
//
// Per program and round:
//   start-up    from just before fork until the program's managed window is
//               viewable (its MapNotify and its frame's), until the first
//               XDamage report on it once mapped (first damage: for a window
//               with a background colour, the server's fill), and until its
//               first frame is complete (panel, button and caption drawn):
//               the last damage report before it stays quiet for --quiet-ms
//   memory      VmHWM and Private_Clean+Private_Dirty once that frame is up
//   idle        (first --idle-rounds rounds) utime+stime ticks and context
//               switches of all threads over --idle-s seconds untouched, then
//               system calls over as long under strace -c -f
//   presses     (programs that roll) XTest Return down, then the time to the
//               window's first damage; the window's pixels afterwards tell a
//               face seen before in this process from one shown the first time
//
// Nothing here polls in a sleep loop: every wait is poll() on the X
// connection with a deadline, and events are timed as they are read.
// Prints rows "measure|floor|nubrel|peer...|target|status" to --rows.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_window_manager.h"
#include "bench/measures.h"
#include "tests/support/x_session.h"

namespace {

using measures::median;
using measures::now_ms;

struct program {
  std::string name;
  std::vector<std::string> argv;
  std::vector<std::string> env;
  bool rolls = false;  // answers Return with a new picture
};

struct press_samples {
  std::vector<double> first_press;      // press 1 of a process: a face from an empty panel
  std::vector<double> first_time_face;  // later presses whose pixels were not seen before
  std::vector<double> repeat_face;      // presses that show pixels shown before
  int no_change = 0;                    // presses after which nothing was drawn
  int total = 0;
};

struct results {
  std::vector<double> mapped, frame, first_damage, hwm_kib, private_kib;
  std::vector<double> idle_ticks, idle_voluntary, idle_nonvoluntary, idle_syscalls;
  std::set<std::string> idle_syscall_names;
  press_samples presses;
  int failures = 0;
};

std::string read_text(const std::string& path) { return test_support::read_file(path); }

// A "Name:  value kB" line of a /proc status-like file.
double proc_field(const std::string& text, const std::string& name) {
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.compare(0, name.size() + 1, name + ":") == 0) return std::atof(line.c_str() + name.size() + 1);
  }
  return NAN;
}

// utime + stime of the whole process, in clock ticks.
double cpu_ticks(pid_t pid) {
  const std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return NAN;
  std::istringstream in(stat.substr(close + 2));
  std::vector<std::string> f;
  std::string s;
  while (in >> s) f.push_back(s);
  // Fields from 3 (state) on; utime is field 14 and stime 15.
  if (f.size() < 13) return NAN;
  return std::atof(f[11].c_str()) + std::atof(f[12].c_str());
}

// Context switches summed over every thread of the process.
void context_switches(pid_t pid, double& voluntary, double& nonvoluntary) {
  voluntary = nonvoluntary = 0;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::FILE* ls = popen(("ls " + tasks).c_str(), "r");
  if (!ls) return;
  char buf[64];
  while (std::fgets(buf, sizeof buf, ls)) {
    std::string tid(buf);
    while (!tid.empty() && (tid.back() == '\n')) tid.pop_back();
    const std::string status = read_text(tasks + "/" + tid + "/status");
    voluntary += proc_field(status, "voluntary_ctxt_switches");
    nonvoluntary += proc_field(status, "nonvoluntary_ctxt_switches");
  }
  pclose(ls);
}

class bench_session {
 public:
  // `managed`: a window manager runs that sets WM_STATE on the windows it
  // manages; otherwise a program's window is the first it maps. `silent`:
  // the tests' fake manager plays the silent one, on its own connection.
  bench_session(test_support::x_session& x, std::string logs, bool managed, bool silent)
      : x_(x), dpy_(x.dpy()), logs_(std::move(logs)), managed_(managed) {
    int error_base = 0;
    if (!XDamageQueryExtension(dpy_, &damage_event_, &error_base)) throw std::runtime_error("no DAMAGE");
    const Window root = DefaultRootWindow(dpy_);
    XSelectInput(dpy_, root, SubstructureNotifyMask);
    // Unmanaged, a window may be mapped and drawn before this client has
    // seen it created; the root's damage, which includes what is drawn in
    // its children, misses none of it.
    if (!managed_) root_damage_ = XDamageCreate(dpy_, root, XDamageReportRawRectangles);
    if (silent) {
      silent_wm_ = std::make_unique<test_support::fake_window_manager>(
          x.display_name(), test_support::fake_window_manager::silent());
    }
    wm_state_ = XInternAtom(dpy_, "WM_STATE", False);
    return_code_ = XKeysymToKeycode(dpy_, XK_Return);
    XSync(dpy_, False);
  }

  // Reads events until `done` returns true (then true) or until `deadline`
  // (then false); `done` sees every event with the time it was read.
  bool pump(double deadline, const std::function<bool(const XEvent&, double)>& done) {
    for (;;) {
      while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (done(e, now_ms())) return true;
      }
      const double left = deadline - now_ms();
      if (left <= 0) return false;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      timespec t{static_cast<time_t>(left / 1e3), static_cast<long>(std::fmod(left, 1e3) * 1e6)};
      ppoll(&p, 1, &t, nullptr);
    }
  }
  // Lets `ms` pass, taking (and dropping) whatever events come.
  void idle_for(double ms) {
    pump(now_ms() + ms, [](const XEvent&, double) { return false; });
  }

  void run_one(const program& p, results& r, bool record, bool idle, int presses, double quiet_ms,
               double idle_s) {
    idle_for(30);
    candidates_.clear();
    root_maps_.clear();
    client_ = 0;
    const std::string log = logs_ + "-" + p.name + ".log";
    std::vector<std::string> env = p.env;
    env.push_back("DISPLAY=" + x_.display_name());
    const double t0 = now_ms();
    const pid_t pid = test_support::spawn(p.argv, env, log);
    double last_damage = -1;
    const bool ok =
        pump(t0 + 20000, [&](const XEvent& e, double t) { return on_start_event(e, t, last_damage); });
    // Then wait for the window to stay quiet.
    while (ok) {
      const double before = last_damage;
      pump(last_damage + quiet_ms, [&](const XEvent& e, double t) {
        on_start_event(e, t, last_damage);
        return last_damage != before;
      });
      if (last_damage == before) break;
    }
    if (!ok) {
      std::fprintf(stderr, "xbench: %s showed no window (see %s)\n", p.name.c_str(), log.c_str());
      ++r.failures;
      test_support::stop(pid);
      return;
    }
    const candidate& c = candidates_[client_];
    const Window frame = top_level(client_);
    double mapped = c.mapped;
    if (frame != client_ && root_maps_.count(frame)) mapped = std::max(mapped, root_maps_[frame]);
    double first = -1;
    for (double d : c.damage) {
      if (d >= mapped && first < 0) first = d;
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    const double hwm = proc_field(read_text(proc + "/status"), "VmHWM");
    const std::string rollup = read_text(proc + "/smaps_rollup");
    const double priv = proc_field(rollup, "Private_Clean") + proc_field(rollup, "Private_Dirty");
    if (record) {
      r.mapped.push_back(mapped - t0);
      r.frame.push_back(last_damage - t0);
      r.first_damage.push_back(first - t0);
      r.hwm_kib.push_back(hwm);
      r.private_kib.push_back(priv);
    }
    if (presses > 0 && p.rolls) press_round(c.damage_id, presses, record ? &r.presses : nullptr);
    if (idle && record) measure_idle(pid, r, idle_s, p.name);
    test_support::stop(pid);
    idle_for(50);
  }

 private:
  struct candidate {
    Damage damage_id = 0;
    XRectangle place{};  // as created, root coordinates
    double mapped = -1;
    std::vector<double> damage;
  };

  bool on_start_event(const XEvent& e, double t, double& last_damage) {
    const Window root = DefaultRootWindow(dpy_);
    if (e.type == CreateNotify && e.xcreatewindow.parent == root && !e.xcreatewindow.override_redirect) {
      const Window w = e.xcreatewindow.window;
      candidates_[w].place = {static_cast<short>(e.xcreatewindow.x), static_cast<short>(e.xcreatewindow.y),
                              static_cast<unsigned short>(e.xcreatewindow.width),
                              static_cast<unsigned short>(e.xcreatewindow.height)};
      XSelectInput(dpy_, w, StructureNotifyMask | PropertyChangeMask);
      candidates_[w].damage_id = XDamageCreate(dpy_, w, XDamageReportRawRectangles);
      XFlush(dpy_);
    } else if (e.type == MapNotify) {
      if (e.xmap.event == root) {
        root_maps_[e.xmap.window] = t;
        // A manager's frame mapped: the client in it may have been mapped
        // and marked before this client listened to it.
        if (managed_ && !client_) {
          for (auto& [w, c] : candidates_) {
            if (!has_wm_state(w)) continue;
            client_ = w;
            if (c.mapped < 0) c.mapped = t;
            break;
          }
        }
        if (auto it = candidates_.find(e.xmap.window); !managed_ && it != candidates_.end()) {
          if (it->second.mapped < 0) it->second.mapped = t;
          if (!client_) client_ = e.xmap.window;
        }
      }
      if (e.xmap.event == e.xmap.window) {
        if (auto it = candidates_.find(e.xmap.window); it != candidates_.end() && it->second.mapped < 0) {
          it->second.mapped = t;
          // The manager may have set WM_STATE before this client listened.
          if (managed_ && !client_ && has_wm_state(e.xmap.window)) client_ = e.xmap.window;
        }
      }
    } else if (e.type == PropertyNotify && e.xproperty.atom == wm_state_ && e.xproperty.state == PropertyNewValue) {
      if (!client_ && candidates_.count(e.xproperty.window)) client_ = e.xproperty.window;
    } else if (e.type == damage_event_ + XDamageNotify) {
      const auto& d = reinterpret_cast<const XDamageNotifyEvent&>(e);
      if (d.damage == root_damage_ && root_damage_) {
        for (auto& [w, c] : candidates_) {
          const XRectangle& p = c.place;
          if (c.mapped >= 0 && d.area.x < p.x + p.width && p.x < d.area.x + d.area.width &&
              d.area.y < p.y + p.height && p.y < d.area.y + d.area.height) {
            c.damage.push_back(t);
          }
        }
      } else if (auto it = candidates_.find(d.drawable); it != candidates_.end()) {
        it->second.damage.push_back(t);
      }
    }
    // The window manager may mark the window managed (WM_STATE) only after
    // the program has drawn: its damage so far counts once it is known.
    if (client_) {
      const candidate& c = candidates_[client_];
      if (c.mapped >= 0 && !c.damage.empty() && c.damage.back() >= c.mapped) last_damage = c.damage.back();
    }
    return client_ && last_damage > 0;
  }

  bool has_wm_state(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool set = XGetWindowProperty(dpy_, w, wm_state_, 0, 1, False, wm_state_, &type, &format, &count, &after,
                                        &data) == Success &&
                     count > 0;
    if (data) XFree(data);
    return set;
  }

  Window top_level(Window w) {
    for (;;) {
      Window root = 0, parent = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy_, w, &root, &parent, &children, &n)) return w;
      if (children) XFree(children);
      if (parent == root || parent == 0) return w;
      w = parent;
    }
  }

  std::uint64_t pixels_hash(Window w) {
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    XGetGeometry(dpy_, w, &root, &x, &y, &width, &height, &border, &depth);
    XImage* image = XGetImage(dpy_, w, 0, 0, width, height, AllPlanes, ZPixmap);
    std::uint64_t h = 1469598103934665603ull;
    if (!image) return h;
    for (unsigned yy = 0; yy < height; ++yy) {
      for (unsigned xx = 0; xx < width; ++xx) {
        h = (h ^ (XGetPixel(image, static_cast<int>(xx), static_cast<int>(yy)) & 0xffffff)) * 1099511628211ull;
      }
    }
    XDestroyImage(image);
    return h;
  }

  void press_round(Damage damage, int presses, press_samples* out) {
    // The window manager focuses a new window; make sure, as keys go there.
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(dpy_, &focus, &revert);
    if (focus != client_) {
      XSetInputFocus(dpy_, client_, RevertToParent, CurrentTime);
      XSync(dpy_, False);
      idle_for(50);
    }
    std::set<std::uint64_t> seen;
    seen.insert(pixels_hash(client_));
    for (int i = 0; i < presses; ++i) {
      // Gaps that vary, as the face depends on the clock.
      idle_for(35 + (i * 7) % 23);
      const double t0 = now_ms();
      XTestFakeKeyEvent(dpy_, return_code_, True, CurrentTime);
      XFlush(dpy_);
      double t1 = -1;
      pump(t0 + 250, [&](const XEvent& e, double t) {
        if (e.type == damage_event_ + XDamageNotify &&
            reinterpret_cast<const XDamageNotifyEvent&>(e).damage == damage) {
          t1 = t;
          return true;
        }
        return false;
      });
      XTestFakeKeyEvent(dpy_, return_code_, False, CurrentTime);
      XFlush(dpy_);
      // Let the rest of the frame land before reading the pixels.
      double last = t1;
      while (t1 >= 0) {
        const double before = last;
        pump(last + 25, [&](const XEvent& e, double t) {
          if (e.type == damage_event_ + XDamageNotify &&
              reinterpret_cast<const XDamageNotifyEvent&>(e).damage == damage) {
            last = t;
            return true;
          }
          return false;
        });
        if (last == before) break;
      }
      if (!out) continue;
      ++out->total;
      if (t1 < 0) {
        ++out->no_change;
        continue;
      }
      const bool is_new = seen.insert(pixels_hash(client_)).second;
      if (i == 0) {
        out->first_press.push_back(t1 - t0);
      } else if (is_new) {
        out->first_time_face.push_back(t1 - t0);
      } else {
        out->repeat_face.push_back(t1 - t0);
      }
    }
  }

  void measure_idle(pid_t pid, results& r, double seconds, const std::string& name) {
    const double ticks0 = cpu_ticks(pid);
    double v0 = 0, n0 = 0, v1 = 0, n1 = 0;
    context_switches(pid, v0, n0);
    idle_for(seconds * 1e3);
    const double ticks1 = cpu_ticks(pid);
    context_switches(pid, v1, n1);
    r.idle_ticks.push_back(ticks1 - ticks0);
    r.idle_voluntary.push_back(v1 - v0);
    r.idle_nonvoluntary.push_back(n1 - n0);

    // System calls over as long, under strace (attached to every thread).
    const std::string out = logs_ + "-" + name + ".strace";
    std::remove(out.c_str());
    const std::string tracer_log = logs_ + "-" + name + ".strace.log";
    std::remove(tracer_log.c_str());
    const pid_t tracer =
        test_support::spawn({"strace", "-c", "-f", "-o", out, "-p", std::to_string(pid)}, {}, tracer_log);
    idle_for(300);  // attached by then
    idle_for(seconds * 1e3);
    kill(tracer, SIGINT);
    int status = 0;
    waitpid(tracer, &status, 0);
    // strace -c writes no table when it saw no call; its log shows that it
    // did attach (one line a thread).
    if (read_text(tracer_log).find("attached") == std::string::npos) {
      std::fprintf(stderr, "xbench: strace did not attach to %s (see %s)\n", name.c_str(), tracer_log.c_str());
      return;
    }
    std::istringstream in(read_text(out));
    std::string line;
    double calls = 0;
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::vector<std::string> w;
      std::string s;
      while (f >> s) w.push_back(s);
      if (w.size() < 5 || w[0].find('%') != std::string::npos || w[0][0] == '-') continue;
      const std::string& syscall = w.back();
      if (syscall == "total" || syscall == "syscall") continue;
      // Attaching interrupts the call it sleeps in; that restart is strace's.
      if (syscall == "restart_syscall") continue;
      calls += std::atof(w[3].c_str());
      r.idle_syscall_names.insert(syscall);
    }
    r.idle_syscalls.push_back(calls);
  }

  test_support::x_session& x_;
  Display* dpy_;
  std::string logs_;  // the start of each log file's path
  bool managed_;
  Damage root_damage_ = 0;
  int damage_event_ = 0;
  Atom wm_state_ = None;
  KeyCode return_code_ = 0;
  std::map<Window, candidate> candidates_;
  std::map<Window, double> root_maps_;
  Window client_ = 0;
  std::unique_ptr<test_support::fake_window_manager> silent_wm_;
};

std::string fmt(double v, int digits = 1) {
  if (std::isnan(v)) return "-";
  char b[64];
  std::snprintf(b, sizeof b, "%.*f", digits, v);
  return b;
}

struct options {
  int rounds = 25;
  int warmup = 2;
  int presses = 24;
  int press_rounds = 8;
  int idle_rounds = 3;
  double idle_s = 5;
  double quiet_ms = 300;
  std::string rows = "/dev/stdout";
  std::string logs;
  std::string nubrel, before, floor, text_floor, tcl;
  std::string before_name = "before";
  std::set<std::string> only;
  std::vector<std::string> sessions = {"none", "openbox", "silent"};
};

std::vector<std::string> split(const std::string& v) {
  std::vector<std::string> out;
  std::istringstream in(v);
  std::string n;
  while (std::getline(in, n, ',')) out.push_back(n);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--rounds") o.rounds = std::atoi(v.c_str());
    else if (k == "--warmup") o.warmup = std::atoi(v.c_str());
    else if (k == "--presses") o.presses = std::atoi(v.c_str());
    else if (k == "--press-rounds") o.press_rounds = std::atoi(v.c_str());
    else if (k == "--idle-rounds") o.idle_rounds = std::atoi(v.c_str());
    else if (k == "--idle-s") o.idle_s = std::atof(v.c_str());
    else if (k == "--quiet-ms") o.quiet_ms = std::atof(v.c_str());
    else if (k == "--rows") o.rows = v;
    else if (k == "--logs") o.logs = v;
    else if (k == "--nubrel") o.nubrel = v;
    else if (k == "--before") o.before = v;
    else if (k == "--before-name") o.before_name = v;
    else if (k == "--floor") o.floor = v;
    else if (k == "--text-floor") o.text_floor = v;
    else if (k == "--tcl") o.tcl = v;
    else if (k == "--sessions") o.sessions = split(v);
    else if (k == "--only") {
      for (const std::string& n : split(v)) o.only.insert(n);
    } else {
      std::fprintf(stderr, "xbench: unknown option %s\n", k.c_str());
      return 2;
    }
  }
  if (o.nubrel.empty() || o.floor.empty() || o.text_floor.empty()) {
    std::fprintf(stderr,
                 "usage: nubrel_xbench --nubrel PATH --floor PATH --text-floor PATH [--before PATH] [--tcl PATH]\n"
                 "                     [--sessions none,openbox,silent] [--rounds N] ...\n");
    return 2;
  }
  for (const std::string& s : o.sessions) {
    if (s != "none" && s != "openbox" && s != "silent") {
      std::fprintf(stderr, "xbench: unknown session %s (none, openbox or silent)\n", s.c_str());
      return 2;
    }
  }
  const std::vector<std::string> common = {"LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  std::vector<program> all = {
      {"floor", {o.floor}, common, true},
      {"text_floor", {o.text_floor}, common, true},
      {"nubrel", {o.nubrel}, common, true},
      {o.before_name, {o.before}, common, true},
      {"xmessage", {"xmessage", "-buttons", "Бросить кости:0", "Nubrel peer"}, common, false},
      {"wish", {"wish", o.tcl.empty() ? NUBREL_SOURCE_DIR "/bench/peer.tcl" : o.tcl}, common, false},
      // No session bus here: GTK is told so, rather than trying to start one.
      {"zenity",
       {"zenity", "--info", "--title=Zenity peer", "--text=Бросить кости"},
       {"LANG=C.UTF-8", "LC_ALL=C.UTF-8", "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory",
        "DBUS_SESSION_BUS_ADDRESS=disabled:", "GDK_BACKEND=x11"},
       false},
  };
  if (!o.only.empty() && !o.before.empty()) o.only.insert(o.before_name);
  std::vector<program> programs;
  for (const program& p : all) {
    if (p.name == o.before_name && o.before.empty()) continue;
    if (!o.only.empty() && !o.only.count(p.name)) continue;
    if (p.argv[0].find('/') == std::string::npos &&
        std::system(("command -v " + p.argv[0] + " >/dev/null 2>&1").c_str()) != 0) {
      std::fprintf(stderr, "xbench: %s is not installed; left out\n", p.argv[0].c_str());
      continue;
    }
    programs.push_back(p);
  }

  const std::string logs = o.logs.empty() ? test_support::make_scratch_dir() : o.logs;
  struct server {
    std::string name;
    std::unique_ptr<test_support::x_session> x;
    std::unique_ptr<bench_session> b;
    std::map<std::string, results> r;
  };
  std::vector<server> servers;
  for (const std::string& s : o.sessions) {
    server v;
    v.name = s;
    v.x = std::make_unique<test_support::x_session>(s == "openbox", logs);
    v.b = std::make_unique<bench_session>(*v.x, logs + "/" + s, s == "openbox", s == "silent");
    servers.push_back(std::move(v));
  }
  const auto at = [&](const std::string& s) -> server* {
    for (server& v : servers) {
      if (v.name == s) return &v;
    }
    return nullptr;
  };
  const int n = static_cast<int>(programs.size());
  for (int round = -o.warmup; round < o.rounds; ++round) {
    const bool record = round >= 0;
    const bool idle = record && round < o.idle_rounds;
    const int presses = record && round < o.press_rounds ? o.presses : 0;
    // A B C D E, then B C D E A, ...: each program runs once a round on each
    // server, with the order turning so that none is always first after the
    // same one; the servers take turns the same way.
    const int m = static_cast<int>(servers.size());
    for (int j = 0; j < m; ++j) {
      server& v = servers[static_cast<std::size_t>((j + std::max(round, 0)) % m)];
      for (int k = 0; k < n; ++k) {
        const program& p = programs[static_cast<std::size_t>((k + std::max(round, 0)) % n)];
        const bool here = v.name == "openbox";
        // The floors and the programs measured against them (those that
        // roll) run on every server; the peers only under openbox.
        if (!p.rolls && !here) continue;
        v.b->run_one(p, v.r[p.name], record, idle && here, here ? presses : 0, o.quiet_ms, o.idle_s);
      }
    }
    std::fprintf(stderr, "xbench: round %d of %d done\n", round + 1, o.rounds);
  }

  // Per-sample data for a closer look.
  {
    std::ofstream raw(logs + "/samples.tsv");
    raw << "server\tprogram\tmeasure\tvalues\n";
    for (const server& v : servers) {
      for (const auto& [name, res] : v.r) {
        const auto put = [&](const char* m, const std::vector<double>& d) {
          raw << v.name << '\t' << name << '\t' << m << '\t';
          for (double x : d) raw << fmt(x, 3) << ' ';
          raw << '\n';
        };
        put("mapped_ms", res.mapped);
        put("complete_frame_ms", res.frame);
        put("first_damage_ms", res.first_damage);
        put("vmhwm_kib", res.hwm_kib);
        put("private_kib", res.private_kib);
        put("idle_ticks", res.idle_ticks);
        put("idle_syscalls", res.idle_syscalls);
        put("press_first_ms", res.presses.first_press);
        put("press_new_face_ms", res.presses.first_time_face);
        put("press_repeat_ms", res.presses.repeat_face);
      }
    }
  }

  std::ofstream rows(o.rows, std::ios::app);
  std::vector<std::string> columns;
  for (const program& p : all) {
    bool shown = false;
    for (const server& v : servers) shown = shown || v.r.count(p.name);
    if (shown) columns.push_back(p.name);
  }
  rows << "measure";
  for (const std::string& c : columns) rows << '|' << (c == "text_floor" ? "text floor" : c);
  rows << "|target|nubrel\n";
  using getter = std::function<std::vector<double>(const results&)>;
  const auto median_of = [&](server* v, const std::string& name, const getter& get) -> double {
    if (!v || !v->r.count(name)) return NAN;
    return median(get(v->r[name]));
  };
  // A row of medians on server `s`, each with its ratios to the bare floor's
  // and the text floor's medians of the same server and run. `met` gets
  // Nubrel's value and the two floors'.
  const auto row = [&](const std::string& s, const std::string& measure, const getter& get, double scale,
                       int digits, bool ratio, const std::string& target,
                       const std::function<bool(double, double, double)>& met,
                       const getter& floor_get = nullptr) {
    server* v = at(s);
    if (!v) return;
    const double floor_m = median_of(v, "floor", floor_get ? floor_get : get) * scale;
    const double text_m = median_of(v, "text_floor", floor_get ? floor_get : get) * scale;
    rows << s << ": " << measure;
    for (const std::string& c : columns) {
      rows << '|';
      const double x = median_of(v, c, get) * scale;
      if (std::isnan(x)) {
        rows << '-';
        continue;
      }
      rows << fmt(x, digits);
      if (!ratio) continue;
      if (c == "text_floor" && floor_m > 0) {
        rows << " (" << fmt(x / floor_m, 2) << "x)";
      } else if (c != "floor" && floor_m > 0 && text_m > 0) {
        rows << " (" << fmt(x / floor_m, 2) << "x, " << fmt(x / text_m, 2) << "x)";
      }
    }
    std::string status = "-";
    const double nubrel = median_of(v, "nubrel", get) * scale;
    if (met && !std::isnan(nubrel)) status = met(nubrel, floor_m, text_m) ? "met" : "MISSED";
    rows << '|' << target << '|' << status << '\n';
  };
  using verdict = std::function<bool(double, double, double)>;
  const auto within_text_floor = [](double limit) -> verdict {
    return [limit](double v, double, double t) { return v <= limit * t; };
  };
  for (const server& v : servers) {
    const std::string& s = v.name;
    row(s, "exec to window mapped, ms", [](const results& x) { return x.mapped; }, 1, 1, true, "-", nullptr);
    row(s, "exec to first damage, ms", [](const results& x) { return x.first_damage; }, 1, 1, true, "-", nullptr);
    row(s, "exec to complete first frame, ms", [](const results& x) { return x.frame; }, 1, 1, true,
        s == "silent" ? "-" : "<= 1.05x text floor", s == "silent" ? verdict{} : within_text_floor(1.05));
    row(s, "peak RSS (VmHWM), MiB", [](const results& x) { return x.hwm_kib; }, 1.0 / 1024, 2, true,
        "<= 1.25x text floor", within_text_floor(1.25));
    row(s, "private (clean+dirty), MiB", [](const results& x) { return x.private_kib; }, 1.0 / 1024, 2, true,
        "-", nullptr);
  }
  // The silent manager against openbox, for the same program.
  if (server* silent = at("silent"); silent && at("openbox")) {
    rows << "silent / openbox: complete first frame";
    const getter frame = [](const results& x) { return x.frame; };
    double nubrel_ratio = NAN;
    for (const std::string& c : columns) {
      const double q = median_of(silent, c, frame) / median_of(at("openbox"), c, frame);
      if (c == "nubrel") nubrel_ratio = q;
      rows << '|' << (std::isnan(q) ? "-" : fmt(q, 2) + "x");
    }
    rows << "|<= 1.3x|" << (std::isnan(nubrel_ratio) ? "-" : nubrel_ratio <= 1.3 ? "met" : "MISSED") << '\n';
  }
  const std::string idle = fmt(o.idle_s, 0) + " s";
  row("openbox", "idle " + idle + ": CPU ticks (utime+stime)", [](const results& x) { return x.idle_ticks; }, 1,
      0, false, "0", [](double v, double, double) { return v == 0; });
  row("openbox", "idle " + idle + ": voluntary ctx switches", [](const results& x) { return x.idle_voluntary; },
      1, 0, false, "-", nullptr);
  row("openbox", "idle " + idle + ": involuntary ctx switches",
      [](const results& x) { return x.idle_nonvoluntary; }, 1, 0, false, "-", nullptr);
  row("openbox", "idle " + idle + ": system calls (strace -c -f)",
      [](const results& x) { return x.idle_syscalls; }, 1, 0, false, "0",
      [](double v, double, double) { return v == 0; });
  const auto press_target = [](double v, double f, double) { return v <= 2.0 && v <= 1.5 * f; };
  // The floors have no faces: every press of them is the reference.
  const auto floor_presses = [](const results& x) {
    std::vector<double> v = x.presses.first_press;
    v.insert(v.end(), x.presses.first_time_face.begin(), x.presses.first_time_face.end());
    v.insert(v.end(), x.presses.repeat_face.begin(), x.presses.repeat_face.end());
    return v;
  };
  row("openbox", "press-to-pixels: face seen before, ms", [](const results& x) { return x.presses.repeat_face; },
      1, 2, true, "<= 2 ms, <= 1.5x floor", press_target, floor_presses);
  row("openbox", "press-to-pixels: face shown first time, ms",
      [](const results& x) { return x.presses.first_time_face; }, 1, 2, true, "<= 2 ms, <= 1.5x floor",
      press_target, floor_presses);
  row("openbox", "press-to-pixels: first press of a process, ms",
      [](const results& x) { return x.presses.first_press; }, 1, 2, true, "<= 2 ms, <= 1.5x floor", press_target,
      floor_presses);
  double load[3] = {NAN, NAN, NAN};
  if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf %lf %lf", &load[0], &load[1], &load[2]) != 3) load[0] = NAN;
    std::fclose(f);
  }
  rows << "runs: rounds " << o.rounds << " after " << o.warmup << " warm-up, presses in " << o.press_rounds
       << ", idle in " << o.idle_rounds << "; load average at the end " << fmt(load[0], 2) << " " << fmt(load[1], 2)
       << " " << fmt(load[2], 2);
  for (const server& v : servers) {
    for (const program& p : all) {
      const auto it = v.r.find(p.name);
      if (it == v.r.end()) continue;
      const results& x = it->second;
      rows << "; " << v.name << " " << p.name << ": " << x.mapped.size() << " starts";
      if (x.failures) rows << ", " << x.failures << " FAILED";
      if (x.presses.total) {
        rows << ", presses " << x.presses.total << " (" << x.presses.first_time_face.size() << " new face, "
             << x.presses.repeat_face.size() << " seen before, " << x.presses.no_change << " no change)";
      }
      if (!x.idle_syscall_names.empty()) {
        rows << ", idle calls:";
        for (const std::string& c : x.idle_syscall_names) rows << ' ' << c;
      }
    }
  }
  rows << "\n";
  std::fprintf(stderr, "xbench: logs and per-sample data in %s\n", logs.c_str());
  return 0;
}
