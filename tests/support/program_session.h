// The program under test on a tests' X session (x_session): started
// natively or under Wine, its main window found and settled, the face it
// shows read back, and how it ended. Everything it starts it stops again;
// under Wine that includes the prefix's server, before the X server goes.
//
// Settled means: the window shows the same pixels after each of several
// _NET_WM_PINGs in a row that the program answered. The native program and
// Wine answer a ping from the thread that handles input and draws, as they
// pass through their event loop; a frame that input asked for is drawn and
// shown within a few such passes (Wine queues the input as a message on one
// pass, dispatches it on the next, paints when the queue is empty and puts
// the window's pixels on the screen before it waits again).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/x_session.h"

namespace test_support {

// How a program is run: natively, or by tests/win32/wine-run in a prefix.
struct runner {
  std::string wine_run;  // empty: natively
  std::string prefix;
  bool under_wine() const { return !wine_run.empty(); }
  static runner native() { return {}; }
  static runner wine(std::string wine_run, std::string prefix) { return {std::move(wine_run), std::move(prefix)}; }
};

struct launch_options {
  // Changes to the environment ("NAME=value", or "NAME" to remove it).
  // NUBREL_SHOW_COMMAND is removed unless given here.
  std::vector<std::string> env;
  // Under Wine: options for Wine's start (/max, /min), as a shortcut's
  // "Run" setting would give them.
  std::vector<std::string> start_options;
  std::string title = "Nubrel";
  // Also wait for the window to have the focus and its first frame drawn.
  bool focused = true;
  // Longest wait for the window, the focus and each settle.
  std::chrono::milliseconds patience = std::chrono::seconds(10);
};

class program_session {
 public:
  explicit program_session(x_session& x, runner how = runner::native());
  ~program_session();
  program_session(const program_session&) = delete;
  program_session& operator=(const program_session&) = delete;

  // Starts `argv` (the program, or a tool wrapping it such as valgrind;
  // under Wine the .exe and its arguments) and waits for its main window:
  // listed by the window manager with `title` and, with `focused`, mapped,
  // focused and settled. 0, with the reason in failure(), when none came.
  Window launch(std::vector<std::string> argv, const launch_options& o = {});
  // The window launch() found.
  Window window() const { return window_; }
  pid_t pid() const { return pid_; }
  // What the program wrote to stdout and stderr (under Wine: with Wine's).
  std::string output() const;
  // Why the last launch or settle failed; empty when none did.
  const std::string& failure() const { return failure_; }

  // Waits until `w` (by default the main window) is settled, and returns
  // its pixels then; a time-out fails the test, and the pixels are the last
  // ones seen.
  snapshot settle(Window w = 0);
  // Does `act`, then settles.
  snapshot after(const std::function<void()>& act);
  // The face (1..6) the main window shows in `panel`, by default where the
  // stored description puts it; 0 for none.
  int shown_face() const;
  int shown_face(const box& panel) const;

  // The program's wait status once it ended by itself within `timeout`.
  std::optional<int> exit_status(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Stops the program (and under Wine the prefix's server).
  void stop();

  // Under Wine: runs `argv` (a Windows program such as reg) in the prefix
  // and waits for it; "wineserver -k" stops the prefix's server. Returns
  // its exit code, and what it wrote in `output` when given; -1 when it did
  // not end within a minute.
  int wine(const std::vector<std::string>& argv, std::string* output = nullptr);
  const runner& how() const { return how_; }

 private:
  x_session& x_;
  runner how_;
  pid_t pid_ = -1;
  Window window_ = 0;
  std::string log_;
  std::string failure_;
  std::chrono::milliseconds patience_{std::chrono::seconds(10)};
};

}  // namespace test_support
