// Floods of property changes on the program's window, which any client can
// make: the program reads the properties it follows (WM_STATE, for a window
// hidden from outside, and _NET_FRAME_EXTENTS, while it follows its frame)
// once the events that arrived together are all taken, so a flood costs it
// a few round trips, as one of a property nobody reads does, and not one a
// change. Its requests are counted by the server (RECORD), not timed.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/reliability/x11/hostile_fixture.h"
#include "tests/reliability/x11/request_counter.h"

#ifdef NUBREL_PROGRAM

namespace {

using namespace test_support;
using hostile::HostileClients;
using hostile::request_counter;
using hostile::request_tally;

std::string Describe(const request_tally& t) {
  std::ostringstream out;
  out << t.replies() << " answered requests in " << t.total() << " requests (opcode: count";
  for (const auto& [opcode, count] : t.by_opcode) out << ", " << opcode << ": " << count;
  out << ")";
  return out.str();
}

TEST_F(HostileClients, APropertyFloodCostsAFewRoundTripsNotOneAChange) {
  constexpr int kChanges = 20000;
  // Reads of each followed property: one for each batch of events the
  // flood arrives in, which is a few.
  constexpr long kMostReplies = 8;
  struct row {
    const char* property;
    const char* type;
    std::vector<long> value;
  };
  const row rows[] = {
      {"WM_STATE", "WM_STATE", {NormalState, 0}},
      {"_NET_FRAME_EXTENTS", "CARDINAL", {-1, -1, -1, -1}},  // no frame: followed on
      {"_NET_FRAME_EXTENTS", "CARDINAL", {300, 300, 300, 300}},
      {"NUBREL_TEST_NOBODY_READS", "CARDINAL", {1}},
  };
  for (const bool window_manager : {false, true}) {
    StartX(window_manager);
    const Window w = Launch();
    ASSERT_NE(w, 0u);
    for (const row& r : rows) {
      // All the program had to do before is done.
      Quiet(w);
      std::ostringstream name;
      name << r.property << " = " << r.value[0] << (window_manager ? " under openbox" : " without a manager");
      // The program is busy elsewhere while the changes arrive, so that
      // they wait for it together.
      ASSERT_EQ(kill(pid_, SIGSTOP), 0);
      hostile_->flood_property(w, XInternAtom(hostile_->dpy(), r.property, False),
                               XInternAtom(hostile_->dpy(), r.type, False), r.value, kChanges);
      request_counter requests(x_->display_name(), w);
      ASSERT_EQ(kill(pid_, SIGCONT), 0);
      Settled(w);
      const request_tally t = requests.finish();
      EXPECT_LE(t.replies(), kMostReplies) << name.str() << ", " << kChanges << " changes: " << Describe(t);
    }
    EXPECT_TRUE(PaintsTheButtonPressed(w));
    EXPECT_EQ(read_file(log_).find("X error"), std::string::npos) << read_file(log_);
    TearDown();
  }
}

}  // namespace

#endif  // NUBREL_PROGRAM
