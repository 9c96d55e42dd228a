// Starting the program natively or under Wine on the tests' X server, and
// waiting for its window to be drawn.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "tests/support/program_session.h"

#include <X11/Xlib.h>
#include <sys/wait.h>

#include "tests/support/face_reading.h"

namespace test_support {

namespace {

// Answered pings in a row over which the pixels must stay the same.
constexpr int kQuietPings = 5;

// Keeps the first four characters of the seconds as to_string prints them: 10000 ms gives
// "10.000000" and so "10.0 s", and 500 ms gives "0.50 s".
std::string Seconds(std::chrono::milliseconds ms) { return std::to_string(ms.count() / 1000.0).substr(0, 4) + " s"; }

}  // namespace

program_session::program_session(x_session& x, runner how) : x_(x), how_(std::move(how)) {}

program_session::~program_session() { stop(); }

std::string program_session::output() const { return log_.empty() ? std::string() : read_file(log_); }

Window program_session::launch(std::vector<std::string> argv, const launch_options& o) {
  // Ends any earlier run and, under Wine, the prefix's server before the state below is reset.
  stop();
  failure_.clear();
  window_ = 0;
  patience_ = o.patience;
  log_ = x_.dir() + "/program.log";
  std::vector<std::string> env = o.env;
  bool show_given = false;
  // rfind at position 0 is a prefix test, so both "NUBREL_SHOW_COMMAND=..." and the bare name
  // count as given; otherwise the bare name is added, which removes the variable.
  for (const std::string& v : env) show_given |= v.rfind("NUBREL_SHOW_COMMAND", 0) == 0;
  if (!show_given) env.push_back("NUBREL_SHOW_COMMAND");
  env.push_back("DISPLAY=" + x_.display_name());
  if (how_.under_wine()) {
    // Under Wine the command becomes bash, the wine-run script and the prefix, then start /wait,
    // the options and /unix when there are options, then argv.
    std::vector<std::string> full{"bash", how_.wine_run, how_.prefix};
    if (!o.start_options.empty()) {
      full.push_back("start");
      full.push_back("/wait");
      full.insert(full.end(), o.start_options.begin(), o.start_options.end());
      full.push_back("/unix");
    }
    full.insert(full.end(), argv.begin(), argv.end());
    argv = std::move(full);
  }
  pid_ = spawn(argv, env, log_);

  // Under Wine the first start in a prefix makes it; that is worth waiting for.
  const auto find_patience = how_.under_wine() ? std::max(o.patience, std::chrono::milliseconds(60'000)) : o.patience;
  Window w = 0;
  if (!wait_until([&] { return (w = x_.find_window(o.title)) != 0; }, find_patience)) {
    failure_ = "no window titled " + o.title + " within " + Seconds(find_patience) + "; it said: " + output();
    return 0;
  }
  window_ = w;
  // Without focused, neither mapping nor focus is awaited and nothing is settled.
  if (!o.focused) return w;
  const bool mapped = wait_until([&] {
    XWindowAttributes a;
    return XGetWindowAttributes(x_.dpy(), w, &a) && a.map_state == IsViewable;
  }, o.patience);
  if (!mapped || !wait_until([&] { return x_.focused() == w; }, o.patience)) {
    failure_ = std::string(mapped ? "the window never got the focus" : "the window was never mapped") +
               " within " + Seconds(o.patience);
    return 0;
  }
  // settle may record a failure, and then launch returns 0 even though window() already gives the
  // window.
  settle(w);
  return failure_.empty() ? w : 0;
}

snapshot program_session::settle(Window w) {
  if (w == 0) w = window_;
  // One deadline covers every ping, so a settle lasts at most patience_ however often the pixels
  // change.
  const auto deadline = std::chrono::steady_clock::now() + patience_;
  snapshot last = x_.grab(w);
  int quiet = 0;
  while (quiet < kQuietPings) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || x_.ping(w, left) < 0) {
      failure_ = "the program did not settle within " + Seconds(patience_) + " (pings unanswered or pixels changing)";
      ADD_FAILURE() << failure_;
      return last;
    }
    snapshot now = x_.grab(w);
    // The count restarts on any change and on an empty grab, so kQuietPings equal grabs in a row
    // are needed; a change after the third ping means five more pings.
    quiet = now.width > 0 && now.pixels == last.pixels ? quiet + 1 : 0;
    last = std::move(now);
  }
  return last;
}

snapshot program_session::after(const std::function<void()>& act) {
  act();
  return settle();
}

int program_session::shown_face() const { return shown_face(stored_layout().panel); }

int program_session::shown_face(const box& panel) const {
  const snapshot s = x_.grab(window_);
  return FaceInPanel(panel, s.width, s.height, [&](int x, int y) { return s.at(x, y); });
}

std::optional<int> program_session::exit_status(std::chrono::milliseconds timeout) {
  int status = 0;
  if (pid_ <= 0 || !wait_for_exit(pid_, timeout, status)) return std::nullopt;
  // Cleared so that stop() does not act on the ended process later.
  pid_ = -1;
  return status;
}

void program_session::stop() {
  // The prefix's server is killed even when no program is running.
  if (pid_ > 0) test_support::stop(pid_);
  pid_ = -1;
  // Wine's server and desktop process belong to this X server; they go too.
  if (how_.under_wine()) wine({"wineserver", "-k"});
}

int program_session::wine(const std::vector<std::string>& argv, std::string* output) {
  std::vector<std::string> full{"bash", how_.wine_run, how_.prefix};
  // wineserver is run directly with WINEPREFIX set, not through the wine-run script.
  if (!argv.empty() && argv[0] == "wineserver") full = {"env", "WINEPREFIX=" + how_.prefix};
  full.insert(full.end(), argv.begin(), argv.end());
  // The counter is shared by every session in the process, so successive runs write separate logs
  // rather than one over another.
  static int runs = 0;
  const std::string log = x_.dir() + "/wine-" + std::to_string(++runs) + ".log";
  const pid_t pid = spawn(full, {"DISPLAY=" + x_.display_name()}, log);
  int status = 0;
  if (!wait_for_exit(pid, std::chrono::seconds(60), status)) {
    test_support::stop(pid);
    return -1;
  }
  if (output) *output = read_file(log);
  // A run ended by a signal gives -1, as a time-out does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace test_support
