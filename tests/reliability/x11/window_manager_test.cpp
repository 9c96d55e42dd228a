// The program when its window manager misbehaves: one that holds the screen
// but never answers the request for frame extents, one that reports its
// frame late, one without the WM_S0 selection, one without EWMH, and one
// that restarts while the window is open.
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
#include "tests/support/form_layout.h"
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

// A window by title anywhere below the root, inside frames too.
Window FindTitled(const x_session& x, const std::string& title, Window from = 0) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned n = 0;
  if (!XQueryTree(x.dpy(), from ? from : DefaultRootWindow(x.dpy()), &root, &parent, &children, &n)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < n && !found; ++i) {
    if (x.bytes(children[i], "_NET_WM_NAME") == title) found = children[i];
  }
  for (unsigned i = 0; i < n && !found; ++i) found = FindTitled(x, title, children[i]);
  if (children) XFree(children);
  return found;
}

bool Viewable(const x_session& x, Window w) {
  XWindowAttributes a;
  return XGetWindowAttributes(x.dpy(), w, &a) && a.map_state == IsViewable;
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

// Starts the program under `wm` with `env` added, and waits until its
// window is viewable (or, `iconic`, until the manager has it as an icon).
struct Managed {
  x_session& x;
  pid_t pid = -1;
  Window w = 0;
  Managed(x_session& session, const std::vector<std::string>& env, bool iconic = false) : x(session) {
    std::vector<std::string> all = {"DISPLAY=" + x.display_name()};
    all.insert(all.end(), env.begin(), env.end());
    pid = spawn({NUBREL_PROGRAM}, all, x.dir() + "/nubrel.log");
    EXPECT_TRUE(wait_until([&] {
      if ((w = FindTitled(x, "Nubrel")) == 0) return false;
      return iconic ? x.wm_state(w) == IconicState : Viewable(x, w);
    }, 10s)) << read_file(x.dir() + "/nubrel.log");
  }
  ~Managed() { stop(pid); }
  // The frame is where and as large as stored, once the program has
  // followed what the manager reported; and stays so.
  bool FrameEndsAtTheStoredRectangle() {
    const box stored = stored_layout().outer;
    if (!wait_until([&] { return x.frame_of(w) == stored; })) return false;
    x.ping(w);
    x.ping(w);
    return x.frame_of(w) == stored;
  }
};

std::string Describe(const box& b) {
  return std::to_string(b.x) + "," + std::to_string(b.y) + " " + std::to_string(b.width) + "x" +
         std::to_string(b.height);
}

// Managers that answer the request for frame extents with none, and say
// what the frame really is a moment later: the window follows the later
// report, so that frame and window cover the stored 132 x 190.
TEST(WindowManagerFaults, FrameExtentsThatChangeAfterTheFirstAnswerAreFollowed) {
  struct row {
    const char* name;
    frame_sides first, then;
    std::chrono::milliseconds after;
  };
  const row rows[] = {
      {"extents 5 ms after none", {0, 0, 0, 0}, {1, 1, 22, 1}, 5ms},
      {"extents 80 ms after none", {0, 0, 0, 0}, {0, 0, 23, 5}, 80ms},
      {"a thicker frame after a thin one", {1, 1, 1, 1}, {4, 4, 24, 4}, 30ms},
  };
  for (const row& r : rows) {
    x_session x(false);
    fake_window_manager wm(x.display_name(), fake_window_manager::late_extents(r.first, r.then, r.after));
    Managed m(x, {"NUBREL_SHOW_COMMAND"});
    ASSERT_NE(m.w, 0u) << r.name;
    EXPECT_TRUE(m.FrameEndsAtTheStoredRectangle()) << r.name << ": frame " << Describe(x.frame_of(m.w));
  }
}

// Once someone else has sized the window, a frame reported later leaves it
// at their size.
TEST(WindowManagerFaults, ASizeGivenByTheUserOutlastsLaterFrameExtents) {
  x_session x(false);
  fake_window_manager wm(x.display_name(),
                         fake_window_manager::late_extents({0, 0, 0, 0}, {4, 4, 20, 4}, 1500ms));
  Managed m(x, {"NUBREL_SHOW_COMMAND"});
  ASSERT_NE(m.w, 0u);
  // The user drags the frame before the manager reports it.
  XResizeWindow(x.dpy(), m.w, 100, 120);
  x.sync();
  ASSERT_TRUE(wait_until([&] { return x.client_of(m.w).width == 100; }));
  ASSERT_TRUE(wait_until([&] { return x.cardinals(m.w, "_NET_FRAME_EXTENTS") == std::vector<long>{4, 4, 20, 4}; }));
  x.ping(m.w);
  x.ping(m.w);
  EXPECT_EQ(x.client_of(m.w).width, 100);
  EXPECT_EQ(x.client_of(m.w).height, 120);
}

// A manager without WM_S0 is not waited for: the window maps at the full
// outer size and is shrunk once the frame is reported. Started minimised,
// the shrink comes while the window is an icon, and such managers drop it;
// shown normal the first time, the window asks again.
TEST(WindowManagerFaults, WithoutTheSelectionTheFrameFitsOnceTheWindowIsShown) {
  for (const bool minimized : {false, true}) {
    x_session x(false);
    fake_window_manager wm(x.display_name(), fake_window_manager::no_selection({1, 1, 23, 1}));
    Managed m(x, {minimized ? "NUBREL_SHOW_COMMAND=minimized" : "NUBREL_SHOW_COMMAND"}, minimized);
    ASSERT_NE(m.w, 0u);
    if (minimized) {
      // The program has read the frame while iconic; then the user restores it.
      ASSERT_GE(x.ping(m.w), 0);
      ASSERT_GE(x.ping(m.w), 0);
      wm.restore(m.w);
      ASSERT_TRUE(wait_until([&] { return Viewable(x, m.w); }));
    }
    EXPECT_TRUE(m.FrameEndsAtTheStoredRectangle())
        << (minimized ? "started minimised" : "started normal") << ": frame " << Describe(x.frame_of(m.w));
  }
}

// A manager that knows no EWMH ignores the maximised state: the window
// takes the screen's size itself. Without _NET_WM_ICON, it shows the icon
// from WM_HINTS.
TEST(WindowManagerFaults, WithoutEwmhAMaximisedStartFillsTheScreenFrameAndAllAndTheIconIsInTheHints) {
  x_session x(false);
  fake_window_manager wm(x.display_name(), fake_window_manager::no_ewmh({2, 2, 20, 2}));
  Managed m(x, {"NUBREL_SHOW_COMMAND=maximized"});
  ASSERT_NE(m.w, 0u);
  // The frame (2, 2, 20, 2 here) around the client covers the screen.
  EXPECT_TRUE(wait_until([&] { return x.client_of(m.w) == box{2, 20, 1024 - 2 - 2, 768 - 20 - 2}; }))
      << "client " << Describe(x.client_of(m.w));
  XWMHints* hints = XGetWMHints(x.dpy(), m.w);
  ASSERT_NE(hints, nullptr);
  EXPECT_EQ(hints->flags & (IconPixmapHint | IconMaskHint), IconPixmapHint | IconMaskHint);
  if (hints->flags & IconPixmapHint) {
    Window root = 0;
    int px = 0, py = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    ASSERT_TRUE(XGetGeometry(x.dpy(), hints->icon_pixmap, &root, &px, &py, &width, &height, &border, &depth));
    EXPECT_EQ(width, 32u);
    EXPECT_EQ(height, 32u);
  }
  XFree(hints);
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
