// The fixture the tests of the real program against other clients share: a
// private X server with or without openbox, the hostile client on it, a
// fake window manager where a test wants one, and the program started
// there and waited for. Only what this fixture started is stopped.
#pragma once

// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/reliability/x11/hostile_client.h"
#include "tests/support/fake_window_manager.h"
#include "tests/support/form_layout.h"
#include "tests/support/x_session.h"

#ifdef NUBREL_PROGRAM

namespace hostile {

using namespace test_support;

// A window titled `title` at the top level or one level down (in a frame).
inline Window FindTitled(const x_session& x, const std::string& title) {
  Display* dpy = x.dpy();
  std::vector<Window> look = {DefaultRootWindow(dpy)};
  for (int depth = 0; depth < 3; ++depth) {
    std::vector<Window> next;
    for (const Window parent : look) {
      Window root = 0, up = 0, *children = nullptr;
      unsigned n = 0;
      if (!XQueryTree(dpy, parent, &root, &up, &children, &n)) continue;
      for (unsigned i = 0; i < n; ++i) {
        if (x.bytes(children[i], "_NET_WM_NAME") == title) {
          const Window found = children[i];
          XFree(children);
          return found;
        }
        next.push_back(children[i]);
      }
      if (children) XFree(children);
    }
    look = next;
  }
  return 0;
}

inline bool Viewable(const x_session& x, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(x.dpy(), w, &a) && a.map_state == IsViewable;
}

class HostileClients : public ::testing::Test {
 protected:
  void TearDown() override {
    if (pid_ > 0) stop(pid_);
    pid_ = -1;
    wm_.reset();
    hostile_.reset();
    x_.reset();
  }

  void StartX(bool window_manager, const std::string& screen = "1024x768x24") {
    x_ = std::make_unique<x_session>(window_manager, "", screen);
    hostile_ = std::make_unique<hostile::client>(x_->display_name());
  }

  // Starts `program` with `env` ("NAME=value"; NUBREL_SHOW_COMMAND is unset
  // unless given), under an address-space limit where the build allows
  // one, so that a fault that makes it allocate gigabytes fails fast
  // instead of taking the machine's memory; waits until its window is
  // viewable and shows its first frame.
  Window Launch(std::vector<std::string> env = {}, const std::string& program = NUBREL_PROGRAM) {
    log_ = x_->dir() + "/nubrel.log";
#ifdef NUBREL_PROGRAM_SANITIZED
    const std::vector<std::string> argv = {program};
#else
    const std::vector<std::string> argv = {"sh", "-c", "ulimit -v 1048576 && exec \"$0\"", program};
#endif
    bool show_given = false;
    for (const std::string& v : env) show_given |= v.rfind("NUBREL_SHOW_COMMAND", 0) == 0;
    if (!show_given) env.push_back("NUBREL_SHOW_COMMAND");
    env.push_back("DISPLAY=" + x_->display_name());
    pid_ = spawn(argv, env, log_);
    Window w = 0;
    EXPECT_TRUE(wait_until([&] { return (w = FindTitled(*x_, "Nubrel")) != 0 && Viewable(*x_, w); }, 10s))
        << "no viewable window titled Nubrel; the program said: " << read_file(log_);
    // Its first frame: anything but the background the server fills it with.
    EXPECT_TRUE(w == 0 || wait_until([&] {
                  const snapshot s = x_->grab(w);
                  for (const std::uint32_t p : s.pixels) {
                    if (p != s.pixels[0]) return true;
                  }
                  return false;
                }, 10s))
        << "the window shows nothing; the program said: " << read_file(log_);
    return w;
  }

  // Returns once the program has handled everything sent to it so far and
  // painted what that changed: the first answer comes while it takes its
  // events, the second after the paint that follows them.
  void Settled(Window w) {
    ASSERT_GE(x_->ping(w), 0) << "the program does not answer; it said: " << read_file(log_);
    ASSERT_GE(x_->ping(w), 0) << "the program does not answer; it said: " << read_file(log_);
  }

  // The window's pixels once they have stayed the same over three answered
  // pings in a row: what the program was asked to draw is drawn (a resize,
  // say, takes it more than one pass).
  snapshot Quiet(Window w) {
    snapshot last = x_->grab(w);
    for (int quiet = 0, pings = 0; quiet < 3 && pings < 100; ++pings) {
      EXPECT_GE(x_->ping(w), 0) << "the program does not answer; it said: " << read_file(log_);
      snapshot now = x_->grab(w);
      quiet = now.pixels == last.pixels ? quiet + 1 : 0;
      last = std::move(now);
    }
    return last;
  }

  std::optional<int> ExitStatus(std::chrono::milliseconds timeout) {
    int status = 0;
    if (!wait_for_exit(pid_, timeout, status)) return std::nullopt;
    pid_ = -1;
    return status;
  }

  // Holding Space down shows the button pressed: true when that changed the
  // button's pixels, i.e. the program still paints its whole window.
  bool PaintsTheButtonPressed(Window w) {
    // The keys go to the window, as when the user has clicked it.
    XSetInputFocus(x_->dpy(), w, RevertToPointerRoot, CurrentTime);
    Settled(w);
    const snapshot before = x_->grab(w);
    x_->key(XK_space, true);
    // The pressed look, once the program has drawn what the key changed.
    const bool pressed = wait_until([&] {
      Settled(w);
      return x_->grab(w).differs_in(before, stored_layout().button);
    }, 2s);
    x_->key(XK_space, false);
    Settled(w);
    return pressed;
  }

  std::unique_ptr<x_session> x_;
  std::unique_ptr<hostile::client> hostile_;
  std::unique_ptr<fake_window_manager> wm_;
  pid_t pid_ = -1;
  std::string log_;
};

}  // namespace hostile

#endif  // NUBREL_PROGRAM
