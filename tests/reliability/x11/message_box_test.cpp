// The message box on the real window: closing the main window while the box
// is open ends the program cleanly. Uses a build of the program whose face 3
// is cut short (how the box opens and the program goes on is a case of the
// program suite, tests/e2e/program_cases.cpp).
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

class MessageBoxOnTheRealWindow : public program_fixture {
 protected:
  void SetUp() override {
    program_fixture::SetUp();
    main_ = Launch({NUBREL_BROKEN_FACE3_PROGRAM});
    ASSERT_NE(main_, 0u);
    ASSERT_TRUE(wait_until([&] { return x_->focused() == main_; }, 10s));
  }

  Window main_ = 0;
};

TEST_F(MessageBoxOnTheRealWindow, ClosingTheMainWindowWhileTheBoxIsOpenEndsWithCodeZero) {
  ASSERT_NE(RollUntilTheBoxOpens(), 0u) << "no message box in 200 rolls";
  x_->send_delete(main_);
  const auto status = ExitStatus();
  ASSERT_TRUE(status.has_value()) << "still running";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

}  // namespace

#endif  // NUBREL_BROKEN_FACE3_PROGRAM
