// The program itself on a private Xvfb with openbox, as a user meets it:
// the cases every build promises (program_cases.cpp) run here against the
// native program, beside what only the X11 program does: the properties its
// window carries, the launcher's start-up notification, every face in a run
// of rolls, scroll bars, sleeping while it waits, and how it ends when X is
// missing or goes away.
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

#include "tests/e2e/program_cases.h"
#include "tests/support/face_reading.h"
#include "tests/support/form_layout.h"
#include "tests/support/program_fixture.h"
#include "tests/support/window_reading.h"
#include "tests/support/x_session.h"

namespace {

using namespace test_support;
using program_cases::ProgramTest;

// The native program on X11: its screen's pixels per inch come from
// Xft.dpi, its show command from the environment.
class x11_platform final : public program_cases::program_platform {
 public:
  std::string name() const override { return "nubrel"; }
  runner how() const override { return runner::native(); }
  std::string program() const override { return NUBREL_PROGRAM; }
  std::string broken_face_program() const override { return NUBREL_BROKEN_FACE3_PROGRAM; }
  // No Xft.dpi: 96 pixels per inch.
  program_cases::screen usual_screen(x_session&, program_session&) const override {
    return {stored_layout(), stored_layout().text_height};
  }
  program_cases::screen screen_at(x_session& x, program_session&, int ppi) const override {
    x.set_resources("Xft.dpi:\t" + std::to_string(ppi) + "\n");
    // At 96 the form stands as stored; at 120 "0" in DejaVu Sans, the face
    // fontconfig gives for Tahoma, is 16 high at 14 px.
    if (ppi == 96) return {stored_layout(), stored_layout().text_height};
    if (ppi == 120) return {scaled_layout(16), 16};
    ADD_FAILURE() << "no height of \"0\" known at " << ppi << " pixels per inch";
    return {};
  }
  launch_options started(bool minimised) const override {
    launch_options o;
    o.env = {minimised ? "NUBREL_SHOW_COMMAND=minimized" : "NUBREL_SHOW_COMMAND=maximized"};
    o.focused = !minimised;
    return o;
  }
  bool has_keypad_enter() const override { return true; }
  bool output_is_the_programs() const override { return true; }
  bool sees_the_focus_go_to_other_clients() const override { return true; }
  bool marks_its_message_box_modal() const override { return true; }
};

const x11_platform kX11;
INSTANTIATE_TEST_SUITE_P(X11, ProgramTest, ::testing::Values(&kX11), program_cases::PlatformName);

// What only the X11 program does.
class X11ProgramTest : public program_fixture {
 protected:
  // Starts the program and waits for its window to be managed; with
  // `focused`, also for the focus and its first frame.
  Window Start(std::vector<std::string> env = {}, bool focused = true, const std::string& program = NUBREL_PROGRAM) {
    launch_options o;
    o.env = std::move(env);
    o.focused = focused;
    return Launch({program}, o);
  }
};

TEST_F(X11ProgramTest, ItsWindowSaysWhoItIsAndStandsAtItsPlace) {
  const Window w = Start();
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
TEST_F(X11ProgramTest, AProgramNamedWithALeadingDotHasItsFileNameAsItsClass) {
  const std::string copy = x_->dir() + "/.hidden";
  std::filesystem::copy_file(NUBREL_PROGRAM, copy, std::filesystem::copy_options::overwrite_existing);
  const Window w = Start({}, false, copy);
  ASSERT_NE(w, 0u);
  EXPECT_EQ(x_->bytes(w, "WM_CLASS"), std::string(".hidden\0.hidden\0", 16));
}

TEST_F(X11ProgramTest, EachRollShowsOneFaceAndAllSixTurnUp) {
  const Window w = Start();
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

TEST_F(X11ProgramTest, CompletesTheLaunchersStartUpAndKeepsTheUserTime) {
  Display* dpy = x_->dpy();
  const Window root = DefaultRootWindow(dpy);
  XSelectInput(dpy, root, PropertyChangeMask);
  x_->sync();
  const std::string id = "launcher-42 \"quoted\"_TIME0";
  const Window w = Start({"DESKTOP_STARTUP_ID=" + id});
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

TEST_F(X11ProgramTest, ASmallWindowGetsScrollBars) {
  const Window w = Start();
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

TEST_F(X11ProgramTest, WaitingForInputItUsesNoCpu) {
  const Window w = Start();
  ASSERT_NE(w, 0u);
  const long before = cpu_ticks(program_->pid());
  std::this_thread::sleep_for(1s);
  // A loop polling for events would burn most of the second's 100 ticks.
  EXPECT_LE(cpu_ticks(program_->pid()) - before, 2);
  const std::string state = read_file("/proc/" + std::to_string(program_->pid()) + "/stat");
  EXPECT_EQ(state.substr(state.rfind(')') + 2, 1), "S") << "asleep, waiting for the server";
}

TEST_F(X11ProgramTest, LosingTheServerEndsItWithAClearLine) {
  const Window w = Start();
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
