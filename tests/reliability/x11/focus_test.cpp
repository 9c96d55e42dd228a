// The keyboard focus against other clients: where no window manager hands
// it out, the program takes it only at a start with the normal show
// command, never when its window is shown again after another client hid
// it, and gives it back to the main window when its message box closes;
// and no focus event another client sends is taken for the server's.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <string>
#include <vector>

#include "tests/reliability/x11/hostile_fixture.h"
#include "tests/support/face_reading.h"
#include "tests/support/form_layout.h"
#include "tests/support/window_reading.h"

#ifdef NUBREL_PROGRAM

namespace {

using namespace test_support;
using hostile::FindTitled;
using hostile::HostileClients;
using hostile::Viewable;


int ShownFace(const x_session& x, Window w) {
  const snapshot s = x.grab(w);
  return FaceInMainWindow(s.width, s.height, [&](int px, int py) { return s.at(px, py); });
}

class FocusAgainstOtherClients : public HostileClients {
 protected:
  // The dotted focus mark on the button, once the window has drawn all it
  // was asked to.
  bool ShowsTheFocusMark(Window w) { return HasDottedRow(Quiet(w), stored_layout().button); }
};

TEST_F(FocusAgainstOtherClients, WithoutAManagerOnlyANormalStartTakesTheFocus) {
  struct row {
    const char* show_command;  // nullptr: unset
    bool takes_focus;
  };
  const row rows[] = {{nullptr, true}, {"normal", true}, {"maximized", true}, {"minimized", false}};
  for (const row& r : rows) {
    const std::string name = r.show_command ? r.show_command : "(unset)";
    StartX(false);
    // Another program has the focus while ours starts.
    const Window other = hostile_->focused_window();
    std::vector<std::string> env;
    if (r.show_command) env.push_back(std::string("NUBREL_SHOW_COMMAND=") + r.show_command);
    const Window w = Launch(env);
    ASSERT_NE(w, 0u) << name;
    // The window is viewable: the program has had its MapNotify, where it
    // takes the focus, before it answers the pings.
    Settled(w);
    EXPECT_EQ(x_->focused(), r.takes_focus ? w : other) << name;
    EXPECT_EQ(ShowsTheFocusMark(w), r.takes_focus) << name;
    TearDown();
  }
}

TEST_F(FocusAgainstOtherClients, WithoutAManagerAWindowShownAgainAfterAnOutsideUnmapTakesNoFocus) {
  struct row {
    const char* name;
    bool focused_when_unmapped;  // the program's window, or another program's
  };
  for (const row r : {row{"another program has the focus", false}, row{"the program has the focus", true}}) {
    StartX(false);
    const Window w = Launch();
    ASSERT_NE(w, 0u) << r.name;
    ASSERT_TRUE(wait_until([&] { return x_->focused() == w; })) << r.name << ": a normal start takes the focus";
    const Window elsewhere = r.focused_when_unmapped ? PointerRoot : hostile_->focused_window();
    Settled(w);
    hostile_->unmap(w);
    // Unmapped, the program's window loses the focus to where it reverts.
    ASSERT_TRUE(wait_until([&] { return Viewable(*x_, w); }, 5s)) << r.name << ": the window is shown again";
    Settled(w);
    EXPECT_EQ(x_->focused(), elsewhere) << r.name;
    EXPECT_FALSE(ShowsTheFocusMark(w)) << r.name;
    // The user gives it the focus, and it answers as before.
    EXPECT_TRUE(PaintsTheButtonPressed(w)) << r.name;
    TearDown();
  }
}

TEST_F(FocusAgainstOtherClients, FocusEventsAnotherClientSendsAreNotBelieved) {
  for (const bool window_manager : {false, true}) {
    const char* where = window_manager ? "under openbox" : "without a manager";
    StartX(window_manager);
    const Window w = Launch();
    ASSERT_NE(w, 0u) << where;
    ASSERT_TRUE(wait_until([&] { return x_->focused() == w; })) << where;
    Settled(w);
    ASSERT_TRUE(ShowsTheFocusMark(w)) << where;

    // The program has the focus: a FocusOut sent by another client says
    // nothing about it.
    hostile_->send_focus(w, false);
    Settled(w);
    EXPECT_TRUE(ShowsTheFocusMark(w)) << where << ": a synthetic FocusOut took the focus mark away";

    // Another program has it: a FocusIn sent gives the program nothing.
    const Window other = hostile_->focused_window();
    ASSERT_TRUE(wait_until([&] { return x_->focused() == other; })) << where;
    Settled(w);
    ASSERT_FALSE(ShowsTheFocusMark(w)) << where << ": the server's FocusOut is believed";
    hostile_->send_focus(w, true);
    Settled(w);
    EXPECT_FALSE(ShowsTheFocusMark(w)) << where << ": a synthetic FocusIn drew the focus mark";

    // The server's own FocusIn still counts.
    XSetInputFocus(x_->dpy(), w, RevertToPointerRoot, CurrentTime);
    x_->sync();
    Settled(w);
    EXPECT_TRUE(ShowsTheFocusMark(w)) << where;
    TearDown();
  }
}

#ifdef NUBREL_BROKEN_FACE3_PROGRAM

// Without a window manager the box takes the focus itself, and when it
// closes the focus goes back to the main window: with the pointer away from
// the window, keys still reach the button.
TEST_F(FocusAgainstOtherClients, WithoutAManagerClosingTheMessageBoxGivesTheFocusBackToTheMainWindow) {
  StartX(false);
  Display* dpy = x_->dpy();
  XWarpPointer(dpy, 0, DefaultRootWindow(dpy), 0, 0, 0, 0, 1000, 740);
  x_->sync();
  const Window w = Launch({}, NUBREL_BROKEN_FACE3_PROGRAM);
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(wait_until([&] { return x_->focused() == w; }));

  // The box is captioned with the application title: the executable's name.
  Window box = 0;
  for (int i = 0; i < 200 && box == 0; ++i) {
    x_->tap(XK_Return);
    Settled(w);
    box = FindTitled(*x_, "nubrel_broken_face3");
  }
  ASSERT_NE(box, 0u) << "no message box in 200 rolls";
  ASSERT_TRUE(wait_until([&] { return x_->focused() == box; })) << "the box takes the focus";
  x_->tap(XK_Return);  // OK
  ASSERT_TRUE(wait_until([&] { return FindTitled(*x_, "nubrel_broken_face3") == 0; })) << "the box stays";
  Settled(w);
  EXPECT_EQ(x_->focused(), w) << "the focus is left at " << x_->focused();
  EXPECT_TRUE(ShowsTheFocusMark(w)) << "the button has the focus again";

  // Return rolls again: a face shows within a few presses (the broken one
  // shows none).
  bool rolled = false;
  for (int i = 0; i < 30 && !rolled; ++i) {
    x_->tap(XK_Return);
    Settled(w);
    rolled = ShownFace(*x_, w) != 0;
  }
  EXPECT_TRUE(rolled) << "30 presses of Return rolled nothing";
  EXPECT_EQ(FindTitled(*x_, "nubrel_broken_face3"), 0u) << "a second box";
}

#endif  // NUBREL_BROKEN_FACE3_PROGRAM

}  // namespace

#endif  // NUBREL_PROGRAM
