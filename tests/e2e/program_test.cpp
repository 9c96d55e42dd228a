// The program itself on a private Xvfb with openbox, as a user meets it: its
// window, place and focus, rolling by keys and mouse, scaling, scroll bars,
// show commands, closing, and how it ends when X is missing or goes away.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/face_reading.h"
#include "tests/support/form_layout.h"
#include "tests/support/program_fixture.h"
#include "tests/support/window_reading.h"
#include "tests/support/x_session.h"

namespace {

using namespace test_support;

// Where the controls stand at 96 pixels per inch, client coordinates.
const box kPanel = stored_layout().panel;
const box kButton = stored_layout().button;

class ProgramTest : public program_fixture {
 protected:
  // Starts the program and waits for its window to be managed; with
  // `focused`, also for the focus and its first frame.
  Window Launch(std::vector<std::string> env = {}, bool focused = true,
               const std::string& program = NUBREL_PROGRAM) {
    launch_options o;
    o.env = std::move(env);
    o.focused = focused;
    const Window w = program_->launch({program}, o);
    EXPECT_NE(w, 0u) << program_->failure();
    return w;
  }

  snapshot Settle(Window w) { return program_->settle(w); }

  // The exit status once the program ended by itself within `timeout`.
  std::optional<int> ExitStatus(std::chrono::milliseconds timeout = 10s) { return program_->exit_status(timeout); }

  // A snapshot after the input `act` has had its effect.
  snapshot After(Window w, const std::function<void()>& act) {
    act();
    return Settle(w);
  }
};

TEST_F(ProgramTest, ItsWindowSaysWhoItIsAndStandsAtItsPlace) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(x_->bytes(w, "WM_CLASS"), std::string("nubrel\0Nubrel\0", 14));
  EXPECT_EQ(x_->cardinals(w, "_NET_WM_PID"), (std::vector<long>{program_->pid()}));
  EXPECT_TRUE(x_->has_atom(w, "WM_PROTOCOLS", "WM_DELETE_WINDOW"));
  EXPECT_TRUE(x_->has_atom(w, "WM_PROTOCOLS", "_NET_WM_PING"));
  EXPECT_EQ(x_->frame_of(w), stored_layout().outer);
  EXPECT_FALSE(x_->cardinals(w, "_NET_WM_ICON").empty()) << "the die icon";
}

// A file name that starts with a dot cuts to an empty title; the class is
// then the file name as it is, never empty.
TEST_F(ProgramTest, AProgramNamedWithALeadingDotHasItsFileNameAsItsClass) {
  const std::string copy = x_->dir() + "/.hidden";
  std::filesystem::copy_file(NUBREL_PROGRAM, copy, std::filesystem::copy_options::overwrite_existing);
  const Window w = Launch({}, false, copy);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(x_->bytes(w, "WM_CLASS"), std::string(".hidden\0.hidden\0", 16));
}

TEST_F(ProgramTest, TheButtonHasTheFocusAtStart) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const snapshot start = x_->grab(w);
  EXPECT_TRUE(HasDottedRow(start, kButton)) << "a focus rectangle on the button";
  EXPECT_FALSE(HasDottedRow(start, kPanel));

  // Another window takes the focus: the rectangle goes.
  Display* dpy = x_->dpy();
  const Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 600, 100, 200, 200, 0, 0, 0);
  XMapWindow(dpy, other);
  x_->sync();
  ASSERT_TRUE(wait_until([&] { return x_->focused() == other; }));
  EXPECT_FALSE(HasDottedRow(Settle(w), kButton));
}

TEST_F(ProgramTest, EnterSpaceAndAClickRoll) {
  for (const roll_input& r : RollInputs(kButton)) {
    // A fresh program each time: the first roll always replaces the empty
    // panel, where a second could show the same face again.
    const Window w = Launch();
    ASSERT_NE(w, 0u) << r.name;
    const snapshot before = x_->grab(w);
    const snapshot after = After(w, [&] { r.act(*x_, w); });
    EXPECT_TRUE(after.differs_in(before, kPanel)) << r.name << " shows a face";
    const box outside{kPanel.x + kPanel.width + 2, 0, 10, kButton.y};
    EXPECT_FALSE(after.differs_in(before, outside)) << r.name;
    program_->stop();
  }
}

TEST_F(ProgramTest, EachRollShowsOneFaceAndAllSixTurnUp) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  // The face shown, told from the panel's pixels alone (0 for none or a
  // picture that is not one of the six).
  auto shown_face = [&] { return program_->shown_face(); };
  // A ping answered means the program has handled every event sent before
  // it; its frame follows as soon as its queue is empty.
  auto round_trip = [&] { return x_->ping(w) >= 0; };
  EXPECT_EQ(shown_face(), 0) << "no face at start";
  int counts[7] = {};
  // Missing one of six faces in 300 fair rolls has a chance of 6 * (5/6)^300.
  for (int i = 0; i < 300; ++i) {
    x_->tap(XK_Return);
    ASSERT_TRUE(round_trip()) << "roll " << i << ": the program stopped answering";
    Settle(w);
    const int face = shown_face();
    ASSERT_NE(face, 0) << "roll " << i << " shows no face";
    ++counts[face];
  }
  std::printf("faces over 300 rolls: %d %d %d %d %d %d\n", counts[1], counts[2], counts[3],
              counts[4], counts[5], counts[6]);
  for (int f = 1; f <= 6; ++f) EXPECT_GT(counts[f], 0) << "face " << f << " never turned up";
}

TEST_F(ProgramTest, CompletesTheLaunchersStartUpAndKeepsTheUserTime) {
  Display* dpy = x_->dpy();
  const Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, PropertyChangeMask);
  x_->sync();
  const std::string id = "launcher-42 \"quoted\"_TIME0";
  const Window w = Launch({"DESKTOP_STARTUP_ID=" + id});
  ASSERT_NE(w, 0u);
  EXPECT_EQ(x_->bytes(w, "_NET_STARTUP_ID"), id);

  std::string message;
  bool ended = false;
  EXPECT_TRUE(wait_until([&] {
    XEvent e;
    while (!ended && XCheckTypedEvent(dpy, ClientMessage, &e)) {
      const Atom type = e.xclient.message_type;
      if (type == x_->atom("_NET_STARTUP_INFO_BEGIN")) message.clear();
      if (type != x_->atom("_NET_STARTUP_INFO_BEGIN") && type != x_->atom("_NET_STARTUP_INFO")) continue;
      for (int i = 0; i < 20 && !ended; ++i) {
        if (e.xclient.data.b[i] == 0) ended = true;
        else message += e.xclient.data.b[i];
      }
    }
    return ended;
  }));
  EXPECT_EQ(message, "remove: ID=\"launcher-42 \\\"quoted\\\"_TIME0\"");

  x_->tap(XK_Return);
  Settle(w);
  const auto times = x_->cardinals(w, "_NET_WM_USER_TIME");
  ASSERT_EQ(times.size(), 1u);
  EXPECT_GT(times[0], 0);
}

TEST_F(ProgramTest, AfterAnArrowKeyEnterDoesNothingUntilTab) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const snapshot start = x_->grab(w);
  const snapshot moved = After(w, [&] { x_->tap(XK_Right); });
  const snapshot entered = After(w, [&] { x_->tap(XK_Return); });
  EXPECT_FALSE(entered.differs_in(moved, kPanel)) << "Enter after an arrow key";
  After(w, [&] { x_->tap(XK_Tab); });
  const snapshot rolled = After(w, [&] { x_->tap(XK_Return); });
  EXPECT_TRUE(rolled.differs_in(start, kPanel)) << "Enter after Tab";
}

TEST_F(ProgramTest, ControlsScaleWithXftDpi) {
  struct row {
    int dpi;
    box panel;
    box button;
  };
  const row rows[] = {
      {96, kPanel, kButton},
      // DejaVu Sans at 14 px: "0" is 16 high, 13 at 96 pixels per inch.
      {120, scaled_layout(16).panel, scaled_layout(16).button},
  };
  for (const row& r : rows) {
    x_->set_resources("Xft.dpi:\t" + std::to_string(r.dpi) + "\n");
    const Window w = Launch();
    ASSERT_NE(w, 0u);
    // Room for everything, so that no scroll bar hides an edge.
    XResizeWindow(x_->dpy(), w, 300, 300);
    x_->sync();
    ASSERT_TRUE(wait_until([&] { return x_->client_of(w).width == 300; }));
    const auto outlines = Outlines(Settle(w));
    ASSERT_EQ(outlines.size(), 2u) << r.dpi << " dpi: the panel and the button, nothing else";
    EXPECT_EQ(outlines[0], r.panel) << r.dpi << " dpi: panel";
    EXPECT_EQ(outlines[1], r.button) << r.dpi << " dpi: button";
    program_->stop();
  }
}

TEST_F(ProgramTest, ASmallWindowGetsScrollBars) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const snapshot full = x_->grab(w);
  const std::uint32_t bg = full.at(1, 1);
  const auto strip_used = [&](const snapshot& s, box b) {
    int used = 0;
    for (int y = b.y; y < b.y + b.height; ++y) {
      for (int x = b.x; x < b.x + b.width; ++x) used += s.at(x, y) != bg;
    }
    return used;
  };
  EXPECT_EQ(strip_used(full, {full.width - 16, 0, 16, full.height}), 0) << "no bars at full size";

  XResizeWindow(x_->dpy(), w, 90, 120);
  x_->sync();
  ASSERT_TRUE(wait_until([&] { return x_->client_of(w).width == 90; }));
  const snapshot small = Settle(w);
  ASSERT_EQ(small.width, 90);
  ASSERT_EQ(small.height, 120);
  const box right{90 - 16, 0, 16, 120 - 16};
  const box bottom{0, 120 - 16, 90 - 16, 16};
  // A bar is drawn over all of its strip: every row of the right one and
  // every column of the bottom one has its pixels.
  for (int y = right.y; y < right.y + right.height; ++y) {
    EXPECT_GT(strip_used(small, {right.x, y, right.width, 1}), 0) << "right bar, row " << y;
  }
  for (int x = bottom.x; x < bottom.x + bottom.width; ++x) {
    EXPECT_GT(strip_used(small, {x, bottom.y, 1, bottom.height}), 0) << "bottom bar, column " << x;
  }
  // Both bars end on the window's edge, arrows and all: the corner between
  // them is plain, the strips' outer lines are not.
  EXPECT_GT(strip_used(small, {89, 0, 1, 104}), 50);
  EXPECT_GT(strip_used(small, {0, 119, 74, 1}), 40);
}

TEST_F(ProgramTest, ShowCommandsFromTheEnvironment) {
  {
    const Window w = Launch({"NUBREL_SHOW_COMMAND=maximized"});
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT"));
    EXPECT_TRUE(x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ"));
    EXPECT_TRUE(wait_until([&] { return x_->frame_of(w).width == 1024; }));
    EXPECT_EQ(x_->frame_of(w).x, 0);
    program_->stop();
  }
  {
    const Window w = Launch({"NUBREL_SHOW_COMMAND=minimized"}, false);
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_until([&] { return x_->wm_state(w) == IconicState; }));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(x_->wm_state(w), IconicState);
    EXPECT_TRUE(x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"));
    EXPECT_NE(x_->focused(), w);
  }
}

TEST_F(ProgramTest, WaitingForInputItUsesNoCpu) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const long before = cpu_ticks(program_->pid());
  std::this_thread::sleep_for(1s);
  // A loop polling for events would burn most of the second's 100 ticks.
  EXPECT_LE(cpu_ticks(program_->pid()) - before, 2);
  const std::string state = read_file("/proc/" + std::to_string(program_->pid()) + "/stat");
  EXPECT_EQ(state.substr(state.rfind(')') + 2, 1), "S") << "asleep, waiting for the server";
}

TEST_F(ProgramTest, TheCloseButtonEndsItWithCodeZero) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  x_->send_delete(w);
  const auto status = ExitStatus();
  ASSERT_TRUE(status.has_value()) << "still running after the close button";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_EQ(program_->output(), "");
}

TEST_F(ProgramTest, LosingTheServerEndsItWithAClearLine) {
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const std::string name = x_->display_name();
  x_->kill_server();
  const auto status = ExitStatus();
  ASSERT_TRUE(status.has_value()) << "hangs after the X server went away";
  ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_NE(WEXITSTATUS(*status), 0);
  EXPECT_EQ(program_->output(), "nubrel: lost the connection to X display \"" + name +
                                 "\"; the X server went away\n");
}

TEST(ProgramWithoutX, NoDisplaySaysWhatToDo) {
  const std::string dir = make_scratch_dir();
  const std::string log = dir + "/nubrel.log";
  const pid_t pid = spawn({NUBREL_PROGRAM}, {"DISPLAY"}, log);
  int status = 0;
  ASSERT_TRUE(wait_for_exit(pid, 10s, status));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_EQ(read_file(log),
            "nubrel: cannot open X display \"(unset)\": DISPLAY is not set; set DISPLAY to a running "
            "X server, or run under xvfb-run\n");
  std::filesystem::remove_all(dir);
}

}  // namespace
