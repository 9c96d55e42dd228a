// The program when its window manager misbehaves: one that holds the screen
// but never answers the request for frame extents, and one that restarts
// while the window is open.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/face_reading.h"
#include "tests/support/fake_window_manager.h"
#include "tests/support/x_session.h"

#ifdef NUBREL_PROGRAM

namespace {

using namespace test_support;

// A top-level window by title, for screens where no manager lists them.
Window TopLevelTitled(const x_session& x, const std::string& title) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x.dpy(), DefaultRootWindow(x.dpy()), &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    if (x.bytes(children[i], "_NET_WM_NAME") == title) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

int ShownFace(const snapshot& s) {
  return FaceInMainWindow(s.width, s.height, [&](int x, int y) { return s.at(x, y); });
}

TEST(WindowManagerFaults, AManagerThatNeverAnswersStillGetsTheWindowOpenedInTime) {
  x_session x(/*window_manager=*/false);
  // Holds the screen's window-manager selection and answers nothing.
  Display* dpy = x.dpy();
  fake_window_manager wm(x.display_name(), fake_window_manager::silent());
  ASSERT_NE(XGetSelectionOwner(dpy, x.atom("WM_S0")), static_cast<Window>(None));

  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = spawn({NUBREL_PROGRAM}, {"DISPLAY=" + x.display_name(), "NUBREL_SHOW_COMMAND"},
                          x.dir() + "/nubrel.log");
  Window w = 0;
  const bool opened = wait_until([&] {
    if ((w = TopLevelTitled(x, "Nubrel")) == 0) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
  }, 5s);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("window open %.0f ms after the start, with a silent window manager\n", ms);
  EXPECT_TRUE(opened) << read_file(x.dir() + "/nubrel.log");
  if (opened) {
    // No frame was reported, so the window takes the whole outer size.
    const box client = x.client_of(w);
    EXPECT_EQ(client.width, 132);
    EXPECT_EQ(client.height, 190);
  }
  stop(pid);
}

TEST(WindowManagerFaults, WithoutAnyManagerTheWindowTakesTheKeyboard) {
  x_session x(/*window_manager=*/false);
  const pid_t pid = spawn({NUBREL_PROGRAM}, {"DISPLAY=" + x.display_name(), "NUBREL_SHOW_COMMAND"},
                          x.dir() + "/nubrel.log");
  Window w = 0;
  ASSERT_TRUE(wait_until([&] {
    if ((w = TopLevelTitled(x, "Nubrel")) == 0) return false;
    XWindowAttributes a;
    return XGetWindowAttributes(x.dpy(), w, &a) && a.map_state == IsViewable;
  }, 10s));
  // With no manager to give it, the shown window takes the focus itself.
  EXPECT_TRUE(wait_until([&] { return x.focused() == w; }, 5s));
  ASSERT_GE(x.ping(w, 10s), 0);
  x.tap(XK_Return);
  ASSERT_GE(x.ping(w, 10s), 0);
  EXPECT_TRUE(wait_until([&] { return ShownFace(x.grab(w)) != 0; }, 5s)) << "Enter rolled nothing";
  stop(pid);
}

TEST(WindowManagerFaults, TheWindowSurvivesItsManagerRestarting) {
  x_session x;
  const pid_t pid = spawn({NUBREL_PROGRAM}, {"DISPLAY=" + x.display_name(), "NUBREL_SHOW_COMMAND"},
                          x.dir() + "/nubrel.log");
  Window w = 0;
  ASSERT_TRUE(wait_until([&] { return (w = x.find_window("Nubrel")) != 0; }, 10s));
  ASSERT_TRUE(wait_until([&] { return x.focused() == w; }));

  // openbox --restart makes the running manager let go of every window and
  // take them on again.
  const pid_t restart = spawn({"openbox", "--restart"}, {"DISPLAY=" + x.display_name()},
                              x.dir() + "/restart.log");
  int status = 0;
  ASSERT_TRUE(wait_for_exit(restart, 10s, status));
  auto managed = [&] {
    for (const Window m : x.managed_windows()) {
      if (m == w) return true;
    }
    return false;
  };
  // The manager lets the window go and takes it on again.
  ASSERT_TRUE(wait_until([&] { return managed() && x.frame_of(w).width == 132; }, 10s));
  EXPECT_EQ(x.find_window("Nubrel"), w) << "the same window, still there";

  // And the program still answers: focus it and roll.
  XSetInputFocus(x.dpy(), w, RevertToParent, CurrentTime);
  x.sync();
  ASSERT_TRUE(wait_until([&] { return x.focused() == w; }));
  x.tap(XK_Return);
  ASSERT_GE(x.ping(w, 10s), 0) << "the program stopped answering";
  EXPECT_TRUE(wait_until([&] { return ShownFace(x.grab(w)) != 0; }, 5s));
  EXPECT_FALSE(wait_for_exit(pid, std::chrono::milliseconds(0), status)) << "the program ended";
  stop(pid);
}

}  // namespace

#endif  // NUBREL_PROGRAM
