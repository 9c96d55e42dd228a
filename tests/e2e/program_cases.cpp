// The cases both the native program and the Windows program promise, run
// against each (program_cases.h): the focus at the start and the empty
// panel, the keys and the click that roll, arrows then Enter, the close
// button's exit code 0, maximised and minimised starts, scaling with the
// screen's pixels per inch, and the message box a face that cannot be
// decoded opens.
#include "tests/e2e/program_cases.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <cstdint>
#include <thread>

#include "tests/support/window_reading.h"

namespace program_cases {
namespace {

TEST_P(ProgramTest, AtStartTheButtonHasTheFocusAndThePanelIsEmpty) {
  const Window w = Start();
  ASSERT_NE(w, 0u);
  const snapshot start = x_->grab(w);
  EXPECT_TRUE(HasDottedRow(start, layout_.button)) << "a focus rectangle on the button";
  EXPECT_FALSE(HasDottedRow(start, layout_.panel));
  EXPECT_EQ(ShownFace(), 0);
  // Inside the bevel the panel is one colour.
  const std::uint32_t inside = start.at(layout_.panel.x + 2, layout_.panel.y + 2);
  for (int y = layout_.panel.y + 1; y < layout_.panel.y + layout_.panel.height - 1; ++y) {
    for (int x = layout_.panel.x + 1; x < layout_.panel.x + layout_.panel.width - 1; ++x) {
      ASSERT_EQ(start.at(x, y), inside) << x << "," << y;
    }
  }

  // Another window takes the focus: the rectangle goes.
  if (!GetParam()->sees_the_focus_go_to_other_clients()) return;
  Display* dpy = x_->dpy();
  const Window other = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 600, 100, 200, 200, 0, 0, 0);
  XMapWindow(dpy, other);
  x_->sync();
  ASSERT_TRUE(wait_until([&] { return x_->focused() == other; }));
  EXPECT_FALSE(HasDottedRow(Settle(w), layout_.button));
}

TEST_P(ProgramTest, EnterSpaceAndAClickRoll) {
  for (const roll_input& r : RollInputs(layout_.button, GetParam()->has_keypad_enter())) {
    // A fresh program each time: the first roll always replaces the empty
    // panel, where a second could show the same face again.
    const Window w = Start();
    ASSERT_NE(w, 0u) << r.name;
    const snapshot before = x_->grab(w);
    const snapshot after = After(w, [&] { r.act(*x_, w); });
    EXPECT_TRUE(after.differs_in(before, layout_.panel)) << r.name << " shows a face";
    EXPECT_NE(ShownFace(), 0) << r.name << " shows one of the six faces";
    const box outside{layout_.panel.x + layout_.panel.width + 2, 0, 10, layout_.button.y};
    EXPECT_FALSE(after.differs_in(before, outside)) << r.name;
    program_->stop();
  }
}

TEST_P(ProgramTest, AfterAnArrowKeyEnterDoesNothingUntilTab) {
  const Window w = Start();
  ASSERT_NE(w, 0u);
  const snapshot start = x_->grab(w);
  const snapshot moved = After(w, [&] { x_->tap(XK_Right); });
  EXPECT_FALSE(HasDottedRow(moved, layout_.button)) << "the focus left the button";
  const snapshot entered = After(w, [&] { x_->tap(XK_Return); });
  EXPECT_FALSE(entered.differs_in(moved, layout_.panel)) << "Enter after an arrow key";
  EXPECT_EQ(ShownFace(), 0) << "Enter on the panel";
  const snapshot back = After(w, [&] { x_->tap(XK_Tab); });
  EXPECT_TRUE(HasDottedRow(back, layout_.button)) << "Tab brings the focus back";
  const snapshot rolled = After(w, [&] { x_->tap(XK_Return); });
  EXPECT_TRUE(rolled.differs_in(start, layout_.panel)) << "Enter after Tab";
  EXPECT_NE(ShownFace(), 0) << "Enter after Tab";
}

TEST_P(ProgramTest, TheCloseButtonEndsItWithCodeZero) {
  const Window w = Start();
  ASSERT_NE(w, 0u);
  x_->send_delete(w);
  const auto status = ExitStatus();
  ASSERT_TRUE(status.has_value()) << "still running after the close button";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  if (GetParam()->output_is_the_programs()) {
    EXPECT_EQ(program_->output(), "");
  }
}

TEST_P(ProgramTest, StartedMaximisedOrMinimised) {
  {
    const Window w = Start(GetParam()->started(/*minimised=*/false));
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(wait_until([&] {
      return x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
             x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ");
    }, 10s));
    // The frame fills the screen's width.
    EXPECT_TRUE(wait_until([&] { return x_->frame_of(w).width == 1024; }, 10s));
    EXPECT_EQ(x_->frame_of(w).x, 0);
    EXPECT_TRUE(wait_until([&] { return x_->client_of(w).width > 900; }, 10s));
    // The controls keep their places at the top left.
    const auto outlines = Outlines(Settle(w));
    ASSERT_GE(outlines.size(), 2u);
    EXPECT_EQ(outlines[0], layout_.panel);
    program_->stop();
  }
  {
    const Window w = Start(GetParam()->started(/*minimised=*/true));
    ASSERT_NE(w, 0u);
    ASSERT_TRUE(wait_until([&] { return x_->wm_state(w) == IconicState; }, 10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(x_->wm_state(w), IconicState);
    EXPECT_TRUE(x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"));
    EXPECT_NE(x_->focused(), w);
  }
}

TEST_P(ProgramTest, ControlsScaleWithTheScreensPixelsPerInch) {
  for (const int ppi : {96, 120}) {
    const screen s = GetParam()->screen_at(*x_, *program_, ppi);
    if (ppi > 96) {
      EXPECT_GT(s.text_height, stored_layout().text_height) << "a larger font at " << ppi << " pixels per inch";
    }
    const Window w = Start();
    ASSERT_NE(w, 0u);
    // Room for everything, so that no scroll bar hides an edge.
    XResizeWindow(x_->dpy(), w, 300, 300);
    x_->sync();
    ASSERT_TRUE(wait_until([&] { return x_->client_of(w).width == 300; }, 10s));
    const auto outlines = Outlines(Settle(w));
    ASSERT_EQ(outlines.size(), 2u) << ppi << " pixels per inch: the panel and the button, nothing else";
    EXPECT_EQ(outlines[0], s.layout.panel) << ppi << " pixels per inch: panel";
    EXPECT_EQ(outlines[1], s.layout.button) << ppi << " pixels per inch: button";
    program_->stop();
  }
}

// Face 3 of the broken-face build is cut short: the roll that shows it opens
// the system's message box, owned by the main window (and marked modal where
// the platform marks it); once it is
// dismissed the focus comes back, other faces show and face 3 comes again
// without a second box.
TEST_P(ProgramTest, ABrokenFaceOpensTheMessageBoxOnceAndTheProgramGoesOn) {
  const std::string broken = GetParam()->broken_face_program();
  if (broken.empty()) GTEST_SKIP() << "no broken-face build given";
  const Window w = Start(broken);
  ASSERT_NE(w, 0u);
  const Window box = RollUntilTheBoxOpens();
  ASSERT_NE(box, 0u) << "no message box in 200 rolls";
  Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(x_->dpy(), box, &owner));
  EXPECT_EQ(owner, w) << "the box belongs to the main window";
  if (GetParam()->marks_its_message_box_modal()) {
    EXPECT_TRUE(x_->has_atom(box, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
  }
  ASSERT_TRUE(wait_until([&] { return x_->focused() == box; }, 10s));
  x_->tap(XK_Return);  // its one button, OK
  ASSERT_TRUE(wait_until([&] { return x_->find_window(kBrokenFaceBoxTitle) == 0; }, 10s)) << "the box stays";
  ASSERT_TRUE(wait_until([&] { return x_->focused() == w; }, 10s));

  // Rolling on: other faces show, and face 3 comes again without a box;
  // rolled until both have been seen (two threes in a row come first one
  // time in 36).
  int faces = 0, threes_again = 0;
  for (int i = 0; i < 120 && (threes_again < 2 || faces == 0); ++i) {
    x_->tap(XK_Return);
    Settle(w);
    EXPECT_EQ(x_->find_window(kBrokenFaceBoxTitle), 0u) << "a second box on roll " << i;
    if (ShownFace() != 0) {
      ++faces;
    } else {
      ++threes_again;  // the broken face draws what was decoded of it
    }
  }
  EXPECT_GT(faces, 0) << "no other face came";
  EXPECT_GT(threes_again, 0) << "face 3 never came again";
  if (GetParam()->output_is_the_programs()) {
    EXPECT_EQ(program_->output(), "") << "nothing on stderr";
  }
}

}  // namespace
}  // namespace program_cases
