// The Windows program under Wine on a private Xvfb with openbox, driven
// through XTest and read back from the screen: the cases every build
// promises (program_cases.cpp) run here against it, beside what only the
// Windows program does: Windows' frame inside the stored rectangle, and
// scaling for a face of another height. The tests share one Wine prefix
// (the other face has its own), whose server each test stops again before
// its X server goes.
#include "tests/e2e/program_cases.h"
#include "tests/win32/windows_program.h"

namespace {

using namespace windows_program;

using program_cases::ProgramTest;

// The Windows program under Wine: the screen's pixels per inch come from
// the prefix's registry, the show command from Wine's start (as a
// shortcut's "Run" setting gives it).
class wine_platform final : public program_cases::program_platform {
 public:
  std::string name() const override { return "nubrel_exe"; }
  runner how() const override { return runner::wine(NUBREL_WINE_RUN, NUBREL_WINEPREFIX); }
  std::string program() const override { return NUBREL_WINDOWS_PROGRAM; }
  std::string broken_face_program() const override { return NUBREL_WINDOWS_BROKEN_FACE3; }
  program_cases::screen usual_screen(x_session& x, program_session& p) const override { return screen_at(x, p, 96); }
  program_cases::screen screen_at(x_session&, program_session& p, int ppi) const override {
    const int measured = SetWinePixelsPerInch(p, ppi);
    return {scaled_layout(measured), measured};
  }
  launch_options started(bool minimised) const override {
    launch_options o;
    o.start_options = {minimised ? "/min" : "/max"};
    o.focused = false;
    return o;
  }
  bool has_keypad_enter() const override { return false; }
  bool output_is_the_programs() const override { return false; }
  // Wine does not deactivate its windows when the X focus goes to a window
  // of a client that is not Wine's: the focus mark stays.
  bool sees_the_focus_go_to_other_clients() const override { return false; }
  // The system's box under Wine carries no _NET_WM_STATE_MODAL; Windows
  // disables its owner instead (WindowsMessagesTest).
  bool marks_its_message_box_modal() const override { return false; }
};

const wine_platform kWine;
INSTANTIATE_TEST_SUITE_P(Windows, ProgramTest, ::testing::Values(&kWine), program_cases::PlatformName);

TEST_F(WindowsProgramTest, ItsWindowIsTitledAndWindowsPutsItsFrameInsideTheStoredRectangle) {
  SetPixelsPerInch(96);
  const Window w = Start();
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

TEST_F(WindowsProgramTest, At96PixelsPerInchAFaceOfAnotherHeightScalesTheControls) {
  constexpr const char* kOtherFace = "Nimbus Sans";
  program_ = std::make_unique<program_session>(
      *x_, runner::wine(NUBREL_WINE_RUN, std::string(NUBREL_WINEPREFIX) + "-other-face"));
  SetPixelsPerInch(96, kOtherFace);
  ASSERT_NE(measured_, stored_layout().text_height)
      << kOtherFace << " shown for Tahoma measures " << measured_ << ", as the stored text height";
  const Window w = Start();
  ASSERT_NE(w, 0u);
  const auto outlines = OutlinesWithRoom(w);
  ASSERT_EQ(outlines.size(), 2u) << "the panel and the button, nothing else";
  EXPECT_NE(layout_.panel, stored_layout().panel);
  EXPECT_EQ(outlines[0], layout_.panel) << "scaled by " << measured_ << "/" << stored_layout().text_height;
  EXPECT_EQ(outlines[1], layout_.button) << "scaled by " << measured_ << "/" << stored_layout().text_height;
}

}  // namespace
