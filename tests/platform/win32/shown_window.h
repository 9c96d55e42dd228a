// A window of a Win32 display for the tests that send it messages: shown,
// with the events its showing gave already taken from the queue; and a
// fixture that holds one.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include "platform/display.h"
#include "platform/win32/win32_display.h"

namespace win32_test {

inline platform::window_id ShowQuietWindow(platform::win32::win32_display& display) {
  platform::window_request request;
  request.outer = {100, 100, 200, 160};
  request.title = "Nubrel";
  request.class_name = "Nubrel";
  const platform::window_id w = display.create_window(request);
  display.show_window(w, platform::show_command::normal);
  EXPECT_NE(display.handle(w), nullptr);
  platform::event e;
  while (display.poll_event(e)) {
  }
  return w;
}

// A fixture over one such window, destroyed after the test.
class quiet_window_test : public ::testing::Test {
 protected:
  void SetUp() override {
    w_ = ShowQuietWindow(display_);
    hwnd_ = display_.handle(w_);
    ASSERT_NE(hwnd_, nullptr);
  }
  void TearDown() override { display_.destroy_window(w_); }

  platform::win32::win32_display display_;
  platform::window_id w_ = 0;
  HWND hwnd_ = nullptr;
};

}  // namespace win32_test
