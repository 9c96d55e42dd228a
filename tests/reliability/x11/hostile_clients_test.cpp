// The real program against other clients on its X display that mean it harm:
// a display name too long for a socket path, synthetic size changes, a
// window manager that lies about frames or half manages, resizes far beyond
// the screen, its window destroyed, reparented or unmapped from outside, a
// screen too small for its stored place, and floods of input.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/x11/hostile_client.h"
#include "tests/reliability/x11/hostile_fixture.h"
#include "tests/support/fake_window_manager.h"
#include "tests/support/form_layout.h"
#include "tests/support/x_session.h"

#ifdef NUBREL_PROGRAM

namespace {

using namespace test_support;
using hostile::FindTitled;
using hostile::HostileClients;
using hostile::Viewable;

// Resident memory of a process in KiB; -1 once it is gone.
long VmRssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Bytes of System V shared memory mapped into a process: the segments it
// shares with the X server.
long SharedSegmentBytes(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  long total = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find("/SYSV") == std::string::npos) continue;
    std::istringstream range(line);
    unsigned long from = 0, to = 0;
    char dash = 0;
    range >> std::hex >> from >> dash >> to;
    total += static_cast<long>(to - from);
  }
  return total;
}

// ---- the display name ---------------------------------------------------

TEST(HostileDisplayName, ANameTooLongForASocketIsRefusedWithTheUsualLine) {
  const std::string ones(100, '1');
  for (const std::string& name : {":" + ones, "unix:" + ones + ".0", ":" + ones + ones + ones}) {
    const std::string log = make_scratch_dir() + "/nubrel.log";
    const pid_t pid = spawn({NUBREL_PROGRAM}, {"DISPLAY=" + name}, log);
    int status = 0;
    ASSERT_TRUE(wait_for_exit(pid, 10s, status)) << name;
    const std::string said = read_file(log);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name << ": " << said;
    EXPECT_EQ(said.rfind("nubrel: cannot open X display \"" + name + "\": ", 0), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
  }
}

// ---- sizes and frames ---------------------------------------------------

TEST_F(HostileClients, SyntheticSizeChangesAreNotTaken) {
  StartX(true);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const box client = x_->client_of(w);
  for (const auto& [width, height] : {std::pair{30000, 30000}, std::pair{1, 1}}) {
    hostile_->send_configure(w, 0, 0, width, height);
    Settled(w);
    EXPECT_LT(VmRssKiB(pid_), 100 * 1024) << width << "x" << height;
    EXPECT_TRUE(PaintsTheButtonPressed(w)) << "after a synthetic " << width << "x" << height
                                           << "; the program said: " << read_file(log_);
    EXPECT_EQ(x_->client_of(w), client);
  }
}

TEST_F(HostileClients, ImplausibleFrameExtentsCountAsNone) {
  const frame_sides lies[] = {
      {-8000, -8000, -8000, -8000},
      {0x7fffffff, 0x7fffffff, 0x7fffffff, 0x7fffffff},
      {4, 4, 100000, 4},
  };
  for (const frame_sides& lie : lies) {
    StartX(false);
    wm_ = std::make_unique<fake_window_manager>(x_->display_name(), fake_window_manager::liar(lie));
    const Window w = Launch();
    ASSERT_NE(w, 0u) << lie.left << "," << lie.top;
    const box client = x_->client_of(w);
    EXPECT_EQ(client.width, 132) << lie.left << "," << lie.top;
    EXPECT_EQ(client.height, 190) << lie.left << "," << lie.top;
    EXPECT_TRUE(PaintsTheButtonPressed(w));
    TearDown();
  }
}

// A manager that does not list _NET_REQUEST_FRAME_EXTENTS is not waited for;
// the frame it reports once the window is mapped sizes the window then, so
// that frame and window cover the stored 132 x 190 after all. Extents no
// frame can have leave it as it is.
TEST_F(HostileClients, AFrameReportedOnlyOnMappingStillSizesTheWindow) {
  struct row {
    frame_sides frame;
    int width;
    int height;
  };
  const row rows[] = {
      {{4, 4, 20, 4}, 124, 166},
      {{0, 0, 0, 0}, 132, 190},
      {{4, 4, 100000, 4}, 132, 190},
  };
  for (const row& r : rows) {
    StartX(false);
    wm_ = std::make_unique<fake_window_manager>(x_->display_name(), fake_window_manager::frame_on_map(r.frame));
    const Window w = Launch();
    ASSERT_NE(w, 0u) << r.frame.top;
    Settled(w);
    Settled(w);
    EXPECT_TRUE(wait_until([&] {
      const box client = x_->client_of(w);
      return client.width == r.width && client.height == r.height;
    })) << "top " << r.frame.top << ": " << x_->client_of(w).width << "x" << x_->client_of(w).height;
    EXPECT_TRUE(PaintsTheButtonPressed(w)) << "top " << r.frame.top;
    const snapshot s = x_->grab(w);
    EXPECT_EQ(s.width, r.width);
    EXPECT_EQ(s.height, r.height);
    TearDown();
  }
}

TEST_F(HostileClients, AResizeFarBeyondTheScreenAllocatesNoMoreThanTheScreenAndGoesBack) {
  StartX(false);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  Settled(w);
  const long small = SharedSegmentBytes(pid_);
  const long screen_bytes = 1024L * 768 * 4;
  hostile_->resize(w, 10000, 10000);
  Settled(w);
  EXPECT_LE(SharedSegmentBytes(pid_), screen_bytes * 5 / 4) << "shared memory for a 10000x10000 window";
  EXPECT_LT(VmRssKiB(pid_), 100 * 1024);
  hostile_->resize(w, 132, 190);
  Settled(w);
  EXPECT_TRUE(PaintsTheButtonPressed(w));
  EXPECT_LE(SharedSegmentBytes(pid_), std::max(small, 132L * 190 * 4) * 2)
      << "the segment should follow the window back down";
  EXPECT_LT(VmRssKiB(pid_), 100 * 1024);
}

// ---- the window taken away ----------------------------------------------

struct LossCase {
  const char* name;
  bool window_manager;
  bool through_parent;  // reparented into a window that is then destroyed
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class WindowLoss : public HostileClients, public ::testing::WithParamInterface<LossCase> {};

TEST_P(WindowLoss, TheProgramEndsAsIfClosed) {
  StartX(GetParam().window_manager);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  Settled(w);
  if (GetParam().through_parent) {
    const Window holder = hostile_->reparent_into_new(w);
    hostile_->destroy(holder);
  } else {
    hostile_->destroy(w);
  }
  const auto status = ExitStatus(10s);
  ASSERT_TRUE(status.has_value()) << "still running 10 s after its window was destroyed";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_file(log_);
  EXPECT_EQ(read_file(log_).find("X error"), std::string::npos) << read_file(log_);
}

INSTANTIATE_TEST_SUITE_P(Outside, WindowLoss,
                         ::testing::Values(LossCase{"destroyed_no_manager", false, false},
                                           LossCase{"destroyed_managed", true, false},
                                           LossCase{"parent_destroyed_no_manager", false, true},
                                           LossCase{"parent_destroyed_managed", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostileClients, WithoutAManagerAnOutsideUnmapIsUndone) {
  StartX(false);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  for (int round = 0; round < 3; ++round) {
    hostile_->unmap(w);
    EXPECT_TRUE(wait_until([&] { return Viewable(*x_, w); }, 5s)) << "round " << round;
  }
  EXPECT_TRUE(PaintsTheButtonPressed(w));
  EXPECT_EQ(read_file(log_).find("X error"), std::string::npos) << read_file(log_);
}

TEST_F(HostileClients, UnderAManagerAnOutsideUnmapIsUndoneButIconifyingStays) {
  StartX(true);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  hostile_->unmap(w);
  EXPECT_TRUE(wait_until([&] { return Viewable(*x_, w) && x_->wm_state(w) == NormalState; }, 5s))
      << "WM_STATE " << x_->wm_state(w);

  // Iconifying through the window manager, as a taskbar does.
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = x_->atom("WM_CHANGE_STATE");
  e.xclient.format = 32;
  e.xclient.data.l[0] = IconicState;
  XSendEvent(x_->dpy(), DefaultRootWindow(x_->dpy()), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &e);
  x_->sync();
  ASSERT_TRUE(wait_until([&] { return x_->wm_state(w) == IconicState; }, 5s));
  Settled(w);
  EXPECT_EQ(x_->wm_state(w), IconicState);
  EXPECT_FALSE(Viewable(*x_, w)) << "the program undid the window manager's iconify";
}

// ---- the place on a small screen ----------------------------------------

TEST_F(HostileClients, OnAScreenTooSmallForTheStoredPlaceTheFrameMovesOntoIt) {
  struct row {
    const char* screen;
    box frame;  // the stored place is 245,183 132x190
  };
  const row rows[] = {
      {"1024x768x24", {245, 183, 132, 190}},  // fits: kept
      {"320x300x24", {188, 110, 132, 190}},   // fits the screen, not there: moved just enough
      {"200x150x24", {68, 0, 132, 190}},      // too tall: its top left on the screen
  };
  for (const row& r : rows) {
    StartX(true, r.screen);
    Window w = 0;
    log_ = x_->dir() + "/nubrel.log";
    pid_ = spawn({NUBREL_PROGRAM}, {"DISPLAY=" + x_->display_name(), "NUBREL_SHOW_COMMAND"}, log_);
    ASSERT_TRUE(wait_until([&] { return (w = x_->find_window("Nubrel")) != 0 && Viewable(*x_, w); }, 10s))
        << read_file(log_);
    Settled(w);
    EXPECT_EQ(x_->frame_of(w), r.frame) << r.screen << ": frame at " << x_->frame_of(w).x << ","
                                        << x_->frame_of(w).y;
    TearDown();
  }
}

// ---- input floods and focus ---------------------------------------------

TEST_F(HostileClients, UserTimeIsKeptWithoutRewritingItForEveryPress) {
  StartX(true);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  Settled(w);
  const Atom user_time = x_->atom("_NET_WM_USER_TIME");
  XSelectInput(x_->dpy(), w, PropertyChangeMask);
  x_->sync();
  const auto writes = [&] {
    int n = 0;
    XEvent e;
    while (XCheckWindowEvent(x_->dpy(), w, PropertyChangeMask, &e)) {
      if (e.xproperty.atom == user_time) ++n;
    }
    return n;
  };
  writes();

  const Time start = hostile_->server_time();
  constexpr int presses = 300;
  for (int i = 0; i < presses; ++i) x_->tap(XK_a);
  Settled(w);
  const Time end = hostile_->server_time();
  const int real = writes();
  EXPECT_GE(real, 1) << "a real press sets the user time";
  EXPECT_LE(real, 1 + static_cast<int>((end - start) / 200))
      << presses << " presses over " << (end - start) << " ms of server time";
  const auto value = x_->cardinals(w, "_NET_WM_USER_TIME");
  ASSERT_EQ(value.size(), 1u);
  EXPECT_GE(static_cast<Time>(value[0]), start);
  EXPECT_LE(static_cast<Time>(value[0]), end);

  for (int i = 0; i < 50; ++i) hostile_->send_key(w, XK_a, end + 100000 + static_cast<Time>(i));
  Settled(w);
  EXPECT_EQ(writes(), 0) << "synthetic presses set the user time";
  EXPECT_EQ(x_->cardinals(w, "_NET_WM_USER_TIME"), value);
}

TEST_F(HostileClients, FocusIsSetOnlyWhereNoManagerGivesItAndItCanSucceed) {
  for (const bool frame_first : {false, true}) {
    StartX(false);
    wm_ = std::make_unique<fake_window_manager>(x_->display_name(),
                                                fake_window_manager::without_selection(frame_first));
    const Window w = Launch();
    ASSERT_NE(w, 0u);
    Settled(w);
    EXPECT_NE(x_->focused(), w) << "a window manager is there to give the focus";
    // The window manager dies: its frames go, the window is back on the
    // root, and with nobody to give the focus the window takes it.
    wm_.reset();
    EXPECT_TRUE(wait_until([&] { return Viewable(*x_, w) && x_->focused() == w; }, 5s));
    Settled(w);
    EXPECT_EQ(read_file(log_).find("X error"), std::string::npos)
        << (frame_first ? "frame first: " : "window first: ") << read_file(log_);
    TearDown();
  }
}

}  // namespace

#endif  // NUBREL_PROGRAM
