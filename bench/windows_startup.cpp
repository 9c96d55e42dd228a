// Start-up of Windows programs under Wine on a private Xvfb with openbox,
// measured from outside: Nubrel's 64- and 32-bit programs against the Win32
// floors (bench/win32/floor.c), each started in turn in one Wine prefix whose
// server and desktop process stay up throughout, so that Wine's own session
// start counts for none of them.
//
//   nubrel_windows_startup --wine-run PATH --prefix DIR --logs DIR
//       [--rounds N] [--warmup N] [--trace CHANNELS] NAME=TITLE=EXE...
//
// With --trace, the measured runs have Wine trace CHANNELS (WINEDEBUG's
// syntax) into LOGS/NAME.log, for bench/windows_trace_phases.py to read;
// their own figures are then the traced ones.
//
// Per program and round, in rotating order:
//   first frame   from just before fork until the window (found by its
//                 title among the manager's clients) shows, for the first
//                 time, the pixels it settles on: for Nubrel the panel, the
//                 button and its caption all drawn. Every damage the server
//                 reports on the screen is a cue to read the window back
//                 and compare; nothing polls in a sleep loop.
//   memory        once that frame is up and the program has been left alone
//                 for a moment: Private_Clean + Private_Dirty of the process
//                 that owns the window (its _NET_WM_PID; /proc/PID/smaps_rollup:
//                 the pages no other process maps) and its working set
//                 (VmRSS, which is what Wine gives as WorkingSetSize); a
//                 32-bit program's process is the emulator's where one runs
//                 i386 code, its own memory included
// Each program's settled frame is read in the warm-up rounds, after its
// window has been quiet for a second. The program is then closed as its
// close button would (killed only if it lingers).
//
// Prints one line per program: "NAME frame_ms private_kib working_set_kib
// runs" (medians), and every sample to LOGS/samples.tsv.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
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
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/measures.h"
#include "tests/support/x_session.h"

namespace {

using measures::median;
using measures::now_ms;

using test_support::snapshot;

// The kB figures of the named fields of a /proc file of "Name: value kB" lines, summed.
double kib(const std::string& path, const std::vector<std::string>& names) {
  std::istringstream in(test_support::read_file(path));
  std::string line;
  double sum = 0;
  int found = 0;
  while (std::getline(in, line)) {
    for (const std::string& name : names) {
      if (line.compare(0, name.size() + 1, name + ":") == 0) {
        sum += std::atof(line.c_str() + name.size() + 1);
        ++found;
      }
    }
  }
  return found == static_cast<int>(names.size()) ? sum : NAN;
}

struct program {
  std::string name, title, exe;
  snapshot settled;
  std::vector<double> frame_ms, private_kib, working_set_kib;
  int failures = 0;
};

// A frame as a binary PPM, for a look at what counted as complete.
void write_ppm(const snapshot& s, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << s.width << ' ' << s.height << "\n255\n";
  for (const std::uint32_t p : s.pixels) {
    const char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    out.write(rgb, 3);
  }
}

// Windows may go away under a read-back; such errors only mean "not yet".
int ignore_errors(Display*, XErrorEvent*) { return 0; }

class bench {
 public:
  bench(test_support::x_session& x, std::string wine_run, std::string prefix, std::string logs, std::string trace)
      : x_(x),
        dpy_(x.dpy()),
        wine_run_(std::move(wine_run)),
        prefix_(std::move(prefix)),
        logs_(std::move(logs)),
        trace_(std::move(trace)) {
    int error_base = 0;
    if (!XDamageQueryExtension(dpy_, &damage_event_, &error_base)) throw std::runtime_error("no DAMAGE extension");
    XSetErrorHandler(ignore_errors);
    // The root's damage includes what is drawn in every window on it.
    damage_ = XDamageCreate(dpy_, DefaultRootWindow(dpy_), XDamageReportNonEmpty);
    XSync(dpy_, False);
  }

  // Runs `p` once; with `settle`, first reads the frame it settles on. False
  // when its window never showed that frame.
  bool run(program& p, bool settle, bool record) {
    idle_for(100);
    const std::string log = logs_ + "/" + p.name + ".log";
    const double t0 = now_ms();
    std::vector<std::string> env{"DISPLAY=" + x_.display_name()};
    if (record && !trace_.empty()) env.push_back("WINE_RUN_DEBUG=" + trace_);
    const pid_t pid = test_support::spawn({"bash", wine_run_, prefix_, p.exe}, env, log);
    Window w = 0;
    double frame = -1;
    const double deadline = t0 + 60000;
    auto look = [&]() {
      if (w == 0) w = x_.find_window(p.title);
      if (w == 0) return false;
      if (settle) return false;
      const snapshot s = x_.grab(w);
      return s.width == p.settled.width && s.height == p.settled.height && s.pixels == p.settled.pixels;
    };
    bool ok = false;
    if (settle) {
      // Quiet for a second once the window is there: that is its frame.
      double last = now_ms();
      ok = pump(deadline, [&](bool damaged) {
        if (damaged) last = now_ms();
        look();
        return w != 0 && now_ms() - last > 1000;
      });
      if (ok) p.settled = x_.grab(w);
      ok = ok && p.settled.width > 0;
      if (ok) write_ppm(p.settled, logs_ + "/" + p.name + "-frame.ppm");
    } else {
      ok = pump(deadline, [&](bool) {
        if (!look()) return false;
        frame = now_ms() - t0;
        return true;
      });
    }
    double private_kib = NAN, working_set_kib = NAN;
    if (ok) {
      idle_for(500);
      // The window's own process: Wine starts a 32-bit program from a
      // 64-bit start.exe, which only waits for it.
      const std::vector<long> owner = x_.cardinals(w, "_NET_WM_PID");
      const long measured = owner.empty() || owner[0] <= 0 ? pid : owner[0];
      const std::string proc = "/proc/" + std::to_string(measured);
      private_kib = kib(proc + "/smaps_rollup", {"Private_Clean", "Private_Dirty"});
      working_set_kib = kib(proc + "/status", {"VmRSS"});
    }
    close(pid, w);
    if (!ok) {
      ++p.failures;
      std::fprintf(stderr, "nubrel_windows_startup: %s showed no settled frame (log %s)\n", p.name.c_str(),
                   log.c_str());
      return false;
    }
    if (record) {
      p.frame_ms.push_back(frame);
      p.private_kib.push_back(private_kib);
      p.working_set_kib.push_back(working_set_kib);
      samples_ << p.name << '\t' << frame << '\t' << private_kib << '\t' << working_set_kib << '\n';
      samples_.flush();
    }
    return true;
  }

  void open_samples() {
    samples_.open(logs_ + "/samples.tsv");
    samples_ << "program\tframe_ms\tprivate_kib\tworking_set_kib\n";
  }

 private:
  // Calls `done` on every damage the server reports (true) and whenever the
  // connection has been quiet for 50 ms (false), until it says so (then
  // true) or `deadline` passes (false).
  bool pump(double deadline, const std::function<bool(bool)>& done) {
    for (;;) {
      bool damaged = false;
      while (XPending(dpy_) > 0) {
        XEvent e;
        XNextEvent(dpy_, &e);
        if (e.type == damage_event_ + XDamageNotify) damaged = true;
      }
      if (damaged) {
        XDamageSubtract(dpy_, damage_, None, None);
        if (done(true)) return true;
        continue;
      }
      const double left = deadline - now_ms();
      if (left <= 0) return false;
      pollfd fd{ConnectionNumber(dpy_), POLLIN, 0};
      const double wait = std::min(left, 50.0);
      timespec t{0, static_cast<long>(wait * 1e6)};
      if (ppoll(&fd, 1, &t, nullptr) == 0 && done(false)) return true;
    }
  }

  void idle_for(double ms) {
    const double until = now_ms() + ms;
    pump(until, [&](bool) { return now_ms() >= until; });
  }

  // Closes the program's window as its close button would and waits for
  // the process; stops it when it lingers.
  void close(pid_t pid, Window w) {
    if (w != 0) x_.send_delete(w);
    int status = 0;
    if (!test_support::wait_for_exit(pid, std::chrono::seconds(20), status)) test_support::stop(pid);
  }

  test_support::x_session& x_;
  Display* dpy_;
  std::string wine_run_, prefix_, logs_, trace_;
  int damage_event_ = 0;
  Damage damage_ = 0;
  std::ofstream samples_;
};

int usage() {
  std::fputs("usage: nubrel_windows_startup --wine-run PATH --prefix DIR --logs DIR [--rounds N] [--warmup N] "
             "[--trace CHANNELS] NAME=TITLE=EXE...\n",
             stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string wine_run, prefix, logs, trace;
  int rounds = 9, warmup = 1;
  std::vector<program> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error(a + " needs a value");
      return argv[++i];
    };
    if (a == "--wine-run") wine_run = value();
    else if (a == "--prefix") prefix = value();
    else if (a == "--logs") logs = value();
    else if (a == "--rounds") rounds = std::atoi(value().c_str());
    else if (a == "--warmup") warmup = std::atoi(value().c_str());
    else if (a == "--trace") trace = value();
    else {
      const auto one = a.find('='), two = a.find('=', one == std::string::npos ? 0 : one + 1);
      if (one == std::string::npos || two == std::string::npos) return usage();
      program p;
      p.name = a.substr(0, one);
      p.title = a.substr(one + 1, two - one - 1);
      p.exe = a.substr(two + 1);
      programs.push_back(std::move(p));
    }
  }
  if (wine_run.empty() || prefix.empty() || logs.empty() || programs.empty() || rounds < 1) return usage();

  test_support::x_session x(true, logs);
  const std::vector<std::string> display{"DISPLAY=" + x.display_name()};
  // The prefix, made once, and its server, which stays up until the end.
  int status = 0;
  const pid_t made = test_support::spawn({"bash", wine_run, prefix, "cmd", "/c", "exit"}, display, logs + "/prefix.log");
  test_support::wait_for_exit(made, std::chrono::seconds(300), status);
  const pid_t server =
      test_support::spawn({"bash", wine_run, prefix, "wineserver", "-p", "-f"}, display, logs + "/wineserver.log");
  int code = 0;
  {
    bench b(x, wine_run, prefix, logs, trace);
    // The first program also starts Wine's desktop process, which stays.
    for (program& p : programs) {
      if (!b.run(p, true, false)) code = 1;
    }
    for (int i = 0; i < warmup; ++i) {
      for (program& p : programs) b.run(p, false, false);
    }
    b.open_samples();
    for (int r = 0; r < rounds; ++r) {
      for (std::size_t k = 0; k < programs.size(); ++k) b.run(programs[(k + r) % programs.size()], false, true);
    }
  }
  const pid_t kill = test_support::spawn({"bash", wine_run, prefix, "wineserver", "-k"}, display, logs + "/wineserver.log");
  test_support::wait_for_exit(kill, std::chrono::seconds(30), status);
  if (!test_support::wait_for_exit(server, std::chrono::seconds(30), status)) test_support::stop(server);
  for (const program& p : programs) {
    std::printf("%s %.1f %.0f %.0f %zu\n", p.name.c_str(), median(p.frame_ms), median(p.private_kib),
                median(p.working_set_kib), p.frame_ms.size());
    if (p.failures > 0) code = 1;
  }
  return code;
}
