// What a flood of property changes on its window costs a program: another
// client sets one property of the window --changes times as fast as its
// connection takes them, then sends it a _NET_WM_PING. Nubrel (one or more
// builds, --program NAME=PATH) beside a bare Xlib window that selects the
// same events and answers the ping (--window, bench/flood_window.c), all
// on one private Xvfb without a window manager and one with openbox, the
// subjects taking turns in rotating order. Per server, property and
// subject, medians over --rounds after one warm-up round:
//   replies  the subject's requests the server answered while it took the
//            flood: its round trips (RECORD, through the tests' counter,
//            tests/reliability/x11/request_counter)
//   CPU      the subject's time on a processor from the first change until
//            it answered a second ping sent after the first was answered
//            (/proc/PID/task/*/schedstat), in ms
//   ping     from the ping's sending, right behind the last change, to its
//            answer, in ms: how long the window seemed frozen
// The properties: WM_STATE (which Nubrel follows for a window hidden from
// outside), _NET_FRAME_EXTENTS with no plausible frame (followed while the
// window follows its frame), and one nobody reads.
//
//   nubrel_property_flood --window build/bench/bench/nubrel_flood_window
//       --program nubrel=build/bench/app/nubrel [--program other=PATH]
//       [--rounds 5] [--changes 100000] [--sessions none,openbox]
// (one command line).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/reliability/x11/request_counter.h"
#include "bench/measures.h"
#include "tests/support/x_session.h"

namespace {

using measures::median;
using measures::now_ms;

// Time on a processor of every thread of `pid`, in ms.
double cpu_ms(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double ns = 0;
  if (DIR* d = opendir(tasks.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(tasks + "/" + e->d_name + "/schedstat");
      double on_cpu = 0;
      if (in >> on_cpu) ns += on_cpu;
    }
    closedir(d);
  }
  return ns / 1e6;
}

struct subject {
  std::string name;
  std::string path;
  pid_t pid = -1;
  Window w = 0;
};

struct property {
  const char* label;
  const char* name;
  const char* type;
  std::vector<long> value;
};

const property kProperties[] = {
    {"WM_STATE", "WM_STATE", "WM_STATE", {NormalState, 0}},
    {"_NET_FRAME_EXTENTS (no frame)", "_NET_FRAME_EXTENTS", "CARDINAL", {-1, -1, -1, -1}},
    {"a property nobody reads", "NUBREL_BENCH_NOBODY_READS", "CARDINAL", {1}},
};

// The window whose _NET_WM_PID is `pid`, at the top level or in a frame.
Window window_of(Display* dpy, pid_t pid) {
  const Atom net_wm_pid = XInternAtom(dpy, "_NET_WM_PID", False);
  std::vector<Window> look = {DefaultRootWindow(dpy)};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<Window> next;
    for (const Window parent : look) {
      Window root = 0, up = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy, parent, &root, &up, &children, &n)) continue;
      for (unsigned i = 0; i < n; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, children[i], net_wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                               &after, &data) == Success &&
            count == 1 && *reinterpret_cast<long*>(data) == pid) {
          XFree(data);
          const Window found = children[i];
          XFree(children);
          return found;
        }
        if (data) XFree(data);
        next.push_back(children[i]);
      }
      if (children) XFree(children);
    }
    look = next;
  }
  return 0;
}

// The flooding client, which also pings.
class flooder {
 public:
  explicit flooder(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    if (!dpy_) throw std::runtime_error("cannot connect to " + display);
    XSelectInput(dpy_, DefaultRootWindow(dpy_), SubstructureNotifyMask);
    protocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    ping_ = XInternAtom(dpy_, "_NET_WM_PING", False);
  }
  ~flooder() { XCloseDisplay(dpy_); }
  Display* dpy() const { return dpy_; }

  void flood(Window w, const property& p, int changes) {
    const Atom name = XInternAtom(dpy_, p.name, False);
    const Atom type = XInternAtom(dpy_, p.type, False);
    for (int i = 0; i < changes; ++i) {
      XChangeProperty(dpy_, w, name, type, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(p.value.data()),
                      static_cast<int>(p.value.size()));
    }
  }
  // Sends a ping behind whatever was sent before; ms until its answer, or
  // NAN after `patience_ms`.
  double ping(Window w, double patience_ms) {
    const long id = ++serial_;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = protocols_;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(ping_);
    e.xclient.data.l[1] = id;
    e.xclient.data.l[2] = static_cast<long>(w);
    XSendEvent(dpy_, w, False, NoEventMask, &e);
    XFlush(dpy_);
    const double sent = now_ms();
    for (;;) {
      while (XPending(dpy_) > 0) {
        XEvent a;
        XNextEvent(dpy_, &a);
        if (a.type == ClientMessage && a.xclient.message_type == protocols_ && a.xclient.data.l[1] == id) {
          return now_ms() - sent;
        }
      }
      const double left = sent + patience_ms - now_ms();
      if (left <= 0) return NAN;
      pollfd p{ConnectionNumber(dpy_), POLLIN, 0};
      poll(&p, 1, static_cast<int>(left) + 1);
    }
  }

 private:
  Display* dpy_;
  Atom protocols_ = 0;
  Atom ping_ = 0;
  long serial_ = 1000;
};

struct samples {
  std::vector<double> replies, cpu, ping;
};

}  // namespace

int main(int argc, char** argv) {
  std::string window_path;
  std::vector<subject> subjects;
  int rounds = 5;
  int changes = 100000;
  std::vector<std::string> sessions = {"none", "openbox"};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string k = argv[i], v = argv[i + 1];
    if (k == "--window") {
      window_path = v;
    } else if (k == "--program" && v.find('=') != std::string::npos) {
      subjects.push_back({v.substr(0, v.find('=')), v.substr(v.find('=') + 1)});
    } else if (k == "--rounds") {
      rounds = std::atoi(v.c_str());
    } else if (k == "--changes") {
      changes = std::atoi(v.c_str());
    } else if (k == "--sessions") {
      sessions.clear();
      for (std::size_t from = 0; from <= v.size();) {
        const std::size_t comma = std::min(v.find(',', from), v.size());
        sessions.push_back(v.substr(from, comma - from));
        from = comma + 1;
      }
    } else {
      window_path.clear();
      break;
    }
  }
  if (window_path.empty() || subjects.empty() || rounds < 1 || changes < 1) {
    std::fprintf(stderr,
                 "usage: nubrel_property_flood --window PATH --program NAME=PATH [--program NAME=PATH ...]\n"
                 "                             [--rounds N] [--changes N] [--sessions none,openbox]\n");
    return 2;
  }
  subjects.insert(subjects.begin(), {"bare window", window_path});

  // session -> property -> subject -> samples
  std::map<std::string, std::map<std::string, std::map<std::string, samples>>> all;
  for (const std::string& session : sessions) {
    test_support::x_session x(session == "openbox");
    flooder f(x.display_name());
    for (subject& s : subjects) {
      s.pid = test_support::spawn({s.path}, {"DISPLAY=" + x.display_name(), "NUBREL_SHOW_COMMAND"},
                                  x.dir() + "/" + s.name + ".log");
      const bool up = test_support::wait_until([&] {
        if ((s.w = window_of(x.dpy(), s.pid)) == 0) return false;
        XWindowAttributes a;
        return XGetWindowAttributes(x.dpy(), s.w, &a) && a.map_state == IsViewable;
      }, std::chrono::seconds(20));
      if (!up || std::isnan(f.ping(s.w, 20000)) || std::isnan(f.ping(s.w, 20000))) {
        std::fprintf(stderr, "nubrel_property_flood: %s did not come up on %s: %s\n", s.name.c_str(),
                     session.c_str(), test_support::read_file(x.dir() + "/" + s.name + ".log").c_str());
        return 1;
      }
    }
    for (int round = 0; round <= rounds; ++round) {
      for (const property& p : kProperties) {
        for (std::size_t k = 0; k < subjects.size(); ++k) {
          const subject& s = subjects[(k + round) % subjects.size()];
          hostile::request_counter requests(x.display_name(), s.w);
          const double cpu_before = cpu_ms(s.pid);
          f.flood(s.w, p, changes);
          const double ping = f.ping(s.w, 120000);
          // What the subject left to the end of the flood's events is done
          // before it answers the next ping.
          f.ping(s.w, 120000);
          const double cpu = cpu_ms(s.pid) - cpu_before;
          const hostile::request_tally t = requests.finish();
          if (round == 0) continue;  // warm-up
          samples& out = all[session][p.label][s.name];
          out.replies.push_back(static_cast<double>(t.replies()));
          out.cpu.push_back(cpu);
          out.ping.push_back(ping);
        }
      }
    }
    for (subject& s : subjects) {
      test_support::stop(s.pid);
      s.pid = -1;
    }
  }

  std::printf("%d changes of one property of the window, then a ping; medians of %d rounds\n", changes, rounds);
  std::printf("%-10s %-30s %-8s", "server", "property", "measure");
  for (const subject& s : subjects) std::printf(" %14s", s.name.c_str());
  std::printf("\n");
  for (const std::string& session : sessions) {
    for (const property& p : kProperties) {
      const char* names[] = {"replies", "CPU ms", "ping ms"};
      for (int m = 0; m < 3; ++m) {
        std::printf("%-10s %-30s %-8s", session.c_str(), p.label, names[m]);
        for (const subject& s : subjects) {
          const samples& v = all[session][p.label][s.name];
          const double value = median(m == 0 ? v.replies : m == 1 ? v.cpu : v.ping);
          std::printf(" %14.1f", value);
        }
        std::printf("\n");
      }
    }
  }
  return 0;
}
