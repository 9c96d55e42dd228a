// The Windows program under Wine on a private Xvfb with openbox, for the
// end-to-end tests: the fixture that starts it in the tests' one Wine prefix,
// drives it through XTest and reads it back from the screen, and runs the
// other programs a test needs in the same prefix.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/face_reading.h"
#include "tests/support/window_reading.h"
#include "tests/support/x_session.h"

namespace windows_program {

using namespace test_support;

// The stored place and outer size; Windows puts its own frame inside them.
constexpr box kOuter{245, 183, 132, 190};
constexpr box kPanel{8, 8, 97, 105};
constexpr box kButton{8, 120, 97, 25};

class WindowsProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { x_ = std::make_unique<x_session>(); }

  void TearDown() override {
    if (pid_ > 0) stop(pid_);
    pid_ = -1;
    // Wine's server and desktop process belong to this X server; they go
    // first.
    Wine({"wineserver", "-k"});
    x_.reset();
  }

  // Runs `argv` under Wine in the tests' prefix (or, for "wineserver", that
  // prefix's server) and waits for it to end.
  void Wine(std::vector<std::string> argv) {
    std::vector<std::string> full{"bash", NUBREL_WINE_RUN, NUBREL_WINEPREFIX};
    if (argv[0] == "wineserver") full = {"env", std::string("WINEPREFIX=") + NUBREL_WINEPREFIX};
    full.insert(full.end(), argv.begin(), argv.end());
    const pid_t pid = spawn(full, {"DISPLAY=" + x_->display_name()}, x_->dir() + "/wine.log");
    int status = 0;
    if (!wait_for_exit(pid, 60s, status)) {
      stop(pid);
      ADD_FAILURE() << "Wine did not finish: " << argv[0];
    }
  }

  // The screen's pixels per inch as Wine reads them at a program's start.
  void SetPixelsPerInch(int ppi) {
    Wine({"reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
          std::to_string(ppi), "/f"});
  }

  // Starts the program (`start_options` go to Wine's start, as a shortcut's
  // "Run" setting would) and waits for its window; with `focused`, also for
  // the focus and the first frame.
  Window Launch(const char* program = NUBREL_WINDOWS_PROGRAM, std::vector<std::string> start_options = {},
                bool focused = true, const char* title = "Nubrel") {
    log_ = x_->dir() + "/nubrel.log";
    std::vector<std::string> argv{"bash", NUBREL_WINE_RUN, NUBREL_WINEPREFIX};
    if (!start_options.empty()) {
      argv.push_back("start");
      argv.push_back("/wait");
      argv.insert(argv.end(), start_options.begin(), start_options.end());
      argv.push_back("/unix");
    }
    argv.push_back(program);
    pid_ = spawn(argv, {"DISPLAY=" + x_->display_name()}, log_);
    Window w = 0;
    EXPECT_TRUE(wait_until([&] { return (w = x_->find_window(title)) != 0; }, 60s))
        << "no window titled " << title << "; Wine said: " << read_file(log_);
    if (w == 0 || !focused) return w;
    EXPECT_TRUE(wait_until([&] { return x_->focused() == w; }, 10s)) << "the window never got the focus";
    Settle(w);
    return w;
  }

  // Waits until the window's pixels stop changing.
  snapshot Settle(Window w) {
    snapshot before = x_->grab(w);
    snapshot now;
    wait_until([&] {
      std::this_thread::sleep_for(150ms);
      now = x_->grab(w);
      const bool same = now.pixels == before.pixels && now.width > 0;
      before = now;
      return same;
    });
    return now;
  }

  snapshot After(Window w, const std::function<void()>& act) {
    act();
    return Settle(w);
  }

  int ShownFace(Window w) const {
    const snapshot s = x_->grab(w);
    return FaceInMainWindow(s.width, s.height, [&](int x, int y) { return s.at(x, y); });
  }

  std::optional<int> ExitStatus(std::chrono::milliseconds timeout = 20s) {
    int status = 0;
    if (!wait_for_exit(pid_, timeout, status)) return std::nullopt;
    pid_ = -1;
    return status;
  }

  // Runs the window peer (another Windows program, tests/win32/window_peer)
  // in the tests' prefix with `args`; its exit code (-1 when it did not end)
  // and what it printed.
  struct peer_result {
    int code = -1;
    std::string out;
  };
  peer_result Peer(std::vector<std::string> args) {
    args.insert(args.begin(), NUBREL_WINDOWS_PEER);
    return WineOutput(std::move(args));
  }
  // The same for any program in the prefix (reg, say).
  peer_result WineOutput(std::vector<std::string> args) {
    const std::string log = x_->dir() + "/peer-" + std::to_string(++peers_) + ".log";
    std::vector<std::string> argv{"bash", NUBREL_WINE_RUN, NUBREL_WINEPREFIX};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = spawn(argv, {"DISPLAY=" + x_->display_name()}, log);
    int status = 0;
    if (!wait_for_exit(pid, 150s, status)) {
      stop(pid);
      return {};
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(log)};
  }

  // The program's working set and private memory in KiB and its CPU time
  // in milliseconds, as Windows counts them (Wine gives no private memory
  // of another process); -1 when they cannot be read.
  struct use {
    long working_set_kib = -1;
    long private_kib = -1;
    long cpu_ms = -1;
  };
  use Use(const char* title = "Nubrel") {
    const peer_result r = Peer({title, "memory"});
    use u;
    if (r.code == 0) std::sscanf(r.out.c_str(), "%ld %ld %ld", &u.working_set_kib, &u.private_kib, &u.cpu_ms);
    return u;
  }

  std::unique_ptr<x_session> x_;
  pid_t pid_ = -1;
  std::string log_;
  int peers_ = 0;
};

}  // namespace windows_program
