// The fixture the tests of the real program share: a private X session
// (x_session) and the program session on it (program_session), natively or
// under Wine; the program and Wine's server go before the X server. It
// starts the program, lets it settle, reads how it ended, and opens the
// message box of the broken-face build.
#pragma once

#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/program_session.h"
#include "tests/support/x_session.h"

namespace test_support {

// The broken-face build's message box is captioned with the application
// title: the executable's name.
inline constexpr const char* kBrokenFaceBoxTitle = "nubrel_broken_face3";

class program_fixture : public ::testing::Test {
 protected:
  explicit program_fixture(runner how = runner::native()) : how_(std::move(how)) {}

  void SetUp() override {
    x_ = std::make_unique<x_session>();
    program_ = std::make_unique<program_session>(*x_, how_);
  }

  void TearDown() override {
    program_.reset();
    x_.reset();
  }

  // Starts `argv` (the program, or a tool wrapping it) and waits for its
  // window as `o` says; a window that does not come fails the test, with
  // the reason.
  Window Launch(std::vector<std::string> argv, const launch_options& o = {}) {
    const Window w = program_->launch(std::move(argv), o);
    EXPECT_NE(w, 0u) << program_->failure();
    return w;
  }

  snapshot Settle(Window w) { return program_->settle(w); }

  // A snapshot after the input `act` has had its effect.
  snapshot After(Window w, const std::function<void()>& act) {
    act();
    return Settle(w);
  }

  // The exit status once the program ended by itself within `timeout`;
  // by default 10 s, under Wine 20 s (its server ends with it).
  std::optional<int> ExitStatus(std::optional<std::chrono::milliseconds> timeout = std::nullopt) {
    using namespace std::chrono_literals;
    return program_->exit_status(timeout.value_or(how_.under_wine() ? 20s : 10s));
  }

  // With the broken-face build running and focused: presses Return until
  // a roll of face 3 opens the message box, and returns the box (0 when
  // none opened in 200 rolls). Each press is handled before the next, so
  // that no press meant for the main window reaches a box that opens late:
  // the main window answers two pings sent after it (Wine answers a ping as
  // it reads the events queued before it, which may be before it has
  // handled the press read with them; the second comes after it has gone
  // back for more), and the box has had time to show.
  Window RollUntilTheBoxOpens() {
    using namespace std::chrono_literals;
    Window box = 0;
    const auto shown = [&] { return (box = x_->find_window(kBrokenFaceBoxTitle)) != 0; };
    for (int i = 0; i < 200; ++i) {
      x_->tap(XK_Return);
      x_->ping(program_->window(), 10s);
      if (wait_until(shown, 300ms)) return box;
      x_->ping(program_->window(), 10s);
      if (wait_until(shown, 500ms)) return box;
    }
    return 0;
  }

  std::unique_ptr<x_session> x_;
  std::unique_ptr<program_session> program_;

 private:
  runner how_;
};

}  // namespace test_support
