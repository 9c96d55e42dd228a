// The X11 backend's parts that take what other clients and the user's
// environment hand it, given hostile values: display names, X resource
// strings, frame extents, places on small screens, input time stamps and
// the shared segment's size.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_presenter.h"
#include "platform/x11/x11_settings.h"
#include "platform/x11/x11_window.h"

namespace {

namespace x11 = platform::x11;

TEST(X11HostileInput, DisplayNamesTooLongForASocketPathAreNotDisplayNames) {
  const std::string ones(100, '1');
  for (const std::string& name : {":" + ones, "unix:" + ones + ".0", ":" + std::string(4000, '7')}) {
    EXPECT_EQ(x11::open_failure_reason(name.c_str()), "that is not a display name") << name.size();
  }
  // The longest number that still fits is looked for as usual.
  const std::string longest = ":" + std::string(90, '9');
  EXPECT_EQ(x11::open_failure_reason(longest.c_str()).rfind("no X server is running there", 0), 0u);
}

TEST(X11HostileInput, PixelsPerInchOutsideWhatAScreenCanHaveIsIgnored) {
  struct row {
    const char* resources;
    int ppi;
  };
  const row rows[] = {
      {"Xft.dpi: 1\n", 96},    {"Xft.dpi: 2\n", 96},     {"Xft.dpi: 47\n", 96},
      {"Xft.dpi: 48\n", 48},   {"Xft.dpi: 72\n", 72},    {"Xft.dpi: 384\n", 384},
      {"Xft.dpi: 480\n", 480}, {"Xft.dpi: 481\n", 96},   {"Xft.dpi: 9999\n", 96},
      {"Xft.dpi: 47.6\n", 48}, {"Xft.dpi: 480.4\n", 480},
  };
  for (const row& r : rows) {
    EXPECT_EQ(x11::pixels_per_inch_from_resources(r.resources), r.ppi) << r.resources;
  }
}

TEST(X11HostileInput, XftDpiIsFoundAsXrmWouldFindIt) {
  struct row {
    const char* resources;
    int ppi;
  };
  const row rows[] = {
      {"! Xft.dpi: 120\n", 96},                       // a comment
      {"Xft.dpi.more: 120\n", 96},                    // a deeper resource
      {"Other.dpi: 120\n", 96},                       // another program's
      {"xft.dpi: 120\n", 96},                         // names are case sensitive
      {"  Xft.dpi :  120  \n", 120},                  // blanks around name and value
      {"Xft*dpi: 130\n", 130},
      {"?.dpi: 131\n", 131},
      {"Xft.Dpi: 132\n", 132},                        // the class
      {"*dpi: 110\nXft.dpi: 120\n", 120},             // the tighter binding wins
      {"Xft.dpi: 120\n*dpi: 110\n", 120},             // in either order
      {"Xft.Dpi: 110\nXft.dpi: 120\n*Dpi: 100\n", 120},  // a name beats a class
      {"Xft.dpi: 110\nXft.dpi: 120\n", 120},          // the later of two the same
      {"Xcursor.size: 24\nXft.dpi:\t144", 144},       // no newline at the end
  };
  for (const row& r : rows) {
    EXPECT_EQ(x11::pixels_per_inch_from_resources(r.resources), r.ppi) << r.resources;
  }
}

// Runs `body` in a child limited to `extra_bytes` of address space beyond
// what it has now; true when it returned true there.
template <typename F>
bool WithinMemory(std::size_t extra_bytes, F body) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::size_t now = 0;
    std::ifstream in("/proc/self/statm");
    in >> now;  // pages of address space
    const rlim_t limit = now * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + extra_bytes;
    const rlimit r{limit, limit};
    setrlimit(RLIMIT_AS, &r);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(X11HostileInput, AHugeResourceDatabaseIsSearchedInLittleMemory) {
  // 16 MB of entries any client can put on the root window, with Xft.dpi
  // among them.
  std::string resources;
  resources.reserve(17u << 20);
  for (int i = 0; resources.size() < (16u << 20); ++i) {
    resources += "Junk" + std::to_string(i) + ".resource" + std::to_string(i) + ": value\n";
    if (i == 300000) resources += "Xft.dpi:\t120\n";
  }
  EXPECT_TRUE(WithinMemory(8u << 20, [&] {
    return x11::pixels_per_inch_from_resources(resources.c_str()) == 120;
  }));
}

TEST(X11HostileInput, FrameExtentsAWindowManagerCouldDrawAreTaken) {
  struct row {
    long items[4];
    bool plausible;
  };
  const row rows[] = {
      {{0, 0, 0, 0}, true},
      {{1, 1, 22, 1}, true},
      {{256, 256, 256, 256}, true},
      {{-8000, -8000, -8000, -8000}, false},
      {{4, 4, -1, 4}, false},
      {{4, 4, 257, 4}, false},
      {{0x7fffffff, 0, 0, 0}, false},
      {{4294959296L, 4, 4, 4}, false},  // -8000 as the unsigned 32 bits it travels as
  };
  for (const row& r : rows) {
    EXPECT_EQ(x11::plausible_frame_extents(r.items), r.plausible) << r.items[0] << " " << r.items[2];
  }
}

TEST(X11HostileInput, AFrameIsMovedJustEnoughToLieOnTheWorkArea) {
  struct row {
    platform::rect frame;
    platform::rect area;
    platform::rect placed;
  };
  const row rows[] = {
      {{245, 183, 132, 190}, {0, 0, 1024, 768}, {245, 183, 132, 190}},    // fits where it is
      {{245, 183, 132, 190}, {0, 0, 320, 300}, {188, 110, 132, 190}},     // fits, moved in
      {{245, 183, 132, 190}, {0, 0, 200, 150}, {68, 0, 132, 190}},        // too tall: top at the top
      {{245, 183, 132, 190}, {0, 0, 100, 100}, {0, 0, 132, 190}},         // too large: top left
      {{-500, -20, 132, 190}, {0, 24, 1024, 744}, {0, 24, 132, 190}},     // above a panel
      {{900, 700, 132, 190}, {50, 0, 974, 768}, {892, 578, 132, 190}},
      {{300, 200, 132, 190}, {1024, 0, 1280, 1024}, {1024, 200, 132, 190}},  // a second monitor
  };
  for (const row& r : rows) {
    const platform::rect p = x11::fit_within(r.frame, r.area);
    EXPECT_EQ((std::vector<int>{p.x, p.y, p.width, p.height}),
              (std::vector<int>{r.placed.x, r.placed.y, r.placed.width, r.placed.height}))
        << r.frame.x << "," << r.frame.y << " on " << r.area.width << "x" << r.area.height;
  }
}

TEST(X11HostileInput, UserTimeIsWrittenAtMostEveryStep) {
  EXPECT_TRUE(x11::user_time_due(0, 5)) << "the first press is always written";
  EXPECT_FALSE(x11::user_time_due(1000, 1000));
  EXPECT_FALSE(x11::user_time_due(1000, 1000 + x11::user_time_step_ms - 1));
  EXPECT_TRUE(x11::user_time_due(1000, 1000 + x11::user_time_step_ms));
  EXPECT_TRUE(x11::user_time_due(0xffffff00UL, 0x100)) << "server time wraps after 49 days";
  EXPECT_FALSE(x11::user_time_due(0xfffffff0UL, 0x10));
  // A flood of presses 1 ms apart for 10 s of server time: 50 writes.
  unsigned long last = 0;
  int writes = 0;
  for (unsigned long t = 1; t <= 10000; ++t) {
    if (x11::user_time_due(last, t)) {
      last = t;
      ++writes;
    }
  }
  EXPECT_EQ(writes, 50);
}

TEST(X11HostileInput, TheSharedSegmentFollowsTheWindowUpAndDown) {
  constexpr std::size_t small = 132 * 190 * 4;
  constexpr std::size_t big = 1024 * 768 * 4;
  struct row {
    std::size_t current;
    std::size_t needed;
    std::size_t window;
    std::size_t size;
  };
  const row rows[] = {
      {0, small, small, small + small / 4},                    // the first
      {small + small / 4, 4000, small, small + small / 4},     // a small put: kept
      {small + small / 4, small, small, small + small / 4},    // the whole window: kept
      {small + small / 4, big, big, big + big / 4},            // larger: grown with room
      {big + big / 4, small, small, small + small / 4},        // back down: shrunk
      {big + big / 4, 4000, big * 3 / 4, big + big / 4},       // within twice the window: kept
  };
  for (const row& r : rows) {
    EXPECT_EQ(x11::shared_segment_size(r.current, r.needed, r.window), r.size)
        << r.current << " " << r.needed << " " << r.window;
  }
}

}  // namespace
