// The real program on a private Xvfb with openbox, under faults and load:
// the X server dying under it, a storm of auto-repeated key presses with
// resizes in between, and a run under valgrind's memcheck.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <optional>
#include <ostream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/face_reading.h"
#include "tests/support/program_fixture.h"
#include "tests/support/x_session.h"

#ifdef NUBREL_PROGRAM

namespace {

using namespace test_support;
using clock_type = std::chrono::steady_clock;

// User plus system CPU time a process has used, in milliseconds.
double CpuMilliseconds(pid_t pid) {
  return 1000.0 * static_cast<double>(cpu_ticks(pid)) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double MillisecondsSince(clock_type::time_point start) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - start).count();
}

class ProgramUnderFault : public program_fixture {
 protected:
  // The face the panel shows, told from its pixels: a black numeral on
  // white; 0 when it is not exactly one face.
  static int ShownFace(const snapshot& s) {
    return FaceInMainWindow(s.width, s.height, [&](int x, int y) { return s.at(x, y); });
  }

  pid_t Pid() const { return program_->pid(); }
  std::string Said() const { return program_->output(); }
};

// ---- the X server goes away ---------------------------------------------

struct ServerLossCase {
  const char* when;
  int keys_in_flight;  // Return presses sent just before the server dies
};

void PrintTo(const ServerLossCase& c, std::ostream* os) { *os << c.when; }

class ServerLoss : public ProgramUnderFault, public ::testing::WithParamInterface<ServerLossCase> {};

TEST_P(ServerLoss, EndsWithOneClearLineAndANonZeroCodeNoHangNoCore) {
  const Window w = Launch({NUBREL_PROGRAM});
  ASSERT_NE(w, 0u);
  for (int i = 0; i < GetParam().keys_in_flight; ++i) x_->key(XK_Return, true);
  if (GetParam().keys_in_flight > 0) x_->key(XK_Return, false);
  const std::string name = x_->display_name();
  const auto killed = clock_type::now();
  x_->kill_server();
  const auto status = ExitStatus(10s);
  ASSERT_TRUE(status.has_value()) << "still running 10 s after the X server went away";
  std::printf("server loss %s: the program ended %.0f ms after the server was killed\n",
              GetParam().when, MillisecondsSince(killed));
  ASSERT_FALSE(WIFSIGNALED(*status)) << "ended by signal " << WTERMSIG(*status)
                                     << (WCOREDUMP(*status) ? " with a core dump" : "");
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_NE(WEXITSTATUS(*status), 0);
  const std::string said = Said();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("X display \"" + name + "\""), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(Program, ServerLoss,
                         ::testing::Values(ServerLossCase{"while idle", 0},
                                           ServerLossCase{"while rolls pour in", 3000}),
                         [](const auto& info) { return info.param.keys_in_flight ? "Busy" : "Idle"; });

// ---- a storm of input ------------------------------------------------------

TEST_F(ProgramUnderFault, KeepsUpWithTenThousandRepeatedEntersAndResizes) {
  const Window w = Launch({NUBREL_PROGRAM});
  ASSERT_NE(w, 0u);
  const box start = x_->client_of(w);

  // The sizes the storm's resizes go through, as a user dragging the frame
  // would; the largest last, so the window keeps its biggest buffers.
  const std::vector<std::pair<int, int>> sizes = {{start.width + 24, start.height + 16},
                                                  {start.width + 48, start.height + 32},
                                                  {start.width + 24, start.height + 48},
                                                  {start.width + 48, start.height + 64}};
  auto resize = [&](std::size_t k) {
    XResizeWindow(x_->dpy(), w, sizes[k].first, sizes[k].second);
    XFlush(x_->dpy());
  };
  struct storm_figures {
    double sent_ms = 0;
    double slowest_sync = 0;
    double slowest_ping = 0;
    double final_ping = -1;
    double cpu_ms = 0;
    long rss_kib = 0;
  };
  // 10,000 key-downs of Return as fast as XTest sends them, the key held
  // (every press after the first is an auto-repeat), a resize every 2,500,
  // an XSync every 500 and a ping through the program after each resize.
  auto storm = [&](storm_figures& f) {
    constexpr int kKeys = 10'000;
    const double cpu_before = CpuMilliseconds(Pid());
    const auto t0 = clock_type::now();
    for (int sent = 1; sent < kKeys; ++sent) {
      // A press of a key already down is dropped by the server, so each
      // key-down is sent as XTest's autorepeat would come from a held key:
      // down, and up only just before the next down.
      x_->key(XK_Return, true);
      x_->key(XK_Return, false);
      if (sent % 500 == 0) {
        const auto t = clock_type::now();
        x_->sync();
        f.slowest_sync = std::max(f.slowest_sync, MillisecondsSince(t));
      }
      if (sent % 2500 == 0) {
        resize(static_cast<std::size_t>(sent / 2500 - 1));
        const double ping = x_->ping(w, 30s);
        ASSERT_GE(ping, 0) << "the program stopped answering after " << sent << " presses";
        f.slowest_ping = std::max(f.slowest_ping, ping);
      }
    }
    // Then the key held for real: the server's own auto-repeat, made as
    // fast as XKB allows (1 ms apart after 10 ms), for two seconds.
    XkbSetAutoRepeatRate(x_->dpy(), XkbUseCoreKbd, 10, 1);
    x_->key(XK_Return, true);
    std::this_thread::sleep_for(2s);
    x_->key(XK_Return, false);
    x_->sync();
    f.sent_ms = MillisecondsSince(t0);
    f.final_ping = x_->ping(w, 30s);
    ASSERT_GE(f.final_ping, 0) << "no answer once the storm was over";
    f.slowest_ping = std::max(f.slowest_ping, f.final_ping);
    f.cpu_ms = CpuMilliseconds(Pid()) - cpu_before;
    f.rss_kib = resident_kib(Pid());
  };

  // The first storm decodes every face, meets every size and lets Xlib's
  // event queue and the allocator reach their working sizes; the second,
  // the same again, must then leave memory where the first did.
  storm_figures first, second;
  storm(first);
  if (HasFatalFailure()) return;
  Settle(w);
  first.rss_kib = resident_kib(Pid());
  storm(second);
  if (HasFatalFailure()) return;
  const snapshot s = Settle(w);
  second.rss_kib = resident_kib(Pid());
  for (const auto* f : {&first, &second}) {
    std::printf("storm %s: 10000 Return presses, 4 resizes, then Return held 2 s at XKB's fastest auto-repeat, in %.0f ms; "
                "slowest XSync %.1f ms; slowest ping through the program %.1f ms (last %.1f ms); "
                "program CPU %.0f ms; VmRSS after %ld KiB\n",
                f == &first ? "1" : "2", f->sent_ms, f->slowest_sync, f->slowest_ping, f->final_ping,
                f->cpu_ms, f->rss_kib);
  }

  // Bounds: the server answers a round trip within 2 s, and the program,
  // behind every press queued before the ping, within 10 s.
  EXPECT_LT(std::max(first.slowest_sync, second.slowest_sync), 2000.0);
  EXPECT_LT(std::max(first.slowest_ping, second.slowest_ping), 10000.0);
  EXPECT_NE(ShownFace(s), 0) << "the panel does not show exactly one face";
  // Flat: at most 256 KiB (64 pages) of resident growth over the second
  // storm's 12,000-odd rolls, room for Xlib's event queue to grow to a
  // deeper backlog than the first storm left (seen: up to 168 KiB); a leak
  // of 24 bytes a roll would be more. Memcheck below looks for leaks exactly.
  EXPECT_LE(second.rss_kib - first.rss_kib, 256)
      << "VmRSS went from " << first.rss_kib << " to " << second.rss_kib << " KiB";
  x_->send_delete(w);
  const auto status = ExitStatus(20s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  EXPECT_EQ(Said(), "");
}

// ---- valgrind --------------------------------------------------------------

#ifndef NUBREL_PROGRAM_SANITIZED
TEST_F(ProgramUnderFault, MemcheckFindsNoErrorsAndNoLeaksThroughStartRollsAndClose) {
  if (std::system("command -v valgrind >/dev/null 2>&1") != 0) {
    // scripts/test does not install it; scripts/check-reliability does, and
    // then runs this test and fails unless it passes.
    GTEST_SKIP() << "valgrind is not installed";
  }
  const std::string vlog = x_->dir() + "/memcheck.log";
  launch_options slow;  // valgrind's start takes long
  slow.patience = 90s;
  const Window w = Launch({"valgrind", "--tool=memcheck", "--leak-check=full",
                           "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
                           "--error-exitcode=99", "--track-origins=yes",
                           "--suppressions=" NUBREL_VALGRIND_SUPPRESSIONS, "--log-file=" + vlog,
                           NUBREL_PROGRAM},
                          slow);
  ASSERT_NE(w, 0u) << read_file(vlog);
  int shown = 0;
  for (int i = 0; i < 40; ++i) {
    x_->tap(i % 2 ? XK_space : XK_Return);
    if (i % 8 == 7) {
      ASSERT_GE(x_->ping(w, 60s), 0);
      // Under valgrind a first decode and paint can take a while after the
      // rolls were handled.
      shown += wait_until([&] { return ShownFace(x_->grab(w)) != 0; }, 30s);
    }
  }
  EXPECT_EQ(shown, 5) << "a face was not shown after some rolls";
  x_->send_delete(w);
  const auto status = ExitStatus(120s);
  ASSERT_TRUE(status.has_value()) << "still running under valgrind 120 s after the close";
  const std::string report = read_file(vlog);
  std::smatch m;
  std::string summary;
  for (const char* line : {R"(ERROR SUMMARY: [^\n]*)", R"(definitely lost: [^\n]*)",
                           R"(indirectly lost: [^\n]*)", R"(possibly lost: [^\n]*)",
                           R"(still reachable: [^\n]*)", R"(All heap blocks were freed[^\n]*)"}) {
    if (std::regex_search(report, m, std::regex(line))) summary += "  " + m.str() + "\n";
  }
  std::printf("memcheck:\n%s", summary.c_str());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0) << "99 is memcheck's: errors or leaks; its report:\n" << report;
  EXPECT_TRUE(std::regex_search(report, std::regex(R"(ERROR SUMMARY: 0 errors)"))) << report;
  const bool none_lost = std::regex_search(report, std::regex(R"(All heap blocks were freed)")) ||
                         (std::regex_search(report, std::regex(R"(definitely lost: 0 bytes)")) &&
                          std::regex_search(report, std::regex(R"(indirectly lost: 0 bytes)")));
  EXPECT_TRUE(none_lost) << report;
  EXPECT_EQ(Said(), "");
}
#endif

}  // namespace

#endif  // NUBREL_PROGRAM
