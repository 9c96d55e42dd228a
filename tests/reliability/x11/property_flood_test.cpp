// Floods of property changes on the program's window, which any client can
// make: the program reads the properties it follows (WM_STATE, for a window
// hidden from outside, and _NET_FRAME_EXTENTS, while it follows its frame)
// once the events that arrived together are all taken, so a flood costs it
// a few round trips, not one a change; a property nobody reads, and
// PropertyNotify events another client sends, cost none. Its requests are
// counted by the server (RECORD), not timed.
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
  // Reads of a followed property: one for each batch of events the flood
  // arrives in, which is a few (XGetWindowAttributes, for WM_STATE, sends
  // two requests).
  constexpr long kFewReplies = 8;
  struct row {
    const char* property;
    const char* type;  // nullptr: PropertyNotify events sent, nothing changed
    std::vector<long> value;
    long most_replies;
  };
  const row rows[] = {
      {"WM_STATE", "WM_STATE", {NormalState, 0}, kFewReplies},
      {"_NET_FRAME_EXTENTS", "CARDINAL", {-1, -1, -1, -1}, kFewReplies},  // no frame: followed on
      {"_NET_FRAME_EXTENTS", "CARDINAL", {300, 300, 300, 300}, kFewReplies},
      {"NUBREL_TEST_NOBODY_READS", "CARDINAL", {1}, 0},
      {"WM_STATE", nullptr, {}, 0},
      {"_NET_FRAME_EXTENTS", nullptr, {}, 0},
  };
  for (const bool window_manager : {false, true}) {
    StartX(window_manager);
    const Window w = Launch();
    ASSERT_NE(w, 0u);
    for (const row& r : rows) {
      // All the program had to do before is done.
      Quiet(w);
      std::ostringstream name;
      name << r.property;
      if (r.type) {
        name << " = " << r.value[0];
      } else {
        name << " (PropertyNotify sent)";
      }
      name << (window_manager ? " under openbox" : " without a manager");
      // The program is busy elsewhere while the changes arrive, so that
      // they wait for it together.
      ASSERT_EQ(kill(pid_, SIGSTOP), 0);
      const Atom property = XInternAtom(hostile_->dpy(), r.property, False);
      if (r.type) {
        hostile_->flood_property(w, property, XInternAtom(hostile_->dpy(), r.type, False), r.value, kChanges);
      } else {
        hostile_->flood_property_notify(w, property, kChanges);
      }
      request_counter requests(x_->display_name(), w);
      ASSERT_EQ(kill(pid_, SIGCONT), 0);
      Settled(w);
      const request_tally t = requests.finish();
      EXPECT_LE(t.replies(), r.most_replies) << name.str() << ", " << kChanges << " changes: " << Describe(t);
    }
    EXPECT_TRUE(PaintsTheButtonPressed(w));
    EXPECT_EQ(read_file(log_).find("X error"), std::string::npos) << read_file(log_);
    TearDown();
  }
}

}  // namespace

#endif  // NUBREL_PROGRAM
