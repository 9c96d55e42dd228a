// The message box on the real window: a face whose picture cannot be decoded
// opens it, the program goes on once it is dismissed and never decodes that
// face again, and closing the main window while the box is open ends the
// program cleanly. Uses a build of the program whose face 3 is cut short.
// GoogleTest before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <sys/wait.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/program_fixture.h"
#include "tests/support/x_session.h"

#ifdef NUBREL_BROKEN_FACE3_PROGRAM

namespace {

using namespace test_support;

// The box is captioned with the application title: the executable's name.
constexpr const char* kBoxTitle = "nubrel_broken_face3";

class MessageBoxOnTheRealWindow : public program_fixture {
 protected:
  void SetUp() override {
    program_fixture::SetUp();
    main_ = program_->launch({NUBREL_BROKEN_FACE3_PROGRAM});
    ASSERT_NE(main_, 0u) << program_->failure();
    ASSERT_TRUE(wait_until([&] { return x_->focused() == main_; }, 10s));
  }
  int ShownFace() const { return program_->shown_face(); }

  // Presses Return until the box opens; the face shown before each press is
  // noted in `seen` (1..6).
  Window RollUntilTheBoxOpens(bool seen[7]) {
    for (int i = 0; i < 200; ++i) {
      x_->tap(XK_Return);
      Window box = 0;
      if (wait_until([&] { return (box = x_->find_window(kBoxTitle)) != 0; }, 150ms)) return box;
      seen[ShownFace()] = true;
    }
    return 0;
  }

  std::optional<int> ExitStatus() { return program_->exit_status(10s); }

  Window main_ = 0;
};

TEST_F(MessageBoxOnTheRealWindow, ABrokenFaceOpensTheBoxOnceAndTheProgramGoesOn) {
  bool seen[7] = {};
  const Window box = RollUntilTheBoxOpens(seen);
  ASSERT_NE(box, 0u) << "no message box in 200 rolls";
  Window owner = 0;
  ASSERT_TRUE(XGetTransientForHint(x_->dpy(), box, &owner));
  EXPECT_EQ(owner, main_) << "the box belongs to the main window";
  EXPECT_TRUE(x_->has_atom(box, "_NET_WM_STATE", "_NET_WM_STATE_MODAL"));
  ASSERT_TRUE(wait_until([&] { return x_->focused() == box; }));
  x_->tap(XK_Return);  // OK
  ASSERT_TRUE(wait_until([&] { return x_->find_window(kBoxTitle) == 0; })) << "the box stays";
  ASSERT_TRUE(wait_until([&] { return x_->focused() == main_; }));

  // Rolling on: other faces show, and face 3 comes again without a box.
  int threes_again = 0;
  for (int i = 0; i < 120 && threes_again < 2; ++i) {
    x_->tap(XK_Return);
    std::this_thread::sleep_for(60ms);
    EXPECT_EQ(x_->find_window(kBoxTitle), 0u) << "a second box on roll " << i;
    const int face = ShownFace();
    if (face == 0) ++threes_again;  // the broken face draws what was decoded of it
  }
  EXPECT_GT(threes_again, 0) << "face 3 never came again";
  EXPECT_EQ(program_->output(), "") << "nothing on stderr";
}

TEST_F(MessageBoxOnTheRealWindow, ClosingTheMainWindowWhileTheBoxIsOpenEndsWithCodeZero) {
  bool seen[7] = {};
  ASSERT_NE(RollUntilTheBoxOpens(seen), 0u) << "no message box in 200 rolls";
  x_->send_delete(main_);
  const auto status = ExitStatus();
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

}  // namespace

#endif  // NUBREL_BROKEN_FACE3_PROGRAM
