// The Windows program under Wine on a private Xvfb with openbox, driven
// through XTest and read back from the screen: its window, the empty panel,
// rolls, focus keys, the show commands it is started with, scaling at 120
// pixels per inch and for a face of another height, the system's message
// box and how it ends. The tests share one Wine prefix (the other face has
// its own), whose server each test stops again before its X server goes.
#include "tests/win32/windows_program.h"

namespace {

using namespace windows_program;

TEST_F(WindowsProgramTest, ItsWindowIsTitledAndWindowsPutsItsFrameInsideTheStoredRectangle) {
  SetPixelsPerInch(96);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  // The X window is the client area; Windows' own frame (its sizes are
  // Wine's system metrics) lies around it within the stored rectangle, the
  // same width left, right and below, the caption above.
  const box client = x_->client_of(w);
  const int border = (kOuter.width - client.width) / 2;
  EXPECT_GT(border, 0);
  EXPECT_EQ(kOuter.width - client.width, 2 * border) << "as wide a frame left and right";
  EXPECT_EQ(client.x, kOuter.x + border);
  EXPECT_EQ(client.y + client.height + border, kOuter.y + kOuter.height);
  EXPECT_GT(client.y, kOuter.y + border) << "a caption above the client";
  EXPECT_FALSE(x_->cardinals(w, "_NET_WM_ICON").empty()) << "the icon resource";
}

TEST_F(WindowsProgramTest, AtStartTheButtonHasTheFocusAndThePanelIsEmpty) {
  SetPixelsPerInch(96);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const snapshot s = x_->grab(w);
  EXPECT_TRUE(HasDottedRow(s, layout_.button));
  EXPECT_FALSE(HasDottedRow(s, layout_.panel));
  EXPECT_EQ(ShownFace(w), 0);
  // Inside the bevel the panel is one colour.
  const std::uint32_t inside = s.at(layout_.panel.x + 2, layout_.panel.y + 2);
  for (int y = layout_.panel.y + 1; y < layout_.panel.y + layout_.panel.height - 1; ++y) {
    for (int x = layout_.panel.x + 1; x < layout_.panel.x + layout_.panel.width - 1; ++x) {
      ASSERT_EQ(s.at(x, y), inside) << x << "," << y;
    }
  }
}

TEST_F(WindowsProgramTest, EnterSpaceAndAClickRoll) {
  SetPixelsPerInch(96);
  for (const roll_input& r : RollInputs(layout_.button, /*keypad_enter=*/false)) {
    const Window w = Launch();
    ASSERT_NE(w, 0u) << r.name;
    After(w, [&] { r.act(*x_, w); });
    EXPECT_NE(ShownFace(w), 0) << r.name << " shows one of the six faces";
    program_->stop();
  }
}

TEST_F(WindowsProgramTest, AfterAnArrowKeyEnterDoesNothingUntilTab) {
  SetPixelsPerInch(96);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const snapshot moved = After(w, [&] { x_->tap(XK_Right); });
  EXPECT_FALSE(HasDottedRow(moved, layout_.button)) << "the focus left the button";
  After(w, [&] { x_->tap(XK_Return); });
  EXPECT_EQ(ShownFace(w), 0) << "Enter on the panel";
  const snapshot back = After(w, [&] { x_->tap(XK_Tab); });
  EXPECT_TRUE(HasDottedRow(back, layout_.button));
  After(w, [&] { x_->tap(XK_Return); });
  EXPECT_NE(ShownFace(w), 0) << "Enter after Tab";
}

TEST_F(WindowsProgramTest, StartedMaximisedOrMinimised) {
  SetPixelsPerInch(96);
  {
    const Window w = Launch(NUBREL_WINDOWS_PROGRAM, {"/max"}, false);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(wait_until([&] {
      return x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT") &&
             x_->has_atom(w, "_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_HORZ");
    }, 10s));
    EXPECT_TRUE(wait_until([&] { return x_->client_of(w).width > 900; }, 10s));
    // The controls keep their places at the top left.
    const snapshot s = Settle(w);
    const auto outlines = Outlines(s);
    ASSERT_GE(outlines.size(), 2u);
    EXPECT_EQ(outlines[0], layout_.panel);
    program_->stop();
  }
  {
    const Window w = Launch(NUBREL_WINDOWS_PROGRAM, {"/min"}, false);
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(wait_until([&] { return x_->wm_state(w) == IconicState; }, 10s));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(x_->wm_state(w), IconicState);
    EXPECT_NE(x_->focused(), w);
  }
}

TEST_F(WindowsProgramTest, At120PixelsPerInchTheControlsScale) {
  SetPixelsPerInch(120);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const auto outlines = OutlinesWithRoom(w);
  ASSERT_EQ(outlines.size(), 2u) << "the panel and the button, nothing else";
  EXPECT_GT(measured_, stored_layout().text_height) << "a larger font at 120 pixels per inch";
  EXPECT_EQ(outlines[0], layout_.panel);
  EXPECT_EQ(outlines[1], layout_.button);
}

// The rule's other branch: at 96 pixels per inch, a face whose "0" is not
// as high as the stored text height (Nimbus Sans: 15 at 11 px) makes the
// form scale its controls by measured / stored. In a prefix of its own, so
// that the others keep their face.
TEST_F(WindowsProgramTest, At96PixelsPerInchAFaceOfAnotherHeightScalesTheControls) {
  constexpr const char* kOtherFace = "Nimbus Sans";
  program_ = std::make_unique<program_session>(
      *x_, runner::wine(NUBREL_WINE_RUN, std::string(NUBREL_WINEPREFIX) + "-other-face"));
  SetPixelsPerInch(96, kOtherFace);
  ASSERT_NE(measured_, stored_layout().text_height)
      << kOtherFace << " shown for Tahoma measures " << measured_ << ", as the stored text height";
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  const auto outlines = OutlinesWithRoom(w);
  ASSERT_EQ(outlines.size(), 2u) << "the panel and the button, nothing else";
  EXPECT_NE(layout_.panel, stored_layout().panel);
  EXPECT_EQ(outlines[0], layout_.panel) << "scaled by " << measured_ << "/" << stored_layout().text_height;
  EXPECT_EQ(outlines[1], layout_.button) << "scaled by " << measured_ << "/" << stored_layout().text_height;
}

TEST_F(WindowsProgramTest, ABrokenFaceOpensTheSystemsMessageBoxAndTheProgramGoesOn) {
  if (std::string(NUBREL_WINDOWS_BROKEN_FACE3).empty()) GTEST_SKIP() << "no broken-face build given";
  SetPixelsPerInch(96);
  const Window w = Launch(NUBREL_WINDOWS_BROKEN_FACE3);
  ASSERT_NE(w, 0u);
  // Captioned with the application title, the executable's name.
  const char* caption = "nubrel_broken_face3";
  Window box = 0;
  for (int i = 0; i < 200 && box == 0; ++i) {
    x_->tap(XK_Return);
    wait_until([&] { return (box = x_->find_window(caption)) != 0; }, 300ms);
  }
  ASSERT_NE(box, 0u) << "no message box in 200 rolls";
  Window owner = 0;
  XGetTransientForHint(x_->dpy(), box, &owner);
  EXPECT_EQ(owner, w) << "owned by the main window";
  ASSERT_TRUE(wait_until([&] { return x_->focused() == box; }, 10s));
  x_->tap(XK_Return);  // its one button, OK
  EXPECT_TRUE(wait_until([&] { return x_->find_window(caption) == 0; }, 10s));
  EXPECT_TRUE(wait_until([&] { return x_->focused() == w; }, 10s));
  // Still rolling.
  bool rolled = false;
  for (int i = 0; i < 20 && !rolled; ++i) {
    x_->tap(XK_Return);
    Settle(w);
    rolled = ShownFace(w) != 0 && x_->find_window(caption) == 0;
  }
  EXPECT_TRUE(rolled);
}

TEST_F(WindowsProgramTest, TheCloseButtonEndsItWithCodeZero) {
  SetPixelsPerInch(96);
  const Window w = Launch();
  ASSERT_NE(w, 0u);
  x_->send_delete(w);
  const auto status = ExitStatus();
  ASSERT_TRUE(status.has_value()) << "still running after the close button";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
